// The file system of a Windows machine, on the wide-character calls: names are UTF-16 as the
// system keeps them, paths are written with "\" from a drive letter or a share.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "platform/files/decompress.h"
#include "platform/files/drives.h"
#include "platform/files/file_system.h"
#include "platform/files/memory_room.h"
#include "platform/files/wildcard.h"
#include "platform/files/windows/win32.h"
#include "platform/threads/parallel.h"

namespace pelora::platform {

namespace {

using win::Handle;
using win::wide;

// One ReadFile takes a DWORD; parts of this much keep well inside it.
constexpr std::size_t kLargestRead = std::size_t(1) << 30;
// Files from this size are read in parts of about kReadPart bytes on several threads.
constexpr std::size_t kPartedReadFrom = std::size_t(8) << 20;
constexpr std::size_t kReadPart = std::size_t(4) << 20;
constexpr std::size_t kPage = 4096;
constexpr std::size_t kArrivalPiece = std::size_t(512) << 10;

// Reading never stands in the way of the program that writes, renames or deletes the file.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class FindHandle {
  public:
    explicit FindHandle(HANDLE h) : h_(h) {}
    ~FindHandle() {
        if (h_ != INVALID_HANDLE_VALUE) ::FindClose(h_);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    HANDLE get() const { return h_; }

  private:
    HANDLE h_;
};

bool isDotOrDotDot(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// Calls take(entry) for every entry of folder but "." and ".."; false when the folder cannot be
// listed. An empty drive root has no entries at all, which is still a listing.
template <typename Take>
bool forEachEntry(const QString& folder, Take take) {
    const win::QuietDriveErrors quiet;
    WIN32_FIND_DATAW data{};
    const std::wstring pattern = win::listingPattern(folder);
    FindHandle find(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (find.get() == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        if (!isDotOrDotDot(data.cFileName)) take(data);
    } while (::FindNextFileW(find.get(), &data));
    return ::GetLastError() == ERROR_NO_MORE_FILES;
}

struct Entry {
    QString key;  // the shown name, case-folded
    QString name;
};

// Case-insensitive first, then by code units so names differing only in case keep a fixed order.
QStringList sortedNames(std::vector<Entry>& entries) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (const int c = QString::compare(a.key, b.key); c != 0) return c < 0;
        return a.name < b.name;
    });
    QStringList names;
    names.reserve(static_cast<qsizetype>(entries.size()));
    for (Entry& entry : entries) names.push_back(std::move(entry.name));
    return names;
}

ReadError errorOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_DIRECTORY:
            return ReadError::NotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return ReadError::Denied;
        default:
            return ReadError::Io;
    }
}

// Reads [from, to) of file into data at the same offsets. The handle is opened for overlapped
// reads, so the parts' threads read at once instead of queueing on one file position.
ReadError readRange(HANDLE file, char* data, std::size_t from, std::size_t to) {
    Handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event.valid()) return ReadError::NoMemory;
    std::size_t done = from;
    while (done < to) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(done & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(done) >> 32);
        at.hEvent = event.get();
        const auto want = static_cast<DWORD>(std::min(to - done, kLargestRead));
        DWORD got = 0;
        if (!::ReadFile(file, data + done, want, nullptr, &at) &&
            ::GetLastError() != ERROR_IO_PENDING) {
            return ::GetLastError() == ERROR_HANDLE_EOF ? ReadError::Truncated : ReadError::Io;
        }
        if (!::GetOverlappedResult(file, &at, &got, TRUE))
            return ::GetLastError() == ERROR_HANDLE_EOF ? ReadError::Truncated : ReadError::Io;
        if (got == 0) return ReadError::Truncated;
        done += got;
    }
    return ReadError::None;
}

ReadResult failure(ReadError error) {
    ReadResult result;
    result.error = error;
    return result;
}

