// Find and go to line on the real widgets: the bar appears only when asked for, its keys, the
// match as the model's selection, the count that follows from the background, and the marks on
// the screen.
#include "qt/find_bar.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <functional>
#include <map>

#include "dialogs/form2.h"
#include "shown_program.h"

namespace pelora::test {
namespace {

class FindBarTest : public ShownProgramTest {
  protected:
    QWidget* bar() const { return view->findChild<QWidget*>(u"FindBar"_qs); }
    QLineEdit* field() const { return view->findChild<QLineEdit*>(u"FindField"_qs); }
    QLineEdit* lineField() const { return view->findChild<QLineEdit*>(u"GoToLineField"_qs); }
    QString count() const { return view->findChild<QLabel*>(u"FindCount"_qs)->text(); }
    QString note() const { return view->findChild<QLabel*>(u"FindNote"_qs)->text(); }
    bool barShown() const { return bar() && bar()->isVisible(); }
    // The total is counted on a worker thread; it arrives through the event loop.
    bool countBecomes(const QString& text) {
        return QTest::qWaitFor([&] { return count() == text; }, 5000);
    }
    // Characters as a keyboard (or an input method, for Japanese) delivers them.
    void type(const QString& text) {
        for (QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
                continue;
            }
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(QApplication::focusWidget(), &press);
        }
    }
};

TEST_F(FindBarTest, CtrlFOpensTheBarOverTheTextAndEscapeGivesTheFocusBack) {
    Form1& f = opened("one error\r\ntwo ERROR\r\nthree\r\n");
    const QRect designed = view->geometry();
    const tk::Control* focused = f.focused();
    EXPECT_EQ(bar(), nullptr);  // nothing exists until asked for
    key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(barShown());
    EXPECT_EQ(QApplication::focusWidget(), field());
    EXPECT_EQ(view->geometry(), designed);
    const QRect vp = view->viewport()->geometry();
    EXPECT_EQ(bar()->geometry().bottom(), vp.bottom());
    EXPECT_EQ(bar()->geometry().left(), vp.left());
    EXPECT_EQ(bar()->width(), vp.width());
    EXPECT_EQ(view->bottomInset(), bar()->height());

    type(u"error"_qs);
    EXPECT_EQ(f.RichTB.selStart(), 4);
    EXPECT_EQ(f.RichTB.selLength(), 5);
    key(Qt::Key_Escape);
    EXPECT_FALSE(barShown());
    EXPECT_TRUE(view->hasFocus());
    EXPECT_EQ(f.focused(), focused);  // the bar is not one of the window's controls
    EXPECT_EQ(view->bottomInset(), 0);
    EXPECT_EQ(f.RichTB.selText(), u"error"_qs);
}

TEST_F(FindBarTest, SlashOpensTheBarOnlyFromTheTextArea) {
    opened("abc\r\n");
    widget<QWidget>(u"File1"_qs)->setFocus();
    key(Qt::Key_Slash);
    EXPECT_FALSE(barShown());
    view->setFocus();
    QTest::keyClicks(view, u"/"_qs);
    EXPECT_TRUE(barShown());
    EXPECT_EQ(QApplication::focusWidget(), field());
    EXPECT_TRUE(field()->text().isEmpty());  // the slash opened the bar; it is not the query
}

TEST_F(FindBarTest, TypingSelectsTheFirstMatchFromTheCaretAndTheCountFollows) {
    Form1& f = opened("ERROR one\r\nerror two\r\nnone\r\nError three\r\n");
    f.RichTB.userSelect(12, 0);  // the caret, inside the second line
    key(Qt::Key_F, Qt::ControlModifier);
    type(u"err"_qs);
    EXPECT_EQ(f.RichTB.selStart(), 28);  // "Error" of the fourth line
    EXPECT_EQ(f.RichTB.selLength(), 3);
    EXPECT_TRUE(countBecomes(u"3 / 3"_qs));
    type(u"or t"_qs);  // "error t" matches from the same place on: the second line
    EXPECT_EQ(f.RichTB.selText(), u"Error t"_qs);
    EXPECT_TRUE(countBecomes(u"2 / 2"_qs));
    type(u"x"_qs);
    EXPECT_EQ(count(), u"見つかりません"_qs);
    EXPECT_EQ(f.RichTB.selText(), u"Error t"_qs);  // nothing found moves nothing
}

TEST_F(FindBarTest, APastedQueryIsAnsweredAtOnceAndOneTooLongIsSaidToBeCut) {
    Form1& f = opened("one line\r\nanother line\r\n");
    key(Qt::Key_F, Qt::ControlModifier);
    struct Case {
        const char* name;
        QString pasted;
        QString count;  // at once, before any count arrives
        bool cut;       // the note says the field's limit
    };
    const Case cases[] = {
        {"a line break: a match is one line, so none", u"line\r\nanother"_qs, u"見つかりません"_qs,
         false},
        {"a lone LF", u"one\nline"_qs, u"見つかりません"_qs, false},
        {"longer than the field holds", QString(40000, u'x'), u"見つかりません"_qs, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field()->clear();
        QApplication::clipboard()->setText(c.pasted);
        key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(count(), c.count);
        EXPECT_EQ(note().contains(u"32767"_qs), c.cut) << note().toStdString();
        if (c.cut) {
            EXPECT_EQ(field()->text().size(), 32767);
        }
    }
    EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
}

TEST_F(FindBarTest, EnterAndF3StepThroughTheMatchesAndSayWhenTheyWrap) {
    Form1& f = opened("a1 A2 a3");
    key(Qt::Key_F, Qt::ControlModifier);
    type(u"a"_qs);
    ASSERT_TRUE(countBecomes(u"1 / 3"_qs));
    struct Step {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        qsizetype start;
        const char16_t* count;
        const char16_t* note;
    };
    const Step steps[] = {
        {"Enter", Qt::Key_Return, {}, 3, u"2 / 3", u""},
        {"F3", Qt::Key_F3, {}, 6, u"3 / 3", u""},
        {"F3 past the end", Qt::Key_F3, {}, 0, u"1 / 3", u"先頭に戻りました"},
        {"Shift+Enter before the start", Qt::Key_Return, Qt::ShiftModifier, 6, u"3 / 3",
         u"末尾に戻りました"},
        {"Shift+F3", Qt::Key_F3, Qt::ShiftModifier, 3, u"2 / 3", u""},
        {"keypad Enter", Qt::Key_Enter, {}, 6, u"3 / 3", u""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        key(s.key, s.mods);
        EXPECT_EQ(f.RichTB.selStart(), s.start);
        EXPECT_EQ(f.RichTB.selLength(), 1);
        EXPECT_EQ(count(), QString::fromUtf16(s.count));
        EXPECT_EQ(note(), QString::fromUtf16(s.note));
        EXPECT_EQ(QApplication::focusWidget(), field());
    }
}

TEST_F(FindBarTest, F3RepeatsTheLastSearchWithTheBarClosed) {
    Form1& f = opened("x=1\r\nx=2\r\nx=3");
    key(Qt::Key_F3);  // no search yet: the bar opens to ask for one
    ASSERT_TRUE(barShown());
    type(u"x="_qs);
    key(Qt::Key_Escape);
    ASSERT_FALSE(barShown());
    EXPECT_EQ(f.RichTB.selStart(), 0);
    key(Qt::Key_F3);
    EXPECT_EQ(f.RichTB.selStart(), 5);
    key(Qt::Key_F3);
    EXPECT_EQ(f.RichTB.selStart(), 10);
    key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(f.RichTB.selStart(), 5);
    EXPECT_FALSE(barShown());
    EXPECT_TRUE(view->hasFocus());
}

TEST_F(FindBarTest, AltCTogglesExactCase) {
    Form1& f = opened("Tokyo tokyo TOKYO");
    key(Qt::Key_F, Qt::ControlModifier);
    type(u"tokyo"_qs);
    EXPECT_EQ(f.RichTB.selStart(), 0);
    ASSERT_TRUE(countBecomes(u"1 / 3"_qs));
    auto* exact = widget<QAbstractButton>(u"FindCase"_qs);
    EXPECT_FALSE(exact->isChecked());
    key(Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(exact->isChecked());
    EXPECT_EQ(f.RichTB.selStart(), 6);
    EXPECT_TRUE(countBecomes(u"1 / 1"_qs));
    EXPECT_EQ(QApplication::focusWidget(), field());
    key(Qt::Key_C, Qt::AltModifier);
    EXPECT_FALSE(exact->isChecked());
    EXPECT_TRUE(countBecomes(u"2 / 3"_qs));
}

TEST_F(FindBarTest, AltRSwitchesToExpressionsAndAnInvalidOneColoursTheField) {
    Form1& f = opened("id=7 id=42\r\n");
    key(Qt::Key_F, Qt::ControlModifier);
    auto* regex = widget<QAbstractButton>(u"FindRegex"_qs);
    EXPECT_EQ(regex->accessibleName(), u"正規表現"_qs);
    EXPECT_FALSE(regex->isChecked());
    const QColor plain = field()->palette().color(QPalette::Base);
    key(Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(regex->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), field());
    type(u"id=(\\d"_qs);
    EXPECT_EQ(count(), u"正規表現の誤り: 「)」がありません"_qs);
    EXPECT_NE(field()->palette().color(QPalette::Base), plain);
    EXPECT_EQ(f.RichTB.selStart(), 0);  // nothing ran: "id=" typed before stays selected
    EXPECT_EQ(f.RichTB.selLength(), 3);
    type(u"{2})"_qs);
    EXPECT_EQ(f.RichTB.selText(), u"id=42"_qs);
    EXPECT_TRUE(countBecomes(u"1 / 1"_qs));
    EXPECT_EQ(field()->palette().color(QPalette::Base), plain);
    regex->click();  // the button as the key: "id=(\d{2})" is no literal text here
    EXPECT_FALSE(regex->isChecked());
    EXPECT_EQ(count(), u"見つかりません"_qs);
}

TEST_F(FindBarTest, AltLShowsTheMatchingLinesNumberedCopiesThemAndEnterGoesBack) {
    Form1& f = opened("one error\r\ntwo\r\nthree ERROR\nfour\r\nerror five\r\n");
    const QRect designed = view->geometry();
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(view)->textInterface();
    const int plainLeft = text->characterRect(0).left();
    key(Qt::Key_F, Qt::ControlModifier);
    type(u"error"_qs);
    auto* filter = widget<QAbstractButton>(u"FindFilter"_qs);
    EXPECT_EQ(filter->accessibleName(), u"絞り込み"_qs);
    key(Qt::Key_L, Qt::AltModifier);
    EXPECT_TRUE(filter->isChecked());
    auto lines = [&] { return view->findChild<QLabel*>(u"FindLines"_qs)->text(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines() == u"3 行"_qs; }, 5000));
    EXPECT_EQ(f.RichTB.shownText(), u"one error\r\nthree ERROR\nerror five"_qs);
    EXPECT_EQ(view->text(), f.RichTB.shownText());
    EXPECT_EQ(view->geometry(), designed);
    EXPECT_GT(text->characterRect(0).left(), plainLeft);  // the gutter of line numbers
    // A screen reader has each line's number in the file with the line.
    int from = 0, to = 0;
    EXPECT_EQ(text->attributes(14, &from, &to), u"line-number:3;"_qs);
    EXPECT_EQ(from, 11);
    EXPECT_EQ(to, 23);
    EXPECT_EQ(QApplication::focusWidget(), field());
    EXPECT_TRUE(countBecomes(u"1 / 3"_qs));
    // What is announced: the model's status, the filter's lines with the count.
    EXPECT_EQ(view->findChild<qt::FindBar*>()->model().property("status").toString(),
              u"1 / 3、3 行"_qs);

    // Copy takes the shown lines, each with its own line end.
    view->setFocus();
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard.texts, QStringList{u"one error\r\nthree ERROR\nerror five"_qs});

    // Enter on the second shown line: the whole text, the caret at that line's start.
    f.RichTB.userSelect(14, 0);
    key(Qt::Key_Return);
    EXPECT_FALSE(filter->isChecked());
    EXPECT_EQ(view->text().size(), f.RichTB.text().size());
    EXPECT_EQ(f.RichTB.selStart(), 16);  // "three ERROR"
    EXPECT_EQ(f.RichTB.selLength(), 0);
    EXPECT_EQ(text->characterRect(0).left(), plainLeft);
    EXPECT_EQ(lines(), QString());

    // A double click on a shown line goes back too.
    QTest::mouseClick(filter, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines() == u"3 行"_qs; }, 5000));
    const QRect third = text->characterRect(int(f.RichTB.shownText().size()) - 2);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {},
                       view->viewport()->mapFromGlobal(third.center()));
    EXPECT_FALSE(filter->isChecked());
    EXPECT_EQ(f.RichTB.selStart(), 34);  // "error five"
}

