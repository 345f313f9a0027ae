// Following on the real widgets: F in the text area, the badge in its corner, and where the view
// stays as the text grows; search and go to line take in the new lines.
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "fake_watching.h"
#include "shown_program.h"

namespace pelora::test {
namespace {

// Runs the program on a fake file source and a scheduler advanced by hand, so a test decides when
// a file grows and when that growth is noticed. A test opens a file, presses F, appends through
// fake, then calls scheduler.advance() before it looks at the view.
class FollowViewTest : public ShownProgramTest {
  protected:
    FollowViewTest() {
        // The fake is set before remake() so that the program made there can take it up. As a
        // member it is already constructed when this body runs.
        watching = &fake;
        remake();
    }

    // Following reads through the fakes.
    void written(const QString& p, const QByteArray& bytes) override {
        // The tests append to and remove this path after opened() without setting it themselves,
        // so it has to be recorded here.
        path = p;
        fake.write(path, bytes);
    }
    QLabel* badge() const { return view->findChild<QLabel*>(u"RichTB_Badge"_qs); }
    // The label is looked up by name and may not exist before following first starts, hence the
    // null check.
    bool badgeShown() const { return badge() && badge()->isVisible(); }
    // A character counts as on the screen when its accessible rectangle is not empty.
    bool onScreen(qsizetype pos) const {
        QAccessibleTextInterface* text =
            QAccessible::queryAccessibleInterface(view)->textInterface();
        return !text->characterRect(int(pos)).isEmpty();
    }
    // Every control's widget and where it is.
    std::map<QString, QRect> layout(Form1& f) const {
        std::map<QString, QRect> out;
        // Controls with no widget of their name are left out. Geometry is relative to the parent
        // widget, so two of these maps compare equal when nothing has moved inside its parent.
        for (tk::Control* c : f.controls())
            if (QWidget* w = main->findChild<QWidget*>(c->name())) out[c->name()] = w->geometry();
        return out;
    }

    FakeWatching fake;
    QString path;
};

// Both ends are included, and the CR LF counts towards offsets: lines(1, 3) is 3 * 8 = 24 bytes. A
// from above to gives an empty array.
QByteArray lines(int from, int to) {
    QByteArray b;
    for (int i = from; i <= to; ++i) b += "line " + QByteArray::number(i) + "\r\n";
    return b;
}

TEST_F(FollowViewTest, FShowsTheBadgeInTheLowerRightAndNothingDesignedMoves) {
    Form1& f = opened(lines(1, 3));
    const auto before = layout(f);
    EXPECT_FALSE(badgeShown());
    key(Qt::Key_F);
    ASSERT_TRUE(badgeShown());
    EXPECT_EQ(badge()->text(), u"追跡中"_qs);
    EXPECT_EQ(f.RichTB.badge(), u"追跡中"_qs);
    const QRect vp = view->viewport()->geometry();
    const QRect b = badge()->geometry();
    EXPECT_TRUE(vp.contains(b));
    // With the badge inside the viewport neither gap can be negative, so the badge sits 0 to 7
    // pixels from the right and bottom edges.
    EXPECT_LT(vp.right() - b.right(), 8);
    EXPECT_LT(vp.bottom() - b.bottom(), 8);
    EXPECT_EQ(layout(f), before);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(badge());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), u"追跡中"_qs);

    // The find bar along the bottom keeps the badge above it.
    key(Qt::Key_F, Qt::ControlModifier);
    QWidget* bar = view->findChild<QWidget*>(u"FindBar"_qs);
    ASSERT_TRUE(bar && bar->isVisible());
    EXPECT_FALSE(badge()->geometry().intersects(bar->geometry()));
    key(Qt::Key_Escape);

    // Escape has closed the find bar and given the focus back to the text area, where this key
    // ends following.
    key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(badgeShown());
    EXPECT_EQ(f.RichTB.badge(), QString());
    EXPECT_EQ(layout(f), before);
}

