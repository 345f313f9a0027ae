#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/files/file_system.h"
#include "platform/files/memory_room.h"
#include "platform/files/released_memory.h"

namespace pelora::platform {
namespace {

// Below this a plain heap block is as fast as anything.
constexpr std::size_t kMappedFrom = 4u << 20;
// Room to grow where the address space is not limited: untouched, it costs neither memory nor a
// page table, only a range of the 128 TiB a process may map.
constexpr std::uint64_t kRoomUnlimited = std::uint64_t{16} << 30;

std::size_t pageSize() {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

}  // namespace

void BufferRelease::operator()(char* p) const {
    if (!p) return;
    if (!mapped) {
        delete[] p;
        return;
    }
    // Unmapping hundreds of megabytes takes milliseconds the window would wait for. The pages go
    // first under the shared lock, so the caller's own page faults meanwhile do not queue behind
    // an unmap; the unmap of the emptied range is then quick.
    const std::size_t n = mapped;
    detail::releaseDetached([p, n] {
        ::madvise(p, n, MADV_DONTNEED);
        ::munmap(p, n);
    });
}

Buffer allocateBuffer(std::size_t size, Prefault prefault, Room growth) {
    if (size < kMappedFrom) return Buffer(new (std::nothrow) char[std::max<std::size_t>(size, 1)]);
    // Room to grow is reserved after the bytes and never touched here, so it costs address space
    // only: a followed file's text takes its appended bytes in place, with no copy of the rest.
    // Where the address space is too tight for it, the bytes alone.
    const std::size_t page = pageSize();
    std::size_t room = 0;
    std::size_t someRoom = 0;  // what to try next where the system refuses the large room
    if (growth == Room::ToGrow) {
        room = someRoom = (std::max(size / 4, std::size_t{64} << 20) + page - 1) / page * page;
        const MemoryRoom left = memoryRoom();
        if (!left.addressSpace) {
            // Nothing limits the address space: room for any growth a person will follow, so
            // that appending never has to copy the text (a copy of hundreds of megabytes would
            // hold the window up for as long).
            if constexpr (sizeof(void*) >= 8) room = kRoomUnlimited;
        } else {
            // The room must not take what the text's index needs next.
            const std::uint64_t text = memoryForText(size) + reservedForText(size);
            if (*left.addressSpace < text + room) room = someRoom = 0;
        }
    }
    std::size_t mapped = 0;
    void* p = MAP_FAILED;
    // A system that counts every mapping against its commit limit refuses the large room: less,
    // then none.
    const std::size_t rooms[] = {room, someRoom < room ? someRoom : 0, 0};
    for (std::size_t i = 0; i < 3 && p == MAP_FAILED; ++i) {
        if (i > 0 && rooms[i] == rooms[i - 1]) continue;
        mapped = size + rooms[i];
        p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    }
    if (p == MAP_FAILED) {
        mapped = size;
        p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    if (p == MAP_FAILED) return Buffer(nullptr, BufferRelease{});
    char* bytes = static_cast<char*>(p);
    if (prefault == Prefault::No) return Buffer(bytes, BufferRelease{mapped});
    detail::prefaultPages(bytes, size, page);
    return Buffer(bytes, BufferRelease{mapped});
}

bool resizeBuffer(Buffer& buffer, std::size_t keep, std::size_t size) {
    const std::size_t mapped = buffer.get_deleter().mapped;
    if (mapped != 0 && size >= kMappedFrom) {
        const std::size_t page = pageSize();
        const std::size_t want = (size + page - 1) / page * page;
        if (want == mapped) return true;
        // The kernel moves the page tables, so growing costs no copy and no second set of pages.
        void* p = ::mremap(buffer.get(), mapped, want, MREMAP_MAYMOVE);
        if (p == MAP_FAILED) return false;
        static_cast<void>(buffer.release());
        buffer.get_deleter().mapped = want;
        buffer.reset(static_cast<char*>(p));
        return true;
    }
    Buffer fresh = allocateBuffer(size, Prefault::No);
    if (!fresh) return false;
    if (buffer) std::memcpy(fresh.get(), buffer.get(), std::min(keep, size));
    buffer = std::move(fresh);
    return true;
}

void populateBuffer(char* at, std::size_t n) {
    const std::size_t page = pageSize();
    const auto from = reinterpret_cast<std::uintptr_t>(at) / page * page;
    const auto to = (reinterpret_cast<std::uintptr_t>(at) + n + page - 1) / page * page;
    if (n == 0) return;
    // Small pages: asked for large ones, the system may stop to compact memory for each, which
    // measured slower than the faults it saves.
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

Buffer reserveBuffer(std::size_t capacity) {
    void* p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return Buffer(nullptr, BufferRelease{});
    return Buffer(static_cast<char*>(p), BufferRelease{capacity});
}

}  // namespace pelora::platform
