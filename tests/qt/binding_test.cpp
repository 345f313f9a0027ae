// The real widgets of the main window: built from the design, and a person's actions on them
// reaching the model's handlers.
#include <sys/stat.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <string>

#include "program_fixture.h"
#include "qt/services.h"
#include "qt/style.h"
#include "qt/textview/text_view.h"
#include "shell/version.h"
#include "shown_program.h"

namespace pelora::test {
namespace {

using qt::px;

// What a screen reader hears as the widget's name, and as its description.
QString spoken(QWidget* w, QAccessible::Text t = QAccessible::Name) {
    QAccessibleInterface* a = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    return a ? a->text(t) : QString();
}
QString described(QWidget* w) { return spoken(w, QAccessible::Description); }

class BindingTest : public ShownProgramTest {
  protected:
    QString logs(int n) {
        for (int i = 0; i < n; ++i)
            dir.write(QStringLiteral("logs/%1.log").arg(i, 2, 10, QChar(u'0')), "x");
        return dir.file(u"logs"_qs);
    }
};

TEST_F(BindingTest, EveryControlHasAWidgetWithTheDesignsPlaceAndName) {
    Form1& f = shown();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->windowTitle(), u"Pelora  ( 強制改行 → OFF )"_qs);
    EXPECT_EQ(main->size(), QSize(725, 520));
    for (tk::Control* c : f.controls()) {
        if (c->kind() == tk::ControlKind::Timer || c->kind() == tk::ControlKind::Line) continue;
        SCOPED_TRACE(c->name().toStdString());
        QWidget* w = binding->widgetOf(f)->widgetOf(*c);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), c->name());
        EXPECT_EQ(w->geometry(),
                  QRect(px(c->left()), px(c->top()), px(c->width()), px(c->height())));
    }
}

// Every control's caption and font as its design says: the start-up test holds the shown main
// window against its design. Here what is read and drawn of them.
TEST_F(BindingTest, CaptionsAndFontsAreThoseOfTheDesign) {
    shown();
    EXPECT_TRUE(widget<QAbstractButton>(u"Op_Fon(2)"_qs)->isChecked());
    EXPECT_EQ(spoken(widget(u"La1_Tai"_qs)),
              QString(28, u' ') + u"Ｐｅｌｏｒａ   Version " PELORA_VERSION ""_qs);
    EXPECT_EQ(spoken(widget(u"La7_zen"_qs)), u"全ファイル表示"_qs);
    // The Japanese faces fall back to installed faces that have the glyphs.
    const QFont font = widget(u"La6_Fonsiz"_qs)->font();
    EXPECT_EQ(font.pixelSize(), 15);
    EXPECT_TRUE(QFontMetrics(font).inFontUcs4(U'フ'));
}

TEST_F(BindingTest, TheTabKeyFollowsTheDesignsFocusOrder) {
    Form1& f = shown(logs(20));  // enough entries to enable VScroll1
    ASSERT_TRUE(f.VScroll1.enabled());
    const char* order[] = {"Drive1",   "Dir1",     "File1",    "HScroll2",  "HScroll1",
                           "Command2", "Command4", "Command5", "Op_Fon(2)", "Command3",
                           "Command1", "RichTB",   "VScroll1", "Picture1",  "Drive1"};
    // The control a focused widget belongs to: it or its nearest named ancestor in the window.
    auto focusedControl = [&] {
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (f.control(w->objectName())) return w->objectName();
        return QString();
    };
    EXPECT_EQ(focusedControl(), u"Drive1"_qs);
    for (size_t i = 1; i < std::size(order); ++i) {
        SCOPED_TRACE(order[i]);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(focusedControl(), QString::fromLatin1(order[i]));
    }
    EXPECT_EQ(f.focused(), &f.Drive1);
}

TEST_F(BindingTest, TheFileListShowsTheModelsEntriesTwelveRowsHigh) {
    Form1& f = shown(logs(20));
    auto* list = widget<QListView>(u"File1"_qs);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->model()->rowCount(), 20);
    EXPECT_EQ(list->model()->index(3, 0).data().toString(), f.File1.entries().at(3));
    EXPECT_EQ(list->visualRect(list->model()->index(0, 0)).height(), 16);
}

