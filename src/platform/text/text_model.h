#pragma once

// A file's text held as its bytes, read once, with an index built in one parallel pass: where
// every kLineStride-th line starts (a checkpoint; the lines between are found by scanning on
// from it, a group at a time), and per block of kBlockBytes bytes the UTF-16 units before it.
// Everything asks for text in UTF-16 unit offsets (those of the whole-file decode) and gets exactly
// that range decoded, so nothing ever holds the whole text decoded. Immutable once built, so any
// thread may read it. Qt Core only.
//
// The index is a list of parts, each with its own line starts relative to its first unit, and a
// block table in byte order; nothing in it takes the size as final, so bytes appended to a
// growing file can be indexed as one more part from the last character boundary.
//
// A model of the second kind holds no bytes: it is a view of some of another model's lines, one
// after another, each with its own line end but the last (the text the filter shows). It keeps
// only the lines' numbers and reads their text from the other model as it is asked for, so that
// it costs a few bytes a line however long the lines are (see LineViewBuilder).

#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/encodings/encoding.h"
#include "platform/files/file_system.h"
#include "platform/text/encoding.h"

namespace pelora::text {

class TextModelBuilder;
class LineViewBuilder;
namespace detail {
struct LineView;
struct LineStore;
}  // namespace detail

class TextModel {
  public:
    static constexpr std::size_t kBlockBytes = platform::kIndexBlockBytes;
    static constexpr std::size_t kLineStride = platform::kLineStride;

    // Takes the bytes over as the text's storage and indexes them. Throws std::bad_alloc.
    // parts: how many parallel parts to scan (0: chosen from the size and the machine).
    static std::shared_ptr<const TextModel> fromBytes(platform::FileBytes bytes,
                                                      const Encoding& encoding, int parts = 0);
    // Text made in memory, sharing s's units (no copy).
    static std::shared_ptr<const TextModel> fromString(const QString& s, int parts = 0);
    // The text of base with bytes of whole characters added at its end, its index extended over
    // them alone; base stays as it was, so whoever reads it meanwhile reads on undisturbed. The
    // bytes go in place after base's where its storage has room to spare (the bytes of the
    // loader's read have: the mapping reserves room to grow), else into new storage with room.
    // A CR that ended base must not be followed by an LF here (their break would count twice).
    // Throws std::bad_alloc.
    static std::shared_ptr<const TextModel> appended(const std::shared_ptr<const TextModel>& base,
                                                     const char* bytes, std::size_t size);
    // The memory that appending this many bytes takes: the bytes, their index, and new storage
    // when this model's has no room for them.
    std::uint64_t memoryToAppend(std::size_t size) const;

    TextModel(const TextModel&) = delete;
    TextModel& operator=(const TextModel&) = delete;

    // A view holds no bytes: bytes() is empty, the encoding is its source's, and what is said
    // below of bytes (positionOfUnit, unitOfByte, startsCharacter, appended) is not for a view.
    const Encoding& encoding() const { return *m_encoding; }
    // The encoding was to be told from the bytes, and they are all ASCII so far: they read the same
    // in every encoding that could be chosen, and the first byte of 0x80 or more decides.
    bool undecided() const { return m_undecided; }
    Bytes bytes() const { return m_bytes; }

    // Whether this is a view of another model's lines (made by a LineViewBuilder).
    bool isView() const { return m_view != nullptr; }
    // A view's line `line`: its number in the model the view reads (its source).
    qsizetype sourceLine(qsizetype line) const;
    // The memory the model holds of its own, besides what it shares with a source: its bytes
    // and index, or a view's store of line numbers (shared with the views it grew from).
    std::uint64_t memoryHeld() const;

    // UTF-16 units of the whole text.
    qsizetype size() const { return m_units; }

    // Lines: CR LF, CR and LF each end one; the text after the last break is the last line
    // (empty when the text ends with a break), so an empty text has one empty line.
    qsizetype lineCount() const { return m_lineCount; }
    qsizetype lineStart(qsizetype line) const;
    // End of the line's characters, before its terminator.
    qsizetype lineEnd(qsizetype line) const;
    // Start of the next line, or size() for the last line.
    qsizetype lineNext(qsizetype line) const {
        return line + 1 < m_lineCount ? lineStart(line + 1) : m_units;
    }
    // The line holding pos (clamped to [0, size()]; a position on a terminator is its line's).
    qsizetype lineOf(qsizetype pos) const;

    // Units [from, to) of the text (clamped), exactly as the same range of the whole decode.
    QString text(qsizetype from, qsizetype to) const;
    // The same into out, which has room for to - from units (from <= to, both within size()).
    void decode(qsizetype from, qsizetype to, char16_t* out) const;

