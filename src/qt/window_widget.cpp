#include "window_widget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QScopedValueRollback>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <climits>

#include "services.h"
#include "style.h"
#include "view.h"

namespace pelora::qt {
namespace {

// A pop-up's toggles are checkable actions, so that a screen reader tells them as such; they are
// drawn as the design draws them: a check mark only while checked, and no room for one while no
// item of the menu is checked.
class MenuStyle final : public QProxyStyle {
  public:
    void drawControl(ControlElement e, const QStyleOption* o, QPainter* p,
                     const QWidget* w) const override {
        if (e == CE_MenuItem)
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(o)) {
                QStyleOptionMenuItem shown = asDesigned(*item, w);
                QProxyStyle::drawControl(e, &shown, p, w);
                return;
            }
        QProxyStyle::drawControl(e, o, p, w);
    }
    QSize sizeFromContents(ContentsType t, const QStyleOption* o, const QSize& s,
                           const QWidget* w) const override {
        if (t == CT_MenuItem)
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(o)) {
                QStyleOptionMenuItem shown = asDesigned(*item, w);
                return QProxyStyle::sizeFromContents(t, &shown, s, w);
            }
        return QProxyStyle::sizeFromContents(t, o, s, w);
    }

  private:
    static QStyleOptionMenuItem asDesigned(QStyleOptionMenuItem item, const QWidget* w) {
        if (!item.checked) item.checkType = QStyleOptionMenuItem::NotCheckable;
        bool anyChecked = false;
        if (w)
            for (const QAction* a : w->actions()) anyChecked = anyChecked || a->isChecked();
        item.menuHasCheckableItems = anyChecked;
        return item;
    }
};

Qt::WindowFlags flagsFor(const tk::Window& w) {
    switch (w.borderStyle) {
        case tk::BorderStyle::None:
            // A window that belongs to another is a dialog, so that it is transient for it.
            return Qt::FramelessWindowHint | (!w.showInTaskbar    ? Qt::Tool
                                              : w.owner.isEmpty() ? Qt::Window
                                                                  : Qt::Dialog);
        case tk::BorderStyle::FixedToolWindow:
            // On X11 a tool window is transient for the program's other windows, and a window
            // manager keeps it above them all (as it does a utility window): one that belongs to
            // a window without being kept above it is an ordinary window of its own.
            return (!w.owner.isEmpty() && !w.keptAboveOwner ? Qt::Window : Qt::Tool) |
                   Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                   (w.controlBox ? Qt::WindowCloseButtonHint : Qt::WindowFlags());
        default: {
            Qt::WindowFlags f = Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
            if (w.controlBox) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (w.minButton) f |= Qt::WindowMinimizeButtonHint;
            if (w.maxButton) f |= Qt::WindowMaximizeButtonHint;
            return f;
        }
    }
}

QStyle* menuStyle() {
    static QPointer<QStyle> style;
    if (!style) style = new MenuStyle;  // follows the application's style
    return style;
}

}  // namespace

WindowWidget::WindowWidget(tk::Window& window, QWidget* owner)
    : QWidget(nullptr, flagsFor(window)), model_(&window), window_(window), owner_(owner) {
    installAccessibility();
    setObjectName(window.name());
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (!window.icon.isEmpty()) {
        // The icon's larger drawings too, so a taskbar on a high-density screen need not enlarge
        // it.
        QIcon icon(window.icon);
        if (window.icon == QStringLiteral(":/icon-32.png"))
            for (int size : {48, 64, 128, 256})
                icon.addFile(QStringLiteral(":/icon-%1.png").arg(size));
        setWindowIcon(icon);
    }
    if (!window.picture.isEmpty()) picture_.load(window.picture);
    build();
    for (tk::Prop p : {tk::Prop::Geometry, tk::Prop::Caption, tk::Prop::Enabled}) syncWindow(p);
    window.setObserver(this);
    refreshAccessible(this);
    if (window.visible()) syncWindow(tk::Prop::Visible);
}

WindowWidget::~WindowWidget() {
    if (model_) model_->setObserver(nullptr);
}

