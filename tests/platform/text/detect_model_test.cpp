// The text model choosing its encoding from the bytes as it indexes them: for files in each
// encoding, whatever the number of parts, the encoding is the one detectEncoding names and every
// range and line equals the whole-file decode of platform::decodeText.

#include <gtest/gtest.h>

#include <QString>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "iconv_encode.h"
#include "parted_read.h"
#include "platform/encodings/encoding.h"
#include "platform/text/text_model.h"
#include "temp_dir.h"

namespace pelora::text {
namespace {

// Log-like text: ASCII lines, kana and kanji, half-width katakana, characters beyond the BMP,
// LF, CR LF and lone CR.
std::u16string randomText(std::size_t units, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::u16string s;
    while (s.size() < units) {
        switch (rng() % 9) {
            case 0:
            case 1:
            case 2:
                for (unsigned n = 1 + rng() % 40; n > 0; --n) s += char16_t(0x20 + rng() % 0x5F);
                break;
            case 3:
                s += rng() % 4 == 0 ? u"\r" : rng() % 2 ? u"\r\n" : u"\n";
                break;
            case 4:
            case 5:
                for (unsigned n = 1 + rng() % 12; n > 0; --n) s += char16_t(0x3041 + rng() % 0x5E);
                break;
            case 6:
                s += char16_t(0x4E00 + rng() % 0x1000);
                break;
            case 7:
                s += char16_t(0xFF61 + rng() % 0x3F);
                break;
            default:
                s += u"\U0001F600";
                break;
        }
    }
    return s;
}

std::shared_ptr<const TextModel> detectedModelOf(const std::string& bytes, int parts) {
    platform::FileBytes file;
    file.data = platform::allocateBuffer(bytes.size());
    file.size = bytes.size();
    std::memcpy(file.data.get(), bytes.data(), bytes.size());
    TextModelBuilder builder(TextModelBuilder::DetectEncoding{}, parts);
    return builder.finish(std::move(file));
}

std::vector<qsizetype> lineStartsOf(const QString& t) {
    std::vector<qsizetype> starts{0};
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == u'\n' || (t[i] == u'\r' && (i + 1 == t.size() || t[i + 1] != u'\n')))
            starts.push_back(i + 1);
    }
    return starts;
}

// The model against the reference decode: size, whole text, every line, ranges, and the unit of
// every character boundary.
void expectModelOf(const TextModel& model, const std::string& bytes, const char* name) {
    const platform::DecodedText reference = platform::decodeText(bytes.data(), bytes.size());
    ASSERT_EQ(model.encoding().name(), platform::encodingName(reference.encoding));
    EXPECT_EQ(model.undecided(), platform::detectEncoding(bytes.data(), bytes.size()).undecided);
    EXPECT_EQ(model.encoding().name(), QString::fromUtf8(name));
    const QString& whole = reference.text;
    ASSERT_EQ(model.size(), whole.size());
    ASSERT_EQ(model.text(0, model.size()), whole);
    const std::vector<qsizetype> starts = lineStartsOf(whole);
    ASSERT_EQ(model.lineCount(), qsizetype(starts.size()));
    for (std::size_t k = 0; k < starts.size(); ++k) {
        ASSERT_EQ(model.lineStart(qsizetype(k)), starts[k]) << "line " << k;
        const qsizetype next = k + 1 < starts.size() ? starts[k + 1] : whole.size();
        ASSERT_EQ(model.lineNext(qsizetype(k)), next) << "line " << k;
    }
    std::mt19937 rng(3);
    for (int round = 0; round < 300; ++round) {
        qsizetype a = qsizetype(rng() % std::uint64_t(whole.size() + 1));
        qsizetype b = std::min(whole.size(), a + qsizetype(rng() % 400));
        ASSERT_EQ(model.text(a, b), whole.mid(a, b - a)) << "units [" << a << ", " << b << ")";
        const TextModel::Position p = model.positionOfUnit(a);
        if (p.unitsBefore == 0) {
            ASSERT_EQ(model.unitOfByte(p.byte), a) << "unit " << a;
        }
    }
}

