#include "platform/encodings/eucjp.h"

#include <algorithm>

#include "platform/encodings/ascii_widen.h"
#include "platform/encodings/encoding_parts.h"
#include "platform/encodings/line_breaks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelora::platform {
namespace {

#include "jis_table.inc"

constexpr bool isJisByte(unsigned b) { return b - 0xA1u < 94u; }

// The character at p (p < end): its bytes, and its unit in *unit.
inline std::size_t charAt(const unsigned char* p, const unsigned char* end, char16_t* unit) {
    const unsigned b = p[0];
    if (b < 0x80) {
        *unit = static_cast<char16_t>(b);
        return 1;
    }
    *unit = u'\uFFFD';
    if (end - p < 2) return 1;
    const unsigned c = p[1];
    if (b == 0x8E) {
        if (c - 0xA1u <= 0xDFu - 0xA1u) {
            *unit = static_cast<char16_t>(0xFF61 - 0xA1 + c);
            return 2;
        }
        return c < 0x80 ? 1 : 2;
    }
    if (b == 0x8F) {
        if (!isJisByte(c)) return c < 0x80 ? 1 : 2;
        if (end - p < 3) return 2;
        const unsigned d = p[2];
        if (!isJisByte(d)) return d < 0x80 ? 2 : 3;
        if (const char16_t u = kJis0212[(c - 0xA1) * 94 + d - 0xA1]) *unit = u;
        return 3;
    }
    if (!isJisByte(b)) return 1;
    if (!isJisByte(c)) return c < 0x80 ? 1 : 2;
    if (const char16_t u = kJis0208[(b - 0xA1) * 94 + c - 0xA1]) *unit = u;
    return 2;
}

#if defined(__SSE2__)
// Bit i set where byte i of v is in [lo, lo + span].
inline unsigned inRange(__m128i v, unsigned char lo, unsigned char span) {
    const __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(lo)));
    const __m128i limit = _mm_set1_epi8(static_cast<char>(span));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(offset, limit), limit)));
}

// 64 bytes p[0, 64) from a character boundary, with p[64] readable, classed for the fast paths.
// ok when their bytes of 0x80 or more are JIS X 0208 bytes and half-width katakana after 8E
// alone: in a run of JIS bytes the characters are pairs from its first byte on (the last of an
// odd run is U+FFFD before ASCII), found as the code page 932 scan finds its pairs.
struct Block {
    bool ok = false;
    std::uint64_t leads = 0;  // JIS bytes that begin a character
    std::uint64_t pairs = 0;  // those that take the next byte (bit 63: the next block's first)
    std::uint64_t kana = 0;   // 8E bytes, each with the katakana after it
    bool lastTakesNext = false;
};

inline Block classify(const unsigned char* p, const __m128i (&v)[4], std::uint64_t high) {
    constexpr std::uint64_t kEven = 0x5555555555555555u;
    std::uint64_t jis = 0, e8 = 0, katakana = 0;
    for (int i = 0; i < 4; ++i) {
        jis |= std::uint64_t(inRange(v[i], 0xA1, 0xFE - 0xA1)) << (16 * i);
        e8 |= std::uint64_t(inRange(v[i], 0x8E, 0)) << (16 * i);
        katakana |= std::uint64_t(inRange(v[i], 0xA1, 0xDF - 0xA1)) << (16 * i);
    }
    Block b;
    // Anything else, an 8E whose katakana is in the next block or that has none, goes the long way.
    if ((high & ~(jis | e8)) != 0 || (e8 >> 63) != 0 || ((e8 << 1) & ~katakana) != 0) return b;
    const std::uint64_t runs = jis & ~(e8 << 1);
    const std::uint64_t runStarts = runs & ~(runs << 1);
    const std::uint64_t evenRuns = runs & ~(runs + (runStarts & kEven));
    b.leads = (evenRuns & kEven) | (runs & ~evenRuns & ~kEven);
    if ((b.leads & (e8 >> 1)) != 0) return b;  // a lead would take the 8E after it
    b.lastTakesNext = (b.leads >> 63) != 0 && p[64] >= 0x80;
    b.pairs = (b.leads & (runs >> 1)) | (std::uint64_t{b.lastTakesNext} << 63);
    b.kana = e8;
    b.ok = true;
    return b;
}
#endif

}  // namespace