void WindowWidget::detach() {
    model_ = nullptr;
    // No more input reaches its widgets; they are not disabled one by one, which a screen reader
    // would be told of each.
    if (!inputBlocked_) {
        inputBlocked_ = true;
        qApp->installEventFilter(this);
    }
}

QWidget* WindowWidget::widgetOf(const tk::Control& c) const {
    const auto it = views_.find(&c);
    return it == views_.end() ? nullptr : it->second->widget();
}

void WindowWidget::build() {
    setFont(toQFont(window_.font));
    for (tk::Control* c : window_.controls()) {
        ControlView* view = makeView(*c, parentFor(*c), *this);
        if (!view) continue;
        QWidget* w = view->widget();
        w->setObjectName(c->name());
        views_.emplace(c, view);
        if (!c->font().face.isEmpty()) w->setFont(toQFont(c->font()));
        for (tk::Prop p : {tk::Prop::Geometry, tk::Prop::Visible, tk::Prop::Enabled})
            view->changed(p);
        w->installEventFilter(this);
    }
    // The design lists controls front to back; raise from the back so the first ends on top.
    const auto& cs = window_.controls();
    for (auto it = cs.rbegin(); it != cs.rend(); ++it)
        if (QWidget* w = widgetOf(**it)) w->raise();
    // The keyboard focus order of the design.
    std::vector<tk::Control*> order;
    for (tk::Control* c : cs)
        if (c->tabIndex() >= 0 && widgetOf(*c) && widgetOf(*c)->focusPolicy() != Qt::NoFocus)
            order.push_back(c);
    std::stable_sort(order.begin(), order.end(),
                     [](auto* a, auto* b) { return a->tabIndex() < b->tabIndex(); });
    for (size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(widgetOf(*order[i - 1]), widgetOf(*order[i]));
    setFixedSize(px(window_.clientWidth()), px(window_.clientHeight()));
}

QWidget* WindowWidget::parentFor(const tk::Control& c) const {
    const auto it = c.container() ? views_.find(c.container()) : views_.end();
    return it == views_.end() ? const_cast<WindowWidget*>(this) : it->second->childArea();
}

std::vector<ControlView*> WindowWidget::accessibleViews() const {
    std::vector<ControlView*> shown;
    if (!model_) return shown;
    for (tk::Control* c : window_.controls()) {
        const auto it = views_.find(c);
        if (it != views_.end() && it->second->role() != QAccessible::NoRole && c->visible())
            shown.push_back(it->second);
    }
    // Read in the design's numbering, which labels share with the controls the tab key visits.
    auto place = [](const ControlView* v) {
        const int tab = v->control().tabIndex();
        return tab < 0 ? INT_MAX : tab;
    };
    std::stable_sort(shown.begin(), shown.end(),
                     [&](auto* a, auto* b) { return place(a) < place(b); });
    return shown;
}

bool WindowWidget::modal() const {
    if (!takesInput() || !isVisible()) return false;
    bool others = false;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* w = dynamic_cast<WindowWidget*>(top);
        if (!w || w == this || !w->isVisible()) continue;
        if (w->takesInput()) return false;
        others = true;
    }
    return others;
}

bool isUserInput(QEvent::Type t) {
    switch (t) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
            return true;
        default:
            return false;
    }
}

bool WindowWidget::eventFilter(QObject* o, QEvent* e) {
    if (o == windowHandle() && e->type() == QEvent::Expose && activateOnExpose_ &&
        windowHandle()->isExposed()) {
        activateOnExpose_ = false;
        o->removeEventFilter(this);
        if (takesInput() && !isActiveWindow()) {
            raise();
            activateWindow();
        }
    }
    if (inputBlocked_ && isUserInput(e->type()) && o->isWidgetType()) {
        QWidget* w = static_cast<QWidget*>(o);
        if (w == this || w->window() == this || (menu_ && w->window() == menu_)) {
            // A click on a disabled window brings the window that takes the input to the front.
            if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)
                raiseWindowTakingInput();
            return true;
        }
    }
    if (e->type() == QEvent::FocusIn)
        if (auto* view = dynamic_cast<ControlView*>(o)) view->focused();
    return QWidget::eventFilter(o, e);
}

void WindowWidget::windowChanged(tk::Window&, tk::Prop p) { syncWindow(p); }

