// Choosing a file's encoding and decoding the whole of it.

#include <algorithm>
#include <vector>

#include "encoding.h"
#include "encoding_parts.h"
#include "platform/encodings/cp932.h"
#include "platform/threads/parallel.h"

namespace pelora::platform {
namespace {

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

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Chunk starts, plus size at the end. A UTF-8 sequence never goes on past a byte that is not a
// continuation byte, well-formed or not, so the position before one is a cut that leaves both
// sides decoding exactly as the whole does. Each cut is the first such position at or after its
// nominal place; a stretch of continuation bytes only merges into the next chunk.
std::vector<std::size_t> utf8ChunkStarts(const char* data, std::size_t size, unsigned chunks) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::vector<std::size_t> starts{0};
    for (unsigned k = 1; k < chunks; ++k) {
        const std::size_t from = size / chunks * k;
        const std::size_t to = k + 1 == chunks ? size : size / chunks * (k + 1);
        const auto* hit = std::find_if(bytes + from, bytes + to,
                                       [](unsigned char b) { return !isContinuation(b); });
        const auto at = static_cast<std::size_t>(hit - bytes);
        if (hit != bytes + to && at > starts.back()) {
            starts.push_back(at);
        }
    }
    starts.push_back(size);
    return starts;
}

unsigned machineChunks(std::size_t size) {
    if (size < kTextParallelThreshold) {
        return 1;
    }
    return std::min(hardwareThreads(), 8u);
}

std::vector<Utf8Scan> scanChunks(const char* data, const std::vector<std::size_t>& starts) {
    const auto chunks = static_cast<unsigned>(starts.size() - 1);
    std::vector<Utf8Scan> scans(chunks);
    platform::runChunks(chunks, [&](std::size_t i) {
        scans[i] = scanUtf8(data + starts[i], starts[i + 1] - starts[i]);
    });
    return scans;
}

char16_t* unitsOf(QString& s) { return reinterpret_cast<char16_t*>(s.data()); }

// UTF-8 chunks whose units are known, each decoded straight into its own region of the string.
QString decodeUtf8Chunks(const char* data, const std::vector<std::size_t>& starts,
                         const std::vector<std::size_t>& units) {
    const auto chunks = static_cast<unsigned>(starts.size() - 1);
    std::vector<std::size_t> offsets(chunks + 1, 0);
    for (unsigned i = 0; i < chunks; ++i) {
        offsets[i + 1] = offsets[i] + units[i];
    }
    if (offsets[chunks] == 0) {
        return QString();
    }
    QString text(static_cast<qsizetype>(offsets[chunks]), Qt::Uninitialized);
    char16_t* out = unitsOf(text);
    platform::runChunks(chunks, [&](std::size_t i) {
        [[maybe_unused]] const char16_t* end = detail::decodeUtf8Range(
            data + starts[i], starts[i + 1] - starts[i], out + offsets[i], out + offsets[i + 1]);
        Q_ASSERT(end == out + offsets[i + 1]);
    });
    return text;
}

QString decodeUtf16(const char* data, std::size_t size, TextEncoding byteOrder) {
    if (size == 0) {
        return QString();
    }
    QString text(static_cast<qsizetype>(maxDecodedUnits(byteOrder, size)), Qt::Uninitialized);
    decodeUtf16Into(data, size, byteOrder, unitsOf(text));
    return text;
}

enum class Cp932Split { Own, Chunks };

DecodedText decodeWhole(const char* data, std::size_t size, unsigned chunks,
                        Cp932Split cp932Split) {
    DetectedEncoding marked;
    if (markedEncoding(data, size, marked)) {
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
    const std::vector<std::size_t> starts = utf8ChunkStarts(data, size, chunks);
    const std::vector<Utf8Scan> scans = scanChunks(data, starts);
    const bool valid =
        std::all_of(scans.begin(), scans.end(), [](const Utf8Scan& s) { return s.valid; });
    const bool multiByte =
        std::any_of(scans.begin(), scans.end(), [](const Utf8Scan& s) { return s.multiByte; });
    if (valid && multiByte) {
        std::vector<std::size_t> units;
        for (const Utf8Scan& s : scans) {
            units.push_back(s.units);
        }
        return {decodeUtf8Chunks(data, starts, units), TextEncoding::Utf8};
    }
    return {cp932Split == Cp932Split::Own ? decodeCp932(data, size)
                                          : detail::decodeCp932Chunked(data, size, chunks),
            TextEncoding::Cp932};
}

DetectedEncoding detectWith(const char* data, std::size_t size, unsigned chunks) {
    DetectedEncoding found;
    if (markedEncoding(data, size, found)) {
        return found;
    }
    const std::vector<Utf8Scan> scans = scanChunks(data, utf8ChunkStarts(data, size, chunks));
    const bool valid =
        std::all_of(scans.begin(), scans.end(), [](const Utf8Scan& s) { return s.valid; });
    const bool multiByte =
        std::any_of(scans.begin(), scans.end(), [](const Utf8Scan& s) { return s.multiByte; });
    return valid && multiByte ? DetectedEncoding{TextEncoding::Utf8, 0}
                              : DetectedEncoding{TextEncoding::Cp932, 0};
}

}  // namespace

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
        case TextEncoding::Cp932:
            break;
    }
    return QStringLiteral("Shift_JIS");
}

std::size_t maxDecodedUnits(TextEncoding encoding, std::size_t size) {
    switch (encoding) {
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE:
            return size / 2 + size % 2;
        case TextEncoding::Utf8:
        case TextEncoding::Cp932:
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
            QString text(static_cast<qsizetype>(size), Qt::Uninitialized);
            text.truncate(static_cast<qsizetype>(decodeUtf8Into(data, size, unitsOf(text))));
            return text;
        }
        case TextEncoding::Cp932:
            break;
    }
    return decodeCp932(data, size);
}

DecodedText decodeText(const char* data, std::size_t size) {
    return decodeWhole(data, size, machineChunks(size), Cp932Split::Own);
}

namespace detail {

DecodedText decodeTextChunked(const char* data, std::size_t size, unsigned maxChunks) {
    return decodeWhole(data, size, std::max(1u, maxChunks), Cp932Split::Chunks);
}

DetectedEncoding detectEncodingChunked(const char* data, std::size_t size, unsigned maxChunks) {
    return detectWith(data, size, std::max(1u, maxChunks));
}

}  // namespace detail

}  // namespace pelora::platform
