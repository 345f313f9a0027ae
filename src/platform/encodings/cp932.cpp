#include "cp932.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/encodings/ascii_widen.h"
#include "platform/encodings/line_breaks.h"
#include "platform/threads/parallel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelora::platform {
namespace {

#include "cp932_table.inc"

constexpr unsigned kTrailFirst = 0x40;
constexpr unsigned kTrailSpan = 0xFC - kTrailFirst + 1;
static_assert(sizeof kCp932Double / sizeof kCp932Double[0] == 60 * kTrailSpan);

constexpr bool isLeadByte(unsigned b) { return isCp932Lead(b); }
constexpr bool isTrailByte(unsigned b) { return b - kTrailFirst < kTrailSpan && b != 0x7F; }

// What a byte gives on its own: iconv's mapping, except that 0x80 stands for U+0080 as it does
// on Windows instead of being refused.
constexpr std::array<char16_t, 256> kSingle = [] {
    std::array<char16_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        t[b] = kCp932Single[b];
    }
    t[0x80] = u'\u0080';
    return t;
}();

// The double-byte table widened to a full row of 256 per first byte, so that one load answers
// both "is this a pair" and "what does it map to": pairs[rowStart[first] + second] is the unit
// for a lead byte and the byte after it, or 0 when the two bytes are not one character. A lead
// byte always takes a non-ASCII byte after it (U+FFFD when the two are unassigned or the second
// cannot trail), but an ASCII byte only when the two form an assigned character: otherwise the
// lead alone gives U+FFFD and the ASCII byte is decoded on its own, so a stray lead byte never
// swallows the "@", quote or digit after it. Either way the character ends after the second
// byte, so where characters begin depends on the byte classes alone, which the parallel decode
// relies on. Row 0, all zeros, serves every byte that is not a lead byte. About 30 KiB, most of
// it rarely touched.
struct PairTable {
    std::array<std::uint16_t, 256> rowStart{};
    std::array<char16_t, 61 * 256> pairs{};
};

constexpr PairTable kPairTable = [] {
    PairTable t;
    unsigned row = 0;
    for (unsigned first = 0; first < 256; ++first) {
        if (!isLeadByte(first)) {
            continue;
        }
        t.rowStart[first] = static_cast<std::uint16_t>((row + 1) * 256);
        for (unsigned second = 0; second < 256; ++second) {
            const char16_t unit =
                isTrailByte(second) ? kCp932Double[row * kTrailSpan + second - kTrailFirst] : 0;
            t.pairs[t.rowStart[first] + second] = unit != 0 ? unit : second >= 0x80 ? u'\uFFFD' : 0;
        }
        ++row;
    }
    return t;
}();

inline char16_t pairUnit(unsigned first, unsigned second) {
    return kPairTable.pairs[kPairTable.rowStart[first] + second];
}

using detail::copyAscii;

// Decodes [p, end) to o; returns the end of the output. Nothing is written at or past oLimit,
// which must leave room for one unit per input byte.
char16_t* decodeRange(const unsigned char* p, const unsigned char* end, char16_t* o,
                      const char16_t* oLimit) {
    while (end - p >= 2) {
        copyAscii(p, end, o, oLimit);
        // Pairs and single bytes until two ASCII bytes in a row, which may begin a run for
        // copyAscii.
        while (end - p >= 2) {
            const unsigned lead = p[0];
            const char16_t unit = pairUnit(lead, p[1]);
            if (unit != 0) {
                *o++ = unit;
                p += 2;
                continue;
            }
            *o++ = kSingle[lead];
            ++p;
            if (lead < 0x80 && *p < 0x80) {  // p < end still
                break;
            }
        }
    }
    if (p < end) {  // a last byte on its own; a lead byte there has no trail
        *o++ = kSingle[*p];
    }
    return o;
}

#if defined(__SSE2__)
// Bit i set where byte i of the 16 at p is in [lo, lo + span].
inline unsigned inRange(__m128i bytes, unsigned char lo, unsigned char span) {
    const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(lo)));
    const __m128i limit = _mm_set1_epi8(static_cast<char>(span));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(offset, limit), limit)));
}

constexpr const auto& kLowLeads = kCp932LeadRanges[0];
constexpr const auto& kHighLeads = kCp932LeadRanges[1];

struct ByteClasses {
    std::uint64_t lead;        // the lead bytes
    std::uint64_t ascii;       // 0x00..0x7F
    std::uint64_t asciiTrail;  // 0x40..0x7E, the ASCII bytes that can complete a pair
};

