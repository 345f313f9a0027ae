// The about window: its design, its opening and closing, and the other windows it disables
// while it is open.
#include <algorithm>

#include "dialogs_fixture.h"
#include "shell/version.h"

namespace pelora::test {
namespace {

// Opens the about window by its button and its menu item and checks its design, its place, and its
// hold on the main and help windows. start gives the main window; about and help give null while
// their window is not loaded, and log lists by name the windows created and destroyed. While the
// about window is open, the other two are disabled, and closing it enables them again. Both steps
// need a help window, so either one makes it, hidden, if it is absent.
class AboutWindowTest : public DialogsTest {};

TEST_F(AboutWindowTest, IsBuiltAsDesigned) {
    start();
    // Made without its load step, to read the design values themselves.
    Form2 a(*program);
    qt::WindowWidget shown(a, nullptr);
    expectBuiltAsDesigned(a, shown);
    // No border: the outer size is the client area.
    EXPECT_FLOAT_EQ(a.width(), a.clientWidth());
    EXPECT_FLOAT_EQ(a.height(), a.clientHeight());
    EXPECT_EQ(a.SSPanel1.rect(), (tk::Rect{0, 0, a.clientWidth(), a.clientHeight()}));
    EXPECT_FALSE(a.controlBox);

    // 72 × 75 pixels plus a two-pixel border on each side, at 15 twips a pixel.
    EXPECT_TRUE(a.Picture1.bordered);
    // Gives 76 * 15 = 1140 twips; the height below is 79 * 15 = 1185.
    EXPECT_FLOAT_EQ(a.Picture1.width(), (72 + 4) * 15);
    EXPECT_FLOAT_EQ(a.Picture1.height(), (75 + 4) * 15);

    EXPECT_EQ(a.Label2.caption(), u"Version " PELORA_VERSION ""_qs);
    // The version box overlaps the title's lower edge and stands in front of it.
    const auto& stack = a.controls();
    // The list of controls runs from front to back, so the version box must come before the title
    // in it.
    EXPECT_LT(std::find(stack.begin(), stack.end(), &a.Label2),
              std::find(stack.begin(), stack.end(), &a.Label1));
    // The opaque labels take the panel's grey.
    EXPECT_EQ(a.Label1.backColor(), a.SSPanel1.backColor);
    EXPECT_EQ(a.Label3.backColor(), a.SSPanel1.backColor);
    EXPECT_TRUE(a.Label3.caption().startsWith(u"Copyright ©"_qs));
    // The contact lines are filled in by the load step, which was left out here.
    EXPECT_TRUE(a.Label4.caption().isEmpty());
    EXPECT_EQ(a.Command1.caption(), u"OK"_qs);
    EXPECT_EQ(a.Command1.tabIndex(), 0);
}

TEST_F(AboutWindowTest, ButtonAndMenuItemOpenItCentredWithTheFocusOnOk) {
    for (const Opener& o : kAboutOpeners) {
        SCOPED_TRACE(o.name);
        // Each opener gets a new program, so that it is the one that makes the window.
        restart();
        Form1& f = start();
        EXPECT_EQ(about(), nullptr);
        o.open(f);
        ASSERT_NE(about(), nullptr);
        EXPECT_TRUE(about()->visible());
        EXPECT_EQ(about()->focused(), &about()->Command1);
        EXPECT_FLOAT_EQ(about()->top(), centredTop(*about()));
        EXPECT_FLOAT_EQ(about()->left(), centredLeft(*about()));
    }
}

TEST_F(AboutWindowTest, ContactLabelHoldsTwoLinesJoinedByACarriageReturnAlone) {
    Form1& f = start();
    f.Command5.userClick();
    const QString contact = about()->Label4.caption();
    EXPECT_FALSE(contact.contains(u'\n'));
    const QStringList lines = contact.split(u'\r');
    // Stops the test if the count is wrong, because both lines are reached by index below.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_FALSE(lines[0].trimmed().isEmpty());
    EXPECT_FALSE(lines[1].trimmed().isEmpty());
    EXPECT_TRUE(lines[1].contains(u'@'));
}

TEST_F(AboutWindowTest, OkClosesItAndEveryOpeningMakesItAnewCentredWithItsContactLines) {
    Form1& f = start();
    f.Command5.userClick();
    // A copy of the text, since the window it comes from is destroyed by the OK click.
    const QString contact = about()->Label4.caption();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // Spoils the place and the text on purpose: a window that was only hidden and shown again
        // would still have them.
        about()->setLeft(0);
        about()->setTop(0);
        about()->Label4.setCaption(u"stale"_qs);
        about()->Command1.userClick();
        EXPECT_EQ(about(), nullptr);
        EXPECT_EQ(log.destroyed.count(u"Form2"_qs), round);

        f.Command5.userClick();
        ASSERT_NE(about(), nullptr);
        // One more than the rounds, because the opening before the loop counts too. After the
        // second round three windows have been made and two destroyed.
        EXPECT_EQ(log.created.count(u"Form2"_qs), round + 1);
        EXPECT_FLOAT_EQ(about()->top(), centredTop(*about()));
        EXPECT_FLOAT_EQ(about()->left(), centredLeft(*about()));
        EXPECT_EQ(about()->Label4.caption(), contact);
    }
}

// The help window's states as the about window finds them.
enum class Help { Absent, Hidden, Shown };

// Command4 shows the help window that start-up made hidden. Absent goes one step further and
// closes it with its own button, which unloads it, so form3IfLoaded is asked for it only while it
// is open.
void bringHelpTo(Help state, Form1& f, Program& p) {
    if (state == Help::Hidden) return;  // as start-up leaves it
    f.Command4.userClick();
    if (state == Help::Absent) p.form3IfLoaded()->Command1.userClick();
}

TEST_F(AboutWindowTest, DisablesBothOtherWindowsWhileOpenInEveryHelpWindowState) {
    struct Case {
        const char* name;
        Help help;
        bool helpVisible;
        int helpCreations;  // Form3 windows made by the end, start-up's included
    };
    // The absent case counts two: the window from start-up, which was closed, and the one the
    // about window makes. In the other cases start-up's window is used throughout.
    const Case cases[] = {
        {"help absent: created hidden and stays so", Help::Absent, false, 2},
        {"help hidden: stays hidden", Help::Hidden, false, 1},
        {"help shown: stays visible", Help::Shown, true, 1},
    };
    for (const Case& c : cases) {
        for (const Opener& o : kAboutOpeners) {
            SCOPED_TRACE(std::string(c.name) + ", " + o.name);
            restart();
            Form1& f = start();
            // Has to come before the opener, since the main window takes no click on Command4 once
            // the about window is open.
            bringHelpTo(c.help, f, *program);

            o.open(f);
            ASSERT_NE(about(), nullptr);
            ASSERT_NE(help(), nullptr);
            EXPECT_FALSE(f.enabled());
            EXPECT_FALSE(help()->enabled());
            EXPECT_EQ(help()->visible(), c.helpVisible);
            EXPECT_TRUE(about()->enabled());

            about()->Command1.userClick();
            EXPECT_EQ(about(), nullptr);
            // A help window made just to be disabled stays loaded after the about window closes.
            ASSERT_NE(help(), nullptr);
            EXPECT_TRUE(f.enabled());
            EXPECT_TRUE(help()->enabled());
            EXPECT_EQ(help()->visible(), c.helpVisible);
            EXPECT_EQ(log.created.count(u"Form3"_qs), c.helpCreations);
        }
    }
}

TEST_F(AboutWindowTest, HelpWindowCreatedByTheAboutWindowIsShownLaterWithoutANewOne) {
    Form1& f = start();
    bringHelpTo(Help::Absent, f, *program);
    f.Command5.userClick();
    about()->Command1.userClick();
    Form3* made = help();
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->visible());

