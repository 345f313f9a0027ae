// ISO-2022-JP against glibc iconv, code by code, where iconv decodes as the Encoding Standard
// does, and the Standard's own rules where iconv does not; decoding, scanning and walking from
// any character boundary agree with the whole decode.
#include "platform/encodings/iso2022jp.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/encodings/eucjp.h"

namespace pelora::platform {
namespace {

// What iconv makes of the bytes, or nothing when it refuses them.
std::optional<std::u16string> iconvDecode(const char* from, const std::string& bytes) {
    iconv_t cd = iconv_open("UTF-16LE", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string in = bytes;
    std::string out(bytes.size() * 4 + 16, '\0');
    char* ip = in.data();
    char* op = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    const bool ok = iconv(cd, &ip, &inLeft, &op, &outLeft) != static_cast<std::size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &op, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok || inLeft != 0) return std::nullopt;
    std::u16string units;
    for (std::size_t i = 0; i + 1 < out.size() - outLeft; i += 2)
        units += char16_t(static_cast<unsigned char>(out[i]) |
                          static_cast<unsigned char>(out[i + 1]) << 8);
    return units;
}

bool iconvHas(const char* name) {
    iconv_t cd = iconv_open("UTF-16LE", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

std::u16string decoded(const std::string& bytes, Iso2022JpStart start = {}) {
    std::u16string out(bytes.size(), u'\0');
    out.resize(decodeIso2022JpBounded(bytes.data(), bytes.size(), start, out.data(), out.size()));
    return out;
}

std::u16string eucJp(const std::string& bytes) {
    std::u16string out(bytes.size(), u'\0');
    out.resize(decodeEucJpBounded(bytes.data(), bytes.size(), out.data(), out.size()));
    return out;
}

TEST(Iso2022JpIconv, EveryCodeDecodesAsIconvDecodesItOrAsTheStandardSays) {
    if (!iconvHas("ISO-2022-JP") || !iconvHas("ISO-2022-JP-3"))
        GTEST_SKIP() << "this C library's iconv lacks ISO-2022-JP";
    // JIS X 0208 after either escape: where iconv parts from the Standard (the six symbols it maps
    // as Windows does not, and the NEC and IBM rows it lacks), the Standard's one index holds, as
    // the EUC-JP decoder (checked against iconv's EUC-JP and CP932) reads it.
    for (const char* escape : {"\x1B$B", "\x1B$@"}) {
        int differ = 0, onlyStandard = 0;
        for (unsigned row = 0; row < 94; ++row) {
            for (unsigned cell = 0; cell < 94; ++cell) {
                SCOPED_TRACE(testing::Message()
                             << escape + 1 << " row " << row + 1 << " cell " << cell + 1);
                const std::string bytes =
                    std::string(escape) + char(0x21 + row) + char(0x21 + cell) + "\x1B(B";
                const std::u16string got = decoded(bytes);
                ASSERT_EQ(got.size(), 1u);
                const std::optional<std::u16string> reference = iconvDecode("ISO-2022-JP", bytes);
                if (reference && *reference == got) continue;
                if (reference) ++differ;
                if (!reference && got[0] != u'\uFFFD') ++onlyStandard;
                EXPECT_EQ(got, eucJp({char(0xA1 + row), char(0xA1 + cell)}));
            }
        }
        EXPECT_EQ(differ, 6) << escape + 1;
        EXPECT_EQ(onlyStandard, 457) << escape + 1;  // rows 13 and 89 to 92
    }
    // Half-width katakana: plain ISO-2022-JP in iconv has no ESC ( I, its ISO-2022-JP-3 has.
    for (unsigned b = 0x21; b <= 0x5F; ++b) {
        const std::string bytes = std::string("\x1B(I") + char(b) + "\x1B(B";
        EXPECT_EQ(iconvDecode("ISO-2022-JP-3", bytes), decoded(bytes)) << "katakana " << b;
        EXPECT_EQ(decoded(bytes), std::u16string(1, char16_t(0xFF61 - 0x21 + b)));
    }
    // ASCII and Roman, every byte either has a character for.
    for (unsigned b = 0; b < 0x80; ++b) {
        if (b == 0x0E || b == 0x0F || b == 0x1B) continue;
        for (const char* escape : {"\x1B(B", "\x1B(J"}) {
            const std::string bytes = std::string("a") + escape + char(b);
            const std::optional<std::u16string> reference = iconvDecode("ISO-2022-JP", bytes);
            ASSERT_TRUE(reference) << escape + 1 << " " << b;
            EXPECT_EQ(decoded(bytes), *reference) << escape + 1 << " " << b;
        }
    }
}

// Where glibc's iconv and the Standard part, and what the Standard says of broken bytes.
TEST(Iso2022JpDecode, TheStandardsRulesHoldWhereIconvPartsFromThem) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string text;
        bool iconvAgrees;  // iconv decodes the bytes, and to the same text
    };
    const std::vector<Case> cases = {
        {"JIS X 0208 and back", "\x1B$BF|K\\\x1B(B.", u"日本.", true},
        {"Roman", "\x1B(J\\~\x1B(B\\~", u"¥‾\\~", true},
        // iconv reads an LF in JIS X 0208 as a line end; the Standard does not.
        {"an LF in JIS X 0208 is U+FFFD", "\x1B$BF|\nK\\\x1B(B", u"日\uFFFD本", false},
        {"an LF taken as a trail", "\x1B$BF\nK\\\x1B(B", u"\uFFFD本", false},
        {"an LF in katakana is U+FFFD", "\x1B(I1\n\x1B(B", u"ｱ\uFFFD", false},
        {"the state holds past a line end", "\x1B(J\\\r\n\\\x1B(B", u"¥\r\n¥", true},
        {"an escape straight after an escape", "\x1B$B\x1B(Ba", u"\uFFFDa", false},
        {"three escapes in a row", "\x1B(B\x1B(B\x1B(Ba", u"\uFFFD\uFFFDa", false},
        {"an escape at the very start", "\x1B(Ba", u"a", true},
        {"a lead before an escape", "\x1B$BF\x1B(Ba", u"\uFFFDa", false},
        {"a lead at the end", "\x1B$BF", u"\uFFFD", false},
        {"an unassigned pair", "\x1B$B\x22\x2F\x1B(B", u"\uFFFD", false},
        {"an ESC that begins no escape",
         "\x1B"
         "a",
         u"\uFFFDa", false},
        {"ESC $ and a byte that ends no escape", "\x1B$Z", u"\uFFFD$Z", false},
        {"ESC ( and a byte that ends no escape", "\x1B$B\x1B(ZF|", u"\uFFFD\uFFFD日", false},
        {"ESC at the end", "a\x1B", u"a\uFFFD", false},
        {"ESC ( at the end", "a\x1B(", u"a\uFFFD(", false},
        {"shift out and in", "\x0E\x0F", u"\uFFFD\uFFFD", false},
        {"bytes of 0x80 and more", "\x80\xFF", u"\uFFFD\uFFFD", false},
        {"a byte katakana lacks", "\x1B(I\x60\x1B(B", u"\uFFFD", false},
        {"a lead and a byte of 0x80 or more", "\x1B$BF\xA1z", u"\uFFFD\uFFFD", false},
    };
    const bool haveIconv = iconvHas("ISO-2022-JP");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decoded(c.bytes), c.text);
        if (!haveIconv) continue;
        const std::optional<std::u16string> reference = iconvDecode("ISO-2022-JP", c.bytes);
        EXPECT_EQ(reference == c.text, c.iconvAgrees);
    }
}

