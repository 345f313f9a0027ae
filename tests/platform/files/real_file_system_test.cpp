/*
 * Runs the real file system against entries made on disk with plain POSIX calls, so what is
 * expected never comes from the code under test. The helpers at the top create files, folders,
 * links and sockets, and the FileTree fixture uses them to build a new tree for each of its tests.
 * Most tests then walk a table of named cases and compare listings, contents, lengths and times.
 * The later tests build their own setting: a user without read permission, a file shorter than its
 * reported length, one too long for memory, and a made-up set of drives. Two of them change state
 * beyond their folder, so one does its reads in a child process and the other holds a guard that
 * restores the current folder.
 */
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/drives.h"
#include "platform/files/file_system.h"
#include "qt_support.h"
#include "temp_folder.h"

#if defined(__SANITIZE_ADDRESS__)
// The NoMemory case asks for more than the address space holds; the sanitizer must then hand
// back null as the plain allocator does, not stop the program.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace pelora::platform {
namespace {

using fstest::CurrentFolderGuard;
using fstest::q;
using fstest::qlist;
using fstest::TempFolder;

// A fatal assertion leaves only this helper, not the test that called it. Callers therefore wrap
// these helpers in ASSERT_NO_FATAL_FAILURE, or they would go on with an incomplete tree.
void writeFile(const std::string& path, std::string_view content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
    std::size_t done = 0;
    // One write may take fewer bytes than asked for, so the loop goes on from where the last one
    // ended. An error ends the loop instead of returning, so the descriptor is closed before the
    // size check reports the failure.
    while (done < content.size()) {
        const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
    ASSERT_EQ(done, content.size()) << path;
}

void makeFolder(const std::string& path) {
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path << ": " << std::strerror(errno);
}

// The target is stored as given and need not exist. A relative one is resolved from the folder
// that holds the link, so "app.log" means the file beside the link whatever the current folder is.
void makeLink(const char* target, const std::string& path) {
    ASSERT_EQ(::symlink(target, path.c_str()), 0) << path << ": " << std::strerror(errno);
}

void makeSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The test is strictly less because the terminating NUL must fit as well: the copy below takes
    // size() + 1 bytes. A long TMPDIR can make this fail.
    ASSERT_LT(path.size(), sizeof address.sun_path) << path;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    // It is bind that creates the entry on disk. The result is kept and checked only after the
    // close, so a failure does not leak the descriptor.
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);  // the socket file stays
    ASSERT_EQ(bound, 0) << std::strerror(errno);
}

void setModified(const std::string& path, time_t seconds, long nanoseconds, int flags = 0) {
    // The first entry is the access time, which UTIME_OMIT leaves as it is; only the modification
    // time is set. Passing AT_SYMLINK_NOFOLLOW as flags changes the link itself instead of its
    // target.
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, flags), 0) << path;
}