TEST_F(BindingTest, ClickingARowSelectsAndDoubleClickingOpens) {
    dir.write(u"logs/jp.log"_qs, "\x93\xfa\x96\x7b");
    Form1& f = shown(dir.file(u"logs"_qs));
    auto* list = widget<QListView>(u"File1"_qs);
    const QRect row = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(f.File1.listIndex(), 0);
    EXPECT_EQ(f.La5_Load.caption(), u"Open?"_qs);
    EXPECT_EQ(spoken(widget(u"La1_Tai"_qs)), dir.file(u"logs/jp.log"_qs));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
    auto* text = widget<qt::TextView>(u"RichTB"_qs);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QString::fromUtf8("日本"));
}

TEST_F(BindingTest, CodePage932NamesShowDecodedInTheListsAndThePath) {
    // テスト.txt in a folder named 資料, both in code page 932 bytes as a Windows share keeps them.
    const QString folder =
        dir.path() + u'/' + platform::decodeFileName(std::string("\x8E\x91\x97\xBF"));
    ASSERT_EQ(::mkdir(platform::encodeFileName(folder).c_str(), 0755), 0);
    dir.write(folder.mid(dir.path().size() + 1) + u'/' +
                  platform::decodeFileName(std::string("\x83\x65\x83\x58\x83\x67.txt")),
              "\x93\xfa\x96\x7b");
    Form1& f = shown(folder);
    auto* list = widget<QListView>(u"File1"_qs);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), u"テスト.txt"_qs);
    auto* folders = widget<QListView>(u"Dir1"_qs);
    ASSERT_NE(folders, nullptr);
    ASSERT_GE(f.Dir1.listIndex(), 0);
    EXPECT_EQ(folders->model()->index(f.Dir1.listIndex(), 0).data().toString(), u"資料"_qs);

    const QRect row = list->visualRect(list->model()->index(0, 0));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(spoken(widget(u"La1_Tai"_qs)), dir.path() + u"/資料/テスト.txt"_qs);
    EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
    EXPECT_EQ(widget<qt::TextView>(u"RichTB"_qs)->text(), QString::fromUtf8("日本"));
}

TEST_F(BindingTest, AfterAReadTheStatusTellsTheEncodingOnHoverAndToAssistiveTechnology) {
    dir.write(u"logs/utf8.log"_qs, u"ログ\n"_qs.toUtf8());
    Form1& f = shown(dir.file(u"logs"_qs));
    auto* list = widget<QListView>(u"File1"_qs);
    QWidget* status = widget(u"La5_Load"_qs);
    ASSERT_NE(status, nullptr);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->visualRect(list->model()->index(0, 0)).center());
    ASSERT_EQ(f.La5_Load.caption(), u"OK !"_qs);
    EXPECT_EQ(widget<qt::TextView>(u"RichTB"_qs)->text(), u"ログ\n"_qs);
    EXPECT_EQ(status->toolTip(), u"文字コード: UTF-8"_qs);
    EXPECT_EQ(described(status), u"文字コード: UTF-8"_qs);
    EXPECT_EQ(spoken(status), u"OK !"_qs);
}

TEST_F(BindingTest, ALabelsToolTipIsShownAndIsItsAccessibleDescription) {
    Form1& f = shown();
    QWidget* label = widget(u"La5_Load"_qs);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->toolTip().isEmpty());
    EXPECT_EQ(described(label), QString());  // none without a tool tip
    f.La5_Load.setToolTip(u"文字コード: UTF-8"_qs);
    EXPECT_EQ(label->toolTip(), u"文字コード: UTF-8"_qs);
    EXPECT_EQ(described(label), u"文字コード: UTF-8"_qs);
    EXPECT_EQ(spoken(label), u"Open"_qs);  // the caption is still its name
    f.La5_Load.setToolTip(QString());
    EXPECT_TRUE(label->toolTip().isEmpty());
    EXPECT_EQ(described(label), QString());  // none without a tool tip
}

