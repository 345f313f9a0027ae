// File names: the lossless name codec round-trips any bytes, and the file list's wildcard
// matching finishes quickly and behaves as a plain dynamic-programming glob match does.
//
// Input: the name's bytes, a NUL, then the pattern list's bytes; both are decoded as file names.
// Without a NUL the whole input is the name and the list is empty.

#include <QChar>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "check.h"
#include "platform/encodings/cp932.h"
#include "platform/files/file_system.h"

namespace {

using namespace pelora::platform;

void checkCodec(const char* bytes, std::size_t size) {
    const std::string original(bytes, size);
    const QString name = decodeFileName(bytes, size);
    FUZZ_CHECK(std::size_t(name.size()) <= size);
    FUZZ_CHECK(encodeFileName(name) == original);
    FUZZ_CHECK(decodeFileName(encodeFileName(name)) == name);
    const QString shown = displayText(name);
    FUZZ_CHECK(std::size_t(shown.size()) <= size);
    // One name (no separator): shown from code page 932 exactly when it is not UTF-8 but is
    // code page 932; otherwise unit for unit, escapes replaced.
    if (std::memchr(bytes, '/', size) == nullptr) {
        // Valid UTF-8 decodes without a lone surrogate (the escapes are the only ones).
        bool utf8 = true;
        for (qsizetype i = 0; i < name.size(); ++i) {
            const char16_t u = name[i].unicode();
            if (QChar::isHighSurrogate(u)) {
                ++i;
            } else if (QChar::isLowSurrogate(u)) {
                utf8 = false;
            }
        }
        const std::optional<QString> cp932 = decodeCp932Strict(bytes, size);
        FUZZ_CHECK(shownName(name) == shown);
        if (!utf8 && cp932) {
            FUZZ_CHECK(shown == *cp932);
        } else {
            FUZZ_CHECK(shown.size() == name.size());
        }
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t u = shown[i].unicode();
        if (QChar::isHighSurrogate(u)) {
            FUZZ_CHECK(i + 1 < shown.size() && QChar::isLowSurrogate(shown[i + 1].unicode()));
            ++i;
        } else {
            FUZZ_CHECK(!QChar::isLowSurrogate(u));
        }
    }
}

QString asciiCase(const QString& s, bool upper) {
    QString out = s;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (upper && u >= u'a' && u <= u'z') {
            c = QChar(char16_t(u - 0x20));
        } else if (!upper && u >= u'A' && u <= u'Z') {
            c = QChar(char16_t(u + 0x20));
        }
    }
    return out;
}

// Case-folded code points; a lone surrogate stands for itself.
std::u32string folded(const QString& s) {
    std::u32string out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < s.size() &&
            QChar::isLowSurrogate(s[i + 1].unicode())) {
            out.push_back(QChar::toCaseFolded(QChar::surrogateToUcs4(u, s[i + 1].unicode())));
            ++i;
        } else {
            out.push_back(QChar::isSurrogate(u) ? char32_t(u) : QChar::toCaseFolded(char32_t(u)));
        }
    }
    return out;
}

// at[i][j]: whether glob[i..] matches name[j..].
bool globByTable(const std::u32string& glob, const std::u32string& name) {
    const std::size_t g = glob.size();
    const std::size_t n = name.size();
    std::vector<char> at((g + 1) * (n + 1), 0);
    auto cell = [&](std::size_t i, std::size_t j) -> char& { return at[i * (n + 1) + j]; };
    cell(g, n) = 1;
    for (std::size_t i = g; i-- > 0;) {
        for (std::size_t j = n + 1; j-- > 0;) {
            if (glob[i] == U'*') {
                cell(i, j) = cell(i + 1, j) || (j < n && cell(i, j + 1));
            } else {
                cell(i, j) = j < n && (glob[i] == U'?' || glob[i] == name[j]) && cell(i + 1, j + 1);
            }
        }
    }
    return cell(0, 0);
}

// The list's rules: ";" separates pieces, spaces around a piece do not count, empty pieces are
// ignored, and a trailing ".*" may also match nothing.
bool matchesByTable(const QString& name, const QString& list) {
    const std::u32string n = folded(name);
    for (const QString& raw : list.split(u';')) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty()) {
            continue;
        }
        if (globByTable(folded(piece), n) ||
            (piece.endsWith(u".*") && globByTable(folded(piece.chopped(2)), n))) {
            return true;
        }
    }
    return false;
}

bool isLiteral(const QString& name) {
    return !name.isEmpty() && name.trimmed() == name && !name.contains(u'*') &&
           !name.contains(u'?') && !name.contains(u';');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* bytes = reinterpret_cast<const char*>(data);
    checkCodec(bytes, size);

    const auto* nul = static_cast<const char*>(std::memchr(bytes, 0, size));
    const std::size_t nameSize = nul ? std::size_t(nul - bytes) : size;
    const QString name = decodeFileName(bytes, nameSize);
    const QString list = nul ? decodeFileName(nul + 1, size - nameSize - 1) : QString();

    const bool matches = matchesPattern(name, list);

    // Case never matters, on either side.
    FUZZ_CHECK(matchesPattern(asciiCase(name, true), list) == matches);
    FUZZ_CHECK(matchesPattern(asciiCase(name, false), list) == matches);
    FUZZ_CHECK(matchesPattern(name, asciiCase(list, true)) == matches);

    // A list matches when one of its pieces does.
    bool anyPiece = false;
    for (const QString& piece : list.split(u';')) {
        anyPiece = anyPiece || matchesPattern(name, piece);
    }
    FUZZ_CHECK(anyPiece == matches);

    if (!name.isEmpty()) {
        FUZZ_CHECK(matchesPattern(name, QStringLiteral("*")));
        FUZZ_CHECK(matchesPattern(name, QStringLiteral("*.*")));
        FUZZ_CHECK(matchesPattern(name, list + QStringLiteral(";*.*")));
    }
    if (isLiteral(name)) {
        FUZZ_CHECK(matchesPattern(name, name));
        FUZZ_CHECK(matchesPattern(asciiCase(name, true), asciiCase(name, false)));
        FUZZ_CHECK(matchesPattern(name, list + u';' + name));
    }

    // Against the table match, while the table stays small.
    if ((name.size() + 1) * (list.size() + 1) <= (1 << 18)) {
        FUZZ_CHECK(matchesByTable(name, list) == matches);
    }
    return 0;
}
