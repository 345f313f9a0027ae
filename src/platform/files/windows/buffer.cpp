#include <algorithm>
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

Buffer reserveBuffer(std::size_t capacity) {
    char* p = committed(std::max<std::size_t>(capacity, 1));
    if (!p) return Buffer(nullptr, BufferRelease{});
    return Buffer(p, BufferRelease{std::max<std::size_t>(capacity, 1)});
}

// Committed pages fault as they are first written; nothing brings them in without a write.
void populateBuffer(char*, std::size_t) {}

}  // namespace pelora::platform
