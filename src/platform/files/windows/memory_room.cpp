// How much memory this process may still take on Windows: the physical memory still to be had,
// a job object's limit, the address space, and the commit limit every buffer counts against.
#include "platform/files/memory_room.h"

#include <algorithm>

#include "platform/files/released_memory.h"
#include "platform/files/windows/win32.h"
// After windows.h, which it needs.
#include <psapi.h>

namespace pelora::platform {
namespace {

std::optional<std::uint64_t> least(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

std::uint64_t leftOf(std::uint64_t limit, std::uint64_t used) {
    return limit > used ? limit - used : 0;
}

// The job's own memory in use, where the system reports it (Windows 10 and later).
std::optional<std::uint64_t> jobMemoryUsed() {
    struct MemoryUsage {
        ULONG64 jobMemory;
        ULONG64 peakJobMemoryUsed;
    } usage{};
    constexpr auto kJobObjectMemoryUsageInformation = static_cast<JOBOBJECTINFOCLASS>(28);
    if (!::QueryInformationJobObject(nullptr, kJobObjectMemoryUsageInformation, &usage,
                                     sizeof usage, nullptr))
        return std::nullopt;
    return usage.jobMemory;
}

// What the job this process runs in still allows it, the tighter of the process's own limit and
// the whole job's; nullopt outside a job or in one that sets no memory limit.
std::optional<std::uint64_t> jobRoom() {
    BOOL inJob = FALSE;
    if (!::IsProcessInJob(::GetCurrentProcess(), nullptr, &inJob) || !inJob) return std::nullopt;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    if (!::QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits,
                                     sizeof limits, nullptr))
        return std::nullopt;
    const DWORD flags = limits.BasicLimitInformation.LimitFlags;
    std::optional<std::uint64_t> room;
    if (flags & (JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_JOB_MEMORY)) {
        PROCESS_MEMORY_COUNTERS_EX counters{};
        counters.cb = sizeof counters;
        const std::uint64_t own =
            ::GetProcessMemoryInfo(::GetCurrentProcess(),
                                   reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                   sizeof counters)
                ? counters.PrivateUsage
                : 0;
        if (flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) room = leftOf(limits.ProcessMemoryLimit, own);
        if (flags & JOB_OBJECT_LIMIT_JOB_MEMORY) {
            // Without the job's own figure, its peak so far stands in: it is never less.
            const std::uint64_t used =
                jobMemoryUsed().value_or(std::max<std::uint64_t>(limits.PeakJobMemoryUsed, own));
            room = least(room, leftOf(limits.JobMemoryLimit, used));
        }
    }
    return room;
}

}  // namespace

std::optional<std::uint64_t> MemoryRoom::least() const {
    return platform::least(platform::least(available, cgroup), platform::least(addressSpace, data));
}

// The sources name Linux's files; Windows answers the same questions from its own calls.
MemoryRoom memoryRoom(const MemorySources&) {
    // A text just let go may still be on its way back to the system.
    detail::awaitReleasedMemory();
    MemoryRoom room;
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (::GlobalMemoryStatusEx(&status)) {
        room.available = status.ullAvailPhys;
        room.addressSpace = status.ullAvailVirtual;
        room.data = status.ullAvailPageFile;  // the commit still to be had
    }
    room.cgroup = jobRoom();
    return room;
}

bool memoryFits(std::uint64_t bytes, const MemorySources& sources) {
    const auto room = memoryRoom(sources).least();
    return !room || bytes <= *room;
}

// The room to grow is committed here, so it counts as memory taken (against the commit limit)
// rather than as address space alone; the address space is 128 TiB.
bool memoryFits(std::uint64_t resident, std::uint64_t reserved, const MemorySources& sources) {
    const MemoryRoom room = memoryRoom(sources);
    const auto least = room.least();
    if (least && resident > *least) return false;
    return !room.addressSpace || reserved <= *room.addressSpace - resident;
}

}  // namespace pelora::platform
