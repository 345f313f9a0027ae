/*
 * Checks the rules that place text on a grid of equal cells: the cells a code point takes, the
 * control characters that get drawn, how UTF-16 units join into code points, and where a tab
 * lands. Each test passes literal values to one function and compares the result, so the tests
 * share no state and can run in any order. The expected widths are written out by hand, so a
 * changed width rule has to be matched by a deliberate change in the table.
 */
#include "qt/textview/cells.h"

#include <gtest/gtest.h>

namespace pelora::qt {
namespace {

struct CellCase {
    char32_t c;
    int cells;
    const char* what;
};

// Being of ambiguous width does not settle the count: é takes one cell and × takes two, because ×
// has a double-byte code in CP932. Neighbours such as U+FF60 (2) and U+FF61 (1) stand on either
// side of a range's edge, so a bound that is off by one shows up.
TEST(Cells, ByEastAsianWidth) {
    const CellCase cases[] = {
        {U'A', 1, "ASCII letter"},
        {U'~', 1, "ASCII tilde"},
        {U'\0', 1, "NUL (drawn as a box)"},
        {U'\u00E9', 1, "Latin small e acute (ambiguous, half-width in Japanese fonts)"},
        {U'\u20AC', 1, "euro sign"},
        {U'\u2013', 1, "en dash"},
        {U'\u0301', 1, "combining acute accent"},
        {U'\u3042', 2, "hiragana a"},
        {U'\u30A2', 2, "katakana a"},
        {U'\u30FC', 2, "prolonged sound mark"},
        {U'\uFF71', 1, "halfwidth katakana a"},
        {U'\uFF61', 1, "halfwidth ideographic full stop"},
        {U'\uFF9F', 1, "halfwidth semi-voiced mark"},
        {U'\uFF01', 2, "fullwidth exclamation mark"},
        {U'\uFF21', 2, "fullwidth A"},
        {U'\uFF60', 2, "fullwidth right white parenthesis"},
        {U'\uFFE5', 2, "fullwidth yen sign"},
        {U'\uFFE8', 1, "halfwidth forms light vertical"},
        {U'\u3000', 2, "ideographic space"},
        {U'\u3001', 2, "ideographic comma"},
        {U'\u303F', 1, "ideographic half fill space"},
        {U'\u4E00', 2, "CJK ideograph one"},
        {U'\u9FA0', 2, "CJK ideograph"},
        {U'\u4DC0', 1, "hexagram (neutral, between the CJK blocks)"},
        {U'\uF900', 2, "CJK compatibility ideograph"},
        {U'\uAC00', 2, "Hangul syllable"},
        {U'\u1100', 2, "Hangul leading jamo"},
        {U'\u1160', 1, "Hangul medial jamo"},
        {U'\u25CB', 2, "white circle (ambiguous, full-width in CP932 fonts)"},
        {U'\u00D7', 2, "multiplication sign (ambiguous, CP932 double-byte)"},
        {U'\u03B1', 2, "Greek alpha (CP932 double-byte)"},
        {U'\u0414', 2, "Cyrillic De (CP932 double-byte)"},
        {U'\u2500', 2, "box drawing light horizontal (CP932 double-byte)"},
        {U'\u2504', 1, "box drawing outside CP932"},
        {U'\u203B', 2, "reference mark"},
        {U'\U00020000', 2, "CJK extension B"},
        {U'\U0001F600', 2, "emoji"},
        {U'\U0001F321', 1, "thermometer (text presentation)"},
        {U'\U00010000', 1, "Linear B syllable"},
    };
    for (const CellCase& c : cases)
        EXPECT_EQ(cellsOf(c.c), c.cells) << c.what << " U+" << std::hex << unsigned(c.c);
}

TEST(Cells, ControlCharactersAreDrawnExceptTab) {
    for (char32_t c = 0; c < 0x20; ++c) EXPECT_EQ(isControlChar(c), c != U'\t') << unsigned(c);
    EXPECT_TRUE(isControlChar(0x7F));
    EXPECT_FALSE(isControlChar(U' '));
    EXPECT_FALSE(isControlChar(0x80));
}

TEST(Cells, SurrogatePairsDecodeToOneCodePoint) {
    // Units 0 and 1 form a pair, unit 2 is a high half followed by a letter, and unit 4 is a low
    // half with nothing before it to join.
    const char16_t s[] = {0xD83D, 0xDE00, 0xD83D, u'a', 0xDC80};
    int units = 0;
    EXPECT_EQ(codePointAt(s, 0, 5, &units), char32_t(0x1F600));
    EXPECT_EQ(units, 2);
    EXPECT_EQ(codePointAt(s, 2, 5, &units), char32_t(0xD83D)) << "lone high surrogate";
    EXPECT_EQ(units, 1);
    EXPECT_EQ(codePointAt(s, 4, 5, &units), char32_t(0xDC80)) << "lone low surrogate";
    EXPECT_EQ(units, 1);
    // The third argument is an end index, not a length: with end 1 the low half at index 1 must
    // not be looked at, though the array holds it.
    EXPECT_EQ(codePointAt(s, 0, 1, &units), char32_t(0xD83D)) << "pair cut by the end";
    EXPECT_EQ(units, 1);
}

TEST(Cells, TabStopsEveryEightCells) {
    // The stop lies strictly after the column, so a tab at column 8 moves a full eight cells to
    // 16, and one at 100 goes to (100 / 8 + 1) * 8 = 104.
    const std::pair<qint64, qint64> stops[] = {{0, 8},  {1, 8},   {7, 8},
                                               {8, 16}, {15, 16}, {100, 104}};
    for (const auto& [col, stop] : stops) EXPECT_EQ(tabStop(col), stop) << "from column " << col;
}

}  // namespace
}  // namespace pelora::qt