TEST_F(FindBarTest, AFollowedFileAddsItsNewLinesBelowThoseShownTheSelectionKept) {
    Form1& f = opened("one error\r\ntwo\r\nthree ERROR\r\n");
    key(Qt::Key_F, Qt::ControlModifier);
    type(u"error"_qs);
    key(Qt::Key_L, Qt::AltModifier);
    auto lines = [&] { return view->findChild<QLabel*>(u"FindLines"_qs)->text(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines() == u"2 行"_qs; }, 5000));
    f.RichTB.userSelect(4, 5);
    const std::string more = "four\r\nerror five\r\nsix error";
    f.RichTB.setGrownText(text::Text(
        text::TextModel::appended(f.RichTB.text().sharedModel(), more.data(), more.size())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines() == u"4 行"_qs; }, 5000));
    EXPECT_EQ(view->text(), u"one error\r\nthree ERROR\r\nerror five\r\nsix error"_qs);
    EXPECT_EQ(view->text(), f.RichTB.shownText());
    EXPECT_EQ(f.RichTB.selStart(), 4);
    EXPECT_EQ(f.RichTB.selLength(), 5);
    EXPECT_EQ(view->selectionStart(), 4);
    EXPECT_EQ(view->selectionLength(), 5);
    // The new lines have their numbers in the file.
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(view)->textInterface();
    int from = 0, to = 0;
    EXPECT_EQ(text->attributes(40, &from, &to), u"line-number:6;"_qs);
    EXPECT_EQ(from, 36);
    EXPECT_TRUE(countBecomes(u"1 / 4"_qs));
}

