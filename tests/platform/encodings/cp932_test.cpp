// Code page 932 decoding against glibc iconv's "CP932", the reference mapping.

#include "platform/encodings/cp932.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <QString>
#include <QStringView>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace pelora::platform {
namespace {

using namespace std::string_literals;

// One iconv step: does this byte sequence form exactly one character, need more input, or fail?
class Reference {
  public:
    // NeedsMore stands for iconv's EINVAL, an incomplete sequence at the end of the input. Refused
    // takes the other failures, and also a conversion that worked but did not give exactly one
    // UTF-16 unit.
    enum class Kind { Mapped, NeedsMore, Refused };
    struct Step {
        Kind kind;
        // Means something only when kind is Mapped. The other kinds carry 0, which is also what a
        // mapped NUL byte gives, so callers must look at kind and never at unit alone.
        char16_t unit;
    };

    // The byte order is spelled out because plain "UTF-16" would make glibc put a byte order mark
    // before the first character, and the one-unit check in convert() would then fail.
    Reference() : cd_(iconv_open("UTF-16LE", "CP932")) {}
    ~Reference() {
        // A failed iconv_open leaves (iconv_t)-1 here, which must not be passed to iconv_close.
        if (ok()) {
            iconv_close(cd_);
        }
    }
    // The object owns its descriptor, and a copy would close the same one a second time.
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // size must be 1 or 2, since the input is copied into a two-byte buffer. The method is const,
    // yet it changes the conversion state behind cd_, so one Reference must not be used from two
    // threads at once.
    Step convert(const char* bytes, std::size_t size) const {
        // Puts the descriptor back into its initial state, so that a step which failed before
        // cannot influence this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char in[2];
        for (std::size_t i = 0; i < size; ++i) {
            in[i] = bytes[i];
        }
        // Room for four units, so that a result longer than one unit reaches the length check
        // below instead of failing for lack of space.
        char out[8];
        char* ip = in;
        char* op = out;
        std::size_t inLeft = size;
        std::size_t outLeft = sizeof out;
        if (iconv(cd_, &ip, &inLeft, &op, &outLeft) == static_cast<std::size_t>(-1)) {
            return {errno == EINVAL ? Kind::NeedsMore : Kind::Refused, 0};
        }
        // Two ASCII bytes such as "ab" convert without error but give 4 bytes of output, so they
        // count as Refused here. With size 2, Mapped therefore means a true double-byte character.
        if (inLeft != 0 || sizeof out - outLeft != 2) {
            return {Kind::Refused, 0};
        }
        // Puts the little-endian bytes together: 42 30 becomes 0x3042. The casts to unsigned char
        // keep a byte of 0x80 or more from being sign-extended over the other half.
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                                static_cast<unsigned char>(out[1]) << 8);
        return {Kind::Mapped, unit};
    }

    // Whole decode, one character at a time. iconv supplies every mapping and says which bytes
    // are lead bytes; where it refuses, the decoder's documented recovery applies: a lead byte
    // and a non-ASCII byte after it are one U+FFFD, a lead byte before an ASCII byte is U+FFFD
    // and leaves that byte to be decoded on its own, 0x80 alone is U+0080, any other refused
    // byte is one U+FFFD.
    std::u16string decode(std::string_view bytes) const {
        std::u16string out;
        std::size_t i = 0;
        while (i < bytes.size()) {
            // One byte is tried first, and a second is added only if iconv asks for it. For 82 A0
            // the first step gives NeedsMore, the second gives U+3042, and i moves on by 2.
            const Step one = convert(bytes.data() + i, 1);
            if (one.kind == Kind::Mapped) {
                out += one.unit;
                ++i;
                continue;
            }
            // A lead byte at the very end has no partner, so it skips this branch and becomes
            // U+FFFD further down.
            if (one.kind == Kind::NeedsMore && i + 1 < bytes.size()) {
                const Step two = convert(bytes.data() + i, 2);
                if (two.kind == Kind::Mapped) {
                    out += two.unit;
                    i += 2;
                    continue;
                }
                const auto second = static_cast<unsigned char>(bytes[i + 1]);
                out += u'\uFFFD';
                // 85 41 moves on by 1, so the 41 is read again as "A" and the result is U+FFFD A.
                // 85 80 moves on by 2 and gives a single U+FFFD.
                i += second >= 0x80 ? 2 : 1;
                continue;
            }
            out += static_cast<unsigned char>(bytes[i]) == 0x80 ? u'\u0080' : u'\uFFFD';
            ++i;
        }
        return out;
    }

