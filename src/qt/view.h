#pragma once

// One view per control kind, behind one interface: made from its control, told of each changed
// property, asked what a screen reader should hear of it, and passing a person's input to the
// model. The view is the widget that shows the control. Each paints from the model's design
// values, and writes from the model never echo back as actions.

#include <QAccessible>
#include <QPoint>
#include <QPointF>
#include <QRect>

#include "toolkit/controls.h"

class QKeyEvent;
class QWidget;

namespace pelora::qt {

// Shift (1), Ctrl (2) and Alt (4), as the model's handlers take them.
int shiftBits(Qt::KeyboardModifiers m);

// Passes a mouse press to a control's MouseDown: the button's code, the keys held, the position
// in twips.
template <class C>
void mouseDown(C& control, Qt::MouseButton b, Qt::KeyboardModifiers m, QPointF pos) {
    control.userMouseDown(b == Qt::RightButton    ? tk::MouseButton::Right
                          : b == Qt::MiddleButton ? tk::MouseButton::Middle
                                                  : tk::MouseButton::Left,
                          shiftBits(m), static_cast<float>(pos.x() * tk::kTwipsPerPixel),
                          static_cast<float>(pos.y() * tk::kTwipsPerPixel));
}

// The one printable character a key typed (no Ctrl or Alt held), else empty.
QString typedCharacter(const QKeyEvent* e);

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
    void focused() {
        if (host_.acting()) control_.userFocus();
    }

    // What a screen reader hears. Decoration has no role and is not offered at all.
    virtual QAccessible::Role role() const = 0;
    // What the screen shows; a control that shows no caption has the design's name for it.
    virtual QString accessibleName() const { return control_.accessibleName; }
    // For people, never the design's name for the control: empty, or a short phrase where the
    // name alone does not say what the control does.
    virtual QString accessibleDescription() const { return {}; }
    virtual void addState(QAccessible::State&) const {}
    // False while the window takes no input: its controls are then insensitive.
    bool takesInput() const { return host_.takesInput(); }
    // The window started or stopped taking input (widgets of the view's own follow it).
    virtual void takesInputChanged() {}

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

// A list a screen reader reads entry by entry.
class ListSource {
  public:
    virtual ~ListSource() = default;
    virtual int itemCount() const = 0;
    virtual QString itemText(int row) const = 0;
    virtual int currentItem() const = 0;
    // What the entry's name alone does not say (where a folder stands in the path); often empty.
    virtual QString itemDescription(int) const { return {}; }
    // In global coordinates; empty when the entry is out of sight.
    virtual QRect itemRect(int row) const = 0;
};

// Makes the view of a control by its kind; nullptr for a control with nothing to show (a timer).
ControlView* makeView(tk::Control& control, QWidget* parent, ViewHost& host);
// The text area's view (text_area.cpp).
ControlView* makeTextArea(tk::Control& box, QWidget* parent, ViewHost& host);

// Puts the views' accessible interfaces in place of Qt's own.
void installAccessibility();
// The part of r (in w's coordinates) that shows on the screen, in global coordinates: what the
// containers up to the window leave of it.
QRect visibleRect(const QWidget* w, QRect r);
// Tells a screen reader text at once, without moving the focus: said once per call, near the
// widget that shows it.
void announce(QWidget* near, const QString& text);
// Tells a screen reader a label's new text once the person's action that changed it is done,
// unless that action moved in a list or to another window (which is what is told then).
void announceOutcome(QWidget* label, const QString& text);
// Tells a screen reader a list's current entry once per move (refilled: the rows have new
// names; force: tell it even if it was told last).
void tellListRows(QWidget* list, bool refilled, bool force = false);
// Qt makes an interface as a widget is built, before the widget is a view: it goes, so that the
// view's is made on the next query.
void refreshAccessible(QWidget* w);

}  // namespace pelora::qt
