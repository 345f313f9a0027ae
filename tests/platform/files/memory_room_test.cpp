/*
 * Checks how much memory the process may still take, worked out from MemAvailable, cgroup limits
 * and the two resource limits. Each case writes its own small set of proc and cgroup files below a
 * temporary folder and points the sources there, with the resource limits supplied by a lambda.
 * The four figures are compared one by one, then the smallest of them is used to test the
 * yes-or-no answer right at its boundary. A last test uses the real sources of the running
 * machine.
 */
#include "platform/files/memory_room.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "temp_folder.h"

namespace pelora::platform {
namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
// A v1 limit file has no word like "max" and shows a huge number when unlimited. This one is 2^63
// - 4096.
constexpr std::uint64_t kV1NoLimit = 9223372036854771712u;

// A kB here is 1024 bytes. MemFree is far below MemAvailable, so reading the wrong line would give
// a wrong figure.
const char* const kMeminfo =
    "MemTotal:       16000000 kB\nMemFree:          100000 kB\nMemAvailable:    8000000 kB\n";
// VmSize is 204800 kB = 200 MiB and VmData is 102400 kB = 100 MiB. These are subtracted from the
// limits; VmPeak must not be.
const char* const kStatus =
    "Name:\tpelora\nVmPeak:\t  300000 kB\nVmSize:\t  204800 kB\nVmData:\t  102400 kB\n";
// mountinfo lines as a hybrid system writes them: v1 controllers plus the unified hierarchy.
const char* const kHybridMounts =
    "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
const char* const kUnifiedMounts =
    "30 24 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";

// The number with a line end, the way the kernel writes such files.
std::string bytes(std::uint64_t n) { return std::to_string(n) + "\n"; }

// A source that is missing or cannot be parsed gives no figure, which is different from zero: no
// figure limits nothing, zero leaves no room at all.
TEST(MemoryRoom, EachSourceGivesWhatIsLeftAndTheLeastDecides) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;  // below the fake root
        // An empty value means that the resource has no limit.
        std::optional<std::uint64_t> asLimit, dataLimit;
        MemoryRoom expected;
    };
    const std::optional<std::uint64_t> none;
    const std::uint64_t meminfoRoom = 8000000 * 1024ull;
    // File cache counts as free: 100 MiB limit, 60 used, 10 + 20 of it cache, leaves 100 - 30 =
    // 70. Every level up to the mount is checked, so a parent with 50 - 45 = 5 decides although
    // its child says "max". In v1 the total_ lines count, not the plain ones: 200 - (150 - 50) =
    // 100. When the mount already shows the container's own cgroup, its path is not added a second
    // time, giving 64 - 16 = 48. Usage above the limit gives 0, since an unsigned subtraction
    // would wrap to a huge number.
    const Case cases[] = {
        {"only MemAvailable limits",
         {{"proc/meminfo", kMeminfo},
          {"proc/self/status", kStatus},
          {"proc/self/cgroup", "0::/user.slice\n"},
          {"proc/self/mountinfo", kUnifiedMounts},
          {"sys/fs/cgroup/user.slice/memory.max", "max\n"}},
         none,
         none,
         {meminfoRoom, none, none, none}},
        {"cgroup v2: the limit minus usage, the file cache counted as free",
         {{"proc/meminfo", kMeminfo},
          {"proc/self/cgroup", "0::/app\n"},
          {"proc/self/mountinfo", kUnifiedMounts},
          {"sys/fs/cgroup/app/memory.max", bytes(100 * MiB)},
          {"sys/fs/cgroup/app/memory.current", bytes(60 * MiB)},
          {"sys/fs/cgroup/app/memory.stat", "anon 30000000\nactive_file " +
                                                std::to_string(10 * MiB) + "\ninactive_file " +
                                                std::to_string(20 * MiB) + "\n"}},
         none,
         none,
         {meminfoRoom, 70 * MiB, none, none}},
        {"cgroup v2: a parent's tighter limit holds for the leaf",
         {{"proc/meminfo", kMeminfo},
          {"proc/self/cgroup", "0::/a/b\n"},
          {"proc/self/mountinfo", kUnifiedMounts},
          {"sys/fs/cgroup/a/b/memory.max", "max\n"},
          {"sys/fs/cgroup/a/b/memory.current", bytes(40 * MiB)},
          {"sys/fs/cgroup/a/memory.max", bytes(50 * MiB)},
          {"sys/fs/cgroup/a/memory.current", bytes(45 * MiB)}},
         none,
         none,
         {meminfoRoom, 5 * MiB, none, none}},
        {"cgroup v1 on a hybrid system, hierarchical cache figures, an unlimited root",
         {{"proc/meminfo", kMeminfo},
          {"proc/self/cgroup", "4:memory:/job/7\n1:cpu,cpuacct:/\n0::/\n"},
          {"proc/self/mountinfo", kHybridMounts},
          {"sys/fs/cgroup/memory/job/7/memory.limit_in_bytes", bytes(200 * MiB)},
          {"sys/fs/cgroup/memory/job/7/memory.usage_in_bytes", bytes(150 * MiB)},
          {"sys/fs/cgroup/memory/job/7/memory.stat",
           "cache 1\ninactive_file 4096\ntotal_active_file 0\ntotal_inactive_file " +
               std::to_string(50 * MiB) + "\n"},
          {"sys/fs/cgroup/memory/job/memory.limit_in_bytes", bytes(kV1NoLimit)},
          {"sys/fs/cgroup/memory/job/memory.usage_in_bytes", bytes(900 * MiB)},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", bytes(kV1NoLimit)},
          {"sys/fs/cgroup/memory/memory.usage_in_bytes", bytes(5000 * MiB)}},
         none,
         none,
         {meminfoRoom, 100 * MiB, none, none}},
        {"cgroup v1 mounted at the container's own cgroup",
         {{"proc/meminfo", kMeminfo},
          {"proc/self/cgroup", "9:memory:/docker/abc\n"},
          {"proc/self/mountinfo",
           "36 32 0:33 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", bytes(64 * MiB)},
          {"sys/fs/cgroup/memory/memory.usage_in_bytes", bytes(16 * MiB)}},
         none,
         none,
         {meminfoRoom, 48 * MiB, none, none}},
        {"a mount point with a space in it",
         {{"proc/meminfo", kMeminfo},
          {"proc/self/cgroup", "0::/\n"},
          {"proc/self/mountinfo", "30 24 0:26 / /cg\\040two rw - cgroup2 cgroup2 rw\n"},
          {"cg two/memory.max", bytes(30 * MiB)},
          {"cg two/memory.current", bytes(10 * MiB)}},
         none,
         none,
         {meminfoRoom, 20 * MiB, none, none}},
        {"a cgroup already over its limit leaves nothing",
         {{"proc/meminfo", kMeminfo},
          {"proc/self/cgroup", "0::/full\n"},
          {"proc/self/mountinfo", kUnifiedMounts},
          {"sys/fs/cgroup/full/memory.max", bytes(10 * MiB)},
          {"sys/fs/cgroup/full/memory.current", bytes(11 * MiB)}},
         none,
         none,
         {meminfoRoom, 0, none, none}},
        {"RLIMIT_AS and RLIMIT_DATA less what the process already holds",
         {{"proc/meminfo", kMeminfo}, {"proc/self/status", kStatus}},
         1000 * MiB,
         300 * MiB,
         {meminfoRoom, none, 800 * MiB, 200 * MiB}},
        {"an address space already used up",
         {{"proc/self/status", kStatus}},
         100 * MiB,
         none,
         {none, none, 0, none}},
        {"nothing readable limits nothing", {}, none, none, {none, none, none, none}},
        {"garbage in the files limits nothing",
         {{"proc/meminfo", "MemAvailable: lots kB\n"},
          {"proc/self/cgroup", "0::/x\n"},
          {"proc/self/mountinfo", kUnifiedMounts},
          {"sys/fs/cgroup/x/memory.max", "-\n"},
          {"sys/fs/cgroup/x/memory.current", "12\n"}},
         none,
         none,
         {none, none, none, none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so files of an earlier case cannot be found by a later one
        // and those not listed are really absent.
        fstest::TempFolder root;
        ASSERT_TRUE(root.valid());
        for (const auto& [path, text] : c.files) {
            const std::filesystem::path file = root.bytes(path);
            std::filesystem::create_directories(file.parent_path());
            // The temporary stream is closed at the end of this statement, so the text is on file
            // before it is read.
            std::ofstream(file) << text;
        }
        MemorySources sources;
        sources.meminfo = root.bytes("proc/meminfo");
        sources.cgroup = root.bytes("proc/self/cgroup");
        sources.mountinfo = root.bytes("proc/self/mountinfo");
        sources.status = root.bytes("proc/self/status");
        // Mount points named in mountinfo are looked up below this folder, so "/sys/fs/cgroup"
        // does not lead to the real one.
        sources.root = root.bytes();
        // Anything other than RLIMIT_AS is answered with the data limit. The reference to the case
        // stays valid because the sources do not outlive this round of the loop.
        sources.limit = [&c](int resource) {
            return resource == RLIMIT_AS ? c.asLimit : c.dataLimit;
        };

        const MemoryRoom room = memoryRoom(sources);
        EXPECT_EQ(c.expected.available, room.available);
        EXPECT_EQ(c.expected.cgroup, room.cgroup);
        EXPECT_EQ(c.expected.addressSpace, room.addressSpace);
        EXPECT_EQ(c.expected.data, room.data);

        const auto least = c.expected.least();
        if (least) {
            EXPECT_EQ(least, room.least());
            // Exactly the remaining amount still fits and one byte more does not. With nothing
            // left, a request for 0 bytes fits and 1 does not.
            EXPECT_TRUE(memoryFits(*least, sources));
            EXPECT_FALSE(memoryFits(*least + 1, sources));
        } else {
            // With no figure from any source, even the largest request is accepted.
            EXPECT_TRUE(memoryFits(UINT64_MAX, sources));
        }
    }
}

TEST(MemoryRoom, ThisProcessSeesItsOwnMachine) {
    // The real sources: MemAvailable is always there on Linux, and a test process has room.
    const MemoryRoom room = memoryRoom();
    // Stops the test here if there is no value, since the next line dereferences it.
    ASSERT_TRUE(room.available.has_value());
    EXPECT_GT(*room.available, 0u);
    EXPECT_TRUE(memoryFits(1));
}

}  // namespace
}  // namespace pelora::platform