const char16_t* detail::jis0208Index() { return kJis0208; }

std::size_t decodeEucJpBounded(const char* data, std::size_t size, char16_t* out,
                               std::size_t room) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* const end = p + size;
    char16_t* o = out;
    const char16_t* const oLimit = out + room;
    while (p < end) {
        detail::copyAscii(p, end, o, oLimit);
        // Characters one by one until two ASCII bytes in a row, which may begin a run for
        // copyAscii.
        while (p < end) {
            if (*p < 0x80) {
                *o++ = static_cast<char16_t>(*p++);
                if (p < end && *p < 0x80) break;
                continue;
            }
            p += charAt(p, end, o++);
        }
    }
    return static_cast<std::size_t>(o - out);
}

std::size_t scanEucJp(const char* data, std::size_t size, std::size_t from, std::size_t to,
                      std::uint64_t* units, LineStartCallback onLine, void* context) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    to = std::min(to, size);
    const unsigned char* p = bytes + from;
    const unsigned char* const stop = bytes + to;
    const unsigned char* const end = bytes + size;
    std::uint64_t n = *units;
    // CR and LF never belong to a character of more bytes, so every one is a character of its own.
    auto lineBreak = [&](std::size_t at, std::uint64_t unit) {
        detail::reportLineBreak(bytes, size, at, unit + 1, onLine, context);
    };
    auto one = [&] {
        if (*p < 0x80) {
            if (onLine && (*p == '\n' || *p == '\r'))
                lineBreak(static_cast<std::size_t>(p - bytes), n);
            ++p;
        } else {
            char16_t unit;
            p += charAt(p, end, &unit);
        }
        ++n;
    };
#if defined(__SSE2__)
    // 64 bytes at a time, each block starting on a character boundary; blocks the fast path
    // cannot class go byte by byte.
    while (stop - p > 64) {
        __m128i v[4];
        std::uint64_t breaks = 0;
        std::uint64_t high = 0;
        for (int i = 0; i < 4; ++i) {
            v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            if (onLine) breaks |= detail::breakBits(v[i]) << (16 * i);
            high |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(v[i]))) << (16 * i);
        }
        Block c;
        if (high != 0) {
            c = classify(p, v, high);
            if (!c.ok) {
                const unsigned char* const blockEnd = p + 64;
                while (p < blockEnd) one();
                continue;
            }
        }
        // Bytes that are not a character's first: a pair's second, a katakana after 8E.
        const std::uint64_t seconds = c.pairs | c.kana;
        detail::reportBlockBreaks(bytes, size, static_cast<std::size_t>(p - bytes), n, breaks,
                                  seconds, onLine, context);
        const unsigned taken = 64 + unsigned(c.lastTakesNext);
        n += taken - detail::bitCount(seconds);
        p += taken;
    }
#endif
    while (p < stop) one();
    *units = n;
    return static_cast<std::size_t>(p - bytes);
}

std::size_t walkEucJp(const char* data, std::size_t size, std::size_t from, std::uint64_t want,
                      std::uint64_t* taken) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* p = bytes + from;
    const unsigned char* const end = bytes + size;
    std::uint64_t n = 0;
    while (p < end && n < want) {
#if defined(__SSE2__)
        // Runs of ASCII, 16 bytes at a time: each byte is one character.
        while (end - p >= 16 && want - n >= 16 &&
               _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0) {
            p += 16;
            n += 16;
        }
        if (p >= end || n >= want) break;
#endif
        char16_t unit;
        p += charAt(p, end, &unit);
        ++n;
    }
    *taken = n;
    return static_cast<std::size_t>(p - bytes);
}

