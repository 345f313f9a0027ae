#pragma once

// What the Windows services share: wide strings, handles that close themselves, and paths in the
// form the wide-character calls take past MAX_PATH.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which they need.
#include <winnetwk.h>

#include <QString>
#include <string>
#include <utility>

namespace pelora::platform::win {

inline std::wstring wide(const QString& text) {
    return std::wstring(reinterpret_cast<const wchar_t*>(text.utf16()),
                        static_cast<std::size_t>(text.size()));
}

inline QString fromWide(const wchar_t* text, std::size_t size) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text),
                              static_cast<qsizetype>(size));
}

inline QString fromWide(const wchar_t* text) { return fromWide(text, std::wcslen(text)); }

class Handle {
  public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~Handle() {
        if (valid()) ::CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, INVALID_HANDLE_VALUE)) {}
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }

  private:
    HANDLE h_;
};

// No "insert a disk" box from the system while a drive is asked about: a drive with no medium
// fails the call instead.
class QuietDriveErrors {
  public:
    QuietDriveErrors() { ::SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous_); }
    ~QuietDriveErrors() { ::SetThreadErrorMode(previous_, nullptr); }
    QuietDriveErrors(const QuietDriveErrors&) = delete;
    QuietDriveErrors& operator=(const QuietDriveErrors&) = delete;

  private:
    DWORD previous_ = 0;
};

// What the drive list shows for a drive: its letter in lower case and its volume label in
// brackets, "c: [WINDOWS]"; the letter alone when it has no label or is not ready. A share shows
// as its root.
QString driveText(const QString& root, const QString& label);

// The root a path starts from: "C:\" for "c:\x" or "C:/x", "\\server\share\" for a share, the
// extended forms' roots likewise; empty for a path relative to the current folder.
QString rootOf(const QString& path);

// path with "/" as "\", "." and ".." resolved, and a drive root keeping its "\".
QString cleanWindowsPath(const QString& path);

// The form a wide-character call takes: the full path, with "\\?\" (or "\\?\UNC\") before it
// once it is too long for the plain form.
std::wstring systemPath(const QString& path);

// systemPath(folder) with "\*" after it, for a listing.
std::wstring listingPattern(const QString& folder);

}  // namespace pelora::platform::win