  private:
    iconv_t cd_;
};

// Opened on first use and shared by the tests of this file. Tests check ok() before they convert
// anything, because convert() does not check the descriptor itself.
const Reference& reference() {
    static const Reference r;
    return r;
}

// A value in the low surrogate range, which code page 932 text does not decode to, so a decoded
// character written over it shows up as a change.
constexpr char16_t kCanary = 0xDEAD;
constexpr std::size_t kCanaryUnits = 64;

// decodeCp932Into, also checking that it keeps within the size units it is allowed.
std::u16string decodeInto(std::string_view bytes) {
    // The decoder may use one unit per input byte, and the rest is guard space. An overrun is
    // noticed only if it lands within these 64 units.
    std::vector<char16_t> out(bytes.size() + kCanaryUnits, kCanary);
    const std::size_t n = decodeCp932Into(bytes.data(), bytes.size(), out.data());
    EXPECT_LE(n, bytes.size());
    // Starts at the input size and not at n: units between the two may have been written as
    // scratch space, which the decoder is allowed to do.
    for (std::size_t i = bytes.size(); i < out.size(); ++i) {
        if (out[i] != kCanary) {
            ADD_FAILURE() << "wrote past the output at unit " << i << " of " << bytes.size();
            break;
        }
    }
    // EXPECT_LE does not stop the function, so n is limited here to keep a wrong count from
    // reading beyond the vector.
    return std::u16string(out.data(), std::min(n, bytes.size()));
}

std::string hex(std::string_view bytes, std::size_t at, std::size_t count) {
    std::string s;
    char buf[4];
    // The range is clipped to the input, so callers may ask for bytes beyond its end.
    for (std::size_t i = at; i < bytes.size() && i < at + count; ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", static_cast<unsigned char>(bytes[i]));
        s += buf;
    }
    return s;
}

::testing::AssertionResult sameUnits(std::u16string_view actual, std::u16string_view expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    // When one string is the beginning of the other, i stops at the shorter length and the missing
    // unit is printed as 0000. The message stays short however large the inputs are, where
    // EXPECT_EQ would print both strings.
    std::size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) {
        ++i;
    }
    char buf[128];
    std::snprintf(buf, sizeof buf,
                  "lengths %zu vs expected %zu, first difference at unit %zu: %04X vs %04X",
                  actual.size(), expected.size(), i, i < actual.size() ? unsigned(actual[i]) : 0u,
                  i < expected.size() ? unsigned(expected[i]) : 0u);
    return ::testing::AssertionFailure() << buf;
}

// The view borrows the QString's buffer. Passing a temporary is fine inside one full expression,
// as the tests do with sameUnits, but the view must not be kept after it.
std::u16string_view unitsOf(const QString& s) {
    return {reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size())};
}

