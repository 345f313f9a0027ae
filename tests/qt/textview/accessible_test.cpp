// What a screen reader gets from the view. Its offsets count characters, as AT-SPI does: the
// one outside the Basic Multilingual Plane is one, not two.

#include "widget_support.h"

namespace pelora::qt::test {
namespace {

// Lines, in characters: "abc" [0,3) CR LF; "あい😀漢" [5,9) LF; "xyz word" [10,18).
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
    EXPECT_EQ(t->characterCount(), kText.size() - 1);
    EXPECT_EQ(t->text(1, 7), QStringLiteral("bc\r\nあい"));
    EXPECT_EQ(t->text(7, 8), QString::fromUcs4(U"\U0001F600"));
    EXPECT_EQ(t->text(8, 9), QStringLiteral("漢"));
    EXPECT_EQ(t->text(14, 100), QStringLiteral("word")) << "clamped to the text";
    EXPECT_EQ(t->text(14, -1), QStringLiteral("word")) << "-1 is the end";
    EXPECT_EQ(t->text(5, 2), QString());
    EXPECT_EQ(t->text(0, 18), kText);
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
        {"after the pair", 8, A::CharBoundary, QStringLiteral("漢"), 8,
         QString::fromUcs4(U"\U0001F600"), QStringLiteral("\n")},
        {"word", 15, A::WordBoundary, QStringLiteral("word"), 14, QStringLiteral(" "), QString()},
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
        EXPECT_EQ(e, c.start + c.at.toUcs4().size());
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
    t->setSelection(0, 10, 13);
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
    for (int offset : {0, 1, 2, 5, 6, 7, 8, 10, 17}) {
        const QRect r = t->characterRect(offset);
        EXPECT_EQ(t->offsetAtPoint(r.center()), offset) << "offset " << offset;
    }
    EXPECT_EQ(t->offsetAtPoint(view.viewport()->mapToGlobal(QPoint(600, 5))), -1)
        << "beyond a line's end";
}

struct OffsetCase {
    const char* name;
    QString text;
    int offset;         // in characters
    QString character;  // the one at offset
    int count;          // characters in the text
    QString rest;       // from offset to the end
};

// Past a NUL (which would end a string on its way to the screen reader) and past characters
// outside the Basic Multilingual Plane, every range is where the person sees it.
TEST_F(AccessibleTest, OffsetsCountCharactersPastNulsAndSurrogatePairs) {
    const OffsetCase cases[] = {
        {"after a NUL", QString::fromUtf16(u"ab\0cd", 5), 3, QStringLiteral("c"), 5,
         QStringLiteral("cd")},
        {"the NUL itself, as the replacement character", QString::fromUtf16(u"ab\0cd", 5), 2,
         QString(QChar(0xFFFD)), 5, QString(QChar(0xFFFD)) + QStringLiteral("cd")},
        {"after 𠮷", QString::fromUtf16(u"𠮷野家です"), 1, QStringLiteral("野"), 5,
         QStringLiteral("野家です")},
        {"after two pairs and a NUL", QString::fromUtf16(u"𠮷\0𠮷x", 6), 3, QStringLiteral("x"), 4,
         QStringLiteral("x")},
        // The index of pairs counts in blocks: one across a block's edge is still one character.
        {"a pair across a block's edge", QString(4095, u'a') + QString::fromUtf16(u"𠮷bc"), 4096,
         QStringLiteral("b"), 4098, QStringLiteral("bc")},
        {"far past many pairs", QString::fromUtf16(u"𠮷").repeated(5000) + QStringLiteral("end"),
         5001, QStringLiteral("n"), 5003, QStringLiteral("nd")},
    };
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(c.name);
        view.setText(c.text);
        QAccessibleTextInterface* t = a11y();
        EXPECT_EQ(t->characterCount(), c.count);
        EXPECT_EQ(t->text(c.offset, c.offset + 1), c.character);
        EXPECT_EQ(t->text(c.offset, c.count), c.rest);
        int s = -1, e = -1;
        EXPECT_EQ(t->textAtOffset(c.offset, QAccessible::CharBoundary, &s, &e), c.character);
        EXPECT_EQ(s, c.offset);
        EXPECT_EQ(e, c.offset + 1);
        // The caret set there lands on the same character, and reads back as the same offset.
        t->setCursorPosition(c.offset);
        EXPECT_EQ(t->cursorPosition(), c.offset);
        EXPECT_EQ(view.text().mid(selection().first, c.character.size()),
                  c.character == QString(QChar(0xFFFD)) ? QString(QChar(0)) : c.character);
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(&view)
                         ->text(QAccessible::Value)
                         .contains(QChar(0)));
    }
}

// The index follows a text that grows at its end, and starts again for another text.
TEST_F(AccessibleTest, OffsetsFollowATextThatGrowsAndOneThatIsReplaced) {
    view.setText(QString::fromUtf16(u"𠮷a"));
    QAccessibleTextInterface* t = a11y();
    EXPECT_EQ(t->characterCount(), 2);
    view.appendText(text::Text::fromString(QString::fromUtf16(u"𠮷a𠮷b")));
    EXPECT_EQ(t->characterCount(), 4);
    EXPECT_EQ(t->text(3, 4), QStringLiteral("b"));
    view.setText(QStringLiteral("plain"));
    EXPECT_EQ(t->characterCount(), 5);
    EXPECT_EQ(t->text(3, 4), QStringLiteral("i"));
}

}  // namespace
}  // namespace pelora::qt::test