TEST_F(FindBarTest, TheMatchIsWhatCopyTakes) {
    opened("abc \x95\x5c\x8e\xa6 def");  // "abc 表示 def"
    key(Qt::Key_F, Qt::ControlModifier);
    type(u"表示"_qs);
    key(Qt::Key_Escape);
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, QPoint(20, 20));
    QMenu* menu = main->openMenu();
    ASSERT_NE(menu, nullptr);
    QAction* copy = menu->findChild<QAction*>(u"mnuMouse_Copy"_qs);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isEnabled());
    copy->trigger();
    menu->close();
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_EQ(clipboard.texts, QStringList{u"表示"_qs});
    // The copy key takes the same way, to the same clipboard.
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard.texts, (QStringList{u"表示"_qs, u"表示"_qs}));
}

TEST_F(FindBarTest, TheFieldTheToggleAndTheCountHaveNamesAndNoStaleDescriptions) {
    opened("ab ab");
    key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(field()->accessibleName(), u"検索する文字列"_qs);
    EXPECT_EQ(widget(u"FindCase"_qs)->accessibleName(), u"大文字と小文字を区別"_qs);
    auto* countLabel = widget<QLabel>(u"FindCount"_qs);
    EXPECT_EQ(countLabel->accessibleName(), u"検索結果"_qs);
    // Reachable from the text area in the accessibility tree, with their roles.
    std::map<QString, QAccessible::Role> reached;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* a) {
        for (int i = 0; a && i < a->childCount(); ++i) {
            QAccessibleInterface* c = a->child(i);
            if (!c) continue;
            reached[c->text(QAccessible::Name)] = c->role();
            walk(c);
        }
    };
    walk(QAccessible::queryAccessibleInterface(view));
    EXPECT_EQ(reached[u"検索する文字列"_qs], QAccessible::EditableText);
    EXPECT_EQ(reached[u"大文字と小文字を区別"_qs], QAccessible::CheckBox);
    EXPECT_EQ(reached[u"検索結果"_qs], QAccessible::StaticText);
    type(u"ab"_qs);
    ASSERT_TRUE(countBecomes(u"1 / 2"_qs));
    EXPECT_EQ(countLabel->text(), u"1 / 2"_qs);
    // The count is announced as it changes (heard by Orca in the accessibility tests), not kept in
    // a description that a screen reader would read again on every focus.
    EXPECT_EQ(field()->accessibleDescription(), QString());
    EXPECT_EQ(countLabel->accessibleDescription(), QString());
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    EXPECT_EQ(countLabel->text(), u"1 / 2"_qs);
    EXPECT_EQ(widget<QLabel>(u"FindNote"_qs)->text(), u"先頭に戻りました"_qs);
}

