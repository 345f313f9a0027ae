// The widget driven with synthetic mouse and key events, as a user would.

#include <QContextMenuEvent>
#include <QImage>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

#include "qt/textview/wrap.h"
#include "widget_support.h"

namespace pelora::qt::test {
namespace {

// Lines: "abc" [0,3) CR LF; "あいう漢字" [5,10) CR LF; "xyz" [12,15).
const QString kSample = QStringLiteral("abc\r\nあいう漢字\r\nxyz");

// Handing over a text must not copy its characters: besides asking isSharedWith, the test compares
// the address of the model's bytes with that of the QString it began from.
TEST_F(ViewTest, SetTextSharesTheStringAndResetsTheSelection) {
    const QString units = kSample + QStringLiteral("!");  // data on the heap, reference-counted
    const text::Text first = text::Text::fromString(units);
    view.setText(first);
    EXPECT_TRUE(view.text().isSharedWith(first));
    EXPECT_EQ(static_cast<const void*>(view.text().model()->bytes().data),
              static_cast<const void*>(units.constData()));

    // The selection has to be non-empty before the second setText, or the later check for {0, 0}
    // would pass without any reset.
    view.setSelection(2, 5);
    EXPECT_EQ(selection(), (std::pair<qsizetype, qsizetype>{2, 5}));
    const text::Text second = text::Text::fromString(QString::fromUtf8("other text"));
    view.setText(second);
    EXPECT_TRUE(view.text().isSharedWith(second));
    EXPECT_EQ(selection(), (std::pair<qsizetype, qsizetype>{0, 0}));
    EXPECT_TRUE(changes.empty()) << "setText and setSelection are not user changes";
}

TEST_F(ViewTest, SetSelectionClampsToTheText) {
    view.setText(kSample);
    // The text has 15 units, so a start of 10 leaves room for 5 and the length of 100 is cut to
    // that. In the next call the start of -4 moves to 0 but the length stays 2: it is not
    // shortened by what was cut off in front.
    view.setSelection(10, 100);
    EXPECT_EQ(selection(), (std::pair<qsizetype, qsizetype>{10, 5}));
    view.setSelection(-4, 2);
    EXPECT_EQ(selection(), (std::pair<qsizetype, qsizetype>{0, 2}));
    EXPECT_EQ(view.selectedText(), QStringLiteral("ab"));
    EXPECT_TRUE(changes.empty());
}

// One drag between two points. Rows count from the top of the view, and columns are half-width
// cells with a fraction, so a case can aim at either side of a character's middle. start is in
// UTF-16 units and names the lower end, whichever way the drag went.
struct DragCase {
    const char* name;
    int fromRow;
    double fromCol;
    int toRow;
    double toCol;
    QString selected;
    qsizetype start;
};

// In the first case column 1.25 goes to the left edge of "b", position 1. Column 4.75 lies before
// the middle of う, so it goes to column 4, position 7. That selects [1,7): "bc", the line break
// and あい.
TEST_F(ViewTest, MouseDragSelectsByCell) {
    // Columns: row 1 is あ 0-2, い 2-4, う 4-6, 漢 6-8, 字 8-10; a point selects the nearer edge.
    const DragCase cases[] = {
        {"across a line break into full-width", 0, 1.25, 1, 4.75, QStringLiteral("bc\r\nあい"), 1},
        {"backwards", 1, 5.5, 0, 2.2, QStringLiteral("c\r\nあいう"), 2},
        {"one full-width character, inside its two cells", 1, 0.9, 1, 1.1, QStringLiteral("あ"), 5},
        {"past the line end stops at the line end", 2, 1.1, 2, 40, QStringLiteral("yz"), 13},
        {"over two breaks", 0, 3.0, 2, 0.2, QStringLiteral("\r\nあいう漢字\r\n"), 3},
        {"below the text ends in the last row", 1, 9.9, 9, 2.0, QStringLiteral("\r\nxy"), 10},
    };
    view.setText(kSample);
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        changes.clear();
        drag(at(c.fromRow, c.fromCol), at(c.toRow, c.toCol));
        EXPECT_EQ(view.selectedText(), c.selected);
        EXPECT_EQ(view.selectionStart(), c.start);
        // Calling back() on an empty vector is undefined, so this check has to end the test, not
        // just record a failure.
        ASSERT_FALSE(changes.empty());
        EXPECT_EQ(changes.back(), selection()) << "the last change told is the selection";
    }
}

// The plain click puts the anchor at position 1. The first Shift+click reaches column 6, position
// 8, and the second goes to position 0. The anchor is still 1 then, so the selection flips to
// [0,1) instead of starting from the previous caret.
TEST_F(ViewTest, ShiftClickExtendsFromTheAnchor) {
    view.setText(kSample);
    click(at(0, 1.1));
    click(at(1, 6.1), Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), QStringLiteral("bc\r\nあいう"));
    click(at(0, 0.1), Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), QStringLiteral("a"));
}