std::vector<std::uint64_t> breaksOf(const std::u16string& t) {
    std::vector<std::uint64_t> starts;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i] == u'\n' || (t[i] == u'\r' && (i + 1 == t.size() || t[i + 1] != u'\n')))
            starts.push_back(i + 1);
    return starts;
}

struct Sink {
    std::vector<std::uint64_t> starts;
    std::vector<bool> afterCrLf;
    static void add(void* s, std::uint64_t unit, bool crLf) {
        static_cast<Sink*>(s)->starts.push_back(unit);
        static_cast<Sink*>(s)->afterCrLf.push_back(crLf);
    }
};

// Bytes of every kind: the scan, the walk and decodes from any boundary (each started as the
// look back, with or without the per-block table, says) agree with the whole decode, and no later
// byte changes what the settled prefix decodes to.
TEST(Iso2022JpDecode, ScanWalkAndPiecesAgreeWithTheWholeDecode) {
    std::mt19937 rng(11);
    const char* const pieces[] = {"\r\n",   "\n",     "\r",     "ab\\~",    "\x1B(B",    "\x1B(J",
                                  "\x1B(I", "\x1B$B", "\x1B$@", "F|K\\",    "F",         "\x1B",
                                  "\x1B$",  "\x1B(",  "\x0E",   "\xA4\xA2", "\r\x1B(B\n"};
    constexpr std::size_t kBlock = 64;
    for (int round = 0; round < 60; ++round) {
        std::string bytes;
        const std::size_t size = 20 + rng() % 2500;
        while (bytes.size() < size) {
            bytes += pieces[rng() % std::size(pieces)];
            if (rng() % 6 == 0)
                for (int n = int(rng() % 90); n > 0; --n) bytes += char(0x21 + rng() % 94);
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        const std::u16string whole = decoded(bytes);
        // The table a model keeps: the set at every multiple of kBlock, each from the one before.
        std::vector<std::uint8_t> table(bytes.size() / kBlock + 1, 0);
        for (std::size_t k = 1; k < table.size(); ++k)
            table[k] = std::uint8_t(iso2022JpSetAt(bytes.data(), k * kBlock, table.data(), kBlock));
        std::uint64_t units = 0;
        Sink sink;
        std::vector<std::size_t> boundaries{0};
        std::size_t at = 0;
        while (at < bytes.size()) {
            at = scanIso2022Jp(bytes.data(), bytes.size(), at, at + 1, table.data(), kBlock, &units,
                               Sink::add, &sink);
            boundaries.push_back(at);
        }
        ASSERT_EQ(units, whole.size());
        ASSERT_EQ(sink.starts, breaksOf(whole));
        for (std::size_t i = 0; i < sink.starts.size(); ++i) {
            const std::size_t u = sink.starts[i];
            ASSERT_EQ(sink.afterCrLf[i], u >= 2 && whole[u - 1] == u'\n' && whole[u - 2] == u'\r');
        }
        Sink inOne;
        std::uint64_t unitsInOne = 0;
        ASSERT_EQ(scanIso2022Jp(bytes.data(), bytes.size(), 0, bytes.size(), nullptr, 0,
                                &unitsInOne, Sink::add, &inOne),
                  bytes.size());
        ASSERT_EQ(inOne.starts, sink.starts);
        // From every boundary: the start the look back finds decodes the rest as the whole does,
        // and a scan from there finds the same line starts.
        std::uint64_t before = 0;
        for (std::size_t i = 0; i < boundaries.size(); ++i) {
            const std::size_t b = boundaries[i];
            if (i > 0)
                scanIso2022Jp(bytes.data(), bytes.size(), boundaries[i - 1], b, nullptr, 0, &before,
                              nullptr, nullptr);
            const Iso2022JpStart start = iso2022JpStartAt(bytes.data(), b, nullptr, 0);
            const Iso2022JpStart viaTable = iso2022JpStartAt(bytes.data(), b, table.data(), kBlock);
            ASSERT_EQ(start.set, viaTable.set) << "at " << b;
            ASSERT_EQ(start.afterEscape, viaTable.afterEscape) << "at " << b;
            if (rng() % 8 != 0) continue;
            ASSERT_EQ(decoded(bytes.substr(b), start), whole.substr(before)) << "from " << b;
            Sink rest;
            std::uint64_t restUnits = before;
            scanIso2022Jp(bytes.data(), bytes.size(), b, bytes.size(), table.data(), kBlock,
                          &restUnits, Sink::add, &rest);
            std::vector<std::uint64_t> expected;
            for (const std::uint64_t s : sink.starts)
                if (s > before) expected.push_back(s);
            ASSERT_EQ(rest.starts, expected) << "from " << b;
        }
        for (int probe = 0; probe < 20; ++probe) {
            const std::uint64_t want = rng() % (whole.size() + 1);
            std::uint64_t taken = 0;
            const std::size_t stop = walkIso2022Jp(bytes.data(), bytes.size(), 0, {}, want, &taken);
            ASSERT_EQ(taken, want);
            ASSERT_EQ(decoded(bytes.substr(stop), iso2022JpStartAt(bytes.data(), stop, nullptr, 0)),
                      whole.substr(want));
        }
        for (std::size_t cut = 0; cut <= bytes.size(); cut += 1 + rng() % 30) {
            const std::size_t settled = cut - iso2022JpUnfinishedTail(bytes.data(), cut);
            const std::u16string head = decoded(bytes.substr(0, settled));
            ASSERT_EQ(whole.substr(0, head.size()), head) << "cut at " << cut;
            // The bytes after a boundary, told where they start, settle the same.
            const std::size_t from =
                *std::prev(std::upper_bound(boundaries.begin(), boundaries.end(), settled));
            ASSERT_EQ(iso2022JpUnfinishedTail(bytes.data() + from, cut - from,
                                              iso2022JpStartAt(bytes.data(), from, nullptr, 0)),
                      cut - settled)
                << "cut at " << cut << " from " << from;
        }
    }
}

TEST(Iso2022JpDecode, OnlyAnEscapeToAnotherSetThanAsciiIsAShift) {
    struct Case {
        const char* name;
        std::string bytes;
        bool shift;
    };
    const Case cases[] = {
        {"JIS X 0208", "a\x1B$Bx", true},
        {"JIS X 0208 of 1978", "\x1B$@", true},
        {"Roman", "\x1B(J", true},
        {"katakana", "\x1B(I", true},
        {"back to ASCII alone", "red\x1B(B\x1B[m", false},
        {"terminal colours", "\x1B[31mred\x1B[0m", false},
        {"an escape cut short", "\x1B$", false},
        {"ESC ( 0, a terminal's line drawing", "\x1B(0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(holdsIso2022JpShift(c.bytes.data(), c.bytes.size(), 0, c.bytes.size()), c.shift)
            << c.name;
}

}  // namespace
}  // namespace pelora::platform
