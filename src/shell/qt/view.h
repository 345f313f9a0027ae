#pragma once

// One view per control kind, behind one interface: made from its control, told of each changed
// property, asked what a screen reader should hear of it, and passing a person's input to the
// model. The view is the widget that shows the control.

#include <QAccessible>
#include <QPoint>
#include <QPointF>

#include "shell/toolkit/controls.h"

class QMouseEvent;
class QWidget;

namespace pelora::platform {
class Clipboard;
}

namespace pelora::qt {

// A mouse press as the model's handlers take it: button code, Shift (1), Ctrl (2) and Alt (4),
// the position in twips.
struct MousePress {
    tk::MouseButton button;
    int shift;
    float x, y;
};
MousePress mousePress(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF pos);
MousePress mousePress(const QMouseEvent* e);

// What a view needs of the window widget that holds it.
class ViewHost {
  public:
    virtual ~ViewHost() = default;
    // False once the model's window is gone, and while the binding itself writes to the widgets
    // (so that its writes never come back as a person's actions).
    virtual bool acting() const = 0;
    virtual bool attached() const = 0;
    // False while the model's window takes no input (another window is open over it).
    virtual bool takesInput() const = 0;
    virtual QWidget* widgetOf(const tk::Control& c) const = 0;
    // The next pop-up opens here instead of at the pointer (it was asked for from the keyboard).
    virtual void openNextPopupAt(QPoint global) = 0;
    virtual platform::Clipboard* clipboard() const = 0;
};

class ControlView {
  public:
    // self: the widget that is this view.
    ControlView(tk::Control& control, ViewHost& host, QWidget* self)
        : control_(control), host_(host), widget_(self) {}
    virtual ~ControlView() = default;
    ControlView(const ControlView&) = delete;
    ControlView& operator=(const ControlView&) = delete;

    tk::Control& control() const { return control_; }
    QWidget* widget() const { return widget_; }
    // Where the controls it contains go.
    virtual QWidget* childArea() const { return widget_; }

    // A property of the control changed (geometry, visibility, enabling and font included).
    void changed(tk::Prop p);
    // The widget took the keyboard focus.
    void focused();

    // What a screen reader hears. Decoration has no role and is not offered at all.
    virtual QAccessible::Role role() const = 0;
    // A button's caption, else the design's name.
    virtual QString accessibleName() const;
    virtual QString accessibleDescription() const { return control_.name(); }
    virtual void addState(QAccessible::State&) const {}
    // False while the window takes no input: its controls are then insensitive.
    bool takesInput() const { return host_.takesInput(); }

  protected:
    // The kind's own properties; the shared ones are done by then.
    virtual void sync(tk::Prop p);
    virtual void place();
    ViewHost& host() const { return host_; }

  private:
    tk::Control& control_;
    ViewHost& host_;
    QWidget* widget_;
};

// Makes the view of a control by its kind; nullptr for a control with nothing to show (a timer).
ControlView* makeView(tk::Control& control, QWidget* parent, ViewHost& host);

// Puts the views' accessible interfaces in place of Qt's own.
void installAccessibility();
// Qt makes an interface as a widget is built, before the widget is a view: it goes, so that the
// view's is made on the next query.
void refreshAccessible(QWidget* w);

}  // namespace pelora::qt
