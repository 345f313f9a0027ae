// A thousand random actions of a person on the real widgets, offscreen: clicks on the list rows,
// the buttons, the scroll bars and the pop-up's items, keys where a person uses them. The model's
// invariants hold after each one, and the widgets show what the model holds.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <iostream>

#include "dialogs/form2.h"
#include "dialogs/form3.h"
#include "qt/binding.h"
#include "qt/style.h"
#include "qt/textview/text_view.h"
#include "soak_support.h"

namespace pelora::test::soak {
namespace {

using qt::shownText;

// Fixture for the tests on real widgets. Each test makes the binding itself before it starts the
// program, then asks it for the widget that stands for a form. Until then binding is null, which
// the destructor's reset accepts.
class WidgetSoak : public SoakProgramTest {
  protected:
    // The binding is reset in the body, while the members of the base fixtures still exist.
    // Leaving it to member destruction would leave no point after it at which the deferred
    // deletions could be sent.
    ~WidgetSoak() override {
        binding.reset();
        // A null receiver means the pending deletions of all objects, so no widget waits for an
        // event loop that the next test might run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::unique_ptr<qt::Binding> binding;
};

// Lets deferred deletions and paints happen, as the event loop would between two actions.
void settle() {
    // processEvents() does not by itself deliver DeferredDelete events outside a running event
    // loop, so they are sent explicitly. Without this line a closed window would still exist when
    // the checks look for it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Found by the soak: the window manager minimises a window the about window has disabled, and
// the model, which takes no input there, refuses; the widget must not stay minimised.
TEST_F(WidgetSoak, AMinimiseTheModelRefusesLeavesTheWindowAsItWas) {
    binding = std::make_unique<qt::Binding>(*program);
    Form1& f = startToMainWindow();
    qt::WindowWidget* main = binding->widgetOf(f);
    // Command5 opens the about window, which disables the main form. The assertion after it makes
    // sure the test really is in the state where the model refuses to minimise.
    f.Command5.userClick();
    ASSERT_FALSE(f.enabled());
    // The call goes to the widget and not to the model, as a window manager would do it, so the
    // model learns of the change only afterwards.
    main->showMinimized();
    settle();
    // Both sides are checked: the model must have kept Normal, and the widget must have been
    // brought back to agree with it.
    EXPECT_EQ(f.windowState(), tk::WindowState::Normal);
    EXPECT_FALSE(main->isMinimized());
    EXPECT_EQ(main->windowTitle(), u"Pelora  ( 強制改行 → OFF )"_qs);
}

// Found by the soak: after the arrow keys have scrolled the list, a selection must not scroll it
// back, or the second press of a double click lands on another row and opens another file.
TEST_F(WidgetSoak, ADoubleClickAfterTheKeysScrolledTheListOpensTheRowUnderThePointer) {
    binding = std::make_unique<qt::Binding>(*program);
    Form1& f = startIn(tree.root() + u"/logs"_qs);
    qt::WindowWidget* main = binding->widgetOf(f);
    QApplication::setActiveWindow(main);
    auto* list = main->findChild<QListView*>(u"File1"_qs);
    // The clipping box shows twelve rows, so more than 24 entries make sure that the End key has
    // to scroll. In a list that fits, the first row would stay on top and the test would show
    // nothing.
    ASSERT_GT(f.File1.listCount(), 24);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_End);
    const QPoint firstRow(20, 8);
    // The point is fixed in the viewport, so the row under it depends on the scroll position. If
    // End leaves row 18 on top, row becomes 18, and it must be read before the presses, which
    // could move the list.
    const int row = list->indexAt(firstRow).row();
    ASSERT_GT(row, 0) << "the keys did not scroll the list";
    // The first press and release select the row, and the double click then arrives at the same
    // pixels. If the selection scrolled the list, the second half would meet another row.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, firstRow);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, firstRow);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, firstRow);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, firstRow);
    // The same pixels must still lie over the same row, which shows directly that the list did not
    // move; the checks after it show that the model selected and opened that row.
    EXPECT_EQ(list->indexAt(firstRow).row(), row);
    EXPECT_EQ(f.File1.listIndex(), row);
    EXPECT_EQ(program->module().CurrentPath,
              tree.root() + u"/logs/"_qs + f.File1.entries().at(row));
    EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
}

// The test finds the widgets, defines helpers over them and builds a table of actions for the
// Runner, which picks among them and calls followAndTally after them. A separate exit action then
// ends the program, and the totals show whether the run reached enough. The lambdas capture locals
// by reference, so all of it has to stay within this function.
TEST_F(WidgetSoak, AThousandRandomActionsOnTheRealWidgets) {
    binding = std::make_unique<qt::Binding>(*program);
    Form1& f = startIn(tree.root() + u"/logs"_qs);
    qt::WindowWidget* main = binding->widgetOf(f);
    ASSERT_NE(main, nullptr);
    QApplication::setActiveWindow(main);
    settle();

    World w = world();
    // The actions below draw from the runner's own generator through uniform() and chance().
    // Adding or removing one draw therefore shifts the later ones, and a seed noted earlier no
    // longer replays the same run.
    Runner r(w, seedOr(20240106), Runner::Descriptors::TreeOnly);
    // QTest's note that a disabled widget took no click is what is expected then, and the offscreen
    // platform tells what it cannot do (raise a window, grab the keyboard for a pop-up).
    r.warnings().ignore = [](const std::string& m) {
        // The first text may stand anywhere in the message. The second must open it, since rfind
        // with position 0 can match only at the start.
        return m.find("not accepted by receiving widget") != std::string::npos ||
               m.rfind("This plugin does not support", 0) == 0;
    };

    auto* list = main->findChild<QListView*>(u"File1"_qs);
    auto* folders = main->findChild<QListView*>(u"Dir1"_qs);
    auto* drives = main->findChild<QComboBox*>(u"Drive1"_qs);
    auto* text = main->findChild<qt::TextView*>(u"RichTB"_qs);
    auto* vbar = main->findChild<QScrollBar*>(u"VScroll1"_qs);
    auto* hbar1 = main->findChild<QScrollBar*>(u"HScroll1"_qs);
    auto* hbar2 = main->findChild<QScrollBar*>(u"HScroll2"_qs);
    // Widgets carry the names of the model's controls, and findChild gives null for a name it does
    // not find. Stopping here keeps the lambdas below from using a null pointer.
    ASSERT_TRUE(list && folders && drives && text && vbar && hbar1 && hbar2);
    QAbstractButton* options[3];
    // The members of the control array carry their index in the name, from Op_Fon(0) to Op_Fon(2).
    for (int i = 0; i < 3; ++i)
        options[i] = main->findChild<QAbstractButton*>(QStringLiteral("Op_Fon(%1)").arg(i));
    auto button = [&](const char* name) {
        return main->findChild<QAbstractButton*>(QString::fromLatin1(name));
    };

    // This condition does not exclude an open about window, under which the main form is disabled.
    // So many actions read takesInput() into live before they act, and expect an effect only when
    // it was true.
    auto normal = [&] { return mainWindowNormal(*program); };
    // The qualified name is needed because the lambda hides the function of the same name.
    auto aboutOpen = [&] { return soak::aboutOpen(*program); };
    // A person's click on a window brings it forward first.
    auto activate = [&](QWidget* window) {
        if (window && QApplication::activeWindow() != window) QApplication::setActiveWindow(window);
    };
    auto mouseButton = [&] {
        static const Qt::MouseButton b[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
        return b[r.uniform(0, 2)];
    };
    // A point of the file list that shows inside its clipping box: its twelve rows, and in a
    // short list the white below them.
    auto listPoint = [&] {
        // The list slides sideways in its clipping box, and the scroll value divided by 15 is the
        // shift in pixels. A value of 30 gives 2, so x lies between 4 and 202. The point may fall
        // below the last row, where indexAt gives row -1.
        const int shift = f.HScroll1.value() / 15;
        return QPoint(shift + r.uniform(2, 200), r.uniform(1, list->viewport()->height() - 1));
    };
    // Sends the whole sequence of a double click at one point. On the file list the first press
    // selects a row and the second opens whatever is under the pointer by then.
    auto doubleClick = [](QWidget* on, QPoint at) {
        QTest::mousePress(on, Qt::LeftButton, {}, at);
        QTest::mouseRelease(on, Qt::LeftButton, {}, at);
        QTest::mouseDClick(on, Qt::LeftButton, {}, at);
        QTest::mouseRelease(on, Qt::LeftButton, {}, at);
    };
    auto folderRow = [&]() -> QPoint {
        const int n = folders->model()->rowCount();
        // QTest takes a null point as the centre of the widget, so with an empty list the callers
        // press in the middle of the blank viewport.
        if (n == 0) return {};
        const QModelIndex item = folders->model()->index(r.uniform(0, n - 1), 0);
        // visualRect is in viewport coordinates, so a row scrolled out of view would give a point
        // outside the viewport. The scrolling is a side effect that callers get too.
        folders->scrollTo(item);  // as a person scrolls the list to the folder
        return folders->visualRect(item).center();
    };
    // Used before a press as well as after a choice, so that a menu left open is not mistaken for
    // one that the next press opened.
    auto closeMenu = [&] {
        if (QMenu* m = main->openMenu()) m->close();
        settle();
    };
    // The pop-up's items show the model's captions, check marks and states.
    auto checkMenu = [&](QMenu* m, Problems& p) {
        // A std::function, because the lambda calls itself for sub-menus and an auto variable
        // cannot be used in its own initialiser.
        std::function<void(tk::Menu&)> walk = [&](tk::Menu& item) {
            for (tk::Menu* i : item.items()) {
                if (i->isSeparator()) continue;
                // A heading with items below it is only walked through. Its items are compared,
                // but not its own caption or state.
                if (!i->items().empty()) {
                    walk(*i);
                    continue;
                }
                // Widget actions bear the names of the model's items, and findChild also searches
                // below the sub-menus. A missing action gives null, which the check reports as a
                // difference without reading it.
                auto* a = m->findChild<QAction*>(i->name());
                expect(p,
                       a && a->text() == shownText(i->caption()) &&
                           a->isChecked() == i->checked() && a->isEnabled() == i->enabled(),
                       "the pop-up's " + i->name().toStdString() + " differs from the model");
            }
        };
        walk(f.mnuMouse);
    };
    // Presses at a random point of the text and returns the open menu, or null. A menu must appear
    // exactly when the text took input and the button was the right one: a middle press, or a
    // right press under the about window, must open none. Callers have to handle null.
    auto popUp = [&](Qt::MouseButton b, Problems& p) -> QMenu* {
        const bool live = f.RichTB.takesInput();
        closeMenu();
        // uniform() needs its lower bound not above its upper one, so the margins of 5 require a
        // viewport at least 10 pixels wide and high.
        const QPoint at(r.uniform(5, text->viewport()->width() - 5),
                        r.uniform(5, text->viewport()->height() - 5));
        QTest::mousePress(text->viewport(), b, {}, at);
        QTest::mouseRelease(text->viewport(), b, {}, at);
        QMenu* m = main->openMenu();
        expect(p, (m != nullptr) == (live && b == Qt::RightButton),
               "the pop-up opened on the wrong press");
        if (m) checkMenu(m, p);
        return m;
    };
    // Drags between two random points. Nothing promises a selection: the points may fall on the
    // same character, or the text may take no input, so callers must accept an empty one.
    auto dragSelect = [&] {
        const QPoint from(r.uniform(2, text->viewport()->width() - 2),
                          r.uniform(2, text->viewport()->height() - 2));
        const QPoint to(r.uniform(2, text->viewport()->width() - 2),
                        r.uniform(2, text->viewport()->height() - 2));
        QTest::mousePress(text->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(text->viewport(), to);
        QTest::mouseRelease(text->viewport(), Qt::LeftButton, {}, to);
    };

    // Names must be unique, because the runner counts by name and the check at the end would not
    // notice an action hidden behind another's name. Exit is not in the table, since it would end
    // the run early.
    std::vector<Action> actions = {
        {"pick a drive with the keys", 3, On::Form1, normal,
         [&](Problems&) {
             activate(main);
             static const Qt::Key keys[] = {Qt::Key_Down, Qt::Key_Up, Qt::Key_Home, Qt::Key_End};
             QTest::keyClick(drives, keys[r.uniform(0, 3)]);
         }},
        {"click a folder", 2, On::Form1, normal,
         [&](Problems&) {
             activate(main);
             QTest::mouseClick(folders->viewport(), Qt::LeftButton, {}, folderRow());
         }},
        {"double-click a folder", 8, On::Form1, normal,
         [&](Problems&) {
             activate(main);
             doubleClick(folders->viewport(), folderRow());
         }},
        {"press on the folders", 1, On::Form1, normal,
         [&](Problems& p) {
             activate(main);
             const bool live = f.Dir1.takesInput();
             const Qt::MouseButton b = mouseButton();
             QTest::mousePress(folders->viewport(), b, {}, folderRow());
             // The release takes the default point, the centre of the viewport. Calling
             // folderRow() again would draw another folder and could scroll the list between press
             // and release.
             QTest::mouseRelease(folders->viewport(), b, {}, {});
             if (live && b == Qt::RightButton)
                 expect(p, f.HScroll2.value() == 3045, "a right press left Dir1 wide");
         }},
        {"click a file row", 10, On::Form1, normal,
         [&](Problems& p) {
             activate(main);
             const QPoint at = listPoint();
             // Row and live are read before the click, since the click itself may change what the
             // list shows or whether it takes input. A point below the last row gives -1, and then
             // no selection is expected.
             const int row = list->indexAt(at).row();
             const bool live = f.File1.takesInput();
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
             if (live && row >= 0) {
                 expect(p, f.File1.listIndex() == row,
                        "the click did not select row " + std::to_string(row));
                 checkSelection(w, p);
             }
         }},
        {"double-click a file row", 6, On::Form1, normal,
         [&](Problems& p) {
             activate(main);
             const QPoint at = listPoint();
             const int row = list->indexAt(at).row();
             const bool live = f.File1.takesInput();
             const int reads = watched->reads;
             // The choice is read before the click because it sets the expected number of reads:
             // one with Op_Fon(2), otherwise two. WatchedFileSystem counts failed reads too, so a
             // file that cannot be read does not lower the number.
             const bool twelve = f.Op_Fon(2).value();
             doubleClick(list->viewport(), at);
             if (live && row >= 0) {
                 expect(p, f.File1.listIndex() == row,
                        "the double click did not select row " + std::to_string(row));
                 expect(p, watched->reads - reads == (twelve ? 1 : 2),
                        std::to_string(watched->reads - reads) + " reads for one double click");
             }
         }},
        {"press on the file list", 2, On::Form1, normal,
         [&](Problems& p) {
             activate(main);
             const bool live = f.File1.takesInput();
             const int selected = f.File1.listIndex();
             // The left button is left out because it selects a row. These two must leave the
             // selection alone, whether or not the list takes input.
             const Qt::MouseButton b = r.chance(0.7) ? Qt::RightButton : Qt::MiddleButton;
             const QPoint at = listPoint();
             QTest::mousePress(list->viewport(), b, {}, at);
             QTest::mouseRelease(list->viewport(), b, {}, at);
             expect(p, f.File1.listIndex() == selected,
                    "a " + std::to_string(int(b)) + " press moved the selection");
             // A right press puts the slide back to 30, which listPoint turns into a shift of 2
             // pixels.
             if (live && b == Qt::RightButton)
                 expect(p, f.HScroll1.value() == 30, "a right press left the list slid");
         }},
        {"arrow keys on the file list", 2, On::Form1, normal,
         [&](Problems&) {
             activate(main);
             static const Qt::Key keys[] = {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_End,
                                            Qt::Key_Home};
             QTest::keyClick(list, keys[r.uniform(0, 4)]);
         }},
        {"press on the size label", 2, On::Form1, normal,
         [&](Problems&) {
             activate(main);
             QWidget* label = main->findChild<QWidget*>(u"La4_Saizu"_qs);
             const Qt::MouseButton b = mouseButton();
             QTest::mousePress(label, b);
             QTest::mouseRelease(label, b);
         }},
        {"drag over the text", 3, On::Form1, normal,
         [&](Problems&) {
             activate(main);
             dragSelect();
         }},
        {"select text", 1, On::Form1, normal,
         [&](Problems&) {
             // The size is a qsizetype while uniform() takes int, so it is capped at 2 to the
             // power of 30 before the cast. The length is drawn apart from the start and may reach
             // past the end: in a text of 100, start 95 with length 80.
             const auto n = static_cast<int>(std::min<qsizetype>(f.RichTB.text().size(), 1 << 30));
             f.RichTB.userSelect(r.uniform(0, n), r.uniform(0, 80));
         }},
        {"press on the text and choose", 8, On::Form1, normal,
         [&](Problems& p) {
             activate(main);
             // The right button comes up in 0.8 plus a third of the remaining 0.2, about 87
             // percent of cases. The other presses check that no menu opens.
             QMenu* m = popUp(r.chance(0.8) ? Qt::RightButton : mouseButton(), p);
             if (!m) return;
             switch (r.uniform(0, 2)) {
                 case 0: {  // the keys: down a few items, then Return
                     const int downs = r.uniform(1, 9);
                     for (int i = 0; i < downs; ++i) QTest::keyClick(m, Qt::Key_Down);
                     QAction* active = m->activeAction();
                     // Return on a heading would open its sub-menu instead of choosing something,
                     // so Escape is pressed there.
                     QTest::keyClick(m, active && active->menu() ? Qt::Key_Escape : Qt::Key_Return);
                     break;
                 }
                 case 1: {  // an item of the menu or its sub-menu, but exit
                     QList<QAction*> items;
                     // findChildren also reaches the sub-menu's actions. Actions without a name
                     // are not items of the model, and the exit item would end the program in the
                     // middle of the run.
                     for (QAction* a : m->findChildren<QAction*>())
                         if (!a->objectName().isEmpty() &&
                             a->objectName() != u"mnuMouse_Command_End"_qs)
                             items << a;
                     if (items.isEmpty()) break;
                     QAction* a = items[r.uniform(0, static_cast<int>(items.size()) - 1)];
                     if (a->isEnabled()) a->trigger();
                     break;
                 }
                 default:
                     QTest::keyClick(m, Qt::Key_Escape);
                     break;
             }
             // trigger() acts without going through the menu, which therefore stays open until it
             // is closed here.
             closeMenu();
         }},
        {"copy a dragged selection", 3, On::Form1, normal,
         [&](Problems& p) {
             activate(main);
             dragSelect();
             // Counted just before the menu opens, so that only this copy can make the difference
             // that expectCopied looks for.
             const qsizetype clips = clipboard.texts.size();
             QMenu* m = popUp(Qt::RightButton, p);
             if (!m) return;
             // Read after the right press, so it is the selection that the copy item will act on,
             // even if the press changed it.
             const QString selection = f.RichTB.selText();
             expect(p, selection == text->selectedText(),
                    "the view's selection is not the model's");
             // If text is selected but the item is disabled, nothing is triggered, and
             // expectCopied then reports the missing copy.
             if (QAction* copy = m->findChild<QAction*>(u"mnuMouse_Copy"_qs);
                 copy && copy->isEnabled())
                 copy->trigger();
             closeMenu();
             expectCopied(p, clipboard, clips, selection);
         }},
        {"click a scroll bar", 6, On::Form1, normal,
         [&](Problems&) {
             activate(main);
             // The vertical bar is listed twice, so it gets half of the clicks and each horizontal
             // bar a quarter.
             QScrollBar* bars[] = {vbar, vbar, hbar1, hbar2};
             QScrollBar* bar = bars[r.uniform(0, 3)];
             QTest::mouseClick(
                 bar, Qt::LeftButton, {},
                 QPoint(r.uniform(1, bar->width() - 2), r.uniform(1, bar->height() - 2)));
         }},
        {"scroll bar keys", 2, On::Form1, normal,
         [&](Problems&) {
             activate(main);
             QScrollBar* bars[] = {vbar, hbar1, hbar2};
             static const Qt::Key keys[] = {Qt::Key_Down, Qt::Key_Up,   Qt::Key_PageDown,
                                            Qt::Key_End,  Qt::Key_Home, Qt::Key_Right,
                                            Qt::Key_Left};
             QTest::keyClick(bars[r.uniform(0, 2)], keys[r.uniform(0, 6)]);
         }},
        {"find in the text", 3, On::Form1, normal,
         [&](Problems& p) {
             activate(main);
             // The focus may be in the help window or nowhere. The key then goes to the main
             // window, so that the shortcut is tried where it belongs.
             QWidget* at = QApplication::focusWidget();
             QTest::keyClick(at && at->window() == main ? at : main, Qt::Key_F,
                             Qt::ControlModifier);
             auto* field = text->findChild<QLineEdit*>(u"FindField"_qs);
             // The bar may be missing, or its field may exist without the focus. Either is
             // accepted only while the main form is disabled.
             if (!field || !field->hasFocus()) {
                 expect(p, !f.enabled(), "Ctrl+F did not open the find bar with its field focused");
                 return;
             }
             static const char* const queries[] = {"a", "log", "E", "x=", "00", "\\", "zzzz"};
             // Selecting everything first makes the typed query replace the one left from an
             // earlier search.
             field->selectAll();
             QTest::keyClicks(field, QString::fromLatin1(queries[r.uniform(0, 6)]));
             static const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_F3};
             // Zero to four further steps. With zero, the check below judges what typing alone has
             // found.
             for (int i = r.uniform(0, 4); i > 0; --i)
                 QTest::keyClick(field, keys[r.uniform(0, 1)],
                                 r.chance(0.3) ? Qt::ShiftModifier : Qt::NoModifier);
             if (r.chance(0.2)) QTest::keyClick(field, Qt::Key_C, Qt::AltModifier);
             const QString query = field->text();
             const QString count = text->findChild<QLabel*>(u"FindCount"_qs)->text();
             // Read after the possible Alt+C, so that the comparison follows the state the box has
             // now. With it off, the query E may have selected an e.
             const bool exact = text->findChild<QAbstractButton*>(u"FindCase"_qs)->isChecked();
             // When the label reports that nothing was found, the selection is not judged. With
             // any other label it must be as long as the query and equal to it.
             if (count != u"見つかりません"_qs)
                 expect(p,
                        f.RichTB.selText().compare(
                            query, exact ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0,
                        "the selection is not a match of the query");
             expect(p, f.RichTB.selText() == text->selectedText(),
                    "the view's selection is not the model's");
             QTest::keyClick(field, Qt::Key_Escape);
             expect(p, !field->isVisible() && text->hasFocus(), "Escape did not close the bar");
         }},
        {"go to a line", 2, On::Form1, normal,
         [&](Problems& p) {
             activate(main);
             QWidget* at = QApplication::focusWidget();
             QTest::keyClick(at && at->window() == main ? at : main, Qt::Key_G,
                             Qt::ControlModifier);
             auto* field = text->findChild<QLineEdit*>(u"GoToLineField"_qs);
             if (!field || !field->hasFocus()) {
                 expect(p, !f.enabled(), "Ctrl+G did not open the line field");
                 return;
             }
             field->selectAll();
             // The number may be larger than the text has lines. The check asks only that the
             // caret stands at the start of some line, not of which one.
             QTest::keyClicks(field, QString::number(r.uniform(1, 400)));
             QTest::keyClick(field, Qt::Key_Return);
             const qsizetype at2 = f.RichTB.selStart();
             // Position 0 has no character before it, so a line feed stands in for it and the
             // start of the text counts as a line start.
             const QChar before = at2 > 0 ? f.RichTB.text().at(at2 - 1) : QChar(u'\n');
             expect(p, f.RichTB.selLength() == 0 && (before == u'\n' || before == u'\r'),
                    "the caret is not at a line start");
             expect(p, !field->isVisible() && text->hasFocus(), "Enter did not close the bar");
         }},
        {"tab to the next control", 3, On::Form1, normal,
         [&](Problems&) {
             activate(main);
             QWidget* at = QApplication::focusWidget();
             QTest::keyClick(at && at->window() == main ? at : main,
                             r.chance(0.8) ? Qt::Key_Tab : Qt::Key_Backtab);
         }},
        {"click 開く", 5, On::Form1, normal,
         [&](Problems& p) {
             activate(main);
             const bool live = f.Command2.takesInput();
             const bool twelve = f.Op_Fon(2).value();
             const int reads = watched->reads;
             QTest::mouseClick(button("Command2"), Qt::LeftButton);
             if (live)
                 expect(p, watched->reads - reads == (twelve ? 1 : 2),
                        std::to_string(watched->reads - reads) + " reads for one open");
         }},
        {"click (*.*)", 3, On::Form1, normal,
         [&](Problems&) {
             activate(main);
             QTest::mouseClick(button("Command3"), Qt::LeftButton);
         }},
        {"click ヘルプ", 2, On::Form1, normal,
         [&](Problems& p) {
             activate(main);
             const bool live = f.Command4.takesInput();
             QTest::mouseClick(button("Command4"), Qt::LeftButton);
             if (live)
                 expect(p, program->form3IfLoaded() && program->form3IfLoaded()->visible(),
                        "no help window");
         }},
        {"click バージョン情報", 2, On::Form1, normal,
         [&](Problems& p) {
             activate(main);
             const bool live = f.Command5.takesInput();
             QTest::mouseClick(button("Command5"), Qt::LeftButton);
             if (live) expect(p, aboutOpen(), "no about window");
         }},
        {"click a font size", 4, On::Form1, normal,
         [&](Problems& p) {
             activate(main);
             const int i = r.uniform(0, 2);
             const bool live = f.Op_Fon(i).takesInput();
             QTest::mouseClick(options[i], Qt::LeftButton);
             // Options 0 to 2 give sizes 10 to 12, so Op_Fon(2) is the one the other actions call
             // twelve. Clicking the option already chosen must leave the same size.
             if (live) expect(p, f.RichTB.fontSize() == 10 + i, "the size did not change");
         }},
        {"minimise", 2, On::Form1, normal, [&](Problems&) { main->showMinimized(); }},
        {"restore", 3, On::Form1, always,
         [&](Problems& p) {
             main->showNormal();
             if (!aboutOpen())
                 expect(p, f.windowState() == tk::WindowState::Normal,
                        "the window did not restore");
         }},
        {"try to exit while the about window is open", 2, On::Form1, aboutOpen,
         [&](Problems&) {
             if (r.chance(0.5))
                 QTest::mouseClick(button("Command1"), Qt::LeftButton);
             else
                 main->close();
         }},
        {"OK on the about window", 10, On::Form2, aboutOpen,
         [&](Problems& p) {
             QWidget* about = binding->widgetOf(u"Form2"_qs);
             activate(about);
             // The button is looked up below the about window because the main window has a
             // Command1 as well.
             QTest::mouseClick(about->findChild<QAbstractButton*>(u"Command1"_qs), Qt::LeftButton);
             settle();
             expect(p, !aboutOpen(), "the about window stayed open");
         }},
        {"close the help window", 2, On::Form3,
         [&] {
             return normal() && program->form3IfLoaded() && program->form3IfLoaded()->visible();
         },
         [&](Problems& p) {
             QWidget* help = binding->widgetOf(u"Form3"_qs);
             // Read before closing, since afterwards the form may be gone and form3IfLoaded()
             // null.
             const bool live = program->form3IfLoaded()->enabled();
             activate(help);
             if (r.chance(0.5))
                 QTest::mouseClick(help->findChild<QAbstractButton*>(u"Command1"_qs),
                                   Qt::LeftButton);
             else
                 help->close();  // the close box
             settle();
             if (live) expect(p, !program->form3IfLoaded(), "the help window stayed");
         }},
        {"time passes", 6, On::Time, always,
         [&](Problems&) {
             const int ms = r.uniform(1, 2000);
             // The clock moves first and by the same amount, so a timer that advance() fires reads
             // the new time.
             clock.at = clock.at.addMSecs(ms);
             scheduler.advance(ms);
         }},
    };

    // What the widgets show is what the model holds.
    auto widgetsFollow = [&](Problems& p) {
        settle();
        // After the end the form and its widgets are gone, and the captured f and main must not be
        // used.
        if (program->ended()) return;
        const QString caption = shownText(f.caption());
        expect(p, main->windowTitle() == caption,
               "the window's title is '" + main->windowTitle().toStdString() + "'");
        expect(p, main->isMinimized() == (f.windowState() == tk::WindowState::Minimized),
               "the window's state differs");
        for (tk::Label* l :
             {&f.La1_Tai, &f.La2_Sun, &f.La3_Time, &f.La4_Saizu, &f.La5_Load, &f.La7_zen}) {
            // The text is read through the accessibility interface, so the check also covers the
            // name that a screen reader gets.
            const QString shown =
                QAccessible::queryAccessibleInterface(main->findChild<QWidget*>(l->name()))
                    ->text(QAccessible::Name);
            const QString caption = shownText(l->caption());  // a blank label has an empty name
            expect(p, shown == caption,
                   l->name().toStdString() + " shows '" + shown.toStdString() + "'");
        }
        // The view must share the model's string, not hold an equal copy, which also spares
        // comparing long texts. Two empty strings need not share their data, so that case is
        // allowed apart.
        expect(p,
               text->text().isSharedWith(f.RichTB.text()) ||
                   (text->text().isEmpty() && f.RichTB.text().isEmpty()),
               "the text view does not show the model's text");
        expect(p,
               text->selectionStart() == f.RichTB.selStart() &&
                   text->selectionLength() == f.RichTB.selLength(),
               "the text view's selection differs");
        expect(p, text->rightMargin() == f.RichTB.rightMargin(), "the text view's margin differs");
        for (int i = 0; i < 3; ++i)
            expect(p, options[i]->isChecked() == f.Op_Fon(i).value(),
                   "option " + std::to_string(i) + " differs");
        // A model bar may have its min above its max, which a QScrollBar cannot hold. For min 100
        // and max 0 the widget must run from 0 to 100, with the value unchanged and not mirrored.
        for (auto [bar, model] :
             {std::pair{vbar, &f.VScroll1}, {hbar1, &f.HScroll1}, {hbar2, &f.HScroll2}})
            expect(p,
                   bar->value() == model->value() &&
                       bar->minimum() == std::min(model->min(), model->max()) &&
                       bar->maximum() == std::max(model->min(), model->max()) &&
                       bar->isEnabled() == model->enabled(),
                   model->name().toStdString() + "'s widget differs");
        expect(p, list->model()->rowCount() == f.File1.listCount(),
               "the file list shows another count");
        const QModelIndex current = list->selectionModel()->currentIndex();
        // A view can have a current row with nothing selected, so the current index alone does not
        // show that the model's index is -1.
        const bool selected = !list->selectionModel()->selectedIndexes().isEmpty();
        expect(p,
               f.File1.listIndex() < 0 ? !selected
                                       : (selected && current.row() == f.File1.listIndex()),
               "the file list's selection differs");
        if (f.File1.listCount() > 0)
            expect(p,
                   list->model()->index(0, 0).data().toString() ==
                       platform::displayText(f.File1.entries().front()),
                   "the file list's first row differs");
        expect(p, folders->model()->rowCount() == static_cast<int>(f.Dir1.entries().size()),
               "the folder list shows another count");
        expect(p,
               drives->count() == f.Drive1.drives().size() &&
                   drives->currentIndex() == f.Drive1.listIndex(),
               "the drive list differs");
        // The about widget may exist while hidden, so its visibility is compared. The help widget
        // must exist exactly while its form is loaded.
        QWidget* about = binding->widgetOf(u"Form2"_qs);
        expect(p, (about && about->isVisible()) == aboutOpen(),
               "the about window's widget differs");
        QWidget* help = binding->widgetOf(u"Form3"_qs);
        Form3* helpModel = program->form3IfLoaded();
        expect(p, (help != nullptr) == (helpModel != nullptr), "the help window's widget differs");
        // While the main window is minimised only the existence of the help window is compared,
        // not whether it is visible.
        if (help && helpModel && !main->isMinimized())
            expect(p, help->isVisible() == helpModel->visible(),
                   "the help window's widget differs");
    };

    QSet<QString> shownFolders;
    int withAbout = 0;
    auto followAndTally = [&](Problems& p) {
        widgetsFollow(p);
        // widgetsFollow returns normally when the program has ended, so the test is needed again
        // before f is read.
        if (program->ended()) return;
        shownFolders.insert(f.Dir1.path());
        withAbout += aboutOpen() ? 1 : 0;
    };
    const int count = countOr(1000);
    ASSERT_TRUE(r.run(actions, count, followAndTally))
        << "reproduce with PELORA_SOAK_SEED=" << r.seed();

    // Exit needs a main window that is restored and enabled. widgetsFollow is passed here instead
    // of followAndTally, so these closing steps do not add to the tallies.
    ASSERT_TRUE(backToWhereAPersonCanExit(r, actions, widgetsFollow));
    // QPointer turns null when the widget is destroyed, which the raw pointer main cannot show.
    QPointer<QWidget> window = main;
    Action exit{"exit",
                1,
                On::Form1,
                always,
                [&](Problems& p) {
                    activate(main);
                    if (r.chance(0.5)) {
                        QTest::mouseClick(button("Command1"), Qt::LeftButton);
                    } else if (QMenu* m = popUp(Qt::RightButton, p)) {
                        m->findChild<QAction*>(u"mnuMouse_Command_End"_qs)->trigger();
                    }
                    // The windows may be waiting for deferred deletion, so it must be delivered
                    // before window is tested for null.
                    settle();
                    expect(p, program->ended() && window.isNull(),
                           "the program did not end with its windows");
                },
                true};
    // No further check is passed, as no widgets are left to compare with the model.
    ASSERT_TRUE(r.step(exit, {}));
    // What a thousand actions must have got to, or the run proves nothing about it.
    for (const Action& a : actions) EXPECT_GT(r.ran().count(a.name), 0u) << "never ran: " << a.name;
    EXPECT_GT(watched->reads - watched->failedReads, 0) << "no file was ever shown";
    // The folder shown at the start usually accounts for one entry, so two are needed to show that
    // the list moved.
    EXPECT_GT(shownFolders.size(), 1) << "the folder list never moved";
    EXPECT_GT(withAbout, 0);
    std::cout << "widget soak: " << r.done() << " actions from seed " << r.seed() << ", "
              << r.mutations() << " changes to the files, " << watched->reads << " reads ("
              << watched->failedReads << " failed), " << messages.shown.size() << " messages, "
              << clipboard.texts.size() << " copies; " << shownFolders.size() << " folders shown, "
              << withAbout << " actions with the about window open\n";
}

}  // namespace
}  // namespace pelora::test::soak
