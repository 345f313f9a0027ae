#pragma once

// How much memory this process may still take, asked before a read allocates anything, so a
// file too large for what is left fails at once instead of ending the process: an address-space
// limit turns into an allocation failure deep in a worker, and a memory cgroup's limit into the
// OOM killer's SIGKILL.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pelora::platform {

// Where the figures come from; the defaults are this process's own. root goes before every
// cgroup mount point that mountinfo names, so a test can lay out a whole fake tree.
struct MemorySources {
    std::string meminfo = "/proc/meminfo";
    std::string cgroup = "/proc/self/cgroup";
    std::string mountinfo = "/proc/self/mountinfo";
    std::string status = "/proc/self/status";
    std::string root;
    // The soft limit of RLIMIT_AS or RLIMIT_DATA, or nullopt when unlimited. Empty: getrlimit.
    std::function<std::optional<std::uint64_t>(int resource)> limit;
};

// Bytes still to be had from each source, nullopt where a source sets no limit or cannot be read.
struct MemoryRoom {
    std::optional<std::uint64_t> available;     // MemAvailable
    std::optional<std::uint64_t> cgroup;        // the tightest limit minus usage, up the tree
    std::optional<std::uint64_t> addressSpace;  // RLIMIT_AS minus VmSize
    std::optional<std::uint64_t> data;          // RLIMIT_DATA minus VmData

    // The least of them, or nullopt when none limits.
    std::optional<std::uint64_t> least() const;
};

MemoryRoom memoryRoom(const MemorySources& sources = MemorySources{});

// True when bytes more can be taken from every source.
bool memoryFits(std::uint64_t bytes, const MemorySources& sources = MemorySources{});
// True when `resident` bytes more can be taken from every source and `reserved` bytes of address
// space besides them (mapped but never touched, which only an address-space limit counts).
bool memoryFits(std::uint64_t resident, std::uint64_t reserved,
                const MemorySources& sources = MemorySources{});

}  // namespace pelora::platform
