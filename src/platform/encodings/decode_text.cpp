// Choosing a file's encoding and decoding the whole of it.

#include <algorithm>
#include <vector>

#include "encoding.h"
#include "encoding_parts.h"
#include "platform/encodings/cp932.h"
#include "platform/encodings/eucjp.h"
#include "platform/encodings/iso2022jp.h"
#include "platform/threads/parallel.h"

namespace pelora::platform {
namespace {

// Turns a file's bytes into text by settling their encoding and then decoding them with it. A
// byte-order mark decides at once; without one, the bytes are cut where a UTF-8 character may
// begin, faults are counted piece by piece, and the summed evidence is weighed. UTF-8 is then
// decoded in two passes over the same cuts, one counting the units of each piece and one writing
// each piece at its summed offset. The other encodings are handed over as one range. Detection
// alone takes the same path and stops at the choice. Threads share no lock: each writes only its
// own vector element or its own stretch of the string.
bool startsWith(const char* data, std::size_t size, const char* mark, std::size_t markSize) {
    return size >= markSize && std::equal(mark, mark + markSize, data);
}

// The byte-order mark, if any: the encoding it names.
bool markedEncoding(const char* data, std::size_t size, DetectedEncoding& found) {
    if (startsWith(data, size, "\xEF\xBB\xBF", 3)) {
        found = {TextEncoding::Utf8, 3};
    } else if (startsWith(data, size, "\xFF\xFE", 2)) {
        found = {TextEncoding::Utf16LE, 2};
    } else if (startsWith(data, size, "\xFE\xFF", 2)) {
        found = {TextEncoding::Utf16BE, 2};
    } else {
        return false;
    }
    return true;
}

// The top two bits are 10 in a continuation byte: 0x82 & 0xC0 is 0x80, while the lead 0xE3 gives
// 0xC0 and ASCII gives 0x00 or 0x40.
bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Chunk starts, plus size at the end. A UTF-8 sequence never goes on past a byte that is not a
// continuation byte, well-formed or not, so the position before one is a cut that leaves both
// sides decoding exactly as the whole does. Each cut is the first such position at or after its
// nominal place; a stretch of continuation bytes only merges into the next chunk.
std::vector<std::size_t> utf8ChunkStarts(const char* data, std::size_t size, unsigned chunks) {
    // The result has at least two entries, so callers may take size() - 1 as the number of pieces;
    // empty input gives {0, 0}, one empty piece.
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::vector<std::size_t> starts{0};
    for (unsigned k = 1; k < chunks; ++k) {
        const std::size_t from = size / chunks * k;
        // The last range runs to size to take in the remainder of the division: 10 bytes in 3
        // chunks search [3, 6) and [6, 10).
        const std::size_t to = k + 1 == chunks ? size : size / chunks * (k + 1);
        const auto* hit = std::find_if(bytes + from, bytes + to,
                                       [](unsigned char b) { return !isContinuation(b); });
        const auto at = static_cast<std::size_t>(hit - bytes);
        // With fewer bytes than chunks the step is 0 and the search starts at 0 again; the
        // comparison with the last start keeps out an empty duplicate piece. For 2 bytes in 3
        // chunks the result is {0, 2}.
        if (hit != bytes + to && at > starts.back()) {
            starts.push_back(at);
        }
    }
    starts.push_back(size);
    return starts;
}

// An upper bound only: utf8ChunkStarts may return fewer pieces. Below the threshold everything is
// one piece.
unsigned machineChunks(std::size_t size) {
    if (size < kTextParallelThreshold) {
        return 1;
    }
    return std::min(hardwareThreads(), 8u);
}

// The non-const data() detaches a shared string, so the pointer is taken from a string just
// created and used before anything resizes it.
char16_t* unitsOf(QString& s) { return reinterpret_cast<char16_t*>(s.data()); }

// UTF-8 chunks whose units are known, each decoded straight into its own region of the string.
QString decodeUtf8Chunks(const char* data, const std::vector<std::size_t>& starts,
                         const std::vector<std::size_t>& units) {
    const auto chunks = static_cast<unsigned>(starts.size() - 1);
    // Running sums with one extra entry, so piece i owns [offsets[i], offsets[i + 1]): units {5,
    // 0, 7} give {0, 5, 5, 12}, and the last entry is the whole length.
    std::vector<std::size_t> offsets(chunks + 1, 0);
    for (unsigned i = 0; i < chunks; ++i) {
        offsets[i + 1] = offsets[i] + units[i];
    }
    if (offsets[chunks] == 0) {
        return QString();
    }
    // The units start out uninitialized, so the pieces together must fill the string exactly. That
    // holds only when units was counted over these same starts.
    QString text(static_cast<qsizetype>(offsets[chunks]), Qt::Uninitialized);
    char16_t* out = unitsOf(text);
    platform::runChunks(chunks, [&](std::size_t i) {
        // Q_ASSERT expands to nothing that uses end in builds without assertions, hence the
        // attribute.
        [[maybe_unused]] const char16_t* end = detail::decodeUtf8Range(
            data + starts[i], starts[i + 1] - starts[i], out + offsets[i], out + offsets[i + 1]);
        Q_ASSERT(end == out + offsets[i + 1]);
    });
    return text;
}

// Needs no truncation, because the bound is exact for UTF-16: 5 bytes give 3 units, the last one
// U+FFFD for the odd byte.
QString decodeUtf16(const char* data, std::size_t size, TextEncoding byteOrder) {
    if (size == 0) {
        return QString();
    }
    QString text(static_cast<qsizetype>(maxDecodedUnits(byteOrder, size)), Qt::Uninitialized);
    decodeUtf16Into(data, size, byteOrder, unitsOf(text));
    return text;
}

// The UTF-8 counts on several threads, the chunks cut where a UTF-8 character begins; the rest,
// when UTF-8 is not chosen, over the whole.
EncodingEvidence evidenceOf(const char* data, std::size_t size,
                            const std::vector<std::size_t>& starts) {
    // One slot per piece, written only by the call for that piece; the sum below relies on
    // runChunks returning after all of them are filled.
    std::vector<Utf8Faults> pieces(starts.size() - 1);
    platform::runChunks(pieces.size(), [&](std::size_t i) {
        pieces[i] =
            countUtf8Faults(data + starts[i], starts[i + 1] - starts[i], kUtf8FaultsTolerated);
    });
    // Each piece stops counting just past the tolerance, yet the sum still decides rightly: it
    // exceeds 4 exactly when the whole holds more than 4 faults.
    EncodingEvidence e;
    for (const Utf8Faults& f : pieces) {
        e.utf8Faults += f.faults;
        e.utf8Saved += f.saved;
    }
    // A byte of 0x80 or more is either part of a well-formed sequence, which saves at least one
    // unit, or part of a broken one, so these two counts reveal it without another pass.
    e.eightBit = e.utf8Faults > 0 || e.utf8Saved > 0;
    // The Japanese counts are still zero here, so only a UTF-8 answer from this early choice means
    // anything; any other answer leads to gathering them for the final choice.
    if (e.eightBit && chooseEncoding(e).encoding != TextEncoding::Utf8)
        gatherJapaneseEvidence(data, size, e);
    if (!e.eightBit) e.iso2022JpShift = holdsIso2022JpShift(data, size, 0, size);
    return e;
}

// Reserves one unit per byte, then cuts the string to the count returned, since the units after it
// were never given a value.
QString decodeEucJp(const char* data, std::size_t size) {
    if (size == 0) return QString();
    QString text(static_cast<qsizetype>(size), Qt::Uninitialized);
    text.truncate(static_cast<qsizetype>(decodeEucJpBounded(data, size, unitsOf(text), size)));
    return text;
}

// Decodes from the default start state, ASCII, so data must not begin in the middle of a stretch
// whose set an earlier escape chose.
QString decodeIso2022Jp(const char* data, std::size_t size) {
    if (size == 0) return QString();
    QString text(static_cast<qsizetype>(size), Qt::Uninitialized);
    text.truncate(static_cast<qsizetype>(
        decodeIso2022JpBounded(data, size, Iso2022JpStart{}, unitsOf(text), size)));
    return text;
}

// Own leaves the splitting to decodeCp932 and its own threshold; Chunks imposes the caller's count
// even on short input.
enum class Cp932Split { Own, Chunks };

DecodedText decodeWhole(const char* data, std::size_t size, unsigned chunks,
                        Cp932Split cp932Split) {
    DetectedEncoding marked;
    if (markedEncoding(data, size, marked)) {
        // From here the cuts and lengths are relative to the text after the mark, so the mark is
        // neither counted nor decoded.
        const char* text = data + marked.markSize;
        const std::size_t length = size - marked.markSize;
        if (marked.encoding != TextEncoding::Utf8) {
            return {decodeUtf16(text, length, marked.encoding), marked.encoding};
        }
        // Marked UTF-8 may still be ill-formed, so its units are counted as decoded.
        const std::vector<std::size_t> starts = utf8ChunkStarts(text, length, chunks);
        std::vector<std::size_t> units(starts.size() - 1);
        platform::runChunks(units.size(), [&](std::size_t i) {
            units[i] = detail::countUtf8Units(text + starts[i], starts[i + 1] - starts[i]);
        });
        return {decodeUtf8Chunks(text, starts, units), TextEncoding::Utf8};
    }
    // The same cuts serve the fault count, the unit count and the decoding.
    const std::vector<std::size_t> starts = utf8ChunkStarts(data, size, chunks);
    const DetectedEncoding found = chooseEncoding(evidenceOf(data, size, starts));
    if (found.encoding == TextEncoding::Utf8) {
        // It may hold a few broken sequences, so its units are counted as decoded.
        std::vector<std::size_t> units(starts.size() - 1);
        platform::runChunks(units.size(), [&](std::size_t i) {
            units[i] = detail::countUtf8Units(data + starts[i], starts[i + 1] - starts[i]);
        });
        return {decodeUtf8Chunks(data, starts, units), TextEncoding::Utf8};
    }
    if (found.encoding == TextEncoding::EucJp) return {decodeEucJp(data, size), found.encoding};
    if (found.encoding == TextEncoding::Iso2022Jp)
        return {decodeIso2022Jp(data, size), found.encoding};
    // Undecided pure ASCII arrives here too, and DecodedText reports it simply as Cp932.
    return {cp932Split == Cp932Split::Own ? decodeCp932(data, size)
                                          : detail::decodeCp932Chunked(data, size, chunks),
            TextEncoding::Cp932};
}

// The number of chunks changes how the work is divided, not the answer.
DetectedEncoding detectWith(const char* data, std::size_t size, unsigned chunks) {
    DetectedEncoding found;
    if (markedEncoding(data, size, found)) {
        return found;
    }
    return chooseEncoding(evidenceOf(data, size, utf8ChunkStarts(data, size, chunks)));
}

}  // namespace

// Adding capped counts is enough: a piece past a tolerance takes the sum past it as well. A piece
// whose code page 932 count was skipped has too many EUC-JP faults, which already rules EUC-JP out
// for the sum.
EncodingEvidence& EncodingEvidence::operator+=(const EncodingEvidence& o) {
    eightBit = eightBit || o.eightBit;
    utf8Saved += o.utf8Saved;
    utf8Faults += o.utf8Faults;
    eucJpFaults += o.eucJpFaults;
    cp932Faults += o.cp932Faults;
    iso2022JpShift = iso2022JpShift || o.iso2022JpShift;
    return *this;
}

// Overwrites the two counts rather than adding to them. The code page 932 limit is 4 * 16 = 64, so
// a count that stops at 65 still beats the margin for the largest tolerated EUC-JP count.
void gatherJapaneseEvidence(const char* data, std::size_t size, EncodingEvidence& e) {
    e.eucJpFaults = checkEucJp(data, size, kEucJpFaultsTolerated).faults;
    // Code page 932's count matters only while EUC-JP may still be chosen.
    e.cp932Faults = e.eucJpFaults <= kEucJpFaultsTolerated
                        ? countCp932Faults(data, size, kEucJpMargin * kEucJpFaultsTolerated)
                        : 0;
}

// Unlike evidenceOf, gathers the Japanese counts even when these bytes look like UTF-8, so they
// are there if a sum with other pieces turns out not to be.
EncodingEvidence gatherEvidence(const char* data, std::size_t size) {
    EncodingEvidence e;
    const Utf8Faults utf8 = countUtf8Faults(data, size, kUtf8FaultsTolerated);
    e.utf8Faults = utf8.faults;
    e.utf8Saved = utf8.saved;
    e.eightBit = utf8.faults > 0 || utf8.saved > 0;
    if (e.eightBit) {
        gatherJapaneseEvidence(data, size, e);
    } else {
        e.iso2022JpShift = holdsIso2022JpShift(data, size, 0, size);
    }
    return e;
}

DetectedEncoding chooseEncoding(const EncodingEvidence& e) {
    if (!e.eightBit && e.iso2022JpShift) return {TextEncoding::Iso2022Jp, 0};
    if (!e.eightBit) return {TextEncoding::Cp932, 0, true};
    // Two broken sequences need a saving of at least 16, for example eight kanji at 2 each.
    if (e.utf8Saved > 0 && e.utf8Faults <= kUtf8FaultsTolerated &&
        e.utf8Saved >= kUtf8SavedPerFault * e.utf8Faults)
        return {TextEncoding::Utf8, 0};
    // Strictly more: 3 EUC-JP faults need at least 13 in code page 932, and with no faults on
    // either side code page 932 wins.
    if (e.eucJpFaults <= kEucJpFaultsTolerated && e.cp932Faults > kEucJpMargin * e.eucJpFaults)
        return {TextEncoding::EucJp, 0};
    return {TextEncoding::Cp932, 0};
}

DetectedEncoding detectEncoding(const char* data, std::size_t size) {
    return detectWith(data, size, machineChunks(size));
}

QString encodingName(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf8:
            return QStringLiteral("UTF-8");
        case TextEncoding::Utf16LE:
            return QStringLiteral("UTF-16LE");
        case TextEncoding::Utf16BE:
            return QStringLiteral("UTF-16BE");
        case TextEncoding::EucJp:
            return QStringLiteral("EUC-JP");
        case TextEncoding::Iso2022Jp:
            return QStringLiteral("ISO-2022-JP");
        case TextEncoding::Cp932:
            break;
    }
    // Cp932 leaves the switch to end here; without a default label, compiler warnings can point
    // out an enumerator that has no case.
    return QStringLiteral("Shift_JIS");
}

