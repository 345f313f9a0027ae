// The Windows services on the system itself (under wine): the drive table, paths past MAX_PATH,
// the attribute switches, a file another process holds open and appends to, and time stamps.
// scripts/windows/test prepares the prefix: PELORA_TEST_NOT_READY names a drive letter mapped
// to a missing folder as a removable drive, PELORA_TEST_C_LABEL the label it gave C:.
#include <gtest/gtest.h>
#include <windows.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <string>

#include "platform/files/drives.h"
#include "platform/files/file_system.h"
#include "platform/files/file_watch.h"
#include "platform/files/memory_room.h"
#include "platform/files/windows/win32.h"
#include "platform/time/datetime.h"
#include "program_fixture.h"
#include "temp_dir.h"
// After windows.h, which it needs.
#include <shellapi.h>

namespace pelora::platform {
namespace {

using test::TempDir;

// Runs the file, drive, watch, time and memory services on the real system and checks them against
// files made, and values read, with direct Win32 calls. The program has three roles, chosen in
// main: the test runner, a log writer started with --writer, and a process under a memory limit
// started with --in-job. The tests start the other two from their own executable, whose path
// self() gives. Writer and runWriter are the two ends of one exchange, kept in step by named
// events. Tests of the drive that is not ready take its letter from the environment and skip that
// part when it is empty.
QString env(const char* name) { return qEnvironmentVariable(name); }

// Asks the system once, on the first call, and keeps the answer. The call returns the length
// without the closing null, which is what the string is built from.
const std::wstring& self() {
    static const std::wstring path = [] {
        wchar_t buffer[32768] = {};
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer, 32768);
        return std::wstring(buffer, n);
    }();
    return path;
}

// --- the pure path rules --------------------------------------------------------------------

TEST(WindowsPaths, RootsCleaningAndDriveTextFollowTheSystemsForms) {
    struct Case {
        // root is empty where a path has none: a plain relative name, a server without a share,
        // and C:name, which Windows resolves against the current folder of that drive.
        QString path, root, clean;
    };
    const Case cases[] = {
        {u"c:\\Users\\a.txt"_qs, u"C:\\"_qs, u"C:\\Users\\a.txt"_qs},
        {u"C:/Users//x/./y/../z"_qs, u"C:\\"_qs, u"C:\\Users\\x\\z"_qs},
        {u"C:\\.."_qs, u"C:\\"_qs, u"C:\\"_qs},
        {u"\\\\server\\share\\logs\\..\\a.log"_qs, u"\\\\server\\share\\"_qs,
         u"\\\\server\\share\\a.log"_qs},
        {u"\\\\?\\C:\\very\\long"_qs, u"\\\\?\\C:\\"_qs, u"\\\\?\\C:\\very\\long"_qs},
        {u"\\\\?\\UNC\\srv\\sh\\x"_qs, u"\\\\?\\UNC\\srv\\sh\\"_qs, u"\\\\?\\UNC\\srv\\sh\\x"_qs},
        {u"relative\\name"_qs, QString(), u"relative\\name"_qs},
        {u"C:name"_qs, QString(), u"C:name"_qs},
        {u"\\\\server"_qs, QString(), u"server"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(win::rootOf(c.path), c.root);
        EXPECT_EQ(win::cleanWindowsPath(c.path), c.clean);
    }
    // The drive letter is shown in lower case without its backslash, and the label follows in
    // brackets only if there is one. A share just loses its last backslash.
    EXPECT_EQ(win::driveText(u"C:\\"_qs, u"Windows"_qs), u"c: [Windows]"_qs);
    EXPECT_EQ(win::driveText(u"R:\\"_qs, QString()), u"r:"_qs);
    EXPECT_EQ(win::driveText(u"\\\\server\\share\\"_qs, QString()), u"\\\\server\\share"_qs);
}

TEST(WindowsPaths, TheFileSystemJoinsAndSplitsWithBackslashes) {
    const auto fs = makeRealFileSystem();
    EXPECT_EQ(fs->separator(), u'\\');
    struct Case {
        QString path;
        bool absolute;
        QString folder;
    };
    const Case cases[] = {
        {u"C:\\A.TXT"_qs, true, u"C:\\"_qs},
        {u"C:\\DOCS\\A.TXT"_qs, true, u"C:\\DOCS"_qs},
        {u"\\\\server\\share\\a.log"_qs, true, u"\\\\server\\share\\"_qs},
        {u"docs\\a.txt"_qs, false, u"docs"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(fs->isAbsolute(c.path), c.absolute);
        EXPECT_EQ(fs->folderOf(c.path), c.folder);
    }
}

TEST(WindowsNames, AreShownAsTheSystemKeepsThem) {
    // On Linux these two escaped bytes would be code page 932's "あ"; a Windows name is UTF-16,
    // and a lone surrogate in it is only shown as a replacement.
    const QString lone = QString(QChar(0xDC82)) + QChar(0xDCA0);
    // Both units are low surrogates, so they form no pair, and each becomes one replacement
    // character: two in, two out.
    EXPECT_EQ(shownName(lone), QString(2, QChar(0xFFFD)));
    EXPECT_EQ(shownName(u"日本語の記録.log"_qs), u"日本語の記録.log"_qs);
}

// --- drives ---------------------------------------------------------------------------------

TEST(WindowsDrives, TheTableHoldsWinesDrivesWithLabelsAndANotReadyOne) {
    const auto fs = makeRealFileSystem();
    const std::vector<Drive> drives = fs->drives();
    // Returns a pointer into drives, valid as long as that list lives, or null when no drive has
    // this root. Roots are compared exactly, so the letter must be in upper case.
    auto find = [&](const QString& root) -> const Drive* {
        for (const Drive& d : drives)
            if (d.root == root) return &d;
        return nullptr;
    };
    const Drive* c = find(u"C:\\"_qs);
    const Drive* z = find(u"Z:\\"_qs);
    ASSERT_TRUE(c);
    ASSERT_TRUE(z);
    const QString label = env("PELORA_TEST_C_LABEL");
    EXPECT_EQ(c->shown, label.isEmpty() ? u"c:"_qs : u"c: ["_qs + label + u']');
    // Only the start is checked, because the label of Z: is not known here, while that of C: comes
    // from the environment.
    EXPECT_TRUE(z->shown.startsWith(u"z:"_qs));
    EXPECT_TRUE(fs->isReadableFolder(u"C:\\"_qs));
    EXPECT_TRUE(fs->isReadableFolder(u"c:\\windows"_qs));
    EXPECT_EQ(fs->driveOf(u"c:\\windows\\system32"_qs), u"C:\\"_qs);

    const QString letter = env("PELORA_TEST_NOT_READY");
    // Skips only now, so the checks on C: and Z: above have already run on a system without the
    // mapped drive.
    if (letter.isEmpty()) GTEST_SKIP() << "no drive was mapped to a missing folder";
    const QString root = letter + u":\\"_qs;
    const Drive* missing = find(root);
    ASSERT_TRUE(missing) << "the removable drive is listed even with no medium";
    EXPECT_EQ(missing->shown, letter.toLower() + u':');
    // Checks the setup itself: the system must see the letter as a removable drive, or the checks
    // around it would say nothing about a missing medium.
    EXPECT_EQ(::GetDriveTypeW(win::wide(root).c_str()), static_cast<UINT>(DRIVE_REMOVABLE));
    EXPECT_FALSE(fs->isReadableFolder(root));
    const QString before = fs->currentFolder();
    EXPECT_FALSE(fs->changeDrive(root));
    // A refused change must leave the program where it was, not on the drive it could not enter.
    EXPECT_EQ(fs->currentFolder(), before);
}

TEST(WindowsDrives, EachDriveKeepsItsOwnCurrentFolder) {
    const TempDir dir;
    const QString sub = dir.mkdir(u"sub"_qs);
    const test::CurrentFolder cwd(u"Z:\\"_qs);
    const auto fs = makeRealFileSystem();
    EXPECT_EQ(fs->currentDrive(), u"Z:\\"_qs);
    // The temporary path comes with forward slashes, so it is turned into the Windows form first.
    // This sets the folder remembered for that drive, and the change below must land there and not
    // at the root.
    fs->setCurrentFolderOf(fs->driveOf(sub), QString(sub).replace(u'/', u'\\'));
    ASSERT_TRUE(fs->changeDrive(fs->driveOf(sub)));
    // Compared in lower case, since Windows names do not depend on case and the system may report
    // another spelling.
    EXPECT_EQ(fs->currentFolder().toLower(), QString(sub).replace(u'/', u'\\').toLower());
    ASSERT_TRUE(fs->changeDrive(u"z:\\"_qs));
    EXPECT_EQ(fs->currentFolder(), u"Z:\\"_qs);
    // A share has no letter: it is no drive to change to, and nothing moves.
    EXPECT_EQ(fs->driveOf(u"\\\\server\\share\\bin\\pelora.exe"_qs), u"\\\\server\\share\\"_qs);
    EXPECT_FALSE(fs->changeDrive(u"\\\\server\\share\\"_qs));
    EXPECT_EQ(fs->currentFolder(), u"Z:\\"_qs);
}

// Adds nothing to its base: gtest names a suite after its fixture class, and this gives the test a
// suite of its own.
class WindowsProgram : public test::ProgramTest {};

TEST_F(WindowsProgram, StartsOnTheDriveOfItsOwnFolder) {
    // Run from C:'s temporary folder, the program file on Z:.
    location.folder = u"Z:\\tmp"_qs;
    // The change to Z: proves something only if the program did not start there, so the test stops
    // when it is not on C:.
    ASSERT_EQ(files->currentDrive(), u"C:\\"_qs);
    Form1& f = startToMainWindow();
    EXPECT_EQ(files->currentDrive(), u"Z:\\"_qs);
    // The lists were made before the change, on the drive current then.
    EXPECT_EQ(f.Drive1.drive(), u"C:\\"_qs);
}

class NotReadyDrive : public test::ProgramTest {};

TEST_F(NotReadyDrive, PickedInTheDriveListIsUndoneWithTheDesignedMessage) {
    const QString letter = env("PELORA_TEST_NOT_READY");
    if (letter.isEmpty()) GTEST_SKIP() << "no drive was mapped to a missing folder";
    Form1& f = startToMainWindow();
    const QString before = f.Dir1.path();
    const int index = static_cast<int>(f.Drive1.drives().indexOf(letter + u":\\"_qs));
    // indexOf gives -1 for a drive that is not listed, and picking that would test nothing.
    ASSERT_GE(index, 0);
    f.Drive1.userPick(index);
    EXPECT_EQ(f.Dir1.path(), before);
    // The drive list must go back together with the folder list, or the two would show different
    // drives.
    EXPECT_EQ(f.Drive1.drive(), files->driveOf(before));
    EXPECT_EQ(beeper.beeps, 1);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, u"デバイスの準備ができていません。"_qs);
    EXPECT_EQ(messages.shown[0].title, u"デバイスへのアクセス"_qs);
}

// --- listings and long paths ----------------------------------------------------------------

void writeFile(const std::wstring& path, const std::string& bytes) {
    // CREATE_ALWAYS makes the file or empties one that is there. The ASSERTs below leave only this
    // helper when they fail: the calling test is marked as failed but goes on.
    win::Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid());
    DWORD wrote = 0;
    ASSERT_TRUE(
        ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr));
}

