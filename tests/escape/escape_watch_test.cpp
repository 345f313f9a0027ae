// The Escape watch against a real X server: the keyboard's state is asked beside the window's
// own connection, so a press is seen while a handler runs, only with the focus in one of the
// program's windows and only when the key went down after the watch began; and the press that
// stopped something never reaches a widget afterwards. Keys are pressed through XTEST
// (xdotool), as a keyboard would.
#include "qt/escape_watch.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProcess>
#include <QTest>
#include <QWidget>

namespace {

class KeyCounter final : public QWidget {
  public:
    int escapes = 0;
    int others = 0;

  protected:
    void keyPressEvent(QKeyEvent* e) override { ++(e->key() == Qt::Key_Escape ? escapes : others); }
};

void xdotool(const QStringList& args) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0)
        << args.join(u' ').toStdString();
}

// The watch asks the display at most every few milliseconds: a person's press is far longer.
bool pressedAfterAWhile(pelora::qt::QtEscapeWatch& watch) {
    QElapsedTimer t;
    t.start();
    bool seen = false;
    while (t.elapsed() < 30) seen = watch.pressed() || seen;
    return seen;
}

// The queued key events delivered, as the event loop does once the handler returns.
void deliverQueuedEvents() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class EscapeWatchTest : public testing::Test {
  protected:
    void SetUp() override {
        w.resize(200, 100);
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.setFocus();
    }
    KeyCounter w;
    pelora::qt::QtEscapeWatch watch;
};

TEST_F(EscapeWatchTest, APressInTheWindowIsSeenAndNeverReachesTheWidget) {
    watch.start();
    EXPECT_FALSE(pressedAfterAWhile(watch));
    xdotool({"keydown", "Escape"});
    EXPECT_TRUE(pressedAfterAWhile(watch));
    xdotool({"keyup", "Escape"});
    EXPECT_TRUE(watch.pressed()) << "once seen, it stays pressed until the watch ends";
    watch.stop(true);
    deliverQueuedEvents();
    EXPECT_EQ(w.escapes, 0) << "the press that stopped the read acts on nothing else";
    // The next press is the person's own again.
    xdotool({"key", "Escape"});
    deliverQueuedEvents();
    EXPECT_EQ(w.escapes, 1);
}

TEST_F(EscapeWatchTest, APressNotSpentStillReachesTheWidget) {
    watch.start();
    EXPECT_FALSE(pressedAfterAWhile(watch));
    xdotool({"key", "a"});
    EXPECT_FALSE(pressedAfterAWhile(watch)) << "another key is no Escape";
    watch.stop(false);
    xdotool({"key", "Escape"});
    deliverQueuedEvents();
    EXPECT_EQ(w.escapes, 1);
    EXPECT_EQ(w.others, 1);
}

TEST_F(EscapeWatchTest, AKeyHeldFromBeforeTheWatchCountsOnlyOnceLetGo) {
    xdotool({"keydown", "Escape"});
    watch.start();
    EXPECT_FALSE(pressedAfterAWhile(watch));
    xdotool({"keyup", "Escape"});
    EXPECT_FALSE(pressedAfterAWhile(watch));
    xdotool({"keydown", "Escape"});
    EXPECT_TRUE(pressedAfterAWhile(watch));
    xdotool({"keyup", "Escape"});
    watch.stop(true);
    deliverQueuedEvents();
}

TEST_F(EscapeWatchTest, APressWithTheFocusElsewhereIsNotSeen) {
    // The input focus moved off the program's windows, as another window taking it would.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                        XCB_CURRENT_TIME);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    watch.start();
    EXPECT_FALSE(pressedAfterAWhile(watch));
    xdotool({"keydown", "Escape"});
    EXPECT_FALSE(pressedAfterAWhile(watch));
    xdotool({"keyup", "Escape"});
    watch.stop(false);
    xcb_disconnect(c);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
