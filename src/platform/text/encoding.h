#pragma once

// What the text model needs of an encoding: walking whole characters over a byte range (counting
// their UTF-16 units and noting line breaks), finding a place to start from nearby bytes alone, and
// decoding a range. Offsets are byte offsets into the whole buffer; a range always starts on a
// character boundary. Implementations hold no state, so one object serves every thread.

#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelora::text {

struct Bytes {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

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
};

// Code page 932 as Windows maps it (the decoder in platform/encodings).
const Encoding& shiftJis();
// UTF-16 in the machine's byte order, unit for unit (lone surrogates stay): text made in memory.
const Encoding& utf16Native();
// UTF-8; ill-formed bytes give U+FFFD, one per maximal subpart.
const Encoding& utf8();
// UTF-8 whose bytes begin with the byte-order mark EF BB BF, which gives no unit.
const Encoding& utf8WithMark();
// UTF-16 in either byte order, after the byte-order mark its bytes begin with. An unpaired
// surrogate, or a last odd byte, gives U+FFFD.
const Encoding& utf16le();
const Encoding& utf16be();

namespace detail {
// UTF-8 whose scan ends at the first ill-formed sequence, before where it was asked to go: the
// model's detection checks a file as it indexes it. Only scan is of use.
const Encoding& utf8UntilFault();
}  // namespace detail

}  // namespace pelora::text