struct KeyCase {
    const char* name;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
    QString selected;
};

// Vertical moves aim at the column the caret started from, here 1. Shift+Down meets the middle of
// あ and the caret settles after it, at column 2; the second Shift+Down still aims at column 1, so
// it ends after "x", not after "y". Page Down has just two rows below it and gives the same
// result.
TEST_F(ViewTest, KeyboardExtendsTheSelection) {
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const KeyCase cases[] = {
        {"Shift+End to the line end", {{Qt::Key_End, shift}}, QStringLiteral("bc")},
        {"Shift+Right steps over CR LF at once",
         {{Qt::Key_End, shift}, {Qt::Key_Right, shift}, {Qt::Key_Right, shift}},
         QStringLiteral("bc\r\nあ")},
        {"Shift+Left back over the start",
         {{Qt::Key_Left, shift}, {Qt::Key_Left, shift}},
         QStringLiteral("a")},
        {"Shift+Down keeps the column on full-width rows",
         {{Qt::Key_Down, shift}},
         QStringLiteral("bc\r\nあ")},
        {"Shift+Down twice keeps the first column",
         {{Qt::Key_Down, shift}, {Qt::Key_Down, shift}},
         QStringLiteral("bc\r\nあいう漢字\r\nx")},
        {"Shift+Up from the first row goes to the start",
         {{Qt::Key_Up, shift}},
         QStringLiteral("a")},
        {"Shift+Page Down goes as far down as there are rows",
         {{Qt::Key_PageDown, shift}},
         QStringLiteral("bc\r\nあいう漢字\r\nx")},
        {"Shift+Ctrl+End to the end",
         {{Qt::Key_End, shift | Qt::ControlModifier}},
         QStringLiteral("bc\r\nあいう漢字\r\nxyz")},
        {"Shift+Home to the line start", {{Qt::Key_Home, shift}}, QStringLiteral("a")},
    };
    view.setText(kSample);
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        click(at(0, 1.1));  // the caret after "a"
        // The click may itself report a change, so the record is emptied after it and holds only
        // what the keys cause.
        changes.clear();
        for (const auto& [k, mods] : c.keys) EXPECT_TRUE(key(k, mods));
        EXPECT_EQ(view.selectedText(), c.selected);
        ASSERT_FALSE(changes.empty());
        EXPECT_EQ(changes.back(), selection());
    }
}

// Ctrl+A on 20000 lines must give a single report that covers them all. isSharedWith tells the
// same buffer apart from a copy with equal characters, which a plain comparison could not.
TEST_F(ViewTest, CtrlASelectsEverythingAtOnce) {
    QString big;
    for (int i = 0; i < 20000; ++i) big += QStringLiteral("行 %1 of the text\n").arg(i);
    view.setText(big);
    EXPECT_TRUE(key(Qt::Key_A, Qt::ControlModifier));
    EXPECT_EQ(selection(), (std::pair<qsizetype, qsizetype>{0, big.size()}));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], selection());
    EXPECT_TRUE(view.selectedText().isSharedWith(big)) << "the whole text, not a copy";
}

