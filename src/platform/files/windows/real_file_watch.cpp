// Following a file on Windows: its identity is its volume's serial number and its file index, the
// folder's change notification wakes the follower early, and every read opens the file sharing
// everything and closes it at once, so the program writing or rotating the log is never stopped.
#include <QCoreApplication>
#include <QWinEventNotifier>
#include <algorithm>
#include <utility>

#include "platform/files/file_watch.h"
#include "platform/files/memory_room.h"
#include "platform/files/tail_read.h"
#include "platform/files/windows/win32.h"

namespace pelora::platform {
namespace {

using win::Handle;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

std::uint64_t sizeOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
}

bool isMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_DIRECTORY;
}

// Opened for its attributes only: no read, no share refused.
Handle openForLooking(const std::wstring& name) {
    return Handle(::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The folder's change notification, for names coming and going and for sizes and times changing
// in it. The system tells a folder only, and may tell a file's growth late (the folder's entry
// is brought up to date lazily), which the follower's own timer covers.
class FolderWatch final : public ChangeWatch {
  public:
    FolderWatch(const QString& path, std::function<void()> changed) : changed_(std::move(changed)) {
        const QString folder = QString(path).replace(u'/', u'\\').section(u'\\', 0, -2);
        const QString root = win::rootOf(path);
        const QString watched = folder.size() < root.size() ? root : folder;
        handle_ = ::FindFirstChangeNotificationW(
            win::systemPath(watched.isEmpty() ? QStringLiteral(".") : watched).c_str(), FALSE,
            FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                FILE_NOTIFY_CHANGE_ATTRIBUTES);
        if (!ok()) return;
        notifier_ = std::make_unique<QWinEventNotifier>(handle_);
        QObject::connect(notifier_.get(), &QWinEventNotifier::activated, [this] {
            ::FindNextChangeNotification(handle_);
            if (changed_) changed_();
        });
    }
    ~FolderWatch() override {
        notifier_.reset();
        if (ok()) ::FindCloseChangeNotification(handle_);
    }
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

  private:
    std::function<void()> changed_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::unique_ptr<QWinEventNotifier> notifier_;
};

class RealFileWatching final : public FileWatching {
  public:
    FileStatus status(const QString& path) override {
        const win::QuietDriveErrors quiet;
        FileStatus s;
        Handle file(openForLooking(win::systemPath(path)));
        if (!file.valid()) return s;
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(file.get(), &info)) return s;
        const bool regular = !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                             ::GetFileType(file.get()) == FILE_TYPE_DISK;
        s.kind = regular ? FileStatus::Kind::Regular : FileStatus::Kind::Other;
        s.size = sizeOf(info);
        s.identity = identityOf(info);
        return s;
    }

    std::unique_ptr<ChangeWatch> watch(const QString& path,
                                       std::function<void()> changed) override {
        // The notifier needs an event loop; without one the follower's timer is enough.
        if (!QCoreApplication::instance()) return nullptr;
        auto w = std::make_unique<FolderWatch>(path, std::move(changed));
        if (!w->ok()) return nullptr;
        return w;
    }

    TailRead readFrom(const QString& path, const FileIdentity* expected, std::uint64_t from,
                      std::size_t max, std::size_t head) override {
        const win::QuietDriveErrors quiet;
        TailRead r;
        const std::wstring name = win::systemPath(path);
        // Looked at before opening: a folder or a device under the name is never opened.
        WIN32_FILE_ATTRIBUTE_DATA attributes{};
        if (!::GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &attributes)) {
            r.outcome = isMissing(::GetLastError()) ? TailRead::Outcome::Missing
                                                    : TailRead::Outcome::Failed;
            return r;
        }
        if (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            r.outcome = TailRead::Outcome::Missing;
            return r;
        }
        Handle file(::CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) {
            r.outcome = isMissing(::GetLastError()) ? TailRead::Outcome::Missing
                                                    : TailRead::Outcome::Failed;
            return r;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(file.get(), &info)) return r;
        if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
            r.outcome = TailRead::Outcome::Missing;
            return r;
        }
        r.identity = identityOf(info);
        r.size = sizeOf(info);
        detail::readTail(r, expected, from, max, head,
                         [&](char* to, std::size_t n, std::uint64_t offset) -> long long {
                             OVERLAPPED at{};
                             at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
                             at.OffsetHigh = static_cast<DWORD>(offset >> 32);
                             DWORD got = 0;
                             const auto ask =
                                 static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
                             if (::ReadFile(file.get(), to, ask, &got, &at)) return got;
                             return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
                         });
        return r;
    }

    bool memoryFits(std::uint64_t bytes) override { return platform::memoryFits(bytes); }
};

}  // namespace

std::unique_ptr<FileWatching> makeRealFileWatching() {
    return std::make_unique<RealFileWatching>();
}

}  // namespace pelora::platform
