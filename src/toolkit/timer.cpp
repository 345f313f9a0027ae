/*
 * Drives a periodic Tick through the application's scheduler; id_ has a value while a scheduler
 * timer runs, and sync starts or stops it to match the state.
 */
#include "timer.h"

#include "application.h"
#include "window.h"

namespace pelora::tk {

Timer::Timer(Window& w, Design d) : Control(w, ControlKind::Timer, std::move(d)) {
    setInterval(design().interval);
}

// The scheduled callback holds this, so it must be stopped before the object goes.
Timer::~Timer() { detach(); }

void Timer::setInterval(int ms) {
    if (interval_ == ms) return;
    interval_ = ms;
    notify(Prop::Interval);
    // A running timer keeps its old interval, so it is stopped for sync to start anew.
    if (id_) {
        window().app().scheduler().stop(*id_);
        id_.reset();
    }
    sync();
}

void Timer::attach() {
    attached_ = true;
    sync();
}

void Timer::detach() {
    attached_ = false;
    sync();
}

void Timer::sync() {
    const bool run = attached_ && enabled() && interval_ > 0;
    if (run && !id_) {
        id_ = window().app().scheduler().start(interval_, [this] { tick(); });
    } else if (!run && id_) {
        window().app().scheduler().stop(*id_);
        id_.reset();
    }
}

void Timer::tick() {
    window().app().dispatch([this] {
        if (id_ && Tick) Tick();
    });
}

}  // namespace pelora::tk
