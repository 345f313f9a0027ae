#pragma once

// What following a growing file needs of the file system: the file's size and identity, a
// change watch that wakes the follower early, and reads of the bytes past a given length. The
// watch only hastens things: the follower also asks for the status on its own timer, for file
// systems that send no change events (network and FUSE mounts). Nothing here writes or blocks.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/files/file_system.h"

namespace pelora::platform {

// Which file a name stands for: a file renamed over the name, or one deleted and made again,
// is another file even at the same length.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
    enum class Kind { Missing, Regular, Other };  // Other: a folder, a FIFO, a device
    Kind kind = Kind::Missing;
    std::uint64_t size = 0;
    FileIdentity identity;
};

struct TailRead {
    enum class Outcome {
        Read,      // bytes holds what lies from the asked offset (possibly nothing)
        Missing,   // no file by that name, or not a regular file
        Replaced,  // the name stands for another file now
        Shorter,   // the file is shorter than the offset: truncated
        Failed,    // an error while reading
        NoMemory,
    };
    Outcome outcome = Outcome::Failed;
    FileIdentity identity;   // of the file opened
    std::uint64_t size = 0;  // its length when it was read
    FileBytes bytes;
    QByteArray head;  // the file's first bytes, as many as asked (fewer in a shorter file)
};

// Alive while it watches; gone, it calls nothing more.
class ChangeWatch {
  public:
    virtual ~ChangeWatch() = default;
};

class FileWatching {
  public:
    virtual ~FileWatching() = default;

    virtual FileStatus status(const QString& path) = 0;
    // Calls changed from the event loop whenever the file or its name in its folder may have
    // changed (written, truncated, renamed, deleted, made again). Null when nothing can watch;
    // the follower's own timer then does all the work.
    virtual std::unique_ptr<ChangeWatch> watch(const QString& path,
                                               std::function<void()> changed) = 0;
    // Opens path read-only without blocking, and reads up to max bytes from offset `from`, if it
    // is still the file `expected` (any file when expected is null), and from the same open its
    // first `head` bytes, so that the follower can tell the bytes it holds are still the file's.
    // Always closes it.
    virtual TailRead readFrom(const QString& path, const FileIdentity* expected, std::uint64_t from,
                              std::size_t max, std::size_t head = 0) = 0;
    // Whether bytes more memory can be taken now (the read's own memory check).
    virtual bool memoryFits(std::uint64_t bytes) = 0;
};

// inotify on the file and its folder, and the real file system.
std::unique_ptr<FileWatching> makeRealFileWatching();

}  // namespace pelora::platform
