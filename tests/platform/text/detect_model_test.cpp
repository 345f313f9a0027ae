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
    return {
        {"UTF-8", utf8, "UTF-8"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8, "UTF-8"},
        {"UTF-8 with its mark and ill-formed bytes", markedBad, "UTF-8"},
        {"UTF-8 with one invalid byte at the end", badEnd, "UTF-8"},
        {"UTF-8 with one invalid byte in the middle", badMiddle, "UTF-8"},
        {"UTF-8 with invalid bytes all over", manyBad, "Shift_JIS"},
        {"EUC-JP", test::iconvEncode("EUC-JP//TRANSLIT", text), "EUC-JP"},
        {"code page 932", test::iconvEncode("CP932//TRANSLIT", text), "Shift_JIS"},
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

}  // namespace
}  // namespace pelora::text