// The gap between the two ranges holds the half-width katakana, A1 to DF, which are whole
// characters by themselves. 80, A0 and FD to FF are no lead bytes either.
bool isLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Log-like bytes with every kind of trouble mixed in: pairs (assigned or not), half-width
// katakana, control bytes, stray and truncated lead bytes, bytes iconv refuses.
std::string randomMixed(std::size_t size, std::uint32_t seed, bool lineBreaks) {
    // The standard fixes the output of mt19937 for a given seed, so a failing seed gives the same
    // bytes again. Plain remainders are used below because the standard's distributions may differ
    // between library implementations.
    std::mt19937 rng(seed);
    auto pick = [&](unsigned lo, unsigned hi) {
        return static_cast<char>(lo + rng() % (hi - lo + 1));
    };
    auto lead = [&] { return rng() % 2 ? pick(0x81, 0x9F) : pick(0xE0, 0xFC); };
    std::string s;
    // The loop may run past size with its last item. The longest item is 8 pairs, 16 bytes, so the
    // extra 16 avoid a reallocation.
    s.reserve(size + 16);
    while (s.size() < size) {
        // Out of 16 draws, four give ASCII runs and four give runs of pairs, so that text
        // dominates, and the remaining cases add trouble between them.
        switch (rng() % 16) {
            case 0:
            case 1:
            case 2:
            case 3:
                for (unsigned n = 1 + rng() % 12; n > 0; --n) {
                    s += pick(0x20, 0x7E);
                }
                break;
            case 4:
                s += rng() % 3 ? "\n" : "\r\n";
                break;
            case 5:
                s += pick(0x00, 0x1F);
                s += '\x7F';
                break;
            case 6:
            case 7:
            case 8:
            case 9:
                for (unsigned n = 1 + rng() % 8; n > 0; --n) {
                    s += lead();
                    // The range includes 7F, which is no trail byte, and many unassigned pairs, so
                    // these runs also exercise recovery.
                    s += pick(0x40, 0xFC);
                }
                break;
            case 10:
                s += pick(0xA1, 0xDF);
                break;
            case 11:
                s += pick(0x80, 0xFF);
                break;
            case 12:
                s += lead();
                // These bytes lie below the trail range, which starts at 0x40, so they must
                // survive as characters after the U+FFFD of the lead.
                s += pick(0x00, 0x3F);
                break;
            case 13:
                s += lead();
                s += rng() % 2 ? '\x7F' : pick(0xFD, 0xFF);
                break;
            case 14:
                // Lead bytes are valid trail bytes as well, so how such a run pairs up depends on
                // where it started.
                s += lead();
                s += lead();
                break;
            default:
                s += pick(0x00, 0xFF);
                break;
        }
    }
    // Cutting to the exact size can split a pair, which leaves a truncated lead byte at the end of
    // some inputs.
    s.resize(size);
    if (!lineBreaks) {
        for (char& c : s) {
            if (c == '\n' || c == '\r') {
                // Like the line breaks, a space is ASCII and below the trail range, so the
                // replacement leaves the pairing of the other bytes as it was.
                c = ' ';
            }
        }
    }
    return s;
}

TEST(Cp932Reference, EverySingleByteMatchesIconv) {
    ASSERT_TRUE(reference().ok()) << "glibc iconv has no CP932";
    for (unsigned b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const Reference::Step step = reference().convert(byte.data(), 1);
        // iconv refuses 0x80; on its own it stands for U+0080, as on Windows.
        const char16_t unit = step.kind == Reference::Kind::Mapped ? step.unit
                              : b == 0x80                          ? u'\u0080'
                                                                   : u'\uFFFD';
        // A lone lead byte comes back as NeedsMore and is expected as U+FFFD, just like a refused
        // byte, because no more input follows.
        const std::u16string expected(1, unit);
        EXPECT_TRUE(sameUnits(decodeInto(byte), expected)) << "byte " << hex(byte, 0, 1);
    }
}

TEST(Cp932Reference, EveryTwoByteSequenceMatchesIconv) {
    ASSERT_TRUE(reference().ok()) << "glibc iconv has no CP932";
    unsigned mappedPairs = 0;
    for (unsigned first = 0; first < 256; ++first) {
        for (unsigned second = 0; second < 256; ++second) {
            const std::string bytes{static_cast<char>(first), static_cast<char>(second)};
            if (reference().convert(bytes.data(), 2).kind == Reference::Kind::Mapped) {
                ++mappedPairs;
            }
            const std::u16string actual = decodeInto(bytes);
            EXPECT_TRUE(sameUnits(actual, reference().decode(bytes)))
                << "bytes " << hex(bytes, 0, 2);
            // The characters of code page 932 all lie in the BMP, so a surrogate would point to a
            // wrong table entry.
            for (char16_t u : actual) {
                EXPECT_FALSE(u >= 0xD800 && u <= 0xDFFF) << "surrogate from " << hex(bytes, 0, 2);
            }
        }
    }
    // Thousands of kanji and symbols; a broken reference would map none and make this vacuous.
    EXPECT_GT(mappedPairs, 7000u);
}

TEST(Cp932Reference, RandomMixedTextMatchesIconv) {
    ASSERT_TRUE(reference().ok()) << "glibc iconv has no CP932";
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        // The sizes are 60007, 60014 and 60021, so the inputs end 7, 14 and 5 bytes into a 16-byte
        // block.
        const std::string bytes = randomMixed(60000 + seed * 7, seed, true);
        EXPECT_TRUE(sameUnits(decodeInto(bytes), reference().decode(bytes))) << "seed " << seed;
    }
}

struct Case {
    const char* name;
    std::string bytes;
    std::u16string expected;
};

