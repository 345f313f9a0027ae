// Start-up through the splash, the main window's Load and Resize steps, minimise and exit.
#include <QDir>

#include "design_check.h"
#include "program_fixture.h"
#include "shell/version.h"

namespace pelora::test {
namespace {

using tk::WindowState;

class StartupTest : public ProgramTest {};

TEST_F(StartupTest, SplashIsCentredAndGivesWayToTheMainWindowAfterOneTick) {
    program->start();
    Splash& splash = program->splash();
    EXPECT_TRUE(splash.visible());
    EXPECT_FLOAT_EQ(splash.top(), screen.h / 2 - 5520 / 2.0f);
    EXPECT_FLOAT_EQ(splash.left(), screen.w / 2 - 7875 / 2.0f);
    EXPECT_EQ(program->form1IfLoaded(), nullptr);

    scheduler.advance(499);
    EXPECT_EQ(program->form1IfLoaded(), nullptr);
    scheduler.advance(1);
    Form1* main = program->form1IfLoaded();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->visible());
    EXPECT_EQ(program->find(u"Splash"_qs), nullptr);
    // The splash's timer went with it: later time changes nothing.
    scheduler.advance(5000);
    EXPECT_EQ(program->find(u"Splash"_qs), nullptr);
    EXPECT_EQ(program->form1IfLoaded(), main);
}

TEST_F(StartupTest, SplashIsBuiltAsDesigned) {
    program->start();
    Splash& splash = program->splash();
    qt::WindowWidget shown(splash, nullptr);
    expectBuiltAsDesigned(splash, shown);
    EXPECT_EQ(splash.Label1.caption(), u"Version " PELORA_VERSION ""_qs);
    // The box takes the 500 × 342 artwork's size plus its two-pixel border.
    EXPECT_FLOAT_EQ(splash.Picture1.width(), (500 + 4) * 15);
    EXPECT_FLOAT_EQ(splash.Picture1.height(), (342 + 4) * 15);
    EXPECT_FALSE(splash.showInTaskbar);
}

TEST_F(StartupTest, MainWindowComesUpCentredInItsDesignState) {
    Form1& f = startToMainWindow();
    const float outerW = 10875 + screen.bordered.width, outerH = 7800 + screen.bordered.height;
    EXPECT_FLOAT_EQ(f.width(), outerW);
    EXPECT_FLOAT_EQ(f.top(), screen.h / 2 - outerH / 2);
    EXPECT_FLOAT_EQ(f.left(), screen.w / 2 - outerW / 2);
    // Shown, it takes the frame the real screen gives it.
    qt::WindowWidget shown(f, nullptr);
    expectBuiltAsDesigned(f, shown);
    EXPECT_EQ(f.caption(), u"Pelora  ( 強制改行 → OFF )"_qs);
    EXPECT_EQ(f.La1_Tai.caption(),
              QString(28, u' ') + u"Ｐｅｌｏｒａ   Version " PELORA_VERSION ""_qs);
    // The modes the program reads back from its controls: text files only, 12 points, no
    // forced wrap.
    EXPECT_EQ(f.La7_zen.backColor(), 0xFFFFFFu);
    EXPECT_TRUE(f.showsTextFilesOnly());
    EXPECT_EQ(f.Op_Fon.selectedIndex(), 2);
    EXPECT_DOUBLE_EQ(f.RichTB.rightMargin(), 40320);
    EXPECT_FALSE(f.mnuMouse_Return.checked());
    // No file selected yet: the status and the size label show their names.
    EXPECT_EQ(f.La5_Load.caption(), u"Open"_qs);
    EXPECT_EQ(f.La4_Saizu.caption(), u"ファイルサイズ"_qs);
    // The scroll bars start where the lists are: the folder list at its own width, the file
    // list slid by its border into the box, and the load step's range for that slide.
    EXPECT_EQ(f.HScroll2.value(), f.Dir1.width());
    EXPECT_EQ(f.HScroll1.value(), -f.File1.left());
    EXPECT_EQ(f.HScroll1.max(), 7370);
    EXPECT_FALSE(f.VScroll1.enabled());
    EXPECT_TRUE(f.La3_Time.caption().isEmpty());
    EXPECT_TRUE(f.RichTB.text().isEmpty());
    EXPECT_EQ(f.focused(), &f.Drive1);
    EXPECT_TRUE(f.Time1.running());
    EXPECT_FALSE(f.Time2.running());
    EXPECT_FALSE(f.ShowTimestamp);
    EXPECT_FALSE(f.ClockStopped);
    // No menu bar: the only menu is the hidden pop-up, whose first entry is a separator line.
    ASSERT_EQ(f.menus(), (std::vector<tk::Menu*>{&f.mnuMouse}));
    EXPECT_FALSE(f.mnuMouse.visible());
    ASSERT_FALSE(f.mnuMouse.items().empty());
    EXPECT_TRUE(f.mnuMouse.items().front()->isSeparator());
}

TEST_F(StartupTest, DesignSizesFitTheClientArea) {
    Form1& f = startToMainWindow();
    EXPECT_LE(f.La1_Tai.left() + f.La1_Tai.width(), f.clientWidth());
    EXPECT_LE(f.Frame1.top() + f.Frame1.height(), f.clientHeight());
}

TEST_F(StartupTest, ListsStartOnTheFolderCurrentAtStartUp) {
    Form1& f = startToMainWindow();
    EXPECT_EQ(f.Dir1.path(), QDir(dir.path()).canonicalPath());
    EXPECT_EQ(f.File1.path(), f.Dir1.path());
}

// The one check of every caption the main window takes; the other tests check the state.
TEST_F(StartupTest, CaptionsFollowMinimiseRestoreAndTheWrapMark) {
    Form1& f = startToMainWindow();
    enum class Action { Minimise, MinimiseItem, Restore };
    struct Case {
        const char* name;
        bool wrap;
        Action action;
        QString caption;
    };
    const Case cases[] = {
        {"minimised, wrap on", true, Action::Minimise, u"Pelora  Ver," PELORA_VERSION "  (ON)"_qs},
        {"restored, wrap on", true, Action::Restore, u"Pelora  ( 強制改行 → ON )"_qs},
        {"minimised, wrap off", false, Action::Minimise,
         u"Pelora  Ver," PELORA_VERSION "  (OFF)"_qs},
        {"restored, wrap off", false, Action::Restore, u"Pelora  ( 強制改行 → OFF )"_qs},
        {"minimised by the menu item", false, Action::MinimiseItem,
         u"Pelora  Ver," PELORA_VERSION "  (OFF)"_qs},
        {"restored after the menu item", false, Action::Restore, u"Pelora  ( 強制改行 → OFF )"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The wrap item toggles; it is picked while the window shows.
        if (f.mnuMouse_Return.checked() != c.wrap) f.mnuMouse_Return.userPick();
        switch (c.action) {
            case Action::Minimise:
                f.userMinimize();
                break;
            case Action::MinimiseItem:
                f.mnuMouse_Command_Small.userPick();
                break;
            case Action::Restore:
                f.userRestore();
                break;
        }
        EXPECT_EQ(f.caption(), c.caption);
    }
}

TEST_F(StartupTest, ClockTimerRunsExactlyWhileNotMinimisedAndNotStopped) {
    Form1& f = startToMainWindow();
    struct Case {
        const char* name;
        bool stopped;
        WindowState state;
        bool running;
    };
    const Case cases[] = {
        {"minimised", false, WindowState::Minimized, false},
        {"restored", false, WindowState::Normal, true},
        {"minimised while stopped", true, WindowState::Minimized, false},
        {"restored while stopped", true, WindowState::Normal, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stop item toggles; it is picked while the window shows.
        if (f.ClockStopped != c.stopped) f.mnuMouse_Stop.userPick();
        if (c.state == WindowState::Minimized)
            f.userMinimize();
        else
            f.userRestore();
        EXPECT_EQ(f.Time1.enabled(), c.running);
        EXPECT_EQ(f.Time1.running(), c.running);
    }
}

TEST_F(StartupTest, MinimiseItemMinimisesAndRestsTheClock) {
    Form1& f = startToMainWindow();
    f.mnuMouse_Command_Small.userPick();
    EXPECT_EQ(f.windowState(), WindowState::Minimized);
    EXPECT_FALSE(f.Time1.running());
}

TEST_F(StartupTest, ExitByButtonAndByMenuEndsTheProgram) {
    for (bool byMenu : {false, true}) {
        SCOPED_TRACE(byMenu ? "menu" : "button");
        program = std::make_unique<Pelora>(Program::Services{scheduler, *files, screen, beeper,
                                                             messages, clipboard, clock, location});
        Form1& f = startToMainWindow();
        if (byMenu)
            f.mnuMouse_Command_End.userPick();
        else
            f.Command1.userClick();
        EXPECT_TRUE(program->ended());
        EXPECT_TRUE(program->windows().empty());
        EXPECT_EQ(scheduler.running(), 0u);
    }
}

TEST_F(StartupTest, ClosingTheMainWindowEndsTheProgram) {
    Form1& f = startToMainWindow();
    f.userClose();
    EXPECT_TRUE(program->ended());
}

TEST_F(StartupTest, AWindowLargerThanTheScreenGetsNegativeTopAndLeft) {
    screen.w = 320 * 15;
    screen.h = 240 * 15;
    Form1& f = startToMainWindow();
    EXPECT_LT(f.top(), 0);
    EXPECT_LT(f.left(), 0);
    EXPECT_FLOAT_EQ(f.left(), screen.w / 2 - f.width() / 2);
}

TEST_F(StartupTest, CentringKeepsHalfTwips) {
    screen.w = 10000;  // 5000 - 3937.5
    program->start();
    EXPECT_FLOAT_EQ(program->splash().left(), 1062.5f);
    EXPECT_FLOAT_EQ(program->splash().left() - static_cast<int>(program->splash().left()), 0.5f);
}

}  // namespace
}  // namespace pelora::test
