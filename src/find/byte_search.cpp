/*
 * Finds and counts a query's matches directly in a text model's stored bytes. bytePattern first
 * spells the query as two permitted values per byte and picks two anchor bytes from it. The
 * finding, counting and line-listing functions then hand that pattern to scanBytes, which tests
 * the anchors before it compares a whole candidate, sixteen positions at a time where SSE2 is
 * there. findInBytes and countInBytes take their range in UTF-16 units and convert it with
 * byteOfUnit, while matchingLinesInBytes stays in bytes and numbers lines by counting the breaks
 * it passes.
 */
#include "find/byte_search.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "platform/text/text_model.h"
#include "platform/threads/parallel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelora::find::detail {
namespace {

// Bytes read between two looks at the stop request.
constexpr std::size_t kStretch = std::size_t(1) << 20;
constexpr std::size_t kBytesPerThread = std::size_t(16) << 20;
constexpr unsigned kMostThreads = 8;

// Gives a lower-case letter, ASCII or full-width, its capital and leaves the rest alone, so a
// query that ignores case must arrive in lower case. The unsigned difference wraps for units below
// the range, so one comparison tests both ends: "A" less "a" is FFE0, not under 26.
char16_t otherCase(char16_t c) {
    if (char16_t(c - u'a') < 26 || char16_t(c - 0xFF41) < 26) return char16_t(c - 0x20);
    return c;
}

// Reads as many bytes from d as the pattern is long; scanBytes limits its range so that they
// exist.
bool patternAt(const unsigned char* d, const BytePattern& p) {
    for (std::size_t i = 0; i < p.bytes.size(); ++i)
        if (d[i] != p.bytes[i][0] && d[i] != p.bytes[i][1]) return false;
    return true;
}

// Calls f(k) for every match start k in [lo, hi) of the bytes, in the direction's order, until f
// returns false; returns false then.
template <class F>
bool scanBytes(const text::TextModel& m, const BytePattern& p, std::size_t lo, std::size_t hi,
               Direction dir, F&& f) {
    const text::Bytes b = m.bytes();
    const std::size_t len = p.bytes.size();
    if (b.size < len) return true;
    // The last start with room for the whole pattern is b.size - len: 100 bytes and a pattern of 4
    // leave starts 0 to 96, so hi is at most 97. The anchor reads below rely on this too.
    hi = std::min(hi, b.size - len + 1);
    if (hi <= lo) return true;
    const unsigned char* d = b.data;
    // False only when f asked to stop. A candidate that fails the bytes or starts inside a
    // character gives true, and the scan goes on.
    auto consider = [&](std::size_t k) {
        return !patternAt(d + k, p) || !m.startsCharacter(k) || f(k);
    };
    auto anchors = [&](std::size_t k) {
        const unsigned char x = d[k + p.first.offset], y = d[k + p.second.offset];
        return (x == p.first.a || x == p.first.b) && (y == p.second.a || y == p.second.b);
    };
#if defined(__SSE2__)
    const __m128i a1 = _mm_set1_epi8(char(p.first.a)), a2 = _mm_set1_epi8(char(p.first.b));
    const __m128i b1 = _mm_set1_epi8(char(p.second.a)), b2 = _mm_set1_epi8(char(p.second.b));
    // Bit i of the result says that both anchors fit at start k + i. With k + 16 <= hi the loads
    // end inside the bytes, as an anchor's offset is at most len - 1.
    auto block = [&](std::size_t k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k + p.first.offset));
        const __m128i y =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k + p.second.offset));
        const __m128i hit =
            _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(x, a1), _mm_cmpeq_epi8(x, a2)),
                          _mm_or_si128(_mm_cmpeq_epi8(y, b1), _mm_cmpeq_epi8(y, b2)));
        return unsigned(_mm_movemask_epi8(hit));
    };
    if (dir == Direction::Forward) {
        std::size_t k = lo;
        for (; k + 16 <= hi; k += 16)
            for (unsigned mask = block(k); mask; mask &= mask - 1)
                if (!consider(k + std::size_t(std::countr_zero(mask)))) return false;
        for (; k < hi; ++k)
            if (anchors(k) && !consider(k)) return false;
    } else {
        // Blocks are taken from the top down and each mask from its highest bit, so the match
        // nearest the end comes first. Comparing with lo + 16 keeps top - 16 from going below
        // zero.
        std::size_t top = hi;
        for (; top >= lo + 16; top -= 16) {
            const std::size_t k = top - 16;
            for (unsigned mask = block(k); mask;) {
                const int bit = 31 - std::countl_zero(mask);
                mask &= ~(1u << bit);
                if (!consider(k + std::size_t(bit))) return false;
            }
        }
        // The test comes before the decrement, so k runs from top - 1 down to lo and the loop also
        // ends when lo is 0.
        for (std::size_t k = top; k-- > lo;)
            if (anchors(k) && !consider(k)) return false;
    }