TEST_F(BindingTest, ARightPressOnTheListOnlyResetsTheSlide) {
    Form1& f = shown(logs(3));
    f.HScroll1.setValue(900);
    auto* list = widget<QListView>(u"File1"_qs);
    EXPECT_EQ(list->x(), -60);
    const QRect row = list->visualRect(list->model()->index(1, 0));
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, row.center());
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, row.center());
    EXPECT_EQ(f.File1.listIndex(), -1);
    EXPECT_EQ(f.HScroll1.value(), 30);
    EXPECT_EQ(list->x(), -2);
}

TEST_F(BindingTest, ArrowKeysSelectAsAClickDoes) {
    Form1& f = shown(logs(3));
    auto* list = widget<QListView>(u"File1"_qs);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(f.File1.listIndex(), 1);
    EXPECT_EQ(program->module().CurrentPath, dir.file(u"logs/01.log"_qs));
}

TEST_F(BindingTest, AClickedScrollBarTakesTheFocusAndStartsTheSync) {
    Form1& f = shown(logs(30));
    ASSERT_TRUE(f.VScroll1.enabled());
    auto* bar = widget<QScrollBar>(u"VScroll1"_qs);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 20));
    EXPECT_TRUE(bar->hasFocus());
    EXPECT_TRUE(f.Time2.running());
    EXPECT_GT(f.VScroll1.value(), 0);
    scheduler.advance(10);
    EXPECT_EQ(f.File1.topIndex(), f.VScroll1.value());
    EXPECT_EQ(widget<QListView>(u"File1"_qs)->verticalScrollBar()->value(), f.VScroll1.value());
}

TEST_F(BindingTest, ARightPressOnTheTextOpensTheMenuAndCopyReachesTheClipboard) {
    qt::QtClipboard realClipboard;
    program = std::make_unique<Pelora>(Program::Services{scheduler, *files, screen, beeper,
                                                         messages, realClipboard, clock, location});
    dir.write(u"logs/jp.log"_qs, "abc\x93\xfa\x96\x7b");
    Form1& f = shown(dir.file(u"logs"_qs));
    f.File1.userDoubleClick(0);
    auto* text = widget<qt::TextView>(u"RichTB"_qs);
    f.RichTB.userSelect(2, 3);
    EXPECT_EQ(text->selectionStart(), 2);
    QTest::mousePress(text->viewport(), Qt::RightButton, {}, QPoint(20, 20));
    QMenu* menu = main->openMenu();  // open on the press, before any release
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    // The separator line above コピー is drawn: not collapsed away as a leading one, nor
    // under the menu's frame.
    ASSERT_FALSE(menu->actions().empty());
    EXPECT_TRUE(menu->actions().front()->isSeparator());
    const QRect line = menu->actionGeometry(menu->actions().front());
    EXPECT_GT(line.height(), 0);
    EXPECT_GT(line.top(), menu->style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, menu));
    EXPECT_LT(line.top(),
              menu->actionGeometry(menu->findChild<QAction*>(u"mnuMouse_Copy"_qs)).top());
    QAction* copy = menu->findChild<QAction*>(u"mnuMouse_Copy"_qs);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("c日本"));
    menu->close();
    QTest::mouseRelease(text->viewport(), Qt::RightButton, {}, QPoint(20, 20));
    binding.reset();
}

TEST_F(BindingTest, TheRealMessageBoxShowsTextTitleAndIcon) {
    qt::QtMessageBoxes boxes;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The box is modal: read it and press OK from inside its own event loop.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->button(QMessageBox::Ok)->click();
        }
    });
    EXPECT_EQ(boxes.show(u"デバイスの準備ができていません。"_qs, 48, u"デバイスへのアクセス"_qs),
              1);
    EXPECT_EQ(title, u"デバイスへのアクセス"_qs);
    EXPECT_EQ(text, u"デバイスの準備ができていません。"_qs);
    EXPECT_EQ(icon, QMessageBox::Warning);
}

