#include "binding.h"

#include <QApplication>

#include "drop_target.h"
#include "paint_threads.h"

namespace pelora::qt {

Binding::Binding(tk::Application& app, std::function<void()> onEnded)
    : app_(app), onEnded_(std::move(onEnded)) {
    app_.setObserver(this);
    // A read can take a while; the pointer says so.
    app_.busyChanged = [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    for (tk::Window* w : app_.windows()) windowCreated(*w);
}

Binding::~Binding() {
    app_.setObserver(nullptr);
    app_.busyChanged = nullptr;
    for (auto& w : widgets_)
        if (w) delete w.data();
}

WindowWidget* Binding::widgetOf(const QString& windowName) const {
    const tk::Window* w = app_.find(windowName);
    return w ? widgetOf(*w) : nullptr;
}

void Binding::windowCreated(tk::Window& w) {
    auto* widget =
        new WindowWidget(w, w.owner.isEmpty() || !w.keptAboveOwner ? nullptr : widgetOf(w.owner));
    widgets_.insert(&w, widget);
    if (w.FileDrop) new DropTarget(app_, w, widget);
    // Before the first window shows, and after its fonts are loaded: under a tight memory limit
    // the window gets what it needs before the drawing threads take their share.
    startPaintThreads();
}

void Binding::windowDestroyed(tk::Window& w) {
    QPointer<WindowWidget> widget = widgets_.take(&w);
    if (!widget) return;
    // The widget may be inside one of its own event handlers: let it go once that returns.
    const bool active = widget->isActiveWindow();
    // Hidden first: a screen reader is not told each control of a window that is gone going
    // insensitive.
    widget->hide();
    widget->detach();
    if (active) widget->activateAfterClose();
    widget->deleteLater();
}

void Binding::ended() {
    if (onEnded_) onEnded_();
}

}  // namespace pelora::qt