#else
    if (dir == Direction::Forward) {
        for (std::size_t k = lo; k < hi; ++k)
            if (anchors(k) && !consider(k)) return false;
    } else {
        for (std::size_t k = hi; k-- > lo;)
            if (anchors(k) && !consider(k)) return false;
    }
#endif
    return true;
}

// The line breaks in d[from, to) of the n bytes: every LF, and every CR not followed by one (a CR
// LF counts at its LF, wherever the range ends).
std::size_t breaksIn(const unsigned char* d, std::size_t n, std::size_t from, std::size_t to) {
    std::size_t count = 0, k = from;
#if defined(__SSE2__)
    // Per byte lane, a count that is added up before it can wrap.
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), zero = _mm_setzero_si128();
    // The second load is one byte further on and reads up to d[k + 16], hence k + 17 <= n; the
    // plain loop takes what is left.
    while (k + 16 <= to && k + 17 <= n) {
        __m128i lanes = zero;
        for (int i = 0; i < 255 && k + 16 <= to && k + 17 <= n; ++i, k += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k + 1));
            const __m128i lone = _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(x, cr));
            // A lane that compares equal holds FF, which is -1, so subtracting it adds one. That
            // is at most one per round, and 255 rounds just fit a byte.
            lanes = _mm_sub_epi8(lanes, _mm_or_si128(_mm_cmpeq_epi8(x, lf), lone));
        }
        // Adds the lanes of each eight-byte half into one sum, at most 8 × 255 = 2040, so the low
        // 32 bits of each half hold all of it.
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        count += std::size_t(_mm_cvtsi128_si32(sums)) +
                 std::size_t(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; k < to; ++k) count += d[k] == '\n' || (d[k] == '\r' && (k + 1 == n || d[k + 1] != '\n'));
    return count;
}

// The first CR or LF in d[from, to), else to. Looked for in growing windows, so that a text
// whose lines end in CR alone is not read to its end for an LF at every line.
std::size_t lineEndIn(const unsigned char* d, std::size_t from, std::size_t to) {
    for (std::size_t window = 256; from < to; window *= 2) {
        const std::size_t limit = to - from > window ? from + window : to;
        const void* lf = std::memchr(d + from, '\n', limit - from);
        // The CR is looked for only in front of the LF found, so the earlier of the two wins: in
        // "ab\r\n" the LF is at 3, and the CR at 2 is returned.
        const std::size_t end = lf ? std::size_t(static_cast<const unsigned char*>(lf) - d) : limit;
        if (const void* cr = std::memchr(d + from, '\r', end - from))
            return std::size_t(static_cast<const unsigned char*>(cr) - d);
        if (lf) return end;
        from = limit;
    }
    return to;
}

}  // namespace