const std::vector<Case>& namedCases() {
    // Rows containing NUL need the s suffix, as a plain literal would end at the first one. Some
    // literals are split because a hex escape swallows the hex digits after it: "\x80b" would be
    // one escape, not two characters.
    static const std::vector<Case> cases = {
        // Control bytes pass unchanged, including the ones other converters remap.
        {"nul", "\x00"s, u"\u0000"s},
        {"sub 0x1A", "\x1A", u"\u001A"},
        {"fs 0x1C", "\x1C", u"\u001C"},
        {"esc 0x1B", "\x1B", u"\u001B"},
        {"del 0x7F", "\x7F", u"\u007F"},
        {"backslash 0x5C", "\x5C", u"\\"},
        {"tilde 0x7E", "\x7E", u"~"},
        {"nul bytes are kept and counted", "a\0\0b\0\x82\xA0\0"s, u"a\0\0b\0\u3042\0"s},
        // Single bytes.
        {"0x80 alone is U+0080", "\x80", u"\u0080"},
        {"0x80 between letters",
         "a\x80"
         "b",
         u"a\u0080"
         "b"},
        {"0xA0 refused", "\xA0", u"\uFFFD"},
        {"0xFD..0xFF refused", "\xFD\xFE\xFF", u"\uFFFD\uFFFD\uFFFD"},
        {"half-width katakana first", "\xA1", u"\uFF61"},
        {"half-width katakana last", "\xDF", u"\uFF9F"},
        // Double bytes, including where CP932 differs from plain Shift-JIS.
        {"ideographic space 0x8140", "\x81\x40", u"\u3000"},
        {"hiragana a 0x82A0", "\x82\xA0", u"\u3042"},
        {"first level 1 kanji 0x889F", "\x88\x9F", u"\u4E9C"},
        {"fullwidth reverse solidus 0x815F", "\x81\x5F", u"\uFF3C"},
        {"fullwidth tilde 0x8160", "\x81\x60", u"\uFF5E"},
        {"parallel to 0x8161", "\x81\x61", u"\u2225"},
        {"fullwidth hyphen-minus 0x817C", "\x81\x7C", u"\uFF0D"},
        {"fullwidth not sign 0x81CA", "\x81\xCA", u"\uFFE2"},
        {"NEC circled one 0x8740", "\x87\x40", u"\u2460"},
        {"NEC approximately equal 0x8790", "\x87\x90", u"\u2252"},
        {"NEC-selected IBM 0xED40", "\xED\x40", u"\u7E8A"},
        {"NEC-selected IBM not sign 0xEEF9", "\xEE\xF9", u"\uFFE2"},
        {"IBM small roman one 0xFA40", "\xFA\x40", u"\u2170"},
        {"IBM not sign 0xFA54", "\xFA\x54", u"\uFFE2"},
        {"IBM last 0xFC4B", "\xFC\x4B", u"\u9ED1"},
        {"user-defined area first 0xF040", "\xF0\x40", u"\uE000"},
        {"user-defined area last 0xF9FC", "\xF9\xFC", u"\uE757"},
        // Broken and truncated sequences.
        {"lone lead at end", "ab\x82", u"ab\uFFFD"},
        {"lone last lead at end", "\xFC", u"\uFFFD"},
        {"lead then digit",
         "\x82"
         "1",
         u"\uFFFD"
         "1"},
        {"lead then line feed", "\x82\n", u"\uFFFD\n"},
        {"lead then nul", "\x82\0"s, u"\uFFFD\0"s},
        {"lead then del", "\x82\x7F", u"\uFFFD\u007F"},
        {"lead then 0xFD takes it", "\x82\xFD", u"\uFFFD"},
        {"lead then 0xFF takes it",
         "\x82\xFF"
         "a",
         u"\uFFFD"
         "a"},
        {"lead then 0x80 unassigned takes it",
         "\x85\x80"
         "a",
         u"\uFFFD"
         "a"},
        {"lead then lone 0xA0 unassigned takes it",
         "\xEB\xA0"
         "a",
         u"\uFFFD"
         "a"},
        {"lead then quote", "\x82\"", u"\uFFFD\""},
        {"lead then lead then trail", "\x82\x82\xA0", u"\uFF42\uFFFD"},
        {"lead then lone lead", "\x82\x82", u"\uFF42"},
        {"unassigned pair 0x8540 keeps the at sign", "\x85\x40", u"\uFFFD@"},
        {"unassigned pair 0x8541 keeps the letter", "\x85\x41z", u"\uFFFDAz"},
        {"unassigned pair 0xEB41 keeps the letter", "\xEB\x41", u"\uFFFDA"},
        {"unassigned 0xFC4C keeps the letter, then a pair", "\xFC\x4C\x82\xA0", u"\uFFFDL\u3042"},
        {"stray lead before a digit run",
         "\x85"
         "123",
         u"\uFFFD"
         "123"},
        {"unassigned row 0xEB", "\xEB\x9F", u"\uFFFD"},
        {"unassigned after IBM last 0xFCFC", "\xFC\xFC", u"\uFFFD"},
        {"unassigned 0x81AD", "\x81\xAD", u"\uFFFD"},
    };
    return cases;
}

