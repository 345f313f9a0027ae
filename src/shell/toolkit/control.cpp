/*
 * Turns property changes and a person's actions into window notifications and events. Setters go
 * through assign, which reports whether the value changed, and follow-up work hangs on that
 * answer. The user methods run inside Application::dispatch and test takesInput before acting,
 * then use the same setters as program code. Option buttons register themselves in a shared group,
 * so that selecting one can clear the others.
 */
#include "control.h"

#include "application.h"
#include "window.h"

namespace pelora::tk {

Control::Control(Window& window, QString name, ControlKind kind, Control* container)
    : window_(window), name_(std::move(name)), kind_(kind), container_(container) {
    window_.addControl(*this);
}

void Control::notify(Prop p) { window_.controlChanged(*this, p); }

void Control::setRect(const Rect& r) { assign(rect_, r, Prop::Geometry); }

void Control::setVisible(bool v) { assign(visible_, v, Prop::Visible); }

void Control::setEnabled(bool v) {
    if (!assign(enabled_, v, Prop::Enabled)) return;
    if (!v) window_.controlDisabled(*this);
    enabledChanged();
}

void Control::setFont(const Font& f) { assign(font_, f, Prop::Font); }

bool Control::hasFocus() const { return window_.focused() == this; }

bool Control::takesInput() const {
    // find searches the open windows, so this fails for a control whose window is closed but not
    // yet destroyed.
    if (window_.app().ended() || window_.app().find(window_.name()) != &window_) return false;
    if (!window_.enabled()) return false;
    // One hidden or disabled container blocks the controls inside it.
    for (const Control* c = this; c; c = c->container())
        if (!c->enabled() || !c->visible()) return false;
    return true;
}

void Control::userFocus() {
    window_.app().dispatch([this] {
        if (takesInput() && canTakeFocus()) window_.moveFocus(this);
    });
}

void Label::userMouseDown(MouseButton b, int shift, float x, float y) {
    window().app().dispatch([=, this] {
        if (takesInput()) raiseMouseDown(static_cast<int>(b), shift, x, y);
    });
}

void CommandButton::userClick() {
    window().app().dispatch([this] {
        if (!takesInput()) return;
        window().moveFocus(this);
        raise(Click);
    });
}

OptionButton::OptionButton(Window& w, QString name, Control* container, OptionGroup& group,
                           int index)
    : Control(w, std::move(name), ControlKind::OptionButton, container),
      group_(group),
      index_(index) {
    // Buttons may be built in any index order: index 2 in an empty group makes three slots, with 0
    // and 1 null until filled.
    if (group_.buttons_.size() <= static_cast<size_t>(index))
        group_.buttons_.resize(static_cast<size_t>(index) + 1, nullptr);
    group_.buttons_[static_cast<size_t>(index)] = this;
}

void OptionButton::setValue(bool v) {
    if (v == value_) return;
    if (!v) {
        value_ = false;
        notify(Prop::Value);
        return;
    }
    // Exclusive: the siblings are cleared inside the same step, before the group's Click.
    for (OptionButton* b : group_.buttons_) {
        if (b && b != this && b->value_) {
            b->value_ = false;
            b->notify(Prop::Value);
        }
    }
    value_ = true;
    notify(Prop::Value);
    // Raised last, so a handler that asks selectedIndex gets the new index. Selecting the same
    // button again has already returned above, without a Click.
    if (group_.Click) group_.Click(index_);
}

void OptionButton::userClick() {
    window().app().dispatch([this] {
        if (!takesInput()) return;
        window().moveFocus(this);
        setValue(true);
    });
}

int OptionGroup::selectedIndex() const {
    for (const OptionButton* b : buttons_)
        if (b && b->value()) return b->index();
    return -1;
}

void ScrollBar::setValue(int v) {
    // Min may exceed Max: with 100 and 0 the limits become 0 and 100, and 120 is stored as 100.
    const int lo = std::min(min_, max_), hi = std::max(min_, max_);
    v = std::clamp(v, lo, hi);
    if (assign(value_, v, Prop::Value)) raise(Change);
}

void ScrollBar::setMin(int v) {
    // Clamps the old value again: raising Min from 0 to 10 with value 5 stores 10 and raises
    // Change.
    if (assign(min_, v, Prop::Range)) setValue(value_);
}

void ScrollBar::setMax(int v) {
    if (assign(max_, v, Prop::Range)) setValue(value_);
}

void ScrollBar::userScroll(int v) {
    window().app().dispatch([=, this] {
        if (takesInput()) setValue(v);
    });
}

}  // namespace pelora::tk
