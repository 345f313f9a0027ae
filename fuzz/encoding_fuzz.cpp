// Text encodings: the detection and the UTF-8, UTF-16 and EUC-JP decoders against glibc iconv,
// and every way of decoding the same bytes (whole, split at a character start, on several
// threads) giving the same units; ISO-2022-JP decoded, scanned and walked from any character
// boundary against its whole decode.

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "platform/encodings/cp932.h"
#include "platform/encodings/encoding.h"
#include "platform/encodings/eucjp.h"
#include "platform/encodings/iso2022jp.h"

namespace {

using namespace pelora::platform;

// The whole input through iconv to UTF-16LE; nothing when iconv refuses any of it.
std::optional<std::u16string> iconvDecode(const char* from, const unsigned char* p, std::size_t n) {
    static const iconv_t utf8 = iconv_open("UTF-16LE", "UTF-8");
    static const iconv_t le = iconv_open("UTF-16LE", "UTF-16LE");
    static const iconv_t be = iconv_open("UTF-16LE", "UTF-16BE");
    static const iconv_t euc = iconv_open("UTF-16LE", "EUC-JP");
    const std::string_view name(from);
    const iconv_t cd = name == "UTF-8"      ? utf8
                       : name == "UTF-16LE" ? le
                       : name == "EUC-JP"   ? euc
                                            : be;
    FUZZ_CHECK(cd != reinterpret_cast<iconv_t>(-1));
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string in(reinterpret_cast<const char*>(p), n);
    std::string out(n * 2 + 16, '\0');
    char* ip = in.data();
    char* op = out.data();
    std::size_t inLeft = n;
    std::size_t outLeft = out.size();
    if (iconv(cd, &ip, &inLeft, &op, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
        return std::nullopt;
    }
    std::u16string units((out.size() - outLeft) / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(out[2 * i]) |
                                         static_cast<unsigned char>(out[2 * i + 1]) << 8);
    }
    return units;
}

const char* chars(const unsigned char* p) { return reinterpret_cast<const char*>(p); }

std::u16string unitsOf(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.constData()),
                          static_cast<std::size_t>(s.size()));
}

// Into a buffer of exactly the promised room, so that ASan reports any store past it.
std::u16string utf8(const unsigned char* p, std::size_t n) {
    const std::unique_ptr<char16_t[]> out(new char16_t[n]);
    const std::size_t units = decodeUtf8Into(chars(p), n, out.get());
    FUZZ_CHECK(units <= n);
    return std::u16string(out.get(), units);
}

std::u16string utf16(const unsigned char* p, std::size_t n, TextEncoding order) {
    const std::size_t room = maxDecodedUnits(order, n);
    const std::unique_ptr<char16_t[]> out(new char16_t[room]);
    FUZZ_CHECK(decodeUtf16Into(chars(p), n, order, out.get()) == room);
    return std::u16string(out.get(), room);
}

