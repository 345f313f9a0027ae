// The text model over code page 932 bytes: its size, its lines and every range it decodes agree
// with the whole-buffer decode, whatever the number of parts the index is built in, and byte and
// unit offsets map onto each other. The same holds for the model grown by appends at character
// boundaries (as a followed file grows), and for the same bytes with the encoding chosen from
// them.
//
// Input: one parameter byte (the part count), then the bytes of the text.

#include "check.h"
#include "shell/platform/cp932/cp932.h"
#include "shell/platform/encoding/encoding.h"
#include "shell/platform/text/text_model.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using pelora::text::TextModel;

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
// (never between a CR and the LF after it).
std::shared_ptr<const TextModel> grownOf(const std::uint8_t* p, std::size_t n, std::size_t step) {
    std::vector<std::size_t> cuts{0};
    std::size_t count = 0;
    for (std::size_t byte = 0; byte < n;) {
        std::size_t chars = 0;
        byte = pelora::platform::walkCp932(reinterpret_cast<const char*>(p), n, byte, n, 1, &chars);
        if (++count % step == 0 && byte < n && !(p[byte - 1] == '\r' && p[byte] == '\n')) cuts.push_back(byte);
    }
    cuts.push_back(n);
    auto m = modelOf(p, cuts[1], 1);
    for (std::size_t i = 2; i < cuts.size(); ++i)
        m = TextModel::appended(m, reinterpret_cast<const char*>(p) + cuts[i - 1], cuts[i] - cuts[i - 1]);
    return m;
}

// Size, lines and ranges against the whole decode.
void checkText(const TextModel& m, const QString& whole, const std::uint8_t* p, std::size_t n) {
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
        FUZZ_CHECK(end <= next && (k + 1 == starts.size() ? end == units : next - end == 1 || next - end == 2));
    }
    for (qsizetype pos = 0, k = 0; pos <= units; ++pos) {
        while (size_t(k) + 1 < starts.size() && starts[size_t(k) + 1] <= pos) {
            ++k;
        }
        FUZZ_CHECK(m.lineOf(pos) == k);
    }

    // Ranges picked by the input's own bytes, and every unit's place in the bytes.
    for (std::size_t i = 0; i + 1 < n && i < 64; i += 2) {
        qsizetype a = qsizetype(p[i] * 131 + p[i + 1]) % (units + 1);
        qsizetype b = qsizetype(p[i + 1] * 257 + p[i]) % (units + 1);
        if (b < a) {
            std::swap(a, b);
        }
        FUZZ_CHECK(m.text(a, b) == whole.mid(a, b - a));
    }
}

void check(const TextModel& m, const QString& whole, const std::uint8_t* p, std::size_t n) {
    checkText(m, whole, p, n);
    const qsizetype units = whole.size();
    // Each lookup walks up to a block, so on long inputs about 256 units spread over the text.
    const qsizetype stride = std::max<qsizetype>(1, units / 256);
    std::size_t byte = 0;
    for (qsizetype u = 0; u <= units; ++u) {
        if (u % stride == 0 || u == units) {
            const TextModel::Position at = m.positionOfUnit(u);
            FUZZ_CHECK(at.byte == byte && at.unitsBefore == 0);
            FUZZ_CHECK(m.unitOfByte(at.byte) == u);
        }
        std::size_t chars = 0;
        byte = pelora::platform::walkCp932(reinterpret_cast<const char*>(p), n, byte, n, 1, &chars);
    }
}

// The same bytes with the encoding chosen from them as they are indexed: the one
// detectEncoding names, and the text decodeText gives.
void checkDetected(const std::uint8_t* p, std::size_t n, int parts) {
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
    checkText(*m, reference.text, p, n);
    const qsizetype units = reference.text.size();
    const qsizetype stride = std::max<qsizetype>(1, units / 256);
    for (qsizetype u = 0; u <= units; u += stride) {
        const TextModel::Position at = m->positionOfUnit(u);
        if (at.unitsBefore == 0) {
            FUZZ_CHECK(m->unitOfByte(at.byte) == u);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const int parts = 2 + data[0] % 14;
    const std::uint8_t* p = data + 1;
    const std::size_t n = size - 1;
    const QString whole = pelora::platform::decodeCp932(reinterpret_cast<const char*>(p), n);
    for (int c : {1, parts}) {
        check(*modelOf(p, n, c), whole, p, n);
        checkDetected(p, n, c);
    }
    check(*grownOf(p, n, 1 + std::size_t(data[0]) % 97), whole, p, n);
    return 0;
}
