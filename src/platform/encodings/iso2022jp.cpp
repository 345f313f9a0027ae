#include "platform/encodings/iso2022jp.h"

#include <algorithm>
#include <cstring>

#include "platform/encodings/encoding_parts.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelora::platform {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr char16_t kReplacement = u'\uFFFD';

// The set the escape at p selects (p[0] is ESC), or -1 when the bytes are no escape.
inline int escapeSet(const unsigned char* p, const unsigned char* end) {
    if (end - p < 3) return -1;
    if (p[1] == '(') {
        if (p[2] == 'B') return int(Iso2022JpSet::Ascii);
        if (p[2] == 'J') return int(Iso2022JpSet::Roman);
        if (p[2] == 'I') return int(Iso2022JpSet::Katakana);
        return -1;
    }
    if (p[1] == '$' && (p[2] == '@' || p[2] == 'B')) return int(Iso2022JpSet::Jis0208);
    return -1;
}

inline bool isPairByte(unsigned b) { return b - 0x21u < 94u; }

inline bool readsAsAscii(Iso2022JpSet s) {
    return s == Iso2022JpSet::Ascii || s == Iso2022JpSet::Roman;
}

const unsigned char* findEscape(const unsigned char* p, const unsigned char* stop) {
    const void* hit = std::memchr(p, kEsc, std::size_t(stop - p));
    return hit ? static_cast<const unsigned char*>(hit) : stop;
}

// The first byte of [p, stop) outside 0x21..0x7E, or stop.
const unsigned char* findNonPairByte(const unsigned char* p, const unsigned char* stop) {
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8(0x21 - 1);
    const __m128i above = _mm_set1_epi8(0x7F);
    while (stop - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Signed, so bytes of 0x80 and more are below 0x21 too.
        const __m128i in = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
        const unsigned mask = unsigned(_mm_movemask_epi8(in));
        if (mask != 0xFFFF) return p + __builtin_ctz(~mask);
        p += 16;
    }
#endif
    while (p < stop && isPairByte(*p)) ++p;
    return p;
}

// The last ESC in [lo, at), or null.
const unsigned char* lastEscapeByte(const unsigned char* lo, const unsigned char* at) {
#if defined(__SSE2__)
    const __m128i esc = _mm_set1_epi8(char(kEsc));
    while (at - lo >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 16));
        const unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, esc)));
        if (mask != 0) return at - 16 + (31 - __builtin_clz(mask));
        at -= 16;
    }
#endif
    while (at > lo) {
        if (*--at == kEsc) return at;
    }
    return nullptr;
}

// The last well-formed escape that begins at or after lo and ends at or before at, or null;
// its set in *set.
const unsigned char* lastEscape(const unsigned char* lo, const unsigned char* at,
                                Iso2022JpSet* set) {
    if (at - lo < 3) return nullptr;
    const unsigned char* top = at - 2;  // an escape beginning here or later ends past at
    while (const unsigned char* e = lastEscapeByte(lo, top)) {
        const int s = escapeSet(e, at);
        if (s >= 0) {
            *set = Iso2022JpSet(s);
            return e;
        }
        top = e;
    }
    return nullptr;
}