TEST_F(ViewTest, EveryPressIsReportedFirstAndARightPressKeepsTheSelection) {
    view.setText(kSample);
    // Both signals write to this one list, so their order against each other can be checked. The
    // setSelection call below comes after the connections yet leaves no entry, since a change made
    // by the program is not reported.
    std::vector<std::string> events;
    std::vector<QPointF> positions;
    QObject::connect(
        &view, &TextView::mousePressed, &view,
        [&](Qt::MouseButton b, Qt::KeyboardModifiers m, QPointF p) {
            events.push_back("press " + std::to_string(int(b)) + " " + std::to_string(int(m)));
            positions.push_back(p);
        });
    QObject::connect(&view, &TextView::selectionChanged, &view,
                     [&](qsizetype, qsizetype) { events.push_back("selection"); });
    view.setSelection(1, 3);

    // Column 2.2 is just right of the left edge of い, position 6, and outside the selection [1,4).
    // A right or middle press there leaves the selection alone; the left press puts the caret at 6
    // with length 0.
    const QPointF p = at(1, 2.2);
    mouse(QEvent::MouseButtonPress, p, Qt::RightButton, Qt::ControlModifier);
    mouse(QEvent::MouseButtonRelease, p, Qt::RightButton, Qt::ControlModifier);
    EXPECT_EQ(selection(), (std::pair<qsizetype, qsizetype>{1, 3}));
    mouse(QEvent::MouseButtonPress, p, Qt::MiddleButton);
    mouse(QEvent::MouseButtonRelease, p, Qt::MiddleButton);
    EXPECT_EQ(selection(), (std::pair<qsizetype, qsizetype>{1, 3}));
    mouse(QEvent::MouseButtonPress, p, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton);
    EXPECT_EQ(selection(), (std::pair<qsizetype, qsizetype>{6, 0}));

    const std::vector<std::string> expected{
        "press " + std::to_string(int(Qt::RightButton)) + " " +
            std::to_string(int(Qt::ControlModifier)),
        "press " + std::to_string(int(Qt::MiddleButton)) + " 0",
        "press " + std::to_string(int(Qt::LeftButton)) + " 0",
        "selection",
    };
    EXPECT_EQ(events, expected);
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions[0], p + QPointF(view.viewport()->pos())) << "in the view's own coordinates";
}

// A word ends where the kind of character changes: the underscore stays inside file_name, the dot
// ends it, and kanji part from hiragana. The 19 half-width characters in front put 漢 at columns
// 19-21, 字 at 21-23 and か at 23-25, so 20.5 falls in 漢 and 23.0 on the left edge of か.
TEST_F(ViewTest, DoubleClickSelectsAWordAndReportsThePress) {
    view.setText(QStringLiteral("open file_name.log 漢字かな"));
    int presses = 0;
    QObject::connect(&view, &TextView::mousePressed, &view,
                     [&](Qt::MouseButton, Qt::KeyboardModifiers, QPointF) { ++presses; });
    struct Case {
        double col;
        QString word;
    };
    const Case cases[] = {{6.5, QStringLiteral("file_name")},
                          {2.0, QStringLiteral("open")},
                          {20.5, QStringLiteral("漢字")},
                          {23.0, QStringLiteral("かな")}};
    for (const Case& c : cases) {
        // Qt delivers a double click as press, release, double-click, release, the third event
        // standing in place of a second press. The view has to report that one as a press too,
        // which makes two for each of the four cases, eight in all.
        mouse(QEvent::MouseButtonPress, at(0, c.col));
        mouse(QEvent::MouseButtonRelease, at(0, c.col));
        mouse(QEvent::MouseButtonDblClick, at(0, c.col));
        mouse(QEvent::MouseButtonRelease, at(0, c.col));
        EXPECT_EQ(view.selectedText(), c.word) << "column " << c.col;
    }
    EXPECT_EQ(presses, 8);
}

