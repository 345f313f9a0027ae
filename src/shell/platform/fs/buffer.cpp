#include "shell/platform/fs/file_system.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <thread>
#include <vector>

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
    try {
        std::thread([p, n] {
            ::madvise(p, n, MADV_DONTNEED);
            ::munmap(p, n);
        }).detach();
    } catch (const std::system_error&) {
        ::munmap(p, n);
    }
}

Buffer allocateBuffer(std::size_t size) {
    if (size < kMappedFrom) return Buffer(new (std::nothrow) char[std::max<std::size_t>(size, 1)]);
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                     -1, 0);
    if (p == MAP_FAILED) return Buffer(nullptr, BufferRelease{});
    char* bytes = static_cast<char*>(p);
    // A fresh mapping faults on every page as it is first written, and one thread faulting
    // 25,000 pages costs more than the read itself: fault them in on several threads first.
    const std::size_t page = pageSize();
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::thread> workers;
    auto touch = [=](std::size_t from, std::size_t to) {
        for (std::size_t at = from; at < to; at += page) bytes[at] = 0;
    };
    const std::size_t slice = (size / threads + page - 1) / page * page;
    try {
        for (unsigned i = 1; i < threads; ++i)
            workers.emplace_back(touch, std::min(size, i * slice), std::min(size, (i + 1) * slice));
    } catch (const std::system_error&) {
        // Fewer helpers only means slower faults.
    }
    touch(0, std::min(size, slice));
    for (auto& w : workers) w.join();
    for (std::size_t i = workers.size() + 1; i < threads; ++i)
        touch(std::min(size, i * slice), std::min(size, (i + 1) * slice));
    return Buffer(bytes, BufferRelease{size});
}

}  // namespace pelora::platform
