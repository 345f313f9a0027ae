// The text model over code page 932 bytes: its size, its lines and every range it decodes agree
// with the whole-buffer decode, whatever the number of parts the index is built in, and byte and
// unit offsets map onto each other. The same holds for the model grown by appends at character
// boundaries (as a followed file grows), and for the same bytes with the encoding chosen from
// them.
//
// Input: one parameter byte (the part count), then the bytes of the text.
//
// Lookups walk up to a block, a parallel build hands work to pool threads and a grown model
// maps room to grow that a thread of its own hands back, so the whole set (the serial and the
// parallel model, the detected one in parallel, a model grown in up to 24 appends, each checked
// at a lookup every 32nd of the text and 16 ranges) runs on one input in 8, picked by a hash of
// its bytes. The others check the serial model and one of the two parallel builds, the hash
// choosing which, at 4 lookups placed by the hash and 4 ranges.

#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "check.h"
#include "platform/encodings/cp932.h"
#include "platform/encodings/encoding.h"
#include "platform/text/text_model.h"

namespace {

using pelora::text::TextModel;

// How much of the text a check covers.
struct Depth {
    bool thorough;
    qsizetype lookups;  // positions looked up, spread over the text, besides its two ends
    std::size_t ranges;
    std::uint32_t seed;  // where in its stride the first lookup falls
};

// By a hash of all the bytes, so that a mutation anywhere moves an input in or out.
Depth depthOf(const std::uint8_t* data, std::size_t size) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) {
        h = (h ^ data[i]) * 16777619u;
    }
    return (h >> 29) == 0 ? Depth{true, 32, 16, h} : Depth{false, 4, 4, h};
}

// The units looked up: both ends, and depth.lookups spread over the text from a place the seed
// picks.
std::vector<qsizetype> lookupsOf(qsizetype units, const Depth& depth) {
    std::vector<qsizetype> at{0};
    const qsizetype stride = std::max<qsizetype>(1, units / depth.lookups);
    for (qsizetype u = qsizetype(depth.seed % std::uint32_t(stride)); u < units; u += stride) {
        if (u > 0) {
            at.push_back(u);
        }
    }
    if (units > 0) {
        at.push_back(units);
    }
    return at;
}

std::shared_ptr<const TextModel> modelOf(const std::uint8_t* p, std::size_t n, int parts) {
    pelora::platform::FileBytes file;
    file.data = pelora::platform::allocateBuffer(n);
    file.size = n;
    if (n > 0) {
        std::memcpy(file.data.get(), p, n);
    }
    return TextModel::fromBytes(std::move(file), pelora::text::shiftJis(), parts);
}

// The text read up to its first cut, then appended piece by piece, cut every `step` characters
// (never between a CR and the LF after it), in 24 pieces at the most.
std::shared_ptr<const TextModel> grownOf(const std::uint8_t* p, std::size_t n, std::size_t step) {
    step = std::max(step, n / 24 + 1);
    std::vector<std::size_t> cuts{0};
    std::size_t count = 0;
    for (std::size_t byte = 0; byte < n;) {
        std::size_t chars = 0;
        byte = pelora::platform::walkCp932(reinterpret_cast<const char*>(p), n, byte, n, 1, &chars);
        if (++count % step == 0 && byte < n && !(p[byte - 1] == '\r' && p[byte] == '\n'))
            cuts.push_back(byte);
    }
    cuts.push_back(n);
    auto m = modelOf(p, cuts[1], 1);
    for (std::size_t i = 2; i < cuts.size(); ++i)
        m = TextModel::appended(m, reinterpret_cast<const char*>(p) + cuts[i - 1],
                                cuts[i] - cuts[i - 1]);
    return m;
}

// Size, lines and ranges against the whole decode.
void checkText(const TextModel& m, const QString& whole, const std::uint8_t* p, std::size_t n,
               const Depth& depth) {
    const qsizetype units = whole.size();
    FUZZ_CHECK(m.size() == units);
    FUZZ_CHECK(m.text(0, units) == whole);

    // Lines: after every LF, and after every CR that no LF follows.
    std::vector<qsizetype> starts{0};
    for (qsizetype i = 0; i < units; ++i) {
        if (whole[i] == u'\n' || (whole[i] == u'\r' && (i + 1 == units || whole[i + 1] != u'\n'))) {
            starts.push_back(i + 1);
        }
    }
    FUZZ_CHECK(m.lineCount() == qsizetype(starts.size()));
    for (size_t k = 0; k < starts.size(); ++k) {
        FUZZ_CHECK(m.lineStart(qsizetype(k)) == starts[k]);
        const qsizetype next = k + 1 < starts.size() ? starts[k + 1] : units;
        FUZZ_CHECK(m.lineNext(qsizetype(k)) == next);
        const qsizetype end = m.lineEnd(qsizetype(k));
        FUZZ_CHECK(end <= next &&
                   (k + 1 == starts.size() ? end == units : next - end == 1 || next - end == 2));
    }
    for (qsizetype pos = 0, k = 0; pos <= units; ++pos) {
        while (size_t(k) + 1 < starts.size() && starts[size_t(k) + 1] <= pos) {
            ++k;
        }
        FUZZ_CHECK(m.lineOf(pos) == k);
    }

    // Ranges picked by the input's own bytes, and every unit's place in the bytes.
    for (std::size_t i = 0; i + 1 < n && i < 2 * depth.ranges; i += 2) {
        qsizetype a = qsizetype(p[i] * 131 + p[i + 1]) % (units + 1);
        qsizetype b = qsizetype(p[i + 1] * 257 + p[i]) % (units + 1);
        if (b < a) {
            std::swap(a, b);
        }
        FUZZ_CHECK(m.text(a, b) == whole.mid(a, b - a));
    }
}

