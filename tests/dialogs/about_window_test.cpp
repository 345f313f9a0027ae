// The about window: its design, its opening and closing, and the other windows it disables
// while it is open.
#include <algorithm>

#include "dialogs_fixture.h"
#include "shell/version.h"

namespace pelora::test {
namespace {

using Bevel = tk::Panel3D::Bevel;

class AboutWindowTest : public DialogsTest {};

TEST_F(AboutWindowTest, DesignIsABorderlessWindowOfPanelsPictureAndLabels) {
    start();
    // Made without its load step, to read the design values themselves.
    Form2 a(*program);
    EXPECT_EQ(a.caption(), u" Pelora バージョン情報"_qs);
    EXPECT_EQ(a.borderStyle, tk::BorderStyle::None);
    EXPECT_FALSE(a.controlBox);
    EXPECT_FALSE(a.minButton);
    EXPECT_FALSE(a.maxButton);
    EXPECT_EQ(a.icon, design::kIcon);
    EXPECT_FLOAT_EQ(a.width(), 5865);
    EXPECT_FLOAT_EQ(a.height(), 3345);

    struct Place {
        const tk::Control& control;
        const tk::Control* container;
        tk::Rect rect;
    };
    const Place places[] = {
        {a.SSPanel1, nullptr, {0, 0, 5865, 3345}},
        {a.SSPanel2, &a.SSPanel1, {300, 300, 1275, 1305}},
        {a.Picture1, &a.SSPanel2, {60, 60, 1140, 1185}},
        {a.Label1, &a.SSPanel1, {2070, 630, 2685, 645}},
        {a.Label2, &a.SSPanel1, {3600, 1200, 1815, 345}},
        {a.Label3, &a.SSPanel1, {570, 1800, 4395, 285}},
        {a.Label4, &a.SSPanel1, {810, 2220, 60, 270}},
        {a.Command1, &a.SSPanel1, {4350, 2790, 1305, 375}},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.control.name().toStdString());
        EXPECT_EQ(p.control.container(), p.container);
        EXPECT_EQ(p.control.rect(), p.rect);
    }

    struct Panel {
        const tk::Panel3D& panel;
        tk::Color back;
        Bevel outer, inner;
        int bevel, border;
    };
    const Panel panels[] = {
        {a.SSPanel1, 0xC0C0C0, Bevel::Raised, Bevel::Inset, 1, 5},
        {a.SSPanel2, 0xE0E0E0, Bevel::Raised, Bevel::None, 1, 3},
    };
    for (const Panel& p : panels) {
        SCOPED_TRACE(p.panel.name().toStdString());
        EXPECT_EQ(p.panel.backColor, p.back);
        EXPECT_EQ(p.panel.outer, p.outer);
        EXPECT_EQ(p.panel.inner, p.inner);
        EXPECT_EQ(p.panel.bevelWidth, p.bevel);
        EXPECT_EQ(p.panel.borderWidth, p.border);
    }

    // 72 × 75 pixels plus a two-pixel border on each side, at 15 twips a pixel.
    EXPECT_EQ(a.Picture1.picture, u":/about.png"_qs);
    EXPECT_TRUE(a.Picture1.autoSize);
    EXPECT_TRUE(a.Picture1.bordered);
    EXPECT_FLOAT_EQ(a.Picture1.width(), (72 + 4) * 15);
    EXPECT_FLOAT_EQ(a.Picture1.height(), (75 + 4) * 15);

    EXPECT_EQ(a.Label1.caption(), u"Ｐｅｌｏｒａ"_qs);
    EXPECT_EQ(a.Label1.font(), design::pMincho(27.75));
    EXPECT_EQ(a.Label1.backColor(), a.SSPanel1.backColor);
    // The version box overlaps the title's lower edge and stands in front of it.
    const auto& stack = a.controls();
    EXPECT_LT(std::find(stack.begin(), stack.end(), &a.Label2),
              std::find(stack.begin(), stack.end(), &a.Label1));
    EXPECT_EQ(a.Label3.backColor(), a.SSPanel1.backColor);
    EXPECT_EQ(a.Label2.caption(), u"Version " PELORA_VERSION ""_qs);
    EXPECT_EQ(a.Label2.backColor(), 0xFFC0C0u);
    EXPECT_TRUE(a.Label2.bordered);
    EXPECT_EQ(a.Label2.alignment, tk::Alignment::Center);
    EXPECT_EQ(a.Label2.font(), design::arial(12));
    EXPECT_TRUE(a.Label3.caption().startsWith(u"Copyright ©"_qs));
    EXPECT_TRUE(a.Label3.autoSize);
    EXPECT_EQ(a.Label3.font(), design::pGothic(14.25));
    EXPECT_TRUE(a.Label4.caption().isEmpty());
    EXPECT_TRUE(a.Label4.transparent);
    EXPECT_TRUE(a.Label4.autoSize);
    EXPECT_EQ(a.Label4.font(), design::arial(12));
    EXPECT_EQ(a.Command1.caption(), u"OK"_qs);
    EXPECT_EQ(a.Command1.font(), design::arial(9.75));
    EXPECT_EQ(a.Command1.tabIndex(), 0);
}

TEST_F(AboutWindowTest, ButtonAndMenuItemOpenItCentredWithTheFocusOnOk) {
    for (const Opener& o : kAboutOpeners) {
        SCOPED_TRACE(o.name);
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
    ASSERT_EQ(lines.size(), 2);
    EXPECT_FALSE(lines[0].trimmed().isEmpty());
    EXPECT_FALSE(lines[1].trimmed().isEmpty());
    EXPECT_TRUE(lines[1].contains(u'@'));
}

TEST_F(AboutWindowTest, OkClosesItAndEveryOpeningMakesItAnewCentredWithItsContactLines) {
    Form1& f = start();
    f.Command5.userClick();
    const QString contact = about()->Label4.caption();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        about()->setLeft(0);
        about()->setTop(0);
        about()->Label4.setCaption(u"stale"_qs);
        about()->Command1.userClick();
        EXPECT_EQ(about(), nullptr);
        EXPECT_EQ(log.destroyed.count(u"Form2"_qs), round);

        f.Command5.userClick();
        ASSERT_NE(about(), nullptr);
        EXPECT_EQ(log.created.count(u"Form2"_qs), round + 1);
        EXPECT_FLOAT_EQ(about()->top(), centredTop(*about()));
        EXPECT_FLOAT_EQ(about()->left(), centredLeft(*about()));
        EXPECT_EQ(about()->Label4.caption(), contact);
    }
}

// The help window's states as the about window finds them.
enum class Help { Absent, Hidden, Shown };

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
    EXPECT_EQ(log.created.count(u"Form3"_qs), 2);
}

TEST_F(AboutWindowTest, ClosingItBringsBackAnAbsentHelpWindowHiddenAndEnabled) {
    Form1& f = start();
    f.Command5.userClick();
    // No person can close the disabled help window; a step of the program still may.
    help()->close();
    ASSERT_EQ(help(), nullptr);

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
        f.Command4.userClick();
        f.Command5.userClick();
        ASSERT_NE(about(), nullptr);
        Form3* h = help();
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
    about()->userClose();
    ASSERT_NE(about(), nullptr);
    EXPECT_FALSE(f.enabled());
}

TEST_F(AboutWindowTest, MainWindowsClockRunsOnWhileItIsOpen) {
    Form1& f = start();
    f.Command5.userClick();
    ASSERT_FALSE(f.enabled());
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
    f.Command1.userClick();
    EXPECT_TRUE(program->ended());
    EXPECT_TRUE(program->windows().empty());
}

}  // namespace
}  // namespace pelora::test
