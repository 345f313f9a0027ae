#pragma once

// Files in memory for following: the test writes, appends, truncates, renames and deletes them;
// every change wakes the watches on its name, as inotify would (unless events are off, as on a
// file system that sends none). Reads are recorded, so a test sees which bytes were read.

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/files/file_watch.h"

namespace pelora::test {

class FakeWatching final : public platform::FileWatching {
  public:
    struct Read {
        std::uint64_t from;
        std::size_t bytes;
    };

    bool events = true;  // false: the watch never calls; only the timer finds changes
    std::uint64_t memoryLeft = ~std::uint64_t{0};
    std::vector<Read> reads;

    // A new file under the name (a new identity), replacing any.
    void write(const QString& path, const QByteArray& bytes) {
        files_[path] = File{bytes, ++inodes_};
        changed(path);
    }
    void append(const QString& path, const QByteArray& bytes) {
        files_.at(path).bytes += bytes;
        changed(path);
    }
    // The same file written anew in one step (truncated and refilled, or overwritten in place):
    // its identity stays.
    void rewrite(const QString& path, const QByteArray& bytes) {
        files_.at(path).bytes = bytes;
        changed(path);
    }
    void truncate(const QString& path, qsizetype size) {
        files_.at(path).bytes.truncate(size);
        changed(path);
    }
    void remove(const QString& path) {
        files_.erase(path);
        changed(path);
    }
    void rename(const QString& from, const QString& to) {
        files_[to] = files_.at(from);
        files_.erase(from);
        changed(from);
        changed(to);
    }
    std::size_t watching() const {
        std::size_t n = 0;
        for (const auto& w : watches_) n += w->alive ? 1 : 0;
        return n;
    }

    platform::FileStatus status(const QString& path) override {
        platform::FileStatus s;
        auto it = files_.find(path);
        if (it == files_.end()) return s;
        s.kind = platform::FileStatus::Kind::Regular;
        s.size = static_cast<std::uint64_t>(it->second.bytes.size());
        s.identity = {1, it->second.inode};
        return s;
    }

    std::unique_ptr<platform::ChangeWatch> watch(const QString& path,
                                                 std::function<void()> changed) override {
        auto state = std::make_shared<Watch>(Watch{path, std::move(changed), true});
        watches_.push_back(state);
        return std::make_unique<Handle>(state);
    }

    platform::TailRead readFrom(const QString& path, const platform::FileIdentity* expected,
                                std::uint64_t from, std::size_t max,
                                std::size_t head = 0) override {
        platform::TailRead r;
        auto it = files_.find(path);
        if (it == files_.end()) {
            r.outcome = platform::TailRead::Outcome::Missing;
            return r;
        }
        const QByteArray& bytes = it->second.bytes;
        r.identity = {1, it->second.inode};
        r.size = static_cast<std::uint64_t>(bytes.size());
        if (expected && !(*expected == r.identity)) {
            r.outcome = platform::TailRead::Outcome::Replaced;
            return r;
        }
        if (r.size < from) {
            r.outcome = platform::TailRead::Outcome::Shorter;
            return r;
        }
        r.head = bytes.left(static_cast<qsizetype>(std::min<std::uint64_t>(head, r.size)));
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(r.size - from, max));
        r.bytes.data = platform::allocateBuffer(n);
        std::memcpy(r.bytes.data.get(), bytes.constData() + from, n);
        r.bytes.size = n;
        r.outcome = platform::TailRead::Outcome::Read;
        reads.push_back({from, n});
        return r;
    }

    bool memoryFits(std::uint64_t bytes) override { return bytes <= memoryLeft; }

  private:
    struct File {
        QByteArray bytes;
        std::uint64_t inode = 0;
    };
    struct Watch {
        QString path;
        std::function<void()> changed;
        bool alive;
    };
    struct Handle final : platform::ChangeWatch {
        explicit Handle(std::shared_ptr<Watch> w) : w_(std::move(w)) {}
        ~Handle() override { w_->alive = false; }
        std::shared_ptr<Watch> w_;
    };

    void changed(const QString& path) {
        if (!events) return;
        for (const auto& w : std::vector<std::shared_ptr<Watch>>(watches_))
            if (w->alive && w->path == path && w->changed) w->changed();
    }

    std::map<QString, File> files_;
    std::uint64_t inodes_ = 0;
    std::vector<std::shared_ptr<Watch>> watches_;
};

}  // namespace pelora::test
