// The help window: its design, its lifecycle from start-up to exit, and how it follows the main
// window's state.
#include <QFile>

#include "dialogs_fixture.h"

namespace pelora::test {
namespace {

using tk::WindowState;

// Adds nothing to DialogsTest; the derived name gives these tests a suite of their own.
class HelpWindowTest : public DialogsTest {};

TEST_F(HelpWindowTest, IsBuiltAsDesigned) {
    start();
    // help() returns null while Form3 is not loaded, so this stops the test before the dereference
    // below. Nothing has opened the window yet: reaching the main window is enough to load it.
    ASSERT_NE(help(), nullptr);
    Form3& h = *help();
    qt::WindowWidget shown(h, nullptr);
    expectBuiltAsDesigned(h, shown);
    // The frame of a fixed tool window adds to the client area.
    EXPECT_FLOAT_EQ(h.width(), h.clientWidth() + screen.tool.width);
    EXPECT_FLOAT_EQ(h.height(), h.clientHeight() + screen.tool.height);
    // The title begins with a space, and the comparison includes it.
    EXPECT_EQ(shown.windowTitle(), u" Pelora 操作説明"_qs);
    EXPECT_EQ(h.Command1.caption(), u"閉じる"_qs);
    EXPECT_EQ(h.Command1.font(), h.font);
    // The button lies over the picture's top right corner (480 pixels wide).
    EXPECT_LT(h.Command1.left(), 480 * 15);
    // Positions are in twips, 15 to the pixel here. The picture's right edge is at 480 * 15 =
    // 7200, so the button must start left of 7200 and end right of 470 * 15 = 7050, no more than
    // 10 pixels short of that edge.
    EXPECT_GT(h.Command1.left() + h.Command1.width(), 470 * 15);
}

// What a screen reader reads of the picture is what the picture says: the text its generator
// wrote while drawing it.
TEST_F(HelpWindowTest, ThePicturesTextIsWhatThePictureSays) {
    start();
    ASSERT_NE(help(), nullptr);
    QFile drawn(QStringLiteral(PELORA_HELP_TEXT));
    ASSERT_TRUE(drawn.open(QIODevice::ReadOnly));
    const QString said = QString::fromUtf8(drawn.readAll());
    // The file ends with one line feed that pictureText does not carry, so it is added before
    // comparing.
    EXPECT_EQ(help()->pictureText + u'\n', said);
    // What was added to the program is in it, and no document a Japanese reader cannot read.
    for (const QString& key :
         {u"Ctrl+F"_qs, u"Ctrl+G"_qs, u"F を押すと"_qs, u"Tab"_qs, u"Shift+F10"_qs})
        EXPECT_TRUE(said.contains(key)) << key.toStdString();
    EXPECT_FALSE(said.contains(u"README"_qs));
}

TEST_F(HelpWindowTest, ExistsHiddenAndCentredFromTheMainWindowsFirstShowing) {
    // Set before start(), because the splash window is created in there and would otherwise be
    // missing from the log. The fixture's own start() is not used: it runs on to the main window,
    // and this test has to look before that.
    program->setObserver(&log);
    program->start();
    EXPECT_EQ(help(), nullptr);
    scheduler.advance(500);
    ASSERT_NE(help(), nullptr);
    EXPECT_FALSE(help()->visible());
    EXPECT_EQ(help()->windowState(), WindowState::Normal);
    EXPECT_FLOAT_EQ(help()->top(), centredTop(*help()));
    EXPECT_FLOAT_EQ(help()->left(), centredLeft(*help()));
    // The order matters: the help window is created after the main one, with no request from the
    // person.
    EXPECT_EQ(log.created, (QStringList{u"Splash"_qs, u"Form1"_qs, u"Form3"_qs}));
}

TEST_F(HelpWindowTest, HelpButtonAndMenuItemShowTheHiddenWindowWhereItsLoadPlacedIt) {
    for (const Opener& o : kHelpOpeners) {
        SCOPED_TRACE(o.name);
        // Destroys the previous row's program and empties the log. Window references from an
        // earlier row are dead after this, so each row fetches its own.
        restart();
        Form1& f = start();
        Form3* hidden = help();
        ASSERT_NE(hidden, nullptr);
        const tk::Twips top = hidden->top(), left = hidden->left();

        o.open(f);
        EXPECT_EQ(help(), hidden);
        EXPECT_TRUE(hidden->visible());
        EXPECT_FLOAT_EQ(hidden->top(), top);
        EXPECT_FLOAT_EQ(hidden->left(), left);
        EXPECT_EQ(hidden->focused(), &hidden->Command1);
        // The same address alone would not prove that the window was kept, since a new one could
        // be allocated where the old one was. One creation in the log settles it.
        EXPECT_EQ(log.created.count(u"Form3"_qs), 1);
        // The help window is not modal: the main window still takes input beside it.
        EXPECT_TRUE(f.enabled());
    }
}

TEST_F(HelpWindowTest, OpeningAShownWindowBringsItToTheFrontWithoutASecondOne) {
    Form1& f = start();
    // This first click shows the hidden window. The observer is attached afterwards, so the count
    // covers just the openings of a window already shown: 1 after the button, 2 after the menu
    // item.
    f.Command4.userClick();
    Form3* shown = help();
    ASSERT_NE(shown, nullptr);
    FrontLog front;
    shown->setObserver(&front);
    int expected = 0;
    for (const Opener& o : kHelpOpeners) {
        SCOPED_TRACE(o.name);
        o.open(f);
        EXPECT_EQ(front.fronts, ++expected);
        EXPECT_EQ(help(), shown);
        EXPECT_TRUE(shown->visible());
    }
    // front is a local and is gone when the test body returns, while the window lives until the
    // fixture releases the program. Left attached, the window would hold a dangling observer.
    shown->setObserver(nullptr);
    EXPECT_EQ(log.created.count(u"Form3"_qs), 1);
    // The main window and the help window; the splash is already destroyed.
    EXPECT_EQ(program->windows().size(), 2u);
}

// The person's ways to close a shown help window.
struct Closer {
    const char* name;
    std::function<void(Form3&)> close;
};
const Closer kHelpClosers[] = {
    {"close button", [](Form3& h) { h.Command1.userClick(); }},
    {"close box", [](Form3& h) { h.userClose(); }},
};

TEST_F(HelpWindowTest, CloseButtonAndCloseBoxDestroyTheWindowAndLeaveTheMainOne) {
    for (const Closer& c : kHelpClosers) {
        SCOPED_TRACE(c.name);
        restart();
        Form1& f = start();
        f.Command4.userClick();
        ASSERT_NE(help(), nullptr);
        // The window is destroyed in this call, so help() is asked again below and no pointer to
        // it is kept.
        c.close(*help());
        EXPECT_EQ(help(), nullptr);
        EXPECT_EQ(log.destroyed, (QStringList{u"Splash"_qs, u"Form3"_qs}));
        EXPECT_FALSE(program->ended());
        EXPECT_EQ(program->form1IfLoaded(), &f);
        EXPECT_TRUE(f.visible());
    }
}

TEST_F(HelpWindowTest, AfterClosingTheNextResizeCreatesItHiddenAgain) {
    Form1& f = start();
    f.Command4.userClick();
    help()->Command1.userClick();
    ASSERT_EQ(help(), nullptr);

    // Minimising resizes the main window, which loads the missing help window and hands it the
    // main window's state. It is therefore created minimised, yet not shown.
    f.userMinimize();
    ASSERT_NE(help(), nullptr);
    EXPECT_FALSE(help()->visible());
    EXPECT_EQ(help()->windowState(), WindowState::Minimized);
    EXPECT_EQ(log.created.count(u"Form3"_qs), 2);
}

TEST_F(HelpWindowTest, HelpAfterClosingShowsANewWindowCentredAgain) {
    for (const Closer& c : kHelpClosers) {
        SCOPED_TRACE(c.name);
        restart();
        Form1& f = start();
        f.Command4.userClick();
        // The person moved it away before closing it.
        help()->setLeft(15);
        help()->setTop(30);
        c.close(*help());

        f.Command4.userClick();
        ASSERT_NE(help(), nullptr);
        // One creation at start-up and one from the second click.
        EXPECT_EQ(log.created.count(u"Form3"_qs), 2);
        EXPECT_TRUE(help()->visible());
        // The old position of 15 and 30 twips must not carry over. On a screen 9000 high, for
        // example, a window 3000 high belongs at 4500 - 1500 = 3000.
        EXPECT_FLOAT_EQ(help()->top(), centredTop(*help()));
        EXPECT_FLOAT_EQ(help()->left(), centredLeft(*help()));
        EXPECT_EQ(help()->windowState(), WindowState::Normal);
    }
}

TEST_F(HelpWindowTest, FollowsTheMainWindowsMinimiseAndRestore) {
    struct Case {
        const char* name;
        // Whether the help window is opened before the main one is minimised.
        bool shown;
    };
    const Case cases[] = {
        {"hidden: takes the state, stays hidden", false},
        {"shown: minimised and restored with it", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        Form1& f = start();
        if (c.shown) f.Command4.userClick();
        Form3* h = help();
        ASSERT_NE(h, nullptr);

        f.userMinimize();
        EXPECT_EQ(help(), h);
        EXPECT_EQ(h->windowState(), WindowState::Minimized);
        // Visibility is separate from the window state: a shown window still counts as visible
        // while minimised.
        EXPECT_EQ(h->visible(), c.shown);

        f.userRestore();
        EXPECT_EQ(help(), h);
        EXPECT_EQ(h->windowState(), WindowState::Normal);
        EXPECT_EQ(h->visible(), c.shown);
        EXPECT_EQ(log.created.count(u"Form3"_qs), 1);
    }
}

TEST_F(HelpWindowTest, MinimiseMenuItemMinimisesTheShownHelpWindowToo) {
    Form1& f = start();
    f.mnuMouse_Command_Help.userPick();
    f.mnuMouse_Command_Small.userPick();
    EXPECT_EQ(f.windowState(), WindowState::Minimized);
    EXPECT_EQ(help()->windowState(), WindowState::Minimized);
}

// The hidden window took the minimised state along with the main one. Had the restore not reached
// it too, the click would show it minimised.
TEST_F(HelpWindowTest, HiddenWindowAfterARestoreShowsInTheNormalState) {
    Form1& f = start();
    f.userMinimize();
    f.userRestore();
    f.Command4.userClick();
    EXPECT_TRUE(help()->visible());
    EXPECT_EQ(help()->windowState(), WindowState::Normal);
}

TEST_F(HelpWindowTest, ExitWhileTheHelpWindowIsShownEndsWithNoWindows) {
    struct Case {
        const char* name;
        std::function<void(Form1&)> exit;
    };
    const Case cases[] = {
        {"exit button", [](Form1& f) { f.Command1.userClick(); }},
        {"exit menu item", [](Form1& f) { f.mnuMouse_Command_End.userPick(); }},
        {"main window's close box", [](Form1& f) { f.userClose(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        Form1& f = start();
        f.Command4.userClick();
        // f is destroyed along with the program's other windows, so the checks after this ask the
        // program, the scheduler and the log.
        c.exit(f);
        EXPECT_TRUE(program->ended());
        EXPECT_TRUE(program->windows().empty());
        EXPECT_EQ(scheduler.running(), 0u);
        // Still the one from start-up: shutting down must not load the help window a second time.
        EXPECT_EQ(log.created.count(u"Form3"_qs), 1);
    }
}

TEST_F(HelpWindowTest, ClosingTheMainWindowClosesTheHiddenHelpWindowFirst) {
    Form1& f = start();
    ASSERT_NE(help(), nullptr);
    f.userClose();
    EXPECT_TRUE(program->ended());
    EXPECT_EQ(log.destroyed, (QStringList{u"Splash"_qs, u"Form3"_qs, u"Form1"_qs}));
}

TEST_F(HelpWindowTest, ClosingTheMainWindowDoesNotCreateAnAbsentHelpWindow) {
    Form1& f = start();
    f.Command4.userClick();
    help()->userClose();
    ASSERT_EQ(help(), nullptr);
    // A copy, so creations during the close show up as a difference.
    const QStringList before = log.created;

    f.userClose();
    EXPECT_EQ(log.created, before);
    EXPECT_TRUE(program->ended());
    EXPECT_TRUE(program->windows().empty());
}

}  // namespace
}  // namespace pelora::test