// Gives 1,572,871 bytes that depend only on their position, so separate calls return equal content
// to compare with. Byte 1, for example, is 7919 >> 3 = 989, cut to its low eight bits, 0xDD. Since
// the values vary, a block that is lost or put in the wrong place shows up in the comparison.
std::string bigContent() {
    std::string text(1536 * 1024 + 7, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>((i * 7919) >> 3);
    return text;
}

// The length is given because the content starts with a NUL: built from the literal alone, the
// string would be empty. The seven bytes are 00, 01, FF, 00 and the three letters.
const std::string kDataBin("\0\x01\xFF\0end", 7);

// One tree with every kind of entry the lists must sort out.
class FileTree : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(temp.valid());
        const auto at = [&](std::string_view name) { return temp.bytes(name); };
        ASSERT_NO_FATAL_FAILURE(writeFile(at("app.log"), "app log\n"));
        ASSERT_NO_FATAL_FAILURE(writeFile(at("Beta.LOG"), "beta"));
        ASSERT_NO_FATAL_FAILURE(writeFile(at("notes.txt"), "notes"));
        ASSERT_NO_FATAL_FAILURE(writeFile(at("A.txt"), "A"));
        ASSERT_NO_FATAL_FAILURE(writeFile(at("a.txt"), "a"));
        ASSERT_NO_FATAL_FAILURE(writeFile(at("data.bin"), kDataBin));
        ASSERT_NO_FATAL_FAILURE(writeFile(at("big.bin"), bigContent()));
        ASSERT_NO_FATAL_FAILURE(writeFile(at("empty.log"), ""));
        ASSERT_NO_FATAL_FAILURE(writeFile(at("readme"), "readme"));
        ASSERT_NO_FATAL_FAILURE(writeFile(at(".hidden.log"), "hidden"));
        // E9 followed by a dot is not well-formed UTF-8, so this name exercises the escaping of
        // bytes that cannot be decoded.
        ASSERT_NO_FATAL_FAILURE(writeFile(at("caf\xE9.log"), "bonjour"));
        ASSERT_NO_FATAL_FAILURE(makeLink("app.log", at("linked.log")));
        // Nothing ever opens the other end of this FIFO. A plain blocking open for reading would
        // wait for a writer, so code that tries one hangs the test instead of failing it.
        ASSERT_EQ(::mkfifo(at("pipe.log").c_str(), 0644), 0);
        ASSERT_NO_FATAL_FAILURE(makeSocket(at("socket.log")));
        ASSERT_NO_FATAL_FAILURE(makeLink("nowhere", at("dangling.log")));
        // A link to itself: following it fails with ELOOP, which is a different error from the
        // missing target of the link above.
        ASSERT_NO_FATAL_FAILURE(makeLink("loop.log", at("loop.log")));

        ASSERT_NO_FATAL_FAILURE(makeFolder(at("sub")));
        ASSERT_NO_FATAL_FAILURE(writeFile(at("sub/inner.log"), "inner"));
        ASSERT_NO_FATAL_FAILURE(makeFolder(at("Alpha")));
        ASSERT_NO_FATAL_FAILURE(makeFolder(at("alpha")));
        ASSERT_NO_FATAL_FAILURE(makeFolder(at(".git")));
        // Its name matches *.log, so a file listing that went by the pattern alone would wrongly
        // include it.
        ASSERT_NO_FATAL_FAILURE(makeFolder(at("x.log")));
        ASSERT_NO_FATAL_FAILURE(makeFolder(at("d\xFF")));
        ASSERT_NO_FATAL_FAILURE(writeFile(at("d\xFF/f\xFE.txt"), "deep"));
        ASSERT_NO_FATAL_FAILURE(makeLink("sub", at("folder-link")));
    }

    TempFolder temp;
    std::unique_ptr<FileSystem> fs = makeRealFileSystem();
};

// The three switches that admit regular files move together here. The listing test sets readOnly
// alone to show that one of them is enough.
FileAttributes attributes(bool regular, bool hidden, bool system) {
    FileAttributes a;
    a.archive = a.normal = a.readOnly = regular;
    a.hidden = hidden;
    a.system = system;
    return a;
}