    // Where the character holding unit `unit` starts, and how many of its units come before
    // `unit` (0 but inside a surrogate pair).
    struct Position {
        std::size_t byte = 0;
        qsizetype unitsBefore = 0;
    };
    Position positionOfUnit(qsizetype unit) const;
    // The unit offset of a character boundary given as a byte offset.
    qsizetype unitOfByte(std::size_t byte) const;
    // Whether a character starts at this byte: the encoding tells from the bytes before it, or
    // else the index.
    bool startsCharacter(std::size_t byte) const;

  private:
    friend class TextModelBuilder;
    friend class LineViewBuilder;

    // A stretch of the bytes scanned as one; its line starts are relative to its first unit.
    struct Part {
        std::size_t byteStart = 0;
        std::size_t byteEnd = 0;
        qsizetype unitBase = 0;
        qsizetype firstLine = 1;  // the line that starts at starts[0]
        // The starts of the part's lines kLineStride apart, the first first; lines counts them all.
        LineStarts starts;
        std::uint64_t lines = 0;
        // While building: where the scan stopped and the units it passed, and, while the encoding
        // is being detected, the one it was scanned in (null: the model's).
        std::size_t pos = 0;
        std::uint64_t units = 0;
        const Encoding* scannedAs = nullptr;
        // While the encoding is being detected: what the part's bytes show, the EUC-JP and code
        // page 932 counts over [byteStart, japaneseEnd) when japaneseEnd is set.
        platform::EncodingEvidence evidence;
        std::size_t japaneseEnd = SIZE_MAX;
    };

    TextModel();
    // Scans part on from p.pos while before end, noting the blocks whose nominal start is at or
    // after fromNominal. False when the scan ended early (an ill-formed sequence, for an encoding
    // whose scan stops at one).
    bool scanRange(Part& p, std::size_t fromNominal, std::size_t end);
    // Scans the part again from its start, as the model's encoding.
    void rescan(Part& p);
    // Puts the scanned parts in place: each part ends where the next begins.
    void join();
    const Part& partOfLine(qsizetype line) const;
    // A view's look-ups (line_view.cpp): the starts of a block of its lines, found from the
    // source's index and kept for the thread's next look-ups.
    struct ViewLines;
    const ViewLines& viewLines(std::size_t block) const;
    qsizetype viewLineStart(qsizetype line) const;
    qsizetype viewLineEnd(qsizetype line) const;
    qsizetype viewLineOf(qsizetype pos) const;
    void viewDecode(qsizetype from, qsizetype to, char16_t* out) const;
    void viewDecodeSerial(qsizetype from, qsizetype to, char16_t* out) const;
    // For a view's reads of its source, which go forward a line at a time: decode(from, to), the
    // bytes found from where the last read ended (cursor) when that is near, not from the block.
    struct Cursor {
        std::size_t byte = 0;
        qsizetype unit = -1;  // none yet
    };
    void decodeOnFrom(qsizetype from, qsizetype to, char16_t* out, Cursor& cursor) const;
    // The start of the part's i-th line (its value in starts, flag included).
    quint32 startOf(const Part& p, std::size_t i) const;
    // Every start of the part's group g of lines, found from its checkpoint; the count.
    std::size_t expandGroup(const Part& p, std::size_t g, quint32* out) const;
    // The same, kept for the thread's next look-ups, which mostly fall in the same few groups.
    struct Group {
        std::uint64_t model = 0;
        const Part* part = nullptr;
        std::size_t index = 0;
        std::size_t count = 0;
        quint32 starts[kLineStride] = {};
    };
    const Group& group(const Part& p, std::size_t g) const;
    std::size_t blockByte(std::size_t k) const {
        return k * kBlockBytes + std::size_t(m_blocks[k] & 3);
    }
    qsizetype blockUnits(std::size_t k) const { return qsizetype(m_blocks[k] >> 2); }
    void decodeBytes(std::size_t from, std::size_t to, qsizetype units, char16_t* out) const;

