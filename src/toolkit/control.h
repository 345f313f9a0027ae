#pragma once

#include <functional>
#include <vector>

#include "design.h"
#include "types.h"

namespace pelora::tk {

class Window;

enum class ControlKind {
    Label,
    CommandButton,
    OptionButton,
    Frame,
    PictureBox,
    HScrollBar,
    VScrollBar,
    Timer,
    Line,
    Shape,
    DriveList,
    DirList,
    FileList,
    RichTextBox,
    Panel3D,
};

// A control of the model: its properties, its events, and the person's actions on it. A property
// set to the value it already holds does nothing; a change stores the value, tells the binding,
// then raises the control's event for it. A control is made from its design, which it keeps.
class Control {
  public:
    Control(Window& window, ControlKind kind, Design design);
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Window& window() const { return window_; }
    const Design& design() const { return design_; }
    const QString& name() const { return design_.name; }
    ControlKind kind() const { return kind_; }
    Control* container() const { return design_.in; }

    const Rect& rect() const { return rect_; }
    Twips left() const { return rect_.left; }
    Twips top() const { return rect_.top; }
    Twips width() const { return rect_.width; }
    Twips height() const { return rect_.height; }
    void setRect(const Rect& r);
    void setLeft(Twips v) { setRect({v, rect_.top, rect_.width, rect_.height}); }
    void setTop(Twips v) { setRect({rect_.left, v, rect_.width, rect_.height}); }
    void setWidth(Twips v) { setRect({rect_.left, rect_.top, v, rect_.height}); }
    void setHeight(Twips v) { setRect({rect_.left, rect_.top, rect_.width, v}); }

    bool visible() const { return visible_; }
    void setVisible(bool v);
    bool enabled() const { return enabled_; }
    void setEnabled(bool v);

    const Font& font() const { return font_; }
    void setFont(const Font& f);

    // Place in the keyboard focus order; -1 takes no focus.
    int tabIndex() const { return tabIndex_; }
    void setTabIndex(int i) { tabIndex_ = i; }
    virtual bool canTakeFocus() const { return tabIndex_ >= 0; }
    bool hasFocus() const;

    // True when a person's action on this control reaches its handlers now.
    bool takesInput() const;

    // The person moves the focus here (a click or the tab key).
    void userFocus();

    std::function<void()> GotFocus;
    std::function<void()> LostFocus;

    // Design values for screen readers: what a control that shows no caption holds ("ファイル"),
    // and whether it only decorates (a corner mark), so that none is offered.
    QString accessibleName;
    bool decoration = false;

  protected:
    // What a kind of control does once its Enabled has changed and the binding knows (a timer
    // starts or stops).
    virtual void enabledChanged() {}
    void notify(Prop p);
    template <class T>
    bool assign(T& field, const T& value, Prop p) {
        if (field == value) return false;
        field = value;
        notify(p);
        return true;
    }
    static void raise(const std::function<void()>& event) {
        if (event) event();
    }

  private:
    Window& window_;
    Design design_;
    ControlKind kind_;
    Rect rect_;
    bool visible_ = true;
    bool enabled_ = true;
    Font font_;
    int tabIndex_ = -1;
};

// Passes mouse-down with the button code first (2 is the right button).
class MouseDownSource {
  public:
    std::function<void(int button, int shift, float x, float y)> MouseDown;
    void raiseMouseDown(int button, int shift, float x, float y) {
        if (MouseDown) MouseDown(button, shift, x, y);
    }
};

class Label : public Control, public MouseDownSource {
  public:
    Label(Window& w, Design d);
    const QString& caption() const { return caption_; }
    void setCaption(const QString& c) { assign(caption_, c, Prop::Caption); }
    Color backColor() const { return backColor_; }
    void setBackColor(Color c) { assign(backColor_, c, Prop::BackColor); }
    Color foreColor() const { return foreColor_; }
    void setForeColor(Color c) { assign(foreColor_, c, Prop::ForeColor); }
    // A hint shown when the pointer rests on the label, and told to assistive technology as its
    // description in place of the control's name; empty for none. No design value sets one.
    const QString& toolTip() const { return toolTip_; }
    void setToolTip(const QString& t) { assign(toolTip_, t, Prop::ToolTip); }

