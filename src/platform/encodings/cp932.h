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
#include <cstdint>
#include <optional>

namespace pelora::platform {

// The bytes that begin a double-byte character: 0x81..0x9F and 0xE0..0xFC. Any other byte ends a
// character, as one of its own or as the trail of a pair.
inline constexpr unsigned char kCp932LeadRanges[2][2] = {{0x81, 0x9F}, {0xE0, 0xFC}};
constexpr bool isCp932Lead(unsigned b) {
    return (b >= kCp932LeadRanges[0][0] && b <= kCp932LeadRanges[0][1]) ||
           (b >= kCp932LeadRanges[1][0] && b <= kCp932LeadRanges[1][1]);
}

// Decodes size bytes into out, which must have room for size units (a byte never yields more
// than one unit); returns the units written. Units of out past the returned count may have been
// overwritten too.
std::size_t decodeCp932Into(const char* data, std::size_t size, char16_t* out);

// Whole-buffer decode into a QString allocated once at its exact length. Inputs of
// kCp932ParallelThreshold bytes or more are split at character boundaries and decoded on
// several threads.
QString decodeCp932(const char* data, std::size_t size);

// decodeCp932Into that writes nothing at or past out + room; room must hold the units the bytes
// give, so a range of a larger text decodes straight into its place in the whole.
std::size_t decodeCp932Bounded(const char* data, std::size_t size, char16_t* out, std::size_t room);

// Walks whole characters of data[0, size) from the character boundary `from`, while before `to`
// and fewer than maxChars are passed. Returns where it stopped: a character boundary, past `to`
// by one byte when a pair straddles it. *chars: the characters (each one UTF-16 unit) passed.
std::size_t walkCp932(const char* data, std::size_t size, std::size_t from, std::size_t to,
                      std::size_t maxChars, std::size_t* chars);

// The text when every byte belongs to a character code page 932 assigns (no U+FFFD, no 0x80
// on its own); nothing otherwise. For short strings such as file names.
std::optional<QString> decodeCp932Strict(const char* data, std::size_t size);

// Bytes that give U+FFFD or are not assigned (a lone 0x80), counting up to most + 1.
std::size_t countCp932Faults(const char* data, std::size_t size, std::size_t most);

// Called by scanCp932 for each line start: its UTF-16 unit offset (counted as *units counts)
// and whether the break before it was CR LF.
using Cp932LineStart = void (*)(void* context, std::uint64_t unit, bool afterCrLf);

// walkCp932 without a character limit, faster, and finding line breaks on the way: walks from the
// boundary `from` while before `to`, adds the characters passed to *units and, when onLine is
// given, reports every line that starts after a break passed (CR LF, LF, or a CR with no LF after).
std::size_t scanCp932(const char* data, std::size_t size, std::size_t from, std::size_t to,
                      std::uint64_t* units, Cp932LineStart onLine = nullptr,
                      void* context = nullptr);

inline constexpr std::size_t kCp932ParallelThreshold = std::size_t{4} << 20;

namespace detail {
// decodeCp932 cut into at most maxChunks pieces whatever the size and the machine, so the split
// logic can be exercised anywhere, on up to `threads` threads (0: as many as the machine has).
// maxChunks 1 or threads 1 decodes on the calling thread.
QString decodeCp932Chunked(const char* data, std::size_t size, unsigned maxChunks,
                           unsigned threads = 0);
}  // namespace detail

}  // namespace pelora::platform
