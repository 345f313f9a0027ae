/*
 * Checks how file names travel between raw bytes, Qt strings and text for the user, and how names
 * are matched against wildcard lists. Decoding keeps each byte that is not valid UTF-8 as a code
 * unit from U+DC80 to U+DCFF, so encoding gives back the same bytes and the file can still be
 * opened. Display text is a separate, one-way step that starts from the decoded name. Most checks
 * are tables of cases, and the codec is also compared with Qt's decoder over large ranges of short
 * inputs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/files/file_system.h"
#include "qt_support.h"

namespace pelora::platform {
namespace {

using fstest::q;

struct CodecCase {
    const char* name;
    std::string bytes;
    std::u16string_view decoded;
};

// A rejected sequence is escaped byte by byte, never as a whole. "\xE0\x80\xAF" is overlong,
// because after 0xE0 the second byte must be at least 0xA0, so it becomes U+DCE0, U+DC80, U+DCAF.
// Decoding then picks up again at the next byte, which is why "\x80\xC3\xA9" gives one escape
// followed by a proper U+00E9.
const CodecCase kCodecCases[] = {
    {"empty", "", u""},
    {"ascii", "app.log", u"app.log"},
    {"japanese", "\xE3\x83\xAD\xE3\x82\xB0.txt", u"ログ.txt"},
    {"four byte sequence", "\xF0\x9F\x93\x84.txt", u"\U0001F4C4.txt"},
    {"largest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"last BMP code point", "\xEF\xBF\xBF", u"\uFFFF"},
    {"latin-1 byte", "caf\xE9.log", u"caf\xDCE9.log"},
    {"two stray bytes", "\xFF\xFE", u"\xDCFF\xDCFE"},
    {"overlong two byte", "\xC0\xAF", u"\xDCC0\xDCAF"},
    {"overlong three byte", "\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF"},
    {"overlong four byte", "\xF0\x80\x80\xAF", u"\xDCF0\xDC80\xDC80\xDCAF"},
    {"encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
    {"cut short at the end", "ab\xE3\x83", u"ab\xDCE3\xDC83"},
    {"stray continuation before a valid pair", "\x80\xC3\xA9", u"\xDC80\u00E9"},
    {"escapes around a surrogate pair", "\xFF\xF0\x90\x80\x80\xFF", u"\xDCFF\U00010000\xDCFF"},
    {"lead byte followed by ascii", "\xC3\x61", u"\xDCC3\x61"},
};

TEST(FileNameCodec, DecodesAndRoundTripsEachCase) {
    for (const CodecCase& c : kCodecCases) {
        SCOPED_TRACE(c.name);
        const QString decoded = decodeFileName(c.bytes);
        EXPECT_EQ(decoded, q(c.decoded));
        // The overload taking a pointer and a length must agree with the one taking a string.
        EXPECT_EQ(decodeFileName(c.bytes.data(), c.bytes.size()), q(c.decoded));
        // Getting the exact bytes back is what lets a name with invalid bytes still reach its
        // file.
        EXPECT_EQ(encodeFileName(decoded), c.bytes);
    }
}

// Tells an escape from the low half of a real pair. U+10080 is stored as U+D800 U+DC80, and that
// second unit lies in the escape range, so a unit right after a high surrogate is not counted.
bool hasEscapedByte(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        const bool afterHigh = i > 0 && QChar::isHighSurrogate(text[i - 1].unicode());
        if (u >= 0xDC80 && u <= 0xDCFF && !afterHigh) return true;
    }
    return false;
}

// Qt's own strict decoder is the reference for what counts as valid UTF-8.
void expectAgreesWithQt(const std::string& bytes) {
    const QString ours = decodeFileName(bytes);
    ASSERT_EQ(encodeFileName(ours), bytes) << "round trip of " << ::testing::PrintToString(ours);
    const QString qt = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // A U+FFFD Qt writes beyond those that really are in the bytes marks rejected input.
    const bool qtRejected =
        qt.count(QChar::ReplacementCharacter) > ours.count(QChar::ReplacementCharacter);
    // Both decoders must agree on whether the input is valid. For EF BF BD 80 ours holds one real
    // U+FFFD and the escape U+DC80, while Qt writes two U+FFFD. As 2 > 1, Qt rejected something,
    // and the escape says the same.
    ASSERT_EQ(hasEscapedByte(ours), qtRejected) << ::testing::PrintToString(ours);
    if (!qtRejected) {
        ASSERT_EQ(ours, qt);
    }
}

// Covers all 65536 two-byte strings. The braces build the string from a list of characters, so
// zero bytes are kept and do not end it early.
TEST(FileNameCodec, AgreesWithQtOnEveryShortSequence) {
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            // A failed ASSERT only leaves the helper it is in. This wrapper also ends the test, so
            // one fault does not repeat thousands of times.
            ASSERT_NO_FATAL_FAILURE(
                expectAgreesWithQt({static_cast<char>(a), static_cast<char>(b)}));
        }
    }
    // Three- and four-byte lead bytes, and the invalid ones above them. The range 0x70 to 0xC7
    // reaches past both ends of the continuation bytes 0x80 to 0xBF. The fixed last byte 0x80 can
    // complete a four-byte sequence, and after a complete three-byte one it is a stray byte.
    for (int a = 0xE0; a < 0x100; ++a) {
        for (int b = 0x70; b < 0xC8; ++b) {
            for (int c = 0x70; c < 0xC8; ++c) {
                ASSERT_NO_FATAL_FAILURE(expectAgreesWithQt(
                    {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), '\x80'}));
            }
        }
    }
}

// Only U+DC80 to U+DCFF stand for a byte. Other lone surrogates have no byte to return to and
// become EF BF BD, so for them the round trip is lost. In U+10080 the low half is U+DC80, yet it
// belongs to a pair and must be encoded with it as F0 90 82 80, not turned into the byte 0x80.
TEST(FileNameCodec, EncodesSurrogatesDecodingCannotProduceAsReplacement) {
    const struct {
        const char* name;
        std::u16string_view text;
        std::string bytes;
    } cases[] = {
        {"lone high surrogate", u"a\xD800-b", "a\xEF\xBF\xBD-b"},
        {"high surrogate at the end", u"a\xDBFF", "a\xEF\xBF\xBD"},
        {"low surrogate below the escapes", u"\xDC7F", "\xEF\xBF\xBD"},
        {"low surrogate above the escapes", u"\xDD00", "\xEF\xBF\xBD"},
        {"escape then high surrogate", u"\xDC80\xD800", "\x80\xEF\xBF\xBD"},
        {"real pair", u"\U00010080", "\xF0\x90\x82\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeFileName(q(c.text)), c.bytes);
    }
}

// Each path component is judged by itself, so one path can mix both encodings. In "\xC3\xBD\xC4"
// the first two bytes are valid UTF-8 for U+00FD, yet three katakana are expected, so looking at
// the escaped units alone is not enough: the bytes of the whole name count. A trail byte may be
// ASCII, as 0x5C is, and then belongs to the character before it.
TEST(FileNameCodec, DisplayTextShowsCodePage932NamesDecodedAndOtherEscapedBytesAsReplacement) {
    const struct {
        const char* name;
        std::string bytes;  // as the file system holds them
        std::u16string_view shown;
    } cases[] = {
        {"plain UTF-8", "\xE3\x83\xAD\xE3\x82\xB0.txt", u"ログ.txt"},
        {"code page 932 name", "\x83\x65\x83\x58\x83\x67.txt", u"テスト.txt"},
        {"code page 932 half-width katakana", "\xC3\xBD\xC4.log", u"ﾃｽﾄ.log"},
        {"code page 932 trail 0x5C is no separator", "\x83\x5C\x83\x74\x83\x67", u"ソフト"},
        {"code page 932 NEC row", "\x87\x40.log", u"\u2460.log"},
        {"code page 932 folder, UTF-8 file", "/home/\x93\xFA\x95\xF1/\xE3\x83\xAD.log",
         u"/home/日報/ロ.log"},
        {"UTF-8 folder, code page 932 file", "/\xE3\x83\xAD/\x83\x65.txt", u"/ロ/テ.txt"},
        {"latin-1 byte before a dot", "caf\xE9.log", u"caf\uFFFD.log"},
        {"bytes valid in neither", "\xFF\xFE", u"\uFFFD\uFFFD"},
        {"unassigned pair", "\x85\x40.txt", u"\uFFFD@.txt"},
        {"lone lead byte at the end", "a\x83", u"a\uFFFD"},
        {"lone 0x80", "a\x80.txt", u"a\uFFFD.txt"},
        {"valid UTF-8 that is also code page 932 stays UTF-8", "\xE6\x97\xA5.txt", u"日.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = decodeFileName(c.bytes);
        EXPECT_EQ(displayText(name), q(c.shown));
        EXPECT_EQ(encodeFileName(name), c.bytes);  // still opened by its own bytes
    }
}

// These strings hold surrogates that are neither pairs nor escapes, which decoding bytes does not
// produce.
TEST(FileNameCodec, DisplayTextShowsLoneSurrogatesAsReplacement) {
    const struct {
        const char* name;
        std::u16string_view text;
        std::u16string_view shown;
    } cases[] = {
        {"plain", u"ログ.txt", u"ログ.txt"},
        {"pair whose low half looks like an escape", u"\U00010080", u"\U00010080"},
        {"lone high surrogate", u"\xD800-x", u"\uFFFD-x"},
        {"lone surrogate below the escapes", u"a\xDC7F", u"a\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(displayText(q(c.text)), q(c.shown));
    }
}

TEST(FileNameCodec, ShownNameIsOneNameAndNeverCutsAtSeparators) {
    // A whole name with the escapes of a code page 932 pair, and a pair whose trail is ASCII.
    EXPECT_EQ(shownName(decodeFileName(std::string("\x83\x41.txt"))), q(u"ア.txt"));
    // 0x82 takes the following "t" (0x74) as its trail byte and the two make a full-width U, so
    // only "xt" is left of the extension.
    EXPECT_EQ(shownName(decodeFileName(std::string("memo.\x82txt"))), q(u"memo.Ｕxt"));
    EXPECT_EQ(shownName(q(u"ログ.txt")), q(u"ログ.txt"));
}

struct PatternCase {
    const char* name;
    std::u16string_view fileName;
    std::u16string_view patterns;
    bool matches;
};

// Patterns are separated by semicolons, blanks around them are dropped, and empty ones match
// nothing. Case is ignored beyond ASCII too. A trailing ".*" may match nothing, so "readme.*"
// accepts "readme" and "*.*" accepts "noext". A question mark takes one whole code point, so both
// units of a surrogate pair count as one.
const PatternCase kPatternCases[] = {
    {"extension", u"app.log", u"*.log", true},
    {"other extension", u"app.log", u"*.txt", false},
    {"upper-case name", u"APP.LOG", u"*.log", true},
    {"upper-case pattern", u"app.Log", u"*.LOG", true},
    {"non-ascii case folding", u"\u00C4rger.TXT", u"\u00E4*.txt", true},
    {"star dot star with a dot", u"a.b.c", u"*.*", true},
    {"star dot star without a dot", u"noext", u"*.*", true},
    {"trailing dot star matches the bare stem", u"readme", u"readme.*", true},
    {"trailing dot star needs the whole stem", u"readmex", u"readme.*", false},
    {"last extension", u"a.b.c", u"*.c", true},
    {"middle extension is not the end", u"a.b.c", u"*.b", false},
    {"star inside", u"a.b.c", u"a*c", true},
    {"question mark", u"abc", u"a?c", true},
    {"question mark needs a character", u"ac", u"a?c", false},
    {"question mark takes one only", u"abbc", u"a?c", false},
    {"question mark takes a Japanese character", u"ログ.txt", u"??.txt", true},
    {"question mark takes a surrogate pair", u"\U0001F4C4.txt", u"?.txt", true},
    {"question mark takes an escaped byte", u"caf\xDCE9.log", u"caf?.log", true},
    {"several patterns, third", u"x.lg", u"*.log;*.txt;*.lg;*.doc", true},
    {"several patterns, last", u"x.doc", u"*.log;*.txt;*.lg;*.doc", true},
    {"several patterns, none", u"x.docx", u"*.log;*.txt;*.lg;*.doc", false},
    {"spaces around pieces", u"x.txt", u" *.log ; *.txt ", true},
    {"empty pieces ignored", u"x.txt", u";;*.txt;;", true},
    {"only empty pieces", u"x.txt", u";;", false},
    {"blank piece", u"x.txt", u"  ", false},
    {"empty list", u"x.txt", u"", false},
    {"hidden name by star", u".hidden", u"*", true},
    {"hidden name by extension", u".hidden", u"*.hidden", true},
    {"hidden name by question mark", u".hidden", u"?hidden", true},
    {"hidden name does not start with h", u".hidden", u"h*", false},
    {"exact name", u"Makefile", u"makefile", true},
    {"exact name is not a prefix", u"Makefile.am", u"makefile", false},
};

TEST(WildcardPattern, MatchesEachCase) {
    for (const PatternCase& c : kPatternCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matchesPattern(q(c.fileName), q(c.patterns)), c.matches);
    }
}

// A matcher that went back over every star would try a huge number of ways to split 20000 letters
// before giving up. No time is measured here, so such a matcher would show as a test that does not
// end. The last check has the "b" before the end, so the pattern must cover the whole name.
TEST(WildcardPattern, ManyStarsOnALongNameStillFinish) {
    const QString pattern = q(u"*a*a*a*a*a*a*a*a*a*a*a*a*b");
    const QString as(20000, u'a');
    EXPECT_FALSE(matchesPattern(as, pattern));
    EXPECT_TRUE(matchesPattern(as + u'b', pattern));
    EXPECT_FALSE(matchesPattern(as + u'b' + u'a', pattern));
}

}  // namespace
}  // namespace pelora::platform