TEST(WindowsFiles, APathPastMaxPathIsListedReadAndFollowed) {
    const TempDir dir;
    QString folder = QString(dir.path()).replace(u'/', u'\\');
    // Adds one folder at a time, since CreateDirectoryW makes only the last level of a path, until
    // the path has at least MAX_PATH + 40, that is 300, characters.
    while (folder.size() < MAX_PATH + 40) {
        folder += u"\\long-folder-name-"_qs + QString::number(folder.size());
        ASSERT_TRUE(::CreateDirectoryW(win::wide(u"\\\\?\\"_qs + folder).c_str(), nullptr));
    }
    const QString file = folder + u"\\記録.log"_qs;
    ASSERT_GT(file.size(), MAX_PATH);
    writeFile(win::wide(u"\\\\?\\"_qs + file), "first line\r\n");

    const auto fs = makeRealFileSystem();
    EXPECT_TRUE(fs->isReadableFolder(folder));
    const Listing files = fs->listFiles(folder, u"*.log"_qs, FileAttributes{});
    ASSERT_TRUE(files.ok);
    EXPECT_EQ(files.names, QStringList{u"記録.log"_qs});
    const Listing parent = fs->listFolders(fs->folderOf(folder), false);
    ASSERT_TRUE(parent.ok);
    // Each level holds a single folder, so the parent lists just the last part of the path.
    EXPECT_EQ(parent.names, QStringList{folder.section(u'\\', -1)});
    EXPECT_EQ(fs->fileLength(file), 12);
    EXPECT_TRUE(fs->lastModified(file));
    const ReadResult read = fs->readWhole(file);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(std::string(read.bytes.data.get(), read.bytes.size), "first line\r\n");

    const auto watching = makeRealFileWatching();
    const FileStatus status = watching->status(file);
    EXPECT_EQ(status.kind, FileStatus::Kind::Regular);
    EXPECT_EQ(status.size, 12u);
    // Offset 6 skips "first " and leaves the six bytes of "line" and its line end. The limit of
    // 100 is more than is left, so the read stops at the end of the file.
    const TailRead tail = watching->readFrom(file, &status.identity, 6, 100);
    ASSERT_EQ(tail.outcome, TailRead::Outcome::Read);
    EXPECT_EQ(std::string(tail.bytes.data.get(), tail.bytes.size), "line\r\n");
}

