// The date and time labels, the stop switch and the pause while minimised.
#include "platform/time/datetime.h"
#include "program_fixture.h"

namespace pelora::test {
namespace {

// Drives the date and time labels by hand: scheduler.advance moves the timer on, and clock.at is
// the time a tick reads. Ticks come every 800, so the tests step by that amount where they want
// one. The labels change only on a tick or when the clock is stopped, which empties them;
// minimising pauses the timer and leaves their text alone.
class ClockTest : public ProgramTest {};

TEST_F(ClockTest, LabelsStayEmptyUntilTheFirstTickThenFollowTheClock) {
    Form1& f = startToMainWindow();
    // One short of the first tick, so the single step further down must be the one that fills the
    // labels.
    scheduler.advance(799);
    EXPECT_TRUE(f.La3_Time.caption().isEmpty());
    EXPECT_TRUE(f.La2_Sun.caption().isEmpty());
    clock.at = QDateTime(QDate(2024, 1, 5), QTime(15, 7, 9));
    scheduler.advance(1);
    EXPECT_EQ(f.La3_Time.caption(), platform::formatDateTime(clock.at, u"AM/PM  hh:mm:ss"_qs));
    EXPECT_EQ(f.La2_Sun.caption(), platform::formatDateTime(clock.at, u"yyyy/m/d ddd"_qs));
    // 15 hours is 03 on a twelve-hour clock, written with two digits.
    EXPECT_TRUE(f.La3_Time.caption().startsWith(u"PM  03"_qs));
}

TEST_F(ClockTest, ATickAcrossMidnightReadsTheClockOncePerLabel) {
    // The clock moves on between the two reads of one tick.
    int reads = 0;
    struct Stepping : platform::Clock {
        // Points at the test's counter, since a class inside a function cannot use that function's
        // local variables.
        int* reads;
        QDateTime now() override {
            // Odd reads fall in the last second of 5 January and even ones at midnight of the 6th.
            // The time label is read first and the date label second, so one tick shows PM beside
            // the new date.
            return ++*reads % 2 ? QDateTime(QDate(2024, 1, 5), QTime(23, 59, 59))
                                : QDateTime(QDate(2024, 1, 6), QTime(0, 0, 0));
        }
    };
    Stepping stepping;
    stepping.reads = &reads;
    // The fixture's own services with stepping in place of its clock.
    Program::Services s{scheduler, *files, screen, beeper, messages, clipboard, stepping, location};
    program = std::make_unique<Pelora>(s);
    Form1& g = startToMainWindow();
    scheduler.advance(800);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(g.La3_Time.caption().left(2), u"PM"_qs);
    EXPECT_TRUE(g.La2_Sun.caption().startsWith(u"2024/1/6"_qs));
}

TEST_F(ClockTest, StopEmptiesTheLabelsAndRestartWaitsForTheNextTick) {
    Form1& f = startToMainWindow();
    scheduler.advance(800);
    ASSERT_FALSE(f.La3_Time.caption().isEmpty());
    f.mnuMouse_Stop.userPick();
    EXPECT_TRUE(f.mnuMouse_Stop.checked());
    EXPECT_TRUE(f.ClockStopped);
    EXPECT_FALSE(f.Time1.running());
    EXPECT_TRUE(f.La3_Time.caption().isEmpty());
    EXPECT_TRUE(f.La2_Sun.caption().isEmpty());
    // More than six ticks' worth, so a timer still running would have filled the labels.
    scheduler.advance(5000);
    EXPECT_TRUE(f.La3_Time.caption().isEmpty());
    f.mnuMouse_Stop.userPick();
    EXPECT_FALSE(f.ClockStopped);
    EXPECT_FALSE(f.mnuMouse_Stop.checked());
    EXPECT_TRUE(f.La3_Time.caption().isEmpty());
    scheduler.advance(800);
    EXPECT_FALSE(f.La3_Time.caption().isEmpty());
}

TEST_F(ClockTest, StopMinimiseAndRestoreInEveryOrderKeepOneRule) {
    // Time1 runs exactly while Form1 is not minimised and the clock is not stopped. The switch
    // sits in the text area's pop-up, so it is only reached while the window is not minimised.
    enum Step { Stop, Minimise, Restore };
    // Stop is a switch, so the second one starts the clock again. In the first order the window is
    // restored while the clock is stopped, and that must not start the timer.
    const std::vector<std::vector<Step>> orders = {
        {Stop, Minimise, Restore, Stop},
        {Minimise, Restore, Stop, Minimise, Restore, Stop},
        {Stop, Stop, Minimise, Restore},
        {Minimise, Restore, Minimise, Restore},
    };
    for (size_t o = 0; o < orders.size(); ++o) {
        SCOPED_TRACE(o);
        remake();
        Form1& f = startToMainWindow();
        // One tick first, so there is text that a pause could wrongly lose.
        scheduler.advance(800);
        for (Step s : orders[o]) {
            const QString before = f.La3_Time.caption();
            switch (s) {
                case Stop:
                    f.mnuMouse_Stop.userPick();
                    break;
                case Minimise:
                    f.userMinimize();
                    break;
                case Restore:
                    f.userRestore();
                    break;
            }
            const bool minimised = f.windowState() == tk::WindowState::Minimized;
            EXPECT_EQ(f.ClockStopped, f.mnuMouse_Stop.checked());
            EXPECT_EQ(f.Time1.running(), !minimised && !f.ClockStopped);
            if (s != Stop) {
                EXPECT_EQ(f.La3_Time.caption(), before);  // pausing keeps the text
            }
            if (f.ClockStopped) {
                EXPECT_TRUE(f.La3_Time.caption().isEmpty());
            }
        }
    }
}

}  // namespace
}  // namespace pelora::test
