#pragma once

// EUC-JP to UTF-16, as the Encoding Standard decodes it: ASCII bytes are themselves; 0x8E and a
// byte 0xA1..0xDF a half-width katakana; two bytes 0xA1..0xFE a JIS X 0208 character; 0x8F and
// two such bytes a JIS X 0212 one. Anything else is U+FFFD: a byte that begins nothing, an
// unassigned code, or a sequence cut short; an ASCII byte is never taken into a sequence (it
// ends the broken one and is decoded on its own), any other byte is. So every ASCII byte is a
// character of its own, and the place before or after one is a character boundary. Every
// character is one UTF-16 unit.

#include <cstddef>
#include <cstdint>

#include "platform/encodings/encoding.h"

namespace pelora::platform {

// Decodes size bytes into out, writing nothing at or past out + room (room must hold the units
// they give: never more than one per byte); returns the units written.
std::size_t decodeEucJpBounded(const char* data, std::size_t size, char16_t* out, std::size_t room);

// Walks whole characters of data[0, size) from the boundary `from` while before `to`; returns
// where it stopped (past `to` when a character straddles it), adds the characters passed to
// *units and, when onLine is given, reports every line that starts after a break passed.
std::size_t scanEucJp(const char* data, std::size_t size, std::size_t from, std::size_t to,
                      std::uint64_t* units, LineStartCallback onLine, void* context);

// Walks whole characters from the boundary `from` while fewer than want are passed.
std::size_t walkEucJp(const char* data, std::size_t size, std::size_t from, std::uint64_t want,
                      std::uint64_t* taken);

// The bytes at the end of data[0, size) that begin a character later bytes may still complete.
std::size_t eucJpUnfinishedTail(const char* data, std::size_t size);

// What a check of a range found: sequences that decode to an assigned character, and the
// broken ones (each a U+FFFD). A range cut anywhere before an ASCII byte checks on its own.
struct EucJpScan {
    std::size_t characters = 0;
    std::size_t faults = 0;
};
// Stops once faults passes mostFaults.
EucJpScan checkEucJp(const char* data, std::size_t size, std::size_t mostFaults = SIZE_MAX);

}  // namespace pelora::platform
