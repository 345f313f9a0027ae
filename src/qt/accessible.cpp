// What screen readers see: each window with its controls as direct children (decoration left
// out), each control as its view describes it, lists entry by entry.
#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QHash>
#include <QScrollBar>
#include <algorithm>
#include <utility>

#include "qt/textview/text_view.h"
#include "qt/textview/text_view_accessible.h"
#include "view.h"
#include "window_widget.h"

namespace pelora::qt {
namespace {

// What every control's interface takes from its view: name, description, state, and the
// window as its parent (the containers between are decoration).
template <class Base>
class ViewAccessible : public Base {
  public:
    template <class... Args>
    explicit ViewAccessible(ControlView& view, Args&&... args)
        : Base(std::forward<Args>(args)...), view_(view) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return view_.accessibleName();
        if (t == QAccessible::Description) return view_.accessibleDescription();
        return Base::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = Base::state();
        view_.addState(s);
        // A window that takes no input keeps its look, but its controls say so.
        if (!view_.takesInput()) s.disabled = true;
        return s;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(this->widget()->window());
    }

  protected:
    ControlView& view_;
};

// An interface whose children are a list it makes afresh each time it is asked.
template <class Base>
class ListedChildren : public Base {
  public:
    using Base::Base;
    int childCount() const override { return static_cast<int>(children().size()); }
    QAccessibleInterface* child(int i) const override {
        const QList<QAccessibleInterface*> c = children();
        return i >= 0 && i < c.size() ? c[i] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* c) const override {
        return static_cast<int>(children().indexOf(const_cast<QAccessibleInterface*>(c)));
    }

  protected:
    virtual QList<QAccessibleInterface*> children() const = 0;
};

class ControlAccessible : public ViewAccessible<QAccessibleWidget> {
  public:
    explicit ControlAccessible(ControlView& view)
        : ViewAccessible(view, view.widget(), view.role()) {
        // Buttons and options are pressed as a click presses them.
        if (qobject_cast<QAbstractButton*>(view.widget()))
            addControllingSignal(QStringLiteral("clicked(bool)"));
    }
    QStringList actionNames() const override {
        if (qobject_cast<QAbstractButton*>(widget())) return {pressAction()};
        return QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        auto* button = qobject_cast<QAbstractButton*>(widget());
        if (button && name == pressAction() && view_.takesInput())
            button->click();
        else
            QAccessibleWidget::doAction(name);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

// A scroll bar's value, as its widget holds it (a model's bar is kept at the model's value).
template <class Base>
class SliderAccessible : public Base, public QAccessibleValueInterface {
  public:
    using Base::Base;
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return Base::interface_cast(t);
    }
    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant& v) override {
        if (!this->state().disabled) slider()->setValue(v.toInt());
    }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return slider()->singleStep(); }

  private:
    QAbstractSlider* slider() const { return static_cast<QAbstractSlider*>(this->widget()); }
};

using ScrollBarAccessible = SliderAccessible<ControlAccessible>;

// One of the text area's own scroll bars: a child of the text area, past the holder Qt puts it in.
class TextAreaBarAccessible final : public SliderAccessible<QAccessibleWidget> {
  public:
    explicit TextAreaBarAccessible(QScrollBar* bar)
        : SliderAccessible(bar, QAccessible::ScrollBar) {}
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(widget()->parentWidget()->parentWidget());
    }
};

class LeafAccessible : public QAccessibleInterface {
  public:
    explicit LeafAccessible(QAccessibleInterface* parent) : parent_(parent) {}
    bool isValid() const override { return parent_->isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return parent_->window(); }
    QAccessibleInterface* parent() const override { return parent_; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

  protected:
    QAccessibleInterface* parent_;
};

// One entry of a list; it reads the list afresh each time, so it never shows a stale name.
class ListItemAccessible final : public LeafAccessible {
  public:
    ListItemAccessible(QAccessibleInterface* list, ListSource& source, int row)
        : LeafAccessible(list), source_(source), row_(row) {}
    bool isValid() const override { return parent_->isValid() && row_ < source_.itemCount(); }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? source_.itemText(row_).trimmed() : QString();
    }
    QRect rect() const override { return source_.itemRect(row_); }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.selectable = true;
        s.selected = source_.currentItem() == row_;
        s.focusable = true;
        s.focused = s.selected && parent_->state().focused;
        s.invisible = rect().isEmpty();
        s.disabled = parent_->state().disabled;
        return s;
    }

  private:
    ListSource& source_;
    int row_;
};