std::size_t byteOfUnit(const text::TextModel& m, qsizetype u) {
    const text::TextModel::Position at = m.positionOfUnit(u);
    if (at.unitsBefore == 0) return at.byte;
    std::uint64_t units = 0;
    // The limit one byte past the character's start makes the scan take that one character; where
    // it ends is the start of the next.
    return m.encoding().scan(m.bytes(), at.byte, at.byte + 1, &units, nullptr);
}

std::optional<BytePattern> bytePattern(const Query& query, const text::TextModel& model) {
    // A view of another model's lines has no bytes of its own to search.
    if (!query.matchable() || model.isView()) return std::nullopt;
    const text::Encoding& e = model.encoding();
    BytePattern p;
    p.units = query.length();
    for (char16_t c : query.units()) {
        unsigned char mine[text::Encoding::kMostSpelledBytes],
            other[text::Encoding::kMostSpelledBytes];
        const int n = e.spell(c, mine);
        // One unit without a spelling gives up the whole pattern, and the query is left to the
        // decoded search.
        if (n == 0) return std::nullopt;
        const char16_t o = query.mode() == CaseMode::IgnoreLatin ? otherCase(c) : c;
        int m = n;
        if (o != c) {
            m = e.spell(o, other);
            // Both cases must differ in their last byte only, so that each byte has its own choice.
            if (m != n || !std::equal(mine, mine + n - 1, other)) return std::nullopt;
        } else {
            std::memcpy(other, mine, std::size_t(n));
        }
        for (int i = 0; i < n; ++i) p.bytes.push_back({mine[i], other[i]});
    }
    // The expected number of false candidates an anchor lets through, with a letter's other case
    // at half weight: commonness 40 and 10 cost 40 + 5 = 45. The two cheapest places become the
    // anchors.
    auto cost = [&](std::size_t i) {
        const auto& v = p.bytes[i];
        return e.byteCommonness(v[0]) + (v[0] != v[1] ? e.byteCommonness(v[1]) / 2 : 0);
    };
    std::size_t best = 0;
    for (std::size_t i = 1; i < p.bytes.size(); ++i)
        if (cost(i) < cost(best)) best = i;
    // Starts at a place other than best, so that the loop below has something to compare with.
    // Only a one-byte pattern has no other place; then both anchors are the same byte.
    std::size_t next = best == 0 ? p.bytes.size() - 1 : 0;
    for (std::size_t i = 0; i < p.bytes.size(); ++i)
        if (i != best && cost(i) < cost(next)) next = i;
    p.first = {best, p.bytes[best][0], p.bytes[best][1]};
    p.second = {next, p.bytes[next][0], p.bytes[next][1]};
    return p;
}

// The range bounds where a match starts, not where it ends, so one that starts before to may run
// past it. Returning false at the first hit ends the scan with the match nearest the side it began
// from.
std::optional<Match> findInBytes(const text::TextModel& m, const BytePattern& p, qsizetype from,
                                 qsizetype to, Direction dir) {
    from = std::clamp<qsizetype>(from, 0, m.size());
    to = std::clamp<qsizetype>(to, from, m.size());
    if (from >= to) return std::nullopt;
    const std::size_t lo = byteOfUnit(m, from), hi = byteOfUnit(m, to);
    std::optional<Match> found;
    scanBytes(m, p, lo, hi, dir, [&](std::size_t k) {
        found = Match{m.unitOfByte(k), p.units};
        return false;
    });
    return found;
}

