#include "application.h"

#include <algorithm>

namespace pelora::tk {

Application::Application(Scheduler& scheduler, platform::FileSystem& files, ScreenInfo& screen,
                         platform::Beeper& beeper)
    : scheduler_(scheduler), files_(files), screen_(screen), beeper_(beeper) {}

Application::~Application() {
    for (auto& w : windows_) w->detachTimers();
}

Window* Application::find(const QString& name) const {
    for (const auto& w : windows_)
        if (w->name() == name) return w.get();
    return nullptr;
}

std::vector<Window*> Application::windows() const {
    std::vector<Window*> out;
    for (const auto& w : windows_) out.push_back(w.get());
    return out;
}

void Application::create(std::unique_ptr<Window> w) {
    Window& ref = *w;
    windows_.push_back(std::move(w));
    ref.attachTimers();
    if (observer_) observer_->windowCreated(ref);
    if (ref.Load) ref.Load();
}

void Application::unload(Window& w) {
    auto it =
        std::find_if(windows_.begin(), windows_.end(), [&](auto& p) { return p.get() == &w; });
    if (it == windows_.end()) return;
    if (w.Unload) w.Unload();
    // Unload may have closed other windows; find this one again.
    it = std::find_if(windows_.begin(), windows_.end(), [&](auto& p) { return p.get() == &w; });
    if (it == windows_.end()) return;
    w.detachTimers();
    std::unique_ptr<Window> gone = std::move(*it);
    windows_.erase(it);
    if (observer_) observer_->windowDestroyed(w);
    w.setObserver(nullptr);
    closed_.push_back(std::move(gone));
    if (windows_.empty() && !ended_) {
        ended_ = true;
        if (observer_) observer_->ended();
    }
    if (depth_ == 0) collect();
}

void Application::end() {
    if (ended_) return;
    ended_ = true;
    while (!windows_.empty()) {
        std::unique_ptr<Window> w = std::move(windows_.back());
        windows_.pop_back();
        w->detachTimers();
        if (observer_) observer_->windowDestroyed(*w);
        w->setObserver(nullptr);
        closed_.push_back(std::move(w));
    }
    if (observer_) observer_->ended();
    if (depth_ == 0) collect();
}

void Application::dispatch(const std::function<void()>& event) {
    if (ended_) return;
    // No failure is caught here: each handler deals with its own where it arises, and one that
    // gets this far leaves the program in no state to go on (the binding ends it).
    ++depth_;
    event();
    --depth_;
    if (depth_ == 0) collect();
}

void Application::collect() { closed_.clear(); }

}  // namespace pelora::tk