inline ByteClasses classify(const __m128i (&v)[4]) {
    ByteClasses c{0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        const unsigned lead = inRange(v[i], kLowLeads[0], kLowLeads[1] - kLowLeads[0]) |
                              inRange(v[i], kHighLeads[0], kHighLeads[1] - kHighLeads[0]);
        const unsigned ascii = ~static_cast<unsigned>(_mm_movemask_epi8(v[i])) & 0xFFFFu;
        const unsigned asciiTrail = inRange(v[i], 0x40, 0x7E - 0x40);
        c.lead |= std::uint64_t{lead} << (16 * i);
        c.ascii |= std::uint64_t{ascii} << (16 * i);
        c.asciiTrail |= std::uint64_t{asciiTrail} << (16 * i);
    }
    return c;
}
#endif

// Units decodeRange would write for [p, end): one per byte less one per two-byte character.
std::size_t countUnits(const unsigned char* p, const unsigned char* end) {
    const std::size_t bytes = static_cast<std::size_t>(end - p);
    std::size_t pairs = 0;
#if defined(__SSE2__)
    // 64 bytes at a time, each block starting on a character boundary. Every lead byte that
    // begins a character takes the byte after it, as one character or as U+FFFD and an ASCII
    // byte. In a run of lead-range bytes (each of which can also trail) the characters start at
    // the run's first byte and every second byte after it, so the lead bytes that begin one are
    // the run's bits at even distance from its start. Adding a run's lowest bit to the lead mask
    // clears exactly that run, which sorts the runs by the parity of their start.
    constexpr std::uint64_t kEven = 0x5555555555555555u;
    while (end - p > 64) {
        __m128i v[4];
        for (int i = 0; i < 4; ++i) {
            v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        }
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3]))) ==
            0) {
            p += 64;  // all ASCII
            continue;
        }
        const ByteClasses c = classify(v);
        const std::uint64_t runStarts = c.lead & ~(c.lead << 1);
        const std::uint64_t evenRuns = c.lead & ~(c.lead + (runStarts & kEven));
        const std::uint64_t oddRuns = c.lead & ~evenRuns;
        const std::uint64_t leads = (evenRuns & kEven) | (oddRuns & ~kEven);
        const std::uint64_t nextIsAscii = (c.ascii >> 1) | (std::uint64_t{p[64] < 0x80} << 63);
        const std::uint64_t nextIsAsciiTrail =
            (c.asciiTrail >> 1) | (std::uint64_t{p[64] >= 0x40 && p[64] <= 0x7E} << 63);
        // A non-ASCII second byte always makes one character; an ASCII one only when the pair
        // is assigned, which takes the table.
        pairs += static_cast<std::size_t>(__builtin_popcountll(leads & ~nextIsAscii));
        for (std::uint64_t m = leads & nextIsAsciiTrail; m != 0; m &= m - 1) {
            const int i = __builtin_ctzll(m);
            pairs += pairUnit(p[i], p[i + 1]) != 0;
        }
        p += 64 + (leads >> 63);  // a lead byte at the end takes the next block's first byte
    }
#endif
    while (end - p >= 2) {
        if (pairUnit(p[0], p[1]) != 0) {
            ++pairs;
            p += 2;
        } else {
            ++p;
        }
    }
    return bytes - pairs;
}

// Chunk starts, plus size at the end. A byte that cannot be a lead byte always ends a character
// (it is a trail byte or a character of its own), so the position after it is a cut that leaves
// both sides decoding exactly as the whole does. Each cut is the first such position at or after
// its nominal place; a stretch without one (only lead-range bytes) merges into the next chunk.
std::vector<std::size_t> chunkStarts(const unsigned char* bytes, std::size_t size,
                                     unsigned chunks) {
    std::vector<std::size_t> starts{0};
    for (unsigned k = 1; k < chunks; ++k) {
        const std::size_t from = size / chunks * k;
        const std::size_t to = k + 1 == chunks ? size : size / chunks * (k + 1);
        const auto* hit =
            std::find_if(bytes + from, bytes + to, [](unsigned char b) { return !isLeadByte(b); });
        if (hit != bytes + to && static_cast<std::size_t>(hit + 1 - bytes) < size) {
            starts.push_back(static_cast<std::size_t>(hit + 1 - bytes));
        }
    }
    starts.push_back(size);
    return starts;
}

