#include "shell/platform/parallel/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

namespace pelora::platform {

std::thread startThread(std::function<void()> body) { return std::thread(std::move(body)); }

unsigned hardwareThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

namespace {

// What the threads of one runChunks share.
class ChunkQueue {
  public:
    ChunkQueue(std::size_t chunks, const std::function<void(std::size_t)>& work)
        : chunks_(chunks), work_(work) {}

    // Takes chunks until none is left or one has failed. Never throws.
    void drain() noexcept {
        for (;;) {
            if (failed_.load(std::memory_order_acquire)) return;
            const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
            if (i >= chunks_) return;
            try {
                work_(i);
            } catch (...) {
                record(std::current_exception());
                return;
            }
        }
    }

    void rethrowFirst() {
        if (first_) std::rethrow_exception(first_);
    }

  private:
    void record(std::exception_ptr e) noexcept {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!first_) first_ = std::move(e);
        failed_.store(true, std::memory_order_release);
    }

    const std::size_t chunks_;
    const std::function<void(std::size_t)>& work_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    std::exception_ptr first_;
};

// Joins every thread it holds when it goes, on the way out of an exception too.
class Joiner {
  public:
    ~Joiner() {
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }
    // False when the vector cannot grow; the thread is then joined here and not kept.
    void keep(std::thread t) noexcept {
        try {
            threads_.push_back(std::move(t));
        } catch (...) {
            t.join();
        }
    }
    void reserve(std::size_t n) noexcept {
        try {
            threads_.reserve(n);
        } catch (...) {
        }
    }

  private:
    std::vector<std::thread> threads_;
};

}  // namespace

void runChunks(std::size_t chunks, const std::function<void(std::size_t)>& work, unsigned threads,
               const ThreadStart& start) {
    if (chunks == 0) return;
    ChunkQueue queue(chunks, work);
    {
        const std::size_t helpers = std::min<std::size_t>(std::max(threads, 1u), chunks) - 1;
        Joiner joiner;
        joiner.reserve(helpers);
        for (std::size_t k = 0; k < helpers; ++k) {
            try {
                joiner.keep(start([&queue] { queue.drain(); }));
            } catch (...) {
                // No more threads to be had: the ones started and this one share the rest.
                break;
            }
        }
        queue.drain();
    }  // every helper joined
    queue.rethrowFirst();
}

void runDetached(std::function<void()> job, const ThreadStart& start) noexcept {
    try {
        // The thread gets a copy, so job is still here to run should the start fail.
        start([job]() noexcept {
            try {
                job();
            } catch (...) {
            }
        }).detach();
        return;
    } catch (...) {
    }
    try {
        job();
    } catch (...) {
    }
}

}  // namespace pelora::platform
