// Choosing a file's encoding and the UTF-8 and UTF-16 decoders, against glibc iconv.

#include "platform/encodings/encoding.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <QString>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "iconv_encode.h"
#include "platform/encodings/cp932.h"

namespace pelora::platform {
namespace {

using namespace std::string_literals;

// Whole input through iconv to UTF-16LE; nothing when iconv refuses any of it or it ends cut short.
std::optional<std::u16string> iconvDecode(const char* from, std::string_view bytes) {
    const iconv_t cd = iconv_open("UTF-16LE", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // A missing converter also returns nothing, which callers would read as refused input, so
        // the failure is recorded here to tell the two apart.
        ADD_FAILURE() << "iconv cannot convert from " << from;
        return std::nullopt;
    }
    // The output is largest for ASCII, where one byte becomes two, so twice the input plus some
    // spare room cannot run out.
    std::string out(bytes.size() * 2 + 16, '\0');
    // iconv takes a pointer to non-const input but does not write through it.
    char* ip = const_cast<char*>(bytes.data());
    char* op = out.data();
    std::size_t inLeft = bytes.size();
    std::size_t outLeft = out.size();
    const std::size_t r = iconv(cd, &ip, &inLeft, &op, &outLeft);
    // Closed before the result is looked at, so that both ways out below release the descriptor.
    iconv_close(cd);
    // There is no recovery as in the decoders under test: one bad or unfinished sequence drops the
    // whole result. Tests therefore use iconv for the exact text of valid input and for the
    // verdict on invalid input.
    if (r == static_cast<std::size_t>(-1) || inLeft != 0) {
        return std::nullopt;
    }
    std::u16string units((out.size() - outLeft) / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        // The low byte comes first, and the casts prevent sign extension: 42 30 gives 0x3042.
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(out[2 * i]) |
                                         static_cast<unsigned char>(out[2 * i + 1]) << 8);
    }
    return units;
}

// Returns a copy, so the result may outlive a temporary QString given to it.
std::u16string unitsOf(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()),
                          static_cast<std::size_t>(s.size()));
}

std::string hex(std::string_view bytes) {
    std::string s;
    char buf[4];
    // Shows at most the first 24 bytes, which keeps failure messages readable for long inputs.
    for (std::size_t i = 0; i < bytes.size() && i < 24; ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", static_cast<unsigned char>(bytes[i]));
        s += buf;
    }
    return s;
}

std::string hex16(std::u16string_view units) {
    std::string s;
    char buf[8];
    for (std::size_t i = 0; i < units.size() && i < 24; ++i) {
        std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(units[i]));
        s += buf;
    }
    return s;
}

constexpr char16_t kCanary = 0xDEAD;

// decodeUtf8Into, also checking that it keeps within the units it is allowed.
std::u16string utf8(std::string_view bytes) {
    // One unit per byte is the limit for UTF-8: sequences of one to three bytes give one unit,
    // four bytes give two, and ill-formed input gives at most one U+FFFD per byte. The 40 units
    // after that are guard space.
    std::vector<char16_t> out(bytes.size() + 40, kCanary);
    const std::size_t n = decodeUtf8Into(bytes.data(), bytes.size(), out.data());
    EXPECT_LE(n, bytes.size());
    for (std::size_t i = bytes.size(); i < out.size(); ++i) {
        EXPECT_EQ(out[i], kCanary) << "wrote past the output at " << i;
    }
    // The checks above do not stop the function, so a wrong count is limited here before it is
    // used to read the buffer.
    return std::u16string(out.data(), std::min(n, bytes.size()));
}

std::u16string utf16(std::string_view bytes, TextEncoding order) {
    const std::size_t room = maxDecodedUnits(order, bytes.size());
    std::vector<char16_t> out(room + 40, kCanary);
    const std::size_t n = decodeUtf16Into(bytes.data(), bytes.size(), order, out.data());
    // For UTF-16 the bound is also the exact result. An unpaired surrogate is replaced one for one
    // and an odd last byte gives one U+FFFD, so 3 bytes always make 2 units.
    EXPECT_EQ(n, room);
    for (std::size_t i = room; i < out.size(); ++i) {
        EXPECT_EQ(out[i], kCanary) << "wrote past the output at " << i;
    }
    return std::u16string(out.data(), std::min(n, room));
}

