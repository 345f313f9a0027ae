// The cell grid against the real font: cell widths agree with IPAGothic's glyphs, and the
// view wraps where the cells say at both of the program's margins and all three sizes.

#include <QFontMetricsF>
#include <QRawFont>
#include <cmath>

#include "qt/textview/cells.h"
#include "qt/textview/wrap.h"
#include "widget_support.h"

namespace pelora::qt::test {
namespace {

// Compares cellsOf with the advances stored in the font for each code point it has a glyph for. At
// 100 pixels a half-width glyph advances 50, so the expected advance is 50 for one cell and 100
// for two.
TEST(FontGrid, EveryIpaGothicGlyphIsAsWideAsItsCells) {
    if (!haveIpaGothic()) GTEST_SKIP() << "IPAGothic is not installed";
    QFont f(QStringLiteral("IPAGothic"));
    f.setPixelSize(100);
    const QRawFont raw = QRawFont::fromFont(f);
    // Qt may quietly substitute another family for the one asked for, and the widths measured
    // would then be that font's.
    ASSERT_EQ(raw.familyName(), QStringLiteral("IPAGothic"));
    int checked = 0;
    for (char32_t c = 0x20; c < 0x30000; ++c) {
        // Surrogate halves are not characters by themselves, so there is no glyph to look up for
        // them.
        if ((c >= 0xD800 && c < 0xE000) || c == 0x7F) continue;
        const QString s = QString::fromUcs4(&c, 1);
        // A code point above U+FFFF is two QChars, so the buffer has room for two indexes. Its
        // size goes in through count, which the call overwrites, and therefore it is set again for
        // each character.
        quint32 glyph[2] = {0, 0};
        int count = 2;
        if (!raw.glyphIndexesForChars(s.constData(), int(s.size()), glyph, &count) || !glyph[0])
            continue;
        QPointF advance;
        raw.advancesForGlyphIndexes(glyph, &advance, 1);
        ++checked;
        EXPECT_EQ(advance.x(), 50.0 * cellsOf(c)) << "U+" << std::hex << unsigned(c);
    }
    // Without this floor the test would pass even if nearly every lookup had failed and been
    // skipped.
    EXPECT_GT(checked, 10000);
}

TEST(FontGrid, CellWidthIsTheFontsHalfWidthAdvance) {
    if (!haveIpaGothic()) GTEST_SKIP() << "IPAGothic is not installed";
    TextView view;
    for (int points : {10, 11, 12}) {
        // Each round starts again from 12 points, so the sizes 10 and 11 are reached by
        // setPointSize itself and not left over from the round before.
        view.setFont(programFont(12));
        view.setPointSize(points);
        const QFontMetricsF fm(programFont(points));
        const double cw = fm.horizontalAdvance(QLatin1Char('0'));
        EXPECT_EQ(view.cellWidth(), cw) << points << " pt";
        EXPECT_EQ(view.font().pointSize(), points);
        // The grid relies on these, whatever fixedPitch() says.
        EXPECT_EQ(fm.horizontalAdvance(QLatin1Char('i')), cw) << points << " pt";
        // A narrow and a wide letter with the same advance as the digit show that one cell width
        // serves for all half-width text.
        EXPECT_EQ(fm.horizontalAdvance(QLatin1Char('W')), cw) << points << " pt";
        EXPECT_EQ(fm.horizontalAdvance(QStringLiteral("漢")), 2 * cw) << points << " pt";
        EXPECT_EQ(fm.horizontalAdvance(QStringLiteral("ｱ")), cw) << points << " pt";
    }
}

// A line as pieces of known cells, to derive the expected rows independently of the layout.
struct Piece {
    QString text;
    // Given by hand rather than asked of cellsOf, so an error there cannot hide in the expected
    // rows as well.
    int cells;
};

struct WrapLine {
    const char* name;
    std::vector<Piece> pattern;
    int repeat;
};

// Fills each row until the next piece would pass cols, then starts a new row at that piece.
// Positions are UTF-16 units. With cols 5 and the pattern a (1), 漢 (2), the first row takes a漢a
// for 4 cells, the next 漢 would make 6, and so the second row starts at 3.
std::vector<qsizetype> greedyStarts(const WrapLine& l, int cols) {
    std::vector<qsizetype> starts{0};
    qsizetype pos = 0;
    int used = 0;
    for (int r = 0; r < l.repeat; ++r) {
        for (const Piece& p : l.pattern) {
            // The test for used > 0 lets a piece wider than the whole row stay on it. Otherwise
            // such a piece would leave an empty row before it.
            if (used + p.cells > cols && used > 0) {
                starts.push_back(pos);
                used = 0;
            }
            used += p.cells;
            pos += p.text.size();
        }
    }
    return starts;
}

QString joined(const WrapLine& l) {
    QString s;
    for (int r = 0; r < l.repeat; ++r)
        for (const Piece& p : l.pattern) s += p.text;
    return s;
}

TEST(FontGrid, RowsAtBothMarginsAndThreeSizes) {
    if (!haveIpaGothic()) GTEST_SKIP() << "IPAGothic is not installed";
    const WrapLine lines[] = {
        {"ASCII", {{QStringLiteral("x"), 1}}, 1000},
        {"kanji", {{QStringLiteral("漢"), 2}}, 500},
        {"half then full", {{QStringLiteral("a"), 1}, {QStringLiteral("漢"), 2}}, 300},
        {"halfwidth katakana and kanji",
         {{QStringLiteral("ｶ"), 1},
          {QStringLiteral("ﾀ"), 1},
          {QStringLiteral("字"), 2},
          {QStringLiteral("ﾅ"), 1}},
         200},
        {"log line",
         {{QStringLiteral("2"), 1},
          {QStringLiteral("0"), 1},
          {QStringLiteral(" "), 1},
          {QStringLiteral("処"), 2},
          {QStringLiteral("理"), 2},
          {QStringLiteral("O"), 1},
          {QStringLiteral("K"), 1},
          {QStringLiteral("。"), 2}},
         150},
        {"surrogate pairs", {{QStringLiteral("a"), 1}, {QString::fromUcs4(U"\U00020B9F"), 2}}, 300},
    };
    // In twips, 15 to the pixel: 40320 is 2688 pixels and 10005.2 is just over 667. With a cell of
    // 8 pixels that makes 336 and 83 columns, the second with part of a cell left over.
    const double margins[] = {40320, 10005.2};
    TextView view;
    view.setFont(programFont(12));
    view.resize(800, 400);
    view.show();
    for (int points : {10, 11, 12}) {
        const double cw = QFontMetricsF(programFont(points)).horizontalAdvance(QLatin1Char('0'));
        view.setPointSize(points);
        for (double margin : margins) {
            const double width = margin / 15;
            // The small addend keeps a quotient that should be whole, but comes out a hair below
            // it, from losing a column in floor.
            const int cols = int(std::floor(width / cw + 1e-9));
            view.setRightMargin(margin);
            for (const WrapLine& l : lines) {
                SCOPED_TRACE(testing::Message()
                             << l.name << ", " << points << " pt, " << margin << " twips");
                const QString text = joined(l);
                const auto expected = greedyStarts(l, cols);
                ASSERT_GE(expected.size(), 2u) << "the line must wrap for the case to say anything";
                // The wrap function is checked first by itself, then the same starts are looked
                // for in the view, which tells a wrong wrap from a wrong placement.
                EXPECT_EQ(wrapRowStarts(text, cw, width), expected);

                // The view puts the second row's first character at the left edge of the next row.
                view.setText(text);
                QAccessibleTextInterface* t =
                    QAccessible::queryAccessibleInterface(&view)->textInterface();
                // The interface counts characters; the rows start at units.
                auto at = [&](qsizetype units) { return int(text.left(units).toUcs4().size()); };
                const QRect first = t->characterRect(0);
                const QRect second = t->characterRect(at(expected[1]));
                // The character just before the break must still be on the first row. Without it,
                // a view that had wrapped one character too early could go unnoticed.
                const QRect before = t->characterRect(at(expected[1]) - 1);
                EXPECT_EQ(second.left(), first.left());
                EXPECT_EQ(second.top(), first.top() + view.rowHeight());
                EXPECT_EQ(before.top(), first.top());
            }
        }
    }
}

}  // namespace
}  // namespace pelora::qt::test