TEST_F(FindBarTest, OtherMatchesOnTheScreenAreMarked) {
    Form1& f = opened("key one key two key");
    key(Qt::Key_F, Qt::ControlModifier);
    type(u"key"_qs);
    ASSERT_EQ(f.RichTB.selStart(), 0);
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(view)->textInterface();
    // The background at a character's cell: its top-left corner, where no glyph reaches.
    auto pixelAt = [&](int pos) {
        const QRect cell = text->characterRect(pos);
        const QPoint corner = view->viewport()->mapFromGlobal(cell.topLeft()) + QPoint(1, 1);
        return view->viewport()->grab().toImage().pixelColor(corner * view->devicePixelRatio());
    };
    const QColor selected = pixelAt(0), marked = pixelAt(8), plain = pixelAt(4);
    EXPECT_NE(marked, plain);
    EXPECT_NE(marked, selected);
    EXPECT_EQ(pixelAt(16), marked);
    key(Qt::Key_Escape);
    EXPECT_EQ(pixelAt(8), plain);  // marks go with the bar
}

TEST_F(FindBarTest, CtrlGGoesToTheStartOfAFileLineWithTheWrapOnOrOff) {
    // Five lines; the third is long enough to wrap into several rows.
    QByteArray bytes = "first\r\nsecond\r\n" + QByteArray(400, 'w') + "\r\nfourth\r\nfifth\r\n";
    Form1& f = opened(bytes);
    const qsizetype third = 15, fourth = 15 + 402, fifth = fourth + 8;
    struct Case {
        const char* name;
        const char16_t* line;
        qsizetype start;
    };
    const Case cases[] = {
        {"line 1", u"1", 0},
        {"line 3", u"3", third},
        {"line 4, after the long one", u"4", fourth},
        {"the last line", u"5", fifth},
        {"past the end goes to the last line", u"99999999", fifth},
    };
    for (bool wrap : {false, true}) {
        if (wrap) f.mnuMouse_Return.userPick();
        ASSERT_EQ(f.mnuMouse_Return.checked(), wrap);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (wrap ? ", wrapped" : ""));
            f.RichTB.userSelect(3, 2);
            key(Qt::Key_G, Qt::ControlModifier);
            ASSERT_TRUE(barShown());
            ASSERT_EQ(QApplication::focusWidget(), lineField());
            EXPECT_EQ(lineField()->text(), u"1"_qs);  // where the caret is
            type(QString::fromUtf16(c.line));
            key(Qt::Key_Return);
            EXPECT_FALSE(barShown());
            EXPECT_TRUE(view->hasFocus());
            EXPECT_EQ(f.RichTB.selStart(), c.start);
            EXPECT_EQ(f.RichTB.selLength(), 0);
            QAccessibleTextInterface* text =
                QAccessible::queryAccessibleInterface(view)->textInterface();
            EXPECT_FALSE(text->characterRect(int(c.start)).isEmpty());  // scrolled into view
        }
    }
}

