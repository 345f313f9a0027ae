/*
 * Watches a path through inotify and reads the file behind it for a follower. watch() hands out an
 * InotifyWatch whose descriptor the Qt event loop polls; when it turns readable, drain() puts the
 * file's watch back on whatever now has the name and then calls the callback. The callback carries
 * no details, so a caller learns what happened from status() or readFrom(). Reading shares no
 * state with watching: readFrom() opens the path afresh on each call and leaves the checks against
 * the expected identity and offset to readTail().
 */
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "platform/files/file_watch.h"
#include "platform/files/memory_room.h"
#include "platform/files/tail_read.h"

namespace pelora::platform {
namespace {

FileIdentity identityOf(const struct stat& st) {
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
}

// Closes the descriptor on every way out of readFrom(); copying is barred because two owners would
// close the same number twice.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// One inotify instance per watched file: a watch on the file itself (writes, truncation,
// attribute changes, its deletion or move) and one on its folder for the name coming and going.
// After every batch of events the file's watch is placed again, so a file made anew under the
// name (rotation) is watched in place of the old one.
class InotifyWatch final : public ChangeWatch {
  public:
    InotifyWatch(const QString& path, std::function<void()> changed)
        : changed_(std::move(changed)), path_(encodeFileName(path)) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) return;
        const auto slash = path_.rfind('/');
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : path_.substr(0, slash);
        name_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
        folderWatch_ = ::inotify_add_watch(
            fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR);
        // A file that does not exist yet leaves fileWatch_ at -1; the folder's watch then reports
        // its creation.
        placeFileWatch();
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });
    }
    ~InotifyWatch() override {
        // The notifier goes first, so the event loop never polls a descriptor number that is
        // already closed.
        notifier_.reset();
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

  private:
    void placeFileWatch() {
        const int wd = ::inotify_add_watch(
            fd_, path_.c_str(),
            IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF);
        // inotify returns the same number while the path leads to the same inode, and then nothing
        // is removed. After a rotation the old file may have 2 and the new one 3: 2 is dropped, or
        // the moved file would go on reporting. If the name is gone, wd is -1 and is stored as
        // such.
        if (wd != fileWatch_ && fileWatch_ >= 0) ::inotify_rm_watch(fd_, fileWatch_);
        fileWatch_ = wd;
    }

    void drain() {
        alignas(struct inotify_event) char buffer[4096];
        bool relevant = false;
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const struct inotify_event*>(buffer + at);
                // Of the folder's events only those for this name matter.
                if (e->wd != folderWatch_ || (e->len > 0 && name_ == e->name)) relevant = true;
                // An overflow event has wd -1, which equals folderWatch_ when the folder could not
                // be watched, so the test above alone would miss it.
                if (e->mask & IN_Q_OVERFLOW) relevant = true;
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
            }
        }
        if (!relevant) return;
        // Placed before the callback runs, so a write that lands while the callback is reading
        // raises a new event.
        placeFileWatch();
        if (changed_) changed_();
    }

    std::function<void()> changed_;
    std::string path_;
    std::string name_;
    int fd_ = -1;
    int folderWatch_ = -1;
    int fileWatch_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

class RealFileWatching final : public FileWatching {
  public:
    FileStatus status(const QString& path) override {
        FileStatus s;
        struct stat st {};
        if (::stat(encodeFileName(path).c_str(), &st) != 0) return s;
        s.kind = S_ISREG(st.st_mode) ? FileStatus::Kind::Regular : FileStatus::Kind::Other;
        s.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
        s.identity = identityOf(st);
        return s;
    }

    std::unique_ptr<ChangeWatch> watch(const QString& path,
                                       std::function<void()> changed) override {
        // The notifier needs an event loop; without one the follower's timer is enough.
        if (!QCoreApplication::instance()) return nullptr;
        auto w = std::make_unique<InotifyWatch>(path, std::move(changed));
        if (!w->ok()) return nullptr;
        return w;
    }

    TailRead readFrom(const QString& path, const FileIdentity* expected, std::uint64_t from,
                      std::size_t max, std::size_t head) override {
        TailRead r;
        const std::string bytes = encodeFileName(path);
        struct stat st {};
        // Looked at before opening: a device or a FIFO put under the name is never opened.
        if (::stat(bytes.c_str(), &st) != 0) {
            r.outcome = errno == ENOENT || errno == ENOTDIR ? TailRead::Outcome::Missing
                                                            : TailRead::Outcome::Failed;
            return r;
        }
        if (!S_ISREG(st.st_mode)) {
            r.outcome = TailRead::Outcome::Missing;
            return r;
        }
        int raw;
        do {
            // The name may change hands after the stat above: O_NONBLOCK keeps a FIFO from
            // blocking the open, and O_NOCTTY keeps a terminal from becoming the controlling one.
            raw = ::open(bytes.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        } while (raw < 0 && errno == EINTR);
        if (raw < 0) {
            r.outcome = errno == ENOENT ? TailRead::Outcome::Missing : TailRead::Outcome::Failed;
            return r;
        }
        Descriptor fd(raw);
        // Asked of the open descriptor, so identity and size belong to the file that is read, even
        // if the path was replaced meanwhile.
        if (::fstat(fd.get(), &st) != 0) return r;
        if (!S_ISREG(st.st_mode)) {
            r.outcome = TailRead::Outcome::Missing;
            return r;
        }
        r.identity = identityOf(st);
        r.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
        // With size 1000, from 900 and max 64, this reads 64 bytes at 900. pread takes its offset
        // per call, so reading the head first does not disturb the tail.
        detail::readTail(r, expected, from, max, head,
                         [&](char* to, std::size_t n, std::uint64_t at) -> ssize_t {
                             for (;;) {
                                 const ssize_t got =
                                     ::pread(fd.get(), to, n, static_cast<off_t>(at));
                                 if (got >= 0 || errno != EINTR) return got;
                             }
                         });
        return r;
    }

    // Qualified, because the bare name would find this method and call itself.
    bool memoryFits(std::uint64_t bytes) override { return platform::memoryFits(bytes); }
};

}  // namespace

std::unique_ptr<FileWatching> makeRealFileWatching() {
    return std::make_unique<RealFileWatching>();
}

}  // namespace pelora::platform
