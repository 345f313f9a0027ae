#pragma once

#include <optional>

#include "control.h"
#include "scheduler.h"

namespace pelora::tk {

// Raises Timer every Interval ms while Enabled and its window exists. A disabled window's
// timers run on.
class Timer : public Control {
  public:
    Timer(Window& w, Design d);
    ~Timer() override;
    int interval() const { return interval_; }
    void setInterval(int ms);
    bool running() const { return id_.has_value(); }
    bool canTakeFocus() const override { return false; }
    // The Timer event (a member may not share the class name).
    std::function<void()> Tick;

    // Called by the window: timers start once the window exists and stop when it goes.
    void attach();
    void detach();

  private:
    void enabledChanged() override { sync(); }
    void sync();
    void tick();
    int interval_ = 0;
    bool attached_ = false;
    std::optional<Scheduler::Id> id_;
};

}  // namespace pelora::tk
