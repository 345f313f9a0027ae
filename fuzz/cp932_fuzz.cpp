// Code page 932 decoder: every way of decoding the same bytes gives the same units, those units
// are what the per-character rules say, and what glibc iconv's CP932 makes of the bytes it takes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "check.h"
#include "iconv_cp932.h"
#include "platform/encodings/cp932.h"

namespace {

using namespace pelora::platform;

bool isLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool isTrail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
bool isSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// Into a buffer of exactly n units, so that ASan reports any store past the promised room.
std::u16string decodeInto(const unsigned char* p, std::size_t n) {
    const std::unique_ptr<char16_t[]> out(new char16_t[n]);
    const std::size_t units = decodeCp932Into(reinterpret_cast<const char*>(p), n, out.get());
    FUZZ_CHECK(units <= n);
    return std::u16string(out.get(), units);
}

std::u16string unitsOf(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.constData()),
                          static_cast<std::size_t>(s.size()));
}

// Character by character: a lead byte takes the byte after it. The two are one unit, or, when
// the second byte is ASCII and the pair is unassigned, U+FFFD then that byte unchanged; a
// non-ASCII second byte is never decoded on its own. Any other byte is one unit on its own.
std::u16string decodeByCharacter(const unsigned char* p, std::size_t n) {
    std::u16string out;
    for (std::size_t i = 0; i < n;) {
        const std::size_t length = isLead(p[i]) && i + 1 < n ? 2 : 1;
        const std::u16string units = decodeInto(p + i, length);
        if (length == 2 && units.size() == 2) {
            FUZZ_CHECK(units[0] == u'\uFFFD' && p[i + 1] < 0x80 && units[1] == p[i + 1]);
        } else {
            FUZZ_CHECK(units.size() == 1);
            FUZZ_CHECK(units[0] != 0 || p[i] == 0);
            if (length == 2 && !isTrail(p[i + 1])) {
                FUZZ_CHECK(units[0] == u'\uFFFD');  // a byte that cannot trail pairs with nothing
            }
            if (length == 1 && (p[i] < 0x80 || p[i] == 0x80)) {
                FUZZ_CHECK(units[0] == p[i]);  // ASCII and controls pass unchanged, 0x80 too
            }
            if (length == 1 && (isLead(p[i]) || p[i] == 0xA0 || p[i] >= 0xFD)) {
                FUZZ_CHECK(units[0] == u'\uFFFD');
            }
        }
        out += units;
        i += length;
    }
    return out;
}

void checkCut(const unsigned char* p, std::size_t n, std::size_t cut, const std::u16string& whole) {
    FUZZ_CHECK(decodeInto(p, cut) + decodeInto(p + cut, n - cut) == whole);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const unsigned char* p = data;
    const auto* chars = reinterpret_cast<const char*>(data);

    const std::u16string whole = decodeInto(p, size);
    for (char16_t u : whole) {
        FUZZ_CHECK(!isSurrogate(u));
    }
    FUZZ_CHECK(decodeByCharacter(p, size) == whole);
    const pelora::test::IconvComparison reference = pelora::test::compareWithIconv(
        std::string_view(reinterpret_cast<const char*>(data), size), whole);
    if (!reference.ok) {
        std::fprintf(stderr, "%s\n", reference.problem.c_str());
    }
    FUZZ_CHECK(reference.ok && reference.available);
    FUZZ_CHECK(unitsOf(decodeCp932(chars, size)) == whole);

    // One cut picked by the input: the first place at or after a position taken from the last
    // two bytes that follows a byte that cannot be a lead byte.
    if (size >= 2) {
        std::size_t from = (std::size_t{p[size - 1]} << 8 | p[size - 2]) % size;
        while (from < size && isLead(p[from])) {
            ++from;
        }
        if (from < size) {
            checkCut(p, size, from + 1, whole);
        }
    }
    // Every cut, while that stays cheap.
    if (size <= 160) {
        for (std::size_t cut = 1; cut < size; ++cut) {
            if (!isLead(p[cut - 1])) {
                checkCut(p, size, cut, whole);
            }
        }
    }

    // The split decode in one chunk and in 2..9 picked by the input, the chunks decoded on this
    // thread; on one input in eight on the worker threads too, since handing chunks over costs
    // more than decoding a fuzz input.
    const unsigned picked = size > 0 ? 2 + p[0] % 8 : 2;
    for (unsigned chunks : {1u, picked}) {
        FUZZ_CHECK(unitsOf(detail::decodeCp932Chunked(chars, size, chunks, 1)) == whole);
    }
    if (size > 0 && (p[0] & 0x38) == 0) {
        FUZZ_CHECK(unitsOf(detail::decodeCp932Chunked(chars, size, picked)) == whole);
    }
    return 0;
}
