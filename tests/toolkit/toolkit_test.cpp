// The control model's semantics, on a small window of its own.
#include <gtest/gtest.h>

#include <memory>

#include "fakes.h"
#include "manual_scheduler.h"
#include "temp_dir.h"
#include "toolkit/controls.h"

namespace pelora::tk {
namespace {

using test::FakeScreen;
using test::ManualScheduler;

// Records every event it sees, in order.
struct Log {
    QStringList events;
    void operator()(const QString& e) { events << e; }
};

class Sample : public Window {
  public:
    Sample(Application& app, Log& log, const QString& name = QStringLiteral("Sample"))
        : Window(app, {.name = name, .clientWidth = 3000, .clientHeight = 2000}), log_(log) {
        Load = [this] { log_(u"Load"_qs); };
        Resize = [this] { log_(u"Resize"_qs); };
        Unload = [this] { log_(u"Unload"_qs); };
        Tick.Tick = [this] { log_(u"Tick"_qs); };
        // The begin and end entries bracket whatever the nested setValue raises. Bar at 7 sets
        // Other to 14; from 51 on, the doubled value passes Other's max of 100 and is clamped.
        Bar.Change = [this] {
            log_(QStringLiteral("Bar.Change %1 begin").arg(Bar.value()));
            Other.setValue(Bar.value() * 2);  // nested: runs to its end inside this step
            log_(QStringLiteral("Bar.Change %1 end").arg(Bar.value()));
        };
        Other.Change = [this] { log_(QStringLiteral("Other.Change %1").arg(Other.value())); };
        Bar.GotFocus = [this] { log_(u"Bar.GotFocus"_qs); };
        Bar.LostFocus = [this] { log_(u"Bar.LostFocus"_qs); };
        Opt.Click = [this](int i) { log_(QStringLiteral("Opt.Click %1").arg(i)); };
        Button.Click = [this] { log_(u"Button.Click"_qs); };
        Item.Click = [this] { log_(u"Item.Click"_qs); };
        Menu1.Click = [this] { log_(u"Menu1.Click"_qs); };
    }

    Timer Tick{*this, {.name = u"Tick"_qs, .enabled = false, .interval = 100}};
    ScrollBar Bar{
        *this, ScrollBar::Orientation::Horizontal, {.name = u"Bar"_qs, .tab = 1, .max = 100}};
    ScrollBar Other{
        *this, ScrollBar::Orientation::Horizontal, {.name = u"Other"_qs, .tab = 2, .max = 100}};
    Label Caption{*this, {.name = u"Caption"_qs}};
    CommandButton Button{*this, {.name = u"Button"_qs, .tab = 0}};
    // The group comes before its buttons: members are built in declaration order, and each button
    // is handed the group.
    OptionGroup Opt{u"Opt"_qs};
    OptionButton Opt0{*this, Opt, 0, {}};
    OptionButton Opt1{*this, Opt, 1, {}};
    OptionButton Opt2{*this, Opt, 2, {.selected = true}};
    Menu Menu1{*this, {.name = u"Menu1"_qs, .caption = u"top"_qs}};
    Menu Item{*this, {.name = u"Item"_qs, .caption = u"item"_qs, .parent = &Menu1}};
    RichTextBox Box{*this, {.name = u"Box"_qs}};

  private:
    Log& log_;
};

class ToolkitTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    // Declared after dir, so the process leaves the folder before TempDir removes it.
    test::CurrentFolder cwd{dir.path()};
    ManualScheduler scheduler;
    std::unique_ptr<platform::FileSystem> files = platform::makeRealFileSystem();
    FakeScreen screen;
    test::RecordingBeeper beeper;
    // Built from the scheduler, files, screen and beeper above, and declared after them so that it
    // is destroyed while they still exist.
    Application app{scheduler, *files, screen, beeper};
    Log log;