// Walks the characters of [p, stop) (the last may end past stop, within end), telling the sink
// what they are, while sink.room() allows more units.
//   sink.bytes(p, n, set): n characters of one byte each, outside JIS X 0208, none an ESC;
//   sink.pairs(p, n): n JIS X 0208 pairs of bytes 0x21..0x7E;
//   sink.one(unit): one character of another kind, of the unit given;
//   sink.escape(unit): an escape, giving U+FFFD when unit is true, else nothing.
template <class Sink>
const unsigned char* walk(const unsigned char* p, const unsigned char* stop,
                          const unsigned char* end, Iso2022JpStart& st, Sink& sink) {
    const char16_t* const jis = detail::jis0208Index();
    while (p < stop && sink.room() > 0) {
        if (*p == kEsc) {
            const int s = escapeSet(p, end);
            if (s >= 0) {
                sink.escape(st.afterEscape);
                st.set = Iso2022JpSet(s);
                st.afterEscape = true;
                p += 3;
            } else {
                sink.one(kReplacement);
                st.afterEscape = false;
                ++p;
            }
            continue;
        }
        st.afterEscape = false;
        if (st.set != Iso2022JpSet::Jis0208) {
            const std::size_t n =
                std::min<std::uint64_t>(std::size_t(findEscape(p, stop) - p), sink.room());
            sink.bytes(p, n, st.set);
            p += n;
            continue;
        }
        const std::size_t run = std::size_t(findNonPairByte(p, stop) - p);
        const std::size_t pairs = std::min<std::uint64_t>(run / 2, sink.room());
        sink.pairs(p, pairs);
        p += 2 * pairs;
        if (pairs < run / 2 || sink.room() == 0) break;
        if (run % 2 != 0) {
            // A lead: any byte but ESC trails it, but only one of 0x21..0x7E makes a character.
            if (end - p >= 2 && p[1] != kEsc) {
                const char16_t u = isPairByte(p[1]) ? jis[(p[0] - 0x21) * 94 + p[1] - 0x21] : 0;
                sink.one(u ? u : kReplacement);
                p += 2;
            } else {
                sink.one(kReplacement);
                ++p;
            }
        } else if (p < stop && *p != kEsc) {
            sink.one(kReplacement);  // a byte no pair begins with
            ++p;
        }
    }
    return p;
}

struct DecodeSink {
    char16_t* o;
    const char16_t* jis;
    std::uint64_t room() const { return UINT64_MAX; }
    void bytes(const unsigned char* p, std::size_t n, Iso2022JpSet set) {
        const unsigned char* const end = p + n;
        if (set == Iso2022JpSet::Katakana) {
            for (; p < end; ++p)
                *o++ = p[0] - 0x21u < 0x3Fu ? char16_t(0xFF61 - 0x21 + p[0]) : kReplacement;
            return;
        }
        const bool roman = set == Iso2022JpSet::Roman;
#if defined(__SSE2__)
        // Blocks with no byte the set lacks or reads otherwise (0x0E, 0x0F, 0x80 and up; in
        // Roman 0x5C and 0x7E) are widened as they are.
        const __m128i zero = _mm_setzero_si128();
        const __m128i so = _mm_set1_epi8(0x0E), si = _mm_set1_epi8(0x0F);
        const __m128i yen = _mm_set1_epi8(roman ? 0x5C : 0x0E);
        const __m128i overline = _mm_set1_epi8(roman ? 0x7E : 0x0E);
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i odd =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, so), _mm_cmpeq_epi8(v, si)),
                             _mm_or_si128(_mm_cmpeq_epi8(v, yen), _mm_cmpeq_epi8(v, overline)));
            if ((_mm_movemask_epi8(v) | _mm_movemask_epi8(odd)) != 0) break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, zero));
            p += 16;
            o += 16;
        }
#endif
        for (; p < end; ++p) {
            const unsigned b = *p;
            if (b >= 0x80 || b == 0x0E || b == 0x0F) {
                *o++ = kReplacement;
            } else if (roman && b == 0x5C) {
                *o++ = u'\u00A5';
            } else if (roman && b == 0x7E) {
                *o++ = u'\u203E';
            } else {
                *o++ = char16_t(b);
            }
        }
    }
    void pairs(const unsigned char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, p += 2) {
            const char16_t u = jis[(p[0] - 0x21) * 94 + p[1] - 0x21];
            *o++ = u ? u : kReplacement;
        }
    }
    void one(char16_t u) { *o++ = u; }
    void escape(bool unit) {
        if (unit) *o++ = kReplacement;
    }
};