std::optional<WIN32_FILE_ATTRIBUTE_DATA> attributesOf(const QString& path) {
    const win::QuietDriveErrors quiet;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(win::systemPath(path).c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    return data;
}

std::uint64_t fileTimeTicks(const FILETIME& t) {
    return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
}

// The volume label, or empty for a drive that is not ready or has none.
QString labelOf(const QString& root) {
    const win::QuietDriveErrors quiet;
    wchar_t label[MAX_PATH + 1] = {};
    if (!::GetVolumeInformationW(wide(root).c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr,
                                 nullptr, 0))
        return {};
    return win::fromWide(label);
}

// "\\server\share" of a mapped network drive, or empty.
QString shareOf(const QString& root) {
    wchar_t remote[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH + 1;
    const std::wstring drive = wide(root.left(2));
    if (::WNetGetConnectionW(drive.c_str(), remote, &size) != NO_ERROR) return {};
    return win::fromWide(remote);
}

std::vector<Drive> letterDrives() {
    std::vector<Drive> drives;
    wchar_t buffer[26 * 4 + 1] = {};
    const DWORD got = ::GetLogicalDriveStringsW(static_cast<DWORD>(std::size(buffer)), buffer);
    if (got == 0 || got > std::size(buffer)) return drives;
    for (const wchar_t* at = buffer; *at != L'\0'; at += std::wcslen(at) + 1) {
        const UINT type = ::GetDriveTypeW(at);
        if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) continue;
        const QString root = win::fromWide(at);
        // A drive with no medium is listed still, by its letter alone: choosing it is what fails.
        // A network drive shows its share, which the system knows without asking the server (a
        // server that is away would hold every listing up).
        const QString label = type == DRIVE_REMOTE ? shareOf(root) : labelOf(root);
        drives.push_back(Drive{root, win::driveText(root, label)});
    }
    return drives;
}

QString processFolder() {
    const DWORD need = ::GetCurrentDirectoryW(0, nullptr);
    if (need == 0) return QStringLiteral("C:\\");
    std::wstring buffer(need, L'\0');
    const DWORD got = ::GetCurrentDirectoryW(need, buffer.data());
    if (got == 0 || got >= need) return QStringLiteral("C:\\");
    QString folder = win::fromWide(buffer.data(), got);
    if (folder.startsWith(QStringLiteral("\\\\?\\UNC\\")))
        folder = QStringLiteral("\\\\") + folder.mid(8);
    else if (folder.startsWith(QStringLiteral("\\\\?\\")))
        folder = folder.mid(4);
    return folder;
}

class RealFileSystem final : public FileSystem {
  public:
    explicit RealFileSystem(DriveSource source) : source_(std::move(source)) {
        const QString folder = currentFolder();
        remembered_[key(driveOf(folder))] = folder;
    }

    QChar separator() const override { return u'\\'; }
    bool isAbsolute(const QString& path) const override { return !win::rootOf(path).isEmpty(); }
    QString cleanPath(const QString& path) const override { return win::cleanWindowsPath(path); }
    QString folderOf(const QString& path) const override {
        const QString root = win::rootOf(path);
        const qsizetype slash = path.lastIndexOf(u'\\');
        return slash < root.size() ? root : path.left(slash);
    }

    std::vector<Drive> drives() override {
        std::vector<Drive> drives = source_();
        // A share the program runs in has no letter, and is its own drive while it is current.
        const QString root = win::rootOf(currentFolder());
        if (root.startsWith(QStringLiteral("\\\\")) && !known(drives, root))
            drives.push_back(Drive{root, win::driveText(root, {})});
        return drives;
    }

    QString driveOf(const QString& path) override {
        QString root = win::rootOf(path);
        if (root.isEmpty()) root = win::rootOf(currentFolder());
        // A letter's root is the same text whatever the list says; only a share is looked up.
        if (root.size() == 3 && root[1] == u':') return root;
        for (const Drive& drive : source_()) {
            if (key(drive.root) == key(root)) return drive.root;
        }
        return root;
    }

    QString currentFolderOf(const QString& driveRoot) override {
        {
            std::lock_guard lock(mutex_);
            const auto it = remembered_.find(key(driveRoot));
            if (it != remembered_.end()) return it->second;
        }
        // A folder the command prompt left current on that drive, if any.
        if (driveRoot.size() == 3 && driveRoot[1] == u':') {
            const std::wstring drive = wide(driveRoot.left(2));
            wchar_t buffer[MAX_PATH + 1] = {};
            const DWORD got = ::GetFullPathNameW(drive.c_str(), MAX_PATH + 1, buffer, nullptr);
            if (got > 0 && got <= MAX_PATH) {
                const QString folder = win::fromWide(buffer, got);
                if (key(win::rootOf(folder)) == key(driveRoot)) return folder;
            }
        }
        return driveRoot;
    }

    void setCurrentFolderOf(const QString& driveRoot, const QString& folder) override {
        std::lock_guard lock(mutex_);
        remembered_[key(driveRoot)] = folder;
    }

    QString currentDrive() override { return driveOf(currentFolder()); }

    QString currentFolder() override { return processFolder(); }

    bool changeDrive(const QString& driveRoot) override {
        const std::vector<Drive> known = drives();
        const auto it = std::find_if(known.begin(), known.end(), [&](const Drive& drive) {
            return key(drive.root) == key(driveRoot);
        });
        if (it == known.end()) return false;
        if (key(win::rootOf(currentFolder())) == key(driveRoot)) return true;
        const win::QuietDriveErrors quiet;
        if (::SetCurrentDirectoryW(win::systemPath(currentFolderOf(it->root)).c_str())) return true;
        return ::SetCurrentDirectoryW(wide(it->root).c_str()) != 0;
    }

    Listing listFolders(const QString& path, bool includeHidden) override {
        std::vector<Entry> entries;
        Listing listing;
        listing.ok = forEachEntry(path, [&](const WIN32_FIND_DATAW& data) {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return;
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) && !includeHidden) return;
            QString name = win::fromWide(data.cFileName);
            entries.push_back(Entry{shownName(name).toCaseFolded(), std::move(name)});
        });
        listing.names = sortedNames(entries);
        return listing;
    }

    // The switches as the system's own attributes: a hidden file needs the hidden switch, a
    // system file the system switch, and the rest are listed by their archive and read-only
    // bits, a file with neither by the normal switch.
    Listing listFiles(const QString& path, const QString& patternList,
                      const FileAttributes& attributes) override {
        const detail::WildcardList patterns(patternList);
        std::vector<Entry> entries;
        Listing listing;
        listing.ok = forEachEntry(path, [&](const WIN32_FIND_DATAW& data) {
            const DWORD a = data.dwFileAttributes;
            if (a & FILE_ATTRIBUTE_DIRECTORY) return;
            if ((a & FILE_ATTRIBUTE_HIDDEN) && !attributes.hidden) return;
            if ((a & FILE_ATTRIBUTE_SYSTEM) && !attributes.system) return;
            const bool archive = a & FILE_ATTRIBUTE_ARCHIVE;
            const bool readOnly = a & FILE_ATTRIBUTE_READONLY;
            if (!((archive && attributes.archive) || (readOnly && attributes.readOnly) ||
                  (!archive && !readOnly && attributes.normal)))
                return;
            QString name = win::fromWide(data.cFileName);
            QString shown = shownName(name);
            if (!patterns.matches(shown)) return;
            entries.push_back(Entry{shown.toCaseFolded(), std::move(name)});
        });
        listing.names = sortedNames(entries);
        return listing;
    }

    bool isReadableFolder(const QString& path) override {
        const win::QuietDriveErrors quiet;
        // Opening for listing proves the folder is there and may be read, on a drive that is
        // ready, without reading any of it.
        Handle folder(::CreateFileW(win::systemPath(path).c_str(), FILE_LIST_DIRECTORY, kShareAll,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!folder.valid()) return false;
        BY_HANDLE_FILE_INFORMATION info{};
        return ::GetFileInformationByHandle(folder.get(), &info) &&
               (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    // The system takes ".." as text, never through a link's target.
    QString resolvePath(const QString& absolutePath) override {
        return win::cleanWindowsPath(absolutePath);
    }

    std::optional<std::int64_t> fileLength(const QString& path) override {
        const auto data = attributesOf(path);
        if (!data) return std::nullopt;
        return static_cast<std::int64_t>((std::uint64_t{data->nFileSizeHigh} << 32) |
                                         data->nFileSizeLow);
    }

    std::optional<QDateTime> lastModified(const QString& path) override {
        const auto data = attributesOf(path);
        if (!data) return std::nullopt;
        // 100 ns ticks since 1601, as whole seconds since 1970.
        const std::uint64_t ticks = fileTimeTicks(data->ftLastWriteTime);
        constexpr std::uint64_t kTicksTo1970 = 116444736000000000ULL;
        const auto seconds =
            static_cast<qint64>(ticks >= kTicksTo1970 ? (ticks - kTicksTo1970) / 10000000ULL : 0);
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
    }

    ReadResult readWhole(const QString& path, ReadObserver* observer = nullptr) override {
        const win::QuietDriveErrors quiet;
        const std::wstring name = win::systemPath(path);
        // Looking before opening keeps a folder or a device from ever being opened.
        WIN32_FILE_ATTRIBUTE_DATA attributes{};
        if (!::GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &attributes))
            return failure(errorOf(::GetLastError()));
        if (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            return failure(ReadError::NotRegular);

        Handle file(::CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr));
        if (!file.valid()) return failure(errorOf(::GetLastError()));
        if (::GetFileType(file.get()) != FILE_TYPE_DISK) return failure(ReadError::NotRegular);
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(file.get(), &info)) return failure(ReadError::Io);
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return failure(ReadError::NotRegular);
        const std::uint64_t length = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
        if constexpr (sizeof(std::size_t) < sizeof(std::uint64_t)) {
            if (length > SIZE_MAX) return failure(ReadError::NoMemory);
        }

        // The length taken now is what is read, even if the file grows meanwhile.
        const auto size = static_cast<std::size_t>(length);
        // A compressed file's bytes are read whole as they are, then decompressed into the text.
        char magic[kCompressionMagicBytes];
        const std::size_t magicSize = std::min(size, sizeof magic);
        const Compression compression =
            magicSize > 0 && readRange(file.get(), magic, 0, magicSize) == ReadError::None
                ? compressionOf(reinterpret_cast<const unsigned char*>(magic), magicSize)
                : Compression::None;
        // A compressed file's observer is given the text, not these bytes.
        ReadObserver* const textObserver = observer;
        if (compression != Compression::None) observer = nullptr;
        if (!memoryFits(memoryForText(size), reservedForText(size)))
            return failure(ReadError::NoMemory);
        const std::size_t parts =
            size < kPartedReadFrom
                ? 1
                : std::clamp<std::size_t>(size / kReadPart, 2,
                                          std::max(2u, std::min(hardwareThreads(), 16u)));
        Buffer data = allocateBuffer(size, parts > 1 ? Prefault::No : Prefault::Yes,
                                     compression == Compression::None ? Room::ToGrow : Room::None);
        if (!data) return failure(ReadError::NoMemory);
        if (observer) observer->begin(data.get(), size);
        std::atomic<ReadError> error{ReadError::None};
        runChunks(parts, [&](std::size_t k) {
            // Part edges on page edges, so no page is written by two threads.
            const std::size_t from = k == 0 ? 0 : size / parts * k / kPage * kPage;
            const std::size_t to = k + 1 == parts ? size : size / parts * (k + 1) / kPage * kPage;
            for (std::size_t at = from; at < to && error.load() == ReadError::None;) {
                const std::size_t next = observer ? std::min(to, at + kArrivalPiece) : to;
                const ReadError e = readRange(file.get(), data.get(), at, next);
                if (e != ReadError::None) {
                    error.store(e);
                    return;
                }
                if (observer) observer->arrived(at, next);
                at = next;
            }
        });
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
                    const std::size_t to = std::min(upTo, size) / kPage * kPage;
                    if (!mapped || to <= released) return;
                    ::VirtualFree(data.get() + released, to - released, MEM_DECOMMIT);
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
    // Drive letters and share names compare without case.
    static QString key(const QString& root) { return root.toUpper(); }

    static bool known(const std::vector<Drive>& drives, const QString& root) {
        return std::any_of(drives.begin(), drives.end(),
                           [&](const Drive& d) { return key(d.root) == key(root); });
    }

    DriveSource source_;
    std::mutex mutex_;
    std::map<QString, QString> remembered_;  // by drive root, upper case
};

}  // namespace

std::unique_ptr<FileSystem> makeRealFileSystem(DriveSource source) {
    return std::make_unique<RealFileSystem>(std::move(source));
}

std::unique_ptr<FileSystem> makeRealFileSystem() { return makeRealFileSystem(letterDrives); }

}  // namespace pelora::platform
