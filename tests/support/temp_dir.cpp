#include "temp_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/files/file_system.h"

namespace pelora::test {

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "pelora-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = QString::fromStdString(templ);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_.toStdString(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_.toStdString(), ec);
}

QString TempDir::write(const QString& name, const QByteArray& bytes) const {
    const QString p = file(name);
    QDir().mkpath(QFileInfo(p).path());
    // Names keep their escaped bytes, so a test can make a name that is not UTF-8. Test fixtures
    // are the only code that writes files.
    const std::string raw = platform::encodeFileName(p);
    const int fd = ::open(raw.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("write failed");
    const bool ok =
        ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    ::close(fd);
    if (!ok) throw std::runtime_error("write failed");
    return p;
}

QString TempDir::mkdir(const QString& name) const {
    const QString p = file(name);
    QDir().mkpath(p);
    return p;
}

CurrentFolder::CurrentFolder(const QString& path) {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) previous_ = buf;
    if (chdir(path.toLocal8Bit().constData()) != 0) throw std::runtime_error("chdir failed");
}

CurrentFolder::~CurrentFolder() {
    // Nothing to be done in a destructor when the old folder is gone.
    if (!previous_.empty() && chdir(previous_.c_str()) != 0) previous_.clear();
}

}  // namespace pelora::test
