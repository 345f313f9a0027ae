/*
 * Checks how a text is cut into rows and how columns map to positions within one. Each test builds
 * its own RowLayout, gives it a text and, where wrapping is wanted, a column count, then asks for
 * rows. Two helpers walk the rows from the top and from the bottom, and both walks must give the
 * same starts. The number passed to the constructor is the segment length, kept at 16 so that
 * short texts cross segment edges. For long unwrapped lines, a plain count from the line's start
 * supplies the expected columns.
 */
#include "qt/textview/row_layout.h"

#include <gtest/gtest.h>

#include <QString>
#include <random>
#include <vector>

#include "qt/textview/cells.h"

namespace pelora::qt {
namespace {

std::vector<qsizetype> startsForward(const RowLayout& layout) {
    std::vector<qsizetype> starts;
    for (std::optional<Row> r = layout.firstRow(); r; r = layout.nextRow(*r))
        starts.push_back(r->start);
    return starts;
}

// Each start goes in at the front, so the result is in text order and compares directly with the
// forward walk.
std::vector<qsizetype> startsBackward(const RowLayout& layout) {
    std::vector<qsizetype> starts;
    for (std::optional<Row> r = layout.lastRow(); r; r = layout.prevRow(*r))
        starts.insert(starts.begin(), r->start);
    return starts;
}

TEST(RowLayout, WrappedRowsWalkTheSameBothWaysAndContainTheirPositions) {
    const QString text = QStringLiteral("abcdefghijkl\r\n\r\nあいうえお\nxy");
    RowLayout layout(16);
    layout.setText(text::Text::fromString(text));
    layout.setWrapColumns(5);
    // abcde fghij kl | (empty) | あい うえ お | xy
    const std::vector<qsizetype> expected{0, 5, 10, 14, 16, 18, 20, 22};
    EXPECT_EQ(startsForward(layout), expected);
    EXPECT_EQ(startsBackward(layout), expected);
    // The loop includes text.size(), the caret's place after the last character, which must have a
    // row too.
    for (qsizetype pos = 0; pos <= text.size(); ++pos) {
        const Row r = layout.rowAt(pos);
        EXPECT_LE(r.start, pos);
        const qsizetype lineEnd = layout.index().lineEnd(r.line);
        // A row's end is exclusive except on the last row of its line. That row also takes the
        // line's end and its terminator: positions 12 and 13, the CR and LF after the l, fall in
        // the row that starts at 10.
        EXPECT_TRUE(pos < r.end || (r.end == lineEnd && pos >= r.end)) << "pos " << pos;
    }
    EXPECT_EQ(layout.rowAt(5).start, 5) << "a wrapped row's end belongs to the next row";
    EXPECT_EQ(layout.rowAt(12).start, 10) << "a line's end (on its CR) belongs to its last row";
}

TEST(RowLayout, LongLinesStartARowAtEverySegment) {
    const QString text = QString(40, u'x') + QStringLiteral("\n") + QString(3, u'y');
    RowLayout layout(16);
    layout.setText(text::Text::fromString(text));
    layout.setWrapColumns(5);
    // Wrapping starts afresh at each multiple of 16, so the row at 15 holds a single x before the
    // one at 16. The line feed is at 40, which puts the second line at 41.
    const std::vector<qsizetype> expected{0, 5, 10, 15, 16, 21, 26, 31, 32, 37, 41};
    EXPECT_EQ(startsForward(layout), expected);
    EXPECT_EQ(startsBackward(layout), expected);
    EXPECT_EQ(layout.rowAt(33).start, 32);
    EXPECT_EQ(layout.rowAt(40).start, 37) << "line end";
}

TEST(RowLayout, SegmentsNeverSplitASurrogatePair) {
    // The pair straddles the first segment boundary at 16.
    const QString text = QString(15, u'x') + QString::fromUcs4(U"\U0001F600") + QString(20, u'z');
    RowLayout layout(16);
    layout.setText(text::Text::fromString(text));
    layout.setWrapColumns(100);
    // The pair takes units 15 and 16, so the second segment moves on to 17. The third still starts
    // at 32, not 17 + 16 = 33, because one shifted edge does not move the later ones.
    const std::vector<qsizetype> expected{0, 17, 32};
    EXPECT_EQ(startsForward(layout), expected);
    EXPECT_EQ(startsBackward(layout), expected);
    EXPECT_EQ(layout.rowAt(16).start, 0) << "the pair's second half is in the first row";
}

TEST(RowLayout, UnwrappedRowsAreLines) {
    const QString text = QStringLiteral("one\r\ntwo\rthree\n");
    RowLayout layout;
    layout.setText(text::Text::fromString(text));
    // CR LF, a lone CR and a lone LF each end a line, and the final LF leaves an empty line at 15,
    // the text's size.
    const std::vector<qsizetype> expected{0, 5, 9, 15};
    EXPECT_EQ(startsForward(layout), expected);
    EXPECT_EQ(startsBackward(layout), expected);
    // The fields are line, start and end. The end, 8, is the index of the CR, so the terminator is
    // not part of the row.
    EXPECT_EQ(layout.rowAt(7), (Row{1, 5, 8}));
    EXPECT_TRUE(layout.endsLine(layout.rowAt(7)));
}

// Column of every position in a long line, counted the plain way from the line's start.
std::vector<qint64> plainColumns(const QString& line) {
    std::vector<qint64> cols{0};
    for (qsizetype i = 0; i < line.size(); ++i) {
        const qint64 c = cols.back();
        if (line[i] == u'\t')
            cols.push_back((c / 8 + 1) * 8);
        else if (line[i].isHighSurrogate()) {
            cols.push_back(c);  // between the halves: not a position
            cols.push_back(c + cellsOf(QChar::surrogateToUcs4(line[i], line[i + 1])));
            ++i;
        } else
            cols.push_back(c + cellsOf(line[i].unicode()));
    }
    return cols;
}

TEST(RowLayout, UnwrappedLongLineColumnsMatchCountingFromTheStart) {
    // Many segments, so the columns are counted in parallel parts and shifted into place;
    // tabs at random make the shift after each part's first tab matter.
    std::mt19937 rng(5);
    const QString pieces[] = {QStringLiteral("a"), QStringLiteral("漢"), QStringLiteral("\t"),
                              QStringLiteral("ｱ"), QString::fromUcs4(U"\U0001F600")};
    QString line;
    while (line.size() < 6000) line += pieces[rng() % std::size(pieces)];
    const QString text = QStringLiteral("x\n") + line + QStringLiteral("\ny");
    RowLayout layout(16);
    layout.setText(text::Text::fromString(text));
    const Row row = layout.rowAt(2);
    ASSERT_EQ(row.start, 2);
    // Without wrap columns a segment edge starts no row, so this one row spans all the segments.
    ASSERT_EQ(row.end, 2 + line.size());
    const std::vector<qint64> cols = plainColumns(line);
    EXPECT_EQ(layout.rowCells(row), cols.back());
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i].isLowSurrogate()) continue;
        ASSERT_EQ(layout.columnOf(row, 2 + i), cols[size_t(i)]) << "position " << i;
        // The line's end has a column but no character, so only the first lookup applies there.
        if (i < line.size()) {
            qint64 charCol = -1;
            ASSERT_EQ(layout.charAtColumn(row, cols[size_t(i)], &charCol), 2 + i)
                << "column " << cols[size_t(i)];
            ASSERT_EQ(charCol, cols[size_t(i)]);
        }
    }
}

// A column goes to the nearer edge of the character it falls in. あ covers 1 to 3 with its middle
// at 2, so 1.9 gives the position before it and 2.1 the one after. An exact half goes forward, as
// 3.5 does, and columns outside the row stop at its ends.
TEST(RowLayout, PositionNearRoundsToTheCloserBoundary) {
    const QString text = QStringLiteral("aあb");  // a:0-1 あ:1-3 b:3-4
    RowLayout layout;
    layout.setText(text::Text::fromString(text));
    const Row row = layout.firstRow();
    struct Case {
        double col;
        qsizetype pos;
    };
    const Case cases[] = {{-3, 0},  {0.2, 0}, {0.6, 1}, {1.9, 1},
                          {2.1, 2}, {3.4, 2}, {3.5, 3}, {99, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(layout.positionNear(row, c.col), c.pos) << "column " << c.col;
}

}  // namespace
}  // namespace pelora::qt
