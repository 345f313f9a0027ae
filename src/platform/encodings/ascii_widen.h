#pragma once

// The ASCII fast path the code page 932 and UTF-8 decoders share: ASCII bytes are the same
// characters in both.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelora::platform::detail {

// Copies the ASCII bytes at p widened into o, stopping at the first byte >= 0x80 or when fewer
// than a block remains. Whole blocks are stored even when they hold non-ASCII bytes (cheaper than
// storing just the prefix); the caller overwrites that tail, and oLimit keeps the stores inside
// the caller's output.
inline void copyAscii(const unsigned char*& p, const unsigned char* end, char16_t*& o,
                      const char16_t* oLimit) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 32 && oLimit - o >= 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(a, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(a, zero));
        const unsigned maskA = static_cast<unsigned>(_mm_movemask_epi8(a));
        if (maskA != 0) {
            const int n = __builtin_ctz(maskA);
            p += n;
            o += n;
            return;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm_unpacklo_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 24), _mm_unpackhi_epi8(b, zero));
        const unsigned maskB = static_cast<unsigned>(_mm_movemask_epi8(b));
        if (maskB != 0) {
            const int n = 16 + __builtin_ctz(maskB);
            p += n;
            o += n;
            return;
        }
        p += 32;
        o += 32;
    }
#else
    while (end - p >= 8 && oLimit - o >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if ((word & 0x8080808080808080u) != 0) {
            return;
        }
        for (int i = 0; i < 8; ++i) {
            o[i] = p[i];
        }
        p += 8;
        o += 8;
    }
#endif
}

}  // namespace pelora::platform::detail
