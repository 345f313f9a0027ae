#pragma once

// Work cut into chunks and run on a few threads. Nothing that goes wrong on a worker is lost or
// left behind: a worker catches what its chunk throws and hands it back, a run returns or throws
// only when no thread works on it any more, every thread started is joined when its pool goes,
// and a thread that cannot be started only means fewer hands. The first failure is rethrown on
// the calling thread.

#include <cstddef>
#include <functional>
#include <thread>

namespace pelora::platform {

// Starts a thread running body, or throws (std::system_error when the system has no thread to
// give). A pool may be given its own, to see a start fail.
using ThreadStart = std::function<std::thread(std::function<void()> body)>;

// The plain std::thread start.
std::thread startThread(std::function<void()> body);

// The processors this machine offers, at least 1.
unsigned hardwareThreads();

// Threads kept for chunked work, so a pass costs a hand-over instead of a thread start. Threads
// are started as runs need them (none when start fails: the run goes on with fewer) and all are
// stopped and joined when the pool goes.
class ThreadPool {
  public:
    explicit ThreadPool(ThreadStart start = startThread);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Runs work(i) for every i in [0, chunks), each exactly once, on up to `threads` threads
    // counting the caller's own. Chunks go to whichever thread is free, so a thread that fails
    // to start leaves its share to the others, down to the caller alone. After a chunk throws,
    // chunks not yet begun are dropped; once no thread works on the run any more, the first
    // exception is rethrown here.
    void run(std::size_t chunks, const std::function<void(std::size_t)>& work,
             unsigned threads = hardwareThreads());

    // Threads started so far.
    std::size_t size() const;

  private:
    struct Impl;
    Impl* impl_;
};

// The pool the program's passes share.
ThreadPool& sharedThreadPool();

// sharedThreadPool().run(chunks, work, threads).
void runChunks(std::size_t chunks, const std::function<void(std::size_t)>& work,
               unsigned threads = hardwareThreads());

// Runs job on a thread nobody waits for, or here when no thread can be started. For work whose
// end nobody needs to see (handing memory back); job must not throw, and anything it does throw
// is dropped.
void runDetached(std::function<void()> job, const ThreadStart& start = startThread) noexcept;

}  // namespace pelora::platform