class ListAccessible final : public ControlAccessible {
  public:
    ListAccessible(ControlView& view, ListSource& source)
        : ControlAccessible(view), source_(source) {}
    ~ListAccessible() override {
        for (QAccessible::Id id : std::as_const(items_)) QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return source_.itemCount(); }
    QAccessibleInterface* child(int i) const override {
        if (i < 0 || i >= source_.itemCount()) return nullptr;
        auto it = items_.find(i);
        if (it == items_.end()) {
            auto* item = new ListItemAccessible(const_cast<ListAccessible*>(this), source_, i);
            it = items_.insert(i, QAccessible::registerAccessibleInterface(item));
        }
        return QAccessible::accessibleInterface(*it);
    }
    int indexOfChild(const QAccessibleInterface* c) const override {
        return items_.key(QAccessible::uniqueId(const_cast<QAccessibleInterface*>(c)), -1);
    }
    QAccessibleInterface* focusChild() const override {
        return state().focused && source_.currentItem() >= 0 ? child(source_.currentItem())
                                                             : nullptr;
    }
    QString text(QAccessible::Text t) const override {
        // A combo box's value is its entry shown.
        if (t == QAccessible::Value && source_.currentItem() >= 0)
            return source_.itemText(source_.currentItem());
        return ControlAccessible::text(t);
    }

  private:
    ListSource& source_;
    mutable QHash<int, QAccessible::Id> items_;
};

// The text is the area's own: Qt's viewport that draws it and the holders of its scroll bars are
// left out, the scroll bars themselves, the note and the find bar offered directly.
class TextAreaAccessible final : public ListedChildren<ViewAccessible<TextViewAccessible>> {
  public:
    using ListedChildren::ListedChildren;

  protected:
    QList<QAccessibleInterface*> children() const override {
        auto* area = static_cast<TextView*>(widget());
        const QWidget* inner[] = {area->viewport(), area->horizontalScrollBar()->parentWidget(),
                                  area->verticalScrollBar()->parentWidget()};
        QList<QAccessibleInterface*> out = {
            QAccessible::queryAccessibleInterface(area->horizontalScrollBar()),
            QAccessible::queryAccessibleInterface(area->verticalScrollBar())};
        for (QWidget* w : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!w->isWindow() &&
                std::find(std::begin(inner), std::end(inner), w) == std::end(inner))
                out << QAccessible::queryAccessibleInterface(w);
        return out;
    }
};

// A window's background picture: it carries what it says.
class PictureAccessible final : public LeafAccessible {
  public:
    PictureAccessible(QAccessibleInterface* window, const tk::Window& model)
        : LeafAccessible(window), model_(model) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return model_.caption().trimmed();
        if (t == QAccessible::Description) return model_.pictureText;
        return {};
    }
    QRect rect() const override { return parent_->rect(); }
    QAccessible::Role role() const override { return QAccessible::Graphic; }
    QAccessible::State state() const override { return {}; }

  private:
    const tk::Window& model_;
};

class WindowAccessible final : public ListedChildren<QAccessibleWidget> {
  public:
    explicit WindowAccessible(WindowWidget* w)
        : ListedChildren(w,
                         w->window().owner.isEmpty() ? QAccessible::Window : QAccessible::Dialog) {}
    ~WindowAccessible() override {
        if (picture_) QAccessible::deleteAccessibleInterface(picture_);
    }

    WindowWidget* windowWidget() const { return static_cast<WindowWidget*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description) return windowWidget()->objectName();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.modal = windowWidget()->modal();
        if (!windowWidget()->takesInput()) s.disabled = true;
        return s;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (QAccessibleInterface* c : children())
            if (c && c->role() != QAccessible::Graphic && c->rect().contains(x, y)) return c;
        return nullptr;
    }

  protected:
    QList<QAccessibleInterface*> children() const override {
        QList<QAccessibleInterface*> out;
        for (ControlView* v : windowWidget()->accessibleViews())
            out << QAccessible::queryAccessibleInterface(v->widget());
        if (windowWidget()->attached() && !windowWidget()->window().pictureText.isEmpty()) {
            if (!picture_)
                picture_ = QAccessible::registerAccessibleInterface(new PictureAccessible(
                    const_cast<WindowAccessible*>(this), windowWidget()->window()));
            out << QAccessible::accessibleInterface(picture_);
        }
        return out;
    }

  private:
    mutable QAccessible::Id picture_ = 0;
};

QAccessibleInterface* factory(const QString&, QObject* o) {
    if (auto* w = dynamic_cast<WindowWidget*>(o)) return new WindowAccessible(w);
    auto* bar = qobject_cast<QScrollBar*>(o);
    auto* view = dynamic_cast<ControlView*>(o);
    if (!view) {
        // The text area's own scroll bars, in holders of Qt's that the text area leaves out.
        QWidget* holder = bar ? bar->parentWidget() : nullptr;
        if (holder && dynamic_cast<TextView*>(holder->parentWidget()))
            return new TextAreaBarAccessible(bar);
        return nullptr;
    }
    if (auto* text = dynamic_cast<TextView*>(o)) return new TextAreaAccessible(*view, text);
    if (auto* list = dynamic_cast<ListSource*>(o)) return new ListAccessible(*view, *list);
    if (bar) return new ScrollBarAccessible(*view);
    return new ControlAccessible(*view);
}

}  // namespace

void installAccessibility() {
    static const bool installed = [] {
        // The text view's own factory goes first, so that this one, installed later, is asked
        // before it.
        installTextViewAccessibility();
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

void refreshAccessible(QWidget* w) {
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(a));
}

}  // namespace pelora::qt