TEST(Cp932Cases, NamedSequences) {
    ASSERT_TRUE(reference().ok()) << "glibc iconv has no CP932";
    for (const Case& c : namedCases()) {
        SCOPED_TRACE(c.name);
        // The table's expectations are checked against iconv too, so a wrong row cannot pass.
        EXPECT_TRUE(sameUnits(reference().decode(c.bytes), c.expected)) << "reference disagrees";
        EXPECT_TRUE(sameUnits(decodeInto(c.bytes), c.expected)) << "decodeCp932Into";
        EXPECT_TRUE(sameUnits(unitsOf(decodeCp932(c.bytes.data(), c.bytes.size())), c.expected))
            << "decodeCp932";
    }
}

TEST(Cp932Cases, EmptyInput) {
    // Null pointers are allowed when the size is 0.
    EXPECT_EQ(decodeCp932Into(nullptr, 0, nullptr), 0u);
    EXPECT_TRUE(decodeCp932(nullptr, 0).isEmpty());
}

// Every length and alignment around the 16- and 32-byte blocks, with a non-ASCII character at
// each position, so that block ends and the bounded stores are exercised.
TEST(Cp932Blocks, NonAsciiAtEveryPositionOfShortInputs) {
    for (std::size_t size = 1; size <= 80; ++size) {
        for (std::size_t at = 0; at < size; ++at) {
            std::string bytes(size, 'x');
            // 88 9F is one kanji, and 9F is a lead byte too. A decoder that resumed in the middle
            // of the pair would join 9F with the "x" after it, and the comparison would fail.
            bytes[at] = '\x88';
            if (at + 1 < size) {
                bytes[at + 1] = '\x9F';
            }
            std::u16string expected(size, u'x');
            if (at + 1 < size) {
                // Two bytes become one unit, so the expected text shrinks by one: size 5 with the
                // pair at 1 gives x, the kanji, x, x.
                expected.replace(at, 2, u"\u4E9C");
            } else {
                expected[at] = u'\uFFFD';
            }
            EXPECT_TRUE(sameUnits(decodeInto(bytes), expected)) << "size " << size << " at " << at;
        }
    }
}

TEST(Cp932Split, WholeEqualsPartsCutAfterAnyNonLeadByte) {
    for (bool lineBreaks : {true, false}) {
        const std::string bytes = randomMixed(3000, lineBreaks ? 11 : 12, lineBreaks);
        const std::u16string whole = decodeInto(bytes);
        unsigned cuts = 0;
        unsigned lineCuts = 0;
        for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
            const auto before = static_cast<unsigned char>(bytes[cut - 1]);
            // After a lead byte the next byte might belong to it, so a cut there may split a pair.
            // The value alone cannot tell a lead from a trail, so trail bytes in the lead range
            // are passed over too.
            if (isLeadByte(before)) {
                continue;
            }
            ++cuts;
            lineCuts += before == '\n' || before == '\r';
            const std::string_view all(bytes);
            const std::u16string parts =
                decodeInto(all.substr(0, cut)) + decodeInto(all.substr(cut));
            ASSERT_TRUE(sameUnits(parts, whole))
                << "cut at " << cut << " after " << hex(bytes, cut - 1, 1);
        }
        // Makes sure the loop really tried many cuts. The next check confirms that line breaks
        // were among them exactly when the input was meant to have some.
        EXPECT_GT(cuts, 1000u);
        EXPECT_EQ(lineCuts > 0, lineBreaks);
    }
}

struct LargeCase {
    const char* name;
    std::string bytes;
};

