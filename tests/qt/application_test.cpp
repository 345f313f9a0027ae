// A failure that reaches the event loop is not dropped: the program ends at once with exit
// status 1 and its message, since Qt's classes it went through are left half-updated.
#include "qt/application.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <new>
#include <system_error>
#include <thread>

namespace pelora::qt {
namespace {

// Throws what it is given on its first user event, as a handler out of memory might.
class Failing final : public QWidget {
  public:
    explicit Failing(std::function<void()> fail) : fail_(std::move(fail)) {}

  protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) fail_();
        return QWidget::event(e);
    }

  private:
    std::function<void()> fail_;
};

// As the program's main: nothing above the loop catches what comes out of it.
void runLoopWith(const std::function<void()>& fail) noexcept {
    int argc = 1;
    char name[] = "application_test";
    char* argv[] = {name, nullptr};
    Application app(argc, argv);
    Failing w(fail);
    w.resize(100, 80);
    w.show();
    QCoreApplication::postEvent(&w, new QEvent(QEvent::User));
    // Never reached: the failure ends the program first.
    QTimer::singleShot(1000, &app, [] { QCoreApplication::exit(0); });
    QApplication::exec();
    std::exit(0);
}

TEST(ApplicationDeathTest, AFailureThatReachesTheEventLoopEndsTheProgramWithItsMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::function<void()> fail;
        const char* message;
    };
    const Case cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, "out of memory"},
        {"no thread",
         [] {
             throw std::system_error(
                 std::make_error_code(std::errc::resource_unavailable_try_again));
         },
         "no thread can be started"},
        {"anything else", [] { throw std::runtime_error("lost"); }, "cannot go on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(runLoopWith(c.fail), ::testing::ExitedWithCode(1), c.message);
    }
}

TEST(ApplicationDeathTest, AFailureBeforeTheLoopEndsTheSameWay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::set_terminate(endForFailure);
            std::thread([] { throw std::bad_alloc(); }).join();
        },
        ::testing::ExitedWithCode(1), "out of memory");
}

}  // namespace
}  // namespace pelora::qt
