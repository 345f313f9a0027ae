#pragma once

// What the byte-wise line scans of code page 932, EUC-JP and UTF-8 share: where CR and LF make a
// break, and, for the 64-byte blocks, the breaks' bits and the units before each.

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelora::platform::detail {

using LineStartReport = void (*)(void* context, std::uint64_t unit, bool afterCrLf);

// The break at byte at, an ASCII byte that comes before the unitAfter-th unit: LF always, CR only
// when no LF follows it (CR LF is one break, told at its LF).
inline void reportLineBreak(const unsigned char* bytes, std::size_t size, std::size_t at,
                            std::uint64_t unitAfter, LineStartReport onLine, void* context) {
    if (bytes[at] == '\n') {
        onLine(context, unitAfter, at > 0 && bytes[at - 1] == '\r');
    } else if (at + 1 >= size || bytes[at + 1] != '\n') {
        onLine(context, unitAfter, false);
    }
}

// Set bits of x. Without the POPCNT instruction the builtin is a library call, which the scans
// would make for every block.
inline unsigned bitCount(std::uint64_t x) {
#if defined(__POPCNT__)
    return static_cast<unsigned>(__builtin_popcountll(x));
#else
    x = x - ((x >> 1) & 0x5555555555555555u);
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<unsigned>((x * 0x0101010101010101u) >> 56);
#endif
}

#if defined(__SSE2__)
// The CR and LF bytes of 16, as bits.
inline std::uint64_t breakBits(__m128i v) {
    const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                                     _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

// Each break of a 64-byte block that starts at byte base and unit n: seconds marks the bytes that
// are no character's first, so a break's unit is its byte less those before it.
inline void reportBlockBreaks(const unsigned char* bytes, std::size_t size, std::size_t base,
                              std::uint64_t n, std::uint64_t breaks, std::uint64_t seconds,
                              LineStartReport onLine, void* context) {
    for (; breaks != 0; breaks &= breaks - 1) {
        const int bit = __builtin_ctzll(breaks);
        const std::uint64_t before = bit == 0 ? 0 : seconds & (~std::uint64_t{0} >> (64 - bit));
        reportLineBreak(bytes, size, base + unsigned(bit), n + unsigned(bit) - bitCount(before) + 1,
                        onLine, context);
    }
}

}  // namespace pelora::platform::detail