std::size_t eucJpUnfinishedTail(const char* data, std::size_t size) {
    const auto* d = reinterpret_cast<const unsigned char*>(data);
    // A character starts right after the last ASCII byte; only the bytes after it need walking.
    std::size_t at = size;
    while (at > 0 && d[at - 1] >= 0x80) --at;
    while (at < size) {
        const unsigned b = d[at];
        const bool begins = b == 0x8E || b == 0x8F || isJisByte(b);
        if (size - at == 1 && begins) return 1;
        if (size - at == 2 && b == 0x8F && isJisByte(d[at + 1])) return 2;
        char16_t unit;
        at += charAt(d + at, d + size, &unit);
    }
    return 0;
}

EucJpScan checkEucJp(const char* data, std::size_t size, std::size_t mostFaults) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* const end = p + size;
    EucJpScan scan;
    auto one = [&] {
        if (*p < 0x80) {
            ++p;
#if defined(__SSE2__)
            // The rest of an ASCII run, 16 bytes at a time.
            while (end - p >= 16 &&
                   _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0)
                p += 16;
#endif
            return;
        }
        char16_t unit;
        p += charAt(p, end, &unit);
        if (unit != u'\uFFFD')
            ++scan.characters;
        else
            ++scan.faults;
    };
#if defined(__SSE2__)
    // 64 bytes at a time, each block starting on a character boundary, as the scan goes. In a
    // block the fast path classes, a pair is assigned when its row is full, or a kana row up to
    // its last cell; only the others take the table.
    while (end - p > 64 && scan.faults <= mostFaults) {
        __m128i v[4];
        std::uint64_t high = 0;
        for (int i = 0; i < 4; ++i) {
            v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            high |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(v[i]))) << (16 * i);
        }
        if (high == 0) {
            p += 64;
            continue;
        }
        const Block c = classify(p, v, high);
        if (!c.ok) {
            const unsigned char* const blockEnd = p + 64;
            while (p < blockEnd) one();
            continue;
        }
        std::uint64_t full = 0, hiraganaLead = 0, katakanaLead = 0, pastHiragana = 0,
                      pastKatakana = 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1 + 16 * i));
            const int at = 16 * i;
            full |= std::uint64_t(inRange(v[i], 0xA1, 0) | inRange(v[i], 0xB0, 0xCE - 0xB0) |
                                  inRange(v[i], 0xD0, 0xF3 - 0xD0) | inRange(v[i], 0xF9, 2))
                    << at;
            hiraganaLead |= std::uint64_t(inRange(v[i], 0xA4, 0)) << at;
            katakanaLead |= std::uint64_t(inRange(v[i], 0xA5, 0)) << at;
            pastHiragana |= std::uint64_t(inRange(t, 0xF4, 0xFE - 0xF4)) << at;
            pastKatakana |= std::uint64_t(inRange(t, 0xF7, 0xFE - 0xF7)) << at;
        }
        // A lead that takes no second byte is U+FFFD before ASCII; one that takes a byte that
        // cannot trail, U+FFFD for the two.
        std::size_t faults = detail::bitCount(c.leads & ~c.pairs);
        std::uint64_t pairs = c.pairs;
        if (c.lastTakesNext && !isJisByte(p[64])) {
            ++faults;
            pairs &= ~(std::uint64_t{1} << 63);
        }
        std::size_t unassigned = detail::bitCount(
            pairs & ((hiraganaLead & pastHiragana) | (katakanaLead & pastKatakana)));
        for (std::uint64_t m = pairs & ~(full | hiraganaLead | katakanaLead); m != 0; m &= m - 1) {
            const int i = __builtin_ctzll(m);
            unassigned += kJis0208[(p[i] - 0xA1) * 94 + p[i + 1] - 0xA1] == 0;
        }
        scan.faults += faults + unassigned;
        scan.characters += detail::bitCount(pairs) - unassigned + detail::bitCount(c.kana);
        p += 64 + (c.lastTakesNext ? 1 : 0);
    }
#endif
    while (p < end && scan.faults <= mostFaults) one();
    return scan;
}

}  // namespace pelora::platform
