#pragma once

// Code page 932 (Shift-JIS with the NEC and IBM extensions) to UTF-16. Every assigned single
// byte and pair maps as glibc iconv's "CP932" maps it; control bytes pass unchanged. Errors are
// recovered as browsers decode Shift_JIS:
//  - 0x80 alone is U+0080, as on Windows; 0xA0 and 0xFD..0xFF alone are U+FFFD;
//  - a lead byte and a non-ASCII byte after it are one character: U+FFFD when they are
//    unassigned or the second byte cannot trail;
//  - a lead byte and an ASCII byte that do not form an assigned character (85 40, 82 0A, a lead
//    before 0x7F) give U+FFFD for the lead, then the ASCII byte decoded on its own;
//  - a lead byte that ends the input is U+FFFD.
// The output never contains surrogates: every mapped code is in the BMP.

#include <QString>

#include <cstddef>
#include <optional>

namespace pelora::platform {

// Decodes size bytes into out, which must have room for size units (a byte never yields more
// than one unit); returns the units written. Units of out past the returned count may have been
// overwritten too.
std::size_t decodeCp932Into(const char* data, std::size_t size, char16_t* out);

// Whole-buffer decode into a QString allocated once at its exact length. Inputs of
// kCp932ParallelThreshold bytes or more are split at character boundaries and decoded on
// several threads.
QString decodeCp932(const char* data, std::size_t size);

// The text when every byte belongs to a character code page 932 assigns (no U+FFFD, no 0x80
// on its own); nothing otherwise. For short strings such as file names.
std::optional<QString> decodeCp932Strict(const char* data, std::size_t size);

inline constexpr std::size_t kCp932ParallelThreshold = std::size_t{4} << 20;

namespace detail {
// decodeCp932 cut into at most maxChunks pieces whatever the size and the machine, so the split
// logic can be exercised anywhere. maxChunks 1 decodes on the calling thread.
QString decodeCp932Chunked(const char* data, std::size_t size, unsigned maxChunks);
}  // namespace detail

}  // namespace pelora::platform