TEST_F(ViewTest, NothingIsEditableAndNoMenuOfItsOwn) {
    view.setText(kSample);
    EXPECT_FALSE(key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
    EXPECT_FALSE(key(Qt::Key_Backspace));
    EXPECT_FALSE(key(Qt::Key_V, Qt::ControlModifier));
    EXPECT_FALSE(key(Qt::Key_Return));
    EXPECT_EQ(view.text(), kSample);
    EXPECT_FALSE(view.acceptDrops());
    EXPECT_FALSE(view.viewport()->acceptDrops());

    // A context menu event stops here: the program shows its own menu on the press.
    struct Parent : QWidget {
        int menus = 0;
        void contextMenuEvent(QContextMenuEvent*) override { ++menus; }
    } parent;
    // A widget that ignores a context menu event passes it on to its parent, so a count above 0
    // would show that the view let it through.
    view.setParent(&parent);
    QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5),
                         view.viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(view.viewport(), &ev);
    EXPECT_EQ(parent.menus, 0);
    EXPECT_EQ(view.contextMenuPolicy(), Qt::PreventContextMenu);
    // A QWidget deletes its children when it is destroyed, and parent goes out of scope before the
    // fixture does. The view is a member of the fixture, not allocated with new, so it must leave
    // its parent first.
    view.setParent(nullptr);
}

TEST_F(ViewTest, TabsControlsAndNulSitOnTheGrid) {
    // The length of 12 is given because fromUtf16 would otherwise stop at the NUL. 😀 takes two
    // units, 9 and 10, which is why the cases below go from position 9 to 11.
    const QString text = QString::fromUtf16(u"a\tb\u0000c\u001bd\u007f漢\U0001F600e", 12);
    view.setText(text);
    ASSERT_EQ(view.text().size(), 12) << "NUL does not cut the text";
    const double cw = view.cellWidth();
    const double x0 = cell(0).left();
    struct Case {
        qsizetype pos;
        double col;
        double cells;
    };
    // a:0 tab:1-8 b:8 NUL:9 c:10 ESC:11 d:12 DEL:13 漢:14-16 😀:16-18 e:18
    const Case cases[] = {{0, 0, 1},  {1, 1, 7},  {2, 8, 1},  {3, 9, 1},  {4, 10, 1}, {5, 11, 1},
                          {6, 12, 1}, {7, 13, 1}, {8, 14, 2}, {9, 16, 2}, {11, 18, 1}};
    for (const Case& c : cases) {
        const QRectF r = cell(c.pos);
        // characterRect gives whole pixels while a cell may have a fractional width, so one pixel
        // of difference is allowed.
        EXPECT_NEAR(r.left() - x0, c.col * cw, 1.0) << "position " << c.pos;
        EXPECT_NEAR(r.width(), c.cells * cw, 1.0) << "position " << c.pos;
    }
}

TEST_F(ViewTest, ScrollingReachesTheEndOfALongDocument) {
    QString text;
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("line %1\r\n").arg(i, 4, 10, QLatin1Char('0'));
    text += QStringLiteral("last");
    const qsizetype lastStart = text.size() - 4;
    // The document is tried unwrapped and then with a wrap width of 10005.2 / 15 = 667.01 px. Its
    // short lines take one row either way, so the same offsets serve both passes.
    for (double margin : {0.0, 10005.2}) {
        SCOPED_TRACE(margin);
        view.setRightMargin(margin);
        view.setText(text);
        EXPECT_FALSE(cell(0).isEmpty());
        EXPECT_TRUE(cell(lastStart).isEmpty());
        key(Qt::Key_End, Qt::ControlModifier);
        EXPECT_TRUE(cell(0).isEmpty());
        const QRectF last = cell(lastStart);
        ASSERT_FALSE(last.isEmpty());
        EXPECT_LE(last.bottom(), view.viewport()->height()) << "the last row is wholly in view";
        EXPECT_GT(last.bottom() + view.rowHeight(), view.viewport()->height() - view.rowHeight())
            << "and at the bottom";
        EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());

        key(Qt::Key_Home, Qt::ControlModifier);
        // Counts the rows wholly in view. With rows numbered from 0, a page down must bring row
        // number rows to the top, the first one that was not wholly visible, so that no text is
        // skipped.
        const int rows =
            int(std::floor((view.viewport()->height() - cell(0).top()) / view.rowHeight()));
        key(Qt::Key_PageDown);
        const qsizetype lineLength = 11;  // "line 0000\r\n"
        const QRectF top = cell(rows * lineLength);
        ASSERT_FALSE(top.isEmpty()) << "a page down shows the next page";
        EXPECT_TRUE(cell((rows - 1) * lineLength).isEmpty());
        // The page took the caret along to the page's first line; the arrows move the caret,
        // and the view follows it only once it leaves the view.
        EXPECT_EQ(view.selectionStart(), rows * lineLength);
        key(Qt::Key_Down);
        EXPECT_EQ(view.selectionStart(), (rows + 1) * lineLength);
        EXPECT_FALSE(cell(rows * lineLength).isEmpty());
        // From line rows + 1 the first Up reaches the top line in view and the second the line
        // above it, so it is the second that makes the view scroll.
        key(Qt::Key_Up);
        key(Qt::Key_Up);
        EXPECT_EQ(view.selectionStart(), (rows - 1) * lineLength);
        EXPECT_FALSE(cell((rows - 1) * lineLength).isEmpty());
    }
}