// Log-like text: ASCII, Japanese (kana, kanji, half-width katakana), characters beyond the BMP,
// CR LF and LF, controls.
std::u16string randomText(std::size_t units, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::u16string s;
    // The text has at least the requested number of units and may have up to 19 more. It is not
    // trimmed, because that could split a surrogate pair and make the text ill-formed.
    while (s.size() < units) {
        switch (rng() % 10) {
            case 0:
            case 1:
            case 2:
                for (unsigned n = 1 + rng() % 20; n > 0; --n)
                    s += static_cast<char16_t>(0x20 + rng() % 0x5F);
                break;
            case 3:
                s += rng() % 2 ? u"\r\n" : u"\n";
                break;
            case 4:
            case 5:
                for (unsigned n = 1 + rng() % 10; n > 0; --n)
                    s += static_cast<char16_t>(0x3041 + rng() % 0x5E);
                break;
            case 6:
                s += static_cast<char16_t>(0x4E00 + rng() % 0x5000);
                break;
            case 7:
                s += static_cast<char16_t>(0xFF61 + rng() % 0x3F);
                break;
            case 8: {
                // Gives U+10000 to U+10FFEF, all of which need a surrogate pair.
                const char32_t c = 0x10000 + rng() % 0xFFFF0;
                // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 offset in the same step.
                // For U+1F600 the shift gives 0x7D, so the pair is D83D DE00.
                s += static_cast<char16_t>(0xD7C0 + (c >> 10));
                s += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
                break;
            }
            default:
                // Any control below 0x20, so NUL, ESC and a lone CR or LF turn up as well.
                s += static_cast<char16_t>(rng() % 0x20);
                break;
        }
    }
    return s;
}

// ---- choosing the encoding: the table of files ----

struct FileCase {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    // The expected text leaves out the byte order mark, if the file has one.
    std::u16string text;
};

std::string cp932Bytes(std::u16string_view text) { return test::iconvEncode("CP932", text); }

// 縲 (E3 80), an ideographic space (81 40), ログ: as UTF-8 the first three bytes are U+3001.
const std::string kCp932LikeUtf8 = "\xE3\x80\x81\x40\x83\x8D\x83\x4F";

