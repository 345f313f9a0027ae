// Windows paths and drives: the drive letters in use with their volume labels, a path's root,
// and the long form of a path.
#include "platform/files/drives.h"

#include <algorithm>
#include <vector>

#include "platform/files/windows/win32.h"

namespace pelora::platform::win {

namespace {

bool isSlash(QChar c) { return c == u'\\' || c == u'/'; }

bool isLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// "\\server\share\" of a "\\server\share..." path (from `from`, where the server's name starts),
// empty when the share's name is missing.
QString shareRoot(const QString& path, qsizetype from, const QString& prefix) {
    qsizetype at = from;
    while (at < path.size() && !isSlash(path[at])) ++at;
    const qsizetype server = at;
    if (server == from || server >= path.size()) return {};
    ++at;
    while (at < path.size() && !isSlash(path[at])) ++at;
    if (at == server + 1) return {};
    return prefix + path.mid(from, server - from) + u'\\' + path.mid(server + 1, at - server - 1) +
           u'\\';
}

}  // namespace

QString driveText(const QString& root, const QString& label) {
    if (root.size() < 2 || root[1] != u':') return root.endsWith(u'\\') ? root.chopped(1) : root;
    const QString letter = root.left(2).toLower();
    return label.isEmpty() ? letter : letter + QStringLiteral(" [") + label + u']';
}

QString rootOf(const QString& path) {
    if (path.startsWith(QStringLiteral("\\\\?\\UNC\\"), Qt::CaseInsensitive))
        return shareRoot(path, 8, QStringLiteral("\\\\?\\UNC\\"));
    if (path.startsWith(QStringLiteral("\\\\?\\")) || path.startsWith(QStringLiteral("\\\\.\\"))) {
        const QString rest = path.mid(4);
        if (rest.size() >= 2 && isLetter(rest[0]) && rest[1] == u':')
            return path.left(4) + rest.left(1).toUpper() + QStringLiteral(":\\");
        return {};
    }
    if (path.size() >= 2 && isSlash(path[0]) && isSlash(path[1]))
        return shareRoot(path, 2, QStringLiteral("\\\\"));
    if (path.size() >= 3 && isLetter(path[0]) && path[1] == u':' && isSlash(path[2]))
        return path.left(1).toUpper() + QStringLiteral(":\\");
    return {};
}

QString cleanWindowsPath(const QString& path) {
    const QString root = rootOf(path);
    QString rest = path.mid(root.size());
    rest.replace(u'/', u'\\');
    QStringList parts;
    for (const QString& part : rest.split(u'\\', Qt::SkipEmptyParts)) {
        if (part == u".") continue;
        if (part == u"..") {
            // Above a root is the root, as the system has it.
            if (!parts.isEmpty() && parts.back() != u"..")
                parts.pop_back();
            else if (root.isEmpty())
                parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    const QString joined = parts.join(u'\\');
    if (root.isEmpty()) return joined.isEmpty() ? QStringLiteral(".") : joined;
    return root + joined;
}

std::wstring systemPath(const QString& path) {
    QString full = path;
    full.replace(u'/', u'\\');
    if (full.startsWith(QStringLiteral("\\\\?\\")) || full.startsWith(QStringLiteral("\\\\.\\")))
        return wide(full);
    if (rootOf(full).isEmpty()) {
        // Relative: from the current folder, as the system would take it.
        const std::wstring given = wide(full);
        const DWORD need = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
        if (need == 0) return given;
        std::wstring buffer(need, L'\0');
        const DWORD got = ::GetFullPathNameW(given.c_str(), need, buffer.data(), nullptr);
        if (got == 0 || got >= need) return given;
        buffer.resize(got);
        full = fromWide(buffer.data(), buffer.size());
    } else {
        full = cleanWindowsPath(full);
    }
    // The plain form holds MAX_PATH characters with its terminator, a folder 12 fewer (room
    // for an 8.3 name in it); past that only the extended form, which the system takes as it is.
    if (full.size() < MAX_PATH - 12) return wide(full);
    if (full.startsWith(QStringLiteral("\\\\")))
        return wide(QStringLiteral("\\\\?\\UNC\\") + full.mid(2));
    return wide(QStringLiteral("\\\\?\\") + full);
}

std::wstring listingPattern(const QString& folder) {
    std::wstring pattern = systemPath(folder);
    if (pattern.empty() || pattern.back() != L'\\') pattern.push_back(L'\\');
    pattern.push_back(L'*');
    return pattern;
}

}  // namespace pelora::platform::win