// Each repeat is 15 units, so the line has 300000 units and ends in a tab. The margin of 40320
// gives rows 2688 px wide and 0 gives a single row, both far wider than the 640 px view, so
// showing the end takes scrolling sideways too.
TEST_F(ViewTest, ALineWithoutBreaksIsReadableToItsEnd) {
    // Several segments long, so the rows near the end are found without the rows before.
    QString text;
    while (text.size() < 300000) text += QStringLiteral("0123456789漢字ｶﾅ\t");
    const qsizetype last = text.size() - 1;
    for (double margin : {40320.0, 10005.2, 0.0}) {
        SCOPED_TRACE(margin);
        view.setRightMargin(margin);
        view.setText(text);
        key(Qt::Key_End,
            Qt::ControlModifier | Qt::ShiftModifier);  // selects to the end and shows it
        EXPECT_EQ(view.selectionLength(), text.size());
        const QRectF r = cell(last);
        ASSERT_FALSE(r.isEmpty());
        EXPECT_GE(r.left(), 0);
        EXPECT_LE(r.right(), view.viewport()->width() + 1);
        // Selecting to the end with the mouse from there reaches the last character.
        drag(r.center() - QPointF(r.width() * 0.4, 0), r.center() + QPointF(r.width(), 0));
        // The drag began a tenth of the cell in from its left edge, before the character's middle,
        // and ended half a cell past its right edge, so the last character must be in the
        // selection.
        EXPECT_EQ(view.selectionStart() + view.selectionLength(), text.size());
    }
}

TEST_F(ViewTest, ScrollBarDragMapsToTheDocument) {
    QString text;
    for (int i = 0; i < 1000; ++i)
        text += QStringLiteral("%1 漢字\n").arg(i, 3, 10, QLatin1Char('0'));
    view.setText(text);
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(500);  // unwrapped, the bar counts lines
    EXPECT_FALSE(cell(500 * 7).isEmpty());
    EXPECT_TRUE(cell(499 * 7).isEmpty());
    bar->setValue(bar->maximum());
    EXPECT_FALSE(cell(999 * 7).isEmpty());

    view.setRightMargin(10005.2);  // wrapped, it maps to character offsets
    bar->setValue(bar->minimum());
    EXPECT_FALSE(cell(0).isEmpty());
    bar->setValue(bar->maximum());
    EXPECT_FALSE(cell(999 * 7).isEmpty());
}

TEST_F(ViewTest, ScrollBarStepsAndTheWheelMoveByRows) {
    // One line of 2000 cells wraps into many rows; the bar's arrows and the wheel move by rows.
    view.setRightMargin(10005.2);
    view.setText(QString(2000, u'x') + QStringLiteral("\nend"));
    // The rows of the x run start at multiples of cols. With 8 px cells, for example, floor(667.01
    // / 8) is 83, so the second row starts at 83 and the third at 166.
    const int cols = int(std::floor(10005.2 / 15 / view.cellWidth()));
    QScrollBar* bar = view.verticalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_TRUE(cell(0).isEmpty());
    EXPECT_LT(cell(cols).top(), view.rowHeight()) << "the second row is now the top one";
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_FALSE(cell(0).isEmpty());

    // An angle delta of -120 is one wheel notch downwards, which moves the view by
    // wheelScrollLines() rows; the test reads that number because it is a setting. The step back
    // above left the view at the top, so rows count from there.
    QWheelEvent down(QPointF(50, 50), view.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &down);
    const int lines = QApplication::wheelScrollLines();
    EXPECT_LT(cell(qsizetype(lines) * cols).top(), view.rowHeight());
    EXPECT_TRUE(cell(qsizetype(lines - 1) * cols).isEmpty());
}