TEST_F(BindingTest, ModelChangesShowWithoutEchoingBackAsActions) {
    Form1& f = shown(logs(15));
    int clicks = 0;
    f.Op_Fon.Click = [&](int) { ++clicks; };
    f.Op_Fon0.setValue(true);
    EXPECT_TRUE(widget<QAbstractButton>(u"Op_Fon(0)"_qs)->isChecked());
    EXPECT_FALSE(widget<QAbstractButton>(u"Op_Fon(2)"_qs)->isChecked());
    EXPECT_EQ(clicks, 1);
    f.La5_Load.setCaption(u"エラー"_qs);
    EXPECT_EQ(spoken(widget(u"La5_Load"_qs)), u"エラー"_qs);
    int changes = 0;
    f.HScroll2.Change = [&] { ++changes; };
    f.HScroll2.setValue(4000);
    EXPECT_EQ(widget<QScrollBar>(u"HScroll2"_qs)->value(), 4000);
    EXPECT_EQ(changes, 1);
}

TEST_F(BindingTest, MinimisingTheWidgetRunsTheModelsResize) {
    Form1& f = shown();
    const QString normal = main->windowTitle();
    main->showMinimized();
    EXPECT_EQ(f.windowState(), tk::WindowState::Minimized);
    // Resize ran and the title shows its caption (the captions' texts are checked at start-up).
    EXPECT_EQ(f.caption(), Form1::captionFor(tk::WindowState::Minimized, false));
    EXPECT_EQ(main->windowTitle(), f.caption());
    main->showNormal();
    EXPECT_EQ(f.windowState(), tk::WindowState::Normal);
    EXPECT_EQ(main->windowTitle(), normal);
}

TEST_F(BindingTest, ADisabledWindowKeepsItsLookButDropsInput) {
    Form1& f = shown();
    f.setEnabled(false);
    auto* exit = widget<QAbstractButton>(u"Command1"_qs);
    EXPECT_TRUE(exit->isEnabled());  // drawn as it was
    QTest::mouseClick(exit, Qt::LeftButton);
    QTest::keyClick(widget(u"Drive1"_qs), Qt::Key_Down);
    EXPECT_FALSE(program->ended());
    f.setEnabled(true);
    QTest::mouseClick(exit, Qt::LeftButton);
    EXPECT_TRUE(program->ended());
}

TEST_F(BindingTest, TheContextMenuKeyOpensThePopupOverTheText) {
    shown();
    auto* text = widget<qt::TextView>(u"RichTB"_qs);
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Menu);
    QMenu* menu = main->openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(text->rect().contains(text->mapFromGlobal(menu->pos())));
    menu->close();
}

