// What screen readers see: each window with its controls as direct children (decoration left
// out), each control as its view describes it, lists entry by entry.
#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "qt/textview/text_view.h"
#include "qt/textview/text_view_accessible.h"
#include "view.h"
#include "window_widget.h"

namespace pelora::qt {

QRect visibleRect(const QWidget* w, QRect r) {
    // Each container clips what it holds; the window itself is the last to.
    QRect shown(w->mapToGlobal(r.topLeft()), r.size());
    for (const QWidget* p = w; p; p = p->isWindow() ? nullptr : p->parentWidget())
        shown &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
    return shown.isEmpty() ? QRect() : shown;
}

namespace {

// What a person's input caused, for telling outcomes from what a timer changed: each key press,
// click or screen reader's action opens a turn that lasts until the event loop comes back.
struct Turns : QObject {
    quint64 current = 0;
    bool open = false;
    quint64 lastMove = 0;  // the turn in which a list last told a move
    void begin() {
        // A key travels up to the parents that take it: one turn, however many see it.
        if (open) return;
        ++current;
        open = true;
        QTimer::singleShot(0, this, [this] { open = false; });
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
            case QEvent::KeyPress:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                begin();
                break;
            default:
                break;
        }
        return QObject::eventFilter(o, e);
    }
};

Turns& turns() {
    static Turns* t = [] {
        auto* made = new Turns;
        qApp->installEventFilter(made);
        return made;
    }();
    return *t;
}

// Whether w is in a window widget that still shows the model's window. A closed window's widget
// outlives the model's window (and every control with it) until the event loop deletes it, and
// while it is being destroyed it is no window widget any more.
bool showsModel(const QWidget* w) {
    const auto* shown = dynamic_cast<const WindowWidget*>(w->window());
    return shown && shown->attached();
}

// What every control's interface takes from its view: name, description, state, and the
// window as its parent (the containers between are decoration).
template <class Base>
class ViewAccessible : public Base {
  public:
    template <class... Args>
    explicit ViewAccessible(ControlView& view, Args&&... args)
        : Base(std::forward<Args>(args)...), view_(view) {}
    // A screen reader asking after the control has gone with its window is told nothing.
    bool isValid() const override { return Base::isValid() && showsModel(this->widget()); }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Name) return view_.accessibleName();
        if (t == QAccessible::Description) return view_.accessibleDescription();
        return Base::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = Base::state();
        if (!isValid()) {
            s.disabled = true;
            return s;
        }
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
        if (button && name == pressAction() && view_.takesInput()) {
            turns().begin();
            button->click();
        } else
            QAccessibleWidget::doAction(name);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // What shows of it: a control inside a box that clips it (File1 in Picture1) is told by its
    // visible part, as a magnifier or a pointer review shows it.
    QRect rect() const override { return visibleRect(widget(), widget()->rect()); }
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
    QAccessible::State state() const override {
        QAccessible::State s = SliderAccessible::state();
        // Insensitive with the text area while another window holds the program.
        auto* area = dynamic_cast<ControlView*>(widget()->parentWidget()->parentWidget());
        if (area && !area->takesInput()) s.disabled = true;
        return s;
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
        if (!isValid()) return {};
        if (t == QAccessible::Name) return source_.itemText(row_).trimmed();
        if (t == QAccessible::Description) return source_.itemDescription(row_);
        return {};
    }

