/*
 * Timers sit in a map under rising ids, each with its interval and next due time, and nothing
 * ticks until advance moves the clock. The clock stands at a timer's due time while its tick runs,
 * so a timer started inside a tick counts from that moment.
 */
#pragma once

#include <cstdint>
#include <map>

#include "toolkit/scheduler.h"

namespace pelora::test {

// A scheduler on a manual clock: advance(ms) fires every timer that falls due, in time order.
class ManualScheduler final : public tk::Scheduler {
  public:
    Id start(int intervalMs, std::function<void()> tick) override {
        const Id id = next_++;
        timers_[id] = Entry{intervalMs, now_ + intervalMs, std::move(tick)};
        return id;
    }
    void stop(Id id) override { timers_.erase(id); }

    void advance(std::int64_t ms) {
        const std::int64_t end = now_ + ms;
        for (;;) {
            auto due = timers_.end();
            // With equal due times the strict < keeps the lower id, so the timer started first
            // ticks first.
            for (auto it = timers_.begin(); it != timers_.end(); ++it)
                if (it->second.due <= end &&
                    (due == timers_.end() || it->second.due < due->second.due))
                    due = it;
            if (due == timers_.end()) break;
            now_ = due->second.due;
            due->second.due += due->second.interval;
            auto tick = due->second.tick;  // the tick may stop its own timer
            tick();
        }
        now_ = end;
    }
    std::int64_t now() const { return now_; }
    std::size_t running() const { return timers_.size(); }

  private:
    struct Entry {
        int interval;
        std::int64_t due;
        std::function<void()> tick;
    };
    Id next_ = 1;
    std::int64_t now_ = 0;
    std::map<Id, Entry> timers_;
};

}  // namespace pelora::test