    // The name is both the key that touch looks up and the window's own name. The factory runs
    // just when no window of that name exists, so a second call returns the same object.
    Sample& sample(const QString& name = QStringLiteral("Sample")) {
        return app.touch<Sample>(name, [&] { return std::make_unique<Sample>(app, log, name); });
    }
};

TEST_F(ToolkitTest, SettingTheSameValueRaisesNoEvent) {
    Sample& s = sample();
    log.events.clear();
    s.Other.setValue(5);
    s.Other.setValue(5);
    s.Opt2.setValue(true);  // already selected
    s.Caption.setCaption(u"x"_qs);
    s.Caption.setCaption(u"x"_qs);
    EXPECT_EQ(log.events, QStringList{u"Other.Change 5"_qs});
}

// A window whose option group has its handler before its buttons are made.
class WiredFirst : public Window {
  public:
    WiredFirst(Application& app, Log& log) : Window(app, {.name = u"WiredFirst"_qs}), log_(log) {}

    Log& log_;
    OptionGroup Opt{u"Opt"_qs};
    // Members are initialised in declaration order, so this comma expression sets the handler
    // after Opt exists and before the buttons are made. Set in the constructor's body, the handler
    // would come too late to hear an event raised while they are built. Keep wired between Opt and
    // Opt0.
    bool wired = (
        Opt.Click = [this](int i) { log_(QStringLiteral("Opt.Click %1").arg(i)); }, true);
    OptionButton Opt0{*this, Opt, 0, {.selected = true}};
    OptionButton Opt1{*this, Opt, 1, {.selected = true}};
};

TEST_F(ToolkitTest, ADesignRaisesNoEventAndItsLastSelectionHolds) {
    WiredFirst w(app, log);
    EXPECT_TRUE(log.events.isEmpty());
    // Both buttons ask for the selection as they are built; Opt1 is built last and takes it from
    // Opt0.
    EXPECT_EQ(w.Opt.selectedIndex(), 1);
    EXPECT_FALSE(w.Opt0.value());
    // The design gives the button no name, so it gets the group's name with its index in brackets.
    EXPECT_EQ(w.Opt1.name(), u"Opt(1)"_qs);
    w.Opt0.setValue(true);
    EXPECT_EQ(log.events, QStringList{u"Opt.Click 0"_qs});
}

TEST_F(ToolkitTest, NestedEventsRunToTheirEndInsideTheCausingStep) {
    Sample& s = sample();
    log.events.clear();
    s.Bar.setValue(7);
    EXPECT_EQ(log.events, (QStringList{u"Bar.Change 7 begin"_qs, u"Other.Change 14"_qs,
                                       u"Bar.Change 7 end"_qs}));
}

TEST_F(ToolkitTest, ScrollValuesStayInsideTheirRange) {
    Sample& s = sample();
    // Values out of range are clamped, not refused: 1000 becomes the max of 100, and -5 becomes 0.
    s.Other.setValue(1000);
    EXPECT_EQ(s.Other.value(), 100);
    s.Other.setValue(-5);
    EXPECT_EQ(s.Other.value(), 0);
}

TEST_F(ToolkitTest, OptionGroupSelectsOneAndRaisesClickWithIndex) {
    Sample& s = sample();
    log.events.clear();
    // Selecting from code raises Click just as a person's click does. Opt2 loses the selection in
    // the same step without an event of its own.
    s.Opt0.setValue(true);
    EXPECT_TRUE(s.Opt0.value());
    EXPECT_FALSE(s.Opt2.value());
    EXPECT_EQ(s.Opt.selectedIndex(), 0);
    s.Opt1.userClick();
    s.Opt1.userClick();  // already selected: no second Click
    EXPECT_EQ(log.events, (QStringList{u"Opt.Click 0"_qs, u"Opt.Click 1"_qs}));
}

TEST_F(ToolkitTest, TouchingAnAbsentWindowCreatesItHiddenAndLoadsOnce) {
    EXPECT_EQ(app.find(u"Sample"_qs), nullptr);
    Sample& s = sample();
    Sample& again = sample();
    EXPECT_EQ(&s, &again);
    EXPECT_FALSE(s.visible());
    EXPECT_EQ(log.events, QStringList{u"Load"_qs});
}

TEST_F(ToolkitTest, FirstShowRaisesResizeAndFocusesTheFirstInTabOrder) {
    Sample& s = sample();
    s.show();
    s.show();
    EXPECT_TRUE(s.visible());
    EXPECT_EQ(log.events, (QStringList{u"Load"_qs, u"Resize"_qs}));
    // Button is declared after the scroll bars, but its tab of 0 puts it first.
    EXPECT_EQ(s.focused(), &s.Button);
}

TEST_F(ToolkitTest, WindowStateRaisesResizeOnlyWhileShown) {
    Sample& s = sample();
    // While hidden, the window keeps the new state but raises nothing. The two Resizes below come
    // from the first show and from the return to Normal.
    s.setWindowState(WindowState::Minimized);
    EXPECT_EQ(log.events, QStringList{u"Load"_qs});
    s.show();
    s.setWindowState(WindowState::Minimized);  // same state: nothing
    s.setWindowState(WindowState::Normal);
    EXPECT_EQ(log.events, (QStringList{u"Load"_qs, u"Resize"_qs, u"Resize"_qs}));
}

TEST_F(ToolkitTest, TheRealFrameKeepsTheWindowCentredWhereItWasPut) {
    Sample& s = sample();  // client 3000 × 2000, the fake's frame 120 × 465
    ASSERT_EQ(s.width(), 3120);
    // With the fake's frame the window is 3120 × 2465, so its centre will be 2000 + 1560 = 3560
    // across and 1000.5 + 1232.5 = 2233 down.
    s.setTop(1000.5f);
    s.setLeft(2000);
    s.show();
    log.events.clear();
    // The window manager's frame is 15 × 300: the centre (3560, 2233) stays.
    s.setFrame(15, 300);
    EXPECT_EQ(s.width(), 3015);
    EXPECT_EQ(s.height(), 2300);
    // Half the new size is taken from the centre: 3560 - 1507.5 = 2052.5 across and 2233 - 1150 =
    // 1083 down.
    EXPECT_FLOAT_EQ(s.left(), 2052.5f);
    EXPECT_FLOAT_EQ(s.top(), 1083.0f);
    EXPECT_FLOAT_EQ(s.left() + s.width() / 2, 3560.0f);
    EXPECT_EQ(s.clientWidth(), 3000);
    // The same frame again moves nothing; no window event comes of either.
    s.setFrame(15, 300);
    EXPECT_FLOAT_EQ(s.left(), 2052.5f);
    EXPECT_TRUE(log.events.isEmpty());
}

TEST_F(ToolkitTest, ClosingRunsUnloadAndDestroysAndAbsentCloseDoesNothing) {
    Sample& first = sample();
    Sample& second = sample(u"Second"_qs);
    first.close();
    EXPECT_EQ(app.find(u"Sample"_qs), nullptr);
    EXPECT_FALSE(app.ended());  // another window is left
    EXPECT_EQ(log.events.count(u"Unload"_qs), 1);
    second.close();
    EXPECT_TRUE(app.ended());
    EXPECT_EQ(log.events.count(u"Unload"_qs), 2);
}

TEST_F(ToolkitTest, AWindowClosedFromItsOwnHandlerLivesUntilTheEventEnds) {
    Sample& s = sample();
    s.show();
    bool stillReadable = false;
    // This handler is stored in the window's own button. Destroying the window inside close would
    // free the running closure as well as the Caption read on the next line, so the destruction
    // has to wait until userClick's event is over.
    s.Button.Click = [&] {
        s.close();
        stillReadable = s.Caption.caption().isEmpty();  // no use after free under ASan
    };
    s.Button.userClick();
    EXPECT_TRUE(stillReadable);
    // The window is gone by now, so s must not be used from here on.
    EXPECT_EQ(app.find(u"Sample"_qs), nullptr);
    EXPECT_TRUE(app.ended());
}

TEST_F(ToolkitTest, TouchingAfterCloseCreatesAFreshWindow) {
    Sample& s = sample();
    s.Caption.setCaption(u"changed"_qs);
    // Keeps a second window open, since closing the last one ends the application. It also
    // accounts for one of the three Loads.
    sample(u"Keep"_qs);
    s.close();
    Sample& fresh = sample();
    EXPECT_TRUE(fresh.Caption.caption().isEmpty());
    EXPECT_EQ(log.events.count(u"Load"_qs), 3);
}

TEST_F(ToolkitTest, EndClosesEverythingAtOnceWithoutUnload) {
    sample().show();
    sample(u"Other"_qs);
    app.end();
    EXPECT_TRUE(app.ended());
    EXPECT_TRUE(app.windows().empty());
    EXPECT_EQ(log.events.count(u"Unload"_qs), 0);
}

TEST_F(ToolkitTest, TimersTickOnTheSchedulerOnlyWhileEnabled) {
    Sample& s = sample();
    scheduler.advance(1000);
    EXPECT_EQ(log.events.count(u"Tick"_qs), 0);
    s.Tick.setEnabled(true);
    // Enabled at 1000 with an interval of 100, the timer ticks at 1100, 1200 and 1300; the clock
    // stops at 1350, short of a fourth tick.
    scheduler.advance(350);
    EXPECT_EQ(log.events.count(u"Tick"_qs), 3);
    s.Tick.setEnabled(false);
    scheduler.advance(1000);
    EXPECT_EQ(log.events.count(u"Tick"_qs), 3);
}

TEST_F(ToolkitTest, ATimerEnabledThroughItsControlStartsAndStops) {
    // Code that holds any control (the binding, a form's loop over its controls) reaches the
    // timer's Enabled through the one setter.
    Sample& s = sample();
    // Called through the base type on purpose: a setter that Timer merely hid would not be
    // reached, and no scheduler timer would start.
    Control& tick = s.Tick;
    tick.setEnabled(true);
    EXPECT_TRUE(s.Tick.running());
    scheduler.advance(350);
    EXPECT_EQ(log.events.count(u"Tick"_qs), 3);
    tick.setEnabled(false);
    EXPECT_FALSE(s.Tick.running());
    EXPECT_FALSE(s.Tick.enabled());
    scheduler.advance(1000);
    EXPECT_EQ(log.events.count(u"Tick"_qs), 3);
}

TEST_F(ToolkitTest, ADisabledWindowTakesNoInputButItsTimersRunOn) {
    Sample& s = sample();
    s.show();
    s.Tick.setEnabled(true);
    s.setEnabled(false);
    // The four user calls below are dropped by the disabled window. The one Tick comes from 100 ms
    // being exactly one interval.
    log.events.clear();
    s.Button.userClick();
    s.Item.userPick();
    s.Bar.userScroll(3);
    s.userClose();
    scheduler.advance(100);
    EXPECT_EQ(log.events, QStringList{u"Tick"_qs});
    EXPECT_NE(app.find(u"Sample"_qs), nullptr);
}

TEST_F(ToolkitTest, FocusMovesRaiseLostThenGotAndADisabledControlGivesItUp) {
    Sample& s = sample();
    s.show();
    log.events.clear();
    s.Bar.userFocus();
    s.Bar.setEnabled(false);  // focus moves on to the next in the tab order
    // Other receives the focus too, but it has no GotFocus handler, so the log shows only what Bar
    // raised.
    EXPECT_EQ(log.events, (QStringList{u"Bar.GotFocus"_qs, u"Bar.LostFocus"_qs}));
    EXPECT_EQ(s.focused(), &s.Other);
    s.Bar.userFocus();  // a disabled scroll bar cannot take the focus
    EXPECT_EQ(s.focused(), &s.Other);
}

TEST_F(ToolkitTest, PopupMenuRaisesTheMenusClickFirstAndPickRaisesTheItems) {
    Sample& s = sample();
    log.events.clear();
    // The popup itself raises Menu1's Click, before anything is picked. Of the two picks that
    // follow, the second finds Item disabled and raises nothing.
    s.popupMenu(s.Menu1, 2);
    s.Item.userPick();
    s.Item.setEnabled(false);
    s.Item.userPick();
    EXPECT_EQ(log.events, (QStringList{u"Menu1.Click"_qs, u"Item.Click"_qs}));
}

TEST_F(ToolkitTest, RichTextBoxSharesItsTextAndClampsTheSelection) {
    Sample& s = sample();
    RichTextBox& box = s.Box;
    const text::Text text = text::Text::fromString(QString::fromUtf8("日本語\r\nabc"));
    box.setText(text);
    EXPECT_TRUE(box.text().isSharedWith(text));
    box.setSelStart(1);
    box.setSelLength(100);
    // The text has 3 + 2 + 3 = 8 characters, so from position 1 a length of 100 is cut to 7.
    EXPECT_EQ(box.selLength(), text.size() - 1);
    EXPECT_EQ(box.selText(), u"本語\r\nabc"_qs);
    box.setText(text::Text());
    EXPECT_EQ(box.selStart(), 0);
    EXPECT_EQ(box.selLength(), 0);
}

}  // namespace
}  // namespace pelora::tk
