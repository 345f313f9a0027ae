// UTF-16 in either byte order.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "encoding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelora::platform {
namespace {

// Decodes UTF-16 text to native-order units, and finds lines, positions and cut-off ends in the
// raw bytes without decoding them. Every two bytes give one unit and a last odd byte gives one
// more, with a lone surrogate replaced in place, so the counts of the scan and the walk match what
// the decoder writes. The scan and the walk step over a surrogate pair as one character and expect
// to start on a character boundary. No state is kept between calls.
constexpr bool isSurrogate(char16_t u) { return (u & 0xF800) == 0xD800; }
constexpr bool isHigh(char16_t u) { return (u & 0xFC00) == 0xD800; }
constexpr bool isLow(char16_t u) { return (u & 0xFC00) == 0xDC00; }

// The first surrogate at or after i in units[0, n), or n.
std::size_t nextSurrogate(const char16_t* units, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
    // The subtraction is unsigned, so i must not be past n.
    while (n - i >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        const unsigned hits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, mask), surrogate)));
        if (hits != 0) {
            // The byte mask holds two bits per unit, hence the halving: a first surrogate in lane
            // 3 sets bits 6 and 7, and 6 / 2 gives 3.
            return i + static_cast<std::size_t>(__builtin_ctz(hits)) / 2;
        }
        i += 8;
    }
#endif
    while (i < n && !isSurrogate(units[i])) {
        ++i;
    }
    return i;
}

char16_t unitAt(const unsigned char* p, std::size_t i, TextEncoding byteOrder) {
    return byteOrder == TextEncoding::Utf16BE ? static_cast<char16_t>(p[i] << 8 | p[i + 1])
                                              : static_cast<char16_t>(p[i] | p[i + 1] << 8);
}

}  // namespace

std::size_t utf16UnfinishedTail(const char* data, std::size_t size, TextEncoding byteOrder) {
    const std::size_t whole = size & ~std::size_t{1};
    const bool highLast =
        whole >= 2 && isHigh(unitAt(reinterpret_cast<const unsigned char*>(data), whole - 2,
                                    byteOrder));  // its low half is to come
    // From 0 to 3 bytes: with 5 bytes whose second unit is a high surrogate, whole is 4 and the
    // result is 1 + 2.
    return size - whole + (highLast ? 2 : 0);
}

std::size_t scanUtf16Range(const char* data, std::size_t size, TextEncoding byteOrder,
                           std::size_t from, std::size_t to, std::uint64_t* units,
                           LineStartCallback onLine, void* context) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = from;
    std::uint64_t n = *units;
    const std::size_t stop = std::min(to, size);
    while (i < stop) {
        if (size - i < 2) {  // a last odd byte
            ++n;
            i = size;
            break;
        }
        const char16_t u = unitAt(p, i, byteOrder);
        ++n;
        // Bounded by size, not by to, so a pair that straddles to is passed whole and the return
        // value can lie beyond to.
        if (isHigh(u) && size - i >= 4 && isLow(unitAt(p, i + 2, byteOrder))) {
            ++n;
            i += 4;
            continue;
        }
        if (u == u'\n') {
            // n already counts the LF, so it is the unit the next line starts at. The look back
            // may read before from, which keeps a CR LF split between two ranges one break.
            if (onLine) onLine(context, n, i >= 2 && unitAt(p, i - 2, byteOrder) == u'\r');
        } else if (u == u'\r' && (size - i < 4 || unitAt(p, i + 2, byteOrder) != u'\n')) {
            if (onLine) onLine(context, n, false);
        }
        i += 2;
    }
    *units = n;
    return i;
}

std::size_t walkUtf16(const char* data, std::size_t size, TextEncoding byteOrder, std::size_t from,
                      std::uint64_t want, std::uint64_t* taken) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = from;
    std::uint64_t n = 0;
    while (i < size && n < want) {
        if (size - i < 2) {
            ++n;
            i = size;
            break;
        }
        const bool pair =
            isHigh(unitAt(p, i, byteOrder)) && size - i >= 4 && isLow(unitAt(p, i + 2, byteOrder));
        // A pair is not split, so *taken can end one short of want: with want 2, a letter and then
        // a pair stop at 1.
        if (pair && n + 2 > want) {
            break;
        }
        n += pair ? 2 : 1;
        i += pair ? 4 : 2;
    }
    *taken = n;
    return i;
}

std::size_t decodeUtf16Into(const char* data, std::size_t size, TextEncoding byteOrder,
                            char16_t* out) {
    const std::size_t n = size / 2;
    // Copied (and swapped) first, then the rare surrogates are checked where they are.
    if (byteOrder == TextEncoding::Utf16BE) {
        const auto* p = reinterpret_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = static_cast<char16_t>(p[2 * i] << 8 | p[2 * i + 1]);
        }
    } else if (n > 0) {
        // Copied bytewise, as data need not be aligned for char16_t.
        std::memcpy(out, data, n * 2);
        if constexpr (std::endian::native == std::endian::big) {
            for (std::size_t i = 0; i < n; ++i) {
                out[i] = static_cast<char16_t>(out[i] << 8 | out[i] >> 8);
            }
        }
    }
    for (std::size_t i = nextSurrogate(out, 0, n); i < n; i = nextSurrogate(out, i, n)) {
        if (isHigh(out[i]) && i + 1 < n && isLow(out[i + 1])) {
            i += 2;
        } else {
            // Only this unit is replaced and the next is looked at afresh: D800 D800 DC00 becomes
            // U+FFFD and a kept pair.
            out[i++] = u'\uFFFD';
        }
    }
    if (size % 2 != 0) {
        // An odd size needs room for size / 2 + 1 units in out.
        out[n] = u'\uFFFD';
        return n + 1;
    }
    return n;
}

}  // namespace pelora::platform
