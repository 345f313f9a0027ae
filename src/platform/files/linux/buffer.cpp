#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/files/file_system.h"
#include "platform/threads/parallel.h"

namespace pelora::platform {
namespace {

// Below this a plain heap block is as fast as anything.
constexpr std::size_t kMappedFrom = 4u << 20;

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
    runDetached([p, n] {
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
    const std::size_t room =
        growth == Room::ToGrow
            ? (std::max(size / 4, std::size_t{64} << 20) + page - 1) / page * page
            : 0;
    std::size_t mapped = size + room;
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        mapped = size;
        p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    if (p == MAP_FAILED) return Buffer(nullptr, BufferRelease{});
    char* bytes = static_cast<char*>(p);
    if (prefault == Prefault::No) return Buffer(bytes, BufferRelease{mapped});
    // A fresh mapping faults on every page as it is first written, and one thread faulting
    // 25,000 pages costs more than the read itself: fault them in on several threads first.
    const unsigned threads = std::min(hardwareThreads(), 8u);
    const std::size_t slice = (size / threads + page - 1) / page * page;
    runChunks(
        threads,
        [=](std::size_t k) {
            const std::size_t to = std::min(size, (k + 1) * slice);
            for (std::size_t at = std::min(size, k * slice); at < to; at += page) bytes[at] = 0;
        },
        threads);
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

Buffer reserveBuffer(std::size_t capacity) {
    void* p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return Buffer(nullptr, BufferRelease{});
    return Buffer(static_cast<char*>(p), BufferRelease{capacity});
}

}  // namespace pelora::platform