// Where each unit of the text and its end begin in the bytes, walked character by character.
std::vector<std::size_t> bytesOfUnits(const std::uint8_t* p, std::size_t n, qsizetype units) {
    std::vector<std::size_t> bytes(std::size_t(units) + 1);
    std::size_t byte = 0;
    for (qsizetype u = 0; u <= units; ++u) {
        bytes[std::size_t(u)] = byte;
        std::size_t chars = 0;
        byte = pelora::platform::walkCp932(reinterpret_cast<const char*>(p), n, byte, n, 1, &chars);
    }
    return bytes;
}

void check(const TextModel& m, const QString& whole, const std::uint8_t* p, std::size_t n,
           const std::vector<std::size_t>& bytes, const Depth& depth) {
    checkText(m, whole, p, n, depth);
    const qsizetype units = whole.size();
    for (const qsizetype u : lookupsOf(units, depth)) {
        const TextModel::Position at = m.positionOfUnit(u);
        FUZZ_CHECK(at.byte == bytes[std::size_t(u)] && at.unitsBefore == 0);
        FUZZ_CHECK(m.unitOfByte(at.byte) == u);
    }
}

// The same bytes with the encoding chosen from them as they are indexed: the one
// detectEncoding names, and the text decodeText gives.
void checkDetected(const std::uint8_t* p, std::size_t n, int parts, const Depth& depth) {
    pelora::platform::FileBytes file;
    file.data = pelora::platform::allocateBuffer(n);
    file.size = n;
    if (n > 0) {
        std::memcpy(file.data.get(), p, n);
    }
    pelora::text::TextModelBuilder builder(pelora::text::TextModelBuilder::DetectEncoding{}, parts);
    const auto m = builder.finish(std::move(file));
    const auto* chars = reinterpret_cast<const char*>(p);
    const pelora::platform::DecodedText reference = pelora::platform::decodeText(chars, n);
    FUZZ_CHECK(m->encoding().name() == pelora::platform::encodingName(reference.encoding));
    FUZZ_CHECK(reference.encoding == pelora::platform::detectEncoding(chars, n).encoding);
    checkText(*m, reference.text, p, n, depth);
    const qsizetype units = reference.text.size();
    for (const qsizetype u : lookupsOf(units, depth)) {
        const TextModel::Position at = m->positionOfUnit(u);
        if (at.unitsBefore == 0) {
            FUZZ_CHECK(m->unitOfByte(at.byte) == u);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A grown model's room is handed back on a thread of its own, which frees what it was given
    // when done. Let go at the start of the next input, that thread is most often done before the
    // input returns, so libFuzzer seldom counts more allocations than frees and scans for a leak.
    static std::shared_ptr<const TextModel> grown;
    grown.reset();
    if (size < 1) {
        return 0;
    }
    const int parts = 2 + data[0] % 14;
    const std::uint8_t* p = data + 1;
    const std::size_t n = size - 1;
    const Depth depth = depthOf(data, size);
    const QString whole = pelora::platform::decodeCp932(reinterpret_cast<const char*>(p), n);
    const std::vector<std::size_t> bytes = bytesOfUnits(p, n, whole.size());
    check(*modelOf(p, n, 1), whole, p, n, bytes, depth);
    if (depth.thorough || depth.seed % 2 == 0) {
        check(*modelOf(p, n, parts), whole, p, n, bytes, depth);
    }
    if (depth.thorough || depth.seed % 2 == 1) {
        checkDetected(p, n, parts, depth);
    }
    // Growing costs a mapping and a thread to let it go: half the thorough inputs, one in 16.
    if (depth.thorough && (depth.seed >> 28 & 1u) == 0) {
        grown = grownOf(p, n, 1 + std::size_t(data[0]) % 97);
        check(*grown, whole, p, n, bytes, depth);
    }
    return 0;
}