void WindowWidget::syncWindow(tk::Prop p) {
    const QScopedValueRollback syncing(syncing_, true);
    switch (p) {
        case tk::Prop::Caption: {
            const QString t = shownText(window_.caption());
            setWindowTitle(t);
            setAccessibleName(t);
            break;
        }
        case tk::Prop::Geometry:
            setFixedSize(px(window_.clientWidth()), px(window_.clientHeight()));
            move(static_cast<int>(window_.left() / tk::kTwipsPerPixel),
                 static_cast<int>(window_.top() / tk::kTwipsPerPixel));
            break;
        case tk::Prop::Visible:
            if (window_.visible()) {
                if (owner_ && !windowHandle()) {
                    // The window manager keeps a transient window above the one it belongs to.
                    // Made only now: a window system window made before its first showing
                    // would be placed by its client area, not by its frame.
                    create();
                    owner_->winId();
                    windowHandle()->setTransientParent(owner_->windowHandle());
                }
                if (window_.windowState() == tk::WindowState::Minimized) {
                    showMinimized();
                } else {
                    show();
                    // A window the person opens takes the keyboard; without a window manager
                    // the activation holds only once the window is mapped, so it is asked for
                    // again then.
                    raise();
                    activateWindow();
                    activateOnExpose_ = true;
                    windowHandle()->installEventFilter(this);
                }
                syncFocus();
            } else {
                const bool active = isActiveWindow();
                hide();
                if (active) activateAfterClose();
            }
            break;
        case tk::Prop::Enabled: {
            // A disabled window takes no input but keeps its look, so its widgets stay enabled
            // and the application's input to them is dropped instead.
            const bool block = !window_.enabled();
            if (block != inputBlocked_) {
                inputBlocked_ = block;
                if (block)
                    qApp->installEventFilter(this);
                else
                    qApp->removeEventFilter(this);
                for (const auto& [control, view] : views_) view->takesInputChanged();
                // Screen readers hear the window go insensitive and come back; its controls say
                // so when asked, without an event each (a flood that drowned the next focus).
                if (QAccessible::isActive()) {
                    QAccessible::State changed;
                    changed.disabled = true;
                    QAccessibleStateChangeEvent window(this, changed);
                    QAccessible::updateAccessibility(&window);
                }
            }
            break;
        }
        case tk::Prop::WindowState:
            // A hidden window keeps the state for its next showing, which reads it from the
            // model: handing it to the window system now would map the window.
            if (isVisible() || window_.visible()) {
                if (window_.windowState() == tk::WindowState::Minimized)
                    showMinimized();
                else
                    showNormal();
            }
            break;
        case tk::Prop::Focus:
            syncFocus();
            break;
        default:
            break;
    }
}

void WindowWidget::syncFocus() {
    if (QWidget* w = window_.focused() ? widgetOf(*window_.focused()) : nullptr) {
        if (!w->hasFocus()) {
            const QScopedValueRollback syncing(syncing_, true);
            w->setFocus(Qt::OtherFocusReason);
        }
    }
}

void WindowWidget::controlChanged(tk::Control& c, tk::Prop p) {
    const auto it = views_.find(&c);
    if (it == views_.end()) return;
    const QScopedValueRollback syncing(syncing_, true);
    it->second->changed(p);
}

void WindowWidget::addItems(QMenu* to, tk::Menu& from) {
    // The design may open a menu with a separator line; a little room keeps it off the frame.
    to->setSeparatorsCollapsible(false);
    if (!from.items().empty() && from.items().front()->isSeparator())
        to->setContentsMargins(0, 3, 0, 0);
    for (tk::Menu* item : from.items()) {
        if (!item->visible()) continue;
        if (item->isSeparator()) {
            to->addSeparator();
            continue;
        }
        if (!item->items().empty()) {
            QMenu* sub = to->addMenu(shownText(item->caption()));
            sub->setObjectName(item->name());
            sub->setStyle(menuStyle());
            sub->setEnabled(item->enabled());
            addItems(sub, *item);
            continue;
        }
        QAction* a = to->addAction(shownText(item->caption()));
        a->setObjectName(item->name());
        a->setCheckable(item->design().toggle || item->checked());
        a->setChecked(item->checked());
        a->setEnabled(item->enabled());
        connect(a, &QAction::triggered, this, [this, item] {
            if (model_) item->userPick();
        });
    }
}

