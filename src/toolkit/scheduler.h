#pragma once

#include <functional>
#include <memory>

namespace pelora::tk {

// Timers fire through a scheduler: the real one rides on the event loop, a test one on a manual
// clock, so nothing ever waits for real time in a test.
class Scheduler {
  public:
    using Id = int;
    virtual ~Scheduler() = default;
    // Calls tick every intervalMs until stop(id).
    virtual Id start(int intervalMs, std::function<void()> tick) = 0;
    virtual void stop(Id id) = 0;
};

// A scheduler driven by Qt's event loop (QTimer).
std::unique_ptr<Scheduler> makeEventLoopScheduler();

}  // namespace pelora::tk
