// What screen readers see: each window with its controls as direct children (decoration left
// out), each control as its view describes it, lists entry by entry.
#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QHash>
#include <utility>

#include "shell/qt/textview/text_view.h"
#include "shell/qt/textview/text_view_accessible.h"
#include "view.h"
#include "window_widget.h"

namespace pelora::qt {
namespace {

// Qt keeps one interface per object, so this is the same pointer that a query on the window itself
// gives, and comparing parents and children by address works.
QAccessibleInterface* windowOf(QWidget* w) {
    return QAccessible::queryAccessibleInterface(w->window());
}

// What every control's interface takes from its view: name, description, state, and the
// window as its parent (the containers between are decoration).
template <class Base>
class ViewAccessible : public Base {
  public:
    // The arguments after the view go on to Base unchanged. The view is held by reference, so it
    // must live as long as the interface.
    template <class... Args>
    explicit ViewAccessible(ControlView& view, Args&&... args)
        : Base(std::forward<Args>(args)...), view_(view) {}
    // Only name and description come from the view; a value or help text is still answered by
    // Base.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return view_.accessibleName();
        if (t == QAccessible::Description) return view_.accessibleDescription();
        return Base::text(t);
    }
    // Base fills the state, the view amends it in place, and the disabled flag goes on last so
    // that nothing the view writes can clear it.
    QAccessible::State state() const override {
        QAccessible::State s = Base::state();
        view_.addState(s);
        // A window that takes no input keeps its look, but its controls say so.
        if (!view_.takesInput()) s.disabled = true;
        return s;
    }
    QAccessibleInterface* parent() const override { return windowOf(this->widget()); }

  protected:
    ControlView& view_;
};

// A plain control, shown to the reader as a leaf. The four child methods below hide any inner
// widgets that QAccessibleWidget would otherwise list as children.
class ControlAccessible : public ViewAccessible<QAccessibleWidget> {
  public:
    explicit ControlAccessible(ControlView& view)
        : ViewAccessible(view, view.widget(), view.role()) {
        // Buttons and options are pressed as a click presses them.
        if (qobject_cast<QAbstractButton*>(view.widget()))
            addControllingSignal(QStringLiteral("clicked(bool)"));
    }
    // A button offers the press alone, in place of the base's list; other controls keep what Qt
    // offers, such as taking the focus.
    QStringList actionNames() const override {
        if (qobject_cast<QAbstractButton*>(widget())) return {pressAction()};
        return QAccessibleWidget::actionNames();
    }
    // Checking takesInput() matters because a window shut to input keeps its look, so its buttons
    // may still be enabled and click() would go through. A refused press falls to the base, which
    // does nothing with that name.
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

class ScrollBarAccessible final : public ControlAccessible, public QAccessibleValueInterface {
  public:
    ScrollBarAccessible(ControlView& view, tk::ScrollBar& bar)
        : ControlAccessible(view), bar_(bar) {}
    // The value interface is a second base at its own address, so the cast must be made here,
    // where the full type is known, before the pointer becomes void*.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return ControlAccessible::interface_cast(t);
    }
    QVariant currentValue() const override { return bar_.value(); }
    // The new value goes to the model as a person's scroll, not to the widget. A variant that
    // holds no number arrives as 0.
    void setCurrentValue(const QVariant& v) override {
        if (view_.takesInput()) bar_.userScroll(v.toInt());
    }
    // The model's min may be greater than its max. With min 100 and max 0 the reader still gets a
    // maximum of 100 and a minimum of 0.
    QVariant maximumValue() const override { return std::max(bar_.min(), bar_.max()); }
    QVariant minimumValue() const override { return std::min(bar_.min(), bar_.max()); }
    QVariant minimumStepSize() const override { return bar_.smallChange; }

  private:
    tk::ScrollBar& bar_;
};

// Base for things that have no widget of their own. Since object() is null, Qt cannot tie their
// lifetime to a QObject: whoever registers one must delete it by its id, and the parent interface
// must outlive it.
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
    // The row is fixed when the entry is made, but the list can shrink later. Row 7 of a list now
    // holding 5 entries is invalid, and its text comes back empty.
    bool isValid() const override { return parent_->isValid() && row_ < source_.itemCount(); }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? source_.itemText(row_).trimmed() : QString();
    }
    QRect rect() const override { return source_.itemRect(row_); }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    // Selected means being the list's current entry, and focused needs the list itself to have the
    // focus as well. An empty rectangle from the source marks the entry invisible.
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