struct Case {
    const char* name;
    std::string bytes;
    const char* encoding;
};

std::string repeated(const std::string& piece, std::size_t times);

std::vector<Case> cases() {
    const std::u16string text = randomText(120000, 1);
    const std::string utf8 = test::iconvEncode("UTF-8", text);
    std::string badEnd = utf8 + "\xFF";
    std::string badMiddle = utf8;
    badMiddle[badMiddle.size() / 2 + 1] = '\xC0';
    std::string manyBad = utf8;
    for (std::size_t at = 777; at < manyBad.size(); at += manyBad.size() / 7) manyBad[at] = '\xFF';
    std::string markedBad = "\xEF\xBB\xBF" + utf8;
    for (std::size_t at = 5000; at < markedBad.size(); at += 33333) markedBad[at] = '\x80';
    std::string cp932LikeUtf8 = "\xE3\x80\x81\x40" + test::iconvEncode("CP932//TRANSLIT", text);
    // Line ends in JIS X 0208 (U+FFFD, no break), a CR and an escape before its LF, katakana.
    std::string iso2022JpOddLines;
    for (int i = 0; i < 30000; ++i)
        iso2022JpOddLines += i % 3 == 0   ? "\x1B$BF|\r\nK\\\x1B(B ok\r\x1B(B\n"
                             : i % 3 == 1 ? "\x1B(I1\n\x1B(J\\\r\n"
                                          : "plain ASCII line\n";
    return {
        {"UTF-8", utf8, "UTF-8"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8, "UTF-8"},
        {"UTF-8 with its mark and ill-formed bytes", markedBad, "UTF-8"},
        {"UTF-8 with one invalid byte at the end", badEnd, "UTF-8"},
        {"UTF-8 with one invalid byte in the middle", badMiddle, "UTF-8"},
        {"UTF-8 with invalid bytes all over", manyBad, "Shift_JIS"},
        {"EUC-JP", test::iconvEncode("EUC-JP//TRANSLIT", text), "EUC-JP"},
        {"code page 932", test::iconvEncode("CP932//TRANSLIT", text), "Shift_JIS"},
        {"ISO-2022-JP", test::iconvEncode("ISO-2022-JP//TRANSLIT", text), "ISO-2022-JP"},
        {"ISO-2022-JP with escapes before its line ends", iso2022JpOddLines, "ISO-2022-JP"},
        // Escapes to JIS X 0208 in parts of ASCII bytes alone, and bytes of 0x80 or more in a
        // part of their own, or where no part can start: not ISO-2022-JP.
        {"ISO-2022-JP escapes, then a byte of 0x80 or more",
         std::string("plain \x1B$BF|K\\9l\x1B(B log\r\n\x1BI1(\n\x1B(J\\~\r\x1B(B\n"
                     "\x1B$B$N\n\x1B(B\x1B\x97(Bx\x1B$Z\x1B$BF\x1B(B\n"),
         "Shift_JIS"},
        {"ISO-2022-JP escapes around a run of bytes of 0x80 or more",
         std::string("plain \x1B$BL|K\\8l\x1B(B log\r\n\x1B(I1\n\x1B(J\\~\r\x1B(B") +
             std::string(14, '\xE0') +
             std::string("\n\x1B#\0\0\0\0\0\0\0\x1B(Bx\x1B$Z\x1B$BF\x1B(B\n", 20),
         "Shift_JIS"},
        // The byte of 0x80 or more just past where the first part was weighed, taken by its
        // scan as the second byte of a JIS X 0208 pair.
        {"ISO-2022-JP escapes, then a byte of 0x80 or more inside a pair",
         std::string("lain \x1B$BF|K\\8l;\xEF"
                     "B log\r\n\x1B(Ix\x1B$Z\x1B$BF\x1B(B\n"),
         "Shift_JIS"},
        // Parts with no escape in them, each indexed from what the one before it left.
        {"ISO-2022-JP with a long stretch in JIS X 0208 and one in ASCII",
         "\x1B$B" + repeated("F|", 300000) + "\n\x1B(B" + repeated("ascii line\r\n", 200000) +
             "\x1B$BK\\\x1B(B",
         "ISO-2022-JP"},
        {"code page 932 that starts like UTF-8", cp932LikeUtf8, "Shift_JIS"},
        {"ASCII", test::iconvEncode("ASCII//TRANSLIT", text), "Shift_JIS"},
        {"UTF-16LE", "\xFF\xFE" + test::iconvEncode("UTF-16LE", text), "UTF-16LE"},
        {"UTF-16BE with an odd last byte", "\xFE\xFF" + test::iconvEncode("UTF-16BE", text) + "A",
         "UTF-16BE"},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", "UTF-8"},
        {"UTF-16LE mark alone", "\xFF\xFE", "UTF-16LE"},
        {"empty", "", "Shift_JIS"},
    };
}