TEST_F(FindBarTest, NothingHappensWhileTheAboutWindowIsOpen) {
    Form1& f = opened("abc abc");
    f.Command5.userClick();
    ASSERT_FALSE(f.enabled());
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_G, Qt::ControlModifier);
    EXPECT_FALSE(barShown());
    program->form2().Command1.userClick();  // its OK button closes it
    ASSERT_TRUE(f.enabled());
    QApplication::setActiveWindow(main);
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(barShown());
}

TEST_F(FindBarTest, ANewFileClearsTheCountAndTheBarSearchesIt) {
    Form1& f = opened("zz zz");
    key(Qt::Key_F, Qt::ControlModifier);
    type(u"zz"_qs);
    ASSERT_TRUE(countBecomes(u"1 / 2"_qs));
    dir.write(u"logs/a.log"_qs, "y zz zz zz");
    f.Command2.userClick();  // opens it again, and takes the focus
    EXPECT_TRUE(barShown());
    EXPECT_EQ(count(), QString());
    QTest::mouseClick(field(), Qt::LeftButton);
    key(Qt::Key_Return);
    EXPECT_EQ(f.RichTB.selStart(), 2);
    EXPECT_TRUE(countBecomes(u"1 / 3"_qs));
}

}  // namespace
}  // namespace pelora::test