std::vector<FileCase> fileCases() {
    // Holds only characters that UTF-8, code page 932, EUC-JP and ISO-2022-JP can all represent,
    // so the same text serves for the rows of each.
    const std::u16string japanese = u"ログ 開始\r\n処理済み: 3件\r\n";
    // A mark settles the encoding even if what follows is ill-formed. Without one the damage is
    // weighed: a single cut character among several Japanese lines still leaves UTF-8, while five
    // stray FF bytes turn the choice to code page 932. That is also the answer where nothing
    // decides, as for empty or plain ASCII input.
    return {
        {"UTF-8 mark alone", "\xEF\xBB\xBF", TextEncoding::Utf8, u""},
        {"UTF-8 mark, Japanese after it", "\xEF\xBB\xBF" + test::iconvEncode("UTF-8", japanese),
         TextEncoding::Utf8, japanese},
        {"UTF-8 mark, ASCII after it", "\xEF\xBB\xBFplain\n", TextEncoding::Utf8, u"plain\n"},
        {"UTF-8 mark, a second mark is text", "\xEF\xBB\xBF\xEF\xBB\xBFx", TextEncoding::Utf8,
         u"\uFEFFx"},
        {"UTF-8 mark, ill-formed after it",
         "\xEF\xBB\xBF"
         "a\xFF"
         "b\xE3\x83",
         TextEncoding::Utf8, u"a\uFFFDb\uFFFD"},
        {"UTF-16LE mark alone", "\xFF\xFE", TextEncoding::Utf16LE, u""},
        {"UTF-16LE mark with CR LF", "\xFF\xFE" + test::iconvEncode("UTF-16LE", u"一\r\n二\r\n"),
         TextEncoding::Utf16LE, u"一\r\n二\r\n"},
        {"UTF-16LE with an odd last byte",
         "\xFF\xFE"
         "A\0B"s,
         TextEncoding::Utf16LE, u"A\uFFFD"},
        {"UTF-16LE with an unpaired surrogate",
         "\xFF\xFE"
         "\x00\xD8"
         "A\0"s,
         TextEncoding::Utf16LE, u"\uFFFDA"},
        {"UTF-16LE beyond the BMP", "\xFF\xFE" + test::iconvEncode("UTF-16LE", u"\U0001F600!"),
         TextEncoding::Utf16LE, u"\U0001F600!"},
        {"UTF-16BE mark alone", "\xFE\xFF", TextEncoding::Utf16BE, u""},
        {"UTF-16BE mark with CR LF",
         "\xFE\xFF" + test::iconvEncode("UTF-16BE", u"ｶﾀｶﾅ\r\n漢字\r\n"), TextEncoding::Utf16BE,
         u"ｶﾀｶﾅ\r\n漢字\r\n"},
        {"UTF-16BE with an odd last byte",
         "\xFE\xFF"
         "\0A\x30"s,
         TextEncoding::Utf16BE, u"A\uFFFD"},
        {"UTF-8 Japanese without a mark", test::iconvEncode("UTF-8", japanese), TextEncoding::Utf8,
         japanese},
        {"UTF-8 half-width katakana", test::iconvEncode("UTF-8", u"ﾃｽﾄ ｶﾞ ｵﾜﾘ\n"),
         TextEncoding::Utf8, u"ﾃｽﾄ ｶﾞ ｵﾜﾘ\n"},
        {"UTF-8 four-byte characters", test::iconvEncode("UTF-8", u"𠮷野家 \U0001F600\n"),
         TextEncoding::Utf8, u"𠮷野家 \U0001F600\n"},
        {"UTF-8 too short to outweigh one invalid byte is code page 932",
         test::iconvEncode("UTF-8", u"ログ\n") + "\x82", TextEncoding::Cp932,
         unitsOf(decodeCp932("\xE3\x83\xAD\xE3\x82\xB0\n\x82", 8))},
        {"UTF-8 lines, one cut inside a character, is UTF-8",
         test::iconvEncode("UTF-8", japanese + japanese) + "\xE5\xBE" +
             test::iconvEncode("UTF-8", u"の行\n"),
         TextEncoding::Utf8, japanese + japanese + u"\uFFFDの行\n"},
        {"UTF-8 with five broken sequences is code page 932",
         test::iconvEncode("UTF-8", japanese + japanese + japanese) + "\xFF\xFF\xFF\xFF\xFF",
         TextEncoding::Cp932,
         unitsOf(decodeCp932(test::iconvEncode("UTF-8", japanese + japanese + japanese).data(),
                             test::iconvEncode("UTF-8", japanese + japanese + japanese).size())) +
             u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"EUC-JP", test::iconvEncode("EUC-JP", japanese), TextEncoding::EucJp, japanese},
        {"EUC-JP with JIS X 0212 and half-width katakana",
         test::iconvEncode("EUC-JP", u"丂 ｱｲｳ 鷗外 東京\n"), TextEncoding::EucJp,
         u"丂 ｱｲｳ 鷗外 東京\n"},
        {"EUC-JP with one broken byte, far worse as code page 932",
         test::iconvEncode("EUC-JP", japanese + japanese + japanese) + "\xFF", TextEncoding::EucJp,
         japanese + japanese + japanese + u"\uFFFD"},
        {"ISO-2022-JP", test::iconvEncode("ISO-2022-JP", japanese), TextEncoding::Iso2022Jp,
         japanese},
        {"ISO-2022-JP with katakana and Roman", "\x1B(I1\x1B(J\\\x1B$BF|\x1B(B\\\n",
         TextEncoding::Iso2022Jp, u"ｱ¥日\\\n"},
        {"ISO-2022-JP escapes with a byte of 0x80 or more are not ISO-2022-JP",
         "\x1B$BF|\x1B(B\x93\xfa", TextEncoding::Cp932, u"\u001B$BF|\u001B(B日"},
        // BC B5 is ｼｵ in code page 932 and 宍 in EUC-JP: valid in both, so code page 932.
        {"EUC-JP that is also valid code page 932", "\xBC\xB5", TextEncoding::Cp932, u"ｼｵ"},
        {"code page 932 that starts like UTF-8", kCp932LikeUtf8, TextEncoding::Cp932,
         u"\u7E32\u3000ログ"},
        {"code page 932 Japanese", cp932Bytes(japanese), TextEncoding::Cp932, japanese},
        {"ASCII is code page 932 and reads the same", "plain ASCII\r\nlog\n", TextEncoding::Cp932,
         u"plain ASCII\r\nlog\n"},
        {"empty", "", TextEncoding::Cp932, u""},
        {"FF alone is no mark", "\xFF", TextEncoding::Cp932, u"\uFFFD"},
        // No mark, and a kanji in EUC-JP while code page 932 assigns nothing to it.
        {"EF BB without the third byte", "\xEF\xBB", TextEncoding::EucJp, u"\u93E4"},
    };
}

