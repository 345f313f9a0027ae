/*
 * Checks the arithmetic of line wrapping on plain strings, without a widget. A pixel width is
 * first turned into a number of columns; rows are then filled in cells, where a full-width
 * character takes two and a tab runs to the next multiple of eight. The same cell counting maps
 * columns to characters and back. Expected values are worked by hand, except in the last test,
 * which walks a long line itself and compares each row with its own count.
 */
#include "qt/textview/wrap.h"

#include <gtest/gtest.h>

#include <QString>
#include <vector>

namespace pelora::qt {
namespace {

// The quotient is rounded down: 667.01 / 7.5 is 88.9 and gives 88. A positive width gives at least
// 1, so that wrapping can advance, while zero or less gives 0, which means no wrapping.
TEST(Wrap, ColumnsThatFitTheWrapWidth) {
    struct Case {
        double cell;
        double width;
        int columns;
    };
    const Case cases[] = {
        {6.5, 667.01, 102}, {7.5, 667.01, 88},
        {8.0, 667.01, 83},  // the wrap-on margin, 10005.2 twips
        {6.5, 2688.0, 413}, {7.5, 2688.0, 358},
        {8.0, 2688.0, 336},  // the wrap-off margin, 40320 twips
        {8.0, 16.0, 2},      // exactly two cells
        {6.5, 13.0, 2},      // exactly two fractional cells
        {8.0, 7.0, 1},       // narrower than a cell still holds one
        {8.0, 0.0, 0},       // no wrap
        {8.0, -5.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrapColumns(c.cell, c.width), c.columns)
            << c.cell << " px cells in " << c.width << " px";
}

struct RowCase {
    const char* name;
    QString line;
    double wrapWidth;  // with 8 px cells
    std::vector<qsizetype> starts;
};

// In the mixed log line "12:00 " fills 6 of 7 columns and 処 needs two, so the second row starts at
// 6. 処理OK and the space then fill exactly 7, and the third row starts at 11. Starts count UTF-16
// units, which is why the row after 😀 and "c" begins at 5.
TEST(Wrap, RowStartsForEightPixelCells) {
    const QString emoji = QString::fromUcs4(U"ab\U0001F600cd");
    const RowCase cases[] = {
        {"ASCII exactly fills the row", QStringLiteral("abcde"), 40, {0}},
        {"ASCII one over", QStringLiteral("abcdef"), 40, {0, 5}},
        {"ASCII over three rows", QStringLiteral("abcdefghijkl"), 40, {0, 5, 10}},
        {"wide characters: the third does not fit", QStringLiteral("あいう"), 40, {0, 2}},
        {"wide character at the row end moves down", QStringLiteral("abcdあe"), 40, {0, 4}},
        {"wide then half-width fill the row", QStringLiteral("あいaう"), 40, {0, 3}},
        {"halfwidth katakana take one cell", QStringLiteral("ｱｲｳｴｵｶ"), 40, {0, 5}},
        {"fullwidth forms take two", QStringLiteral("ＡＢＣ"), 40, {0, 2}},
        {"tab to the next multiple of eight", QStringLiteral("abc\tde\tf"), 80, {0, 6}},
        {"tab that does not fit starts a row, alone when wider",
         QStringLiteral("a\tb"),
         40,
         {0, 1, 2}},
        {"surrogate pair is one wide character", emoji, 24, {0, 2, 5}},
        {"wider than the whole width: a row of its own", QStringLiteral("あaい"), 8, {0, 1, 2}},
        {"controls take one cell each", QString::fromUtf16(u"\u0000\u001b\u007fx", 4), 24, {0, 3}},
        {"empty line is one row", QString(), 40, {0}},
        {"no wrap", QString(500, u'x'), 0, {0}},
        {"mixed log line",
         QStringLiteral("12:00 処理OK ｶﾅ"),  // 1 2 : 0 0 sp 処(2) 理(2) O K sp ｶ ﾅ = 15 cells
         56,                                 // 7 columns
         {0, 6, 11}},
    };
    for (const RowCase& c : cases)
        EXPECT_EQ(wrapRowStarts(c.line, 8.0, c.wrapWidth), c.starts) << c.name;
}

TEST(Wrap, RowEndReportsTheRowWidth) {
    const QString line = QStringLiteral("aあ\tb");
    const auto* s = reinterpret_cast<const char16_t*>(line.constData());
    // Starts at a value no row can have, so a width that was not written shows up.
    qint64 cells = -1;
    EXPECT_EQ(rowEnd(s, 0, line.size(), 20, &cells), line.size());
    EXPECT_EQ(cells, 9) << "a(1) あ(2) tab to 8, b";
    // With 4 columns the tab would run from 3 to 8, so the row ends before it, at position 2 with
    // 3 cells used.
    EXPECT_EQ(rowEnd(s, 0, line.size(), 4, &cells), 2);
    EXPECT_EQ(cells, 3);
}

TEST(Wrap, ColumnsAndCharactersAtColumns) {
    const QString line = QStringLiteral("aあ\tb");  // a:0 あ:1-2 tab:3-7 b:8
    const auto* s = reinterpret_cast<const char16_t*>(line.constData());
    const qsizetype n = line.size();
    EXPECT_EQ(columnAfter(s, 0, 2), 3);
    EXPECT_EQ(columnAfter(s, 0, n), 9);
    EXPECT_EQ(columnAfter(s, 2, n, 3), 9) << "starting mid-line keeps the tab stops";
    struct At {
        qint64 col;
        qsizetype pos;
        qint64 charCol;
    };
    // A column inside a wide character or a tab gives the character covering it and the column
    // where that one starts: 7 lies in the tab, so position 2 and column 3. Past the end, 50 gives
    // the end position 4 and the line's width, 9.
    const At ats[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 1}, {3, 2, 3},
                      {7, 2, 3}, {8, 3, 8}, {9, 4, 9}, {50, 4, 9}};
    for (const At& a : ats) {
        qint64 charCol = -1;
        EXPECT_EQ(charAtColumn(s, 0, n, 0, a.col, &charCol), a.pos) << "column " << a.col;
        EXPECT_EQ(charCol, a.charCol) << "column " << a.col;
    }
}

// Long runs go through the block path; the rows must not depend on where the blocks fall.
TEST(Wrap, LongMixedLinesWrapWhereCellsSay) {
    QString line;
    for (int i = 0; i < 400; ++i)
        line += (i % 7 == 3)    ? QStringLiteral("漢")
                : (i % 11 == 5) ? QStringLiteral("\t")
                                : QStringLiteral("x");
    // Cells one pixel wide make the wrap width equal to the number of columns.
    for (int cols : {1, 5, 31, 32, 33, 80, 413}) {
        const auto starts = wrapRowStarts(line, 1.0, cols);
        ASSERT_EQ(starts.front(), 0);
        for (size_t r = 0; r < starts.size(); ++r) {
            const qsizetype a = starts[r];
            const qsizetype b = r + 1 < starts.size() ? starts[r + 1] : line.size();
            ASSERT_LT(a, b);
            // Walk the row by hand: it fits, and the next character would not.
            qint64 col = 0;
            for (qsizetype i = a; i < b; ++i)
                col = line[i] == u'\t' ? (col / 8 + 1) * 8 : col + (line[i] == u'漢' ? 2 : 1);
            // A row of one character may be too wide, as 漢 is when there is just 1 column, so the
            // limit is checked only for longer rows.
            if (b - a > 1) {
                EXPECT_LE(col, cols) << "row " << r << " at " << cols << " columns";
            }
            if (b < line.size()) {
                const qint64 next =
                    line[b] == u'\t' ? (col / 8 + 1) * 8 : col + (line[b] == u'漢' ? 2 : 1);
                EXPECT_GT(next, cols)
                    << "row " << r << " could hold one more at " << cols << " columns";
            }
        }
    }
}

}  // namespace
}  // namespace pelora::qt