std::optional<qint64> countInBytes(const text::TextModel& m, const BytePattern& p, qsizetype from,
                                   qsizetype to, const std::stop_token& stop, int threads) {
    from = std::clamp<qsizetype>(from, 0, m.size());
    to = std::clamp<qsizetype>(to, from, m.size());
    if (from >= to) return 0;
    const std::size_t lo = byteOfUnit(m, from), hi = byteOfUnit(m, to);
    if (threads <= 0) {
        const unsigned machine = std::max(1u, std::min(kMostThreads, platform::hardwareThreads()));
        // One thread for each full 16 MiB, within the limits: 40 MiB gives two on a machine that
        // has them, and 10 MiB gives one.
        threads = int(std::clamp<std::size_t>((hi - lo) / kBytesPerThread, 1, machine));
    }
    std::vector<std::optional<qint64>> counts(static_cast<std::size_t>(threads));
    // Rounded up so that the chunks cover everything: 10 bytes over 4 threads make steps of 3, and
    // the last chunk has 1. Chunks that would start past hi are cut to empty ones.
    const std::size_t step = (hi - lo + std::size_t(threads) - 1) / std::size_t(threads);
    auto countRange = [&](std::size_t a, std::size_t z) -> std::optional<qint64> {
        qint64 n = 0;
        for (std::size_t s = a; s < z; s += kStretch) {
            if (stop.stop_requested()) return std::nullopt;
            // Pieces bound the starts only, so a match across a border is counted once, in the
            // piece where it starts. Overlapping matches each count: "aa" is in "aaa" twice.
            scanBytes(m, p, s, std::min(z, s + kStretch), Direction::Forward, [&](std::size_t) {
                ++n;
                return true;
            });
        }
        return n;
    };
    platform::runChunks(
        counts.size(),
        [&](std::size_t t) {
            const std::size_t a = std::min(hi, lo + t * step), z = std::min(hi, a + step);
            // Each chunk writes its own slot, so the threads need no lock.
            counts[t] = countRange(a, z);
        },
        unsigned(threads));
    qint64 total = 0;
    for (const auto& c : counts) {
        // One stopped chunk makes the total worthless, so a partial count is never given out.
        if (!c) return std::nullopt;
        total += *c;
    }
    return total;
}

}  // namespace pelora::find::detail

namespace pelora::find::detail {

// Goes from match to match, and after each one to the start of the next line, so a line is
// reported once however many matches it holds. False means stopped; true means that the range is
// done or found wanted no more.
bool matchingLinesInBytes(const text::TextModel& m, const BytePattern& p, std::size_t lo,
                          std::size_t hi, qsizetype firstLine, const std::stop_token& stop,
                          const LineCheck& check,
                          const std::function<bool(qsizetype line)>& found) {
    const text::Bytes b = m.bytes();
    const unsigned char* d = b.data;
    hi = std::min(hi, b.size);
    // at: where the search goes on; counted: a line's start, numbered line, the breaks before it
    // counted.
    std::size_t at = lo, counted = lo;
    qsizetype line = firstLine;
    while (at < hi) {
        if (stop.stop_requested()) return false;
        const std::size_t stretch = std::min(hi, at + kStretch);
        std::optional<std::size_t> hit;
        scanBytes(m, p, at, stretch, Direction::Forward, [&](std::size_t k) {
            hit = k;
            return false;
        });
        if (!hit) {
            // Only at moves on. counted and line stay behind, so the breaks in the stretches
            // without a match are counted at the next hit.
            at = stretch;
            continue;
        }
        // A match holds no break, so the line's end is past it.
        const std::size_t k = *hit;
        const qsizetype l = line + qsizetype(breaksIn(d, b.size, counted, k));
        const std::size_t end = lineEndIn(d, k + p.bytes.size(), b.size);
        bool counts = true;
        if (check) {
            std::size_t start = k;
            while (start > counted && d[start - 1] != '\n' && d[start - 1] != '\r') --start;
            counts = check(start, end);
        }
        if (counts && !found(l)) return true;
        if (end >= b.size) return true;
        // Steps over CR LF as one break: in "ab\r\ncd" the end is 2 and the next line starts at 4.
        at = counted = end + (d[end] == '\r' && end + 1 < b.size && d[end + 1] == '\n' ? 2 : 1);
        line = l + 1;
    }
    return true;
}

}  // namespace pelora::find::detail