    QRect rect() const override { return source_.itemRect(row_); }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) return s;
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
        if (!isValid()) return nullptr;
        return state().focused && source_.currentItem() >= 0 ? child(source_.currentItem())
                                                             : nullptr;
    }
    QString text(QAccessible::Text t) const override {
        // A combo box's value is its entry shown.
        if (t == QAccessible::Value && isValid() && source_.currentItem() >= 0)
            return source_.itemText(source_.currentItem());
        return ControlAccessible::text(t);
    }
    // The rows were made anew: the entries a screen reader knows are gone, and those it meets
    // from now on are new ones, with their own names (a reader keeps what it was told of an
    // entry it knows).
    void forgetRows() {
        for (const QAccessible::Id id : std::as_const(items_)) {
            QAccessibleInterface* item = QAccessible::accessibleInterface(id);
            if (item && item->isValid()) {
                QAccessibleEvent gone(item, QAccessible::ObjectDestroyed);
                QAccessible::updateAccessibility(&gone);
            }
            QAccessible::deleteAccessibleInterface(id);
        }
        items_.clear();
    }
    // The entry now current, told once per move: as the focus while the list has it, else as the
    // selection.
    void tellCurrent(bool force) {
        const int row = source_.currentItem();
        QAccessibleInterface* item = row >= 0 ? child(row) : nullptr;
        const QString name = item ? item->text(QAccessible::Name) : QString();
        const bool focused = widget()->hasFocus();
        if (!force && row == toldRow_ && name == toldName_ && focused == toldFocused_) return;
        toldRow_ = row;
        toldName_ = name;
        toldFocused_ = focused;
        if (!item) return;
        turns().lastMove = turns().current;
        QAccessibleEvent e(item, focused ? QAccessible::Focus : QAccessible::Selection);
        QAccessible::updateAccessibility(&e);
    }

  private:
    ListSource& source_;
    mutable QHash<int, QAccessible::Id> items_;
    int toldRow_ = -2;
    QString toldName_;
    bool toldFocused_ = false;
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
    bool isValid() const override {
        const auto* shown = qobject_cast<const QWidget*>(parent_->object());
        return shown && showsModel(shown) && LeafAccessible::isValid();
    }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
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
    // Made on the first question, which may come once the model's window has gone.
    explicit WindowAccessible(WindowWidget* w)
        : ListedChildren(w, w->attached() && !w->window().owner.isEmpty() ? QAccessible::Dialog
                                                                          : QAccessible::Window) {}
    ~WindowAccessible() override {
        if (picture_) QAccessible::deleteAccessibleInterface(picture_);
    }

    WindowWidget* windowWidget() const { return static_cast<WindowWidget*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description) return {};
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

// What a window says without moving the focus (a status that changed, a count found): told to
// a screen reader as a notification shown, which it reads out at once.
class AnnouncementAccessible final : public LeafAccessible {
  public:
    using LeafAccessible::LeafAccessible;
    void say(const QString& text, const QRect& where) {
        text_ = text;
        where_ = where;
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? text_ : QString();
    }
    QRect rect() const override { return where_; }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }

  private:
    QString text_;
    QRect where_;
};

QAccessibleInterface* factory(const QString&, QObject* o) {
    if (auto* w = dynamic_cast<WindowWidget*>(o)) return new WindowAccessible(w);
    auto* bar = qobject_cast<QScrollBar*>(o);
    auto* view = dynamic_cast<ControlView*>(o);
    // A view whose control has gone with its window gets Qt's own interface, which asks only
    // the widget.
    if (view && !showsModel(view->widget())) return nullptr;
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
        turns();
        // The text view's own factory goes first, so that this one, installed later, is asked
        // before it.
        installTextViewAccessibility();
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

void announce(QWidget* near, const QString& text) {
    if (!QAccessible::isActive() || text.isEmpty() || !near) return;
    QWidget* top = near->window();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(top);
    if (!window) return;
    // Each announcement is a notification of its own, so that a reader never takes a name it
    // cached for an earlier one; the last few stay while the reader may still ask for them.
    constexpr qsizetype kKept = 8;
    static QHash<QWidget*, QList<QAccessible::Id>> said;
    auto it = said.find(top);
    if (it == said.end()) {
        it = said.insert(top, {});
        QObject::connect(top, &QObject::destroyed, [top] {
            for (const QAccessible::Id id : said.take(top))
                QAccessible::deleteAccessibleInterface(id);
        });
    }
    auto* a = new AnnouncementAccessible(window);
    a->say(text, visibleRect(near, near->rect()));
    it->append(QAccessible::registerAccessibleInterface(a));
    if (it->size() > kKept) QAccessible::deleteAccessibleInterface(it->takeFirst());
    QAccessibleEvent shown(a, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

void announceOutcome(QWidget* label, const QString& text) {
    // Only what the person's own action changed, and not while a list move is what is told (the
    // path and size that follow a selection), nor once another window has the focus.
    if (!QAccessible::isActive() || !turns().open || text.trimmed().isEmpty() ||
        !label->window()->isActiveWindow())
        return;
    const quint64 turn = turns().current;
    const QPointer<QWidget> near(label);
    QWidget* focus = QApplication::focusWidget();
    const QPointer<QWidget> window(focus ? focus->window() : nullptr);
    QTimer::singleShot(0, label, [=] {
        QWidget* now = QApplication::focusWidget();
        if (near && turns().lastMove != turn && (now ? now->window() : nullptr) == window.data())
            announce(near, text);
    });
}

void tellListRows(QWidget* list, bool refilled, bool force) {
    if (!QAccessible::isActive()) return;
    auto* a = dynamic_cast<ListAccessible*>(QAccessible::queryAccessibleInterface(list));
    if (!a) return;
    if (refilled) a->forgetRows();
    // Refilled, the entry is told again even where its row and name stay (the folder opened).
    a->tellCurrent(force || refilled);
}

void refreshAccessible(QWidget* w) {
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(a));
}

}  // namespace pelora::qt