void WindowWidget::popupMenu(tk::Window&, tk::Menu& menu, int) {
    // The pop-up is built from the model after its own Click has run, at the pointer.
    if (menu_) menu_->deleteLater();
    menu_ = new QMenu(this);
    menu_->setObjectName(menu.name());
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    menu_->setStyle(menuStyle());
    addItems(menu_, menu);
    menu_->popup(popupAt_.value_or(QCursor::pos()));
    popupAt_.reset();
}

void WindowWidget::bringToFront(tk::Window&) {
    raise();
    activateWindow();
}

bool WindowWidget::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::Show:
            // A window manager may set the frame's extents after the window is mapped without
            // moving or activating it, so look again a little later too.
            for (const int ms : {100, 300, 1000})
                QTimer::singleShot(ms, this, [this] { takeFrame(); });
            takeFrame();
            break;
        case QEvent::Move:
        case QEvent::WindowActivate:
            // The frame is known once the window manager has framed the window.
            takeFrame();
            break;
        default:
            break;
    }
    const bool handled = QWidget::event(e);
    // A disabled window that the window manager activates hands the focus on.
    if (e->type() == QEvent::WindowActivate && inputBlocked_) raiseWindowTakingInput();
    return handled;
}

void WindowWidget::takeFrame() {
    // A borderless window has no frame to learn.
    if (!model_ || window_.borderStyle == tk::BorderStyle::None || !isVisible() || isMinimized() ||
        !windowHandle())
        return;
    const QMargins m = windowHandle()->frameMargins();
    // No margins is what Qt reports before the window manager has said anything: it never
    // undoes a frame already learned (without a window manager the frame stays none anyway).
    // Nor do the odd margins Qt can read while the window is being reparented.
    if (m.isNull() || std::min({m.left(), m.top(), m.right(), m.bottom()}) < 0 ||
        std::max({m.left(), m.top(), m.right(), m.bottom()}) > 200)
        return;
    const tk::Application::Frame f{
        static_cast<tk::Twips>((m.left() + m.right()) * tk::kTwipsPerPixel),
        static_cast<tk::Twips>((m.top() + m.bottom()) * tk::kTwipsPerPixel)};
    if (window_.width() - window_.clientWidth() == f.width &&
        window_.height() - window_.clientHeight() == f.height)
        return;
    QtScreen::frameSeen(window_.borderStyle, f);
    window_.setFrame(f.width, f.height);
}

void WindowWidget::activateAfterClose() {
    QWidget* next = owner_ && owner_->isVisible() ? owner_.data() : nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* w = dynamic_cast<WindowWidget*>(top);
        if (next || !w || w == this || !w->model_ || !w->isVisible()) continue;
        next = w;
    }
    if (!next) return;
    next->raise();
    next->activateWindow();
}

void WindowWidget::raiseWindowTakingInput() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* w = dynamic_cast<WindowWidget*>(top);
        if (!w || !w->model_ || w->inputBlocked_ || !w->isVisible() || w->window_.owner.isEmpty())
            continue;
        w->raise();
        w->activateWindow();
        return;
    }
}

void WindowWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), toQColor(window_.backColor, palette()));
    if (!picture_.isNull()) p.drawPixmap(0, 0, picture_);
}

void WindowWidget::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange || syncing_ || !model_) return;
    const bool minimized = isMinimized();
    if (minimized && window_.windowState() != tk::WindowState::Minimized) {
        window_.userMinimize();
        // The model decides: a window that takes no input (the about window is open) stays as
        // it was. Put back once the window system has finished its own change.
        if (window_.windowState() != tk::WindowState::Minimized)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (model_) syncWindow(tk::Prop::WindowState);
                },
                Qt::QueuedConnection);
    } else if (!minimized && window_.windowState() == tk::WindowState::Minimized)
        window_.userRestore();
}

void WindowWidget::closeEvent(QCloseEvent* e) {
    // The model decides; the binding removes the widget when the window is gone.
    e->ignore();
    if (model_) window_.userClose();
}

}  // namespace pelora::qt
