#pragma once

// File-system services for the lists and the loader. Paths and names are QStrings in which
// bytes that are not valid UTF-8 are kept as lone surrogates U+DC80..U+DCFF (one per byte), so a
// Linux name that is not UTF-8 survives the round trip through a label's caption unchanged and can
// still be opened. displayText() turns such a string into what a person should see.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelora::platform {

// Name bytes <-> QString, losslessly: each byte of an invalid UTF-8 sequence (overlong forms and
// encoded surrogates included) becomes U+DC00 + byte, i.e. U+DC80..U+DCFF. A lone surrogate that
// decoding cannot produce encodes as U+FFFD.
QString decodeFileName(const char* bytes, std::size_t size);
QString decodeFileName(const std::string& bytes);
std::string encodeFileName(const QString& name);
// What a person sees for one name: a name that is not valid UTF-8 but is valid code page 932
// decoded from code page 932; otherwise the same text with every escaped byte (every lone
// surrogate) as U+FFFD. The file list's pattern is matched on this.
QString shownName(const QString& name);
// shownName of each "/"-separated name of text (a path, or any caption).
QString displayText(const QString& text);

// The path separator of Linux, the one the names' own rules and every fake file system use;
// a file system's own rules are its separator() and the calls beside it.
inline constexpr QChar kPathSeparator = u'/';

// The file list's attribute switches. Hidden: names beginning with ".". System: entries that
// are neither regular files nor folders (FIFOs, sockets, devices, dangling links, link loops).
// Linux has no archive or read-only bits worth showing, so regular files are listed when any of
// archive, normal or readOnly is on. A hidden system entry needs both switches.
struct FileAttributes {
    bool archive = true;
    bool normal = true;
    bool readOnly = true;
    bool hidden = false;
    bool system = false;
    bool operator==(const FileAttributes&) const = default;
};

// True when name matches one of the ";"-separated wildcard patterns ("*", "?"), compared
// case-insensitively; "*.*" matches every name, with or without a dot (as a trailing ".*" may
// match nothing: "readme.*" matches "readme"). Empty pieces are ignored; no pieces match nothing.
bool matchesPattern(const QString& name, const QString& patternList);

struct Listing {
    bool ok = false;    // false: the folder could not be read
    QStringList names;  // sorted as a person expects (case-insensitive)
};

// Releases a read buffer: large ones are mapped pages, given back off the caller's thread.
struct BufferRelease {
    std::size_t mapped = 0;  // bytes mapped, or 0 for a heap block
    void operator()(char* p) const;
};
using Buffer = std::unique_ptr<char[], BufferRelease>;

// Whether a buffer's pages are faulted in before it is handed out. Readers that fill a large
// buffer on several threads fault it in as they go.
enum class Prefault { Yes, No };

// Whether a large buffer reserves untouched address space after its bytes, so that bytes can be
// added in place (a followed file's text grows there).
enum class Room { None, ToGrow };

// A buffer of size bytes (its pages already in memory unless asked otherwise), or null when
// there is no room. Room to grow is reserved only where the address space leaves it beside what
// the text of size bytes needs.
Buffer allocateBuffer(std::size_t size, Prefault prefault = Prefault::Yes,
                      Room growth = Room::None);

// Makes buffer size bytes long, keeping its first keep bytes (keep <= both sizes); false, with
// the buffer as it was, when there is no room. A large buffer's pages move rather than copy.
bool resizeBuffer(Buffer& buffer, std::size_t keep, std::size_t size);

// Faults in the pages of [at, at + n) of a buffer from allocateBuffer without touching its
// bytes, so that a thread writing there meanwhile is not slowed by the faults. Only a hint;
// nothing where the system has no such call.
void populateBuffer(char* at, std::size_t n);

// Address space for capacity bytes, reserved but not touched, so it costs no memory until
// written; null when there is no room.
Buffer reserveBuffer(std::size_t capacity);

// Work done on a read's bytes as they arrive, so that one pass over them overlaps the reading.
class ReadObserver {
  public:
    virtual ~ReadObserver() = default;
    // Before any part arrives: the buffer the file is being read into, and its size.
    virtual void begin(const char* data, std::size_t size) = 0;
    // Once per part read, on the thread that read it, while other parts may still be arriving:
    // it may look at data[from, to) only. Parts never overlap and, when the read succeeds,
    // cover the file. A part's exception ends the read and leaves readWhole.
    virtual void arrived(std::size_t from, std::size_t to) = 0;
    // On the thread that called readWhole, after each piece it read itself (the others read on
    // meanwhile): arrived bytes have come in so far. False ends the read as ReadError::Cancelled.
    virtual bool progress(std::size_t arrived) {
        (void)arrived;
        return true;
    }
};

// The text model's index over a file's bytes: one line start kept in every kLineStride lines
// (the others are found again by a short scan from it), and one entry per kIndexBlockBytes.
inline constexpr std::size_t kLineStride = 64;
inline constexpr std::size_t kIndexBlockBytes = 4096;

// While a file is read, its first part is shown from a copy of at most this many bytes.
inline constexpr std::size_t kFirstPartBytes = std::size_t(256) << 10;