// A list whose entries are made the first time they are asked for and then kept by row, so asking
// twice for a row gives the same pointer.
class ListAccessible final : public ControlAccessible {
  public:
    ListAccessible(ControlView& view, ListSource& source)
        : ControlAccessible(view), source_(source) {}
    // The entries have no QObject whose end would remove them from Qt's registry, and they point
    // back to this list, so they must go with it.
    ~ListAccessible() override {
        for (QAccessible::Id id : std::as_const(items_)) QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return source_.itemCount(); }
    // The range is checked against the list as it is now, before the cache, so an entry kept from
    // a longer list is not handed out. It is used again if the list grows back.
    QAccessibleInterface* child(int i) const override {
        if (i < 0 || i >= source_.itemCount()) return nullptr;
        auto it = items_.find(i);
        if (it == items_.end()) {
            auto* item = new ListItemAccessible(const_cast<ListAccessible*>(this), source_, i);
            // Registering hands the entry to Qt, so only its id is kept here.
            it = items_.insert(i, QAccessible::registerAccessibleInterface(item));
        }
        return QAccessible::accessibleInterface(*it);
    }
    // Searches only the entries already made and makes none; a pointer that did not come from
    // child() gives -1.
    int indexOfChild(const QAccessibleInterface* c) const override {
        for (auto it = items_.cbegin(); it != items_.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == c) return it.key();
        return -1;
    }
    // A current item below zero means none is chosen, and then no entry has the focus even when
    // the list does.
    QAccessibleInterface* focusChild() const override {
        return state().focused && source_.currentItem() >= 0 ? child(source_.currentItem())
                                                             : nullptr;
    }
    // Without a current entry the value falls through to the base. The entry's text is given
    // untrimmed here, unlike the name of the entry itself.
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

using TextAreaAccessible = ViewAccessible<TextViewAccessible>;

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
    // The picture takes the whole window's rectangle, which is why the window's childAt has to
    // pass over it.
    QRect rect() const override { return parent_->rect(); }
    QAccessible::Role role() const override { return QAccessible::Graphic; }
    QAccessible::State state() const override { return {}; }

  private:
    const tk::Window& model_;
};

// The children are the window's views in their order, then the picture, if there is one, as the
// last. With five views, indexes 0 to 4 are controls and 5 is the picture. childCount, child and
// indexOfChild must keep to the same numbering.
class WindowAccessible final : public QAccessibleWidget {
  public:
    // The role is settled here once: a window that names an owner is a dialog.
    explicit WindowAccessible(WindowWidget* w)
        : QAccessibleWidget(
              w, w->window().owner.isEmpty() ? QAccessible::Window : QAccessible::Dialog) {}
    ~WindowAccessible() override {
        if (picture_) QAccessible::deleteAccessibleInterface(picture_);
    }

    // The constructor takes nothing but a WindowWidget, so the static cast holds.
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
    int childCount() const override {
        return static_cast<int>(windowWidget()->accessibleViews().size()) + (hasPicture() ? 1 : 0);
    }
    QAccessibleInterface* child(int i) const override {
        const auto views = windowWidget()->accessibleViews();
        if (i >= 0 && i < static_cast<int>(views.size()))
            return QAccessible::queryAccessibleInterface(views[static_cast<size_t>(i)]->widget());
        if (i == static_cast<int>(views.size()) && hasPicture()) {
            // Made on first request and kept until the destructor, even if hasPicture() turns
            // false in between; 0 stands for not yet made.
            if (!picture_)
                picture_ = QAccessible::registerAccessibleInterface(new PictureAccessible(
                    const_cast<WindowAccessible*>(this), windowWidget()->window()));
            return QAccessible::accessibleInterface(picture_);
        }
        return nullptr;
    }
    // Comparing pointers works because child() returns the registered interface each time. The
    // search may make the picture on the way.
    int indexOfChild(const QAccessibleInterface* c) const override {
        const int n = childCount();
        for (int i = 0; i < n; ++i)
            if (child(i) == c) return i;
        return -1;
    }
    // Takes the first control whose rectangle holds the point, in child order. Null means the
    // point lies on the window itself.
    QAccessibleInterface* childAt(int x, int y) const override {
        const int n = childCount();
        for (int i = 0; i < n; ++i)
            if (QAccessibleInterface* c = child(i);
                c && c->role() != QAccessible::Graphic && c->rect().contains(x, y))
                return c;
        return nullptr;
    }

  private:
    // The attached() test must come first: a widget detached from its model stays alive until its
    // delayed deletion, and the model's text must not be read then.
    bool hasPicture() const {
        return windowWidget()->attached() && !windowWidget()->window().pictureText.isEmpty();
    }
    mutable QAccessible::Id picture_ = 0;
};

// Null for objects that are not ours lets Qt ask the next factory. The window test comes first,
// and the plain control is last because it would take any view. A scroll bar is known by its
// model's type, the text area and lists by the widget's own.
QAccessibleInterface* factory(const QString&, QObject* o) {
    if (auto* w = dynamic_cast<WindowWidget*>(o)) return new WindowAccessible(w);
    auto* view = dynamic_cast<ControlView*>(o);
    if (!view) return nullptr;
    if (auto* text = dynamic_cast<TextView*>(o)) return new TextAreaAccessible(*view, text);
    if (auto* list = dynamic_cast<ListSource*>(o)) return new ListAccessible(*view, *list);
    if (auto* bar = dynamic_cast<tk::ScrollBar*>(&view->control()))
        return new ScrollBarAccessible(*view, *bar);
    return new ControlAccessible(*view);
}

}  // namespace

// The static initializer runs once, so calling this again installs nothing twice.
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

// Drops the interface so that the next query builds a new one. A control's role is passed to its
// base at construction, so a changed role shows only after this. Deleting a list's interface takes
// its entries along.
void refreshAccessible(QWidget* w) {
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(a));
}

}  // namespace pelora::qt
