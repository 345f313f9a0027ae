/*
 * Tests the thread pool and the two free functions beside it, runChunks and runDetached, mainly by
 * passing in a thread start that can be made to fail. RationedStart hands the pool such a start
 * and counts threads begun and ended, while Tally records what the chunks did. The worker threads
 * write into both objects, so a test declares them before the pool and the pool, destroyed first,
 * joins its threads while they still exist. Comparing the two counters after that shows that no
 * thread was left running.
 */
#include "platform/threads/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace pelora::platform {
namespace {

// A thread start that gives `allowed` threads and then fails as the system does when it has
// none left, counting the bodies that ran to their end.
struct RationedStart {
    int allowed = 0;
    std::atomic<int> started{0};
    std::atomic<int> finished{0};

    // The returned function and the threads it makes hold `this`, so the RationedStart must
    // outlive the pool that uses them.
    ThreadStart start() {
        return [this](std::function<void()> body) {
            // With allowed = 1 the first start passes (0 >= 1 is false) and the second throws (1
            // >= 1).
            if (started.load() >= allowed)
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            ++started;
            return std::thread([this, body = std::move(body)] {
                body();
                // Reached only when the body returns, so a thread still inside the pool's loop
                // leaves finished below started.
                ++finished;
            });
        };
    }
};

// Which thread ran each chunk, and how often each chunk ran.
struct Tally {
    std::mutex mutex;
    // Sized once for all chunks and indexed without a check, so mark() needs i below the count
    // given to the constructor.
    std::vector<int> runs;
    std::set<std::thread::id> threads;
    explicit Tally(std::size_t chunks) : runs(chunks, 0) {}
    void mark(std::size_t i) {
        // Chunks on different threads mark at the same time, and the set must not be changed by
        // two at once. The tests read both members without the lock, after run() has returned.
        const std::lock_guard<std::mutex> lock(mutex);
        ++runs[i];
        threads.insert(std::this_thread::get_id());
    }
};

TEST(Parallel, EveryChunkRunsOnceWhateverThreadsTheSystemGives) {
    struct Case {
        const char* name;
        std::size_t chunks;
        unsigned threads;
        int startsAllowed;
        // The calling thread works too, so the pool wants min(chunks, threads) - 1 helpers, capped
        // by startsAllowed: 32 chunks on 4 threads give 3, 2 chunks on 8 threads give 1.
        int expectStarted;
    };
    const Case cases[] = {
        {"all threads start", 32, 4, 100, 3},
        {"more threads than chunks", 2, 8, 100, 1},
        {"one chunk stays here", 1, 8, 100, 0},
        {"no thread can start", 16, 4, 0, 0},
        {"the second start fails", 16, 6, 1, 1},
        {"a single thread asked for", 9, 1, 100, 0},
        {"no chunks", 0, 4, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RationedStart rationed;
        rationed.allowed = c.startsAllowed;
        Tally tally(c.chunks);
        {
            ThreadPool pool(rationed.start());
            pool.run(
                c.chunks, [&](std::size_t i) { tally.mark(i); }, c.threads);
            EXPECT_EQ(std::vector<int>(c.chunks, 1), tally.runs);
            EXPECT_EQ(c.expectStarted, rationed.started.load());
            EXPECT_EQ(std::size_t(c.expectStarted), pool.size());
        }
        // Every thread started has been joined once the pool is gone.
        EXPECT_EQ(rationed.started.load(), rationed.finished.load());
        // With no helper the caller must have run everything itself. Without chunks the set would
        // be empty, hence the second condition.
        if (c.startsAllowed == 0 && c.chunks > 0) {
            EXPECT_EQ(std::set<std::thread::id>{std::this_thread::get_id()}, tally.threads);
        }
    }
}

TEST(Parallel, AFailureOnAWorkerIsRethrownHereAfterEveryThreadIsJoined) {
    struct Case {
        const char* name;
        // Four threads need three helpers, so a limit of 2 lets two start and makes the third
        // fail.
        int startsAllowed;
        std::size_t failing;  // the chunk that throws
    };
    const Case cases[] = {
        {"with all threads", 100, 5},
        {"with no thread at all", 0, 5},
        {"the first chunk", 100, 0},
        {"the last chunk, one start failed", 2, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RationedStart rationed;
        rationed.allowed = c.startsAllowed;
        std::atomic<int> ran{0};
        {
            ThreadPool pool(rationed.start());
            try {
                pool.run(
                    64,
                    [&](std::size_t i) {
                        // Counted before the throw, so the failing chunk is included and ran is at
                        // least 1 even when chunk 0 fails.
                        ++ran;
                        if (i == c.failing) throw std::runtime_error("chunk failed");
                    },
                    4);
                ADD_FAILURE() << "the failure was lost";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ("chunk failed", e.what());
            }
            // The pool runs the next work as if nothing had happened.
            Tally tally(8);
            pool.run(
                8, [&](std::size_t i) { tally.mark(i); }, 4);
            EXPECT_EQ(std::vector<int>(8, 1), tally.runs);
        }
        EXPECT_EQ(rationed.started.load(), rationed.finished.load());
        EXPECT_GE(ran.load(), 1);
        EXPECT_LE(ran.load(), 64);
    }
}

TEST(Parallel, AllocationFailuresComeBackAsThemselves) {
    EXPECT_THROW(runChunks(
                     8,
                     [](std::size_t i) {
                         // Chunks 1, 3, 5 and 7 throw, possibly on different threads. The
                         // exception must arrive with its own type, not wrapped in another.
                         if (i % 2) throw std::bad_alloc();
                     },
                     4),
                 std::bad_alloc);
}

TEST(Parallel, OnlyTheFirstOfSeveralFailuresComesBack) {
    std::atomic<int> thrown{0};
    try {
        runChunks(
            16,
            [&](std::size_t) {
                ++thrown;
                throw std::logic_error("each chunk fails");
            },
            4);
        ADD_FAILURE() << "no failure came back";
    } catch (const std::logic_error&) {
    }
    // Chunks after a failure are dropped, but threads that had already taken one finish it.
    EXPECT_GE(thrown.load(), 1);
    // Every chunk throws, so a thread's first chunk is also its last: four threads throw at most 4
    // times, though there are 16 chunks.
    EXPECT_LE(thrown.load(), 4);
}

TEST(Parallel, AStartThatFailsWithAnyExceptionOnlyMeansFewerThreads) {
    Tally tally(10);
    ThreadPool pool([](std::function<void()>) -> std::thread { throw std::bad_alloc(); });
    pool.run(
        10, [&](std::size_t i) { tally.mark(i); }, 4);
    EXPECT_EQ(std::vector<int>(10, 1), tally.runs);
    EXPECT_EQ(0u, pool.size());
}

TEST(Parallel, ThePoolKeepsItsThreadsForTheNextRun) {
    RationedStart rationed;
    rationed.allowed = 100;
    ThreadPool pool(rationed.start());
    for (int round = 0; round < 50; ++round) {
        // Each round's Tally dies before the pool does, so run() must not return while a helper
        // can still call mark().
        Tally tally(6);
        pool.run(
            6, [&](std::size_t i) { tally.mark(i); }, 3);
        EXPECT_EQ(std::vector<int>(6, 1), tally.runs);
    }
    // A run returns once its helpers are idle again, so the next run finds them there.
    EXPECT_EQ(2, rationed.started.load());
}

TEST(Parallel, RunsFromSeveralThreadsAtOnceAndFromInsideAChunk) {
    ThreadPool pool;
    std::atomic<int> inner{0};
    // Every outer chunk starts a run on the pool it is running on. If a run had to wait for a free
    // helper, this could hang with all helpers busy in outer chunks.
    auto outer = [&] {
        pool.run(
            4,
            [&](std::size_t) {
                pool.run(
                    5, [&](std::size_t) { ++inner; }, 3);
            },
            4);
    };
    std::thread other(outer);
    outer();
    other.join();
    EXPECT_EQ(2 * 4 * 5, inner.load());
}

TEST(Parallel, ADetachedJobRunsOnItsOwnThreadOrHereWhenNoneStarts) {
    std::promise<std::thread::id> ranOn;
    std::future<std::thread::id> done = ranOn.get_future();
    runDetached([&ranOn] { ranOn.set_value(std::this_thread::get_id()); });
    // The job's thread cannot be joined from here, so get() is what waits for it.
    EXPECT_NE(std::this_thread::get_id(), done.get());

    // A default id stands for no thread, so the comparison below fails if the job never ran. No
    // waiting is needed, as the job runs here before runDetached returns.
    std::thread::id here;
    runDetached([&here] { here = std::this_thread::get_id(); },
                [](std::function<void()>) -> std::thread {
                    throw std::system_error(
                        std::make_error_code(std::errc::resource_unavailable_try_again));
                });
    EXPECT_EQ(std::this_thread::get_id(), here);
}

TEST(Parallel, ADetachedJobThatThrowsEndsNothing) {
    bool ran = false;
    runDetached(
        [&ran] {
            ran = true;
            throw std::runtime_error("dropped");
        },
        [](std::function<void()>) -> std::thread {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        });
    // Reached only if the job's exception did not leave runDetached.
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace pelora::platform