TEST(TextEncodingFiles, EachFileIsReadInTheEncodingItsBytesName) {
    for (const FileCase& c : fileCases()) {
        SCOPED_TRACE(c.name);
        const DecodedText decoded = decodeText(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(decoded.encoding, c.encoding);
        EXPECT_EQ(unitsOf(decoded.text), c.text) << hex16(unitsOf(decoded.text));
        // Detection alone must agree with the full decode. It also tells how many bytes the mark
        // takes, which decodeRange needs because it does not skip a mark itself.
        const DetectedEncoding detected = detectEncoding(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(detected.encoding, c.encoding);
        // The text without the mark is the range decode of what follows it.
        EXPECT_EQ(unitsOf(decodeRange(c.encoding, c.bytes.data() + detected.markSize,
                                      c.bytes.size() - detected.markSize)),
                  c.text);
        // Several rows have fewer than 7 bytes and one has none, so this also covers asking for
        // more chunks than there are bytes.
        for (unsigned chunks : {2u, 3u, 7u}) {
            const DecodedText split =
                detail::decodeTextChunked(c.bytes.data(), c.bytes.size(), chunks);
            EXPECT_EQ(split.encoding, c.encoding) << chunks << " chunks";
            EXPECT_EQ(unitsOf(split.text), c.text) << chunks << " chunks";
        }
    }
}

TEST(TextEncodingFiles, PureAsciiIsUndecidedAndAnyOtherByteDecides) {
    struct Case {
        const char* name;
        std::string bytes;
        // True when the bytes seen give no reason to prefer one encoding, so that the encoding
        // reported is only a default.
        bool undecided;
    };
    // An escape byte alone does not decide. Colour codes and ESC ( B, which selects ASCII, leave
    // the question open, while ESC $ B switches to a Japanese character set and settles it.
    const Case cases[] = {
        {"empty", "", true},
        {"ASCII lines", "plain\r\nlog\n", true},
        {"a UTF-8 mark before ASCII", "\xEF\xBB\xBFplain", false},
        {"one byte of 0x80 or more at the end", "plain\n\xB1", false},
        {"terminal colours and ESC ( B", "\x1B[31mred\x1B(B\x1B[m\n", true},
        {"an escape to JIS X 0208", "plain\n\x1B$B$\"\x1B(B", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detectEncoding(c.bytes.data(), c.bytes.size()).undecided, c.undecided);
    }
}

TEST(TextEncodingFiles, TheCodePage932SampleReallyStartsAsValidUtf8) {
    // Guards the row above: its first three bytes are one well-formed UTF-8 sequence.
    const Utf8Scan head = scanUtf8(kCp932LikeUtf8.data(), 3);
    EXPECT_TRUE(head.valid);
    EXPECT_TRUE(head.multiByte);
    // E3 80 81 is U+3001, one unit.
    EXPECT_EQ(head.units, 1u);
    // The whole sample fails because the 83 after the 40 is a continuation byte with no lead
    // before it.
    EXPECT_FALSE(scanUtf8(kCp932LikeUtf8.data(), kCp932LikeUtf8.size()).valid);
}

TEST(TextEncodingNames, AreThoseAPersonKnows) {
    EXPECT_EQ(encodingName(TextEncoding::Utf8), QStringLiteral("UTF-8"));
    // Code page 932 is shown under the name Shift_JIS, though the two differ in some characters.
    EXPECT_EQ(encodingName(TextEncoding::Cp932), QStringLiteral("Shift_JIS"));
    EXPECT_EQ(encodingName(TextEncoding::Utf16LE), QStringLiteral("UTF-16LE"));
    EXPECT_EQ(encodingName(TextEncoding::Utf16BE), QStringLiteral("UTF-16BE"));
    EXPECT_EQ(encodingName(TextEncoding::Iso2022Jp), QStringLiteral("ISO-2022-JP"));
}

// ---- UTF-8 ----

TEST(Utf8Reference, EveryOneAndTwoByteInputMatchesIconv) {
    for (unsigned a = 0; a < 256; ++a) {
        // -1 stands for no second byte, so the loops cover 256 inputs of one byte and 65,536 of
        // two.
        for (int b = -1; b < 256; ++b) {
            std::string bytes(1, static_cast<char>(a));
            if (b >= 0) bytes += static_cast<char>(b);
            const std::optional<std::u16string> expected = iconvDecode("UTF-8", bytes);
            const std::u16string actual = utf8(bytes);
            const Utf8Scan scan = scanUtf8(bytes.data(), bytes.size());
            // The scan must accept exactly what iconv accepts. The branches below then check the
            // text and counts for valid input, and only the presence of a replacement for the
            // rest.
            ASSERT_EQ(scan.valid, expected.has_value()) << hex(bytes);
            if (expected) {
                ASSERT_EQ(actual, *expected) << hex(bytes);
                ASSERT_EQ(scan.units, actual.size()) << hex(bytes);
                ASSERT_EQ(scan.multiByte, a >= 0x80 || b >= 0x80) << hex(bytes);
            } else {
                // iconv gives no text for refused input, so there is nothing to compare in full
                // here. How many U+FFFD are due is checked by the table of ill-formed cases
                // further down.
                ASSERT_NE(actual.find(u'\uFFFD'), std::u16string::npos) << hex(bytes);
            }
        }
    }
}

// Every lead byte of a longer sequence with every second byte, and third and fourth bytes from
// each side of the continuation range: overlong forms, surrogates and the top of the range.
TEST(Utf8Reference, EveryThreeAndFourByteShapeMatchesIconv) {
    const unsigned edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90,
                              0x9F, 0xA0, 0xBF, 0xC0, 0xE3, 0xFF};
    // Counts inputs iconv accepted, so that a reference refusing nearly everything could not let
    // the test pass with little compared.
    unsigned accepted = 0;
    for (unsigned a = 0xE0; a <= 0xFF; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            for (unsigned c : edges) {
                // Here d is an index into edges, unlike c, which is the byte itself. -1 leaves the
                // input at three bytes.
                for (int d = -1; d < static_cast<int>(std::size(edges)); ++d) {
                    std::string bytes{static_cast<char>(a), static_cast<char>(b),
                                      static_cast<char>(c)};
                    if (d >= 0) bytes += static_cast<char>(edges[d]);
                    const std::optional<std::u16string> expected = iconvDecode("UTF-8", bytes);
                    const Utf8Scan scan = scanUtf8(bytes.data(), bytes.size());
                    ASSERT_EQ(scan.valid, expected.has_value()) << hex(bytes);
                    if (expected) {
                        ++accepted;
                        ASSERT_EQ(utf8(bytes), *expected) << hex(bytes);
                        ASSERT_EQ(scan.units, expected->size()) << hex(bytes);
                    }
                }
            }
        }
    }
    EXPECT_GT(accepted, 10000u);
}