TEST(TextModelDetect, EachEncodingIsChosenAndIndexedWhateverThePartCount) {
    for (const Case& c : cases()) {
        for (int parts : {0, 1, 2, 7, 64}) {
            SCOPED_TRACE(testing::Message() << c.name << ", parts " << parts);
            const auto model = detectedModelOf(c.bytes, parts);
            ASSERT_NO_FATAL_FAILURE(expectModelOf(*model, c.bytes, c.encoding));
        }
    }
}

// Read from disk in parallel parts, each checked and indexed on the thread that read it.
TEST(TextModelDetect, PartsIndexedAsTheyArriveChooseTheSameEncoding) {
    const std::u16string text = randomText(std::size_t(5) << 20, 2);
    const std::string utf8 = test::iconvEncode("UTF-8", text);
    std::string late = utf8;
    late[late.size() - 100] = '\xFF';  // one broken sequence, in the last part alone
    std::string ruined = late;
    for (std::size_t at = 1000; at < ruined.size(); at += ruined.size() / 6) ruined[at] = '\xFF';
    const Case reads[] = {
        {"UTF-8", utf8, "UTF-8"},
        {"UTF-8 but for one byte near the end", late, "UTF-8"},
        {"UTF-8 with broken bytes in several parts", ruined, "Shift_JIS"},
        {"EUC-JP", test::iconvEncode("EUC-JP//TRANSLIT", text), "EUC-JP"},
        {"ISO-2022-JP", test::iconvEncode("ISO-2022-JP//TRANSLIT", text), "ISO-2022-JP"},
        {"UTF-16BE", "\xFE\xFF" + test::iconvEncode("UTF-16BE", text), "UTF-16BE"},
    };
    test::TempDir dir;
    for (const Case& c : reads) {
        SCOPED_TRACE(c.name);
        const QString path = dir.write(QStringLiteral("big.log"),
                                       QByteArray(c.bytes.data(), qsizetype(c.bytes.size())));
        TextModelBuilder builder(TextModelBuilder::DetectEncoding{});
        const auto model = readInParts(path, builder);
        ASSERT_NE(model, nullptr);
        ASSERT_NO_FATAL_FAILURE(expectModelOf(*model, c.bytes, c.encoding));
    }
}

