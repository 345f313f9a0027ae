#pragma once

// One UTF-8 sequence, by Unicode's table of well-formed sequences: the one rule the text
// decoder and the file-name codec share.

#include <cstddef>

namespace pelora::platform::utf8 {

inline constexpr char32_t kIllFormed = 0xFFFFFFFF;

// The sequence at p, which starts with a byte of 0x80 or more: sets c to its code point, or to
// kIllFormed, and returns the bytes it takes. An ill-formed one takes its lead byte and the
// continuation bytes that were still possible after it (a maximal subpart), at least one byte.
// The second byte's range depends on the lead (Unicode's table of well-formed sequences), which
// rules out overlong forms, surrogates and values above U+10FFFF.
inline std::size_t decodeOne(const unsigned char* p, std::size_t available, char32_t& c) {
    const unsigned b = p[0];
    unsigned need;
    unsigned lo = 0x80;
    unsigned hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        c = b & 0x0F;
        if (b == 0xE0) {
            lo = 0xA0;
        } else if (b == 0xED) {
            hi = 0x9F;
        }
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        c = b & 0x07;
        if (b == 0xF0) {
            lo = 0x90;
        } else if (b == 0xF4) {
            hi = 0x8F;
        }
    } else {
        c = kIllFormed;
        return 1;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        if (i >= available || p[i] < lo || p[i] > hi) {
            c = kIllFormed;
            return i;
        }
        c = (c << 6) | (p[i] & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return need + 1;
}

// Length of the well-formed sequence at p, whose first byte is 0x80 or more; 0 when it is not
// well formed.
inline std::size_t wellFormedLength(const unsigned char* p, std::size_t available) {
    char32_t c;
    const std::size_t n = decodeOne(p, available, c);
    return c == kIllFormed ? 0 : n;
}

}  // namespace pelora::platform::utf8
