// What a screen reader gets from the view.

#include "widget_support.h"

namespace pelora::qt::test {
namespace {

// Lines: "abc" [0,3) CR LF; "あい😀漢" [5,10) LF; "xyz word" [11,19).
const QString kText = QString::fromUtf16(u"abc\r\nあい\U0001F600漢\nxyz word");

class AccessibleTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        view.setText(kText);
    }
};

TEST_F(AccessibleTest, IsAReadOnlyMultiLineText) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::EditableText);
    EXPECT_TRUE(iface->state().readOnly);
    EXPECT_TRUE(iface->state().multiLine);
    EXPECT_TRUE(iface->state().selectableText);
    ASSERT_NE(iface->textInterface(), nullptr);
    EXPECT_EQ(iface->text(QAccessible::Value), kText);
}

TEST_F(AccessibleTest, TextRangesAndCount) {
    QAccessibleTextInterface* t = a11y();
    EXPECT_EQ(t->characterCount(), kText.size());
    EXPECT_EQ(t->text(1, 7), QStringLiteral("bc\r\nあい"));
    EXPECT_EQ(t->text(7, 9), QString::fromUcs4(U"\U0001F600"));
    EXPECT_EQ(t->text(15, 100), QStringLiteral("word")) << "clamped to the text";
    EXPECT_EQ(t->text(5, 2), QString());
    EXPECT_EQ(t->text(0, int(kText.size())), kText);
}

struct AtCase {
    const char* name;
    int offset;
    QAccessible::TextBoundaryType type;
    QString at;
    int start;
    QString before;
    QString after;
};

TEST_F(AccessibleTest, TextAroundAnOffset) {
    using A = QAccessible;
    const AtCase cases[] = {
        {"character", 1, A::CharBoundary, QStringLiteral("b"), 1, QStringLiteral("a"),
         QStringLiteral("c")},
        {"surrogate pair is one character", 7, A::CharBoundary, QString::fromUcs4(U"\U0001F600"), 7,
         QStringLiteral("い"), QStringLiteral("漢")},
        {"word", 16, A::WordBoundary, QStringLiteral("word"), 15, QStringLiteral(" "), QString()},
        {"line with its terminator", 6, A::LineBoundary, QString::fromUtf16(u"あい\U0001F600漢\n"),
         5, QStringLiteral("abc\r\n"), QStringLiteral("xyz word")},
        {"line on a CR", 3, A::LineBoundary, QStringLiteral("abc\r\n"), 0, QString(),
         QString::fromUtf16(u"あい\U0001F600漢\n")},
        {"whole text", 4, A::NoBoundary, kText, 0, QString(), QString()},
    };
    QAccessibleTextInterface* t = a11y();
    for (const AtCase& c : cases) {
        SCOPED_TRACE(c.name);
        int s = -1;
        int e = -1;
        EXPECT_EQ(t->textAtOffset(c.offset, c.type, &s, &e), c.at);
        EXPECT_EQ(s, c.start);
        EXPECT_EQ(e, c.start + c.at.size());
        EXPECT_EQ(t->textBeforeOffset(c.offset, c.type, &s, &e), c.before);
        EXPECT_EQ(t->textAfterOffset(c.offset, c.type, &s, &e), c.after);
    }
}

TEST_F(AccessibleTest, SelectionAndCursorFollowTheView) {
    QAccessibleTextInterface* t = a11y();
    EXPECT_EQ(t->selectionCount(), 0);
    view.setSelection(2, 4);
    int s = -1;
    int e = -1;
    EXPECT_EQ(t->selectionCount(), 1);
    t->selection(0, &s, &e);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(e, 6);
    EXPECT_EQ(t->cursorPosition(), 6);
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(t->cursorPosition(), 7);
    EXPECT_TRUE(changes.size() == 1 && changes[0] == (std::pair<qsizetype, qsizetype>{2, 5}));

    // Changes made through the interface are the user's, so the program hears of them.
    changes.clear();
    t->setSelection(0, 11, 14);
    EXPECT_EQ(view.selectedText(), QStringLiteral("xyz"));
    t->setCursorPosition(4);
    EXPECT_EQ(selection(), (std::pair<qsizetype, qsizetype>{4, 0}));
    const std::vector<std::pair<qsizetype, qsizetype>> expected{{11, 3}, {4, 0}};
    EXPECT_EQ(changes, expected);
}

TEST_F(AccessibleTest, CharacterRectsAndOffsetsAtPointsAgree) {
    QAccessibleTextInterface* t = a11y();
    const QRect a = t->characterRect(0);
    const QRect wide = t->characterRect(5);
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NEAR(wide.width(), 2 * view.cellWidth(), 1.0) << "a full-width character is two cells";
    EXPECT_EQ(wide.top(), a.top() + view.rowHeight());
    for (int offset : {0, 1, 2, 5, 6, 7, 9, 11, 18}) {
        const QRect r = t->characterRect(offset);
        EXPECT_EQ(t->offsetAtPoint(r.center()), offset) << "offset " << offset;
    }
    EXPECT_EQ(t->offsetAtPoint(view.viewport()->mapToGlobal(QPoint(600, 5))), -1)
        << "beyond a line's end";
}

}  // namespace
}  // namespace pelora::qt::test
