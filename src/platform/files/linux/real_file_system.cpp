#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "platform/files/decompress.h"
#include "platform/files/drives.h"
#include "platform/files/file_system.h"
#include "platform/files/memory_room.h"
#include "platform/files/wildcard.h"
#include "platform/threads/parallel.h"

namespace pelora::platform {

namespace {

// Linux returns at most this much from one read(), whatever is asked.
constexpr std::size_t kLargestRead = 0x7ffff000;
// Files from this size are read in parts of about kReadPart bytes on several threads.
constexpr std::size_t kPartedReadFrom = std::size_t(8) << 20;
constexpr std::size_t kReadPart = std::size_t(4) << 20;
constexpr std::size_t kPage = 4096;
constexpr std::size_t kLargePage = std::size_t(2) << 20;
constexpr std::size_t kArrivalPiece = std::size_t(512) << 10;

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

class DirectoryStream {
  public:
    explicit DirectoryStream(DIR* dir) : dir_(dir) {}
    ~DirectoryStream() {
        if (dir_ != nullptr) ::closedir(dir_);
    }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;
    DIR* get() const { return dir_; }

  private:
    DIR* dir_;
};

int openRetrying(const char* path, int flags) {
    int fd;
    do {
        fd = ::open(path, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int openFolder(const QString& path) {
    return openRetrying(encodeFileName(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

enum class Kind { Folder, Regular, System };

Kind kindOfMode(mode_t mode) {
    if (S_ISDIR(mode)) return Kind::Folder;
    if (S_ISREG(mode)) return Kind::Regular;
    return Kind::System;
}

// d_type answers without a system call on the common file systems; links and file systems that
// report DT_UNKNOWN are resolved with fstatat, and what cannot be resolved (dangling links, link
// loops) counts as a system entry.
Kind kindOf(int folderFd, const dirent* entry) {
    switch (entry->d_type) {
        case DT_DIR:
            return Kind::Folder;
        case DT_REG:
            return Kind::Regular;
        case DT_LNK:
        case DT_UNKNOWN: {
            struct stat st {};
            if (::fstatat(folderFd, entry->d_name, &st, 0) != 0) return Kind::System;
            return kindOfMode(st.st_mode);
        }
        default:
            return Kind::System;
    }
}

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

struct Entry {
    QString key;  // the shown name, case-folded
    std::string bytes;
    QString name;
};

// Case-insensitive first, then by bytes so names differing only in case keep a fixed order.
QStringList sortedNames(std::vector<Entry>& entries) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (const int c = QString::compare(a.key, b.key); c != 0) return c < 0;
        return a.bytes < b.bytes;
    });
    QStringList names;
    names.reserve(static_cast<qsizetype>(entries.size()));
    for (Entry& entry : entries) names.push_back(std::move(entry.name));
    return names;
}

// Calls take(folderFd, entry) for every entry but "." and ".."; false when the folder cannot be
// opened or reading it fails.
template <typename Take>
bool forEachEntry(const QString& path, Take take) {
    FileDescriptor fd(openFolder(path));
    if (!fd.valid()) return false;
    DIR* dir = ::fdopendir(fd.get());
    if (dir == nullptr) return false;
    DirectoryStream stream(dir);
    const int folderFd = fd.release();  // now owned by the stream
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream.get());
        if (entry == nullptr) return errno == 0;
        if (!isDotOrDotDot(entry->d_name)) take(folderFd, entry);
    }
}

ReadError errorOf(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return ReadError::NotFound;
        case EACCES:
        case EPERM:
            return ReadError::Denied;
        case ENXIO:
            return ReadError::NotRegular;  // a socket, or a device with no driver
        default:
            return ReadError::Io;
    }
}

// How many threads (this one too) may read a file whose text needs `need` bytes: under an
// address-space limit, only as many more than the pool has as their stacks leave that room to
// the text, so that the same file read again still fits beside them.
unsigned readingThreads(const MemoryRoom& room, std::uint64_t need) {
    const unsigned all = hardwareThreads();
    if (!room.addressSpace || *room.addressSpace < need) return all;
    std::size_t stack = std::size_t(8) << 20;
    pthread_attr_t attr;
    if (::pthread_attr_init(&attr) == 0) {
        ::pthread_attr_getstacksize(&attr, &stack);
        ::pthread_attr_destroy(&attr);
    }
    const std::uint64_t more = (*room.addressSpace - need) / (stack + kPage);
    const std::uint64_t allowed = 1 + sharedThreadPool().size() + more;
    return unsigned(std::min<std::uint64_t>(all, allowed));
}

// Reads [from, to) of fd into data at the same offsets.
ReadError readRange(int fd, char* data, std::size_t from, std::size_t to) {
    std::size_t done = from;
    while (done < to) {
        const ssize_t got =
            ::pread(fd, data + done, std::min(to - done, kLargestRead), static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return ReadError::Io;
        }
        if (got == 0) return ReadError::Truncated;
        done += static_cast<std::size_t>(got);
    }
    return ReadError::None;
}

ReadResult failure(ReadError error) {
    ReadResult result;
    result.error = error;
    return result;
}

std::optional<struct stat> statOf(const QString& path) {
    struct stat st {};
    if (::stat(encodeFileName(path).c_str(), &st) != 0) return std::nullopt;
    return st;
}

std::vector<Drive> rootOnly() { return {Drive{QStringLiteral("/")}}; }

std::vector<Drive> mountTableDrives() {
    FileDescriptor fd(openRetrying("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return rootOnly();
    // procfs reports no size, so read until the end.
    std::string text;
    char chunk[16384];
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return rootOnly();
        if (got == 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return parseMountInfo(text);
}

class RealFileSystem final : public FileSystem {
  public:
    explicit RealFileSystem(DriveSource source) : source_(std::move(source)) {
        const QString folder = currentFolder();
        remembered_[withoutTrailingSlash(driveOf(folder))] = folder;
    }

    std::vector<Drive> drives() override { return source_(); }

    QString driveOf(const QString& path) override { return longestRoot(drives(), path); }

    QString currentFolderOf(const QString& driveRoot) override {
        const QString root = withoutTrailingSlash(driveRoot);
        std::lock_guard lock(mutex_);
        const auto it = remembered_.find(root);
        return it != remembered_.end() ? it->second : driveRoot;
    }

    void setCurrentFolderOf(const QString& driveRoot, const QString& folder) override {
        std::lock_guard lock(mutex_);
        remembered_[withoutTrailingSlash(driveRoot)] = folder;
    }

    QString currentDrive() override { return driveOf(currentFolder()); }

    QString currentFolder() override {
        char* cwd = ::getcwd(nullptr, 0);
        if (cwd == nullptr) return QStringLiteral("/");  // the folder was removed under us
        QString folder = decodeFileName(cwd, std::strlen(cwd));
        std::free(cwd);
        return folder;
    }

    bool changeDrive(const QString& driveRoot) override {
        const std::vector<Drive> known = drives();
        const QString root = withoutTrailingSlash(driveRoot);
        const auto it = std::find_if(known.begin(), known.end(), [&](const Drive& drive) {
            return withoutTrailingSlash(drive.root) == root;
        });
        if (it == known.end()) return false;
        if (withoutTrailingSlash(longestRoot(known, currentFolder())) == root) return true;
        if (::chdir(encodeFileName(currentFolderOf(root)).c_str()) == 0) return true;
        return ::chdir(encodeFileName(root).c_str()) == 0;
    }

    Listing listFolders(const QString& path, bool includeHidden) override {
        std::vector<Entry> entries;
        Listing listing;
        listing.ok = forEachEntry(path, [&](int folderFd, const dirent* entry) {
            if (entry->d_name[0] == '.' && !includeHidden) return;
            if (kindOf(folderFd, entry) != Kind::Folder) return;
            add(entries, entry->d_name);
        });
        listing.names = sortedNames(entries);
        return listing;
    }

    Listing listFiles(const QString& path, const QString& patternList,
                      const FileAttributes& attributes) override {
        const detail::WildcardList patterns(patternList);
        const bool regular = attributes.normal || attributes.archive || attributes.readOnly;
        std::vector<Entry> entries;
        Listing listing;
        listing.ok = forEachEntry(path, [&](int folderFd, const dirent* entry) {
            if (entry->d_name[0] == '.' && !attributes.hidden) return;
            QString name = decodeFileName(entry->d_name, std::strlen(entry->d_name));
            QString shown = shownName(name);
            // The pattern first: it is cheaper than the fstatat a link needs.
            if (!patterns.matches(shown)) return;
            const Kind kind = kindOf(folderFd, entry);
            if (kind == Kind::Folder) return;
            if (kind == Kind::Regular ? !regular : !attributes.system) return;
            entries.push_back(Entry{shown.toCaseFolded(), entry->d_name, std::move(name)});
        });
        listing.names = sortedNames(entries);
        return listing;
    }

    bool isReadableFolder(const QString& path) override {
        return FileDescriptor(openFolder(path)).valid();
    }

    QString resolvePath(const QString& absolutePath) override {
        // Only a ".." can lead elsewhere than the text says (out of a link's target, not back
        // to the link's folder): the path up to the last one is walked by the system, the rest
        // taken as written.
        const QStringList names = absolutePath.split(u'/');
        const qsizetype last = names.lastIndexOf(QStringLiteral(".."));
        if (last < 0) return QDir::cleanPath(absolutePath);
        const QString walked = names.mid(0, last + 1).join(u'/');
        char* real = ::realpath(encodeFileName(walked).c_str(), nullptr);
        if (real == nullptr) return QDir::cleanPath(absolutePath);
        const QString folder = decodeFileName(real, std::strlen(real));
        std::free(real);
        return QDir::cleanPath(folder + u'/' + names.mid(last + 1).join(u'/'));
    }

    std::optional<std::int64_t> fileLength(const QString& path) override {
        const auto st = statOf(path);
        if (!st) return std::nullopt;
        return static_cast<std::int64_t>(st->st_size);
    }

    std::optional<QDateTime> lastModified(const QString& path) override {
        const auto st = statOf(path);
        if (!st) return std::nullopt;
        return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(st->st_mtim.tv_sec),
                                             Qt::LocalTime);
    }

    ReadResult readWhole(const QString& path, ReadObserver* observer = nullptr) override {
        const std::string bytes = encodeFileName(path);
        // Looking before opening keeps devices from ever being opened (some act on open).
        struct stat st {};
        if (::stat(bytes.c_str(), &st) != 0) return failure(errorOf(errno));
        if (!S_ISREG(st.st_mode)) return failure(ReadError::NotRegular);

        // O_NONBLOCK: should the name be swapped for a FIFO meanwhile, open still returns.
        FileDescriptor fd(
            openRetrying(bytes.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!fd.valid()) return failure(errorOf(errno));
        if (::fstat(fd.get(), &st) != 0) return failure(ReadError::Io);
        if (!S_ISREG(st.st_mode)) return failure(ReadError::NotRegular);
        if (st.st_size < 0) return failure(ReadError::Io);
        if constexpr (sizeof(st.st_size) > sizeof(std::size_t)) {
            if (static_cast<std::uintmax_t>(st.st_size) > SIZE_MAX) {
                return failure(ReadError::NoMemory);
            }
        }

        // The length taken now is what is read, even if the file grows meanwhile.
        const auto size = static_cast<std::size_t>(st.st_size);
        // A compressed file's bytes are read whole as they are, then decompressed into the text.
        unsigned char magic[kCompressionMagicBytes];
        const ssize_t magicSize = ::pread(fd.get(), magic, std::min(size, sizeof magic), 0);
        const Compression compression =
            magicSize > 0 ? compressionOf(magic, static_cast<std::size_t>(magicSize))
                          : Compression::None;
        // A compressed file's observer is given the text, not these bytes.
        ReadObserver* const textObserver = observer;
        if (compression != Compression::None) observer = nullptr;
        // Asked first: running out later would mean a failed thread or allocation deep in the
        // text's layout, or under a memory cgroup the OOM killer.
        const std::uint64_t need = memoryForText(size);
        const std::uint64_t reserved = reservedForText(size);
        const MemoryRoom room = memoryRoom();
        if (const auto least = room.least(); least && need > *least)
            return failure(ReadError::NoMemory);
        if (room.addressSpace && reserved > *room.addressSpace - need)
            return failure(ReadError::NoMemory);
        // Large files are read in parts on several threads at once, each part faulting in its own
        // pages and handed to the observer while the others still arrive.
        const std::size_t parts =
            size < kPartedReadFrom
                ? 1
                : std::clamp<std::size_t>(size / kReadPart, 2,
                                          std::max(2u, std::min(hardwareThreads(), 16u)));
        Buffer data = allocateBuffer(size, parts > 1 ? Prefault::No : Prefault::Yes,
                                     compression == Compression::None ? Room::ToGrow : Room::None);
        if (!data) return failure(ReadError::NoMemory);
        // Large pages for the bytes where the system offers them: a fault then fills 2 MiB
        // instead of 4 KiB, which measured a quarter less time and processor for a read of 100 MB.
        // Only a hint; the threads below are the first to touch the pages.
        if (parts > 1) ::madvise(data.get(), size, MADV_HUGEPAGE);
        if (observer) observer->begin(data.get(), size);
        std::atomic<ReadError> error{ReadError::None};
        std::atomic<std::size_t> arrived{0};
        const std::thread::id caller = std::this_thread::get_id();
        // The file's first piece is read here first, so that it is in when this thread first
        // tells the progress, whichever thread the first part goes to.
        const std::size_t head = observer && parts > 1 ? std::min(size, kArrivalPiece) : 0;
        if (head > 0) {
            if (const ReadError e = readRange(fd.get(), data.get(), 0, head); e != ReadError::None)
                return failure(e);
            observer->arrived(0, head);
            arrived.store(head);
        }
        const auto readPart = [&](std::size_t k) {
            // Part edges on page edges, so no page is written by two threads.
            const std::size_t from = k == 0 ? head : size / parts * k / kPage * kPage;
            const std::size_t to = k + 1 == parts ? size : size / parts * (k + 1) / kPage * kPage;
            // In pieces that still sit in the cache when the observer looks at them.
            for (std::size_t at = from; at < to && error.load() == ReadError::None;) {
                const std::size_t next = observer ? std::min(to, at + kArrivalPiece) : to;
                const ReadError e = readRange(fd.get(), data.get(), at, next);
                if (e != ReadError::None) {
                    error.store(e);
                    return;
                }
                if (observer) {
                    observer->arrived(at, next);
                    const std::size_t soFar = arrived.fetch_add(next - at) + (next - at);
                    if (std::this_thread::get_id() == caller && !observer->progress(soFar)) {
                        error.store(ReadError::Cancelled);
                        return;
                    }
                }
                at = next;
            }
        };
        runChunks(parts, readPart, readingThreads(room, need + reserved));
        if (error.load() != ReadError::None) return failure(error.load());
        if (compression != Compression::None) {
            // The compressed bytes' pages go back as the decoders leave them behind, so that they
            // and the whole text are not held at once.
            std::size_t released = kPage;
            const bool mapped = data.get_deleter().mapped != 0;
            return decompress(
                compression, reinterpret_cast<const unsigned char*>(data.get()), size,
                [](std::uint64_t resident, std::uint64_t reserved) {
                    return memoryFits(resident, reserved);
                },
                [&](std::size_t upTo) {
                    // To a large page's edge: the bytes lie in large pages where the system gave
                    // them, and giving back part of one splits it, which measured slower than
                    // the decompression it went with.
                    const auto base = reinterpret_cast<std::uintptr_t>(data.get());
                    const std::uintptr_t end =
                        (base + std::min(upTo, size)) / kLargePage * kLargePage;
                    if (!mapped || end <= base + released) return;
                    const std::size_t to = end - base;
                    ::madvise(data.get() + released, to - released, MADV_DONTNEED);
                    released = to;
                },
                textObserver);
        }
        ReadResult result;
        result.bytes.data = std::move(data);
        result.bytes.size = size;
        return result;
    }

  private:
    static void add(std::vector<Entry>& entries, const char* bytes) {
        QString name = decodeFileName(bytes, std::strlen(bytes));
        entries.push_back(Entry{shownName(name).toCaseFolded(), bytes, std::move(name)});
    }

    DriveSource source_;
    std::mutex mutex_;
    std::map<QString, QString> remembered_;  // by drive root without a trailing "/"
};

}  // namespace

std::unique_ptr<FileSystem> makeRealFileSystem(DriveSource source) {
    return std::make_unique<RealFileSystem>(std::move(source));
}

std::unique_ptr<FileSystem> makeRealFileSystem() { return makeRealFileSystem(mountTableDrives); }

}  // namespace pelora::platform
