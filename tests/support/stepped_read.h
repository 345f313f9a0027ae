#pragma once

// A read that comes in as a slow disk would give it: the real file system's bytes handed to the
// reader's observer a piece at a time, in an order the test chooses, with the test's own step
// between a piece's arrival and the reader's look at the progress. And an Escape key the test
// presses.

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/services.h"

namespace pelora::test {

class SteppedRead final : public platform::FileSystem {
  public:
    explicit SteppedRead(std::unique_ptr<platform::FileSystem> inner) : inner_(std::move(inner)) {}

    // Pieces of this many bytes; order lists piece numbers first (the rest follow in order).
    std::size_t piece = 100;
    std::vector<std::size_t> order;
    // Called after each piece arrived, before the observer is asked about the progress, and
    // after it answered (with whether it goes on).
    std::function<void(std::size_t from, std::size_t to)> beforeProgress;
    std::function<void(std::size_t arrived, bool goesOn)> afterProgress;
    int piecesGiven = 0;

    std::vector<platform::Drive> drives() override { return inner_->drives(); }
    QString driveOf(const QString& path) override { return inner_->driveOf(path); }
    QString currentFolderOf(const QString& root) override { return inner_->currentFolderOf(root); }
    void setCurrentFolderOf(const QString& root, const QString& folder) override {
        inner_->setCurrentFolderOf(root, folder);
    }
    QString currentDrive() override { return inner_->currentDrive(); }
    QString currentFolder() override { return inner_->currentFolder(); }
    bool changeDrive(const QString& root) override { return inner_->changeDrive(root); }
    platform::Listing listFolders(const QString& path, bool hidden) override {
        return inner_->listFolders(path, hidden);
    }
    platform::Listing listFiles(const QString& path, const QString& patterns,
                                const platform::FileAttributes& a) override {
        return inner_->listFiles(path, patterns, a);
    }
    bool isReadableFolder(const QString& path) override { return inner_->isReadableFolder(path); }
    QString resolvePath(const QString& path) override { return inner_->resolvePath(path); }
    std::optional<std::int64_t> fileLength(const QString& path) override {
        return inner_->fileLength(path);
    }
    std::optional<QDateTime> lastModified(const QString& path) override {
        return inner_->lastModified(path);
    }

    platform::ReadResult readWhole(const QString& path,
                                   platform::ReadObserver* observer = nullptr) override {
        platform::ReadResult r = inner_->readWhole(path);
        if (!r.ok() || !observer) return r;
        const std::size_t size = r.bytes.size;
        observer->begin(r.bytes.data.get(), size);
        const std::size_t pieces = std::max<std::size_t>(1, (size + piece - 1) / piece);
        std::vector<std::size_t> all;
        for (std::size_t k : order)
            if (k < pieces) all.push_back(k);
        for (std::size_t k = 0; k < pieces; ++k)
            if (std::find(all.begin(), all.end(), k) == all.end()) all.push_back(k);
        std::size_t arrived = 0;
        for (std::size_t k : all) {
            const std::size_t from = std::min(size, k * piece);
            const std::size_t to = std::min(size, from + piece);
            observer->arrived(from, to);
            ++piecesGiven;
            arrived += to - from;
            if (beforeProgress) beforeProgress(from, to);
            const bool goesOn = observer->progress(arrived);
            if (afterProgress) afterProgress(arrived, goesOn);
            if (!goesOn) {
                platform::ReadResult cancelled;
                cancelled.error = platform::ReadError::Cancelled;
                return cancelled;
            }
        }
        return r;
    }

  private:
    std::unique_ptr<platform::FileSystem> inner_;
};

// Escape as the test presses it; records how each watch ended.
class FakeEscape final : public platform::EscapeWatch {
  public:
    bool down = false;
    int starts = 0;
    std::vector<bool> stops;  // consumed, per stop
    void start() override {
        ++starts;
        down = false;
    }
    bool pressed() override { return down; }
    void stop(bool consumed) override { stops.push_back(consumed); }
};

}  // namespace pelora::test
