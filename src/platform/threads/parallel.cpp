#include "platform/threads/parallel.h"

#if defined(__GLIBC__)
#include <pthread.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

namespace pelora::platform {

#if defined(__GLIBC__)
namespace {

// The workers scan, read and decode into buffers of their own; none needs more stack than this.
// The C library's default is the stack limit, 8 MiB a thread: with a worker per processor that
// is over a hundred megabytes of address space held for good, which under an address-space
// limit is the room a file's text needed.
constexpr std::size_t kWorkerStack = std::size_t{1} << 20;

}  // namespace

std::thread startThread(std::function<void()> body) {
    // std::thread takes no attributes: the process's default is lowered while it starts one.
    static std::mutex starting;
    std::lock_guard lock(starting);
    pthread_attr_t before;
    if (::pthread_getattr_default_np(&before) != 0) return std::thread(std::move(body));
    std::size_t stack = 0;
    ::pthread_attr_getstacksize(&before, &stack);
    pthread_attr_t small;
    const bool made = ::pthread_getattr_default_np(&small) == 0;
    const bool lowered = made && (stack == 0 || stack > kWorkerStack) &&
                         ::pthread_attr_setstacksize(&small, kWorkerStack) == 0 &&
                         ::pthread_setattr_default_np(&small) == 0;
    struct Restore {
        bool lowered, made;
        pthread_attr_t *before, *small;
        ~Restore() {
            if (lowered) ::pthread_setattr_default_np(before);
            if (made) ::pthread_attr_destroy(small);
            ::pthread_attr_destroy(before);
        }
    } restore{lowered, made, &before, &small};
    return std::thread(std::move(body));
}
#else
std::thread startThread(std::function<void()> body) { return std::thread(std::move(body)); }
#endif

unsigned hardwareThreads() {
    // The C library reads /sys for every call, and the text passes ask for it per piece.
    static const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    return threads;
}

namespace {

// The chunks of one run, taken by whichever thread is free.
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

// One call of run: its chunks, and the pool threads working on it.
struct Run {
    Run(std::size_t chunks, const std::function<void(std::size_t)>& work) : queue(chunks, work) {}
    ChunkQueue queue;
    int active = 0;                // pool threads draining it, under the pool's mutex
    std::condition_variable done;  // active fell to 0
};

}  // namespace

struct ThreadPool::Impl {
    explicit Impl(ThreadStart s) : start(std::move(s)) {}

    // A thread counts as idle from its start, so help asked for meanwhile waits for it instead
    // of starting another.
    void loop() noexcept {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !pending.empty(); });
            --idle;
            if (pending.empty()) return;  // stopping
            Run* run = pending.front();
            pending.pop_front();
            ++run->active;
            lock.unlock();
            run->queue.drain();
            lock.lock();
            if (--run->active == 0) run->done.notify_all();
            ++idle;
        }
    }

    // Under the lock: threads enough for the help asked for, as far as the system gives them.
    // Threads still busy with an earlier run may pick up the rest, so a few per processor do.
    void grow() noexcept {
        const std::size_t wanted = pending.size() > idle ? pending.size() - idle : 0;
        const std::size_t most = 2 * std::size_t{hardwareThreads()};
        for (std::size_t k = 0; k < wanted && threads.size() < most; ++k) {
            try {
                threads.reserve(threads.size() + 1);
                threads.push_back(start([this] { loop(); }));
                ++idle;
            } catch (...) {
                return;  // no more threads: those there and the callers share the work
            }
        }
    }

    const ThreadStart start;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Run*> pending;  // one entry per helper a run asked for
    std::vector<std::thread> threads;
    std::size_t idle = 0;
    bool stopping = false;
};

ThreadPool::ThreadPool(ThreadStart start) : impl_(new Impl(std::move(start))) {}

ThreadPool::~ThreadPool() {
    {
        const std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    for (std::thread& t : impl_->threads) t.join();
    delete impl_;
}

std::size_t ThreadPool::size() const {
    const std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->threads.size();
}

void ThreadPool::run(std::size_t chunks, const std::function<void(std::size_t)>& work,
                     unsigned threads) {
    if (chunks == 0) return;
    Run run(chunks, work);
    const std::size_t helpers = std::min<std::size_t>(std::max(threads, 1u), chunks) - 1;
    if (helpers > 0) {
        {
            const std::lock_guard<std::mutex> lock(impl_->mutex);
            try {
                impl_->pending.insert(impl_->pending.end(), helpers, &run);
            } catch (...) {
                // No room even to ask for help: this thread does it all.
            }
            impl_->grow();
        }
        impl_->wake.notify_all();
    }
    run.queue.drain();
    if (helpers > 0) {
        // Help not yet taken up is withdrawn; help under way is waited for.
        std::unique_lock<std::mutex> lock(impl_->mutex);
        std::erase(impl_->pending, &run);
        run.done.wait(lock, [&run] { return run.active == 0; });
    }
    run.queue.rethrowFirst();
}

ThreadPool& sharedThreadPool() {
    static ThreadPool pool;
    return pool;
}

void runChunks(std::size_t chunks, const std::function<void(std::size_t)>& work, unsigned threads) {
    sharedThreadPool().run(chunks, work, threads);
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
