// The test fixtures' temporary folder and current folder on Windows.
#include "temp_dir.h"

#include <windows.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <stdexcept>

namespace pelora::test {

TempDir::TempDir() {
    wchar_t base[MAX_PATH + 1] = {};
    const DWORD got = ::GetTempPathW(MAX_PATH + 1, base);
    if (got == 0 || got > MAX_PATH) throw std::runtime_error("no temporary folder");
    // An existing folder makes CreateDirectoryW fail, so a name clash just moves on to the next
    // number; any other failure also uses up the attempts and ends in the throw.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        // Process 4120 at tick 1000 tries pelora-test-4120-3e8 first, the tick being in hex.
        const QString name = QStringLiteral("pelora-test-%1-%2")
                                 .arg(::GetCurrentProcessId())
                                 .arg(::GetTickCount64() + attempt, 0, 16);
        // GetTempPathW ends its result with a backslash, so no separator is added.
        const QString folder = QString::fromWCharArray(base) + name;
        if (::CreateDirectoryW(reinterpret_cast<const wchar_t*>(folder.utf16()), nullptr)) {
            // The folder as the system names it, without a short 8.3 form in it.
            wchar_t full[32768] = {};
            const DWORD n =
                ::GetLongPathNameW(reinterpret_cast<const wchar_t*>(folder.utf16()), full, 32768);
            // Zero means failure and 32768 or more means the buffer was too small; both keep the
            // name as built.
            path_ = n > 0 && n < 32768 ? QString::fromWCharArray(full, n) : folder;
            return;
        }
    }
    throw std::runtime_error("CreateDirectory failed");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a file still held open can leave
    // the folder behind.
    std::filesystem::remove_all(path_.toStdWString(), ec);
}

QString TempDir::write(const QString& name, const QByteArray& bytes) const {
    const QString p = file(name);
    // Parent folders come first, since QFile does not create them.
    QDir().mkpath(QFileInfo(p).path());
    QFile out(p);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        throw std::runtime_error("write failed");
    return p;
}

QString TempDir::mkdir(const QString& name) const {
    const QString p = file(name);
    QDir().mkpath(p);
    return p;
}

// The current folder belongs to the whole process, so nested objects must end in reverse order.
CurrentFolder::CurrentFolder(const QString& path) {
    wchar_t buffer[32768] = {};
    const DWORD n = ::GetCurrentDirectoryW(32768, buffer);
    if (n > 0 && n < 32768) previous_ = QString::fromWCharArray(buffer, n).toStdString();
    if (!::SetCurrentDirectoryW(reinterpret_cast<const wchar_t*>(path.utf16())))
        throw std::runtime_error("SetCurrentDirectory failed");
}

CurrentFolder::~CurrentFolder() {
    // Empty means the earlier folder could not be read, so there is nothing to restore.
    if (!previous_.empty())
        ::SetCurrentDirectoryW(
            reinterpret_cast<const wchar_t*>(QString::fromStdString(previous_).utf16()));
}

}  // namespace pelora::test
