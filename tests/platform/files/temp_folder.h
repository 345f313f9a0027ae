#pragma once

// A temporary folder for one test (removed with everything in it afterwards) and a guard that
// puts the process's current folder back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files/file_system.h"

namespace pelora::platform::fstest {

class TempFolder {
  public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/pelora-fs-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) return;
        // Resolved, so paths compare equal to what getcwd reports.
        char* resolved = ::realpath(pattern.c_str(), nullptr);
        path_ = resolved != nullptr ? resolved : pattern;
        std::free(resolved);
    }
    ~TempFolder() {
        if (path_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);  // does not follow links
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool valid() const { return !path_.empty(); }
    // Bytes of the folder itself or of an entry below it.
    const std::string& bytes() const { return path_; }
    std::string bytes(std::string_view relative) const {
        return path_ + "/" + std::string(relative);
    }
    QString path() const { return decodeFileName(path_); }
    QString path(std::string_view relative) const { return decodeFileName(bytes(relative)); }

  private:
    std::string path_;
};

class CurrentFolderGuard {
  public:
    CurrentFolderGuard() : fd_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~CurrentFolderGuard() {
        if (fd_ < 0) return;
        EXPECT_EQ(::fchdir(fd_), 0);
        ::close(fd_);
    }
    CurrentFolderGuard(const CurrentFolderGuard&) = delete;
    CurrentFolderGuard& operator=(const CurrentFolderGuard&) = delete;

  private:
    int fd_;
};

}  // namespace pelora::platform::fstest