TEST_F(FileTree, ListsFilesByPatternAndAttributes) {
    FileAttributes readOnlyOnly = attributes(false, false, false);
    readOnlyOnly.readOnly = true;
    // The expected names are in listing order, which ignores case first: Beta.LOG comes between
    // app.log and caf, and A.txt comes just before a.txt. The table also fixes that *.* and
    // readme.* match "readme", which has no dot, and that links to folders are left out even with
    // every switch on.
    const struct {
        const char* name;
        std::u16string_view patterns;
        FileAttributes attributes;
        std::vector<std::u16string_view> names;
    } cases[] = {
        {"regular files by default",
         u"*.log",
         FileAttributes{},
         {u"app.log", u"Beta.LOG", u"caf\xDCE9.log", u"empty.log", u"linked.log"}},
        {"any one regular switch is enough",
         u"*.log",
         readOnlyOnly,
         {u"app.log", u"Beta.LOG", u"caf\xDCE9.log", u"empty.log", u"linked.log"}},
        {"hidden switched on",
         u"*.log",
         attributes(true, true, false),
         {u".hidden.log", u"app.log", u"Beta.LOG", u"caf\xDCE9.log", u"empty.log", u"linked.log"}},
        {"system switched on",
         u"*.log",
         attributes(true, false, true),
         {u"app.log", u"Beta.LOG", u"caf\xDCE9.log", u"dangling.log", u"empty.log", u"linked.log",
          u"loop.log", u"pipe.log", u"socket.log"}},
        {"system entries only",
         u"*.log",
         attributes(false, false, true),
         {u"dangling.log", u"loop.log", u"pipe.log", u"socket.log"}},
        {"nothing switched on", u"*.*", attributes(false, false, false), {}},
        {"everything that is not a folder",
         u"*.*",
         attributes(true, true, true),
         {u".hidden.log", u"A.txt", u"a.txt", u"app.log", u"Beta.LOG", u"big.bin", u"caf\xDCE9.log",
          u"dangling.log", u"data.bin", u"empty.log", u"linked.log", u"loop.log", u"notes.txt",
          u"pipe.log", u"readme", u"socket.log"}},
        {"several patterns",
         u"*.txt;*.bin",
         FileAttributes{},
         {u"A.txt", u"a.txt", u"big.bin", u"data.bin", u"notes.txt"}},
        {"name without extension", u"readme.*", FileAttributes{}, {u"readme"}},
        {"a folder named like a file", u"x.*", attributes(true, true, true), {}},
        {"a link to a folder", u"folder*", attributes(true, true, true), {}},
        {"empty pattern list", u"", attributes(true, true, true), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Listing listing = fs->listFiles(temp.path(), q(c.patterns), c.attributes);
        EXPECT_TRUE(listing.ok);
        // Comparing the whole list checks the order and the absence of extra names, not just that
        // the expected ones are there.
        EXPECT_EQ(listing.names, qlist(c.names));
    }
}

TEST_F(FileTree, ListsFoldersFollowingLinks) {
    const QStringList visible =
        qlist({u"Alpha", u"alpha", u"d\xDCFF", u"folder-link", u"sub", u"x.log"});
    const Listing shown = fs->listFolders(temp.path(), false);
    EXPECT_TRUE(shown.ok);
    EXPECT_EQ(shown.names, visible);

    const Listing all = fs->listFolders(temp.path(), true);
    EXPECT_TRUE(all.ok);
    // The dot name sorts before the letters, so showing hidden folders only puts .git in front of
    // the visible list.
    EXPECT_EQ(all.names, QStringList{q(u".git")} + visible);

    // "sub" holds a file but no folder. An empty result with ok set must stay distinct from a
    // folder that could not be opened.
    const Listing empty = fs->listFolders(temp.path("sub"), true);
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.names.isEmpty());
}

TEST_F(FileTree, FolderThatCannotBeOpenedIsNotOk) {
    const struct {
        const char* name;
        QString path;
        bool readable;
    } cases[] = {
        {"the tree", temp.path(), true},
        {"a subfolder", temp.path("sub"), true},
        {"a link to a folder", temp.path("folder-link"), true},
        {"a folder whose name is not UTF-8", temp.path("d\xFF"), true},
        {"a file", temp.path("app.log"), false},
        {"a FIFO", temp.path("pipe.log"), false},
        {"a dangling link", temp.path("dangling.log"), false},
        {"a missing folder", temp.path("missing"), false},
        {"an empty path", QString(), false},
    };
    // The three calls must agree on what can be opened, and a failed listing must carry no names.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs->isReadableFolder(c.path), c.readable);
        EXPECT_EQ(fs->listFolders(c.path, true).ok, c.readable);
        const Listing files = fs->listFiles(c.path, q(u"*"), attributes(true, true, true));
        EXPECT_EQ(files.ok, c.readable);
        if (!c.readable) {
            EXPECT_TRUE(files.names.isEmpty());
        }
    }
}

// A byte that cannot be decoded becomes the lone surrogate U+DC00 plus the byte, so FF turns into
// U+DCFF. The test goes down the tree using only names the listings returned, which works only if
// encoding them again gives the same bytes. displayText is one-way: it shows U+FFFD, which no
// longer says which byte was there.
TEST_F(FileTree, NamesThatAreNotUtf8CanBeReadBack) {
    const Listing folders = fs->listFolders(temp.path(), false);
    ASSERT_TRUE(folders.names.contains(q(u"d\xDCFF")));
    const QString folder = temp.path() + kPathSeparator + q(u"d\xDCFF");

    const Listing files = fs->listFiles(folder, q(u"*.txt"), FileAttributes{});
    ASSERT_TRUE(files.ok);
    ASSERT_EQ(files.names, QStringList{q(u"f\xDCFE.txt")});
    EXPECT_EQ(displayText(files.names.front()), q(u"f\uFFFD.txt"));

    const ReadResult read = fs->readWhole(folder + kPathSeparator + files.names.front());
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(std::string_view(read.bytes.data.get(), read.bytes.size), "deep");
}

