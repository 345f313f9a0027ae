// The iconv check the soak and the fuzz target use must catch a wrong character.
#include <gtest/gtest.h>

#include <string>

#include "iconv_cp932.h"
#include "platform/encodings/cp932.h"

namespace pelora::test {
namespace {

std::u16string decoded(const std::string& bytes) {
    const QString s = platform::decodeCp932(bytes.data(), bytes.size());
    return std::u16string(reinterpret_cast<const char16_t*>(s.constData()),
                          static_cast<std::size_t>(s.size()));
}

TEST(Cp932IconvCheck, PassesTheDecoderAndCatchesAWrongCharacter) {
    // テスト, NEC row 13 (①), IBM extension (纊), half-width ｱ, then a line with an unassigned
    // pair.
    const std::string bytes =
        "ab\x83\x65\x83\x58\x83\x67\r\n\x87\x40\xfa\x5c\xb1\n"
        "cd\x85\x40"
        "ef\n";
    const std::u16string text = decoded(bytes);
    const IconvComparison good = compareWithIconv(bytes, text);
    if (!good.available) GTEST_SKIP() << "this C library's iconv has no CP932";
    EXPECT_TRUE(good.ok) << good.problem;
    EXPECT_EQ(4u, good.lines);   // the empty one after the last LF too
    EXPECT_EQ(16u, good.bytes);  // the last line up to its unassigned pair

    struct Case {
        const char* name;
        std::size_t at;
        char16_t unit;
    };
    const Case cases[] = {{"an ASCII letter", 1, u'B'},
                          {"a kanji", 3, u'\u30C6'},
                          {"a NEC symbol", 7, u'\u2461'},
                          {"before the bad pair", 12, u'C'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string wrong = text;
        wrong[c.at] = c.unit;
        EXPECT_FALSE(compareWithIconv(bytes, wrong).ok);
    }
    std::u16string joined = text;
    joined.erase(joined.find(u'\n'), 1);
    EXPECT_FALSE(compareWithIconv(bytes, joined).ok) << "a line break lost";
}

}  // namespace
}  // namespace pelora::test