TEST(Utf8Reference, RandomTextMatchesIconv) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        const std::u16string text = randomText(50000 + seed * 11, seed);
        const std::string bytes = test::iconvEncode("UTF-8", text);
        EXPECT_EQ(utf8(bytes), text) << "seed " << seed;
        // Checks the reference in the same round: if this line fails together with the one above,
        // the encoded bytes are the likelier cause and not the decoder.
        EXPECT_EQ(iconvDecode("UTF-8", bytes), text) << "seed " << seed;
        const Utf8Scan scan = scanUtf8(bytes.data(), bytes.size());
        EXPECT_TRUE(scan.valid);
        EXPECT_TRUE(scan.multiByte);
        // Units are counted, not characters, so a character beyond the BMP adds 2.
        EXPECT_EQ(scan.units, text.size());
    }
}

TEST(Utf8Cases, IllFormedInputGivesOneReplacementPerMaximalSubpart) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string expected;
    };
    // The longest start of a valid sequence is replaced as one: F0 9F 93 could have gone on, so it
    // gives a single U+FFFD. E0 80 AF gives three, because 80 may not follow E0. The E0 then
    // stands alone, and the two bytes after it are stray continuation bytes.
    const Case cases[] = {
        {"overlong three-byte slash", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"three-byte cut short", "\xE3\x83", u"\uFFFD"},
        {"four-byte cut short", "\xF0\x9F\x93", u"\uFFFD"},
        {"four-byte cut short before ASCII",
         "\xF0\x9F\x93"
         "A",
         u"\uFFFD"
         "A"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"overlong two-byte", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"lone continuation bytes", "\x80\xBF", u"\uFFFD\uFFFD"},
        {"F5 and above begin nothing", "\xF5\x80", u"\uFFFD\uFFFD"},
        {"lead before ASCII",
         "\xE3"
         "A",
         u"\uFFFD"
         "A"},
        {"FF", "\xFF", u"\uFFFD"},
        {"overlong four-byte", "\xF0\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"two-byte lead at the end", "\xC2", u"\uFFFD"},
        {"good, then cut short",
         "a\xE3\x83\xAD"
         "b\xE3",
         u"a\u30ED"
         "b\uFFFD"},
        {"the mark is text here", "\xEF\xBB\xBF", u"\uFEFF"},
        {"a real U+FFFD is no error", "\xEF\xBF\xBD", u"\uFFFD"},
        {"largest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"nul passes", "a\0b"s, u"a\0b"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(c.bytes), c.expected) << hex16(utf8(c.bytes));
        // The count the whole-file decode sizes its string with.
        EXPECT_EQ(unitsOf(decodeRange(TextEncoding::Utf8, c.bytes.data(), c.bytes.size())),
                  c.expected);
    }
}

// Around the 16-byte blocks: a sequence of each length at every position of short inputs.
TEST(Utf8Blocks, SequencesAtEveryPositionOfShortInputs) {
    // Valid sequences of two, three and four bytes, the last making two units, and one byte that
    // is never valid, so both the normal and the replacement path meet each position.
    const std::pair<std::string, std::u16string> sequences[] = {{"\xC3\xA9", u"\u00E9"},
                                                                {"\xE3\x83\xAD", u"\u30ED"},
                                                                {"\xF0\x9F\x98\x80", u"\U0001F600"},
                                                                {"\xFF", u"\uFFFD"}};
    for (const auto& [seq, unit] : sequences) {
        for (std::size_t size = 0; size <= 40; ++size) {
            // size counts only the filler around the sequence. Letting at reach size puts the
            // sequence at the very end too, where a decoder must not read beyond the input.
            for (std::size_t at = 0; at <= size; ++at) {
                // Different letters before and after show whether a failure lost or repeated text
                // on one side.
                const std::string bytes = std::string(at, 'x') + seq + std::string(size - at, 'y');
                const std::u16string expected =
                    std::u16string(at, u'x') + unit + std::u16string(size - at, u'y');
                ASSERT_EQ(utf8(bytes), expected) << hex(bytes);
            }
        }
    }
}

// ---- UTF-16 ----

TEST(Utf16Reference, RandomTextMatchesIconvInBothByteOrders) {
    for (const auto& [order, name] : {std::pair{TextEncoding::Utf16LE, "UTF-16LE"},
                                      std::pair{TextEncoding::Utf16BE, "UTF-16BE"}}) {
        for (std::uint32_t seed : {4u, 5u}) {
            SCOPED_TRACE(name);
            const std::u16string text = randomText(40000 + seed, seed);
            const std::string bytes = test::iconvEncode(name, text);
            // Confirms that the bytes made by iconv lead back to the same text before the decoder
            // is judged by them.
            EXPECT_EQ(iconvDecode(name, bytes), text);
            EXPECT_EQ(utf16(bytes, order), text);
        }
    }
}

// Every unit pair around the surrogate ranges: iconv refuses exactly the inputs that give a
// U+FFFD here (none of these units is U+FFFD itself), and agrees where it accepts.
TEST(Utf16Reference, SurrogatesMatchIconv) {
    // D7FF and E000 lie just outside the surrogates, D800 and DBFF bound the high ones, DC00 and
    // DFFF the low ones. Three positions make 729 inputs per byte order, enough for a high
    // surrogate followed by another high and then a low.
    const char16_t units[] = {0x0041, 0x3042, 0xD7FF, 0xD800, 0xDBFF,
                              0xDC00, 0xDFFF, 0xE000, 0xFFFF};
    for (const auto& [order, name] : {std::pair{TextEncoding::Utf16LE, "UTF-16LE"},
                                      std::pair{TextEncoding::Utf16BE, "UTF-16BE"}}) {
        for (char16_t a : units) {
            for (char16_t b : units) {
                for (char16_t c : units) {
                    const std::u16string in{a, b, c};
                    std::string bytes;
                    for (char16_t u : in) {
                        // The bytes are put together by hand because many of these inputs hold
                        // unpaired surrogates, which a converter would refuse to encode.
                        const char hi = static_cast<char>(u >> 8);
                        const char lo = static_cast<char>(u & 0xFF);
                        bytes += order == TextEncoding::Utf16LE ? std::string{lo, hi}
                                                                : std::string{hi, lo};
                    }
                    const std::optional<std::u16string> expected = iconvDecode(name, bytes);
                    const std::u16string actual = utf16(bytes, order);
                    ASSERT_EQ(expected.has_value(), actual.find(u'\uFFFD') == std::u16string::npos)
                        << name << " " << hex16(in);
                    if (expected) {
                        ASSERT_EQ(actual, *expected) << name << " " << hex16(in);
                    }
                }
            }
        }
    }
}

TEST(Utf16Cases, UnpairedSurrogatesAndAnOddByteGiveReplacement) {
    struct Case {
        const char* name;
        std::string bytes;  // little-endian
        std::u16string expected;
    };
    // In the row with two highs, D800 is replaced as soon as another high follows, and D801 DC02
    // still forms U+10402. The last row is U+300A, whose low byte equals a line feed but must not
    // be treated as one.
    const Case cases[] = {
        {"lone high at the end", "A\0\x00\xD8"s, u"A\uFFFD"},
        {"lone low",
         "\x00\xDC"
         "B\0"s,
         u"\uFFFD"
         "B"},
        {"low before high", "\x00\xDC\x00\xD8"s, u"\uFFFD\uFFFD"},
        {"two highs then a low", "\x00\xD8\x01\xD8\x02\xDC"s, u"\uFFFD\U00010402"},
        {"pair", "\x3D\xD8\x00\xDE"s, u"\U0001F600"},
        {"odd byte alone", "\x41"s, u"\uFFFD"},
        {"high then an odd byte", "\x00\xD8\x41"s, u"\uFFFD\uFFFD"},
        {"CR LF", "\r\0\n\0"s, u"\r\n"},
        {"a byte 0A inside a character is no line end", "\x0A\x30"s, u"\u300A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf16(c.bytes, TextEncoding::Utf16LE), c.expected)
            << hex16(utf16(c.bytes, TextEncoding::Utf16LE));
        std::string be = c.bytes;
        // Swaps whole pairs only, so an odd last byte stays where it is. Its value does not
        // matter, as it becomes U+FFFD in either byte order.
        for (std::size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
        EXPECT_EQ(utf16(be, TextEncoding::Utf16BE), c.expected) << "big-endian";
    }
}

// Around the 8-unit blocks of the surrogate search.
TEST(Utf16Blocks, ASurrogateAtEveryPositionOfShortInputs) {
    for (std::size_t size = 0; size <= 24; ++size) {
        for (std::size_t at = 0; at <= size; ++at) {
            for (bool paired : {true, false}) {
                std::u16string in(size, u'x');
                // The unpaired case inserts a lone high surrogate, which is followed by "x" or by
                // the end of the input.
                in.insert(at, paired ? u"\U0001F600" : u"\xD83D");
                std::string bytes;
                for (char16_t u : in)
                    bytes += std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
                std::u16string expected = in;
                // The replacement takes the place of the surrogate, so the length stays the same
                // and the other units keep their positions.
                if (!paired) expected[at] = u'\uFFFD';
                ASSERT_EQ(utf16(bytes, TextEncoding::Utf16LE), expected) << size << " " << at;
            }
        }
    }
}

// ---- ranges: a line start is a place where decoding may begin ----

TEST(TextEncodingRanges, LineByLineEqualsTheWhole) {
    const std::u16string text = randomText(20000, 9);
    struct Case {
        TextEncoding encoding;
        std::string bytes;
        std::size_t unit;  // bytes per code unit, for finding line ends
    };
    // The text has characters that code page 932 cannot represent, so iconv is told to substitute
    // them. For that reason the lines are compared with a decode of the same bytes and not with
    // the original text.
    const Case cases[] = {
        {TextEncoding::Utf8, test::iconvEncode("UTF-8", text), 1},
        {TextEncoding::Utf16LE, test::iconvEncode("UTF-16LE", text), 2},
        {TextEncoding::Utf16BE, test::iconvEncode("UTF-16BE", text), 2},
        {TextEncoding::Cp932, test::iconvEncode("CP932//TRANSLIT", text), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(encodingName(c.encoding).toStdString());
        const std::u16string whole =
            unitsOf(decodeRange(c.encoding, c.bytes.data(), c.bytes.size()));
        ASSERT_GT(whole.size(), 1000u);
        std::u16string lines;
        std::size_t start = 0;
        unsigned count = 0;
        // Moves by whole code units, so that in UTF-16 the second half of one unit and the first
        // half of the next are never taken for a character.
        for (std::size_t i = 0; i + c.unit <= c.bytes.size(); i += c.unit) {
            const std::size_t low = c.encoding == TextEncoding::Utf16BE ? i + 1 : i;
            // In UTF-16 the other byte must be 0 as well: U+300A is 0A 30 in little-endian order
            // and is no line end. In UTF-8 and code page 932 a 0A byte is never part of a longer
            // character, so the byte alone is enough.
            const bool lf =
                c.bytes[low] == '\n' &&
                (c.unit == 1 || c.bytes[c.encoding == TextEncoding::Utf16BE ? i : i + 1] == 0);
            if (lf) {
                // The line feed stays with the line it ends, so the pieces joined together give
                // back the whole text.
                lines +=
                    unitsOf(decodeRange(c.encoding, c.bytes.data() + start, i + c.unit - start));
                start = i + c.unit;
                ++count;
            }
        }
        // What follows the last line feed, which may be nothing at all.
        lines += unitsOf(decodeRange(c.encoding, c.bytes.data() + start, c.bytes.size() - start));
        EXPECT_GT(count, 100u);
        EXPECT_EQ(lines, whole);
    }
}

// A pass over a file's lines can check UTF-8 as it goes: pieces cut after any ASCII byte or
// before any byte that is no continuation byte add up to the check of the whole.
TEST(TextEncodingRanges, PiecesOfAUtf8CheckAddUpToTheWhole) {
    std::mt19937 rng(17);
    for (int round = 0; round < 200; ++round) {
        std::string bytes = test::iconvEncode("UTF-8", randomText(300, 100 + round));
        // Most rounds break it somewhere: a stray byte, a cut-short sequence, a lone continuation.
        if (round % 4 != 0) {
            // The position may fall inside a character, in which case the fault breaks that
            // character as well. A quarter of the rounds stay unbroken, so the sums for valid
            // input are tested too.
            const std::size_t at = rng() % bytes.size();
            const char* faults[] = {"\xFF", "\xE3\x83", "\x80", "\xC0\xAF", "\xED\xA0\x80"};
            bytes.insert(at, faults[rng() % std::size(faults)]);
        }
        const Utf8Scan whole = scanUtf8(bytes.data(), bytes.size());
        for (int cuts = 0; cuts < 5; ++cuts) {
            // The cut may be 0 or the full size, so one of the two pieces can be empty.
            std::size_t cut = rng() % (bytes.size() + 1);
            const bool afterAscii = cut > 0 && static_cast<unsigned char>(bytes[cut - 1]) < 0x80;
            const bool beforeStart =
                cut < bytes.size() && (static_cast<unsigned char>(bytes[cut]) & 0xC0) != 0x80;
            // Other cuts may split a character: E3 | 83 AD makes both pieces invalid although the
            // whole is valid, so the rule does not hold there.
            if (!afterAscii && !beforeStart) continue;
            const Utf8Scan a = scanUtf8(bytes.data(), cut);
            const Utf8Scan b = scanUtf8(bytes.data() + cut, bytes.size() - cut);
            // A sequence cut short just before the cut fails in the first piece, and a stray
            // continuation byte after an ASCII byte fails in the second. No error is lost between
            // the two.
            ASSERT_EQ(a.valid && b.valid, whole.valid) << "round " << round << " cut " << cut;
            // Counts are compared only for valid input, where units is the exact length of the
            // decoded text.
            if (whole.valid) {
                ASSERT_EQ(a.multiByte || b.multiByte, whole.multiByte);
                ASSERT_EQ(a.units + b.units, whole.units);
            }
        }
    }
}

// ---- large inputs on several threads ----

TEST(TextEncodingParallel, LargeInputsEqualTheSingleThreadDecode) {
    const std::size_t units = kTextParallelThreshold + 4567;
    // Each unit takes at least one byte in the encodings used below, so the inputs reach the
    // threshold in bytes as well, which the loop asserts.
    const std::u16string text = randomText(units, 21);
    std::string utf8Text = test::iconvEncode("UTF-8", text);
    std::string marked = "\xEF\xBB\xBF" + utf8Text;
    // Ill-formed bytes scattered over a marked file: still UTF-8, each one U+FFFD.
    for (std::size_t at = 1000; at < marked.size(); at += 100003) marked[at] = '\xFF';
    std::string broken = utf8Text;
    broken[broken.size() * 3 / 4] = '\xFF';  // one bad byte deep inside: still UTF-8
    std::string ruined = utf8Text;
    // The faults are farther apart than in the marked file, yet this one is expected to be read as
    // code page 932. There is no mark here to settle the matter, so the number of errors decides.
    for (std::size_t at = 1000; at < ruined.size(); at += 400009) ruined[at] = '\xFF';
    struct Case {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
    };
    // The EUC-JP and code page 932 rows substitute characters those sets lack, so their decoded
    // text differs from the original. The loop therefore compares each row with its own decode in
    // one chunk.
    const Case cases[] = {
        {"UTF-8", utf8Text, TextEncoding::Utf8},
        {"marked UTF-8 with ill-formed bytes", marked, TextEncoding::Utf8},
        {"UTF-8 with one bad byte", broken, TextEncoding::Utf8},
        {"UTF-8 with bad bytes all over", ruined, TextEncoding::Cp932},
        {"EUC-JP", test::iconvEncode("EUC-JP//TRANSLIT", text), TextEncoding::EucJp},
        {"UTF-16LE", "\xFF\xFE" + test::iconvEncode("UTF-16LE", text), TextEncoding::Utf16LE},
        {"code page 932", test::iconvEncode("CP932//TRANSLIT", text), TextEncoding::Cp932},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(c.bytes.size(), kTextParallelThreshold);
        // One chunk means no cuts, which makes this the baseline for the other results.
        const DecodedText serial = detail::decodeTextChunked(c.bytes.data(), c.bytes.size(), 1);
        EXPECT_EQ(serial.encoding, c.encoding);
        const DecodedText whole = decodeText(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(whole.encoding, c.encoding);
        // A plain comparison inside EXPECT_TRUE, because EXPECT_EQ would print both large texts on
        // a failure.
        EXPECT_TRUE(whole.text == serial.text);
        EXPECT_EQ(detectEncoding(c.bytes.data(), c.bytes.size()).encoding, c.encoding);
        for (unsigned chunks : {2u, 5u, 16u}) {
            const DecodedText split =
                detail::decodeTextChunked(c.bytes.data(), c.bytes.size(), chunks);
            EXPECT_EQ(split.encoding, c.encoding) << chunks;
            EXPECT_TRUE(split.text == serial.text) << chunks << " chunks";
            // Detection on its own must also give the same answer however the input is divided,
            // since errors counted in separate chunks have to add up to one decision.
            EXPECT_EQ(
                detail::detectEncodingChunked(c.bytes.data(), c.bytes.size(), chunks).encoding,
                c.encoding);
        }
    }
    // The loop compares the decoder only with itself. This line ties the chunked result to the
    // original text, so an error shared by all chunk counts would still be seen.
    EXPECT_EQ(unitsOf(detail::decodeTextChunked(utf8Text.data(), utf8Text.size(), 8).text), text);
}

// Many small chunks put the cut search near both ends of its window, in runs of continuation
// bytes too.
TEST(TextEncodingParallel, SmallInputsInManyChunks) {
    for (std::uint32_t seed = 30; seed < 36; ++seed) {
        std::string bytes = test::iconvEncode("UTF-8", randomText(900 + seed * 31, seed));
        // Seeds 30 and 33 get a mark, so they stay UTF-8 despite the damage. The 40 continuation
        // bytes at the end are a stretch without any character start, and the "z" after it is the
        // next one.
        if (seed % 3 == 0) bytes = "\xEF\xBB\xBF" + bytes + std::string(40, '\x80') + "z";
        const DecodedText serial = detail::decodeTextChunked(bytes.data(), bytes.size(), 1);
        // With 999 or 5000 chunks only a few bytes or fewer fall to each, so neighbouring cuts can
        // end up looking for the same place.
        for (unsigned chunks : {2u, 7u, 64u, 999u, 5000u}) {
            const DecodedText split = detail::decodeTextChunked(bytes.data(), bytes.size(), chunks);
            EXPECT_EQ(split.encoding, serial.encoding);
            EXPECT_TRUE(split.text == serial.text)
                << "seed " << seed << ", " << chunks << " chunks";
        }
    }
}

}  // namespace
}  // namespace pelora::platform