    bool bordered = false;
    Alignment alignment = Alignment::Left;
    bool autoSize = false;
    bool wordWrap = false;
    bool transparent = false;

    bool canTakeFocus() const override { return false; }
    void userMouseDown(MouseButton b, int shift = 0, float x = 0, float y = 0);

  private:
    QString caption_;
    QString toolTip_;
    Color backColor_ = kSystemButtonFace;
    Color foreColor_ = kSystemWindowText;
};

class CommandButton : public Control {
  public:
    CommandButton(Window& w, Design d) : Control(w, ControlKind::CommandButton, std::move(d)) {
        setCaption(design().caption);
    }
    const QString& caption() const { return caption_; }
    void setCaption(const QString& c) { assign(caption_, c, Prop::Caption); }
    std::function<void()> Click;
    void userClick();

  private:
    QString caption_;
};

class OptionGroup;

class OptionButton : public Control {
  public:
    // Named after its group and index, as "Op_Fon(2)".
    OptionButton(Window& w, OptionGroup& group, int index, Design d);
    const QString& caption() const { return caption_; }
    void setCaption(const QString& c) { assign(caption_, c, Prop::Caption); }
    int index() const { return index_; }
    const OptionGroup& group() const { return group_; }
    bool value() const { return value_; }
    // True selects this button, deselects the others, then raises the group's Click.
    void setValue(bool v);
    void userClick();

  private:
    friend class OptionGroup;
    OptionGroup& group_;
    int index_;
    QString caption_;
    bool value_ = false;
};

// A control array of option buttons sharing one Click(index) handler.
class OptionGroup {
  public:
    explicit OptionGroup(QString name) : name_(std::move(name)) {}
    const QString& name() const { return name_; }
    OptionButton& operator()(int index) const { return *buttons_.at(static_cast<size_t>(index)); }
    int count() const { return static_cast<int>(buttons_.size()); }
    int selectedIndex() const;
    std::function<void(int index)> Click;

  private:
    friend class OptionButton;
    QString name_;
    std::vector<OptionButton*> buttons_;
};

class Frame : public Control {
  public:
    Frame(Window& w, Design d)
        : Control(w, ControlKind::Frame, std::move(d)), caption(design().caption) {}
    QString caption;
    bool canTakeFocus() const override { return false; }
};

class PictureBox : public Control {
  public:
    PictureBox(Window& w, Design d);
    QString picture;  // a resource path, or empty
    bool autoSize = false;
    bool bordered = true;
    Color backColor = kSystemButtonFace;
};

class ScrollBar : public Control {
  public:
    enum class Orientation { Horizontal, Vertical };
    ScrollBar(Window& w, Orientation o, Design d);
    int min() const { return min_; }
    int max() const { return max_; }
    int value() const { return value_; }
    // A new range pulls Value into it, raising Change when that moves it.
    void setMin(int v);
    void setMax(int v);
    // A change raises Change, whoever made it.
    void setValue(int v);
    int smallChange = 1;
    int largeChange = 1;
    std::function<void()> Change;
    void userScroll(int v);

    bool canTakeFocus() const override { return Control::canTakeFocus() && enabled(); }

  private:
    int min_ = 0, max_ = 32767, value_ = 0;
};

class Line : public Control {
  public:
    Line(Window& w, Design d);
    Twips x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    Color borderColor = kSystemWindowText;
    bool canTakeFocus() const override { return false; }
};

class Shape : public Control {
  public:
    Shape(Window& w, Design d);
    bool filled = false;  // BackStyle opaque
    Color backColor = kSystemWindowBackground;
    Color borderColor = kSystemWindowText;
    bool canTakeFocus() const override { return false; }
};

// A raised/inset bevelled panel.
class Panel3D : public Control {
  public:
    Panel3D(Window& w, Design d);
    using Bevel = tk::Bevel;
    Color backColor = 0xC0C0C0;
    Bevel outer = Bevel::Raised;
    Bevel inner = Bevel::None;
    int bevelWidth = 1;   // pixels
    int borderWidth = 0;  // pixels between the bevels
    bool canTakeFocus() const override { return false; }
};

}  // namespace pelora::tk
