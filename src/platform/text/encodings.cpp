/*
 * Teaches the text model to walk, decode and search text in the Japanese encodings and in native
 * UTF-16, behind the stateless Encoding interface. The three Japanese classes adapt the platform
 * decoders: they pass on pointers, bounds and a line callback, and add the boundary rules the
 * decoders do not give. Text still being read goes through Undecided, which reads as code page 932
 * but weighs the bytes before saying how many are settled. Scans, walks and decodes must start on
 * a character boundary, which syncPoint or an earlier walk supplies. Each encoding is a single
 * shared object made on first use, and a person's choice is turned into one of them at the end.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/encodings/cp932.h"
#include "platform/encodings/encoding.h"
#include "platform/encodings/eucjp.h"
#include "platform/encodings/iso2022jp.h"
#include "platform/text/encoding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelora::text {

namespace {
// How far back startsCharacter looks for a byte that ends a character.
constexpr std::size_t kSyncReach = 64;
}  // namespace

// Tries the cheap test on the byte before k first, then walks forward from a known boundary and
// sees whether the walk lands on k. With the Shift_JIS bytes 82 A0 and k = 1, the byte 82 may
// lead, so the scan starts at 0 and stops at 2: the answer is false.
std::optional<bool> Encoding::startsCharacter(const Bytes& b, std::size_t k) const {
    if (k == 0) return true;
    // Most often the byte before tells at once (in code page 932: it cannot lead).
    if (syncPoint(b, k - 1, k) == k) return true;
    const std::size_t from = k > kSyncReach ? k - kSyncReach : 0;
    // Offset 0 is a boundary by definition, so only a window that starts inside the text has to
    // look for one. For k = 100 the window starts at 36.
    const std::size_t sync = from == 0 ? 0 : syncPoint(b, from, k);
    if (sync == kNoSyncPoint) return std::nullopt;
    if (sync == k) return true;
    std::uint64_t units = 0;
    // A scan stops at k or, when a character straddles it, just past it, so equality is the whole
    // test. The units counted are not used.
    return scan(b, sync, k, &units, nullptr) == k;
}

// The tail comes off first and the CR test looks at what is left. In Shift_JIS, "a", CR, 82 has a
// tail of 1, which leaves 2 bytes, and dropping the CR gives 1. Empty input gives 0.
std::size_t Encoding::settledLength(const Bytes& b) const {
    std::size_t whole = b.size - unfinishedTail(b);
    if (whole > 0 && b.data[whole - 1] == '\r') --whole;
    return whole;
}

// Ignoring the bytes before is right only where a byte's meaning does not depend on earlier
// escapes; Iso2022Jp overrides this.
std::size_t Encoding::settledLengthAfter(const Bytes&, const Bytes& b) const {
    return settledLength(b);
}

int Encoding::spell(char16_t, unsigned char*) const { return 0; }

std::uint8_t Encoding::blockState(const Bytes&, std::size_t) const { return 0; }

// Only the order of the values counts. In "Q7" the letter (130) ranks as rarer than the digit
// (250), so a search would look for the letter first.
int Encoding::byteCommonness(unsigned char c) const {
    if (c == ' ' || (c >= '0' && c <= '9')) return 250;
    if (c >= 'a' && c <= 'z') return 180;
    if (c >= 'A' && c <= 'Z') return 130;
    return 150;
}

namespace {

using platform::isCp932Lead;

// Every UTF-16 unit code page 932 gives, with the bytes that give it: one byte in the low half, or
// lead << 8 | trail; kNone: none, kMany: more than one sequence (the NEC and IBM rows repeat some
// characters), so the bytes cannot be searched; kNul: the byte 0, kept apart from kNone.
constexpr std::uint16_t kNone = 0;
// Cannot be mistaken for a pair, since the trails tried below stop at FC.
constexpr std::uint16_t kMany = 0xFFFF;
// Cannot be mistaken for a spelling either: single bytes stay below 0x100, and a pair's low half
// is at least 0x40.
constexpr std::uint16_t kNul = 0x100;

// Inverts the decoder by running each single byte and each possible pair through it once. The
// table has 65536 entries, one per UTF-16 unit, and is built on the first call; the language makes
// that safe when several threads call at once.
const std::vector<std::uint16_t>& cp932Spellings() {
    static const std::vector<std::uint16_t> table = [] {
        std::vector<std::uint16_t> t(0x10000, kNone);
        auto note = [&](char16_t unit, std::uint16_t bytes) {
            if (unit == 0xFFFD) return;  // what undecodable bytes give, in many forms
            // The first sequence to give a unit is stored, and a second one turns the entry into
            // kMany for good, because kMany is not kNone either.
            t[unit] = t[unit] == kNone ? bytes : kMany;
        };
        // Room for two units, as a lead and a trail that do not form a character can decode
        // separately. The tests for a result of 1 keep such pairs out of the table.
        char16_t out[2];
        for (unsigned b = 0; b < 0x100; ++b) {
            const char one = char(b);
            if (!isCp932Lead(b) && platform::decodeCp932Into(&one, 1, out) == 1)
                note(out[0], std::uint16_t(b == 0 ? kNul : b));
        }
        for (unsigned lead = 0; lead < 0x100; ++lead) {
            if (!isCp932Lead(lead)) continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F) continue;
                const char pair[2] = {char(lead), char(trail)};
                if (platform::decodeCp932Into(pair, 2, out) == 1)
                    note(out[0], std::uint16_t(lead << 8 | trail));
            }
        }
        return t;
    }();
    return table;
}

// Where a character ends that starts at data[at] (at < size), or size + 1 when its rest is
// still to come.
std::size_t cp932CharEnd(const unsigned char* data, std::size_t at, std::size_t size) {
    if (!isCp932Lead(data[at])) return at + 1;
    if (at + 1 == size) return size + 1;
    const unsigned char next = data[at + 1];
    // A byte from 80 up is taken in by the lead whether or not the pair is assigned, so the
    // decoder need not be asked.
    if (next >= 0x80) return at + 2;
    // A lead and an ASCII byte are one character only when the pair is assigned: the decoder says.
    char16_t out[2];
    const char pair[2] = {static_cast<char>(data[at]), static_cast<char>(next)};
    return platform::decodeCp932Into(pair, 2, out) == 1 ? at + 2 : at + 1;
}

// Adapts the code page 932 decoder. Each character gives one unit whether it takes one byte or
// two, so the byte count bounds the units and a count of characters serves as a count of units.
class ShiftJis final : public Encoding {
  public:
    QString name() const override { return QStringLiteral("Shift_JIS"); }
    std::size_t maxUnits(std::size_t bytes) const override { return bytes; }

    // A byte that cannot be a lead byte always ends a character: it is one on its own or the
    // trail of a pair.
    std::size_t syncPoint(const Bytes& b, std::size_t at, std::size_t limit) const override {
        for (std::size_t i = at; i < limit; ++i) {
            if (!isCp932Lead(b.data[i])) return i + 1;
        }
        return kNoSyncPoint;
    }

    std::size_t scan(const Bytes& b, std::size_t from, std::size_t to, std::uint64_t* units,
                     const LineSink* lines) const override {
        // A lambda without captures converts to the plain function pointer the decoder takes, and
        // the sink travels as its untyped argument. The const_cast below only fits that argument's
        // type: the callback casts it back to const before use.
        auto onLine = [](void* sink, std::uint64_t unit, bool afterCrLf) {
            static_cast<const LineSink*>(sink)->add(unit, afterCrLf);
        };
        return platform::scanCp932(reinterpret_cast<const char*>(b.data), b.size, from, to, units,
                                   lines ? +onLine : nullptr, const_cast<LineSink*>(lines));
    }

    std::size_t walkUnits(const Bytes& b, std::size_t from, std::uint64_t want,
                          std::uint64_t* taken) const override {
        std::size_t chars = 0;
        const std::size_t end = platform::walkCp932(
            reinterpret_cast<const char*>(b.data), b.size, from, b.size,
            static_cast<std::size_t>(std::min<std::uint64_t>(want, SIZE_MAX)), &chars);
        *taken = chars;
        return end;
    }

    std::size_t decode(const Bytes& b, std::size_t from, std::size_t to, char16_t* out,
                       std::size_t room) const override {
        // The decoder sees the range alone, so `to` has to be a boundary too: cutting a pair in
        // half would decode its lead without the trail.
        return platform::decodeCp932Bounded(reinterpret_cast<const char*>(b.data) + from, to - from,
                                            out, room);
    }

    std::size_t unfinishedTail(const Bytes& b) const override {
        // A byte below 0x40 never trails a lead byte, so characters start right after the last
        // one; only the bytes after it need walking.
        std::size_t at = b.size;
        while (at > 0 && b.data[at - 1] >= 0x40) --at;
        // Walks forward because a byte from 40 up may be a trail or a character of its own, which
        // only the bytes before it settle. For 82 A0 82 the walk goes from 0 to 2, then gets 4,
        // past the size of 3, so one byte is unfinished.
        while (at < b.size) {
            const std::size_t end = cp932CharEnd(b.data, at, b.size);
            if (end > b.size) return b.size - at;
            at = end;
        }
        return 0;
    }

    // Every character a query can hold has one spelling in bytes, and where characters begin
    // depends on the bytes' classes alone.
    int spell(char16_t c, unsigned char* out) const override {
        const std::uint16_t s = cp932Spellings()[c];
        // Both cases give 0, which tells a caller not to search the bytes. Searching for one
        // spelling of a repeated character would miss the others.
        if (s == kNone || s == kMany) return 0;
        if (s == kNul) {
            out[0] = 0;
            return 1;
        }
        if (s < 0x100) {
            out[0] = static_cast<unsigned char>(s);
            return 1;
        }
        // Undoes lead << 8 | trail: hiragana U+3042 is stored as 0x82A0 and comes out as 82, A0.
        out[0] = static_cast<unsigned char>(s >> 8);
        out[1] = static_cast<unsigned char>(s & 0xFF);
        return 2;
    }

    // Ranks the trail of a kana below its lead: of 82 A0 the first scores 200 and the second 100,
    // so a search would look for A0. Letters keep their general values even though they can also
    // be trails.
    int byteCommonness(unsigned char c) const override {
        if (c >= 0x81 && c <= 0x83) return 200;  // the leads of kana, symbols, full-width letters
        if (c < 0x40 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c > 0xFC)
            return Encoding::byteCommonness(c);
        return 100;  // other leads and trail bytes are spread thinly
    }
};

// Adapts the EUC-JP decoder. It keeps the default spell, so its bytes are not searched, and the
// default settledLength, as a CR here is the one byte 0D.
class EucJp final : public Encoding {
  public:
    QString name() const override { return QStringLiteral("EUC-JP"); }
    std::size_t maxUnits(std::size_t bytes) const override { return bytes; }

    // No sequence takes an ASCII byte in, so the places before and after one are boundaries.
    std::size_t syncPoint(const Bytes& b, std::size_t at, std::size_t limit) const override {
        for (std::size_t i = at; i < limit; ++i) {
            // For A4 A2 41 from 0, A4 is followed by a high byte, but A2 has an ASCII byte after
            // it, so the answer is 2. The size test keeps the look ahead inside the bytes.
            if (b.data[i] < 0x80 || (i + 1 < b.size && b.data[i + 1] < 0x80)) return i + 1;
        }
        return kNoSyncPoint;
    }

    std::size_t scan(const Bytes& b, std::size_t from, std::size_t to, std::uint64_t* units,
                     const LineSink* lines) const override {
        auto onLine = [](void* sink, std::uint64_t unit, bool afterCrLf) {
            static_cast<const LineSink*>(sink)->add(unit, afterCrLf);
        };
        return platform::scanEucJp(charsOf(b), b.size, from, to, units, lines ? +onLine : nullptr,
                                   const_cast<LineSink*>(lines));
    }

    std::size_t walkUnits(const Bytes& b, std::size_t from, std::uint64_t want,
                          std::uint64_t* taken) const override {
        return platform::walkEucJp(charsOf(b), b.size, from, want, taken);
    }

    std::size_t decode(const Bytes& b, std::size_t from, std::size_t to, char16_t* out,
                       std::size_t room) const override {
        return platform::decodeEucJpBounded(charsOf(b) + from, to - from, out, room);
    }

    std::size_t unfinishedTail(const Bytes& b) const override {
        return platform::eucJpUnfinishedTail(charsOf(b), b.size);
    }

  private:
    static const char* charsOf(const Bytes& b) { return reinterpret_cast<const char*>(b.data); }
};

// The same bytes mean different things after different escapes: 24 22 is two ASCII characters, or
// one kana after ESC $ B. So the calls that start inside the text also need the set in force
// there, found by looking back with the help of the block states.
class Iso2022Jp final : public Encoding {
  public:
    QString name() const override { return QStringLiteral("ISO-2022-JP"); }
    std::size_t maxUnits(std::size_t bytes) const override { return bytes; }

    // The end of a well-formed escape is a boundary, and what it chose holds there.
    std::size_t syncPoint(const Bytes& b, std::size_t at, std::size_t limit) const override {
        const std::size_t end = platform::iso2022JpEscapeEnd(charsOf(b), b.size, at, limit);
        // The decoder's own "not found" is put in this interface's terms.
        return end == SIZE_MAX ? kNoSyncPoint : end;
    }

    std::size_t scan(const Bytes& b, std::size_t from, std::size_t to, std::uint64_t* units,
                     const LineSink* lines) const override {
        auto onLine = [](void* sink, std::uint64_t unit, bool afterCrLf) {
            static_cast<const LineSink*>(sink)->add(unit, afterCrLf);
        };
        return platform::scanIso2022Jp(charsOf(b), b.size, from, to, b.blockStates,
                                       kBlockStateBytes, units, lines ? +onLine : nullptr,
                                       const_cast<LineSink*>(lines));
    }

    std::size_t walkUnits(const Bytes& b, std::size_t from, std::uint64_t want,
                          std::uint64_t* taken) const override {
        return platform::walkIso2022Jp(charsOf(b), b.size, from, startAt(b, from), want, taken);
    }

    std::size_t decode(const Bytes& b, std::size_t from, std::size_t to, char16_t* out,
                       std::size_t room) const override {
        // The set is looked up in the whole of b before the range is cut out, since the cut range
        // no longer shows the escapes before it.
        return platform::decodeIso2022JpBounded(charsOf(b) + from, to - from, startAt(b, from), out,
                                                room);
    }

    std::size_t unfinishedTail(const Bytes& b) const override {
        return platform::iso2022JpUnfinishedTail(charsOf(b), b.size);
    }

    // Starts from the default state, as for bytes with nothing before them; settledLengthAfter
    // starts from what the earlier bytes left in force.
    std::size_t settledLength(const Bytes& b) const override { return settled(b, {}); }
    std::size_t settledLengthAfter(const Bytes& before, const Bytes& b) const override {
        return settled(b, startAt(before, before.size));
    }

    std::uint8_t blockState(const Bytes& b, std::size_t at) const override {
        // The set is kept as one byte per block, so its values must fit in eight bits.
        return std::uint8_t(
            platform::iso2022JpSetAt(charsOf(b), at, b.blockStates, kBlockStateBytes));
    }

  private:
    static const char* charsOf(const Bytes& b) { return reinterpret_cast<const char*>(b.data); }
    static platform::Iso2022JpStart startAt(const Bytes& b, std::size_t at) {
        return platform::iso2022JpStartAt(charsOf(b), at, b.blockStates, kBlockStateBytes);
    }

    // Also held back: a CR read as one, before the escape that may come between it and an LF.
    static std::size_t settled(const Bytes& b, platform::Iso2022JpStart start) {
        const std::size_t whole =
            b.size - platform::iso2022JpUnfinishedTail(charsOf(b), b.size, start);
        const auto asAscii = [&](std::size_t at) {
            const platform::Iso2022JpSet in = platform::iso2022JpSetFrom(charsOf(b), at, start.set);
            return in == platform::Iso2022JpSet::Ascii || in == platform::Iso2022JpSet::Roman;
        };
        if (whole > 0 && b.data[whole - 1] == '\r' && asAscii(whole - 1)) return whole - 1;
        // Looks for a CR with a three-byte escape after it, right at the end. For "ab", CR, ESC (
        // B, whole is 6, the CR is at 2 and the result is 2: an LF arriving next would make a
        // single break with that CR.
        if (whole >= 4 && b.data[whole - 4] == '\r' &&
            platform::iso2022JpEscapeEnd(charsOf(b), whole, whole - 1, whole) == whole &&
            asAscii(whole - 4))
            return whole - 4;
        return whole;
    }
};

// Hands reading, searching and decoding to shiftJis(), and does its own work only in deciding how
// many bytes can no longer change.
class Undecided final : public Encoding {
  public:
    QString name() const override { return as().name(); }
    std::size_t maxUnits(std::size_t bytes) const override { return as().maxUnits(bytes); }
    std::size_t syncPoint(const Bytes& b, std::size_t at, std::size_t limit) const override {
        return as().syncPoint(b, at, limit);
    }
    std::size_t scan(const Bytes& b, std::size_t from, std::size_t to, std::uint64_t* units,
                     const LineSink* lines) const override {
        return as().scan(b, from, to, units, lines);
    }
    std::size_t walkUnits(const Bytes& b, std::size_t from, std::uint64_t want,
                          std::uint64_t* taken) const override {
        return as().walkUnits(b, from, want, taken);
    }
    std::size_t decode(const Bytes& b, std::size_t from, std::size_t to, char16_t* out,
                       std::size_t room) const override {
        return as().decode(b, from, to, out, room);
    }
    // What any of the encodings that may be chosen could still finish.
    std::size_t unfinishedTail(const Bytes& b) const override {
        // Takes the longest tail, since dropping fewer bytes could cut a character in whichever
        // encoding is chosen later.
        return std::max({shiftJis().unfinishedTail(b), utf8().unfinishedTail(b),
                         eucJp().unfinishedTail(b), iso2022Jp().unfinishedTail(b)});
    }
    // The bytes before that tail choose the encoding (the ASCII text before them weighs nothing),
    // each encoding weighed without what it would leave unfinished, and the one chosen says what
    // of them all is settled.
    std::size_t settledLength(const Bytes& b) const override {
        const auto* chars = reinterpret_cast<const char*>(b.data);
        const std::size_t head = b.size - unfinishedTail(b);
        // The evidence stops before UTF-8's own tail, so that a sequence cut off by the end of the
        // data does not count as a fault.
        platform::EncodingEvidence e =
            platform::gatherEvidence(chars, b.size - utf8().unfinishedTail(b));
        bool eightBit = false;
        // Looks only at the head: a high byte in the tail may belong to a character that is still
        // incomplete and so decides nothing yet.
        for (std::size_t i = 0; i < head && !eightBit; ++i) eightBit = b.data[i] >= 0x80;
        if (!eightBit) {
            if (platform::holdsIso2022JpShift(chars, b.size, 0, head))
                return iso2022Jp().settledLength(b);
            // No high byte and no shift, so the choice stays open and only the head counts. The
            // default measures the tail of that shorter run afresh and drops a final CR: "abc"
            // followed by a lone E3 settles at 3.
            return Encoding::settledLength({b.data, head});
        }
        if (platform::chooseEncoding(e).encoding == platform::TextEncoding::Utf8)
            return utf8().settledLength(b);
        // One fault more than is tolerated keeps the second call to chooseEncoding from answering
        // UTF-8 again.
        e.utf8Faults = platform::kUtf8FaultsTolerated + 1;  // not UTF-8, as found
        // Two separate runs, because the two encodings can leave different numbers of bytes
        // unfinished. Each fault count is taken from the run that left out that encoding's own
        // tail; a shared run could charge one of them for a character that is merely cut short.
        platform::EncodingEvidence asEucJp, asShiftJis;
        platform::gatherJapaneseEvidence(chars, b.size - eucJp().unfinishedTail(b), asEucJp);
        platform::gatherJapaneseEvidence(chars, b.size - shiftJis().unfinishedTail(b), asShiftJis);
        e.eucJpFaults = asEucJp.eucJpFaults;
        e.cp932Faults = asShiftJis.cp932Faults;
        return platform::chooseEncoding(e).encoding == platform::TextEncoding::EucJp
                   ? eucJp().settledLength(b)
                   : shiftJis().settledLength(b);
    }
    int spell(char16_t c, unsigned char* out) const override { return as().spell(c, out); }
    int byteCommonness(unsigned char c) const override { return as().byteCommonness(c); }

  private:
    static const Encoding& as() { return shiftJis(); }
};

// Works on text already held as units, so offsets are simply halved or doubled. It takes b.data to
// be aligned for char16_t, as the units are read in place.
class Utf16Native final : public Encoding {
  public:
    QString name() const override { return QStringLiteral("UTF-16"); }
    std::size_t maxUnits(std::size_t bytes) const override { return bytes / 2; }

    // Every unit is decoded on its own, so every even offset is a boundary.
    std::size_t syncPoint(const Bytes&, std::size_t at, std::size_t limit) const override {
        // The result must lie beyond `at`, even when `at` is a boundary itself: 3 gives 4, and 4
        // gives 6.
        const std::size_t next = (at / 2 + 1) * 2;
        return next <= limit ? next : kNoSyncPoint;
    }

    std::size_t scan(const Bytes& b, std::size_t from, std::size_t to, std::uint64_t* units,
                     const LineSink* lines) const override {
        // Rounds down to whole units, so a last odd byte is never read; an empty range returns
        // `from` and adds nothing.
        to = std::min(to, b.size & ~std::size_t{1});
        if (to <= from) return from;
        const char16_t* d = unitsOf(b);
        const std::size_t first = from / 2;
        const std::size_t last = to / 2;
        const std::size_t n = b.size / 2;
        if (lines) {
            // May wrap below zero, which unsigned arithmetic undoes when i is added. With *units =
            // 0 and first = 50, a break at i = 52 gives 0 - 50 + 52 + 1 = 3.
            const std::uint64_t base = *units - first;
            // Looks past both ends of the range on purpose. An LF checks the unit before it even
            // when that belongs to the previous part, and a CR checks the next unit against the
            // whole buffer. A CR LF split between two parts is thus counted once, by the part that
            // holds the LF.
            auto hit = [&](std::size_t i) {
                if (d[i] == u'\n') {
                    lines->add(base + i + 1, i > 0 && d[i - 1] == u'\r');
                } else if (i + 1 >= n || d[i + 1] != u'\n') {
                    lines->add(base + i + 1, false);
                }
            };
            std::size_t i = first;
#if defined(__SSE2__)
            const __m128i lf = _mm_set1_epi16(u'\n');
            const __m128i cr = _mm_set1_epi16(u'\r');
            for (; i + 8 <= last; i += 8) {
                __m128i v;
                // memcpy makes the load legal at any alignment.
                std::memcpy(&v, d + i, sizeof v);
                unsigned mask = unsigned(_mm_movemask_epi8(
                    _mm_or_si128(_mm_cmpeq_epi16(v, lf), _mm_cmpeq_epi16(v, cr))));
                while (mask) {
                    // An LF in unit 3 of the eight sets mask bits 6 and 7; the lowest is 6, and
                    // half of that is the unit's index. The loop condition matters, as
                    // __builtin_ctz is undefined for 0.
                    const int bit = __builtin_ctz(mask);
                    hit(i + std::size_t(bit) / 2);
                    mask &= ~(3u << bit);  // each unit sets two mask bits
                }
            }
#endif
            // Takes the up to seven units left over, or the whole range where SSE2 is absent.
            for (; i < last; ++i) {
                if (d[i] == u'\n' || d[i] == u'\r') hit(i);
            }
        }
        *units += last - first;
        return to;
    }

    std::size_t walkUnits(const Bytes& b, std::size_t from, std::uint64_t want,
                          std::uint64_t* taken) const override {
        // `from` must not lie past the end, or the subtraction wraps to a huge count. A last odd
        // byte is rounded away.
        const std::size_t avail = (b.size - from) / 2;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(want, avail));
        *taken = n;
        return from + 2 * n;
    }

    std::size_t decode(const Bytes& b, std::size_t from, std::size_t to, char16_t* out,
                       std::size_t room) const override {
        const std::size_t n = std::min(room, (to - from) / 2);
        std::memcpy(out, b.data + from, n * 2);
        return n;
    }

    // Unit for unit, so only a last odd byte is unfinished; such text is never appended to.
    std::size_t unfinishedTail(const Bytes& b) const override { return b.size % 2; }
    // The default would test the last byte for 0D, which can be half of another unit:
    // little-endian U+0D05 ends in it. A final CR is not held back here.
    std::size_t settledLength(const Bytes& b) const override { return b.size - b.size % 2; }

  private:
    static const char16_t* unitsOf(const Bytes& b) {
        return reinterpret_cast<const char16_t*>(b.data);
    }
};

}  // namespace

// This accessor and those like it hand out one const object that lives as long as the program, so
// callers may keep the reference and compare addresses.
const Encoding& shiftJis() {
    static const ShiftJis e;
    return e;
}

const Encoding& eucJp() {
    static const EucJp e;
    return e;
}

const Encoding& iso2022Jp() {
    static const Iso2022Jp e;
    return e;
}

const Encoding& undecided() {
    static const Undecided e;
    return e;
}

const Encoding& utf16Native() {
    static const Utf16Native e;
    return e;
}

const Encoding& encodingOf(Choice c) {
    switch (c) {
        case Choice::Utf8:
            // The variant that skips a mark, so a file's leading EF BB BF does not show up as a
            // character.
            return utf8WithMark();
        case Choice::Utf16LE:
            return utf16le();
        case Choice::Utf16BE:
            return utf16be();
        case Choice::EucJp:
            return eucJp();
        case Choice::Iso2022Jp:
            return iso2022Jp();
        // Leaves the switch for the return below, which also gives any value outside the enum an
        // encoding.
        case Choice::ShiftJis:
            break;
    }
    return shiftJis();
}

QString choiceName(Choice c) { return encodingOf(c).name(); }

// Compares the full name, ignoring case: "shift_jis" is found, "sjis" gives nullopt. Only the
// choices listed in kChoices can be found, so a new one has to be added there as well as in
// encodingOf.
std::optional<Choice> choiceNamed(QStringView name) {
    for (const Choice c : kChoices)
        if (name.compare(choiceName(c), Qt::CaseInsensitive) == 0) return c;
    return std::nullopt;
}

}  // namespace pelora::text
