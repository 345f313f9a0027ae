#pragma once

// Work cut into chunks and run on a few threads. Nothing that goes wrong on a worker is lost or
// left behind: a worker catches what its chunk throws and hands it back, every thread started is
// joined before runChunks returns or throws, and a thread that cannot be started only means
// fewer hands. The first failure is rethrown on the calling thread.

#include <cstddef>
#include <functional>
#include <thread>

namespace pelora::platform {

// Starts a thread running body, or throws (std::system_error when the system has no thread to
// give). Callers may pass their own, to run on a pool or to see a start fail.
using ThreadStart = std::function<std::thread(std::function<void()> body)>;

// The plain std::thread start.
std::thread startThread(std::function<void()> body);

// The processors this machine offers, at least 1.
unsigned hardwareThreads();

// Runs work(i) for every i in [0, chunks), each exactly once, on up to `threads` threads counting
// the caller's own. Chunks go to whichever thread is free, so a thread that fails to start leaves
// its share to the others, down to the caller alone. After a chunk throws, chunks not yet begun
// are dropped; once every thread is joined the first exception is rethrown here.
void runChunks(std::size_t chunks, const std::function<void(std::size_t)>& work,
               unsigned threads = hardwareThreads(), const ThreadStart& start = startThread);

// Runs job on a thread nobody waits for, or here when no thread can be started. For work whose
// end nobody needs to see (handing memory back); job must not throw, and anything it does throw
// is dropped.
void runDetached(std::function<void()> job, const ThreadStart& start = startThread) noexcept;

}  // namespace pelora::platform
