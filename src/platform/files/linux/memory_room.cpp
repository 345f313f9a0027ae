/*
 * Works out how much more memory this process may take, from four separate bounds: the system's
 * available memory, the memory cgroup limits, and the process's own address space and data limits.
 * memoryRoom reads them afresh from the places MemorySources names, and memoryFits compares a
 * wanted amount with the smallest. For a room, an empty optional means that no bound is known,
 * while 0 means that nothing is left, and the two must not be mixed up. Nothing is reserved, so an
 * answer holds only for the moment it was taken.
 */
#include "platform/files/memory_room.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/files/released_memory.h"

namespace pelora::platform {
namespace {

// A cgroup v1 counter at or above this is "no limit" (the kernel writes its page counter's
// largest value, rounded down to a page).
constexpr std::uint64_t kNoLimitFrom = std::uint64_t{1} << 62;

std::optional<std::string> readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

// Keeps empty parts: "a,,b" gives "a", "" and "b", and an empty string gives one empty part. The
// parts are views into s, so its text must outlive them.
std::vector<std::string_view> split(std::string_view s, char by) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = s.find(by);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> all = split(text, '\n');
    // A final newline leaves an empty last part, which is no line; an empty text thus gives no
    // lines at all.
    if (!all.empty() && all.back().empty()) all.pop_back();
    return all;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Takes the leading digits and ignores what follows them; empty when there are none or the value
// overflows 64 bits.
std::optional<std::uint64_t> number(std::string_view s) {
    s = trim(s);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end == s.data()) return std::nullopt;
    return value;
}

// "Key:   123 kB" lines, as /proc/meminfo and /proc/self/status write them; bytes.
std::optional<std::uint64_t> kilobyteField(const std::string& path, std::string_view key) {
    const auto text = readText(path);
    if (!text) return std::nullopt;
    for (std::string_view line : lines(*text)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || line.substr(0, colon) != key) continue;
        std::string_view value = trim(line.substr(colon + 1));
        if (value.ends_with("kB")) value.remove_suffix(2);
        const auto kb = number(value);
        // Checked before multiplying, so a count too large in bytes becomes unknown instead of
        // wrapping. 2048 kB gives 2097152.
        if (!kb || *kb > UINT64_MAX / 1024) return std::nullopt;
        return *kb * 1024;
    }
    return std::nullopt;
}

// "key value" lines of a cgroup's memory.stat.
std::optional<std::uint64_t> statField(std::string_view text, std::string_view key) {
    for (std::string_view line : lines(text)) {
        const std::size_t space = line.find(' ');
        if (space != std::string_view::npos && line.substr(0, space) == key)
            return number(line.substr(space + 1));
    }
    return std::nullopt;
}