struct ScanSink {
    const unsigned char* data;
    std::size_t size;
    std::uint64_t n;
    LineStartCallback onLine;
    void* context;
    // Whether the last unit passed was a CR read in ASCII or Roman: an LF as the next unit
    // ends the same line.
    bool crBefore;

    std::uint64_t room() const { return UINT64_MAX; }
    // Whether the unit after the CR at i is an LF: the next byte, or the one after an escape to
    // ASCII or Roman (which gives no unit, straight after a CR).
    bool lfAfter(std::size_t i) const {
        if (i + 1 < size && data[i + 1] == '\n') return true;
        if (i + 4 >= size || data[i + 1] != kEsc || data[i + 4] != '\n') return false;
        const int s = escapeSet(data + i + 1, data + size);
        return s >= 0 && readsAsAscii(Iso2022JpSet(s));
    }
    void bytes(const unsigned char* p, std::size_t count, Iso2022JpSet set) {
        if (count == 0) return;
        if (onLine && readsAsAscii(set)) {
            const std::size_t at = std::size_t(p - data);
            auto hit = [&](std::size_t i) {
                const std::size_t k = at + i;
                if (data[k] == '\n') {
                    onLine(context, n + i + 1, i > 0 ? data[k - 1] == '\r' : crBefore);
                } else if (data[k] == '\r' && !lfAfter(k)) {
                    onLine(context, n + i + 1, false);
                }
            };
            std::size_t i = 0;
#if defined(__SSE2__)
            const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
            for (; i + 16 <= count; i += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                unsigned mask = unsigned(
                    _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
                for (; mask != 0; mask &= mask - 1) hit(i + unsigned(__builtin_ctz(mask)));
            }
#endif
            for (; i < count; ++i)
                if (p[i] == '\n' || p[i] == '\r') hit(i);
        }
        crBefore = readsAsAscii(set) && p[count - 1] == '\r';
        n += count;
    }
    void pairs(const unsigned char*, std::size_t count) {
        if (count > 0) crBefore = false;
        n += count;
    }
    void one(char16_t) {
        crBefore = false;
        ++n;
    }
    void escape(bool unit) {
        if (unit) one(kReplacement);
    }
};

struct CountSink {
    std::uint64_t n;
    std::uint64_t want;
    std::uint64_t room() const { return want - n; }
    void bytes(const unsigned char*, std::size_t count, Iso2022JpSet) { n += count; }
    void pairs(const unsigned char*, std::size_t count) { n += count; }
    void one(char16_t) { ++n; }
    void escape(bool unit) { n += unit; }
};

const unsigned char* bytesOf(const char* data) {
    return reinterpret_cast<const unsigned char*>(data);
}

}  // namespace

Iso2022JpStart iso2022JpStartAt(const char* data, std::size_t at, const std::uint8_t* blockSets,
                                std::size_t blockBytes) {
    if (at == 0) return {};
    const unsigned char* const d = bytesOf(data);
    std::size_t lo = 0;
    Iso2022JpSet before = Iso2022JpSet::Ascii;
    if (blockSets) {
        // The escapes that end past the last multiple of blockBytes before at, else what was
        // in force there.
        const std::size_t k = (at - 1) / blockBytes;
        lo = k * blockBytes >= 2 ? k * blockBytes - 2 : 0;
        if (k > 0) before = Iso2022JpSet(blockSets[k] & 3);
    }
    Iso2022JpSet set{};
    if (const unsigned char* e = lastEscape(d + lo, d + at, &set))
        return {set, std::size_t(e - d) + 3 == at};
    return {before, false};
}

Iso2022JpSet iso2022JpSetFrom(const char* data, std::size_t at, Iso2022JpSet first) {
    const unsigned char* const d = bytesOf(data);
    lastEscape(d, d + at, &first);
    return first;
}

