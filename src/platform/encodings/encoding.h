#pragma once

// The encodings a text file is read in, how one is chosen from the file's bytes, and the UTF-8
// and UTF-16 decoders (code page 932 has its own, in cp932/). Each decoder takes a byte range
// that begins where a character begins: the text's start (after any byte-order mark) or a line
// start. CR and LF never trail a double byte in code page 932, UTF-8 is self-synchronising and
// UTF-16 is aligned, so decoding the lines one by one gives the same text as decoding the whole.
// ISO-2022-JP is the exception: an escape's set holds across lines, so a range of it is decoded
// from the set the last escape before it chose (iso2022jp.h).

#include <QString>
#include <cstddef>
#include <cstdint>

namespace pelora::platform {

enum class TextEncoding { Cp932, Utf8, Utf16LE, Utf16BE, EucJp, Iso2022Jp };

struct DetectedEncoding {
    TextEncoding encoding = TextEncoding::Cp932;
    std::size_t markSize = 0;  // bytes of the byte-order mark: the text begins after them
    // Pure ASCII, which reads the same in every encoding offered: the first byte of 0x80 or more
    // to come decides.
    bool undecided = false;
    bool operator==(const DetectedEncoding&) const = default;
};

// What a look at bytes found, for choosing their encoding. Looks at pieces cut after an ASCII
// byte (a character boundary in every encoding looked for) add up to a look at the whole. Each
// count stops where a higher one could no longer change the choice.
struct EncodingEvidence {
    bool eightBit = false;  // a byte of 0x80 or more
    // The bytes well-formed multi-byte UTF-8 sequences take beyond the UTF-16 units they give
    // (2 for a kanji): more than zero when there is one.
    std::size_t utf8Saved = 0;
    std::size_t utf8Faults = 0;  // broken UTF-8 sequences (maximal subparts)
    std::size_t eucJpFaults = 0;
    std::size_t cp932Faults = 0;  // counted only while EUC-JP may still be chosen
    // An ISO-2022-JP escape to Roman, katakana or JIS X 0208, looked for only while there is no
    // byte of 0x80 or more: being ASCII bytes, such an escape may straddle a cut between pieces,
    // so this is looked for over the whole.
    bool iso2022JpShift = false;
    EncodingEvidence& operator+=(const EncodingEvidence& o);
};
inline constexpr std::size_t kUtf8FaultsTolerated = 4;
inline constexpr std::size_t kUtf8SavedPerFault = 8;
inline constexpr std::size_t kEucJpFaultsTolerated = 16;
// EUC-JP wins over code page 932 when code page 932 has more than this many times its faults.
inline constexpr std::size_t kEucJpMargin = 4;

EncodingEvidence gatherEvidence(const char* data, std::size_t size);
// The EUC-JP and code page 932 counts of gatherEvidence alone.
void gatherJapaneseEvidence(const char* data, std::size_t size, EncodingEvidence& e);

// For bytes without a byte-order mark, in this order: ISO-2022-JP when there is no byte of 0x80
// or more and an escape to another set than ASCII; pure ASCII is undecided (read as code page
// 932, which it is too); UTF-8 when it holds a well-formed multi-byte sequence and at most
// kUtf8FaultsTolerated broken ones, each outweighed by kUtf8SavedPerFault of utf8Saved; EUC-JP when
// it has at most kEucJpFaultsTolerated broken sequences and code page 932 more than kEucJpMargin
// times as many broken ones (so EUC-JP that is also valid code page 932 is code page 932);
// otherwise code page 932.
DetectedEncoding chooseEncoding(const EncodingEvidence& e);

// A byte-order mark first: EF BB BF → UTF-8; FF FE → UTF-16LE; FE FF → UTF-16BE; otherwise
// chooseEncoding over the whole. Large inputs are checked on several threads.
DetectedEncoding detectEncoding(const char* data, std::size_t size);

// The name a person is shown: "UTF-8", "Shift_JIS", "UTF-16LE", "UTF-16BE", "EUC-JP",
// "ISO-2022-JP".
QString encodingName(TextEncoding encoding);

// What a UTF-8 check of a range found. Pieces cut where a character may begin, after an ASCII
// byte (a line end) or before any byte that is not a continuation byte (0x80..0xBF), check on
// their own: the whole is valid exactly when every piece is, holds a multi-byte sequence when
// one of them does, and its units are their sum. So a pass that cuts a file at its lines can
// check it as it goes.
struct Utf8Scan {
    bool valid = true;
    bool multiByte = false;
    std::size_t units = 0;  // UTF-16 units of the decoded range; only meaningful when valid
};
// Stops at the first ill-formed sequence.
Utf8Scan scanUtf8(const char* data, std::size_t size);
// Broken sequences, as decodeUtf8Into finds them, counting up to most + 1, and the bytes the
// well-formed multi-byte ones before the count stopped take beyond their units.
struct Utf8Faults {
    std::size_t faults = 0;
    std::size_t saved = 0;
};
Utf8Faults countUtf8Faults(const char* data, std::size_t size, std::size_t most);

// UTF-8 to UTF-16, into out with room for size units (never more than one per byte); returns
// the units written. Ill-formed input gives one U+FFFD per maximal subpart, as browsers decode
// UTF-8: a byte that begins no well-formed sequence, or the longest start of one cut short, is
// one U+FFFD, and the byte after it is decoded afresh. Overlong forms, encoded surrogates and
// values above U+10FFFF are ill-formed. A byte-order mark is not skipped here.
std::size_t decodeUtf8Into(const char* data, std::size_t size, char16_t* out);

// UTF-16 in the byte order of encoding (Utf16LE or Utf16BE) into out with room for
// (size + 1) / 2 units, which is exactly what is written: an unpaired surrogate gives U+FFFD,
// and so does a last odd byte.
std::size_t decodeUtf16Into(const char* data, std::size_t size, TextEncoding byteOrder,
                            char16_t* out);

// decodeUtf8Into that writes nothing at or past out + room; room must hold the units the bytes
// give, so a range of a larger text decodes straight into its place in the whole.
std::size_t decodeUtf8Bounded(const char* data, std::size_t size, char16_t* out, std::size_t room);

// For an index over the bytes: called for each line start with its UTF-16 unit offset (counted
// as *units counts) and whether the break before it was CR LF.
using LineStartCallback = void (*)(void* context, std::uint64_t unit, bool afterCrLf);

// Walks the UTF-8 of data[0, size) from the character start `from` while before `to`; returns
// where it stopped (past `to` when a character straddles it). Adds the units passed to *units
// and, when onLine is given, reports every line that starts after a break passed (CR LF, LF, or
// a CR with no LF after). Ill-formed bytes count as decodeUtf8Into decodes them; when wellFormed
// is given, the walk instead stops at the first ill-formed sequence and sets it false.
std::size_t scanUtf8Range(const char* data, std::size_t size, std::size_t from, std::size_t to,
                          std::uint64_t* units, LineStartCallback onLine, void* context,
                          bool* wellFormed = nullptr);
// Walks whole characters from the character start `from` while the units passed stay within
// want; returns where it stopped and sets *taken to the units passed.
std::size_t walkUtf8(const char* data, std::size_t size, std::size_t from, std::uint64_t want,
                     std::uint64_t* taken);

// The same for UTF-16 in byte order (Utf16LE or Utf16BE); from is even, a surrogate pair is one
// character of two units, a last odd byte one of one unit.
std::size_t scanUtf16Range(const char* data, std::size_t size, TextEncoding byteOrder,
                           std::size_t from, std::size_t to, std::uint64_t* units,
                           LineStartCallback onLine, void* context);
std::size_t walkUtf16(const char* data, std::size_t size, TextEncoding byteOrder, std::size_t from,
                      std::uint64_t want, std::uint64_t* taken);

// The bytes at the end of data[0, size) that begin a character later bytes may still complete:
// the well-formed start of a UTF-8 sequence cut short, or in UTF-16 a last odd byte or a high
// surrogate with no unit after it. data starts on a character boundary.
std::size_t utf8UnfinishedTail(const char* data, std::size_t size);
std::size_t utf16UnfinishedTail(const char* data, std::size_t size, TextEncoding byteOrder);

// The most units decoding size bytes in encoding can give.
std::size_t maxDecodedUnits(TextEncoding encoding, std::size_t size);

// One range in a known encoding (no mark is skipped; ISO-2022-JP starts in ASCII).
QString decodeRange(TextEncoding encoding, const char* data, std::size_t size);

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Cp932;
};

// A whole file's bytes: the encoding detected, the mark left out, the rest decoded. Large inputs
// are checked and decoded on several threads; the string is allocated once, at its length.
DecodedText decodeText(const char* data, std::size_t size);

inline constexpr std::size_t kTextParallelThreshold = std::size_t{4} << 20;

namespace detail {
// decodeText and detectEncoding with the input cut into at most maxChunks pieces whatever its
// size, so the split logic can be exercised anywhere.
DecodedText decodeTextChunked(const char* data, std::size_t size, unsigned maxChunks);
DetectedEncoding detectEncodingChunked(const char* data, std::size_t size, unsigned maxChunks);
}  // namespace detail

}  // namespace pelora::platform