bool hasUnpairedSurrogate(const std::u16string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] >= 0xD800 && s[i] <= 0xDBFF) {
            if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return true;
            ++i;
        } else if (s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

void checkUtf8(const unsigned char* p, std::size_t n) {
    const std::u16string decoded = utf8(p, n);
    FUZZ_CHECK(!hasUnpairedSurrogate(decoded));
    const Utf8Scan scan = scanUtf8(chars(p), n);
    const std::optional<std::u16string> reference = iconvDecode("UTF-8", p, n);
    FUZZ_CHECK(scan.valid == reference.has_value());
    if (reference) {
        FUZZ_CHECK(decoded == *reference);
        FUZZ_CHECK(scan.units == decoded.size());
        bool high = false;
        for (std::size_t i = 0; i < n; ++i) high = high || p[i] >= 0x80;
        FUZZ_CHECK(scan.multiByte == high);
    } else {
        FUZZ_CHECK(decoded.find(u'\uFFFD') != std::u16string::npos);
    }
    // Cut before every byte that is not a continuation byte, while that stays cheap.
    for (std::size_t cut = 1; cut < n && n <= 200; ++cut) {
        if ((p[cut] & 0xC0) != 0x80) {
            FUZZ_CHECK(utf8(p, cut) + utf8(p + cut, n - cut) == decoded);
        }
    }
}

void checkUtf16(const unsigned char* p, std::size_t n, TextEncoding order, const char* name) {
    const std::u16string decoded = utf16(p, n, order);
    FUZZ_CHECK(!hasUnpairedSurrogate(decoded));
    const std::optional<std::u16string> reference = iconvDecode(name, p, n);
    if (reference) {
        FUZZ_CHECK(decoded == *reference);
    } else {
        FUZZ_CHECK(decoded.find(u'\uFFFD') != std::u16string::npos);
    }
    // Cut at every unit that does not follow a high surrogate (a line start is such a place).
    for (std::size_t cut = 2; cut < n && n <= 200; cut += 2) {
        const unsigned before = order == TextEncoding::Utf16LE ? p[cut - 1] : p[cut - 2];
        if ((before & 0xFC) != 0xD8) {
            FUZZ_CHECK(utf16(p, cut, order) + utf16(p + cut, n - cut, order) == decoded);
        }
    }
}

std::u16string eucJp(const unsigned char* p, std::size_t n) {
    const std::unique_ptr<char16_t[]> out(new char16_t[n]);
    const std::size_t units = decodeEucJpBounded(chars(p), n, out.get(), n);
    FUZZ_CHECK(units <= n);
    return std::u16string(out.get(), units);
}

std::size_t count(const std::u16string& s, char16_t c) {
    std::size_t n = 0;
    for (char16_t u : s) n += u == c;
    return n;
}

void checkEucJpDecoder(const unsigned char* p, std::size_t n) {
    const std::u16string decoded = eucJp(p, n);
    FUZZ_CHECK(!hasUnpairedSurrogate(decoded));
    // Every code iconv's EUC-JP maps the Standard maps too (where the two part, iconv maps
    // nothing or another symbol), but for the C1 bytes, which iconv passes on and the Standard
    // refuses.
    bool c1 = false;
    for (std::size_t i = 0; i < n; ++i)
        c1 = c1 || (p[i] >= 0x80 && p[i] <= 0xA0 && p[i] != 0x8E && p[i] != 0x8F);
    const std::optional<std::u16string> reference = c1 ? std::nullopt : iconvDecode("EUC-JP", p, n);
    if (reference) {
        FUZZ_CHECK(decoded.size() == reference->size());
        FUZZ_CHECK(decoded.find(u'\uFFFD') == std::u16string::npos);
    }
    const EucJpScan check = pelora::platform::checkEucJp(chars(p), n);
    FUZZ_CHECK(check.faults == count(decoded, u'\uFFFD'));
    std::uint64_t units = 0;
    FUZZ_CHECK(scanEucJp(chars(p), n, 0, n, &units, nullptr, nullptr) == n);
    FUZZ_CHECK(units == decoded.size());
    // No sequence takes an ASCII byte in: cut before any, both halves decode as the whole.
    for (std::size_t cut = 1; cut < n && n <= 200; ++cut) {
        if (p[cut] < 0x80) FUZZ_CHECK(eucJp(p, cut) + eucJp(p + cut, n - cut) == decoded);
        // What is settled of a prefix decodes as the whole begins.
        const std::size_t settled = cut - eucJpUnfinishedTail(chars(p), cut);
        const std::u16string head = eucJp(p, settled);
        FUZZ_CHECK(decoded.compare(0, head.size(), head) == 0);
    }
}

std::u16string iso2022Jp(const unsigned char* p, std::size_t n, Iso2022JpStart start = {}) {
    std::u16string out(n, u'\0');
    out.resize(decodeIso2022JpBounded(chars(p), n, start, out.data(), out.size()));
    return out;
}

// An escape to Roman, katakana or JIS X 0208 anywhere in the bytes.
bool holdsShift(const unsigned char* p, std::size_t n) {
    const std::string_view s(chars(p), n);
    for (const char* e : {"\x1B(J", "\x1B(I", "\x1B$@", "\x1B$B"})
        if (s.find(e) != std::string_view::npos) return true;
    return false;
}

void checkIso2022JpDecoder(const unsigned char* p, std::size_t n) {
    const std::u16string decoded = iso2022Jp(p, n);
    FUZZ_CHECK(decoded.size() <= n);
    FUZZ_CHECK(holdsIso2022JpShift(chars(p), n, 0, n) == holdsShift(p, n));
    // The set at every 16th byte, each found from the one before, as a model keeps it.
    constexpr std::size_t kBlock = 16;
    std::vector<std::uint8_t> table(n / kBlock + 1, 0);
    for (std::size_t k = 1; k < table.size(); ++k)
        table[k] = std::uint8_t(iso2022JpSetAt(chars(p), k * kBlock, table.data(), kBlock));
    struct Lines {
        std::vector<std::uint64_t> starts;
        static void add(void* s, std::uint64_t unit, bool) {
            static_cast<Lines*>(s)->starts.push_back(unit);
        }
    };
    Lines lines;
    std::uint64_t units = 0;
    FUZZ_CHECK(scanIso2022Jp(chars(p), n, 0, n, nullptr, 0, &units, Lines::add, &lines) == n);
    FUZZ_CHECK(units == decoded.size());
    std::vector<std::uint64_t> breaks;
    for (std::size_t i = 0; i < decoded.size(); ++i)
        if (decoded[i] == u'\n' ||
            (decoded[i] == u'\r' && (i + 1 == decoded.size() || decoded[i + 1] != u'\n')))
            breaks.push_back(i + 1);
    FUZZ_CHECK(lines.starts == breaks);
    if (n > 400) return;
    // Character by character: from each boundary, the start the look back finds (with the table
    // or without) decodes the rest as the whole does, and the walk lands there.
    std::size_t at = 0;
    std::uint64_t before = 0;
    while (true) {
        const Iso2022JpStart start = iso2022JpStartAt(chars(p), at, nullptr, 0);
        const Iso2022JpStart viaTable = iso2022JpStartAt(chars(p), at, table.data(), kBlock);
        FUZZ_CHECK(start.set == viaTable.set && start.afterEscape == viaTable.afterEscape);
        FUZZ_CHECK(iso2022Jp(p + at, n - at, start) == decoded.substr(before));
        std::uint64_t taken = 0;
        const std::size_t walked = walkIso2022Jp(chars(p), n, 0, {}, before, &taken);
        FUZZ_CHECK(taken == before);
        FUZZ_CHECK(
            iso2022Jp(p + walked, n - walked, iso2022JpStartAt(chars(p), walked, nullptr, 0)) ==
            decoded.substr(before));
        // What is settled of the prefix up to here decodes as the whole begins.
        const std::size_t settled = at - iso2022JpUnfinishedTail(chars(p), at);
        const std::u16string head = iso2022Jp(p, settled);
        FUZZ_CHECK(decoded.compare(0, head.size(), head) == 0);
        if (at >= n) break;
        at =
            scanIso2022Jp(chars(p), n, at, at + 1, table.data(), kBlock, &before, nullptr, nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const unsigned char* p = data;
    checkUtf8(p, size);
    checkUtf16(p, size, TextEncoding::Utf16LE, "UTF-16LE");
    checkUtf16(p, size, TextEncoding::Utf16BE, "UTF-16BE");
    checkEucJpDecoder(p, size);
    checkIso2022JpDecoder(p, size);

    // The detection, as its rule reads.
    const auto starts = [&](const char* mark, std::size_t n) {
        return size >= n && std::memcmp(p, mark, n) == 0;
    };
    DetectedEncoding expected;
    if (starts("\xEF\xBB\xBF", 3)) {
        expected = {TextEncoding::Utf8, 3};
    } else if (starts("\xFF\xFE", 2)) {
        expected = {TextEncoding::Utf16LE, 2};
    } else if (starts("\xFE\xFF", 2)) {
        expected = {TextEncoding::Utf16BE, 2};
    } else {
        bool high = false;
        for (std::size_t i = 0; i < size; ++i) high = high || p[i] >= 0x80;
        const bool valid = iconvDecode("UTF-8", p, size).has_value();
        if (!high && holdsShift(p, size)) {
            expected = {TextEncoding::Iso2022Jp, 0};
        } else if (!high) {
            expected = {TextEncoding::Cp932, 0, true};
        } else if (valid) {
            expected = {TextEncoding::Utf8, 0};
        } else {
            // Broken sequences as each decoder shows them: U+FFFD that the bytes do not spell.
            std::size_t spelt = 0;
            for (std::size_t i = 0; i + 2 < size; ++i)
                spelt += p[i] == 0xEF && p[i + 1] == 0xBF && p[i + 2] == 0xBD;
            const std::size_t utf8Faults = count(utf8(p, size), u'\uFFFD') - spelt;
            const std::size_t eucFaults = count(eucJp(p, size), u'\uFFFD');
            const QString asCp932 = decodeCp932(chars(p), size);
            const std::size_t cp932Faults =
                std::size_t(asCp932.count(QChar(0xFFFD)) + asCp932.count(QChar(0x80)));
            const bool eucWins = eucFaults <= 16 && cp932Faults > 4 * eucFaults;
            expected = detectEncoding(chars(p), size);
            FUZZ_CHECK(!expected.undecided && expected.markSize == 0);
            switch (expected.encoding) {
                case TextEncoding::Utf8:
                    FUZZ_CHECK(utf8Faults >= 1 && utf8Faults <= 4);
                    break;
                case TextEncoding::EucJp:
                    FUZZ_CHECK(utf8Faults > 0 && eucWins);
                    break;
                case TextEncoding::Cp932:
                    FUZZ_CHECK(utf8Faults > 0 && !eucWins);
                    break;
                default:
                    FUZZ_CHECK(false);
            }
        }
    }
    FUZZ_CHECK(detectEncoding(chars(p), size) == expected);

    // The whole-file decode: the detected encoding's decoder over what follows the mark, however
    // many threads it is cut for.
    const DecodedText whole = decodeText(chars(p), size);
    FUZZ_CHECK(whole.encoding == expected.encoding);
    const unsigned char* text = p + expected.markSize;
    const std::size_t length = size - expected.markSize;
    switch (expected.encoding) {
        case TextEncoding::Utf8:
            FUZZ_CHECK(unitsOf(whole.text) == utf8(text, length));
            break;
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE:
            FUZZ_CHECK(unitsOf(whole.text) == utf16(text, length, expected.encoding));
            break;
        case TextEncoding::Cp932:
            FUZZ_CHECK(whole.text == decodeCp932(chars(text), length));
            break;
        case TextEncoding::EucJp:
            FUZZ_CHECK(unitsOf(whole.text) == eucJp(text, length));
            break;
        case TextEncoding::Iso2022Jp:
            FUZZ_CHECK(unitsOf(whole.text) == iso2022Jp(text, length));
            break;
    }
    const unsigned picked = size > 0 ? 2 + p[size - 1] % 8 : 2;
    const DecodedText split = detail::decodeTextChunked(chars(p), size, picked);
    FUZZ_CHECK(split.encoding == expected.encoding && split.text == whole.text);
    FUZZ_CHECK(detail::detectEncodingChunked(chars(p), size, picked) == expected);
    return 0;
}
