// UTF-16 in either byte order.

#include "encoding.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelora::platform {
namespace {

// The top five bits 11011 mark D800 to DFFF; the sixth tells high (below DC00) from low.
constexpr bool isSurrogate(char16_t u) { return (u & 0xF800) == 0xD800; }
constexpr bool isHigh(char16_t u) { return (u & 0xFC00) == 0xD800; }
constexpr bool isLow(char16_t u) { return (u & 0xFC00) == 0xDC00; }

// The first surrogate at or after i in units[0, n), or n.
std::size_t nextSurrogate(const char16_t* units, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
    // Needs i <= n, since the unsigned n - i would wrap otherwise.
    while (n - i >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        const unsigned hits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, mask), surrogate)));
        if (hits != 0) {
            // The byte mask holds two bits per unit, so the bit index is halved: a surrogate in
            // unit 3 sets bits 6 and 7, and 6 / 2 = 3.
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

}  // namespace

// out needs room for size / 2 units rounded up: 5 bytes give 3.
std::size_t decodeUtf16Into(const char* data, std::size_t size, TextEncoding byteOrder, char16_t* out) {
    const std::size_t n = size / 2;
    // Copied (and swapped) first, then the rare surrogates are checked where they are.
    if (byteOrder == TextEncoding::Utf16BE) {
        const auto* p = reinterpret_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = static_cast<char16_t>(p[2 * i] << 8 | p[2 * i + 1]);
        }
    } else if (n > 0) {
        std::memcpy(out, data, n * 2);
        if constexpr (std::endian::native == std::endian::big) {
            for (std::size_t i = 0; i < n; ++i) {
                out[i] = static_cast<char16_t>(out[i] << 8 | out[i] >> 8);
            }
        }
    }
    for (std::size_t i = nextSurrogate(out, 0, n); i < n; i = nextSurrogate(out, i, n)) {
        // A valid pair is stepped over whole, so its low half is not taken for a lone one.
        // Otherwise just one unit is replaced and the next is examined afresh: D800 D800 DC00
        // becomes FFFD D800 DC00.
        if (isHigh(out[i]) && i + 1 < n && isLow(out[i + 1])) {
            i += 2;
        } else {
            out[i++] = u'\uFFFD';
        }
    }
    // An odd last byte is half a unit and becomes one U+FFFD.
    if (size % 2 != 0) {
        out[n] = u'\uFFFD';
        return n + 1;
    }
    return n;
}

}  // namespace pelora::platform