// mountinfo writes a space in a path as \040, and so on.
std::string unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() &&
            s.substr(i + 1, 3).find_first_not_of("01234567") == std::string_view::npos) {
            out.push_back(
                static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

enum class CgroupVersion { V1, V2 };

struct CgroupMount {
    std::string root;   // the cgroup folder the mount shows at its top
    std::string point;  // where it is mounted
};

std::optional<CgroupMount> findMount(const std::string& mountinfo, CgroupVersion version) {
    const auto text = readText(mountinfo);
    if (!text) return std::nullopt;
    for (std::string_view line : lines(*text)) {
        const std::size_t dash = line.find(" - ");
        if (dash == std::string_view::npos) continue;
        // Fields 3 and 4 before the dash are the mount's root and its mount point; after the dash
        // come the type, the source and the superblock options, where a v1 mount lists its
        // controllers.
        const auto before = split(line.substr(0, dash), ' ');
        const auto after = split(line.substr(dash + 3), ' ');
        if (before.size() < 5 || after.size() < 3) continue;
        bool match = false;
        if (version == CgroupVersion::V2) {
            match = after[0] == "cgroup2";
        } else if (after[0] == "cgroup") {
            const auto options = split(after[2], ',');
            match = std::find(options.begin(), options.end(), "memory") != options.end();
        }
        if (match) return CgroupMount{unescape(before[3]), unescape(before[4])};
    }
    return std::nullopt;
}

// The process's cgroup path in the hierarchy that holds the memory controller.
std::optional<std::string> cgroupPath(const std::string& cgroupFile, CgroupVersion version) {
    const auto text = readText(cgroupFile);
    if (!text) return std::nullopt;
    for (std::string_view line : lines(*text)) {
        const std::size_t first = line.find(':');
        if (first == std::string_view::npos) continue;
        const std::size_t second = line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        // The v2 line looks like "0::/path", while a v1 line names its controllers, as in
        // "5:cpu,memory:/path". The path is all that follows the second colon, so it may hold
        // colons itself.
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        if (version == CgroupVersion::V2) {
            if (line.substr(0, first) == "0" && controllers.empty()) return std::string(path);
        } else {
            const auto names = split(controllers, ',');
            if (std::find(names.begin(), names.end(), "memory") != names.end())
                return std::string(path);
        }
    }
    return std::nullopt;
}

// What one cgroup folder still allows: its limit minus what it uses, counting the file cache
// as free, since the kernel drops that before it runs out (a log just read fills it).
std::optional<std::uint64_t> roomIn(const std::string& folder, CgroupVersion version) {
    const bool v2 = version == CgroupVersion::V2;
    const auto limitText = readText(folder + (v2 ? "/memory.max" : "/memory.limit_in_bytes"));
    // With "max" or no limit file this folder sets no bound, though the folders above it still
    // may.
    if (!limitText || trim(*limitText) == "max") return std::nullopt;
    const auto limit = number(*limitText);
    if (!limit || *limit >= kNoLimitFrom) return std::nullopt;
    const auto usageText = readText(folder + (v2 ? "/memory.current" : "/memory.usage_in_bytes"));
    const auto usage = usageText ? number(*usageText) : std::nullopt;
    if (!usage) return std::nullopt;
    std::uint64_t cache = 0;
    if (const auto stat = readText(folder + "/memory.stat")) {
        for (std::string_view key : {"active_file", "inactive_file"}) {
            std::optional<std::uint64_t> value;
            // In v1 the "total_" counters take in the child cgroups too, so they are preferred,
            // with the plain ones as the fallback.
            if (!v2) value = statField(*stat, std::string("total_") + std::string(key));
            if (!value) value = statField(*stat, key);
            cache += value.value_or(0);
        }
    }
    // The files are read one after another and may disagree, so the cache is capped at the usage;
    // otherwise the subtraction could wrap. A limit of 1000, usage of 800 and cache of 300 give
    // 500 used and 500 left.
    const std::uint64_t used = *usage - std::min(cache, *usage);
    return *limit > used ? *limit - used : 0;
}

std::optional<std::uint64_t> least(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

// The tightest room from the process's own cgroup up to the top its mount shows.
std::optional<std::uint64_t> cgroupRoom(const MemorySources& sources, CgroupVersion version) {
    const auto mount = findMount(sources.mountinfo, version);
    const auto path = cgroupPath(sources.cgroup, version);
    if (!mount || !path) return std::nullopt;
    // Below the mount's own root; a path outside it (another namespace's view) is the top.
    std::string below;
    const std::string& top = mount->root;
    if (top == "/") {
        below = *path == "/" ? std::string() : *path;
    } else if (path->starts_with(top) &&
               (path->size() == top.size() || (*path)[top.size()] == '/')) {
        // With the mount root "/a", the path "/a/b" leaves "/b", while "/ab" is not under it and
        // leaves below empty.
        below = path->substr(top.size());
    }
    const std::string base = sources.root + mount->point;
    std::optional<std::uint64_t> room;
    for (;;) {
        // A limit on any ancestor binds as well, so each is asked: for "/a/b" that is "/a/b", "/a"
        // and then the mount point itself. Since below starts with a slash, cutting at the last
        // one ends at the empty string, which stops the loop.
        room = least(room, roomIn(base + below, version));
        if (below.empty()) return room;
        below.erase(below.rfind('/'));
    }
}

std::optional<std::uint64_t> systemLimit(int resource) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

std::optional<std::uint64_t> rlimitRoom(const MemorySources& sources, int resource,
                                        std::string_view usageKey) {
    // A limit function given in sources takes the place of getrlimit.
    const auto limit = sources.limit ? sources.limit(resource) : systemLimit(resource);
    if (!limit) return std::nullopt;
    // Usage that cannot be read counts as 0, which leaves the whole limit as room.
    const std::uint64_t used = kilobyteField(sources.status, usageKey).value_or(0);
    return *limit > used ? *limit - used : 0;
}

}  // namespace

std::optional<std::uint64_t> MemoryRoom::least() const {
    // The qualifier is needed: inside this member, a plain least would find the member itself and
    // not the free function.
    return platform::least(platform::least(available, cgroup), platform::least(addressSpace, data));
}

MemoryRoom memoryRoom(const MemorySources& sources) {
    // A text just let go may still be on its way back to the system.
    detail::awaitReleasedMemory();
    MemoryRoom room;
    room.available = kilobyteField(sources.meminfo, "MemAvailable");
    // Both versions are asked because a system can mount v1 and v2 hierarchies side by side; one
    // that gives no memory limit leaves the other's answer standing.
    room.cgroup =
        least(cgroupRoom(sources, CgroupVersion::V1), cgroupRoom(sources, CgroupVersion::V2));
    room.addressSpace = rlimitRoom(sources, RLIMIT_AS, "VmSize");
    room.data = rlimitRoom(sources, RLIMIT_DATA, "VmData");
    return room;
}

bool memoryFits(std::uint64_t bytes, const MemorySources& sources) {
    const auto room = memoryRoom(sources).least();
    // An exact fit passes, and so does any amount when no bound is known.
    return !room || bytes <= *room;
}

bool memoryFits(std::uint64_t resident, std::uint64_t reserved, const MemorySources& sources) {
    const MemoryRoom room = memoryRoom(sources);
    const auto least = room.least();
    if (least && resident > *least) return false;
    // Resident bytes count against every bound, reserved ones only against the address space left
    // after them. The subtraction cannot wrap, since the check above has already kept resident
    // within that space. With 100 left and 60 resident, 40 reserved fit and 41 do not.
    return !room.addressSpace || reserved <= *room.addressSpace - resident;
}

}  // namespace pelora::platform