TEST(WindowsFiles, TheAttributeSwitchesTakeTheSystemsOwnBits) {
    const TempDir dir;
    const QString folder = QString(dir.path()).replace(u'/', u'\\');
    struct Entry {
        const char16_t* name;
        DWORD attributes;
    };
    const Entry entries[] = {
        {u"plain.txt", FILE_ATTRIBUTE_NORMAL},
        {u"archived.txt", FILE_ATTRIBUTE_ARCHIVE},
        {u"locked.txt", FILE_ATTRIBUTE_READONLY},
        {u"hidden.txt", FILE_ATTRIBUTE_HIDDEN},
        {u"system.txt", FILE_ATTRIBUTE_SYSTEM},
        {u".dotted.txt", FILE_ATTRIBUTE_ARCHIVE},
        {u"both.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
    };
    for (const Entry& e : entries) {
        const std::wstring path = win::wide(folder + u'\\' + QString::fromUtf16(e.name));
        writeFile(path, "x");
        // Set after the bytes are written, because an existing read-only file cannot be opened for
        // writing.
        ASSERT_TRUE(::SetFileAttributesW(path.c_str(), e.attributes));
    }
    ASSERT_TRUE(::CreateDirectoryW(win::wide(folder + u"\\shown"_qs).c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW(win::wide(folder + u"\\secret"_qs).c_str(), nullptr));
    ASSERT_TRUE(
        ::SetFileAttributesW(win::wide(folder + u"\\secret"_qs).c_str(), FILE_ATTRIBUTE_HIDDEN));

    struct Case {
        const char* what;
        FileAttributes switches;
        QStringList names;
    };
    // Wine reports every file with its archive bit, so the normal and archive switches cannot be
    // told apart here; read-only, hidden and system are kept as Windows keeps them.
    FileAttributes onlyReadOnly{false, false, true, false, false};
    // The last three flags are read-only, hidden and system, in that order; the rows below differ
    // from one another only in these and the first two.
    FileAttributes withHidden{true, true, true, true, false};
    FileAttributes withSystem{true, true, true, false, true};
    FileAttributes everything{true, true, true, true, true};
    // A file with two of the bits needs both switches: both.txt is missing under "hidden too" and
    // under "system too", and appears only under "everything". A leading dot does not hide a file
    // here, and the names come back sorted.
    const Case cases[] = {
        {"the defaults",
         FileAttributes{},
         {u".dotted.txt"_qs, u"archived.txt"_qs, u"locked.txt"_qs, u"plain.txt"_qs}},
        {"read-only only", onlyReadOnly, {u"locked.txt"_qs}},
        {"hidden too",
         withHidden,
         {u".dotted.txt"_qs, u"archived.txt"_qs, u"hidden.txt"_qs, u"locked.txt"_qs,
          u"plain.txt"_qs}},
        {"system too",
         withSystem,
         {u".dotted.txt"_qs, u"archived.txt"_qs, u"locked.txt"_qs, u"plain.txt"_qs,
          u"system.txt"_qs}},
        {"everything",
         everything,
         {u".dotted.txt"_qs, u"archived.txt"_qs, u"both.txt"_qs, u"hidden.txt"_qs, u"locked.txt"_qs,
          u"plain.txt"_qs, u"system.txt"_qs}},
    };
    const auto fs = makeRealFileSystem();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Listing l = fs->listFiles(folder, u"*.*"_qs, c.switches);
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(l.names, c.names);
    }
    // The hidden folder is listed only when the second argument asks for it.
    EXPECT_EQ(fs->listFolders(folder, false).names, QStringList{u"shown"_qs});
    EXPECT_EQ(fs->listFolders(folder, true).names, (QStringList{u"secret"_qs, u"shown"_qs}));
    // Not there at all, and a file where a folder is asked for.
    EXPECT_FALSE(fs->listFiles(folder + u"\\gone"_qs, u"*"_qs, FileAttributes{}).ok);
    EXPECT_FALSE(fs->isReadableFolder(folder + u"\\plain.txt"_qs));
    EXPECT_EQ(fs->readWhole(folder + u"\\gone.txt"_qs).error, ReadError::NotFound);
    // A folder is there but is no file to read, so its error differs from that of a missing name.
    EXPECT_EQ(fs->readWhole(folder + u"\\shown"_qs).error, ReadError::NotRegular);
}

// --- a log another process writes -----------------------------------------------------------

// The writer: opens the log as a logging program does (writing, sharing reads and writes but not
// deletion), then appends one line per "more" event until "end", never closing in between. Its
// exit code says whether every write went through while the log was being read.
int runWriter(const std::wstring& path, const std::wstring& tag) {
    // The test made these events first, so creating them by the same name opens the same objects.
    // They reset themselves, so one signal lets one wait through.
    win::Handle ready(::CreateEventW(nullptr, FALSE, FALSE, (tag + L"-ready").c_str()));
    win::Handle more(::CreateEventW(nullptr, FALSE, FALSE, (tag + L"-more").c_str()));
    win::Handle end(::CreateEventW(nullptr, FALSE, FALSE, (tag + L"-end").c_str()));
    win::Handle log(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Each way to fail has its own exit code: 10 for the open, 11 for the first line, 12 for the
    // wait and 13 for a later line.
    if (!log.valid()) return 10;
    int lines = 0;
    auto append = [&] {
        const std::string line = "line " + std::to_string(++lines) + "\r\n";
        DWORD wrote = 0;
        // A write that succeeds but takes fewer bytes than the line has counts as failed too.
        return ::WriteFile(log.get(), line.data(), static_cast<DWORD>(line.size()), &wrote,
                           nullptr) &&
               wrote == line.size();
    };
    if (!append()) return 11;
    ::SetEvent(ready.get());
    // The order matters: the result of the wait is WAIT_OBJECT_0 plus the place in this array, so
    // 0 means "more" and 1 means "end".
    const HANDLE waits[] = {more.get(), end.get()};
    for (;;) {
        // If both events are set, the lower place wins, so a line already asked for is written
        // before the end. After a minute with no signal the writer gives up, and so does not
        // outlive a test that died.
        const DWORD got = ::WaitForMultipleObjects(2, waits, FALSE, 60000);
        if (got == WAIT_OBJECT_0 + 1) return 0;
        if (got != WAIT_OBJECT_0) return 12;
        if (!append()) return 13;
        ::SetEvent(ready.get());
    }
}

// The test's end of the exchange with runWriter. It makes the events, starts the process and then
// asks for one line at a time. The process handle is open until finish() or the destructor closes
// it.
class Writer {
  public:
    explicit Writer(const QString& path)
        : tag_(L"pelora-writer-" + std::to_wstring(::GetCurrentProcessId())),
          ready_(::CreateEventW(nullptr, FALSE, FALSE, (tag_ + L"-ready").c_str())),
          more_(::CreateEventW(nullptr, FALSE, FALSE, (tag_ + L"-more").c_str())),
          end_(::CreateEventW(nullptr, FALSE, FALSE, (tag_ + L"-end").c_str())) {
        // The path is quoted because it may hold spaces; the tag has none. The process id in the
        // tag keeps the events of two test runs apart.
        std::wstring command = L"\"" + self() + L"\" --writer \"" + win::wide(path) + L"\" " + tag_;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // CreateProcessW may write into its command line, so it gets the string's own buffer and
        // not a constant.
        if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process_)) {
            ::CloseHandle(process_.hThread);
            started_ = ::WaitForSingleObject(ready_.get(), 30000) == WAIT_OBJECT_0;
        }
    }
    // Ends the writer when a failed ASSERT left the test before finish(). After finish() the
    // handle is null and nothing is closed twice.
    ~Writer() {
        if (process_.hProcess) {
            ::SetEvent(end_.get());
            ::WaitForSingleObject(process_.hProcess, 30000);
            ::CloseHandle(process_.hProcess);
        }
    }
    bool started() const { return started_; }
    bool appendLine() {
        ::SetEvent(more_.get());
        // The writer signals only after its write went through, so true means that the line is in
        // the file. If the write failed, no signal comes and this wait runs out.
        return ::WaitForSingleObject(ready_.get(), 30000) == WAIT_OBJECT_0;
    }
    // Ends the writer; its exit code, 0 when every write went through.
    DWORD finish() {
        ::SetEvent(end_.get());
        ::WaitForSingleObject(process_.hProcess, 30000);
        // runWriter never returns 99, so a code that could not be fetched does not pass for
        // success.
        DWORD code = 99;
        ::GetExitCodeProcess(process_.hProcess, &code);
        ::CloseHandle(process_.hProcess);
        process_.hProcess = nullptr;
        return code;
    }

  private:
    // Must stay above the event handles: members are initialized in the order they are declared,
    // and the event names are built from the tag.
    std::wstring tag_;
    win::Handle ready_, more_, end_;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

std::string text(const FileBytes& bytes) { return std::string(bytes.data.get(), bytes.size); }

TEST(WindowsFollow, ALogHeldOpenByItsWriterIsReadAndFollowedAsItGrows) {
    const TempDir dir;
    const QString path = QString(dir.path()).replace(u'/', u'\\') + u"\\app.log"_qs;
    Writer writer(path);
    ASSERT_TRUE(writer.started());

    const auto fs = makeRealFileSystem();
    const ReadResult first = fs->readWhole(path);
    ASSERT_TRUE(first.ok()) << static_cast<int>(first.error);
    EXPECT_EQ(text(first.bytes), "line 1\r\n");

    const auto watching = makeRealFileWatching();
    // Taken while the log holds one line of 8 bytes. The later reads start from this size and
    // compare against this identity.
    const FileStatus before = watching->status(path);
    ASSERT_EQ(before.kind, FileStatus::Kind::Regular);
    int changes = 0;
    QEventLoop loop;
    // The callback refers to changes and loop, so the watch is declared after them and is
    // destroyed first.
    const auto watch = watching->watch(path, [&] {
        ++changes;
        loop.quit();
    });
    ASSERT_TRUE(watch);

    ASSERT_TRUE(writer.appendLine());
    ASSERT_TRUE(writer.appendLine());
    // The notification may come late for a file held open; the follower's poll covers that.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    // A quit before exec is lost, so the loop is entered only while no change has been counted.
    // The timer ends the wait after five seconds at most.
    if (changes == 0) loop.exec();
    const FileStatus after = watching->status(path);
    EXPECT_EQ(after.identity, before.identity);
    // Three lines of 8 bytes each: four letters, a space, a digit and the two-byte line end.
    EXPECT_EQ(after.size, 24u);
    // Starts at byte 8, where the first read ended, so only the two new lines come back.
    const TailRead tail = watching->readFrom(path, &before.identity, before.size, 1 << 20);
    ASSERT_EQ(tail.outcome, TailRead::Outcome::Read);
    EXPECT_EQ(text(tail.bytes), "line 2\r\nline 3\r\n");
    // Has to come before the file is emptied below: that open shares nothing and would fail while
    // the writer still has the log open.
    EXPECT_EQ(writer.finish(), 0u) << "a write failed while the log was read";
    EXPECT_GE(changes, 1) << "no change notification";

    // Emptied, then made anew under the name: shorter, then another file.
    {
        win::Handle truncate(::CreateFileW(win::wide(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                           TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        // The block ends here so that the handle is gone before the next read, which an open that
        // shares nothing would keep out.
        ASSERT_TRUE(truncate.valid());
    }
    // The reader's place is 24 and the same file now has 0 bytes, so the answer is Shorter, not an
    // empty read.
    EXPECT_EQ(watching->readFrom(path, &before.identity, 24, 100).outcome,
              TailRead::Outcome::Shorter);
    // Made while the old file still is, so the system cannot give it the old one's index.
    const QString other = QString(dir.path()).replace(u'/', u'\\') + u"\\other.log"_qs;
    writeFile(win::wide(other), "new\r\n");
    ASSERT_TRUE(::DeleteFileW(win::wide(path).c_str()));
    EXPECT_EQ(watching->readFrom(path, &before.identity, 0, 100).outcome,
              TailRead::Outcome::Missing);
    EXPECT_EQ(watching->status(path).kind, FileStatus::Kind::Missing);
    ASSERT_TRUE(::MoveFileW(win::wide(other).c_str(), win::wide(path).c_str()));
    // Offset 0 fits a file of any length, so only the identity can show that another file now has
    // the name.
    EXPECT_EQ(watching->readFrom(path, &before.identity, 0, 100).outcome,
              TailRead::Outcome::Replaced);
}

// --- time ----------------------------------------------------------------------------------

TEST(WindowsTime, TimeStampsAreInLocalTimeAndTheDefaultFormIsTheUsers) {
    const TempDir dir;
    const QString path = QString(dir.path()).replace(u'/', u'\\') + u"\\stamp.txt"_qs;
    writeFile(win::wide(path), "x");
    // 2024-07-01 23:30:15 UTC: a different day in many time zones.
    SYSTEMTIME utc{2024, 7, 1, 1, 23, 30, 15, 0};
    FILETIME stamp{};
    ASSERT_TRUE(::SystemTimeToFileTime(&utc, &stamp));
    {
        // Changing the time stamps needs only the right to write attributes, not the right to
        // write data.
        win::Handle file(::CreateFileW(win::wide(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file.valid());
        // Sets the last write time alone; the two null arguments leave the creation and access
        // times as they are.
        ASSERT_TRUE(::SetFileTime(file.get(), nullptr, nullptr, &stamp));
    }
    SYSTEMTIME local{};
    // Null stands for the time zone the system is set to, so the expected value follows the
    // machine the test runs on.
    ASSERT_TRUE(::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));

    const auto fs = makeRealFileSystem();
    const std::optional<QDateTime> modified = fs->lastModified(path);
    ASSERT_TRUE(modified);
    EXPECT_EQ(modified->date(), QDate(local.wYear, local.wMonth, local.wDay));
    // The stamp has no milliseconds, so it can equal a QTime built from hours, minutes and seconds
    // alone.
    EXPECT_EQ(modified->time(), QTime(local.wHour, local.wMinute, local.wSecond));

    // The system's own short date and long time, as it writes them.
    wchar_t date[100] = {};
    wchar_t time[100] = {};
    // Formats the same local time that was just compared with the service's value, so both texts
    // describe one moment.
    ASSERT_GT(::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, date,
                                100, nullptr),
              0);
    ASSERT_GT(::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &local, nullptr, time, 100), 0);
    EXPECT_EQ(defaultDateTimeText(*modified),
              QString::fromWCharArray(date) + u' ' + QString::fromWCharArray(time));
}

// --- memory ---------------------------------------------------------------------------------

TEST(WindowsMemory, TheRoomIsTheSystems) {
    MEMORYSTATUSEX status{};
    // The system reads the size from this field and refuses the call when it is not set.
    status.dwLength = sizeof status;
    ASSERT_TRUE(::GlobalMemoryStatusEx(&status));
    const MemoryRoom room = memoryRoom();
    ASSERT_TRUE(room.available);
    EXPECT_GT(*room.available, 0u);
    EXPECT_LE(*room.available, status.ullTotalPhys);
    ASSERT_TRUE(room.addressSpace);
    EXPECT_TRUE(memoryFits(1 << 20));
    // More than all physical memory and the page file total together, so it must be refused
    // whatever is free at the moment.
    EXPECT_FALSE(memoryFits(status.ullTotalPhys + status.ullTotalPageFile));
}

constexpr std::uint64_t kJobLimit = std::uint64_t{256} << 20;
// Differs from 0 and 1, the results of the check itself, so the parent can skip the test and not
// fail it.
constexpr int kJobLimitNotKept = 77;

// In a process of its own, since a process never leaves its job: the room under a job's limit on
// the process's memory.
int runInJob() {
    win::Handle job(::CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // The flag makes the system heed ProcessMemoryLimit; without it the value is ignored.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limits.ProcessMemoryLimit = kJobLimit;
    if (!job.valid() ||
        !::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits) ||
        !::AssignProcessToJobObject(job.get(), ::GetCurrentProcess()))
        return kJobLimitNotKept;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION back{};
    // Null asks about the job this process is in. Reading the limit back shows whether the system
    // kept it, since without it the check below would have nothing to measure.
    if (!::QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &back, sizeof back,
                                     nullptr) ||
        !(back.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_PROCESS_MEMORY))
        return kJobLimitNotKept;
    const MemoryRoom room = memoryRoom();
    // The room must be strictly below the 256 MiB limit, because the process already uses part of
    // it. So a quarter, 64 MiB, must fit and the full 256 MiB must not.
    const bool ok = room.cgroup && *room.cgroup > 0 && *room.cgroup < kJobLimit &&
                    memoryFits(kJobLimit / 4) && !memoryFits(kJobLimit);
    return ok ? 0 : 1;
}

TEST(WindowsMemory, AJobsLimitOnTheProcessTightensTheRoom) {
    std::wstring command = L"\"" + self() + L"\" --in-job";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &process));
    ::CloseHandle(process.hThread);
    ASSERT_EQ(::WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    // runInJob never returns 99, so the test fails if the code cannot be fetched.
    DWORD code = 99;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    if (code == kJobLimitNotKept) GTEST_SKIP() << "this system keeps no job memory limit";
    EXPECT_EQ(code, 0u) << "the room ignores the job's limit";
}

}  // namespace
}  // namespace pelora::platform

int main(int argc, char** argv) {
    // Both helper roles are settled before Qt and gtest are set up, so a child process does its
    // one task and runs no tests.
    if (argc == 2 && std::string(argv[1]) == "--in-job") return pelora::platform::runInJob();
    if (argc == 4 && std::string(argv[1]) == "--writer") {
        int count = 0;
        // Reads the command line again as UTF-16, because argv is in the system's code page and
        // may not hold every character of the path. Places 2 and 3 are the path and the tag, as
        // Writer passes them.
        wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
        return pelora::platform::runWriter(args[2], args[3]);
    }
    // The event loop and timer of the follow test need an application object, so it is made before
    // any test runs.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