char16_t* unitsOf(QString& s) { return reinterpret_cast<char16_t*>(s.data()); }

QString decodeSerial(const unsigned char* bytes, std::size_t size) {
    if (size == 0) {
        return QString();
    }
    QString text(static_cast<qsizetype>(size), Qt::Uninitialized);
    char16_t* out = unitsOf(text);
    const char16_t* end = decodeRange(bytes, bytes + size, out, out + size);
    text.truncate(static_cast<qsizetype>(end - out));
    return text;
}

QString decodeSplit(const unsigned char* bytes, std::size_t size, unsigned maxChunks,
                    unsigned threads = hardwareThreads()) {
    const std::vector<std::size_t> starts = chunkStarts(bytes, size, maxChunks);
    const auto chunks = static_cast<unsigned>(starts.size() - 1);
    if (chunks <= 1) {
        return decodeSerial(bytes, size);
    }
    // Count first, so the string is allocated once at its exact length and each chunk decodes
    // straight into its own region of it.
    std::vector<std::size_t> offsets(chunks + 1, 0);
    runChunks(
        chunks,
        [&](std::size_t i) {
            offsets[i + 1] = countUnits(bytes + starts[i], bytes + starts[i + 1]);
        },
        threads);
    for (unsigned i = 0; i < chunks; ++i) {
        offsets[i + 1] += offsets[i];
    }
    QString text(static_cast<qsizetype>(offsets[chunks]), Qt::Uninitialized);
    char16_t* out = unitsOf(text);
    runChunks(
        chunks,
        [&](std::size_t i) {
            [[maybe_unused]] const char16_t* end = decodeRange(
                bytes + starts[i], bytes + starts[i + 1], out + offsets[i], out + offsets[i + 1]);
            Q_ASSERT(end == out + offsets[i + 1]);
        },
        threads);
    return text;
}

}  // namespace

std::size_t decodeCp932Into(const char* data, std::size_t size, char16_t* out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    return static_cast<std::size_t>(decodeRange(bytes, bytes + size, out, out + size) - out);
}

QString decodeCp932(const char* data, std::size_t size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (size < kCp932ParallelThreshold) {
        return decodeSerial(bytes, size);
    }
    const unsigned cores = hardwareThreads();
    return decodeSplit(bytes, size, std::min(cores, 8u));
}

std::size_t decodeCp932Bounded(const char* data, std::size_t size, char16_t* out,
                               std::size_t room) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    return static_cast<std::size_t>(decodeRange(bytes, bytes + size, out, out + room) - out);
}

namespace {
// Per lead byte: whether some ASCII second byte (0x40..0x7E) leaves it unassigned.
constexpr std::array<bool, 256> kAsciiGaps = [] {
    std::array<bool, 256> gaps{};
    for (unsigned lead = 0; lead < 256; ++lead) {
        if (!isLeadByte(lead)) continue;
        for (unsigned second = 0x40; second <= 0x7E; ++second) {
            if (kPairTable.pairs[kPairTable.rowStart[lead] + second] == 0) gaps[lead] = true;
        }
    }
    return gaps;
}();

}  // namespace

std::size_t scanCp932(const char* data, std::size_t size, std::size_t from, std::size_t to,
                      std::uint64_t* units, Cp932LineStart onLine, void* context) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    to = std::min(to, size);
    const unsigned char* p = bytes + from;
    const unsigned char* const stop = bytes + to;
    std::uint64_t n = *units;
    // CR and LF never belong to a character of more bytes, so every one is a character of its own.
    auto lineBreak = [&](std::size_t at, std::uint64_t unit) {
        detail::reportLineBreak(bytes, size, at, unit + 1, onLine, context);
    };
