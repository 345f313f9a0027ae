/*
 * Keeps a window's geometry, visibility, state, focus, controls and menus, and tells its observer,
 * if there is one, of changes. Controls and menus register themselves by pointer and send their
 * own changes through the window. Input runs inside the application's dispatch and is dropped
 * unless the window is still the one registered under its name. Showing the window for the first
 * time also places the focus and raises Resize.
 */
#include "window.h"

#include <climits>

#include "application.h"
#include "timer.h"

namespace pelora::tk {

Window::Window(Application& app, WindowDesign design)
    : borderStyle(design.border),
      controlBox(design.controlBox),
      minButton(design.minButton),
      maxButton(design.maxButton),
      showInTaskbar(design.showInTaskbar),
      owner(design.owner),
      keptAboveOwner(design.keptAboveOwner),
      icon(design.icon),
      picture(design.picture),
      pictureText(design.pictureText),
      backColor(design.back),
      font(design.font),
      app_(app),
      design_(std::move(design)) {
    // The design parameter has been moved from by now, so the body reads design_.
    setCaption(design_.caption);
    setClientSize(design_.clientWidth, design_.clientHeight);
    setLeft(design_.left);
    setTop(design_.top);
}

// The controls are members of the derived window and are gone by now; each timer stops itself.
Window::~Window() = default;

void Window::notify(Prop p) {
    if (observer_) observer_->windowChanged(*this, p);
}

void Window::setCaption(const QString& c) {
    if (caption_ == c) return;
    caption_ = c;
    notify(Prop::Caption);
}

void Window::setLeft(Twips v) {
    if (left_ == v) return;
    left_ = v;
    notify(Prop::Geometry);
}

void Window::setTop(Twips v) {
    if (top_ == v) return;
    top_ = v;
    notify(Prop::Geometry);
}

void Window::setClientSize(Twips w, Twips h) {
    const Application::Frame f = app_.screen().frame(borderStyle);
    clientWidth_ = w;
    clientHeight_ = h;
    width_ = w + f.width;
    height_ = h + f.height;
    notify(Prop::Geometry);
}

// The client area keeps its size and the outer window grows around its centre. With a client width
// of 3000 and an outer width of 3060, a frame width of 120 gives 3120 and moves left_ back by 30.
void Window::setFrame(Twips frameWidth, Twips frameHeight) {
    const Twips w = clientWidth_ + frameWidth, h = clientHeight_ + frameHeight;
    if (w == width_ && h == height_) return;
    top_ -= (h - height_) / 2;
    left_ -= (w - width_) / 2;
    width_ = w;
    height_ = h;
    notify(Prop::Geometry);
}

void Window::setVisible(bool v) {
    // Goes to show even when already visible, which then brings the window to the front.
    if (v) {
        show();
        return;
    }
    if (!visible_) return;
    visible_ = false;
    notify(Prop::Visible);
}

void Window::setEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    notify(Prop::Enabled);
}

void Window::setWindowState(WindowState s) {
    if (state_ == s) return;
    state_ = s;
    notify(Prop::WindowState);
    // A hidden window changes state without Resize.
    if (visible_ && Resize) Resize();
}

void Window::show() {
    if (visible_) {
        if (observer_) observer_->bringToFront(*this);
        return;
    }
    visible_ = true;
    notify(Prop::Visible);
    if (!shownOnce_) {
        shownOnce_ = true;
        // A focus set before the first showing is kept; otherwise the lowest tab index from 0 up
        // gets it.
        if (!focused_) moveFocus(firstFocusable(-1));
        if (Resize) Resize();
    }
}

void Window::close() { app_.unload(*this); }

Control* Window::control(const QString& name) const {
    for (Control* c : controls_)
        if (c->name() == name) return c;
    return nullptr;
}

void Window::popupMenu(Menu& menu, int flags) {
    // Runs before the observer opens the pop-up, so the handler can still adjust the items.
    if (menu.Click) menu.Click();
    if (observer_) observer_->popupMenu(*this, menu, flags);
}

void Window::userMinimize() {
    app_.dispatch([this] {
        if (enabled_ && minButton && app_.find(name()) == this)
            setWindowState(WindowState::Minimized);
    });
}

void Window::userRestore() {
    app_.dispatch([this] {
        // Unlike minimizing, restoring doesn't ask whether the window is enabled.
        if (app_.find(name()) == this) setWindowState(WindowState::Normal);
    });
}

void Window::userClose() {
    app_.dispatch([this] {
        if (enabled_ && controlBox && app_.find(name()) == this) close();
    });
}

void Window::userDropFile(const QString& path) {
    app_.dispatch([=, this] {
        if (enabled_ && visible_ && FileDrop && app_.find(name()) == this) FileDrop(path);
    });
}

void Window::addControl(Control& c) { controls_.push_back(&c); }

void Window::addMenu(Menu& m) { menus_.push_back(&m); }

void Window::controlChanged(Control& c, Prop p) {
    if (observer_) observer_->controlChanged(c, p);
}

void Window::menuChanged(Menu& m) {
    if (observer_) observer_->menuChanged(m);
}

void Window::moveFocus(Control* to) {
    if (focused_ == to) return;
    Control* from = focused_;
    // Stored before any handler runs, so a handler sees the new focus and may move it again.
    focused_ = to;
    notify(Prop::Focus);
    if (from && from->LostFocus) from->LostFocus();
    // LostFocus may have moved the focus elsewhere; GotFocus then no longer applies to this
    // control.
    if (to && focused_ == to && to->GotFocus) to->GotFocus();
}

// Expects c to report itself disabled already, since the search could otherwise wrap round to c.
// With no other candidate the focus becomes null.
void Window::controlDisabled(Control& c) {
    // A disabled control gives the focus up to the next one in the tab order.
    if (focused_ == &c) moveFocus(firstFocusable(c.tabIndex()));
}

// Finds the next usable control in tab order, wrapping to the lowest. With tab indexes 0, 2 and 5,
// a search after 2 gives 5 and one after 5 gives 0. Among equal indexes the one registered first
// wins, and null means none can take the focus.
Control* Window::firstFocusable(int afterTab) const {
    Control* best = nullptr;
    Control* wrap = nullptr;
    for (Control* c : controls_) {
        if (!c->canTakeFocus() || !c->enabled() || !c->visible()) continue;
        if (c->tabIndex() > afterTab && (!best || c->tabIndex() < best->tabIndex())) best = c;
        if (!wrap || c->tabIndex() < wrap->tabIndex()) wrap = c;
    }
    return best ? best : wrap;
}

// The cast relies on the kind alone, so only Timer may be built with ControlKind::Timer. Attaching
// twice is harmless, as a timer already running is not started again.
void Window::attachTimers() {
    for (Control* c : controls_)
        if (c->kind() == ControlKind::Timer) static_cast<Timer*>(c)->attach();
}

void Window::detachTimers() {
    for (Control* c : controls_)
        if (c->kind() == ControlKind::Timer) static_cast<Timer*>(c)->detach();
}

}  // namespace pelora::tk