// Counts pixels darker than `below` in a part of an image.
int inkIn(const QImage& img, const QRectF& area, int below = 128) {
    int n = 0;
    // toAlignedRect rounds outward to whole pixels, and the intersection keeps pixel() inside the
    // image. The right and bottom of a QRect are inclusive, hence the <= in the loops.
    const QRect r = area.toAlignedRect().intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += qGray(img.pixel(x, y)) < below;
    return n;
}

TEST_F(ViewTest, RendersRealGlyphsOnTheGrid) {
    if (!haveIpaGothic()) GTEST_SKIP() << "IPAGothic is not installed";
    QString text = QStringLiteral("漢字 ASCII ｶﾅ\tTAB\r\nNUL:");
    text += QChar(0);
    text += QStringLiteral("end\r\n");
    for (int i = 0; i < 4; ++i)
        text += QStringLiteral("長い行は折り返されます long line wraps %1 ").arg(i);
    view.setPointSize(10);
    view.setRightMargin(10005.2);
    view.resize(720, 200);
    view.setText(text);
    const qsizetype sel = text.indexOf(QStringLiteral("ASCII"));
    view.setSelection(sel, 5);
    QApplication::processEvents();
    // The viewport is grabbed, not the whole view, so that image coordinates agree with those
    // cell() returns.
    const QImage img = view.viewport()->grab().toImage();
    if (const QByteArray dir = qgetenv("PELORA_TEXTVIEW_PNG_DIR"); !dir.isEmpty())
        img.save(QString::fromLocal8Bit(dir) + QStringLiteral("/textview-render.png"));

    // Two different kanji render differently: real glyphs, not missing-glyph boxes.
    const QImage kan = img.copy(cell(0).toAlignedRect());
    const QImage ji = img.copy(cell(1).toAlignedRect());
    EXPECT_GT(inkIn(img, cell(0)), 10);
    EXPECT_NE(kan, ji);
    // A full-width glyph fills its two cells, not just the first.
    const QRectF k = cell(0);
    EXPECT_GT(inkIn(img, QRectF(k.left() + k.width() / 2, k.top(), k.width() / 2, k.height())), 3);
    // The tab's cells are blank; the NUL's cell is not.
    EXPECT_EQ(inkIn(img, cell(text.indexOf(u'\t')).adjusted(1, 0, -1, 0)), 0);
    EXPECT_GT(inkIn(img, cell(text.indexOf(QChar(0)))), 3);
    // The selection is painted highlighted: light glyphs on a blue ground.
    const QRectF s = cell(sel);
    // The sample is one pixel in from the corner of the cell, where the "A" leaves the ground
    // bare. White has equal blue and red, so the margin of 100 rules out an unpainted selection.
    const QColor ground = img.pixelColor(s.toAlignedRect().topLeft() + QPoint(1, 1));
    EXPECT_GT(ground.blue(), ground.red() + 100);
    EXPECT_EQ(inkIn(img, s, 50), 0) << "no black ink on the selection";
    // No grey value exceeds 255, so a limit of 256 counts every pixel of the cell; taking off
    // those below 250 leaves the nearly white ones.
    EXPECT_GT(inkIn(img, s, 256) - inkIn(img, s, 250), 0) << "but white glyphs";
    // The long line wraps: its row continues at the left edge in the next row.
    const qsizetype longStart = text.indexOf(QStringLiteral("長い"));
    // The row starts are relative to the part of the text passed in, so longStart is added back
    // before they are used as positions in the view.
    const auto starts =
        wrapRowStarts(QStringView(text).mid(longStart), view.cellWidth(), 10005.2 / 15);
    ASSERT_GE(starts.size(), 2u);
    EXPECT_EQ(cell(longStart + starts[1]).left(), cell(0).left());
    EXPECT_GT(inkIn(img, cell(longStart + starts[1])), 3);
}

}  // namespace
}  // namespace pelora::qt::test
