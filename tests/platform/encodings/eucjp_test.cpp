// EUC-JP against glibc iconv, code by code, and its recovery from broken bytes as the Encoding
// Standard decodes them.
#include "platform/encodings/eucjp.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/encodings/cp932.h"

namespace pelora::platform {
namespace {

// What iconv makes of exactly these bytes when they are one character: its unit, or -1.
class Iconv {
  public:
    explicit Iconv(const char* from) : cd_(iconv_open("UTF-16LE", from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    int unit(const std::string& bytes) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string in = bytes;
        char out[16];
        char* ip = in.data();
        char* op = out;
        std::size_t inLeft = in.size(), outLeft = sizeof out;
        if (iconv(cd_, &ip, &inLeft, &op, &outLeft) == static_cast<std::size_t>(-1) ||
            inLeft != 0 || sizeof out - outLeft != 2)
            return -1;
        return static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8;
    }

  private:
    iconv_t cd_;
};

std::u16string decoded(const std::string& bytes) {
    std::u16string out(bytes.size(), u'\0');
    out.resize(decodeEucJpBounded(bytes.data(), bytes.size(), out.data(), out.size()));
    return out;
}

// The code page 932 bytes of a JIS X 0208 position, as the Standard's one index serves both.
std::string shiftJisOf(unsigned row, unsigned cell) {
    const unsigned pointer = row * 94 + cell;
    const unsigned lead = pointer / 188, trail = pointer % 188;
    return {char(lead + (lead < 0x1F ? 0x81 : 0xC1)), char(trail + (trail < 0x3F ? 0x40 : 0x41))};
}

TEST(EucJpIconv, EveryCodeDecodesAsIconvDecodesIt) {
    Iconv euc("EUC-JP");
    Iconv cp932("CP932");
    if (!euc.ok() || !cp932.ok()) GTEST_SKIP() << "this C library's iconv lacks EUC-JP or CP932";
    // JIS X 0208: where iconv's EUC-JP and the Standard part (six symbols that the Standard maps
    // as Windows does, and the NEC and IBM rows iconv's EUC-JP lacks), the Standard's code page
    // 932 at the same place holds: it shares one index with EUC-JP.
    int differ = 0, onlyStandard = 0;
    for (unsigned row = 0; row < 94; ++row) {
        for (unsigned cell = 0; cell < 94; ++cell) {
            const std::string bytes{char(0xA1 + row), char(0xA1 + cell)};
            SCOPED_TRACE(testing::Message() << "row " << row + 1 << " cell " << cell + 1);
            const std::u16string got = decoded(bytes);
            ASSERT_EQ(got.size(), 1u);
            const int reference = euc.unit(bytes);
            const int windows = cp932.unit(shiftJisOf(row, cell));
            if (reference >= 0 && reference == got[0]) continue;
            if (reference >= 0) ++differ;
            if (reference < 0 && got[0] != u'\uFFFD') ++onlyStandard;
            EXPECT_EQ(int(got[0]), windows >= 0 ? windows : 0xFFFD);
        }
    }
    EXPECT_EQ(differ, 6);
    EXPECT_EQ(onlyStandard, 457);  // rows 13 and 89 to 92
    // JIS X 0212 and half-width katakana: iconv and the Standard agree on every code.
    for (unsigned row = 0; row < 94; ++row) {
        for (unsigned cell = 0; cell < 94; ++cell) {
            const std::string bytes{'\x8F', char(0xA1 + row), char(0xA1 + cell)};
            const std::u16string got = decoded(bytes);
            ASSERT_EQ(got.size(), 1u);
            const int reference = euc.unit(bytes);
            EXPECT_EQ(int(got[0]), reference >= 0 ? reference : 0xFFFD)
                << "JIS X 0212 row " << row + 1 << " cell " << cell + 1;
        }
    }
    for (unsigned b = 0; b < 0x100; ++b) {
        const std::string bytes{'\x8E', char(b)};
        const int reference = euc.unit(bytes);
        if (reference < 0) continue;
        EXPECT_EQ(decoded(bytes), std::u16string(1, char16_t(reference))) << "8E " << b;
    }
    for (unsigned b = 0; b < 0x80; ++b)
        EXPECT_EQ(decoded(std::string(1, char(b))), std::u16string(1, char16_t(b)));
}

TEST(EucJpDecode, BrokenBytesGiveOneReplacementEachAndASCIIIsNeverTakenIn) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string text;
    };
    const std::vector<Case> cases = {
        {"a pair", "\xC6\xFC\xCB\xDC", u"日本"},
        {"half-width katakana", "\x8E\xB1\x8E\xDF", u"ｱﾟ"},
        {"JIS X 0212", "\x8F\xA2\xAF", u"˘"},
        {"a lead at the end", "a\xC6", u"a\uFFFD"},
        {"a lead before ASCII",
         "\xC6"
         "a",
         u"\uFFFDa"},
        {"a lead before LF", "\xC6\n", u"\uFFFD\n"},
        {"a lead and a byte that cannot trail", "\xC6\x80z", u"\uFFFDz"},
        {"an unassigned pair", "\xA9\xA1", u"\uFFFD"},
        {"8E before a byte past the katakana", "\x8E\xE0z", u"\uFFFDz"},
        {"8E before ASCII",
         "\x8E"
         "a",
         u"\uFFFDa"},
        {"8E at the end", "\x8E", u"\uFFFD"},
        {"8F and one byte at the end", "\x8F\xA2", u"\uFFFD"},
        {"8F, a byte, then ASCII",
         "\x8F\xA2"
         "a",
         u"\uFFFDa"},
        {"8F before ASCII",
         "\x8F"
         "a",
         u"\uFFFDa"},
        {"8F, a byte and one that cannot trail", "\x8F\xA2\xFFz", u"\uFFFDz"},
        {"an unassigned JIS X 0212 code", "\x8F\xA1\xA1", u"\uFFFD"},
        {"bytes that begin nothing", "\x80\xA0\xFF", u"\uFFFD\uFFFD\uFFFD"},
        {"a backslash and a tilde are ASCII", "\\~", u"\\~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decoded(c.bytes), c.text);
        const EucJpScan check = checkEucJp(c.bytes.data(), c.bytes.size());
        std::size_t faults = 0;
        for (char16_t u : c.text) faults += u == u'\uFFFD';
        EXPECT_EQ(check.faults, faults);
    }
}

// Bytes of every kind, with breaks: the scan, the walk and a decode cut at any line start all
// agree with the whole decode, and no later byte changes what the settled prefix decodes to.
TEST(EucJpDecode, ScanWalkAndPiecesAgreeWithTheWholeDecode) {
    std::mt19937 rng(7);
    const char* const pieces[] = {"\r\n",     "\n",           "\r",       "ab",
                                  "\x8E\xB1", "\x8F\xB0\xA1", "\xB0\xA1", "\xC6",
                                  "\x8F",     "\x8E",         "\xFF",     "\xA4\xA2\xA4\xA4"};
    for (int round = 0; round < 40; ++round) {
        std::string bytes;
        const std::size_t size = 50 + rng() % 3000;
        while (bytes.size() < size) {
            bytes += pieces[rng() % std::size(pieces)];
            if (rng() % 5 == 0)
                for (int n = int(rng() % 200); n > 0; --n) bytes += char(0xA1 + rng() % 94);
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        const std::u16string whole = decoded(bytes);
        std::uint64_t units = 0;
        std::vector<std::uint64_t> starts;
        struct Sink {
            static void add(void* s, std::uint64_t unit, bool) {
                static_cast<std::vector<std::uint64_t>*>(s)->push_back(unit);
            }
        };
        ASSERT_EQ(
            scanEucJp(bytes.data(), bytes.size(), 0, bytes.size(), &units, Sink::add, &starts),
            bytes.size());
        ASSERT_EQ(units, whole.size());
        std::vector<std::uint64_t> expected;
        for (std::size_t i = 0; i < whole.size(); ++i)
            if (whole[i] == u'\n' ||
                (whole[i] == u'\r' && (i + 1 == whole.size() || whole[i + 1] != u'\n')))
                expected.push_back(i + 1);
        ASSERT_EQ(starts, expected);
        // Walk to each unit, then decode from there: the same as the whole from that unit on.
        for (int probe = 0; probe < 20; ++probe) {
            const std::uint64_t want = rng() % (whole.size() + 1);
            std::uint64_t taken = 0;
            const std::size_t at = walkEucJp(bytes.data(), bytes.size(), 0, want, &taken);
            ASSERT_EQ(taken, want);
            ASSERT_EQ(decoded(bytes.substr(at)), whole.substr(want));
        }
        for (std::size_t cut = 0; cut <= bytes.size(); cut += 1 + rng() % 40) {
            const std::size_t settled = cut - eucJpUnfinishedTail(bytes.data(), cut);
            const std::u16string head = decoded(bytes.substr(0, settled));
            ASSERT_EQ(whole.substr(0, head.size()), head) << "cut at " << cut;
        }
    }
}

}  // namespace
}  // namespace pelora::platform
