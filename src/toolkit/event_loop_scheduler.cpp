#include <QTimer>
#include <map>

#include "scheduler.h"

namespace pelora::tk {
namespace {

class EventLoopScheduler final : public Scheduler {
  public:
    Id start(int intervalMs, std::function<void()> tick) override {
        const Id id = next_++;
        auto timer = std::make_unique<QTimer>();
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(intervalMs);
        QObject::connect(timer.get(), &QTimer::timeout, [tick = std::move(tick)] { tick(); });
        timer->start();
        timers_[id] = std::move(timer);
        return id;
    }
    void stop(Id id) override {
        // A tick may stop its own timer; deleting a QTimer inside its own timeout is not safe.
        auto it = timers_.find(id);
        if (it == timers_.end()) return;
        it->second->stop();
        it->second.release()->deleteLater();
        timers_.erase(it);
    }

  private:
    Id next_ = 1;
    std::map<Id, std::unique_ptr<QTimer>> timers_;
};

}  // namespace

std::unique_ptr<Scheduler> makeEventLoopScheduler() {
    return std::make_unique<EventLoopScheduler>();
}

}  // namespace pelora::tk