    // The bytes' storage, shared by the models that extend one another; `used` bytes of it are
    // text, and only the latest model writes past them.
    struct Storage {
        platform::Buffer buffer;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };
    std::shared_ptr<Storage> m_storage;
    std::shared_ptr<platform::Buffer> m_startStore;  // the parts' slices of line starts
    // The stores of the models this one extends, which its first parts' slices lie in.
    std::vector<std::shared_ptr<platform::Buffer>> m_keep;
    QString m_string;  // the storage of text made in memory
    Bytes m_bytes;
    const Encoding* m_encoding = nullptr;
    std::uint64_t m_id = 0;  // unique among every model made, for the threads' group caches
    bool m_undecided = false;
    qsizetype m_units = 0;
    qsizetype m_lineCount = 1;
    // Per block k: the units before the first character boundary at or after k * kBlockBytes,
    // shifted left by 2, with that boundary's distance from the block start in the low bits.
    std::vector<std::uint64_t> m_blocks;
    // Per block k: what Encoding::blockState gives at k * kBlockBytes (m_bytes points at it).
    std::vector<std::uint8_t> m_blockStates;
    std::vector<Part> m_parts;
    std::shared_ptr<const detail::LineView> m_view;  // a view's lines, else null
};

// Builds a model while its file is read: each part is scanned on the thread that read it, where
// its bytes are still in the cache, and what was left between parts is scanned at the end.
class TextModelBuilder final : public platform::ReadObserver {
  public:
    // parts: how many parts to scan in when the bytes did not arrive in parts (0: chosen from
    // the size and the machine).
    explicit TextModelBuilder(const Encoding& encoding, int parts = 0);
    // A builder that chooses the encoding from the bytes, as platform::detectEncoding does: a
    // byte-order mark names UTF-8 or UTF-16; otherwise each part is indexed as UTF-8 while it is
    // checked (and as code page 932 instead once it has too many broken sequences for UTF-8),
    // the EUC-JP and code page 932 counts taken of the parts that are not UTF-8, and the choice
    // made from what all of them found. Only parts indexed in another encoding than the one
    // chosen are scanned again at the end. A part of ASCII bytes alone that holds an
    // ISO-2022-JP escape to another set is indexed as ISO-2022-JP from where its first escape
    // ends; when that is chosen, the parts not indexed so are scanned on from the part before.
    struct DetectEncoding {};
    explicit TextModelBuilder(DetectEncoding, int parts = 0);

    void begin(const char* data, std::size_t size) override;
    void arrived(std::size_t from, std::size_t to) override;
    // The model over bytes, the buffer the read filled; what did not arrive is scanned here.
    // Throws std::bad_alloc.
    std::shared_ptr<const TextModel> finish(platform::FileBytes bytes);

  private:
    friend class TextModel;
    void scanInParts(const char* data, std::size_t size);
    void arrivedDetecting(std::size_t from, std::size_t to);
    // Chooses the encoding from what the parts found and scans again what it changes.
    void settleEncoding();
    // Sizes the per-block tables for the model's bytes.
    void sizeBlocks(std::size_t size);

    std::shared_ptr<TextModel> m_model;
    int m_parts;
    bool m_detect = false;
    bool m_begun = false;
    std::mutex m_mutex;
    std::size_t m_arrivedBytes = 0;
    std::size_t m_storeBytes = 0;  // the size of the model's store of kept starts
};

// Makes views of a model's lines, one line at a time, in order (the filter's lines as they are
// found). Each view is a snapshot, immutable and safe to read on any thread while the builder
// goes on: the views made one after another share one store, in which only the builder writes,
// and only past what every view made so far reads. A line costs 4 bytes of that store, and each
// 64 lines 16 more (their first line's number and units); the units of the lines between are
// summed from the source's index when asked for, 64 at most. Adding lines is O(lines added).
// Not for use on two threads at once.
class LineViewBuilder {
  public:
    explicit LineViewBuilder(std::shared_ptr<const TextModel> source);
    ~LineViewBuilder();
    LineViewBuilder(LineViewBuilder&&) noexcept;
    LineViewBuilder& operator=(LineViewBuilder&&) noexcept;

    const std::shared_ptr<const TextModel>& source() const { return m_source; }
    // How many lines were added, and the source's number of the i-th one.
    qsizetype size() const { return m_lines; }
    qsizetype line(qsizetype i) const;

    // Adds the source's line `line`, after every line added before. Throws std::bad_alloc, or
    // std::length_error for 64 lines in a row that span more than 2^32 of the source's.
    void add(qsizetype line);
    // Keeps only the first `count` lines added. The views made before keep theirs: where they
    // read lines past count, the builder goes on in a store of its own, a copy of what stays.
    void truncate(qsizetype count);
    // The source grew at its end (grown is what TextModel::appended made of it): the lines
    // added stay, and the last one, were it the source's old last line, is as long as it is now.
    void sourceGrown(std::shared_ptr<const TextModel> grown);

    // A view of the lines added so far; null when there are none.
    std::shared_ptr<const TextModel> view() const;

  private:
    // The units of the source's line with its end, and its end's units.
    std::pair<qsizetype, qsizetype> lengthOf(qsizetype line) const;

    std::shared_ptr<const TextModel> m_source;
    std::shared_ptr<detail::LineStore> m_store;
    qsizetype m_lines = 0;
    qsizetype m_units = 0;    // of every line added, each with its end
    qsizetype m_lastEnd = 0;  // the units of the last line's end
};

}  // namespace pelora::text