std::size_t maxDecodedUnits(TextEncoding encoding, std::size_t size) {
    switch (encoding) {
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE:
            // Rounds up without the overflow size + 1 could have: 7 bytes give 3 + 1 = 4.
            return size / 2 + size % 2;
        case TextEncoding::Utf8:
        case TextEncoding::Cp932:
        case TextEncoding::EucJp:
        case TextEncoding::Iso2022Jp:
            break;
    }
    return size;
}

QString decodeRange(TextEncoding encoding, const char* data, std::size_t size) {
    switch (encoding) {
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE:
            return decodeUtf16(data, size, encoding);
        case TextEncoding::Utf8: {
            // One pass into a string of one unit per byte, cut afterwards, instead of counting
            // first as decodeWhole does: a three-byte kanji reserves 3 units and keeps 1.
            QString text(static_cast<qsizetype>(size), Qt::Uninitialized);
            text.truncate(static_cast<qsizetype>(decodeUtf8Into(data, size, unitsOf(text))));
            return text;
        }
        case TextEncoding::EucJp:
            return decodeEucJp(data, size);
        case TextEncoding::Iso2022Jp:
            return decodeIso2022Jp(data, size);
        case TextEncoding::Cp932:
            break;
    }
    return decodeCp932(data, size);
}

DecodedText decodeText(const char* data, std::size_t size) {
    return decodeWhole(data, size, machineChunks(size), Cp932Split::Own);
}

namespace detail {

// A maxChunks of 0 is taken as 1, so at least one piece is asked for.
DecodedText decodeTextChunked(const char* data, std::size_t size, unsigned maxChunks) {
    return decodeWhole(data, size, std::max(1u, maxChunks), Cp932Split::Chunks);
}

DetectedEncoding detectEncodingChunked(const char* data, std::size_t size, unsigned maxChunks) {
    return detectWith(data, size, std::max(1u, maxChunks));
}

}  // namespace detail

}  // namespace pelora::platform
