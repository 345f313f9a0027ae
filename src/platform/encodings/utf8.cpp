// UTF-8: the check the detection runs over a whole file, and the decoder.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "encoding.h"
#include "encoding_parts.h"
#include "platform/encodings/ascii_widen.h"
#include "platform/encodings/line_breaks.h"
#include "platform/encodings/utf8_sequence.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelora::platform {
namespace {

using utf8::decodeOne;
using utf8::kIllFormed;

// Skips the ASCII bytes at p, stopping at the first byte >= 0x80 or when fewer than 16 remain.
inline void skipAscii(const unsigned char*& p, const unsigned char* end) {
#if defined(__SSE2__)
    while (end - p >= 64) {
        const auto* v = reinterpret_cast<const __m128i*>(p);
        const __m128i any =
            _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                         _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
        if (_mm_movemask_epi8(any) != 0) {
            break;
        }
        p += 64;
    }
    while (end - p >= 16) {
        const unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
        if (mask != 0) {
            p += __builtin_ctz(mask);
            return;
        }
        p += 16;
    }
#else
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if ((word & 0x8080808080808080u) != 0) {
            return;
        }
        p += 8;
    }
#endif
}

using detail::copyAscii;

inline char16_t* put(char16_t* o, char32_t c) {
    if (c == kIllFormed) {
        *o++ = u'\uFFFD';
    } else if (c >= 0x10000) {
        *o++ = static_cast<char16_t>(0xD7C0 + (c >> 10));
        *o++ = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    } else {
        *o++ = static_cast<char16_t>(c);
    }
    return o;
}

}  // namespace

Utf8Scan scanUtf8(const char* data, std::size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* const end = p + size;
    Utf8Scan scan;
    // Units: one per ASCII byte, and one or two per sequence; the ASCII ones are counted as the
    // bytes that are not part of a sequence.
    std::size_t sequenceBytes = 0;
    std::size_t sequenceUnits = 0;
    while (p < end) {
        skipAscii(p, end);
        if (p == end) {
            break;
        }
        const unsigned b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        scan.multiByte = true;
        // Runs of three-byte sequences whose second byte may be any continuation byte first:
        // they are most of Japanese text. Each is one unit for three bytes.
        while (end - p >= 3 && p[0] - 0xE1u < 0x0Fu && p[0] != 0xED && (p[1] & 0xC0) == 0x80 &&
               (p[2] & 0xC0) == 0x80) {
            sequenceBytes += 3;
            sequenceUnits += 1;
            p += 3;
        }
        if (p == end || *p < 0x80) {
            continue;
        }
        char32_t c;
        const std::size_t n = decodeOne(p, static_cast<std::size_t>(end - p), c);
        if (c == kIllFormed) {
            scan.valid = false;
            return scan;
        }
        sequenceBytes += n;
        sequenceUnits += c >= 0x10000 ? 2 : 1;
        p += n;
    }
    scan.units = size - sequenceBytes + sequenceUnits;
    return scan;
}

