// An event handler that throws drops its event; the program's event loop goes on.
#include "qt/application.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <new>

namespace pelora::qt {
namespace {

// Runs out of memory on its first paint and on every user event, as a huge text might.
class Greedy final : public QWidget {
  public:
    int paints = 0;
    int userEvents = 0;

  protected:
    void paintEvent(QPaintEvent*) override {
        if (++paints == 1) throw std::bad_alloc();
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            ++userEvents;
            throw std::bad_alloc();
        }
        return QWidget::event(e);
    }
};

TEST(Application, AnEventWhoseHandlerThrowsIsDroppedAndTheLoopGoesOn) {
    int argc = 1;
    char name[] = "application_test";
    char* argv[] = {name, nullptr};
    Application app(argc, argv);
    Greedy w;
    w.resize(100, 80);
    w.show();
    QEvent user(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&w, &user));
    EXPECT_EQ(w.userEvents, 1);
    // The window's first paint throws; the loop still delivers what comes after it.
    QCoreApplication::postEvent(&w, new QEvent(QEvent::User), Qt::LowEventPriority);
    QTimer::singleShot(0, &app, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QApplication::exec(), 7);
    EXPECT_GE(w.paints, 1);
    EXPECT_EQ(w.userEvents, 2);
}

}  // namespace
}  // namespace pelora::qt
