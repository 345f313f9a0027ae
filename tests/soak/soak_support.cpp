/*
 * Runs a program through weighted random actions and judges it after each one. Runner::run now and
 * then lets SoakTree change the files, then draws an action that is possible and passes it to
 * step, which takes counts before, runs it and gathers problems from checkInvariants, the trapped
 * warnings and, with the about window open, two describe texts. Files change only between actions,
 * so the checks can read a file again and expect the same bytes. The fixture builds the tree and
 * puts a counting file system under the program, whose totals the checks compare.
 */
#include "soak_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTextStream>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string_view>

#include "dialogs/form2.h"
#include "dialogs/form3.h"
#include "iconv_cp932.h"
#include "platform/encodings/cp932.h"
#include "platform/encodings/encoding.h"
#include "platform/files/drives.h"
#include "platform/time/datetime.h"
#include "shell/version.h"

namespace pelora::test::soak {
namespace {

// Paths go to system calls through this and not through text, because it gives back the exact
// bytes of names that are not UTF-8.
std::string raw(const QString& path) { return platform::encodeFileName(path); }
// For messages only. toStdString replaces a lone surrogate such as U+DCFF, so its result may not
// name the file any more.
std::string text(const QString& s) { return s.toStdString(); }

// Shift-JIS phrases, as glibc iconv CP932 encodes them.
const char* const kPhrases[] = {
    "\x8f\x88\x97\x9d\x82\xf0\x8a\x4a\x8e\x6e\x82\xb5\x82\xdc\x82\xb5\x82\xbd",  // 処理を開始しました
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xdc\x82\xb5\x82"
    "\xbd",  // ファイルを読み込みました
    "\x90\xda\x91\xb1\x82\xaa\x90\xd8\x92\x66\x82\xb3\x82\xea\x82\xdc\x82\xb5\x82\xbd",  // 接続が切断されました
    "\xb6\xc0\xb6\xc5\x94\xbc\x8a\x70",  // ｶﾀｶﾅ半角
    "\x87\x40\x87\x41\x87\x42",          // ①②③
    "\xfb\xfc\xfa\xb1",                  // 髙﨑
    "plain ASCII text",
};
const char* const kLevels[] = {
    "\x8f\xee\x95\xf1",          // 情報
    "\x8c\x78\x8d\x90",          // 警告
    "\x83\x47\x83\x89\x81\x5b",  // エラー
};
// Bytes a log should not hold but some do: NUL, EOF mark, a byte that is no character, a lead
// byte without its trail.
const char kOddBytes[] = {'\0', '\x1a', '\x80', '\x81', '\xff', '\r'};

// Goes on until all bytes are out, since write may take fewer than it was given: if 4096 of 10000
// are taken, the next call starts at 4096 with 5904 left. Empty input succeeds without a call; a
// failure can leave a part written.
bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 counts as failure too, or the loop would turn without getting further.
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// Has no O_CREAT, so a missing file stays missing. O_NONBLOCK makes the open of a FIFO without a
// reader fail at once instead of waiting for one.
bool appendFile(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(raw(path).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    // The kind is asked of the open descriptor, not of the path, so the answer is about the very
    // thing that is written to.
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && writeAll(fd, bytes);
    ::close(fd);
    return ok;
}

// Follows links, so a link to a file gives the file's size and time, and a dangling or looping
// link gives nothing.
std::optional<struct stat> statOf(const QString& path) {
    struct stat st {};
    if (::stat(raw(path).c_str(), &st) != 0) return std::nullopt;
    return st;
}

// access is asked rather than the mode bits, so the answer fits the user who runs the test: a file
// of mode 0 is unreadable for an ordinary user but readable for root.
bool readableRegular(const QString& path) {
    const auto st = statOf(path);
    return st && S_ISREG(st->st_mode) && ::access(raw(path).c_str(), R_OK) == 0;
}

void makeSocket(const QString& path) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string p = raw(path);
    // The path must fit with its closing NUL, hence "less than". A longer path is left without a
    // socket.
    if (p.size() < sizeof addr.sun_path) {
        // bind is what makes the entry in the folder, and the entry stays there after the
        // descriptor is closed.
        std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
        (void)::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    }
    ::close(s);
}

// Keeps a folder that ends in a slash from getting a second one: "/" and "a.log" give "/a.log".
// checkSelection compares the result with the program's own path character by character.
QString join(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// The title while no file is selected; once CurrentPath is set, the title must be that path.
const QString kTitle = QString(28, u' ') + QStringLiteral("Ｐｅｌｏｒａ   Version " PELORA_VERSION);
const QString kTextFiles = QStringLiteral("*.log;*.txt;*.lg;*.doc");
// What the size label must show when the selected entry no longer leads to a file.
const QString kGone = QStringLiteral("見つかりません");

std::mutex trapMutex;
// Null while no trap is set. The three variables are global because Qt's message handler is a
// plain function that gets no data of its own, so only one WarningTrap can exist at a time.
std::vector<std::string>* trapped = nullptr;
QtMessageHandler previousHandler = nullptr;

// May be called on any thread that logs, so the list is touched under the lock. Debug and info
// messages are passed on but not collected.
void trapHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        std::lock_guard lock(trapMutex);
        if (trapped && type != QtDebugMsg && type != QtInfoMsg)
            trapped->push_back(message.toStdString());
    }
    // Called after the lock is released: a handler that logs something itself would come back here
    // and wait for a mutex its own thread holds.
    if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

// Adds whole lines until the size is reached, then cuts to exactly that size. The last line may
// therefore end anywhere, even between the two bytes of a character, and size 0 gives an empty
// array.
QByteArray sjisLog(Rng& rng, std::size_t size) {
    QByteArray out;
    // Room for the line that goes past the size. The longest is 65 bytes: 21 of stamp, 6 of level,
    // 2 of bracket and space, 24 of phrase, 9 of id, 1 odd byte and 2 of line end.
    out.reserve(static_cast<qsizetype>(size) + 128);
    std::uniform_int_distribution<int> phrase(0, std::size(kPhrases) - 1),
        level(0, std::size(kLevels) - 1), odd(0, 40), oddByte(0, std::size(kOddBytes) - 1),
        digits(0, 99999);
    int second = 0;
    while (static_cast<std::size_t>(out.size()) < size) {
        char stamp[64];
        // Each line is one second later, and the hour wraps after a day: second 3661 gives
        // 01:01:01.
        std::snprintf(stamp, sizeof stamp, "2024/01/05 %02d:%02d:%02d [", second / 3600 % 24,
                      second / 60 % 60, second % 60);
        ++second;
        out += stamp;
        out += kLevels[level(rng)];
        out += "] ";
        out += kPhrases[phrase(rng)];
        out += " id=" + QByteArray::number(digits(rng));
        // odd runs from 0 to 40, so about one line in 41 gets such a byte. It is added as a single
        // char, which lets the NUL in as well.
        if (odd(rng) == 0) out += kOddBytes[oddByte(rng)];
        out += "\r\n";
    }
    out.truncate(static_cast<qsizetype>(size));
    return out;
}

// Replaces the content or makes the file. Links are followed, so a caller that wants a new file in
// place of a link has to remove the entry first. A FIFO without a reader makes it throw instead of
// hang.
void writeFile(const QString& path, const QByteArray& bytes) {
    const int fd =
        ::open(raw(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + raw(path) + ": " + std::strerror(errno));
    const bool ok = writeAll(fd, bytes);
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot write " + raw(path));
}

// Works on a file, link, FIFO or whole folder, and does nothing for a path that is not there.
// Errors end in ec and are dropped. A link is removed itself; nofollow and remove_all leave what
// it points to alone.
void removeEntry(const QString& path) {
    std::error_code ec;
    const std::filesystem::path p(raw(path));
    // A folder made unreadable could not be emptied.
    std::filesystem::permissions(
        p, std::filesystem::perms::owner_all,
        std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow, ec);
    std::filesystem::remove_all(p, ec);
}

// Reads the file for the checks without going through the program's counted file system, so the
// read totals stay as they were. A missing, unreadable or irregular file gives the same empty
// result as an empty one.
QByteArray contentOf(const QString& path) {
    const int fd = ::open(raw(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    QByteArray out;
    struct stat st {};
    // Without the test for a regular file, a link to /dev/zero would keep the loop below reading
    // without end.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            out.append(chunk, n);
        }
    }
    ::close(fd);
    return out;
}

// missing_ is formed from the member volume_, since the parameter has been moved from by then;
// this needs volume_ to be declared before it. build makes no folder at that path, which is what
// makes this drive the one that is not ready.
SoakTree::SoakTree(QString root, QString volume)
    : root_(std::move(root)),
      volume_(std::move(volume)),
      missing_(volume_ + QStringLiteral("-absent")) {}

// Makes the tree and notes in changing_ and folders_ which parts mutate may touch. All other
// entries stay as built, so the run has steady files beside the moving ones.
void SoakTree::build(Rng& rng) {
    auto dir = [](const QString& p) {
        std::filesystem::create_directories(raw(p));
        return p;
    };
    auto log = [&](const QString& p, std::size_t size) { writeFile(p, sjisLog(rng, size)); };
    std::uniform_int_distribution<int> small(0, 6000);

    const QString logs = dir(join(root_, u"logs"_qs));
    for (int i = 0; i < 25; ++i)
        log(logs + QStringLiteral("/a%1.log").arg(i, 2, 10, QChar(u'0')), small(rng));
    for (int i = 0; i < 5; ++i) log(logs + QStringLiteral("/b%1.txt").arg(i), small(rng));
    for (int i = 0; i < 6; ++i) log(logs + QStringLiteral("/c%1.bin").arg(i), small(rng));
    log(logs + u"/UPPER.LOG"_qs, 300);
    log(logs + u"/.hidden.log"_qs, 200);
    log(logs + u"/notes.doc"_qs, 100);
    log(logs + u"/old.lg"_qs, 100);
    // Only a20 to a24 change; a00, which a link in the odd folder points to, stays.
    for (int i = 20; i < 25; ++i) changing_.push_back(logs + QStringLiteral("/a%1.log").arg(i));
    changing_.push_back(logs + u"/new.log"_qs);  // absent until a mutation makes it

    // Big enough for the mapped buffer and the parallel decode.
    const QString big = dir(join(root_, u"big"_qs));
    log(big + u"/big1.log"_qs, 300 * 1024);
    log(big + u"/big2.log"_qs, 2 * 1024 * 1024);
    log(big + u"/big3.log"_qs, 5 * 1024 * 1024);
    writeFile(big + u"/empty.log"_qs, {});
    changing_.push_back(big + u"/big2.log"_qs);

    const QString odd = dir(join(root_, u"odd"_qs));
    ::mkfifo(raw(odd + u"/fifo.log"_qs).c_str(), 0644);
    EXPECT_EQ(::symlink("nowhere.log", raw(odd + u"/dangling.log"_qs).c_str()), 0);
    // The link names itself, so following it fails however often it is tried.
    EXPECT_EQ(::symlink("loop.log", raw(odd + u"/loop.log"_qs).c_str()), 0);
    dir(odd + u"/x.log"_qs);
    log(odd + u"/x.log/inside.log"_qs, 100);
    // Opens like a file but has no end, so a reader that does not look at the kind of file would
    // not come back.
    EXPECT_EQ(::symlink("/dev/zero", raw(odd + u"/zero.log"_qs).c_str()), 0);
    // Link targets are taken from the folder the link is in, so "../logs" is the logs folder
    // beside odd. The name ends in .log although it leads to a folder.
    EXPECT_EQ(::symlink("../logs", raw(odd + u"/folder-link.log"_qs).c_str()), 0);
    EXPECT_EQ(::symlink("../logs/a00.log", raw(odd + u"/file-link.log"_qs).c_str()), 0);
    makeSocket(odd + u"/sock.log"_qs);
    // The bytes FF FE, then the name: not UTF-8.
    log(odd + u'/' + QChar(0xDCFF) + QChar(0xDCFE) + u"名.log"_qs, 500);
    log(odd + u"/secret.log"_qs, 500);
    ::chmod(raw(odd + u"/secret.log"_qs).c_str(), 0);
    writeFile(odd + u"/nul.log"_qs, QByteArray(64, '\0'));
    // RTF source under a text name. The invariant compares the text area with the decoded bytes,
    // so the braces and commands have to appear as they are.
    writeFile(odd + u"/markup.txt"_qs, "{\\rtf1\\ansi {\\b bold}}\r\n");

    // The same log lines in each encoding a file is read in, and a name in code page 932 bytes.
    const QString enc = dir(join(root_, u"enc"_qs));
    const QByteArray sjis = sjisLog(rng, 3000);
    // Decoded once, so that the UTF-8 and UTF-16 files hold the very characters that the code page
    // 932 file gives.
    const QString lines =
        platform::decodeCp932(sjis.constData(), static_cast<std::size_t>(sjis.size()));
    // The byte order mark comes first, then each unit with its low byte first: U+51E6 is written
    // as E6 51.
    QByteArray utf16le("\xFF\xFE");
    for (QChar c : lines)
        utf16le.append(static_cast<char>(c.unicode() & 0xFF))
            .append(static_cast<char>(c.unicode() >> 8));
    writeFile(enc + u"/utf8.log"_qs, lines.toUtf8());
    writeFile(enc + u"/utf8-mark.txt"_qs, "\xEF\xBB\xBF" + lines.toUtf8());
    writeFile(enc + u"/utf16le.log"_qs, utf16le);
    writeFile(enc + u'/' + platform::decodeFileName(std::string("\x83\x65\x83\x58\x83\x67.log")),
              sjis);
    log(odd + u"/swap.log"_qs, 400);
    changing_.push_back(odd + u"/swap.log"_qs);

    // Five files are fewer than the twelve rows of the list, so this folder is shown with VScroll1
    // disabled.
    const QString shortFolder = dir(join(root_, u"short"_qs));
    for (int i = 0; i < 5; ++i) log(shortFolder + QStringLiteral("/s%1.log").arg(i), small(rng));
    changing_.push_back(shortFolder + u"/s0.log"_qs);
    log(dir(join(root_, u"deep/a/b/c/d"_qs)) + u"/leaf.log"_qs, 100);
    // The place where mutate prepares a file before renaming it. It lies under the same root as
    // the targets there, since rename cannot cross file systems.
    dir(join(root_, u".staging"_qs));
    folders_.push_back(dir(join(root_, u"transient"_qs)));
    // Fourteen files are two more than the list shows, so VScroll1 starts out enabled here with a
    // Max of 2.
    for (int i = 0; i < 14; ++i) log(folders_.back() + QStringLiteral("/t%1.log").arg(i), 100);

    const QString vlogs = dir(join(volume_, u"logs"_qs));
    for (int i = 0; i < 15; ++i)
        log(vlogs + QStringLiteral("/w%1.log").arg(i, 2, 10, QChar(u'0')), small(rng));
    for (int i = 0; i < 3; ++i)
        changing_.push_back(vlogs + QStringLiteral("/w%1.log").arg(i, 2, 10, QChar(u'0')));
    // Only the inner folder is removed later, so sub remains as a parent when the folder on show
    // disappears.
    folders_.push_back(dir(join(volume_, u"sub/inner"_qs)));
    for (int i = 0; i < 3; ++i) log(folders_.back() + QStringLiteral("/i%1.log").arg(i), 100);
}

// Makes one change as another program would and returns a line for the runner's history. About one
// call in ten removes or makes a folder; the others change one file. The kinds that need a regular
// file break out when there is none and reach the end, where the entry becomes a small file again.
std::string SoakTree::mutate(Rng& rng) {
    // Gives 0 to n - 1, so n has to be at least 1.
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    if (pick(10) == 0) {
        const QString& folder =
            folders_[static_cast<size_t>(pick(static_cast<int>(folders_.size())))];
        // Works as a switch: a folder that exists is removed with all it holds, and one that is
        // gone is made again.
        if (std::filesystem::exists(raw(folder))) {
            removeEntry(folder);
            return "removed folder " + text(folder.mid(root_.size()));
        }
        std::filesystem::create_directories(raw(folder));
        // Gives 0 to 20 files, so the folder may be empty, fit the list, or need the scroll bar
        // from 13 files on.
        const int n = pick(21);  // across the twelve rows the list shows
        for (int i = 0; i < n; ++i)
            writeFile(folder + QStringLiteral("/t%1.log").arg(i), sjisLog(rng, 100));
        return "made folder with " + std::to_string(n) + " files";
    }
    const QString& file = changing_[static_cast<size_t>(pick(static_cast<int>(changing_.size())))];
    const std::string name = text(QString(file).remove(root_).remove(volume_));
    const auto st = [&] {
        // lstat looks at the entry itself. With stat, a link to a file would pass as regular, and
        // growing or cutting it would change the file behind the link.
        struct stat s {};
        return ::lstat(raw(file).c_str(), &s) == 0 ? std::optional(s) : std::nullopt;
    }();
    const bool regular = st && S_ISREG(st->st_mode);
    const std::size_t size = regular ? static_cast<std::size_t>(st->st_size) : 0;
    switch (pick(12)) {
        case 0:
        case 1: {
            removeEntry(file);
            // A quarter of the rewrites go up to 399999 bytes, the rest up to 19999; 0 is possible
            // and leaves an empty file.
            const std::size_t n =
                static_cast<std::size_t>(pick(4) == 0 ? pick(400000) : pick(20000));
            writeFile(file, sjisLog(rng, n));
            return "rewrote " + name + " (" + std::to_string(n) + " bytes)";
        }
        case 2:
        case 3:
            if (!regular) break;
            appendFile(file, sjisLog(rng, static_cast<std::size_t>(1 + pick(8000))));
            return "grew " + name;
        case 4:
            if (!regular) break;
            // The file may have gone meanwhile; then nothing was cut.
            if (::truncate(raw(file).c_str(),
                           static_cast<off_t>(size == 0 ? 0 : pick(static_cast<int>(size)))) != 0)
                return "could not cut " + name;
            return "cut " + name;
        case 5:
            removeEntry(file);
            return "deleted " + name;
        case 6: {
            // As editors save: a new file renamed over the old one.
            const QString staged = join(root_, u".staging/next"_qs);
            writeFile(staged, sjisLog(rng, static_cast<std::size_t>(pick(5000))));
            // rename cannot put a file over a folder, so a folder has to go first. A file, FIFO or
            // link is replaced by the rename itself, without a moment in which the name is absent.
            if (st && S_ISDIR(st->st_mode)) removeEntry(file);
            ::rename(raw(staged).c_str(), raw(file).c_str());
            return "replaced " + name;
        }
        case 7:
            removeEntry(file);
            ::mkfifo(raw(file).c_str(), 0644);
            return name + " became a FIFO";
        case 8:
            removeEntry(file);
            // Half of the links lead to a device that opens but is no regular file, the other half
            // to a name that does not exist, so both ways for a read to fail occur.
            if (::symlink(pick(2) ? "/dev/zero" : "gone-away.log", raw(file).c_str()) != 0)
                return "could not link " + name;
            return name + " became a link to nothing readable";
        case 9:
            removeEntry(file);
            std::filesystem::create_directories(raw(file));
            return name + " became a folder";
        case 10:
            // Switches the mode below: 0 becomes 0644 and anything else becomes 0, so a file made
            // unreadable can be read again later.
            if (!regular) break;
            ::chmod(raw(file).c_str(), (st->st_mode & 0777) == 0 ? 0644 : 0);
            return "changed the permissions of " + name;
        default:
            break;
    }
    // The entry goes first because writeFile would write through a link, fail on a folder, and
    // leave a mode of 0 as it is.
    removeEntry(file);
    writeFile(file, sjisLog(rng, 64));
    return "made " + name + " a small file";
}

std::vector<platform::Drive> SoakTree::drives() const { return {{root_}, {volume_}, {missing_}}; }

// The slash is part of the comparison, so the drive that is not ready, named like the volume with
// "-absent" added, does not count as inside the volume.
bool SoakTree::contains(const QString& path) const {
    for (const QString& r : {root_, volume_})
        if (path == r || path.startsWith(r + u'/')) return true;
    return false;
}

// The count includes the descriptor that opendir itself uses, which cancels out when two counts
// are compared. Without /proc each call gives -1, and the comparisons find no difference.
int openDescriptors() {
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return -1;
    int n = 0;
    while (const dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') ++n;
    ::closedir(d);
    return n;
}

// Lists the descriptors whose target begins with one of the roots. An empty root matches each
// target, which is how step asks for all of them.
std::vector<std::string> descriptorsUnder(const std::vector<QString>& roots) {
    std::vector<std::string> out;
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return out;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        // readlink writes no closing NUL, so the string is built from the returned length. A
        // result of 0 or less is skipped.
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string t(target, static_cast<size_t>(n));
        for (const QString& r : roots)
            if (t.rfind(raw(r), 0) == 0) out.push_back(std::string("fd ") + e->d_name + " -> " + t);
    }
    ::closedir(d);
    return out;
}

// The lock is held across the install, so a message logged on another thread at that moment waits
// in trapHandler and then finds previousHandler set.
WarningTrap::WarningTrap() {
    std::lock_guard lock(trapMutex);
    trapped = new std::vector<std::string>;
    previousHandler = qInstallMessageHandler(trapHandler);
}

// The old handler is put back first, so new messages go past the list. A call already on its way
// in takes the lock and finds either the list or null.
WarningTrap::~WarningTrap() {
    qInstallMessageHandler(previousHandler);
    std::lock_guard lock(trapMutex);
    delete trapped;
    trapped = nullptr;
}

// Swaps the list out, so a warning is reported for one action and not again for the next. The
// ignore filter runs after the lock is released and drops the messages for which it returns true.
std::vector<std::string> WarningTrap::take() {
    std::vector<std::string> all;
    {
        std::lock_guard lock(trapMutex);
        all.swap(*trapped);
    }
    std::vector<std::string> out;
    for (std::string& m : all)
        if (!ignore || !ignore(m)) out.push_back(std::move(m));
    return out;
}

// The values are filled in by position, so their order has to match the order of the fields. They
// are totals since the start; the checks work with the difference of two of them.
Counters Counters::of(const World& w) {
    return {w.beeper.beeps,
            static_cast<int>(w.messages.shown.size()),
            static_cast<int>(w.clipboard.texts.size()),
            w.files.reads,
            w.files.failedReads,
            w.files.failedFolderListings};
}

namespace {
// Rises only for texts read as code page 932, because the && stops before the increment for
// others; the third, sixth and so on are compared with iconv.
int successfulReads = 0;
// Lasts for the whole process, so the summary counts the comparisons of each test that ran in it.
IconvChecks iconvChecked;
}  // namespace

const IconvChecks& iconvChecks() { return iconvChecked; }

// Compares the state after an action with the rules that hold in every state, and the rise of the
// counters since before with what the action did. Problems are collected rather than stopping at
// the first, so one report shows all that broke together.
void checkInvariants(const World& w, const Counters& before, Problems& out) {
    auto expect = [&](bool ok, const std::string& what) {
        if (!ok) out.push_back(what);
    };
    Program& p = w.program;
    // An ended program has no windows to look at. An action that is meant to end it sets ends, and
    // step then leaves this function out.
    if (p.ended()) {
        out.push_back("the program ended");
        return;
    }
    Form1* f = p.form1IfLoaded();
    if (!f) {
        out.push_back("the main window is gone");
        return;
    }
    const bool minimised = f->windowState() == tk::WindowState::Minimized;

    // The clock.
    expect(f->ClockStopped == f->mnuMouse_Stop.checked(),
           "ClockStopped differs from the stop item's check mark");
    expect(f->Time1.running() == (!minimised && !f->ClockStopped),
           "Time1 running " + std::to_string(f->Time1.running()) + " with minimised " +
               std::to_string(minimised) + ", stopped " + std::to_string(f->ClockStopped));
    if (f->ClockStopped)
        expect(f->La2_Sun.caption().isEmpty() && f->La3_Time.caption().isEmpty(),
               "a stopped clock shows a time");

    // The filter mode, kept in La7_zen's colour.
    if (f->La7_zen.backColor() == 0xFFFFFF) {
        expect(f->File1.pattern() == kTextFiles && f->La7_zen.caption() == u"全ファイル表示"_qs &&
                   !f->File1.attributes().hidden && !f->File1.attributes().system,
               "the filtered mode's pattern, caption or switches are off: " +
                   text(f->File1.pattern()));
    } else {
        expect(f->La7_zen.backColor() == 0xC0C0FF && f->File1.pattern() == u"*.*"_qs &&
                   f->La7_zen.caption() == u"全ファイル表示中"_qs && f->File1.attributes().hidden &&
                   f->File1.attributes().system,
               "the all-files mode's colour, pattern, caption or switches are off: " +
                   text(f->File1.pattern()));
    }

    // The scroll range follows the count of the last refill; the sync runs only with the focus.
    const int n = f->File1.listCount();
    // The list shows twelve rows: 12 entries need no bar, 13 give a Max of 1, and 40000 give 32767
    // because Max stops there.
    expect(f->VScroll1.enabled() == (n > 12), "VScroll1 enabled " +
                                                  std::to_string(f->VScroll1.enabled()) + " for " +
                                                  std::to_string(n) + " entries");
    if (f->VScroll1.enabled())
        expect(f->VScroll1.max() == std::min(n - 12, 32767),
               "VScroll1's Max " + std::to_string(f->VScroll1.max()) + " for " + std::to_string(n) +
                   " entries");
    expect(f->Time2.running() == (f->focused() == &f->VScroll1),
           "Time2 runs without VScroll1's focus or stops with it");
    expect(f->File1.listIndex() >= -1 && f->File1.listIndex() < n,
           "File1's selection is outside the list");
    // For an empty list the bound is max(0, -1), so the top row has to be 0.
    expect(f->File1.topIndex() >= 0 && f->File1.topIndex() <= std::max(0, n - 1),
           "File1's top row is outside the list");
    // Unlike File1, where -1 is allowed, the folder list must have a selection at all times and so
    // cannot be empty.
    expect(f->Dir1.listIndex() >= 0 &&
               f->Dir1.listIndex() < static_cast<int>(f->Dir1.entries().size()),
           "Dir1's selection is outside the list");

    // One font size, that of the selected option.
    int selected = 0;
    for (int i = 0; i < 3; ++i) selected += f->Op_Fon(i).value() ? 1 : 0;
    const int option = f->Op_Fon.selectedIndex();
    expect(selected == 1 && option >= 0 && f->RichTB.fontSize() == 10 + option,
           "font size " + std::to_string(f->RichTB.fontSize()) + " with option " +
               std::to_string(option));

    // The text area shares the read buffer; the status says how the last read ended.
    const text::Text& shown = f->RichTB.text();
    const text::Text& buffer = p.module().FileText;
    // Asks for the same storage, so a copy with equal characters fails. Two empty texts pass
    // without sharing.
    expect(shown.isSharedWith(buffer) || (shown.isEmpty() && buffer.isEmpty()),
           "the text area does not show the read buffer");
    const QString status = f->La5_Load.caption();
    const tk::Color colour = f->La5_Load.backColor();
    expect((status == u"Open"_qs && colour == 0xFFFFFF) ||
               (status == u"Open?"_qs && colour == 0xFFFFFF) ||
               (status == u"OK !"_qs && colour == 0xFFFFFF) ||
               (status == u"エラー"_qs && colour == 0x8080FF),
           "status '" + text(status) + "' on " + std::to_string(colour));
    if (status == u"エラー"_qs) expect(shown.isEmpty(), "text shown after an error");
    const int reads = w.files.reads - before.reads;
    const int failed = w.files.failedReads - before.failedReads;
    const QString& path = p.module().CurrentPath;
    if (reads > 0) {
        // An action may read twice, and the status has to tell of the last read. An action without
        // a read leaves the status of an earlier one, which is why this is checked only after
        // reads.
        expect(status == (w.files.lastReadOk ? u"OK !"_qs : u"エラー"_qs),
               "status '" + text(status) + "' after the last read " +
                   (w.files.lastReadOk ? "succeeded" : "failed"));
        if (w.files.lastReadOk) {
            // Nothing changes the file during an action, so it still holds what was read.
            const QByteArray bytes = contentOf(path);
            // Uses the program's own decoder, so this finds a stale or wrong text but not an error
            // in the decoder; the comparison with iconv below is there for that.
            const platform::DecodedText read =
                platform::decodeText(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            expect(shown == read.text, "the text shown is not the content of " + text(path));
            expect(
                f->La5_Load.toolTip() == u"文字コード: "_qs + platform::encodingName(read.encoding),
                "the status names the encoding '" + text(f->La5_Load.toolTip()) + "' for " +
                    text(path));
            // The decoder itself, against the C library's, on every third read.
            if (read.encoding == platform::TextEncoding::Cp932 && ++successfulReads % 3 == 0) {
                // Has to live until the comparison is over, because the view passed to it points
                // into this string.
                const QString units = shown.toString();
                const IconvComparison c = compareWithIconv(
                    std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                    std::u16string_view(reinterpret_cast<const char16_t*>(units.constData()),
                                        static_cast<std::size_t>(units.size())));
                expect(c.available, "this C library's iconv has no CP932");
                expect(c.ok, "the text of " + text(path) + " is not iconv's: " + c.problem);
                ++iconvChecked.reads;
                iconvChecked.bytes += c.bytes;
            }
        } else {
            // A read may fail only for a reason: the path is gone, is no regular file, or may not
            // be read by this user.
            expect(!readableRegular(path), "reading the readable file " + text(path) + " failed");
            expect(f->La5_Load.toolTip().isEmpty(), "a failed read names an encoding");
        }
    }

    // One beep per failed read, one per message and one per folder not entered, nothing else.
    const int beeps = w.beeper.beeps - before.beeps;
    const int shownMessages = static_cast<int>(w.messages.shown.size()) - before.messages;
    const int refused = w.files.failedFolderListings - before.failedFolderListings;
    // Opening an unreadable file at 10 points reads twice, so two failed reads need two beeps. A
    // drive that is not ready gives one message and with it one beep.
    expect(beeps == failed + shownMessages + refused,
           std::to_string(beeps) + " beeps for " + std::to_string(failed) + " failed reads, " +
               std::to_string(shownMessages) + " messages and " + std::to_string(refused) +
               " folders not entered");
    // Starts at the count from before the action, so each message is checked once.
    for (size_t i = static_cast<size_t>(before.messages); i < w.messages.shown.size(); ++i) {
        const auto& m = w.messages.shown[i];
        expect(m.text == u"デバイスの準備ができていません。"_qs && m.style == 48 &&
                   m.title == u"デバイスへのアクセス"_qs,
               "message '" + text(m.text) + "'");
    }

    // The selection.
    if (path.isEmpty())
        expect(f->La1_Tai.caption() == kTitle, "the title changed without a selection");
    else
        expect(f->La1_Tai.caption() == path, "CurrentPath '" + text(path) +
                                                 "' is not the title's '" +
                                                 text(f->La1_Tai.caption()) + "'");

    // The windows.
    Form2* about = p.form2IfLoaded();
    Form3* help = p.form3IfLoaded();
    expect(f->visible(), "the main window is hidden");
    if (about) {
        expect(about->visible(), "the about window exists hidden");
        // The about window blocks the others for as long as it is loaded, so its mere presence
        // decides what the enabled states must be.
        expect(!f->enabled() && (!help || !help->enabled()),
               "a window is enabled while the about window is open");
    } else {
        expect(f->enabled() && (!help || help->enabled()),
               "a window is disabled with the about window closed");
    }
    if (help)
        expect(help->windowState() == f->windowState(),
               "the help window's state differs from the main window's");

    // The switches kept in the menu and what follows them.
    const bool wrap = f->mnuMouse_Return.checked();
    // The captions' texts are checked at start-up; here, that the one for the state is shown.
    const QString caption =
        Form1::captionFor(minimised ? tk::WindowState::Minimized : tk::WindowState::Normal, wrap);
    expect(f->caption() == caption, "caption '" + text(f->caption()) + "'");
    expect(f->RichTB.rightMargin() == (wrap ? 10005.2 : 40320.0),
           "right margin " + std::to_string(f->RichTB.rightMargin()));
    expect(f->File1.foreColor() == (f->mnuMouse_OneClick.checked() ? 0x800000u : 0u),
           "the list's colour differs from click mode");

    // The scroll aids and the chain of lists.
    expect(f->HScroll1.value() == -f->File1.left(), "File1's Left does not follow HScroll1");
    expect(f->Dir1.width() == f->HScroll2.value(), "Dir1's Width does not follow HScroll2");
    // The lists form a chain from drive to folder to files. A step that moves one without the
    // others leaves a path that belongs to no list on show.
    expect(f->File1.path() == f->Dir1.path(),
           "File1 on '" + text(f->File1.path()) + "', Dir1 on '" + text(f->Dir1.path()) + "'");
    expect(
        f->Drive1.drive() == w.files.driveOf(f->Dir1.path()),
        "Drive1 on '" + text(f->Drive1.drive()) + "' with Dir1 on '" + text(f->Dir1.path()) + "'");
}

// To be called after an action that selected an existing entry, before the tree changes again. It
// stops at the first mismatch of the path, since the size label says nothing about a wrong file.
void checkSelection(const World& w, Problems& out) {
    Form1& f = w.program.form1();
    const QString& path = w.program.module().CurrentPath;
    if (path != join(f.File1.path(), f.File1.fileName())) {
        out.push_back("selected '" + text(path) + "' for entry '" + text(f.File1.fileName()) + "'");
        return;
    }
    // The file is in the folder both lists show.
    if (f.Dir1.path() != f.File1.path() || join(f.Dir1.path(), f.File1.fileName()) != path) {
        out.push_back("selected '" + text(path) + "' with the folder list on '" +
                      text(f.Dir1.path()) + "'");
        return;
    }
    const auto st = statOf(path);
    // Stays as it is when stat fails, which happens when the list still holds an entry whose file
    // has been removed. Otherwise the mode decides between time and size: 300 bytes give "300 ﾊﾞｲﾄ
    // " with its closing space.
    QString expected = kGone;
    if (st && f.ShowTimestamp)
        expected = platform::defaultDateTimeText(
            QDateTime::fromSecsSinceEpoch(static_cast<qint64>(st->st_mtim.tv_sec), Qt::LocalTime));
    else if (st)
        expected = QString::number(st->st_size) + QStringLiteral(" ﾊﾞｲﾄ ");
    if (f.La4_Saizu.caption() != expected)
        out.push_back("the size label shows '" + text(f.La4_Saizu.caption()) + "' for " +
                      text(path) + ", not '" + text(expected) + "'");
}

// Writes the visible state as text, one item to a line, so that step can compare two of them and
// name just the lines that differ. Something left out here could change under the about window
// without being noticed.
QString describe(const World& w) {
    QString s;
    QTextStream o(&s);
    Program& p = w.program;
    if (Form1* f = p.form1IfLoaded()) {
        o << "caption " << f->caption() << " state " << int(f->windowState()) << " enabled "
          << f->enabled() << " focus " << (f->focused() ? f->focused()->name() : QString()) << '\n';
        for (tk::Control* c : f->controls())
            o << c->name() << ' ' << c->left() << ',' << c->top() << ' ' << c->width() << 'x'
              << c->height() << ' ' << c->enabled() << c->visible() << '\n';
        for (tk::Label* l :
             {&f->La1_Tai, &f->La2_Sun, &f->La3_Time, &f->La4_Saizu, &f->La5_Load, &f->La7_zen})
            o << l->name() << " '" << l->caption() << "' " << l->backColor() << '\n';
        o << "Drive1 " << f->Drive1.drive() << ' ' << f->Drive1.drives().join(u'|') << '\n';
        o << "Dir1 " << f->Dir1.path() << ' ' << f->Dir1.listIndex() << ' '
          << f->Dir1.entries().size() << '\n';
        o << "File1 " << f->File1.path() << ' ' << f->File1.pattern() << ' ' << f->File1.listIndex()
          << ' ' << f->File1.topIndex() << ' ' << f->File1.foreColor() << ' '
          << f->File1.entries().join(u'|') << '\n';
        for (tk::ScrollBar* b : {&f->VScroll1, &f->HScroll1, &f->HScroll2})
            o << b->name() << ' ' << b->min() << ' ' << b->max() << ' ' << b->value() << '\n';
        // The address of the text model is written too, so a text replaced by another of the same
        // length still shows as a change.
        o << "RichTB " << static_cast<const void*>(f->RichTB.text().model()) << ' '
          << f->RichTB.text().size() << ' ' << f->RichTB.selStart() << ' ' << f->RichTB.selLength()
          << ' ' << f->RichTB.fontSize() << ' ' << f->RichTB.rightMargin() << '\n';
        o << "Op_Fon " << f->Op_Fon.selectedIndex() << " stopped " << f->ClockStopped
          << " timestamp " << f->ShowTimestamp << " Time1 " << f->Time1.running() << " Time2 "
          << f->Time2.running() << '\n';
        std::function<void(tk::Menu&)> menu = [&](tk::Menu& m) {
            o << m.name() << ' ' << m.caption() << ' ' << m.checked() << m.enabled() << m.visible()
              << '\n';
            for (tk::Menu* i : m.items()) menu(*i);
        };
        menu(f->mnuMouse);
    }
    if (Form3* h = p.form3IfLoaded())
        o << "Form3 " << h->visible() << h->enabled() << int(h->windowState()) << ' ' << h->left()
          << ',' << h->top() << '\n';
    o << "module " << p.module().CurrentPath << ' ' << p.module().FileCount << '\n';
    // With the totals included, a refused action that beeps, shows a message, copies or reads
    // counts as a change, even if the windows look the same.
    o << "beeps " << w.beeper.beeps << " messages " << w.messages.shown.size() << " clips "
      << w.clipboard.texts.size() << " reads " << w.files.reads << " ended " << p.ended() << '\n';
    return s;
}

SoakProgramTest::SoakProgramTest() {
    // A fixed seed of its own, so the tree starts out the same whatever seed the run uses.
    Rng building(7);
    tree.build(building);
    // The program holds a reference to the file system that is replaced below, so it has to go
    // before that one does.
    program.reset();
    auto w = std::make_unique<WatchedFileSystem>(
        platform::makeRealFileSystem([d = tree.drives()] { return d; }));
    // files takes ownership in the next line, and watched keeps a plain pointer for the counters.
    // It is valid for as long as files is not replaced.
    watched = w.get();
    files = std::move(w);
    program = std::make_unique<Pelora>(
        Program::Services{scheduler, *files, screen, beeper, messages, clipboard, clock, location});
}

// Takes the counts, runs the action, then checks from the narrowest question to the widest and
// reports all problems in one failure. False tells the caller to stop, because later actions would
// start from a broken state.
bool Runner::step(Action& a, const std::function<void(Problems&)>& extra) {
    // Settled before the action, since the action may close the about window. Actions on that
    // window itself and the passing of time may change things, so they are not held to this.
    const bool frozen = world_.program.form2IfLoaded() && (a.on == On::Form1 || a.on == On::Form3);
    const QString before = frozen ? describe(world_) : QString();
    const Counters counters = Counters::of(world_);
    const int fds = openDescriptors();
    Problems problems;
    a.run(problems);
    // Taken right after the action, before the checks open files and folders of their own.
    const int fdsAfter = openDescriptors();
    if (descriptors_ == Descriptors::Count && fdsAfter != fds) {
        problems.push_back(std::to_string(fds) + " file descriptors before, " +
                           std::to_string(fdsAfter) + " after");
        for (const std::string& d : descriptorsUnder({QString()}))
            problems.push_back("open: " + d);  // all of them
    }
    // Done in either mode of counting: whatever else the process holds open, no file of the tree
    // may stay open after an action.
    for (const std::string& d : descriptorsUnder({world_.tree.root(), world_.tree.volume()}))
        problems.push_back("a file of the tree is still open: " + d);
    if (!a.ends) checkInvariants(world_, counters, problems);
    if (frozen) {
        const QString after = describe(world_);
        if (after != before) {
            const QStringList b = before.split(u'\n'), c = after.split(u'\n');
            // Runs to the longer of the two lists; value gives an empty string past the end, so
            // added and lost lines are reported as well.
            for (qsizetype i = 0; i < std::max(b.size(), c.size()); ++i)
                if (b.value(i) != c.value(i))
                    problems.push_back("while the about window is open: '" + text(b.value(i)) +
                                       "' became '" + text(c.value(i)) + "'");
        }
    }
    if (extra) extra(problems);
    // Taken last, so warnings raised by the checks themselves are blamed on this action and not on
    // the next.
    for (const std::string& warning : warnings_.take()) problems.push_back("logged: " + warning);
    history_.push_back("#" + std::to_string(index_) + " " + a.name);
    if (history_.size() > 40) history_.erase(history_.begin());
    if (!problems.empty()) {
        std::ostringstream o;
        o << "seed " << seed_ << ", action #" << index_ << " '" << a.name << "':\n";
        for (const std::string& p : problems) o << "  " << p << '\n';
        o << "recent actions:\n";
        for (const std::string& h : history_) o << "  " << h << '\n';
        ADD_FAILURE() << o.str();
        return false;
    }
    // Counts actions that passed; the test looks here at the end for names that never ran.
    ++ran_[a.name];
    ++index_;
    return true;
}

// Returns false at the first failed step. The pointers collected below point into actions, so an
// action must not add to that vector.
bool Runner::run(std::vector<Action>& actions, int count,
                 const std::function<void(Problems&)>& extra) {
    for (int i = 0; i < count; ++i) {
        if (chance(0.12)) {
            // Comes before the choice of an action, so the file stays still while the program
            // reads it and while the check reads it again.
            history_.push_back("   tree: " + world_.tree.mutate(rng_));
            ++mutations_;
        }
        int total = 0;
        // Asked anew for each round, because the last action may have opened or closed the window
        // that a guard depends on.
        std::vector<Action*> open;
        for (Action& a : actions)
            if (a.possible()) {
                open.push_back(&a);
                total += a.weight;
            }
        if (open.empty()) {
            ADD_FAILURE() << "seed " << seed_ << ", action #" << index_
                          << ": no action is possible";
            return false;
        }
        // Picks in proportion to weight. With weights 4, 1 and 2 the total is 7; a draw of 5
        // passes the first with 1 left, passes the second with 0 left, and 0 is below 2, so the
        // third is chosen. The weights have to add up to at least 1.
        int at = uniform(0, total - 1);
        Action* chosen = open.front();
        for (Action* a : open) {
            if (at < a->weight) {
                chosen = a;
                break;
            }
            at -= a->weight;
        }
        if (!step(*chosen, extra)) return false;
    }
    return true;
}

// An unset or empty variable gives the fixed seed. Text that is no number gives 0, which is then
// used as the seed.
std::uint32_t seedOr(std::uint32_t fixed) {
    const char* s = std::getenv("PELORA_SOAK_SEED");
    return s && *s ? static_cast<std::uint32_t>(std::strtoul(s, nullptr, 10)) : fixed;
}

// Works like seedOr; text that is no number gives 0, and the run then takes no action.
int countOr(int fixed) {
    const char* s = std::getenv("PELORA_SOAK_ACTIONS");
    return s && *s ? std::atoi(s) : fixed;
}

bool mainWindowNormal(Program& program) {
    // ended is asked first, so form1 is not called on a program that is over.
    return !program.ended() && program.form1().windowState() == tk::WindowState::Normal;
}

bool aboutOpen(Program& program) { return program.form2IfLoaded() != nullptr; }

// Closes the about window and restores the main one, each only if needed, through step, so these
// actions are checked like any others.
bool backToWhereAPersonCanExit(Runner& r, std::vector<Action>& actions,
                               const std::function<void(Problems&)>& extra) {
    for (Action& a : actions) {
        // The actions are found by name, so a name changed in the test's table has to change here
        // too, or the window stays as it is. Each condition is looked at when its turn comes,
        // after earlier steps have taken effect.
        const bool needed = (a.name == "OK on the about window" && aboutOpen(r.program())) ||
                            (a.name == "restore" && !mainWindowNormal(r.program()));
        if (needed && !r.step(a, extra)) return false;
    }
    return true;
}

}  // namespace pelora::test::soak