namespace detail {

char16_t* decodeUtf8Range(const char* data, std::size_t size, char16_t* out,
                          const char16_t* oLimit) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* const end = p + size;
    char16_t* o = out;
    while (p < end) {
        copyAscii(p, end, o, oLimit);
        // Sequences and ASCII bytes one by one until two ASCII bytes in a row, which may begin a
        // run for copyAscii.
        while (p < end) {
            const unsigned b = *p;
            if (b < 0x80) {
                *o++ = static_cast<char16_t>(b);
                ++p;
                if (p < end && *p < 0x80) {
                    break;
                }
                continue;
            }
            // Three-byte sequences whose second byte may be any continuation byte first: they
            // are most of Japanese text.
            if (b - 0xE1 < 0x0F && b != 0xED && end - p >= 3 && (p[1] & 0xC0) == 0x80 &&
                (p[2] & 0xC0) == 0x80) {
                *o++ = static_cast<char16_t>((b & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
                p += 3;
                continue;
            }
            char32_t c;
            p += decodeOne(p, static_cast<std::size_t>(end - p), c);
            o = put(o, c);
        }
    }
    return o;
}

}  // namespace detail

std::size_t decodeUtf8Into(const char* data, std::size_t size, char16_t* out) {
    return static_cast<std::size_t>(detail::decodeUtf8Range(data, size, out, out + size) - out);
}

std::size_t decodeUtf8Bounded(const char* data, std::size_t size, char16_t* out, std::size_t room) {
    return static_cast<std::size_t>(detail::decodeUtf8Range(data, size, out, out + room) - out);
}

std::size_t scanUtf8Range(const char* data, std::size_t size, std::size_t from, std::size_t to,
                          std::uint64_t* units, LineStartCallback onLine, void* context,
                          bool* wellFormed) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = from;
    std::uint64_t n = *units;
    const std::size_t stop = std::min(to, size);
    // The break at byte j, an ASCII byte that is the (n + 1)th unit: LF always, CR when no LF
    // follows it.
    const auto lineBreak = [&](std::size_t j, std::uint64_t unitAfter) {
        detail::reportLineBreak(bytes, size, j, unitAfter, onLine, context);
    };
    while (i < stop) {
#if defined(__SSE2__)
        // Sixteen bytes at a time: the ASCII ones are a unit each, their breaks found by mask.
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        bool sequence = false;
        while (stop - i >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
            const unsigned ascii = high == 0 ? 16u : static_cast<unsigned>(__builtin_ctz(high));
            if (onLine) {
                unsigned breaks = static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
                breaks &= (1u << ascii) - 1;  // ascii is 16 at most, so the shift is defined
                while (breaks != 0) {
                    const unsigned k = static_cast<unsigned>(__builtin_ctz(breaks));
                    lineBreak(i + k, n + k + 1);
                    breaks &= breaks - 1;
                }
            }
            i += ascii;
            n += ascii;
            if (ascii < 16) {
                sequence = true;
                break;
            }
        }
        if (i >= stop) {
            break;
        }
        if (!sequence && bytes[i] < 0x80) {
            // Fewer than sixteen bytes left.
            ++n;
            if (onLine && (bytes[i] == '\n' || bytes[i] == '\r')) lineBreak(i, n);
            ++i;
            continue;
        }
#else
        if (bytes[i] < 0x80) {
            ++n;
            if (onLine && (bytes[i] == '\n' || bytes[i] == '\r')) lineBreak(i, n);
            ++i;
            continue;
        }
#endif
        const unsigned b = bytes[i];
        // Runs of three-byte sequences whose second byte may be any continuation byte first:
        // they are most of Japanese text.
        if (b - 0xE1u < 0x0Fu && b != 0xED) {
            while (i < stop && size - i >= 3 && bytes[i] - 0xE1u < 0x0Fu && bytes[i] != 0xED &&
                   (bytes[i + 1] & 0xC0) == 0x80 && (bytes[i + 2] & 0xC0) == 0x80) {
                ++n;
                i += 3;
            }
            if (i >= stop || bytes[i] < 0x80) {
                continue;
            }
        }
        char32_t c;
        const std::size_t length = decodeOne(bytes + i, size - i, c);
        if (c == kIllFormed && wellFormed) {
            *wellFormed = false;
            break;
        }
        n += c != kIllFormed && c >= 0x10000 ? 2 : 1;
        i += length;
    }
    *units = n;
    return i;
}

Utf8Faults countUtf8Faults(const char* data, std::size_t size, std::size_t most) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* const end = p + size;
    Utf8Faults found;
    while (p < end && found.faults <= most) {
        skipAscii(p, end);
        if (p == end) break;
        if (*p < 0x80) {
            ++p;
            continue;
        }
        char32_t c;
        const std::size_t n = decodeOne(p, static_cast<std::size_t>(end - p), c);
        p += n;
        if (c == kIllFormed)
            ++found.faults;
        else
            found.saved += n - (c >= 0x10000 ? 2 : 1);
    }
    return found;
}

std::size_t utf8UnfinishedTail(const char* data, std::size_t size) {
    const auto* d = reinterpret_cast<const unsigned char*>(data);
    // The last byte within a sequence's reach that is not a continuation byte.
    for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
        const unsigned char* p = d + size - back;
        if ((p[0] & 0xC0) == 0x80) continue;
        if (p[0] < 0xC2 || p[0] > 0xF4) return 0;  // ASCII, or a byte that begins no sequence
        // Cut short exactly when the sequence takes every byte there is and is still ill-formed.
        char32_t c;
        return decodeOne(p, back, c) == back && c == kIllFormed ? back : 0;
    }
    return 0;
}

std::size_t walkUtf8(const char* data, std::size_t size, std::size_t from, std::uint64_t want,
                     std::uint64_t* taken) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = from;
    std::uint64_t n = 0;
    while (i < size && n < want) {
        const unsigned b = bytes[i];
        if (b < 0x80) {
            ++n;
            ++i;
            continue;
        }
        char32_t c;
        const std::size_t length = decodeOne(bytes + i, size - i, c);
        const unsigned u = c != kIllFormed && c >= 0x10000 ? 2 : 1;
        if (n + u > want) {
            break;
        }
        n += u;
        i += length;
    }
    *taken = n;
    return i;
}

namespace detail {

std::size_t countUtf8Units(const char* data, std::size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* const end = p + size;
    std::size_t units = 0;
    while (p < end) {
        const unsigned char* const before = p;
        skipAscii(p, end);
        units += static_cast<std::size_t>(p - before);
        if (p == end) {
            break;
        }
        if (*p < 0x80) {
            ++units;
            ++p;
            continue;
        }
        char32_t c;
        p += decodeOne(p, static_cast<std::size_t>(end - p), c);
        units += c != kIllFormed && c >= 0x10000 ? 2 : 1;
    }
    return units;
}

}  // namespace detail

}  // namespace pelora::platform
