#pragma once

// ISO-2022-JP to UTF-16, as the Encoding Standard decodes it. Escapes choose how the bytes after
// them read: ESC ( B ASCII, ESC ( J JIS X 0201 Roman (0x5C is U+00A5, 0x7E U+203E), ESC ( I
// half-width katakana (0x21..0x5F), ESC $ @ and ESC $ B JIS X 0208 in pairs of 0x21..0x7E. The
// text starts in ASCII, and nothing but an escape changes the set: not a line end (in katakana or
// JIS X 0208 an LF is U+FFFD, not a break). An escape gives no unit, except straight after
// another, when it gives U+FFFD; any other ESC is U+FFFD and the bytes after it are read afresh;
// a byte a set has no character for is U+FFFD, and a JIS X 0208 lead takes any byte but ESC as
// its trail. So every character is one unit, and every ESC begins a character: the set at a
// place is the one the last well-formed escape before it chose.

#include <cstddef>
#include <cstdint>

#include "platform/encodings/encoding.h"

namespace pelora::platform {

enum class Iso2022JpSet : std::uint8_t { Ascii, Roman, Katakana, Jis0208 };

// What a decode from a character boundary needs of the bytes before it: the set in force, and
// whether an escape ends right there (an escape straight after it gives U+FFFD).
struct Iso2022JpStart {
    Iso2022JpSet set = Iso2022JpSet::Ascii;
    bool afterEscape = false;
};

// The start at the boundary `at` of data. With blockSets, the set in force at every multiple of
// blockBytes before `at` (what iso2022JpSetAt gives there), only the bytes since the last such
// multiple are looked at; without, any byte before `at` may be.
Iso2022JpStart iso2022JpStartAt(const char* data, std::size_t at, const std::uint8_t* blockSets,
                                std::size_t blockBytes);
// The set in force at any byte offset (a boundary or not), as the same look finds it.
inline Iso2022JpSet iso2022JpSetAt(const char* data, std::size_t at, const std::uint8_t* blockSets,
                                   std::size_t blockBytes) {
    return iso2022JpStartAt(data, at, blockSets, blockBytes).set;
}

// The set in force at the byte offset `at` of bytes that begin in the set `first`.
Iso2022JpSet iso2022JpSetFrom(const char* data, std::size_t at, Iso2022JpSet first);

// Decodes the characters of data[0, size), starting as start says, into out, writing nothing at
// or past out + room (room must hold the units: never more than one per byte); returns the units
// written. The end of the bytes ends the text.
std::size_t decodeIso2022JpBounded(const char* data, std::size_t size, Iso2022JpStart start,
                                   char16_t* out, std::size_t room);

// Walks whole characters of data[0, size) from the boundary `from` (its start found as
// iso2022JpStartAt finds it) while before `to`; returns where it stopped (past `to` when a
// character straddles it), adds the units passed to *units and, when onLine is given, reports every
// line that starts after a break passed: a CR or LF read in ASCII or Roman, a CR whose next unit is
// an LF (an escape between gives none) ending its line with that LF.
std::size_t scanIso2022Jp(const char* data, std::size_t size, std::size_t from, std::size_t to,
                          const std::uint8_t* blockSets, std::size_t blockBytes,
                          std::uint64_t* units, LineStartCallback onLine, void* context);

// Walks whole characters from the boundary `from` while fewer than want units are passed.
std::size_t walkIso2022Jp(const char* data, std::size_t size, std::size_t from,
                          Iso2022JpStart start, std::uint64_t want, std::uint64_t* taken);

// The bytes at the end of data[0, size), a boundary where start holds, that later bytes may make
// another character: an ESC, or ESC and $ or (, that may begin an escape, and a JIS X 0208 lead
// with no trail yet.
std::size_t iso2022JpUnfinishedTail(const char* data, std::size_t size, Iso2022JpStart start = {});

// The end of the first well-formed escape that ends in (at, limit] of data[0, size), or SIZE_MAX.
std::size_t iso2022JpEscapeEnd(const char* data, std::size_t size, std::size_t at,
                               std::size_t limit);

// Whether an escape to Roman, katakana or JIS X 0208 begins in [from, to) of data[0, size).
bool holdsIso2022JpShift(const char* data, std::size_t size, std::size_t from, std::size_t to);

}  // namespace pelora::platform
