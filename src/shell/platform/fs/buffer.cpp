#include "shell/platform/fs/file_system.h"
#include "shell/platform/parallel/parallel.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>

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

Buffer allocateBuffer(std::size_t size, Prefault prefault) {
    if (size < kMappedFrom) return Buffer(new (std::nothrow) char[std::max<std::size_t>(size, 1)]);
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                     -1, 0);
    if (p == MAP_FAILED) return Buffer(nullptr, BufferRelease{});
    char* bytes = static_cast<char*>(p);
    // Large pages where the system offers them: a fault fills 2 MiB instead of 4 KiB, which
    // measured a quarter less time and processor for a read of 100 MB. Only a hint.
    ::madvise(p, size, MADV_HUGEPAGE);
    if (prefault == Prefault::No) return Buffer(bytes, BufferRelease{size});
    // A fresh mapping faults on every page as it is first written, and one thread faulting
    // 25,000 pages costs more than the read itself: fault them in on several threads first.
    const std::size_t page = pageSize();
    const unsigned threads = std::min(hardwareThreads(), 8u);
    const std::size_t slice = (size / threads + page - 1) / page * page;
    runChunks(threads, [=](std::size_t k) {
        const std::size_t to = std::min(size, (k + 1) * slice);
        for (std::size_t at = std::min(size, k * slice); at < to; at += page) bytes[at] = 0;
    }, threads);
    return Buffer(bytes, BufferRelease{size});
}

}  // namespace pelora::platform