#if defined(__SSE2__)
    // 64 bytes at a time, each block starting on a character boundary, pairs found as countUnits
    // finds them; a break's unit is its byte less the pairs that start before it.
    constexpr std::uint64_t kEven = 0x5555555555555555u;
    while (stop - p > 64) {
        __m128i v[4];
        std::uint64_t breaks = 0;
        for (int i = 0; i < 4; ++i) {
            v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            if (onLine) breaks |= detail::breakBits(v[i]) << (16 * i);
        }
        std::uint64_t leads = 0;  // lead bytes that begin a character
        std::uint64_t pairs = 0;  // those that make one character with the next byte
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3]))) !=
            0) {
            const ByteClasses c = classify(v);
            const std::uint64_t runStarts = c.lead & ~(c.lead << 1);
            const std::uint64_t evenRuns = c.lead & ~(c.lead + (runStarts & kEven));
            const std::uint64_t oddRuns = c.lead & ~evenRuns;
            leads = (evenRuns & kEven) | (oddRuns & ~kEven);
            const std::uint64_t nextIsAscii = (c.ascii >> 1) | (std::uint64_t{p[64] < 0x80} << 63);
            const std::uint64_t nextIsAsciiTrail =
                (c.asciiTrail >> 1) | (std::uint64_t{p[64] >= 0x40 && p[64] <= 0x7E} << 63);
            pairs = leads & ~nextIsAscii;
            // Most rows (katakana among them) assign every ASCII second byte: only the few that
            // do not need the table.
            for (std::uint64_t m = leads & nextIsAsciiTrail; m != 0; m &= m - 1) {
                const int i = __builtin_ctzll(m);
                if (!kAsciiGaps[p[i]] || pairUnit(p[i], p[i + 1]) != 0)
                    pairs |= std::uint64_t{1} << i;
            }
        }
        detail::reportBlockBreaks(bytes, size, static_cast<std::size_t>(p - bytes), n, breaks,
                                  pairs, onLine, context);
        // A lead byte at the end takes the next block's first byte, which is a character of its
        // own (a break, maybe) unless the two are a pair.
        const unsigned taken = 64 + unsigned(leads >> 63);
        n += taken - detail::bitCount(pairs);
        if (taken > 64 && onLine && (p[64] == '\n' || p[64] == '\r'))
            lineBreak(static_cast<std::size_t>(p - bytes) + 64, n - 1);
        p += taken;
    }
#endif
    const unsigned char* const end = bytes + size;
    while (p < stop) {
        if (onLine && (*p == '\n' || *p == '\r')) lineBreak(static_cast<std::size_t>(p - bytes), n);
        p += (end - p >= 2 && pairUnit(p[0], p[1]) != 0) ? 2 : 1;
        ++n;
    }
    *units = n;
    return static_cast<std::size_t>(p - bytes);
}

std::size_t walkCp932(const char* data, std::size_t size, std::size_t from, std::size_t to,
                      std::size_t maxChars, std::size_t* chars) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* p = bytes + from;
    const unsigned char* const stop = bytes + std::min(to, size);
    const unsigned char* const end = bytes + size;
    std::size_t n = 0;
    while (p < stop && n < maxChars) {
#if defined(__SSE2__)
        // Runs of ASCII, 16 bytes at a time: each byte is one character.
        while (stop - p >= 16 && maxChars - n >= 16 &&
               _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0) {
            p += 16;
            n += 16;
        }
        if (p >= stop || n >= maxChars) break;
#endif
        p += (end - p >= 2 && pairUnit(p[0], p[1]) != 0) ? 2 : 1;
        ++n;
    }
    *chars = n;
    return static_cast<std::size_t>(p - bytes);
}

std::size_t countCp932Faults(const char* data, std::size_t size, std::size_t most) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* const end = p + size;
    std::size_t faults = 0;
    while (p < end && faults <= most) {
#if defined(__SSE2__)
        while (end - p >= 16 &&
               _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0)
            p += 16;
        if (p == end) break;
#endif
        const char16_t pair = end - p >= 2 ? pairUnit(p[0], p[1]) : 0;
        const char16_t unit = pair != 0 ? pair : kSingle[p[0]];
        faults += unit == u'\uFFFD' || (pair == 0 && p[0] == 0x80);
        p += pair != 0 ? 2 : 1;
    }
    return faults;
}

std::optional<QString> decodeCp932Strict(const char* data, std::size_t size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    QString text = decodeSerial(bytes, size);
    // No assigned code maps to U+FFFD, and U+0080 comes only from a lone 0x80.
    for (const QChar c : std::as_const(text)) {
        if (c.unicode() == 0xFFFD || c.unicode() == 0x80) {
            return std::nullopt;
        }
    }
    return text;
}

namespace detail {
QString decodeCp932Chunked(const char* data, std::size_t size, unsigned maxChunks,
                           unsigned threads) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    return decodeSplit(bytes, size, std::max(1u, maxChunks),
                       threads > 0 ? threads : hardwareThreads());
}
}  // namespace detail

}  // namespace pelora::platform