TEST_F(BindingTest, ArrowKeysMoveThroughTheSizeOptions) {
    Form1& f = shown();
    auto* twelve = widget<QAbstractButton>(u"Op_Fon(2)"_qs);
    twelve->setFocus();
    QTest::keyClick(twelve, Qt::Key_Down);  // wraps to the first of the group
    EXPECT_EQ(f.Op_Fon.selectedIndex(), 0);
    EXPECT_EQ(f.RichTB.fontSize(), 10);
    EXPECT_TRUE(widget(u"Op_Fon(0)"_qs)->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(f.Op_Fon.selectedIndex(), 2);
}

TEST_F(BindingTest, TheTextAreaFollowsTheWrapAndTheFontSize) {
    dir.write(u"logs/a.log"_qs, "x");
    Form1& f = shown(dir.file(u"logs"_qs));
    auto* text = widget<qt::TextView>(u"RichTB"_qs);
    EXPECT_DOUBLE_EQ(text->rightMargin(), 40320);
    f.mnuMouse_Return.userPick();
    EXPECT_DOUBLE_EQ(text->rightMargin(), 10005.2);
    f.File1.userSelect(0);
    const double twelve = text->cellWidth();
    f.Op_Fon0.userClick();
    EXPECT_EQ(text->font().pointSize(), 10);
    EXPECT_LT(text->cellWidth(), twelve);
    EXPECT_DOUBLE_EQ(text->rightMargin(), 10005.2);  // a size choice keeps the wrap
}

TEST_F(BindingTest, ExitClosesTheWidgets) {
    Form1& f = shown();
    QPointer<QWidget> w = main;
    QTest::mouseClick(widget<QAbstractButton>(u"Command1"_qs), Qt::LeftButton);
    (void)f;
    EXPECT_TRUE(program->ended());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

TEST_F(BindingTest, TheSizeOptionsTakeClicksAndReportExtentsOverTheirWholeDesignBox) {
    Form1& f = shown();
    struct Case {
        const char* name;
        int index;
        QSize design;
    };
    const Case options[] = {
        {"Op_Fon(0)", 0, {93, 13}},
        {"Op_Fon(1)", 1, {93, 13}},
        {"Op_Fon(2)", 2, {93, 12}},
    };
    for (const Case& c : options) {
        SCOPED_TRACE(c.name);
        auto* b = widget<QAbstractButton>(QString::fromLatin1(c.name));
        ASSERT_NE(b, nullptr);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->rect().size(), c.design);
        EXPECT_EQ(a->rect().topLeft(), b->mapToGlobal(QPoint(0, 0)));
        // Past the end of the caption, still inside the box.
        QTest::mouseClick(b, Qt::LeftButton, {},
                          QPoint(c.design.width() - 2, c.design.height() / 2));
        EXPECT_EQ(f.Op_Fon.selectedIndex(), c.index);
    }
}

TEST_F(BindingTest, ReturnPressesTheFocusedButton) {
    Form1& f = shown();
    f.Command5.userClick();
    qt::WindowWidget* about = binding->widgetOf(u"Form2"_qs);
    ASSERT_NE(about, nullptr);
    auto* ok = about->findChild<QAbstractButton*>(u"Command1"_qs);
    ASSERT_NE(ok, nullptr);
    QApplication::setActiveWindow(about);
    ASSERT_TRUE(ok->hasFocus());
    QTest::keyClick(ok, Qt::Key_Return);
    EXPECT_EQ(program->find(u"Form2"_qs), nullptr);
    EXPECT_TRUE(f.enabled());
    // The keypad's Enter as well, on the main window's help button.
    QApplication::setActiveWindow(main);
    auto* help = widget<QAbstractButton>(u"Command4"_qs);
    help->setFocus();
    QTest::keyClick(help, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_NE(program->find(u"Form3"_qs), nullptr);
    EXPECT_TRUE(program->find(u"Form3"_qs)->visible());
}

// The about window is kept above the main window; the help window is a window of its own beside
// it, which the main window can cover.
TEST_F(BindingTest, TheAboutWindowIsTransientForTheMainWindowTheHelpWindowIsNot) {
    Form1& f = shown();
    f.Command4.userClick();
    f.Command5.userClick();
    struct Case {
        const char* name;
        bool transient;
        Qt::WindowType type;
    };
    // The about window stays a taskbar window of its own.
    const Case cases[] = {{"Form2", true, Qt::Dialog}, {"Form3", false, Qt::Window}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qt::WindowWidget* w = binding->widgetOf(QString::fromLatin1(c.name));
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->windowHandle(), nullptr);
        EXPECT_EQ(w->windowHandle()->transientParent(),
                  c.transient ? main->windowHandle() : nullptr);
        EXPECT_EQ(w->windowType(), c.type);
    }
    // The help window keeps its tool window's title bar: a close box and nothing to resize with.
    const Qt::WindowFlags help = binding->widgetOf(u"Form3"_qs)->windowFlags();
    EXPECT_TRUE(help & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(help & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
}

// Frame1 lies over the text area's last 3 pixels: it hides the area's border there, opaque, and
// the area's scroll bars and text end above it, whole: the lowest of them just above the frame.
TEST_F(BindingTest, TheLowerFrameCoversOnlyTheTextAreasBorder) {
    struct Case {
        const char* name;
        int lineLength;
        bool wrap;    // the forced wrap switched on once the file is shown
        bool across;  // the horizontal bar shows
    };
    const Case cases[] = {{"long lines", 300, false, true},
                          {"short lines", 10, false, false},
                          {"long lines, then the wrap on", 300, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray text;
        for (int i = 0; i < 200; ++i) text += QByteArray(c.lineLength, 'x') + "\r\n";
        Form1& f = opened(text);
        if (c.wrap) f.mnuMouse_Return.userPick();
        QWidget* frame = widget(u"Frame1"_qs);
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(view, nullptr);
        main->show();
        QApplication::processEvents();
        const int frameTop = frame->geometry().top();
        ASSERT_LT(frameTop, view->geometry().bottom()) << "the design has the frame over the area";
        auto onWindow = [&](QWidget* w) { return QRect(w->mapTo(main, QPoint(0, 0)), w->size()); };
        QScrollBar* across = view->horizontalScrollBar();
        QScrollBar* down = view->verticalScrollBar();
        ASSERT_EQ(across->isVisible(), c.across);
        ASSERT_TRUE(down->isVisible());
        QWidget* lowest = c.across ? static_cast<QWidget*>(across) : down;
        EXPECT_EQ(onWindow(lowest).bottom(), frameTop - 1);
        if (c.across) {
            EXPECT_LT(onWindow(down).bottom(), onWindow(across).top());
        }
        EXPECT_LT(onWindow(view->viewport()).bottom(),
                  c.across ? onWindow(across).top() : frameTop);
        // Inside the frame's top edge, below its two etched lines, nothing of the area shows:
        // the row is the frame's own colour across its width (the area's border was a black
        // line there).
        const QImage shot = main->grab().toImage();
        const QRgb ground = frame->palette().window().color().rgb();
        int other = 0;
        for (int x = frame->geometry().left() + 2; x < frame->geometry().right() - 2; ++x)
            other += shot.pixel(x, frameTop + 2) != ground;
        EXPECT_EQ(other, 0);
        binding.reset();
        remake();
    }
}

// A disabled scroll bar has nothing to move, so it shows no thumb: its track is one colour down
// the middle. Enabled with a range, the thumb shows.
TEST_F(BindingTest, TheDisabledFileListScrollBarDrawsNoThumb) {
    Form1& f = shown(logs(40));
    f.Dir1.setPath(dir.path());
    f.Dir1.setPath(dir.file(u"logs"_qs));
    auto* bar = widget<QScrollBar>(u"VScroll1"_qs);
    ASSERT_NE(bar, nullptr);
    // Colours down the middle of the track, between the arrow buttons.
    auto trackColours = [&] {
        const QImage image = bar->grab().toImage();
        const int arrow = bar->width();
        QSet<QRgb> colours;
        for (int y = arrow + 2; y < image.height() - arrow - 2; ++y)
            colours.insert(image.pixel(image.width() / 2, y));
        return colours.size();
    };
    ASSERT_TRUE(f.VScroll1.enabled());
    EXPECT_GT(trackColours(), 1) << "the thumb shows on the enabled bar";
    f.Dir1.setPath(dir.path());  // a folder of no logs: the bar is disabled
    ASSERT_FALSE(f.VScroll1.enabled());
    ASSERT_FALSE(bar->isEnabled());
    EXPECT_EQ(trackColours(), 1);
}

TEST_F(BindingTest, ATimeStampTooWideForItsLabelShowsWholeOnOneLine) {
    Form1& f = shown();
    f.La4_Saizu.setCaption(u"2024/07/08 15:07:09"_qs);
    QWidget* label = widget(u"La4_Saizu"_qs);
    ASSERT_NE(label, nullptr);
    ASSERT_GT(label->fontMetrics().horizontalAdvance(f.La4_Saizu.caption()), label->width() - 4);
    // Where the text is drawn: columns and rows inside the border that differ from the white.
    const QImage image = label->grab().toImage();
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = 2; x < image.width() - 2; ++x)
            if (qGray(image.pixel(x, y)) < 160) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    // Broken at its space, only the date would show, centred: both ends of the box stay blank.
    EXPECT_LT(left, 8);
    EXPECT_GT(right, image.width() - 9);
    EXPECT_LT(bottom - top, label->fontMetrics().height());
}

}  // namespace
}  // namespace pelora::test
