/*
 * Turns the text of the kernel's mount table into the list of drives, and tells which drive a path
 * lies on. parseMountInfo takes one mount per line, drops those outside the user areas or with a
 * service file system type, and puts "/" ahead of the sorted rest. longestRoot then picks from
 * such a list the deepest root that holds the path. Nothing here opens a file or keeps state: the
 * caller passes the table's text, so a list is only as fresh as that text.
 */
#include "platform/files/drives.h"

#include <algorithm>
#include <array>

namespace pelora::platform {

namespace {

const QString kRootDrive = QStringLiteral("/");

// Kernel and service file systems nobody browses as a drive.
constexpr std::array<std::string_view, 24> kPseudoTypes = {
    "autofs",     "binfmt_misc", "bpf",     "configfs",  "debugfs",         "devpts",
    "devtmpfs",   "efivarfs",    "fusectl", "hugetlbfs", "mqueue",          "nfsd",
    "nsfs",       "overlay",     "proc",    "pstore",    "ramfs",           "rpc_pipefs",
    "securityfs", "selinuxfs",   "sysfs",   "tracefs",   "fuse.gvfsd-fuse", "fuse.portal",
};

// Where removable and extra volumes are mounted.
constexpr std::array<std::string_view, 4> kUserAreas = {"/home", "/media", "/mnt", "/run/media"};
// A tmpfs is only a drive where a person put it on purpose.
constexpr std::array<std::string_view, 2> kTmpfsAreas = {"/media", "/mnt"};

// Compares whole path components: "/mnt" holds "/mnt" and "/mnt/usb" but not "/mnt2". The first
// test also rules out a path shorter than area, so the index after it stays in range.
bool isUnder(std::string_view path, std::string_view area) {
    return path.substr(0, area.size()) == area &&
           (path.size() == area.size() || path[area.size()] == '/');
}

template <std::size_t N>
bool isUnderAny(std::string_view path, const std::array<std::string_view, N>& areas) {
    return std::any_of(areas.begin(), areas.end(),
                       [&](std::string_view area) { return isUnder(path, area); });
}

bool isPseudo(std::string_view type, std::string_view mountPoint) {
    // A prefix test, so that both "cgroup" and "cgroup2" are caught.
    if (type.substr(0, 6) == "cgroup") return true;
    if (type == "tmpfs") return !isUnderAny(mountPoint, kTmpfsAreas);
    return std::find(kPseudoTypes.begin(), kPseudoTypes.end(), type) != kPseudoTypes.end();
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// mountinfo writes space, tab, newline and backslash as "\ooo".
std::string unescapeOctal(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Without three octal digits after it, a backslash is copied as it stands. "\040" gives 0
        // * 64 + 4 * 8 + 0 = 32, a space.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            const int value =
                (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            out.push_back(static_cast<char>(value & 0xFF));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t space = line.find(' ', pos);
        const std::size_t end = space == std::string_view::npos ? line.size() : space;
        if (end > pos) fields.push_back(line.substr(pos, end - pos));
        pos = end + 1;
    }
    return fields;
}

}  // namespace

QString withoutTrailingSlash(const QString& root) {
    QString r = root;
    while (r.size() > 1 && r.endsWith(u'/')) r.chop(1);
    return r;
}

std::vector<Drive> parseMountInfo(std::string_view text) {
    std::vector<QString> roots;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t newline = text.find('\n', pos);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        const std::vector<std::string_view> fields = splitFields(text.substr(pos, end - pos));
        pos = end + 1;

        // id parent major:minor root mount-point options [optional...] - type source options
        if (fields.size() < 7) continue;
        // Zero or more optional fields stand before the lone "-", so the type has no fixed index;
        // the search starts at 6, just past the options.
        const auto separator = std::find(fields.begin() + 6, fields.end(), std::string_view("-"));
        if (separator == fields.end() || separator + 1 == fields.end()) continue;
        const std::string_view type = *(separator + 1);
        const std::string mountPoint = unescapeOctal(fields[4]);
        if (mountPoint == "/" || !isUnderAny(mountPoint, kUserAreas)) continue;
        if (isPseudo(type, mountPoint)) continue;
        roots.push_back(decodeFileName(mountPoint));
    }
    std::sort(roots.begin(), roots.end());
    // File systems stacked on one mount point list it once each; unique drops only neighbours, so
    // the sort must come first.
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());

    std::vector<Drive> drives;
    drives.reserve(roots.size() + 1);
    drives.push_back(Drive{kRootDrive});
    for (QString& root : roots) drives.push_back(Drive{std::move(root)});
    return drives;
}

QString longestRoot(const std::vector<Drive>& drives, const QString& path) {
    QString best = kRootDrive;
    qsizetype bestLength = 1;
    for (const Drive& drive : drives) {
        const QString root = withoutTrailingSlash(drive.root);
        // Only a strictly longer root wins, and "/" is the starting answer, which also serves a
        // path under no listed root. For "/mnt/usb/a", "/mnt" replaces "/" and "/mnt/usb" replaces
        // "/mnt", in whatever order they are listed.
        if (root.size() <= bestLength || !root.startsWith(u'/')) continue;
        if (!path.startsWith(root)) continue;
        if (path.size() != root.size() && path[root.size()] != u'/') continue;
        best = drive.root;
        bestLength = root.size();
    }
    return best;
}

}  // namespace pelora::platform
