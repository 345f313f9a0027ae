/*
 * Builds controls from their designs, then carries their property changes and user actions. The
 * base constructor registers the control with its window and applies the shared properties; the
 * kind's constructor then copies the design fields it has. Later, setters store a changed value
 * and notify the window, while user methods enter through Application::dispatch, test takesInput
 * and end in a setter, a focus move or an event.
 */
#include "control.h"

#include <algorithm>
#include <cmath>

#include "application.h"
#include "window.h"

namespace pelora::tk {

Control::Control(Window& window, ControlKind kind, Design design)
    : window_(window), design_(std::move(design)), kind_(kind) {
    // The window receives a control whose derived part is not built yet: name and kind are set,
    // but geometry, font and tab order still hold defaults.
    window_.addControl(*this);
    // The design is set as the designer's properties are: before any handler is connected, so
    // that none runs.
    setRect(design_.rect);
    setTabIndex(design_.tab);
    if (!design_.font.face.isEmpty()) setFont(design_.font);
    // A kind's override of enabledChanged does not run from here, since the derived part is not
    // built yet; the base's empty one does.
    setEnabled(design_.enabled);
    accessibleName = design_.accessibleName;
    decoration = design_.decoration;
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
    // A closed window leaves the application's list before it is destroyed, and its controls
    // refuse input from then on.
    if (window_.app().ended() || window_.app().find(window_.name()) != &window_) return false;
    if (!window_.enabled()) return false;
    for (const Control* c = this; c; c = c->container())
        if (!c->enabled() || !c->visible()) return false;
    return true;
}

void Control::userFocus() {
    window_.app().dispatch([this] {
        if (takesInput() && canTakeFocus()) window_.moveFocus(this);
    });
}

Label::Label(Window& w, Design d) : Control(w, ControlKind::Label, std::move(d)) {
    // Reads the kept copy, since d was moved into the base.
    const Design& my = design();
    setCaption(my.caption);
    if (my.back) setBackColor(*my.back);
    if (my.fore) setForeColor(*my.fore);
    bordered = my.bordered;
    alignment = my.alignment;
    autoSize = my.autoSize;
    wordWrap = my.wordWrap;
    transparent = my.transparent;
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
        // The handler may close this window; the button stays alive until the outermost event
        // ends.
        raise(Click);
    });
}

namespace {

// Sets the name before Control's constructor runs, because that is where the design is stored and
// the window is told of the control.
Design named(Design d, const OptionGroup& group, int index) {
    d.name = QStringLiteral("%1(%2)").arg(group.name()).arg(index);
    return d;
}

}  // namespace

OptionButton::OptionButton(Window& w, OptionGroup& group, int index, Design d)
    : Control(w, ControlKind::OptionButton, named(std::move(d), group, index)),
      group_(group),
      index_(index) {
    if (group_.buttons_.size() <= static_cast<size_t>(index))
        group_.buttons_.resize(static_cast<size_t>(index) + 1, nullptr);
    group_.buttons_[static_cast<size_t>(index)] = this;
    setCaption(design().caption);
    // The designed selection raises no Click, even with the group's handler already connected.
    if (design().selected) {
        // Written straight to the fields, so no Prop::Value notice goes out either; if two designs
        // are selected, the one built later stays on.
        for (OptionButton* b : group_.buttons_)
            if (b) b->value_ = false;
        value_ = true;
    }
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

PictureBox::PictureBox(Window& w, Design d) : Control(w, ControlKind::PictureBox, std::move(d)) {
    if (design().back) backColor = *design().back;
    picture = design().picture;
    autoSize = design().autoSize;
}

ScrollBar::ScrollBar(Window& w, Orientation o, Design d)
    : Control(w, o == Orientation::Vertical ? ControlKind::VScrollBar : ControlKind::HScrollBar,
              std::move(d)) {
    const Design& my = design();
    // The range goes in before the value: a design with max 50000 and value 40000 would otherwise
    // be cut to the default limit of 32767. Change has no handler yet, so none of these steps runs
    // one.
    setMin(my.min);
    setMax(my.max);
    smallChange = my.smallChange;
    largeChange = my.largeChange;
    setValue(my.value);
}

void ScrollBar::setValue(int v) {
    // std::clamp needs its low limit first, and Min may be set above Max.
    const int lo = std::min(min_, max_), hi = std::max(min_, max_);
    v = std::clamp(v, lo, hi);
    if (assign(value_, v, Prop::Value)) raise(Change);
}

void ScrollBar::setMin(int v) {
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

Line::Line(Window& w, Design d) : Control(w, ControlKind::Line, std::move(d)) {
    const LineEnds& e = design().ends;
    x1 = e.x1, y1 = e.y1, x2 = e.x2, y2 = e.y2;
    // Replaces the rectangle the base took from the design: ends (300, 100) and (120, 400) give
    // left 120, top 100, width 180, height 300.
    setRect({std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1)});
}

Shape::Shape(Window& w, Design d) : Control(w, ControlKind::Shape, std::move(d)) {
    filled = design().filled;
    if (design().back) backColor = *design().back;
}

Panel3D::Panel3D(Window& w, Design d) : Control(w, ControlKind::Panel3D, std::move(d)) {
    const Design& my = design();
    // With no design colour the panel keeps its default; the bevel fields are copied as they
    // stand.
    if (my.back) backColor = *my.back;
    outer = my.outer;
    inner = my.inner;
    bevelWidth = my.bevelWidth;
    borderWidth = my.borderWidth;
}

}  // namespace pelora::tk
