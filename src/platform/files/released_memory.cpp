/*
 * Counts buffer releases running on detached threads so that a caller can wait until none is
 * pending, and faults in fresh pages on several threads. The count, its mutex and its condition
 * are shared by the whole process.
 */
#include "platform/files/released_memory.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "platform/threads/parallel.h"

namespace pelora::platform::detail {
namespace {

// Releases under way on their own threads.
struct Releases {
    std::mutex mutex;
    std::condition_variable done;
    std::size_t pending = 0;
};

Releases& releases() {
    static Releases* r = new Releases;  // never destroyed: a release may end after main
    return *r;
}

}  // namespace

void releaseDetached(std::function<void()> giveBack) {
    Releases& r = releases();
    {
        std::lock_guard lock(r.mutex);
        // Counted before the thread starts, so a wait begun right after this call already includes
        // it.
        ++r.pending;
    }
    runDetached([giveBack = std::move(giveBack), &r] {
        giveBack();
        std::lock_guard lock(r.mutex);
        if (--r.pending == 0) r.done.notify_all();
    });
}

void awaitReleasedMemory() {
    Releases& r = releases();
    std::unique_lock lock(r.mutex);
    r.done.wait(lock, [&] { return r.pending == 0; });
}

void prefaultPages(char* bytes, std::size_t size, std::size_t page) {
    const unsigned threads = std::min(hardwareThreads(), 8u);
    // Rounded up to whole pages: 100000 bytes on 8 threads with 4096-byte pages give slices of
    // 16384, and the eighth is empty.
    const std::size_t slice = (size / threads + page - 1) / page * page;
    runChunks(
        threads,
        [=](std::size_t k) {
            const std::size_t to = std::min(size, (k + 1) * slice);
            for (std::size_t at = std::min(size, k * slice); at < to; at += page) bytes[at] = 0;
        },
        threads);
}

}  // namespace pelora::platform::detail