std::size_t decodeIso2022JpBounded(const char* data, std::size_t size, Iso2022JpStart start,
                                   char16_t* out, std::size_t room) {
    DecodeSink sink{out, detail::jis0208Index()};
    const unsigned char* const p = bytesOf(data);
    walk(p, p + size, p + size, start, sink);
    (void)room;  // every byte gives a unit at most, and the caller's room holds them
    return std::size_t(sink.o - out);
}

std::size_t scanIso2022Jp(const char* data, std::size_t size, std::size_t from, std::size_t to,
                          const std::uint8_t* blockSets, std::size_t blockBytes,
                          std::uint64_t* units, LineStartCallback onLine, void* context) {
    const unsigned char* const d = bytesOf(data);
    to = std::min(to, size);
    if (from >= to) return from;
    Iso2022JpStart start = iso2022JpStartAt(data, from, blockSets, blockBytes);
    ScanSink sink{d, size, *units, onLine, context, false};
    if (onLine && readsAsAscii(start.set)) {
        // A CR read as one just before, or before the escape that ends here.
        if (!start.afterEscape) {
            sink.crBefore = from > 0 && d[from - 1] == '\r';
        } else if (from >= 4 && d[from - 4] == '\r') {
            sink.crBefore = readsAsAscii(iso2022JpSetAt(data, from - 4, blockSets, blockBytes));
        }
    }
    const unsigned char* const stop = walk(d + from, d + to, d + size, start, sink);
    *units = sink.n;
    return std::size_t(stop - d);
}

std::size_t walkIso2022Jp(const char* data, std::size_t size, std::size_t from,
                          Iso2022JpStart start, std::uint64_t want, std::uint64_t* taken) {
    const unsigned char* const d = bytesOf(data);
    CountSink sink{0, want};
    const unsigned char* const stop = walk(d + from, d + size, d + size, start, sink);
    *taken = sink.n;
    return std::size_t(stop - d);
}

std::size_t iso2022JpUnfinishedTail(const char* data, std::size_t size, Iso2022JpStart start) {
    const unsigned char* const d = bytesOf(data);
    if (size >= 1 && d[size - 1] == kEsc) return 1;
    if (size >= 2 && d[size - 2] == kEsc && (d[size - 1] == '$' || d[size - 1] == '(')) return 2;
    Iso2022JpSet set = start.set;
    const unsigned char* e = lastEscape(d, d + size, &set);
    if (set != Iso2022JpSet::Jis0208) return 0;
    // A character ends after each byte outside 0x21..0x7E (a trail, or U+FFFD on its own) and
    // after the escape (or at the start); from the last of those on, the bytes are pairs.
    const unsigned char* from = e ? e + 3 : d;
    for (const unsigned char* q = d + size; q > from; --q) {
        if (!isPairByte(q[-1])) {
            from = q;
            break;
        }
    }
    return std::size_t(d + size - from) % 2;
}

std::size_t iso2022JpEscapeEnd(const char* data, std::size_t size, std::size_t at,
                               std::size_t limit) {
    const unsigned char* const d = bytesOf(data);
    limit = std::min(limit, size);
    const unsigned char* p = d + (at >= 2 ? at - 2 : 0);
    while (p + 3 <= d + limit) {
        p = findEscape(p, d + limit - 2);
        if (p + 3 > d + limit) break;
        if (escapeSet(p, d + size) >= 0 && std::size_t(p - d) + 3 > at)
            return std::size_t(p - d) + 3;
        ++p;
    }
    return SIZE_MAX;
}

bool holdsIso2022JpShift(const char* data, std::size_t size, std::size_t from, std::size_t to) {
    const unsigned char* const d = bytesOf(data);
    const unsigned char* const end = d + size;
    to = std::min(to, size);
    for (const unsigned char* p = findEscape(d + from, d + to); p < d + to;
         p = findEscape(p + 1, d + to)) {
        const int s = escapeSet(p, end);
        if (s > int(Iso2022JpSet::Ascii)) return true;
    }
    return false;
}

}  // namespace pelora::platform
