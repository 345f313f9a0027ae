// The real change watch and tail reads, on files in a temporary folder.
#include "platform/files/file_watch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>
#include <string>

#include "temp_folder.h"

namespace pelora::platform {
namespace {

// Creates the file if needed; the flags choose between replacing its content and adding to it. A
// failed ASSERT marks the test as failed but only returns from here, so the caller goes on.
void put(const std::string& path, const std::string& bytes, int flags) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// The size is passed on because the buffer is not taken to end in a zero byte.
std::string text(const TailRead& r) { return std::string(r.bytes.data.get(), r.bytes.size); }

TEST(FileWatch, ReadsFromAnOffsetAndTellsWhatBecameOfTheFile) {
    fstest::TempFolder dir;
    ASSERT_TRUE(dir.valid());
    auto files = makeRealFileWatching();
    const std::string log = dir.bytes("app.log");
    const QString path = dir.path("app.log");
    put(log, "one\n", O_TRUNC);

    // This identity is the reference for the later reads: it shows whether the name still leads to
    // the same file.
    const FileStatus first = files->status(path);
    ASSERT_EQ(first.kind, FileStatus::Kind::Regular);
    EXPECT_EQ(first.size, 4u);

    put(log, "two\n", O_APPEND);
    // Offset 4 is the length of "one\n", so only the new line comes back, while the reported size
    // is that of the whole file, 8.
    TailRead r = files->readFrom(path, &first.identity, 4, 100);
    ASSERT_EQ(r.outcome, TailRead::Outcome::Read);
    EXPECT_EQ(text(r), "two\n");
    EXPECT_EQ(r.size, 8u);
    EXPECT_EQ(r.identity, first.identity);

    r = files->readFrom(path, &first.identity, 4, 2);  // no more than asked
    EXPECT_EQ(text(r), "tw");

    r = files->readFrom(path, &first.identity, 8, 100);  // nothing new
    EXPECT_EQ(r.outcome, TailRead::Outcome::Read);
    EXPECT_EQ(r.bytes.size, 0u);

    ASSERT_EQ(::truncate(log.c_str(), 2), 0);
    // Truncating keeps the same file, so the identity still matches, but offset 8 now lies beyond
    // its 2 bytes.
    EXPECT_EQ(files->readFrom(path, &first.identity, 8, 100).outcome, TailRead::Outcome::Shorter);

    // Rotation: another file renamed over the name.
    put(dir.bytes("new.log"), "fresh\n", O_TRUNC);
    ASSERT_EQ(::rename(dir.bytes("new.log").c_str(), log.c_str()), 0);
    // Offset 0 would fit the new file, so it is the identity alone that gives Replaced.
    r = files->readFrom(path, &first.identity, 0, 100);
    EXPECT_EQ(r.outcome, TailRead::Outcome::Replaced);
    EXPECT_FALSE(files->status(path).identity == first.identity);
    // Without an identity to compare, whatever file now has the name is read.
    r = files->readFrom(path, nullptr, 0, 100);
    EXPECT_EQ(text(r), "fresh\n");

    ASSERT_EQ(::unlink(log.c_str()), 0);
    EXPECT_EQ(files->status(path).kind, FileStatus::Kind::Missing);
    EXPECT_EQ(files->readFrom(path, nullptr, 0, 100).outcome, TailRead::Outcome::Missing);

    // A FIFO under the name is never opened, so nothing blocks.
    ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0);
    EXPECT_EQ(files->status(path).kind, FileStatus::Kind::Other);
    EXPECT_EQ(files->readFrom(path, nullptr, 0, 100).outcome, TailRead::Outcome::Missing);
}

TEST(FileWatch, TheWatchWakesOnWritesRotationAndRecreation) {
    fstest::TempFolder dir;
    ASSERT_TRUE(dir.valid());
    // QCoreApplication keeps references to these, so they must outlive it.
    int argc = 1;
    char name[] = "file_watch_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    auto files = makeRealFileWatching();
    const std::string log = dir.bytes("app.log");
    put(log, "one\n", O_TRUNC);
    put(dir.bytes("unrelated.log"), "x", O_TRUNC);

    int woken = 0;
    auto watch = files->watch(dir.path("app.log"), [&] { ++woken; });
    if (!watch) GTEST_SKIP() << "inotify is not available here";
    // Events arrive through the event loop; a bounded wait for each.
    auto wakes = [&](const std::function<void()>& change) {
        // Events left from the step before are handled before the counter is cleared, so they are
        // less likely to pass for this change.
        QCoreApplication::processEvents();
        woken = 0;
        change();
        QElapsedTimer t;
        t.start();
        // Stops at the first wake, or after five seconds so that a lost event fails the test and
        // does not hang it.
        while (woken == 0 && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return woken > 0;
    };
    EXPECT_TRUE(wakes([&] { put(log, "two\n", O_APPEND); }));
    EXPECT_TRUE(wakes([&] { ASSERT_EQ(::truncate(log.c_str(), 0), 0); }));
    EXPECT_TRUE(wakes([&] {
        put(dir.bytes("new.log"), "fresh\n", O_TRUNC);
        ASSERT_EQ(::rename(dir.bytes("new.log").c_str(), log.c_str()), 0);
    }));
    EXPECT_TRUE(wakes([&] { put(log, "more\n", O_APPEND); }));  // the new file is watched
    EXPECT_TRUE(wakes([&] { ASSERT_EQ(::unlink(log.c_str()), 0); }));
    // The name does not exist at this point, so the watch has to notice a file being created. The
    // append after it shows that the new file is followed as well.
    EXPECT_TRUE(wakes([&] { put(log, "back\n", O_TRUNC); }));
    EXPECT_TRUE(wakes([&] { put(log, "again\n", O_APPEND); }));

    // Another name made in the folder wakes nothing (the folder's events for it are read and
    // dropped), and a watch let go calls no more.
    auto quietFor = [&](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    };
    // Lets late events of the last append arrive before the counter is cleared.
    quietFor(50);
    woken = 0;
    put(dir.bytes("other.log"), "y", O_TRUNC);
    // Nothing can be waited for when no wake is expected, so a wrong one gets 200 ms to show up.
    quietFor(200);
    EXPECT_EQ(woken, 0);
    // Destroying the watch is what ends the callbacks; the write that follows must leave the
    // counter at zero.
    watch.reset();
    woken = 0;
    put(log, "gone\n", O_APPEND);
    QCoreApplication::processEvents();
    EXPECT_EQ(woken, 0);
}

}  // namespace
}  // namespace pelora::platform