// Inputs above the parallel threshold: ordinary, without any line break, without any place to
// cut at all, and with long uncuttable stretches where the nominal cuts fall.
std::vector<LargeCase> largeCases() {
    const std::size_t size = kCp932ParallelThreshold + 123457;
    std::vector<LargeCase> cases;
    cases.push_back({"mixed with line breaks", randomMixed(size, 21, true)});
    cases.push_back({"mixed without line breaks", randomMixed(size, 22, false)});

    // Setting the lowest bit makes the length odd, so pairing from the start leaves one byte over.
    std::string leadsOnly(size | 1, '\0');
    std::mt19937 rng(23);
    for (char& c : leadsOnly) {
        // Gives 81 to 9F or E0 to FC, the same two ranges isLeadByte accepts.
        c = static_cast<char>(rng() % 2 ? 0x81 + rng() % 31 : 0xE0 + rng() % 29);
    }
    // Every lead-range byte is also a trail byte, so this pairs up from the start only and ends
    // on a lone lead.
    cases.push_back({"only lead-range bytes, odd length", leadsOnly});

    std::string stretches = randomMixed(size, 24, true);
    for (unsigned k = 1; k < 16; ++k) {
        // Centres a stretch of about 8 KiB on each sixteenth of the input, where cuts for 2, 8 and
        // 16 equal chunks fall. Its length is 8194 for odd k and 8193 for even k, so both parities
        // occur. The size of the input does not change.
        const std::size_t at = size / 16 * k - 4096;
        stretches.replace(at, 8192 + 1 + k % 2, leadsOnly, at, 8192 + 1 + k % 2);
    }
    cases.push_back({"lead-only stretches around the cuts", stretches});
    return cases;
}

TEST(Cp932Parallel, LargeInputsEqualTheSingleThreadDecode) {
    for (const LargeCase& c : largeCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(c.bytes.size(), kCp932ParallelThreshold);
        // decodeInto gives the expected text, as it decodes the whole input in one call. The tests
        // above hold that decoder against iconv.
        const std::u16string whole = decodeInto(c.bytes);
        EXPECT_TRUE(sameUnits(unitsOf(decodeCp932(c.bytes.data(), c.bytes.size())), whole))
            << "decodeCp932";
        for (unsigned chunks : {2u, 3u, 8u, 16u}) {
            EXPECT_TRUE(sameUnits(
                unitsOf(detail::decodeCp932Chunked(c.bytes.data(), c.bytes.size(), chunks)), whole))
                << chunks << " chunks";
        }
    }
}

// Mostly lead-range bytes, so that long runs whose pairing depends on where they began cross
// every 16- and 64-byte block edge.
std::string leadHeavy(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (char& c : s) {
        // 60 of 64 draws give a lead-range byte, so such runs are about 15 bytes long on average.
        // The other four give bytes after which a cut is possible.
        const unsigned r = rng() % 64;
        c = static_cast<char>(r == 0      ? 'a'
                              : r == 1    ? 0xA5
                              : r == 2    ? 0x7F
                              : r == 3    ? 0x40 + rng() % 0x3F
                              : rng() % 2 ? 0x81 + rng() % 31
                                          : 0xE0 + rng() % 29);
    }
    return s;
}

// Many small chunks put the cut search close to both ends of its window.
TEST(Cp932Parallel, SmallInputsInManyChunks) {
    for (std::uint32_t seed = 30; seed < 38; ++seed) {
        // Seeds 32, 33, 36 and 37 use mixed text, with line breaks for the even ones, and the
        // other four use lead-heavy bytes. The sizes run from 2110 to 2369 bytes.
        const std::string bytes = seed % 4 < 2 ? randomMixed(1000 + seed * 37, seed, seed % 2 == 0)
                                               : leadHeavy(1000 + seed * 37, seed);
        const std::u16string whole = decodeInto(bytes);
        // 999 chunks leave two or three bytes for each, and 5000 is more chunks than there are
        // bytes. A count of 1 covers the path without cuts.
        for (unsigned chunks : {1u, 2u, 5u, 7u, 64u, 999u, 5000u}) {
            EXPECT_TRUE(sameUnits(
                unitsOf(detail::decodeCp932Chunked(bytes.data(), bytes.size(), chunks)), whole))
                << "seed " << seed << ", " << chunks << " chunks";
        }
    }
}

}  // namespace
}  // namespace pelora::platform
