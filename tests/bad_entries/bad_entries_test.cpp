// Entries a person's file system may hold that are no plain text files: each either shows its
// content or takes the failure path, and the next normal open works.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>

#include "as_nobody.h"
#include "platform/encodings/cp932.h"
#include "platform/files/memory_room.h"
#include "program_fixture.h"

// Failures show the text, not its UTF-16 units.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace pelora::test {
namespace {

const QByteArray kNormal("\x8f\xee\x95\xf1 normal\r\n", 14);  // 情報 normal

std::string raw(const QString& path) { return platform::encodeFileName(path); }

QString decoded(const QByteArray& b) {
    return platform::decodeCp932(b.constData(), static_cast<std::size_t>(b.size()));
}

int openDescriptors() {
    DIR* d = ::opendir("/proc/self/fd");
    int n = 0;
    while (const dirent* e = d ? ::readdir(d) : nullptr)
        if (e->d_name[0] != '.') ++n;
    if (d) ::closedir(d);
    return n;
}

// A field of /proc/self/status, in kB.
long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

long availableKb() {
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("MemAvailable:", 0) == 0) return std::stol(line.substr(13));
    return -1;
}

// Changes a file while the loader reads it: fanotify holds the loader's first read() of the file
// until the change is made through the event's own descriptor (which raises no event itself).
// Needs CAP_SYS_ADMIN and a kernel with permission events; ok() tells whether it is armed.
class ChangeDuringRead {
  public:
    ChangeDuringRead(const QString& path, std::function<void(int fd)> change)
        : change_(std::move(change)) {
        fan_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDWR | O_LARGEFILE | O_CLOEXEC);
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        if (fan_ < 0 || stop_ < 0 ||
            fanotify_mark(fan_, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, raw(path).c_str()) != 0)
            return;
        listener_ = std::thread([this] { listen(); });
    }
    ~ChangeDuringRead() {
        if (listener_.joinable()) {
            const std::uint64_t one = 1;
            EXPECT_EQ(::write(stop_, &one, sizeof one), ssize_t{sizeof one});
            listener_.join();
        }
        if (fan_ >= 0) ::close(fan_);
        if (stop_ >= 0) ::close(stop_);
    }
    bool ok() const { return listener_.joinable(); }
    bool changed() const { return changed_; }

  private:
    void listen() {
        for (;;) {
            pollfd fds[2] = {{fan_, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return;
            alignas(fanotify_event_metadata) char buffer[4096];
            const ssize_t n = ::read(fan_, buffer, sizeof buffer);
            if (n <= 0) continue;
            auto* e = reinterpret_cast<fanotify_event_metadata*>(buffer);
            for (ssize_t left = n; FAN_EVENT_OK(e, left); e = FAN_EVENT_NEXT(e, left)) {
                if (e->fd < 0) continue;
                if ((e->mask & FAN_ACCESS_PERM) && !changed_) {
                    change_(e->fd);
                    changed_ = true;
                }
                const fanotify_response allow{e->fd, FAN_ALLOW};
                [[maybe_unused]] const ssize_t sent = ::write(fan_, &allow, sizeof allow);
                ::close(e->fd);
            }
        }
    }
    std::function<void(int)> change_;
    int fan_ = -1, stop_ = -1;
    std::thread listener_;
    std::atomic<bool> changed_{false};
};

class BadEntries : public ProgramTest {
  protected:
    enum class Mode { Filtered, AllFiles };
    enum class Outcome { Shown, Failed, NotListed };
    // Where the entry is and, when it is shown, the bytes it shows.
    struct Entry {
        QString folder;
        QString name;
        QByteArray shows;
        bool skip = false;  // the platform lacks what the row needs
    };
    struct Case {
        const char* name;
        std::function<Entry()> make;
        Mode mode = Mode::Filtered;
        Outcome outcome = Outcome::Failed;
        // What the size label shows after the selection (not checked when empty).
        QString sizeLabel = {};
        // Done after the listing, before the selection.
        std::function<void(const QString& path)> beforeSelection = {};
        // Done between the selection and the open.
        std::function<void(const QString& path)> between = {};
        // Done to the file after the loader has taken its length, before its bytes are read.
        std::function<void(int fd)> during = {};
        // The open runs as an unprivileged user.
        bool unprivileged = false;
    };

    QString normalFolder() { return QFileInfo(dir.write(u"normal/normal.log"_qs, kNormal)).path(); }

    // Opens the normal log: the program still responds as it should.
    void expectNormalOpenWorks(Form1& f) {
        f.Dir1.setPath(normalFolder());
        f.File1.userSelect(static_cast<int>(f.File1.entries().indexOf(u"normal.log"_qs)));
        const int beeps = beeper.beeps;
        f.Command2.userClick();
        EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
        EXPECT_EQ(f.RichTB.text(), decoded(kNormal));
        EXPECT_EQ(beeper.beeps, beeps);
    }

    // Runs the open as user and group 65534 in a child process; true when it took the failure path.
    static bool failsUnprivileged(Form1& f, RecordingBeeper& beeper) {
        const AsNobody run = runAsNobody([&] {
            const int beeps = beeper.beeps;
            f.Command2.userClick();
            return f.La5_Load.caption() == u"エラー"_qs && f.RichTB.text().isEmpty() &&
                   beeper.beeps == beeps + 1;
        });
        EXPECT_NE(run, AsNobody::CannotDrop) << "cannot become an unprivileged user";
        return run == AsNobody::Passed;
    }

    void run(const Case& c) {
        SCOPED_TRACE(c.name);
        remake();
        const Entry e = c.make();
        if (e.skip) GTEST_SKIP() << "row '" << c.name << "': this machine lacks what it needs";
        Form1& f = startIn(e.folder);
        if (c.mode == Mode::AllFiles) f.Command3.userClick();
        const int i = static_cast<int>(f.File1.entries().indexOf(e.name));
        if (c.outcome == Outcome::NotListed) {
            EXPECT_EQ(i, -1);
            expectNormalOpenWorks(f);
            return;
        }
        ASSERT_GE(i, 0) << "not listed";
        if (c.beforeSelection) c.beforeSelection(e.folder + u'/' + e.name);
        f.File1.userSelect(i);
        const QString path = program->module().CurrentPath;
        EXPECT_EQ(path, e.folder + u'/' + e.name);
        EXPECT_EQ(f.La1_Tai.caption(), path);
        if (!c.sizeLabel.isEmpty()) {
            EXPECT_EQ(f.La4_Saizu.caption(), c.sizeLabel);
        }
        if (c.between) c.between(path);

        const int beeps = beeper.beeps;
        const int fds = openDescriptors();
        bool failed = false;
        if (c.unprivileged && geteuid() == 0) {
            failed = failsUnprivileged(f, beeper);
        } else if (c.during) {
            const ChangeDuringRead hook(path, c.during);
            if (!hook.ok())
                GTEST_SKIP() << "row '" << c.name << "': fanotify permission events unavailable";
            f.Command2.userClick();
            EXPECT_TRUE(hook.changed()) << "the file was not changed during the read";
        } else {
            f.Command2.userClick();
        }
        EXPECT_EQ(openDescriptors(), fds) << "a descriptor stayed open";
        if (c.outcome == Outcome::Shown) {
            EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
            EXPECT_EQ(f.La5_Load.backColor(), 0xFFFFFFu);
            EXPECT_EQ(f.RichTB.text(), decoded(e.shows));
            EXPECT_EQ(beeper.beeps, beeps);
        } else if (c.unprivileged && geteuid() == 0) {
            EXPECT_TRUE(failed) << "the unprivileged open did not take the failure path";
        } else {
            EXPECT_EQ(f.La5_Load.caption(), u"エラー"_qs);
            EXPECT_EQ(f.La5_Load.backColor(), 0x8080FFu);
            EXPECT_TRUE(f.RichTB.text().isEmpty());
            EXPECT_EQ(beeper.beeps, beeps + 1);
        }
        expectNormalOpenWorks(f);
    }

    // An entry made by make(path) in a folder of its own.
    Entry inTree(const QString& name, const std::function<void(const QString&)>& make,
                 QByteArray shows = {}) {
        const QString folder = dir.mkdir(QStringLiteral("row%1").arg(++rows_));
        make(folder + u'/' + name);
        return {folder, name, std::move(shows)};
    }
    // A log holding bytes, which shows shows (bytes when not given).
    Entry log(const QString& name, const QByteArray& bytes, std::optional<QByteArray> shows = {}) {
        return inTree(
            name, [&](const QString& p) { writeAt(p, bytes); }, shows.value_or(bytes));
    }
    // Writes a file given by its full path under the temporary folder.
    void writeAt(const QString& path, const QByteArray& bytes) {
        dir.write(path.mid(dir.path().size() + 1), bytes);
    }

    int rows_ = 0;
};

const QString kZeroBytes = QStringLiteral("0 ﾊﾞｲﾄ ");
const QString kGone = QStringLiteral("見つかりません");
const QByteArray kText =
    QByteArray("\x83\x74\x83\x40\x83\x43\x83\x8b line one\r\n") + QByteArray(90, 'x');  // ファイル

// A /sys attribute: the length it reports (a page) is more than it gives.
std::optional<QString> sysAttribute() {
    for (const char* p :
         {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/devices/system/cpu/online",
          "/sys/kernel/profiling", "/sys/power/state"}) {
        struct stat st {};
        if (::stat(p, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && ::access(p, R_OK) == 0)
            return QString::fromLatin1(p);
    }
    return std::nullopt;
}

TEST_F(BadEntries, EachEntryShowsItsContentOrFailsAndTheNextOpenWorks) {
    auto fifo = [](const QString& p) { ::mkfifo(raw(p).c_str(), 0644); };
    auto linkTo = [](const char* target) {
        return [=](const QString& p) { EXPECT_EQ(::symlink(target, raw(p).c_str()), 0); };
    };
    const QString textSize = QString::number(kText.size()) + u" ﾊﾞｲﾄ "_qs;
    const Case cases[] = {
        {.name = "FIFO",
         .make = [&] { return inTree(u"pipe.log"_qs, fifo); },
         .mode = Mode::AllFiles,
         .sizeLabel = kZeroBytes},
        {.name = "FIFO in the filtered list",
         .make = [&] { return inTree(u"pipe.log"_qs, fifo); },
         .outcome = Outcome::NotListed},
        {.name = "the device /dev/zero in /dev",
         .make =
             [] {
                 return Entry{u"/dev"_qs, u"zero"_qs, {}};
             },
         .mode = Mode::AllFiles,
         .sizeLabel = kZeroBytes},
        {.name = "a link to /dev/zero",
         .make = [&] { return inTree(u"zero.log"_qs, linkTo("/dev/zero")); },
         .mode = Mode::AllFiles,
         .sizeLabel = kZeroBytes},
        // procfs reports no length, and the length taken at the open is what is read.
        {.name = "a /proc file that reports 0 bytes",
         .make =
             [] {
                 return Entry{u"/proc/self"_qs, u"status"_qs, {}};
             },
         .mode = Mode::AllFiles,
         .outcome = Outcome::Shown,
         .sizeLabel = kZeroBytes},
        {.name = "a dangling link",
         .make = [&] { return inTree(u"dangling.log"_qs, linkTo("nowhere")); },
         .mode = Mode::AllFiles,
         .sizeLabel = kGone},
        {.name = "a dangling link in the filtered list",
         .make = [&] { return inTree(u"dangling.log"_qs, linkTo("nowhere")); },
         .outcome = Outcome::NotListed},
        {.name = "a link loop",
         .make = [&] { return inTree(u"loop.log"_qs, linkTo("loop.log")); },
         .mode = Mode::AllFiles,
         .sizeLabel = kGone},
        {.name = "a socket",
         .make =
             [&] {
                 return inTree(u"sock.log"_qs, [](const QString& p) {
                     const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                     sockaddr_un a{};
                     a.sun_family = AF_UNIX;
                     std::strncpy(a.sun_path, raw(p).c_str(), sizeof a.sun_path - 1);
                     (void)::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a);
                     ::close(s);
                 });
             },
         .mode = Mode::AllFiles,
         .sizeLabel = kZeroBytes},
        {.name = "a folder named x.log",
         .make = [&] { return inTree(u"x.log"_qs, [](const QString& p) { QDir().mkpath(p); }); },
         .outcome = Outcome::NotListed},
        {.name = "a folder named x.log in the all-files list",
         .make = [&] { return inTree(u"x.log"_qs, [](const QString& p) { QDir().mkpath(p); }); },
         .mode = Mode::AllFiles,
         .outcome = Outcome::NotListed},
        {.name = "a link to a folder named like a log",
         .make = [&] { return inTree(u"folder.log"_qs, linkTo("/")); },
         .mode = Mode::AllFiles,
         .outcome = Outcome::NotListed},
        {.name = "a file that became a folder after the selection",
         .make = [&] { return log(u"x.log"_qs, kText); },
         .sizeLabel = textSize,
         .between =
             [](const QString& p) {
                 QFile::remove(p);
                 QDir().mkpath(p);
             }},
        {.name = "a link to a log",
         .make =
             [&] {
                 return inTree(
                     u"link.log"_qs,
                     [&](const QString& p) {
                         writeAt(QFileInfo(p).path() + u"/target.log"_qs, kText);
                         linkTo("target.log")(p);
                     },
                     kText);
             },
         .outcome = Outcome::Shown,
         .sizeLabel = textSize},
        {.name = "an empty file",
         .make = [&] { return log(u"empty.log"_qs, {}); },
         .outcome = Outcome::Shown,
         .sizeLabel = kZeroBytes},
        {.name = "a file deleted between the listing and the selection",
         .make = [&] { return log(u"gone.log"_qs, kText); },
         .sizeLabel = kGone,
         .beforeSelection = [](const QString& p) { QFile::remove(p); }},
        {.name = "a file deleted between the selection and the open",
         .make = [&] { return log(u"gone.log"_qs, kText); },
         .sizeLabel = textSize,
         .between = [](const QString& p) { QFile::remove(p); }},
        {.name = "a file the user may not read",
         .make =
             [&] {
                 Entry e = log(u"secret.log"_qs, kText);
                 ::chmod(raw(e.folder + u"/secret.log"_qs).c_str(), 0);
                 ::chmod(raw(dir.path()).c_str(), 0755);  // the folders stay open to the user
                 ::chmod(raw(e.folder).c_str(), 0755);
                 return e;
             },
         .sizeLabel = textSize,
         .unprivileged = true},
        {.name = "a name that is not UTF-8",
         .make = [&] { return log(QString(QChar(0xDCFF)) + QChar(0xDCFE) + u"名.log"_qs, kText); },
         .outcome = Outcome::Shown,
         .sizeLabel = textSize},
        // The length is taken when the file is opened, not when it was selected.
        {.name = "a file cut short after the selection",
         .make = [&] { return log(u"cut.log"_qs, kText, kText.left(10)); },
         .outcome = Outcome::Shown,
         .sizeLabel = textSize,
         .between = [](const QString& p) { EXPECT_EQ(::truncate(raw(p).c_str(), 10), 0); }},
        {.name = "a file grown after the selection",
         .make = [&] { return log(u"grown.log"_qs, kText, kText + kText); },
         .outcome = Outcome::Shown,
         .sizeLabel = textSize,
         .between =
             [](const QString& p) {
                 QFile file(p);
                 if (file.open(QIODevice::Append)) file.write(kText);
             }},
    };
    for (const Case& c : cases) run(c);
}

// The rows that need what not every machine has, each a test of its own so that it can skip.
TEST_F(BadEntries, ASysFileThatReportsMoreThanItHoldsFails) {
    // sysfs reports a page and gives less: the read comes up short.
    run({.name = "a /sys file that reports more than it holds",
         .make =
             [] {
                 const auto p = sysAttribute();
                 if (!p) return Entry{{}, {}, {}, true};
                 const QFileInfo i(*p);
                 return Entry{i.path(), i.fileName(), {}};
             },
         .mode = Mode::AllFiles});
}

// Once taken at the open, the length is what is read: fewer bytes fail, more are left.
TEST_F(BadEntries, AFileCutShortWhileItIsReadFails) {
    run({.name = "a file cut short while it is read",
         .make = [&] { return log(u"shrinks.log"_qs, kText); },
         .sizeLabel = QString::number(kText.size()) + u" ﾊﾞｲﾄ "_qs,
         .during = [](int fd) { EXPECT_EQ(::ftruncate(fd, 10), 0); }});
}

TEST_F(BadEntries, AFileGrownWhileItIsReadShowsWhatItHeldAtTheOpen) {
    run({.name = "a file grown while it is read",
         .make = [&] { return log(u"grows.log"_qs, kText); },
         .outcome = Outcome::Shown,
         .sizeLabel = QString::number(kText.size()) + u" ﾊﾞｲﾄ "_qs,
         .during =
             [](int fd) {
                 EXPECT_EQ(::pwrite(fd, kText.constData(), static_cast<size_t>(kText.size()),
                                    kText.size()),
                           kText.size());
             }});
}

TEST_F(BadEntries, AFolderOfFiftyThousandFilesListsThemAll) {
    const QString folder = dir.mkdir(u"many"_qs);
    for (int i = 0; i < 50000; ++i) {
        const int fd =
            ::open(raw(folder + QStringLiteral("/f%1.log").arg(i, 5, 10, QChar(u'0'))).c_str(),
                   O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    dir.write(u"many/last.log"_qs, kText);
    Form1& f = startToMainWindow();
    f.Dir1.userOpen(static_cast<int>(std::find_if(f.Dir1.entries().begin(), f.Dir1.entries().end(),
                                                  [&](const auto& e) { return e.path == folder; }) -
                                     f.Dir1.entries().begin()));
    ASSERT_EQ(f.File1.path(), folder);
    EXPECT_EQ(f.File1.listCount(), 50001);
    EXPECT_EQ(f.File1.entries().front(), u"f00000.log"_qs);
    EXPECT_EQ(f.File1.entries().back(), u"last.log"_qs);
    // The entry count is kept in 16 bits: the range reaches as far as that does.
    EXPECT_TRUE(f.VScroll1.enabled());
    EXPECT_EQ(f.VScroll1.max(), 32767 - 12);
    f.File1.userDoubleClick(50000);
    EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
    EXPECT_EQ(f.RichTB.text(), decoded(kText));
    f.Command3.userClick();  // the all-files listing of the same folder
    EXPECT_EQ(f.File1.listCount(), 50001);
    EXPECT_TRUE(f.VScroll1.enabled());
    // The filter change keeps its count in 16 bits too (FileCount), with the same range.
    EXPECT_EQ(program->module().FileCount, 32767);
    EXPECT_EQ(f.VScroll1.max(), 32767 - 12);
}

TEST_F(BadEntries, ASparseFourGibFileEndsInAStatusAndItsMemoryGoesBack) {
    // The read takes the file's 4 GiB, which are the text's storage, and a small index.
    const long available = availableKb();
    if (available < 6L * 1024 * 1024)
        GTEST_SKIP() << "needs 6 GiB of free memory, has " << available / 1024 << " MiB";
    const QString path = dir.write(u"big/sparse.log"_qs, {});
    const off_t size = off_t{4} << 30;
    ASSERT_EQ(::truncate(raw(path).c_str(), size), 0);
    // A line of text every 256 MiB among the zeros, the last one at the very end.
    const QByteArray line("\x83\x8d\x83\x4f line\r\n");  // ログ
    std::vector<off_t> lines;
    for (off_t at = 0; at + line.size() < size; at += off_t{256} << 20) lines.push_back(at);
    lines.push_back(size - line.size());
    {
        const int fd = ::open(raw(path).c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (off_t at : lines)
            ASSERT_EQ(::pwrite(fd, line.constData(), size_t(line.size()), at), line.size());
        ::close(fd);
    }
    dir.write(u"big/normal.log"_qs, kNormal);
    Form1& f = startIn(dir.file(u"big"_qs));
    f.File1.userSelect(static_cast<int>(f.File1.entries().indexOf(u"sparse.log"_qs)));
    EXPECT_EQ(f.La4_Saizu.caption(), u"4294967296 ﾊﾞｲﾄ "_qs);
    // Whether the read may go ahead is the memory check's to say, asked as the read asks it.
    const bool fits = platform::memoryFits(platform::memoryForText(size));
    const long before = statusKb("VmRSS");
    const int beeps = beeper.beeps;
    f.Command2.userClick();
    const long shown = statusKb("VmRSS");
    const QString status = f.La5_Load.caption();
    if (fits) {
        ASSERT_EQ(status, u"OK !"_qs);
        const text::Text& text = f.RichTB.text();
        // Each line's two double-byte characters are one unit each.
        ASSERT_EQ(text.size(), qsizetype{size} - qsizetype(lines.size()) * 2);
        const QString shownLine = decoded(line);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const qsizetype at = qsizetype(lines[k]) - qsizetype(k) * 2;
            EXPECT_EQ(text.mid(at, shownLine.size()), shownLine) << "line " << k;
            if (at > 0) {
                EXPECT_EQ(text.at(at - 1), QChar(0));
            }
        }
        EXPECT_EQ(beeper.beeps, beeps);
    } else {
        EXPECT_EQ(status, u"エラー"_qs);
        EXPECT_TRUE(f.RichTB.text().isEmpty());
        EXPECT_EQ(beeper.beeps, beeps + 1);
    }
    // The next read empties the text first: its 4 GiB go back on a helper thread, which the
    // window does not wait for; this test does, for a bounded time.
    f.File1.userSelect(static_cast<int>(f.File1.entries().indexOf(u"normal.log"_qs)));
    f.Command2.userClick();
    EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
    long after = statusKb("VmRSS");
    for (int i = 0; i < 1000 && status == u"OK !"_qs && shown - after <= 3L * 1024 * 1024; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        after = statusKb("VmRSS");
    }
    std::cout << "sparse 4 GiB: " << status.toStdString() << ", VmRSS " << before / 1024
              << " MiB before, " << shown / 1024 << " MiB shown, " << after / 1024
              << " MiB after, peak " << statusKb("VmHWM") / 1024 << " MiB\n";
    if (fits) {
        EXPECT_GT(shown - after, 3L * 1024 * 1024) << "the text's memory was not given back";
    }
    EXPECT_LT(after - before, 4L * 1024 * 1024 + 512 * 1024);
}

// A drive remembers the folder last shown on it; when that folder is removed, picking the drive
// opens its root rather than calling a ready drive not ready.
TEST_F(BadEntries, AReadyDriveWhoseLastFolderWasRemovedOpensAtItsRoot) {
    TempDir other;
    remake([&] { return std::vector<platform::Drive>{{dir.path()}, {other.path()}}; });
    const QString sub = dir.mkdir(u"sub"_qs);
    Form1& f = startIn(sub);
    f.Drive1.userPick(1);
    ASSERT_EQ(f.Dir1.path(), other.path());
    ASSERT_TRUE(QDir(sub).removeRecursively());
    f.Drive1.userPick(0);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(beeper.beeps, 0);
    EXPECT_EQ(f.Drive1.drive(), dir.path());
    EXPECT_EQ(f.Dir1.path(), dir.path());
    EXPECT_EQ(f.File1.path(), dir.path());
}

}  // namespace
}  // namespace pelora::test