// Every line's start and end, and the line of every unit, against a character-by-character scan.
void expectEveryLineOf(const TextModel& model, const QString& whole) {
    const std::vector<qsizetype> starts = lineStartsOf(whole);
    ASSERT_EQ(model.lineCount(), qsizetype(starts.size()));
    std::size_t line = 0;
    for (qsizetype pos = 0; pos <= whole.size(); ++pos) {
        while (line + 1 < starts.size() && starts[line + 1] <= pos) ++line;
        ASSERT_EQ(model.lineOf(pos), qsizetype(line)) << "unit " << pos;
    }
    for (std::size_t k = 0; k < starts.size(); ++k) {
        ASSERT_EQ(model.lineStart(qsizetype(k)), starts[k]) << "line " << k;
        qsizetype end = k + 1 < starts.size() ? starts[k + 1] : whole.size();
        if (k + 1 < starts.size()) {
            end -= end >= 2 && whole[end - 1] == u'\n' && whole[end - 2] == u'\r' ? 2 : 1;
        }
        ASSERT_EQ(model.lineEnd(qsizetype(k)), end) << "line " << k;
    }
    // Backwards too, as Page Up and the end of the text ask.
    for (std::size_t k = starts.size(); k-- > 0;)
        ASSERT_EQ(model.lineStart(qsizetype(k)), starts[k]) << "line " << k;
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string s;
    s.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) s += piece;
    return s;
}

// Files that are nothing but breaks, or all but: many lines between any two kept starts.
std::vector<Case> denseCases() {
    const std::string mixed = repeated("\r\r\n\n\r", 4000);
    return {
        {"LF only", repeated("\n", 20000), "Shift_JIS"},
        {"CR LF only", repeated("\r\n", 10000), "Shift_JIS"},
        {"CR only", repeated("\r", 20000), "Shift_JIS"},
        {"two letters and CR LF", repeated("ab\r\n", 8000), "Shift_JIS"},
        {"CR, CR LF and LF mixed", mixed, "Shift_JIS"},
        {"kanji lines in UTF-8", repeated("\xE6\xBC\xA2\n", 8000), "UTF-8"},
        {"kanji lines in code page 932", repeated("\x8A\xBF\r\n", 8000), "Shift_JIS"},
        {"a long line, then LF only", std::string(100000, 'x') + repeated("\n", 5000), "Shift_JIS"},
        {"LF only, then a long line", repeated("\n", 5000) + std::string(100000, 'x'), "Shift_JIS"},
        {"UTF-16LE LF only", "\xFF\xFE" + repeated(std::string("\n\0", 2), 10000), "UTF-16LE"},
        {"UTF-16BE CR LF only", "\xFE\xFF" + repeated(std::string("\0\r\0\n", 4), 5000),
         "UTF-16BE"},
    };
}

TEST(TextModelDetect, DenseLinesAreFoundFromTheKeptStarts) {
    for (const Case& c : denseCases()) {
        const platform::DecodedText reference =
            platform::decodeText(c.bytes.data(), c.bytes.size());
        for (int parts : {0, 1, 3, 64}) {
            SCOPED_TRACE(testing::Message() << c.name << ", parts " << parts);
            const auto model = detectedModelOf(c.bytes, parts);
            ASSERT_EQ(model->encoding().name(), QString::fromUtf8(c.encoding));
            ASSERT_NO_FATAL_FAILURE(expectEveryLineOf(*model, reference.text));
        }
    }
}

// A large file of breaks alone read in parallel parts, each indexed as it arrives.
TEST(TextModelDetect, DenseLinesReadInPartsAreEveryOneFound) {
    const Case reads[] = {
        {"LF only", repeated("\n", std::size_t(9) << 20), "Shift_JIS"},
        {"CR LF and CR", repeated("\r\n\r", std::size_t(3) << 20), "Shift_JIS"},
    };
    test::TempDir dir;
    for (const Case& c : reads) {
        SCOPED_TRACE(c.name);
        const QString path = dir.write(QStringLiteral("dense.log"),
                                       QByteArray(c.bytes.data(), qsizetype(c.bytes.size())));
        TextModelBuilder builder(TextModelBuilder::DetectEncoding{});
        const auto model = readInParts(path, builder);
        ASSERT_NE(model, nullptr);
        const platform::DecodedText reference =
            platform::decodeText(c.bytes.data(), c.bytes.size());
        ASSERT_NO_FATAL_FAILURE(expectEveryLineOf(*model, reference.text));
    }
}

}  // namespace
}  // namespace pelora::text
