#pragma once

// What the text model needs of an encoding: walking whole characters over a byte range (counting
// their UTF-16 units and noting line breaks), finding a place to start from nearby bytes alone, and
// decoding a range. Offsets are byte offsets into the whole buffer; a range always starts on a
// character boundary. Implementations hold no state, so one object serves every thread; an
// encoding whose bytes read as escapes before them say (ISO-2022-JP) finds what they said from
// the bytes, helped by what the model keeps per block (Bytes::blockStates).

#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pelora::text {

struct Bytes {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    // When the bytes are a model's: per kBlockStateBytes of them, what Encoding::blockState gave
    // at the block's start, so that a look back for an escape stops there. Null: look back as far
    // as need be.
    const std::uint8_t* blockStates = nullptr;
};
inline constexpr std::size_t kBlockStateBytes = 4096;

// One part's line starts: kept in a slice of a store set aside before the scan, so that a scan on
// a reading thread allocates nothing (an allocation there stalls every other thread's page
// faults), and moved to a vector of their own only should the slice fill up.
class LineStarts {
  public:
    void setSlice(quint32* slice, std::size_t capacity) {
        m_slice = slice;
        m_capacity = capacity;
    }
    void push(quint32 v) {
        if (m_vector.empty() && m_size < m_capacity) {
            m_slice[m_size++] = v;
            return;
        }
        if (m_vector.empty()) m_vector.assign(m_slice, m_slice + m_size);
        m_vector.push_back(v);
        ++m_size;
    }
    std::size_t size() const { return m_size; }
    // Empty again, keeping the slice.
    void clear() {
        m_size = 0;
        m_vector.clear();
    }
    const quint32* begin() const { return m_vector.empty() ? m_slice : m_vector.data(); }
    const quint32* end() const { return begin() + m_size; }
    quint32 operator[](std::size_t i) const { return begin()[i]; }

  private:
    quint32* m_slice = nullptr;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
    std::vector<quint32> m_vector;
};

// Line starts found by a scan, as UTF-16 unit offsets relative to the scanned part's first unit.
// Bit 31 marks a start that follows CR LF (its line's terminator is two units long). With a
// count, every start is counted there but only the first of every strideMask + 1 is kept (the
// model's checkpoints), and none from the limit-th on.
struct LineSink {
    static constexpr quint32 kAfterCrLf = 0x80000000u;
    LineStarts* starts = nullptr;
    std::uint64_t* count = nullptr;
    std::uint64_t strideMask = 0;
    std::uint64_t limit = UINT64_MAX;
    void add(std::uint64_t unit, bool afterCrLf) const {
        if (count) {
            const std::uint64_t n = (*count)++;
            if ((n & strideMask) != 0 || n >= limit) return;
        }
        starts->push(quint32(unit) | (afterCrLf ? kAfterCrLf : 0u));
    }
};

class Encoding {
  public:
    virtual ~Encoding() = default;

    // The name shown to a person ("Shift_JIS").
    virtual QString name() const = 0;
    // The most UTF-16 units a range of this many bytes can give.
    virtual std::size_t maxUnits(std::size_t bytes) const = 0;
    // A character boundary in (at, limit] found from the bytes near `at` alone, or kNoSyncPoint
    // when the bytes there cannot tell. Parallel scans start at such points.
    static constexpr std::size_t kNoSyncPoint = SIZE_MAX;
    virtual std::size_t syncPoint(const Bytes& b, std::size_t at, std::size_t limit) const = 0;
    // Walks whole characters from the boundary `from` while before `to`; returns where it stopped
    // (a boundary: `to`, or just past it when a character straddles `to`). Adds the units passed to
    // *units; with lines, adds the start of every line that begins after a break passed (CR LF, CR
    // or LF; a CR is a break only when no LF follows), counted in the same units.
    virtual std::size_t scan(const Bytes& b, std::size_t from, std::size_t to, std::uint64_t* units,
                             const LineSink* lines) const = 0;
    // Walks whole characters from the boundary `from` while the units passed stay within want;
    // returns the boundary reached and sets *taken (below want only when the next character would
    // pass it, or at the end of the bytes).
    virtual std::size_t walkUnits(const Bytes& b, std::size_t from, std::uint64_t want,
                                  std::uint64_t* taken) const = 0;
    // Decodes the boundaries [from, to) into out, which has room for exactly the units they give
    // (no more is written); returns the units written.
    virtual std::size_t decode(const Bytes& b, std::size_t from, std::size_t to, char16_t* out,
                               std::size_t room) const = 0;