// Names copied from Windows keep their code page 932 bytes: the pattern sees them as a person
// does, one character per kana, and the listing sorts them as shown.
TEST(FileNames, PatternsMatchTheShownNameOfCodePage932Names) {
    TempFolder temp;
    ASSERT_TRUE(temp.valid());
    const auto at = [&](std::string_view name) { return temp.bytes(name); };
    ASSERT_NO_FATAL_FAILURE(writeFile(at("\x83\x65\x83\x58\x83\x67.txt"), "test"));  // テスト.txt
    ASSERT_NO_FATAL_FAILURE(writeFile(at("\x83\x41.log"), "a"));                     // ア.log
    ASSERT_NO_FATAL_FAILURE(writeFile(at("b.log"), "b"));
    ASSERT_NO_FATAL_FAILURE(writeFile(at("\xFF\xFE.log"), "neither"));
    const std::unique_ptr<FileSystem> fs = makeRealFileSystem();
    const struct {
        const char* name;
        std::u16string_view patterns;
        std::vector<std::string> listed;  // bytes, in order
    } cases[] = {
        {"kana prefix", u"テ*", {"\x83\x65\x83\x58\x83\x67.txt"}},
        {"one character before the dot", u"?.log", {"b.log", "\x83\x41.log"}},
        {"escaped bytes count one each when not code page 932", u"??.log", {"\xFF\xFE.log"}},
        {"every name, sorted as shown",
         u"*.*",
         {"b.log", "\x83\x41.log", "\x83\x65\x83\x58\x83\x67.txt", "\xFF\xFE.log"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Listing listing = fs->listFiles(temp.path(), q(c.patterns), FileAttributes{});
        ASSERT_TRUE(listing.ok);
        std::vector<std::string> listed;
        // Names are turned back into bytes, so the check also proves that matching on the shown
        // form does not change the names the listing returns.
        for (const QString& name : listing.names) listed.push_back(encodeFileName(name));
        EXPECT_EQ(listed, c.listed);
    }
}

TEST_F(FileTree, ReadsWholeRegularFilesAndRefusesTheRest) {
    // Kept in a variable because the table holds only a view of it; a view of a temporary would
    // dangle once the table was built.
    const std::string big = bigContent();
    const struct {
        const char* name;
        QString path;
        // Links are followed before the kind of entry is judged, so linked.log reads as a file and
        // folder-link is refused as a folder. A path that runs through a file counts as NotFound,
        // while a link loop is Io. /dev/zero has no end, so reading it until end of file would
        // never finish.
        ReadError error;
        std::string_view bytes;
    } cases[] = {
        {"bytes with NULs", temp.path("data.bin"), ReadError::None, kDataBin},
        {"empty file", temp.path("empty.log"), ReadError::None, ""},
        {"large file", temp.path("big.bin"), ReadError::None, big},
        {"through a link", temp.path("linked.log"), ReadError::None, "app log\n"},
        {"name not UTF-8", temp.path("caf\xE9.log"), ReadError::None, "bonjour"},
        {"FIFO", temp.path("pipe.log"), ReadError::NotRegular, ""},
        {"socket", temp.path("socket.log"), ReadError::NotRegular, ""},
        {"folder", temp.path("sub"), ReadError::NotRegular, ""},
        {"link to a folder", temp.path("folder-link"), ReadError::NotRegular, ""},
        {"null device", q(u"/dev/null"), ReadError::NotRegular, ""},
        {"zero device", q(u"/dev/zero"), ReadError::NotRegular, ""},
        {"missing file", temp.path("missing.log"), ReadError::NotFound, ""},
        {"missing folder", temp.path("nope/x.log"), ReadError::NotFound, ""},
        {"file used as a folder", temp.path("app.log/x"), ReadError::NotFound, ""},
        {"dangling link", temp.path("dangling.log"), ReadError::NotFound, ""},
        {"link loop", temp.path("loop.log"), ReadError::Io, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult read = fs->readWhole(c.path);
        EXPECT_EQ(read.error, c.error);
        // The contents are checked only for reads that succeed.
        if (c.error != ReadError::None) continue;
        // Holds for the empty file too: success gives a buffer that is not null even when its size
        // is 0.
        ASSERT_NE(read.bytes.data, nullptr);
        EXPECT_EQ(read.bytes.size, c.bytes.size());
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both contents on a mismatch,
        // about 1.5 MB each for big.bin.
        EXPECT_TRUE(std::string_view(read.bytes.data.get(), read.bytes.size) == c.bytes);
    }
}

TEST_F(FileTree, FileLengthFollowsLinks) {
    // "app log\n" is 8 bytes, while the link's own length is that of its target text, "app.log",
    // which is 7. The expected 8 for linked.log therefore shows that the link was followed.
    const struct {
        const char* name;
        QString path;
        std::optional<std::int64_t> length;
    } cases[] = {
        {"regular file", temp.path("app.log"), 8},
        {"empty file", temp.path("empty.log"), 0},
        {"large file", temp.path("big.bin"), static_cast<std::int64_t>(bigContent().size())},
        {"link to a file", temp.path("linked.log"), 8},
        {"missing file", temp.path("missing.log"), std::nullopt},
        {"dangling link", temp.path("dangling.log"), std::nullopt},
        {"link loop", temp.path("loop.log"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs->fileLength(c.path), c.length);
    }
}

TEST_F(FileTree, LastModifiedIsTheLocalTimeOfTheWholeSeconds) {
    // The fraction is nearly a full second, so rounding would give 1700000001 where dropping it
    // gives 1700000000.
    ASSERT_NO_FATAL_FAILURE(setModified(temp.bytes("app.log"), 1700000000, 987654321));
    ASSERT_NO_FATAL_FAILURE(setModified(temp.bytes("empty.log"), 86400, 0));
    // The link's own time differs, so following it shows.
    ASSERT_NO_FATAL_FAILURE(
        setModified(temp.bytes("linked.log"), 1000000000, 0, AT_SYMLINK_NOFOLLOW));
    const struct {
        const char* name;
        QString path;
        std::optional<qint64> seconds;
    } cases[] = {
        {"recent file", temp.path("app.log"), 1700000000},
        {"file from 1970", temp.path("empty.log"), 86400},
        {"link to a file", temp.path("linked.log"), 1700000000},
        {"missing file", temp.path("missing.log"), std::nullopt},
        {"dangling link", temp.path("dangling.log"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QDateTime> time = fs->lastModified(c.path);
        // Fatal, because the lines below dereference both optionals once the time is known to be
        // there.
        ASSERT_EQ(time.has_value(), c.seconds.has_value());
        if (!time) continue;
        EXPECT_EQ(time->timeSpec(), Qt::LocalTime);
        EXPECT_EQ(time->toSecsSinceEpoch(), *c.seconds);
        EXPECT_EQ(time->time().msec(), 0);
        EXPECT_EQ(*time, QDateTime::fromSecsSinceEpoch(*c.seconds, Qt::LocalTime));
    }
}

// Exit codes by which the child reports to its parent. Any other ReadError comes back as 10 plus
// its value, so 3 is sent as 13 and printed as 3 again. The offset keeps an error whose value is 0
// from looking like kChildDenied, and those sums must stay clear of 90 to 92.
enum ChildExit { kChildDenied = 0, kCannotDrop = 90, kCannotReach = 91, kOpenFileFailed = 92 };

// Permission bits do not hold root back, so there are two ways through: an ordinary user reads
// directly, and root forks a child that gives up its rights. mkdtemp makes the folder with mode
// 0700, hence the chmod to 0755 before the fork; without it the child could not reach either file.
TEST(ReadWholeDenied, FileWithoutReadPermission) {
    TempFolder temp;
    ASSERT_TRUE(temp.valid());
    ASSERT_NO_FATAL_FAILURE(writeFile(temp.bytes("open.log"), "open"));
    ASSERT_NO_FATAL_FAILURE(writeFile(temp.bytes("closed.log"), "closed"));
    ASSERT_EQ(::chmod(temp.bytes("closed.log").c_str(), 0), 0);
    const auto fs = makeRealFileSystem();
    if (::geteuid() != 0) {
        EXPECT_TRUE(fs->readWhole(temp.path("open.log")).ok());
        EXPECT_EQ(fs->readWhole(temp.path("closed.log")).error, ReadError::Denied);
        return;
    }
    // Root reads everything, so the read is done by "nobody" in a child process.
    ASSERT_EQ(::chmod(temp.bytes().c_str(), 0755), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves only through _exit. That skips destructors, so its copy of temp does not
    // delete the folder under the parent, and the child does not go on to run the remaining tests.
    if (child == 0) {
        (void)::setgroups(0, nullptr);
        // The group has to change first: after setuid the process no longer has the right to
        // change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(kCannotDrop);
        // A plain open tells an unreachable folder, such as a TMPDIR below a private parent, from
        // a fault in readWhole. The first skips the test, the second fails it.
        const int probe = ::open(temp.bytes("open.log").c_str(), O_RDONLY | O_CLOEXEC);
        if (probe < 0) ::_exit(kCannotReach);
        ::close(probe);
        if (!fs->readWhole(temp.path("open.log")).ok()) ::_exit(kOpenFileFailed);
        const ReadError error = fs->readWhole(temp.path("closed.log")).error;
        ::_exit(error == ReadError::Denied ? kChildDenied : 10 + static_cast<int>(error));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only after a normal exit, so a child killed by a signal fails
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    if (code == kCannotDrop) GTEST_SKIP() << "cannot switch to an unprivileged user";
    if (code == kCannotReach) GTEST_SKIP() << "the temporary folder is out of nobody's reach";
    EXPECT_NE(code, kOpenFileFailed) << "the readable file was not read";
    EXPECT_EQ(code, kChildDenied) << "read error " << code - 10;
}

TEST(ReadWholeShort, FileShorterThanItsLengthIsTruncated) {
    // sysfs reports a page as the length of an attribute that holds a few bytes.
    const char* path = "/sys/devices/system/cpu/online";
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        GTEST_SKIP() << path << " is not there";
    }
    // The file is first read directly to confirm it really is shorter than stat says. With a
    // reported 4096 bytes and the content "0-7\n", the read returns 4 and readWhole must answer
    // Truncated. If the full length arrives there is nothing to test, and the case is skipped.
    std::string probe(static_cast<std::size_t>(st.st_size), '\0');
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const ssize_t got = ::read(fd, probe.data(), probe.size());
    ::close(fd);
    if (got < 0 || got >= st.st_size) GTEST_SKIP() << path << " holds its whole length";

    EXPECT_EQ(makeRealFileSystem()->readWhole(QString::fromLatin1(path)).error,
              ReadError::Truncated);
}

// The length is 1 << 50 bytes, or 1 PiB, eight times the 128 TiB that x86-64 gives a process under
// four-level paging. The file is regular and its length is real, so the failure has to come from
// the allocation.
TEST(ReadWholeHuge, LengthBeyondTheAddressSpaceIsNoMemory) {
    const int fd = ::memfd_create("pelora-huge", MFD_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << "no memfd";
    // Closes the descriptor on every way out, including the return inside GTEST_SKIP. It is set up
    // after the check for a negative descriptor, so it only ever holds an open one.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Sparse: holds nothing, but no buffer of this length can exist.
    if (::ftruncate(fd, off_t{1} << 50) != 0) GTEST_SKIP() << "cannot make a sparse file that long";
    // A memfd has no name in any folder, so it is opened again through /proc. The path works only
    // while the descriptor is open, which closer ensures until the end of the test.
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    EXPECT_EQ(makeRealFileSystem()->readWhole(path).error, ReadError::NoMemory);
}

TEST(CurrentDrive, RemembersAFolderPerDriveAndMovesBetweenThem) {
    TempFolder temp;
    ASSERT_TRUE(temp.valid());
    const CurrentFolderGuard guard;  // restored before temp goes
    // Parents come before children, since mkdir does not create missing parents.
    for (const char* folder : {"d1", "d1/sub", "d2", "d2/work"}) {
        ASSERT_NO_FATAL_FAILURE(makeFolder(temp.bytes(folder)));
    }
    const QString d1 = temp.path("d1");
    const QString d2 = temp.path("d2");
    const QString sub = temp.path("d1/sub");
    const QString work = temp.path("d2/work");
    const QString root = q(u"/");
    ASSERT_EQ(::chdir(temp.bytes("d1/sub").c_str()), 0);
    // The drives are nested: "/" contains both others. The lambda refers to locals declared before
    // fs, so they outlive it.
    const auto fs = makeRealFileSystem([&] { return std::vector<Drive>{{root}, {d1}, {d2}}; });

    // At first the drive of the process's folder remembers that folder, the others their root.
    EXPECT_EQ(fs->currentFolder(), sub);
    // The folder lies below both "/" and d1; the deepest drive that contains it wins.
    EXPECT_EQ(fs->currentDrive(), d1);
    EXPECT_EQ(fs->currentFolderOf(d1), sub);
    EXPECT_EQ(fs->currentFolderOf(d2), d2);
    EXPECT_EQ(fs->currentFolderOf(root), root);

    // The current drive stays where the process is.
    fs->setCurrentFolderOf(d1, d1);
    EXPECT_TRUE(fs->changeDrive(d1));
    EXPECT_EQ(fs->currentFolder(), sub);

    fs->setCurrentFolderOf(d2, work);
    // A drive may be named with a trailing slash and is still the same drive.
    EXPECT_EQ(fs->currentFolderOf(d2 + u'/'), work);
    EXPECT_TRUE(fs->changeDrive(d2));
    EXPECT_EQ(fs->currentFolder(), work);
    EXPECT_EQ(fs->currentDrive(), d2);

    // The folder remembered for d1 was set to its root above, while the process was still in
    // d1/sub. Landing in d1 shows that leaving the drive did not overwrite that with the folder it
    // was in.
    EXPECT_TRUE(fs->changeDrive(d1 + u'/'));
    EXPECT_EQ(fs->currentFolder(), d1);

    // A remembered folder that is gone falls back to its drive's root.
    ASSERT_EQ(::rmdir(temp.bytes("d2/work").c_str()), 0);
    EXPECT_TRUE(fs->changeDrive(d2));
    EXPECT_EQ(fs->currentFolder(), d2);

    // A refused change leaves the current folder as it was.
    EXPECT_FALSE(fs->changeDrive(temp.path("not-a-drive")));
    EXPECT_EQ(fs->currentFolder(), d2);

    // Moves out of d2 before it is removed, so the last change is a real move to another drive and
    // not a request to stay on the current one.
    EXPECT_TRUE(fs->changeDrive(root));
    EXPECT_EQ(fs->currentFolder(), root);
    // A drive whose root is gone cannot become current.
    ASSERT_EQ(::rmdir(temp.bytes("d2").c_str()), 0);
    EXPECT_FALSE(fs->changeDrive(d2));
    EXPECT_EQ(fs->currentFolder(), root);
}

// Runs on whatever drives the machine has, so it checks only rules that hold for any set of them.
TEST(MachineDrives, StartWithTheRootAndEachIsItsOwnDrive) {
    const auto fs = makeRealFileSystem();
    const std::vector<Drive> drives = fs->drives();
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives.front().root, q(u"/"));
    for (std::size_t i = 0; i < drives.size(); ++i) {
        SCOPED_TRACE(drives[i].root.toStdString());
        EXPECT_TRUE(drives[i].root.startsWith(u'/'));
        // A drive mounted below another must be found as itself and not as the one that contains
        // it.
        EXPECT_EQ(fs->driveOf(drives[i].root), drives[i].root);
        // The root stands first by rule, so the order is checked from the second drive on: the
        // first pair compared is drives 1 and 2. Strictly less also rules out duplicates.
        if (i > 1) {
            EXPECT_LT(drives[i - 1].root, drives[i].root);
        }
    }
    // /proc is a mount of its own but must not count as a drive, so paths below it belong to the
    // root.
    EXPECT_EQ(fs->driveOf(q(u"/proc/self")), q(u"/"));
}

}  // namespace
}  // namespace pelora::platform