TEST_F(FollowViewTest, TheViewStaysAtTheEndOrWhereThePersonPutIt) {
    Form1& f = opened(lines(1, 200));
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_F);
    QScrollBar* bar = view->verticalScrollBar();
    // The next step depends on starting at the very end, so the test stops here if the view is
    // elsewhere.
    ASSERT_EQ(bar->value(), bar->maximum());

    // At the end: the new lines come into view.
    fake.append(path, lines(201, 220));
    scheduler.advance(100);
    EXPECT_EQ(f.RichTB.text(), QString::fromLatin1(lines(1, 220)));
    EXPECT_EQ(view->text().size(), f.RichTB.text().size());
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(onScreen(view->text().size() - 3));

    // Scrolled up: nothing moves.
    bar->setValue(bar->maximum() - 50);
    // Read back after setting, because the scroll bar clamps its value to its range.
    const int up = bar->value();
    const qsizetype topChar = f.RichTB.text().toString().indexOf(u"line 150\r\n"_qs);
    // Whether this line is visible depends on how many rows fit, so its state is recorded and
    // later compared, not assumed.
    const bool topShown = onScreen(topChar);
    fake.append(path, lines(221, 240));
    scheduler.advance(100);
    EXPECT_EQ(view->text().size(), QString::fromLatin1(lines(1, 240)).size());
    EXPECT_EQ(bar->value(), up);
    EXPECT_EQ(onScreen(topChar), topShown);
    EXPECT_FALSE(onScreen(view->text().size() - 3));

    // At the end but with a selection: nothing moves either, and the selection stays.
    bar->setValue(bar->maximum());
    f.RichTB.userSelect(view->text().size() - 20, 5);
    // Taken after the selection is made, so a scroll caused by selecting is not mistaken for one
    // caused by the new lines.
    const int end = bar->value();
    fake.append(path, lines(241, 260));
    scheduler.advance(100);
    EXPECT_EQ(bar->value(), end);
    // The maximum has grown with the text while the value stood still, so the view is no longer at
    // the end.
    EXPECT_LT(bar->value(), bar->maximum());
    EXPECT_EQ(view->selectionStart(), f.RichTB.selStart());
    EXPECT_EQ(view->selectionLength(), 5);

    // The accessible text holds the new lines.
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(view)->textInterface();
    EXPECT_EQ(text->characterCount(), int(f.RichTB.text().size()));
    EXPECT_EQ(text->text(text->characterCount() - 10, text->characterCount()), u"line 260\r\n"_qs);
}

TEST_F(FollowViewTest, SearchCountsAndGoToLineSeeTheNewLines) {
    Form1& f = opened("error one\r\nfine\r\n");
    key(Qt::Key_F);
    key(Qt::Key_F, Qt::ControlModifier);
    QLineEdit* field = view->findChild<QLineEdit*>(u"FindField"_qs);
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, u"error"_qs);
    auto count = [&] { return view->findChild<QLabel*>(u"FindCount"_qs)->text(); };
    // The first count comes from a worker thread and has to be waited for. The counts after the
    // appends are read without waiting, so they must be up to date when advance() returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count() == u"1 / 1"_qs; }, 5000));
    // A match split over two appends counts once it is whole.
    fake.append(path, "err");
    // Advancing between the two appends makes "err" arrive as a piece of its own, with the rest of
    // the word in the next one.
    scheduler.advance(100);
    fake.append(path, "or two\r\nerror three\r\n");
    scheduler.advance(100);
    EXPECT_EQ(count(), u"1 / 3"_qs);
    key(Qt::Key_Return);
    // "error one" with its line end takes 11 characters and "fine" with its own takes 6, so "error
    // two" starts at 17.
    EXPECT_EQ(f.RichTB.selStart(), 17);
    EXPECT_EQ(count(), u"2 / 3"_qs);
    key(Qt::Key_Escape);

    key(Qt::Key_G, Qt::ControlModifier);
    QLineEdit* line = view->findChild<QLineEdit*>(u"GoToLineField"_qs);
    ASSERT_NE(line, nullptr);
    // The field opens with the caret's line, here 3, so it is emptied before the 4 is typed.
    line->clear();
    QTest::keyClicks(line, u"4"_qs);
    key(Qt::Key_Return);
    EXPECT_EQ(f.RichTB.selStart(), 28);  // "error three"
}

TEST_F(FollowViewTest, TheBadgeIsInTheAccessibleTreeAndTheNewTextInTheTextInterface) {
    Form1& f = opened(lines(1, 3));
    key(Qt::Key_F);
    ASSERT_TRUE(badgeShown());
    // Reachable from the text area in the accessibility tree.
    bool reached = false;
    QAccessibleInterface* area = QAccessible::queryAccessibleInterface(view);
    for (int i = 0; i < area->childCount(); ++i)
        if (QAccessibleInterface* c = area->child(i);
            c && c->text(QAccessible::Name) == u"追跡中"_qs)
            reached = true;
    EXPECT_TRUE(reached);

    fake.append(path, "line 4\r\n");
    scheduler.advance(100);
    QAccessibleTextInterface* text = area->textInterface();
    // Four lines of 8 characters make 32, and the new one covers 24 to 32.
    EXPECT_EQ(text->characterCount(), 32);
    EXPECT_EQ(text->text(24, 32), u"line 4\r\n"_qs);
    EXPECT_EQ(f.RichTB.text().size(), 32);

    // Losing the file does not hide the badge: the same label stays visible and its text changes
    // to say that the file is missing.
    fake.remove(path);
    scheduler.advance(500);
    EXPECT_EQ(badge()->text(), u"ファイルがありません"_qs);
    QAccessibleInterface* note = QAccessible::queryAccessibleInterface(badge());
    EXPECT_EQ(note->text(QAccessible::Name), u"ファイルがありません"_qs);
    EXPECT_FALSE(note->state().invisible);

    key(Qt::Key_F);
    EXPECT_FALSE(badgeShown());
    // Ending following hides the label but does not delete it, so its accessible interface can
    // still be asked for and reports itself invisible.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(badge())->state().invisible);
}

}  // namespace
}  // namespace pelora::test