    // Whether byte k starts a character, told from the bytes before it: nullopt when those within
    // reach cannot tell (a long run of bytes each of which may begin or end a character).
    std::optional<bool> startsCharacter(const Bytes& b, std::size_t k) const;
    // The bytes at the end of b that make a character still unfinished: bytes after them may
    // complete it or change what it is. b starts on a character boundary, past any mark.
    virtual std::size_t unfinishedTail(const Bytes& b) const = 0;
    // The longest prefix of b that no later byte can change: b without its unfinished tail, and
    // without a CR that then ends it (with an LF after it, the two are one break). As given here,
    // for encodings whose CR is the one byte 0x0D.
    virtual std::size_t settledLength(const Bytes& b) const;
    // The same for bytes b that follow the bytes `before` (a text that starts on a boundary and
    // ends on one), as an encoding whose bytes read as earlier escapes say needs them.
    virtual std::size_t settledLengthAfter(const Bytes& before, const Bytes& b) const;

    // Searching the stored bytes instead of the decoded units: the one byte sequence that gives
    // unit c, written to out (room for kMostSpelledBytes), and its length; 0 when c has none or
    // more than one, or when this encoding's bytes are not searched as such.
    static constexpr int kMostSpelledBytes = 4;
    virtual int spell(char16_t c, unsigned char* out) const;
    // For an encoding whose bytes read as escapes before them say: what they have said at the
    // byte offset `at` (any offset), which the model keeps for every multiple of
    // kBlockStateBytes, each found after the one before it. 0 for the others.
    virtual std::uint8_t blockState(const Bytes& b, std::size_t at) const;

    // How often a byte turns up in text of this encoding, roughly (higher: more often), so that a
    // search looks first for the rarest bytes of what it seeks.
    virtual int byteCommonness(unsigned char c) const;
};

// Code page 932 as Windows maps it (the decoder in platform/encodings).
const Encoding& shiftJis();
// EUC-JP as the Encoding Standard decodes it, JIS X 0212 included.
const Encoding& eucJp();
// ISO-2022-JP as the Encoding Standard decodes it. Its bytes are not searched as such: a
// character's bytes depend on the escape before them.
const Encoding& iso2022Jp();
// UTF-16 in the machine's byte order, unit for unit (lone surrogates stay): text made in memory.
const Encoding& utf16Native();
// UTF-8; ill-formed bytes give U+FFFD, one per maximal subpart.
const Encoding& utf8();
// UTF-8 whose bytes may begin with the byte-order mark EF BB BF, which then gives no unit.
const Encoding& utf8WithMark();
// UTF-16 in either byte order, after the byte-order mark its bytes may begin with. An unpaired
// surrogate, or a last odd byte, gives U+FFFD.
const Encoding& utf16le();
const Encoding& utf16be();

// Text all ASCII so far whose encoding is still to be told from the bytes to come: read as code
// page 932 (ASCII reads the same in every encoding that may be chosen), except that a tail any
// of them could still finish is unfinished.
const Encoding& undecided();

// What a person can choose to read a file in, in the order offered.
enum class Choice { ShiftJis, Utf8, Utf16LE, Utf16BE, EucJp, Iso2022Jp };
inline constexpr Choice kChoices[] = {Choice::ShiftJis, Choice::Utf8,  Choice::Utf16LE,
                                      Choice::Utf16BE,  Choice::EucJp, Choice::Iso2022Jp};
// The encoding chosen, which skips a byte-order mark of its own at the start of the bytes.
const Encoding& encodingOf(Choice c);
// The names offered: "Shift_JIS", "UTF-8", "UTF-16LE", "UTF-16BE", "EUC-JP", "ISO-2022-JP", the
// names of the encodings themselves; the choice a name given on the command line stands for, in
// any case.
QString choiceName(Choice c);
std::optional<Choice> choiceNamed(QStringView name);

namespace detail {
// UTF-8 whose scan ends at the first ill-formed sequence, before where it was asked to go: the
// model's detection checks a file as it indexes it. Only scan is of use.
const Encoding& utf8UntilFault();
}  // namespace detail

}  // namespace pelora::text
