#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/files/file_system.h"
#include "platform/files/released_memory.h"
#include "platform/files/windows/win32.h"

namespace pelora::platform {
namespace {

// Below this a plain heap block is as fast as anything.
constexpr std::size_t kMappedFrom = 4u << 20;
constexpr std::size_t kPage = 4096;

// Committed pages cost no memory until written, but count against the system's commit limit;
// that is the price of room the text may grow into without a copy.
char* committed(std::size_t size) {
    return static_cast<char*>(
        ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

std::size_t roundedToPages(std::size_t size) { return (size + kPage - 1) / kPage * kPage; }

// How many reserved pages follow a mapped buffer's committed ones, which it may grow into in place.
std::size_t reservedAfter(char* bytes, std::size_t committedSize) {
    MEMORY_BASIC_INFORMATION info{};
    if (::VirtualQuery(bytes + committedSize, &info, sizeof info) == 0) return 0;
    if (info.AllocationBase != bytes || info.State != MEM_RESERVE) return 0;
    return info.RegionSize;
}

}  // namespace

void BufferRelease::operator()(char* p) const {
    if (!p) return;
    if (!mapped) {
        delete[] p;
        return;
    }
    // Giving back hundreds of megabytes takes milliseconds the window would wait for.
    detail::releaseDetached([p] { ::VirtualFree(p, 0, MEM_RELEASE); });
}

Buffer allocateBuffer(std::size_t size, Prefault prefault, Room growth) {
    if (size < kMappedFrom) return Buffer(new (std::nothrow) char[std::max<std::size_t>(size, 1)]);
    // Room to grow after the bytes, for a followed file's appended text; where the commit limit
    // is too tight for it, the bytes alone.
    const std::size_t room =
        growth == Room::ToGrow
            ? (std::max(size / 4, std::size_t{64} << 20) + kPage - 1) / kPage * kPage
            : 0;
    std::size_t mapped = size + room;
    char* bytes = committed(mapped);
    if (!bytes) {
        mapped = size;
        bytes = committed(size);
    }
    if (!bytes) return Buffer(nullptr, BufferRelease{});
    if (prefault == Prefault::No) return Buffer(bytes, BufferRelease{mapped});
    detail::prefaultPages(bytes, size, kPage);
    return Buffer(bytes, BufferRelease{mapped});
}

// Windows cannot move pages to a larger reservation as Linux does: a buffer that grows past its
// own is copied once into one with room to grow in place, and a buffer that shrinks gives its
// tail pages back where it lies.
bool resizeBuffer(Buffer& buffer, std::size_t keep, std::size_t size) {
    if (const std::size_t mapped = buffer.get_deleter().mapped; mapped != 0) {
        char* bytes = buffer.get();
        const std::size_t have = roundedToPages(mapped);
        const std::size_t want = roundedToPages(std::max<std::size_t>(size, 1));
        if (want < have) {
            if (!::VirtualFree(bytes + want, have - want, MEM_DECOMMIT)) return false;
            buffer.get_deleter().mapped = want;
            return true;
        }
        if (want == have) return true;
        if (want - have <= reservedAfter(bytes, have)) {
            if (!::VirtualAlloc(bytes + have, want - have, MEM_COMMIT, PAGE_READWRITE))
                return false;
            buffer.get_deleter().mapped = want;
            return true;
        }
    }
    if (size < kMappedFrom) {
        Buffer fresh = allocateBuffer(size, Prefault::No);
        if (!fresh) return false;
        if (buffer) std::memcpy(fresh.get(), buffer.get(), std::min(keep, size));
        buffer = std::move(fresh);
        return true;
    }
    // Reserved address space costs no memory; four times the size leaves room for the steps of a
    // text whose length is not known.
    const std::size_t want = roundedToPages(size);
    std::size_t reserve = want <= SIZE_MAX / 4 ? want * 4 : want;
    void* fresh = ::VirtualAlloc(nullptr, reserve, MEM_RESERVE, PAGE_READWRITE);
    if (!fresh) fresh = ::VirtualAlloc(nullptr, reserve = want, MEM_RESERVE, PAGE_READWRITE);
    if (!fresh) return false;
    if (!::VirtualAlloc(fresh, want, MEM_COMMIT, PAGE_READWRITE)) {
        ::VirtualFree(fresh, 0, MEM_RELEASE);
        return false;
    }
    if (buffer) std::memcpy(fresh, buffer.get(), std::min(keep, size));
    buffer = Buffer(static_cast<char*>(fresh), BufferRelease{want});
    return true;
}

Buffer reserveBuffer(std::size_t capacity) {
    char* p = committed(std::max<std::size_t>(capacity, 1));
    if (!p) return Buffer(nullptr, BufferRelease{});
    return Buffer(p, BufferRelease{std::max<std::size_t>(capacity, 1)});
}

// Committed pages fault as they are first written; nothing brings them in without a write.
void populateBuffer(char*, std::size_t) {}

}  // namespace pelora::platform