// The memory a file of size bytes needs from its read to its display, whatever it holds: the
// bytes as read, which are the text's storage, and the index over them (at most one kept line
// start of 4 bytes per kLineStride bytes, 8 bytes per block, and the parts it was read in). A
// read asks for this much before it allocates anything and keeps no more, so the same file
// opened again fits in what its text gives back. (The first part shown while the file is read
// is extra: it is shown only where its copy fits.)
constexpr std::uint64_t memoryForText(std::size_t size) {
    const std::uint64_t n = size;
    const std::uint64_t starts = (n / kLineStride + 1) * 4;
    const std::uint64_t blocks = (n / kIndexBlockBytes + 1) * 8;
    // A part per 256 KiB at most, and a few to spare, of about 128 bytes each.
    const std::uint64_t parts = (n / (std::uint64_t(256) << 10) + 64) * 128;
    return n > UINT64_MAX / 2 ? UINT64_MAX : n + starts + blocks + parts;
}
// Address space the text reserves besides memoryForText, mapped but never touched: none, the
// kept starts' store is counted whole there.
constexpr std::uint64_t reservedForText(std::size_t) { return 0; }

// A whole file's bytes, read in one go. Freed when its owner lets go.
struct FileBytes {
    Buffer data;  // never null after a successful read, even for size 0
    std::size_t size = 0;
};

// Damaged: a compressed file's stream is corrupt or cut short; bytes hold what decompressed
// before the damage.
enum class ReadError {
    None,
    NotFound,
    NotRegular,
    Denied,
    Io,
    Truncated,
    NoMemory,
    Damaged,
    Cancelled
};

// What a file's bytes were stored as; a compressed file reads as its decompressed text.
enum class Compression { None, Gzip, Xz, Zstd, Bzip2 };

struct ReadResult {
    ReadError error = ReadError::None;
    FileBytes bytes;
    Compression compression = Compression::None;
    bool ok() const { return error == ReadError::None; }
};

struct Drive {
    Drive(QString r = {}, QString s = {}) : root(std::move(r)), shown(std::move(s)) {}
    QString root;  // the drive's text: its mount point, "/" first
    // What the drive list shows for it when that is more than its root (a drive letter with its
    // volume label); empty: the root.
    QString shown;
    bool operator==(const Drive&) const = default;
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // How this file system writes a path; by default as Linux does ("/" from the root "/").
    virtual QChar separator() const { return kPathSeparator; }
    // Whether path starts at a root, not at the current folder.
    virtual bool isAbsolute(const QString& path) const { return path.startsWith(kPathSeparator); }
    // path with "." and ".." resolved and no doubled separators.
    virtual QString cleanPath(const QString& path) const;
    // The folder that holds path (the root for a name at the top).
    virtual QString folderOf(const QString& path) const;

    // Mounted volumes a person works with; "/" first, then by root.
    virtual std::vector<Drive> drives() = 0;
    // The drive whose root is the longest prefix of path (on whole components).
    virtual QString driveOf(const QString& path) = 0;
    // The folder a bare drive stands for: the one last shown on it, at first its root.
    virtual QString currentFolderOf(const QString& driveRoot) = 0;
    virtual void setCurrentFolderOf(const QString& driveRoot, const QString& folder) = 0;
    // The process's current drive and folder.
    virtual QString currentDrive() = 0;
    virtual QString currentFolder() = 0;
    // Makes driveRoot the current drive (the process moves to that drive's current folder, or to
    // its root when that folder is gone). Nothing moves when it already is the current drive.
    // False when driveRoot is not one of drives() or cannot be entered.
    virtual bool changeDrive(const QString& driveRoot) = 0;

    // Subfolders of path (not "." or ".."), following links to folders.
    virtual Listing listFolders(const QString& path, bool includeHidden) = 0;
    // Files of path that match patternList and attributes.
    virtual Listing listFiles(const QString& path, const QString& patternList,
                              const FileAttributes& attributes) = 0;
    virtual bool isReadableFolder(const QString& path) = 0;
    // The absolute path, without "." or "..", that an open of absolutePath reaches, for a path
    // given from outside (the command line, a drop). On Linux "lnk/.." is the folder above the
    // link's target, as the kernel walks it, not the folder that holds lnk: the path up to its
    // last ".." is resolved by the system (the text after it, links and all, kept as written;
    // cleaned as text where that part cannot be resolved). On Windows the system itself cleans
    // ".." as text.
    virtual QString resolvePath(const QString& absolutePath) = 0;

    virtual std::optional<std::int64_t> fileLength(const QString& path) = 0;
    virtual std::optional<QDateTime> lastModified(const QString& path) = 0;

    // Opens path read-only without blocking (a FIFO never blocks), refuses what is not a
    // regular file, reads its whole length into a buffer sized in advance, always closes. A
    // large file is read in parallel parts, each told to observer as it arrives. A compressed file
    // reads as its decompressed text, which the observer is not told of.
    virtual ReadResult readWhole(const QString& path, ReadObserver* observer = nullptr) = 0;
};

// The real file system of this machine.
std::unique_ptr<FileSystem> makeRealFileSystem();

}  // namespace pelora::platform