    f.Command4.userClick();
    EXPECT_EQ(help(), made);
    EXPECT_TRUE(made->visible());
    // The pointer alone could match a new window placed at a freed address; the unchanged count
    // rules that out.
    EXPECT_EQ(log.created.count(u"Form3"_qs), 2);
}

TEST_F(AboutWindowTest, ClosingItBringsBackAnAbsentHelpWindowHiddenAndEnabled) {
    Form1& f = start();
    f.Command5.userClick();
    // No person can close the disabled help window; a step of the program still may.
    help()->close();
    ASSERT_EQ(help(), nullptr);

    // OK has to enable the help window and finds none, so one is loaded for it: centred and ready,
    // but not shown.
    about()->Command1.userClick();
    ASSERT_NE(help(), nullptr);
    EXPECT_FALSE(help()->visible());
    EXPECT_TRUE(help()->enabled());
    EXPECT_FLOAT_EQ(help()->top(), centredTop(*help()));
}

TEST_F(AboutWindowTest, DisabledWindowsTakeNoInputWhileItIsOpen) {
    struct Case {
        const char* name;
        std::function<void(Form1&, Form3&)> act;
    };
    const Case cases[] = {
        {"help button", [](Form1& f, Form3&) { f.Command4.userClick(); }},
        {"help menu item", [](Form1& f, Form3&) { f.mnuMouse_Command_Help.userPick(); }},
        {"version button", [](Form1& f, Form3&) { f.Command5.userClick(); }},
        {"exit button", [](Form1& f, Form3&) { f.Command1.userClick(); }},
        {"exit menu item", [](Form1& f, Form3&) { f.mnuMouse_Command_End.userPick(); }},
        {"main window's close box", [](Form1& f, Form3&) { f.userClose(); }},
        {"main window's minimise", [](Form1& f, Form3&) { f.userMinimize(); }},
        {"help window's close button", [](Form1&, Form3& h) { h.Command1.userClick(); }},
        {"help window's close box", [](Form1&, Form3& h) { h.userClose(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        Form1& f = start();
        // The help window is shown first, so that its own buttons are on screen and only its being
        // disabled can stop them.
        f.Command4.userClick();
        f.Command5.userClick();
        ASSERT_NE(about(), nullptr);
        Form3* h = help();
        // Both lists are copied before the action, so equal lists afterwards mean that no window
        // was made or destroyed by it. Together with the window state and the ended flag this
        // covers what the actions would do if they got through.
        const QStringList created = log.created, destroyed = log.destroyed;

        c.act(f, *h);
        EXPECT_FALSE(program->ended());
        EXPECT_EQ(log.created, created);
        EXPECT_EQ(log.destroyed, destroyed);
        EXPECT_EQ(f.windowState(), tk::WindowState::Normal);
        EXPECT_TRUE(h->visible());
        EXPECT_NE(about(), nullptr);
    }
}

TEST_F(AboutWindowTest, HasNoCloseBoxSoOnlyOkClosesIt) {
    Form1& f = start();
    f.Command5.userClick();
    // The window is designed without a control box, so this request finds nothing to act on, and
    // the main window must stay disabled as well.
    about()->userClose();
    ASSERT_NE(about(), nullptr);
    EXPECT_FALSE(f.enabled());
}

TEST_F(AboutWindowTest, MainWindowsClockRunsOnWhileItIsOpen) {
    Form1& f = start();
    f.Command5.userClick();
    ASSERT_FALSE(f.enabled());
    // Disabling the window must not reach down to its timer, which has an enabled state of its
    // own.
    EXPECT_TRUE(f.Time1.enabled());
    EXPECT_TRUE(f.Time1.running());
    // Its ticks still reach the labels of the disabled window.
    ASSERT_TRUE(f.La3_Time.caption().isEmpty());
    scheduler.advance(800);
    EXPECT_FALSE(f.La3_Time.caption().isEmpty());
    EXPECT_NE(about(), nullptr);
}

TEST_F(AboutWindowTest, AfterItClosesTheMainWindowTakesInputAgain) {
    Form1& f = start();
    f.Command5.userClick();
    about()->Command1.userClick();
    // The same click does nothing while the about window is open, so the program ending here shows
    // that input is back.
    f.Command1.userClick();
    EXPECT_TRUE(program->ended());
    // The end unloads every window, the hidden help window included.
    EXPECT_TRUE(program->windows().empty());
}

}  // namespace
}  // namespace pelora::test
