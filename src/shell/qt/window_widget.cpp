#include "window_widget.h"

#include "services.h"
#include "style.h"
#include "widgets.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>

namespace pelora::qt {
namespace {

Qt::WindowFlags flagsFor(const tk::Window& w) {
    switch (w.borderStyle) {
        case tk::BorderStyle::None:
            // A window that belongs to another is a dialog, so that it is transient for it.
            return Qt::FramelessWindowHint |
                   (!w.showInTaskbar ? Qt::Tool : w.owner.isEmpty() ? Qt::Window : Qt::Dialog);
        case tk::BorderStyle::FixedToolWindow:
            return Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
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

// An option button whose whole box takes the click and is its extent, as the classic one; Qt's
// own counts only the circle and the text.
class OptionWidget final : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint& p) const override { return rect().contains(p); }
};

class OptionAccessible final : public QAccessibleWidget {
public:
    explicit OptionAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::RadioButton) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<QAbstractButton*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = static_cast<QAbstractButton*>(widget())->isChecked();
        return s;
    }
};

QAccessibleInterface* accessibleFor(const QString&, QObject* o) {
    if (auto* w = dynamic_cast<OptionWidget*>(o)) return new OptionAccessible(w);
    return nullptr;
}

}  // namespace

WindowWidget::WindowWidget(tk::Window& window, const TextAreaFactory& textArea, QWidget* owner)
    : QWidget(nullptr, flagsFor(window)), model_(&window), window_(window), owner_(owner) {
    static const bool factory = (QAccessible::installFactory(accessibleFor), true);
    (void)factory;
    setObjectName(window.name());

    setAttribute(Qt::WA_DeleteOnClose, false);
    if (!window.icon.isEmpty()) {
        // The icon's larger drawings too, so a taskbar on a high-density screen need not enlarge it.
        QIcon icon(window.icon);
        if (window.icon == QStringLiteral(":/icon-32.png"))
            for (int size : {48, 64, 128, 256}) icon.addFile(QStringLiteral(":/icon-%1.png").arg(size));
        setWindowIcon(icon);
    }
    if (!window.picture.isEmpty()) picture_.load(window.picture);
    build(textArea);
    syncWindow(tk::Prop::Geometry);
    syncWindow(tk::Prop::Caption);
    syncWindow(tk::Prop::Enabled);
    window.setObserver(this);
    if (window.visible()) syncWindow(tk::Prop::Visible);
}

WindowWidget::~WindowWidget() {
    if (model_) model_->setObserver(nullptr);
}

void WindowWidget::detach() {
    model_ = nullptr;
    for (QWidget* w : std::as_const(widgets_)) w->setEnabled(false);
}

void WindowWidget::build(const TextAreaFactory& textArea) {
    setFont(toQFont(window_.font));
    for (tk::Control* c : window_.controls()) {
        if (c->kind() == tk::ControlKind::Timer) continue;
        QWidget* w = make(*c, parentFor(*c), textArea);
        w->setObjectName(c->name());
        if (w->accessibleName().isEmpty()) w->setAccessibleName(c->name());
        widgets_.insert(c, w);
        place(*c, w);
        if (!c->font().face.isEmpty()) w->setFont(toQFont(c->font()));
        w->setVisible(c->visible());
        w->setEnabled(c->enabled());
    }
    // The design lists controls front to back; raise from the back so the first ends on top.
    const auto& cs = window_.controls();
    for (auto it = cs.rbegin(); it != cs.rend(); ++it)
        if (QWidget* w = widgets_.value(*it)) w->raise();
    // The keyboard focus order of the design.
    std::vector<tk::Control*> order;
    for (tk::Control* c : cs)
        if (c->tabIndex() >= 0 && widgets_.value(c) && widgets_.value(c)->focusPolicy() != Qt::NoFocus)
            order.push_back(c);
    std::stable_sort(order.begin(), order.end(),
                     [](auto* a, auto* b) { return a->tabIndex() < b->tabIndex(); });
    for (size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(widgets_.value(order[i - 1]), widgets_.value(order[i]));
    setFixedSize(px(window_.clientWidth()), px(window_.clientHeight()));
}

QWidget* WindowWidget::parentFor(const tk::Control& c) const {
    if (!c.container()) return const_cast<WindowWidget*>(this);
    QWidget* p = widgets_.value(c.container());
    if (auto* box = dynamic_cast<PictureBoxWidget*>(p)) return box->client();
    return p ? p : const_cast<WindowWidget*>(this);
}

void WindowWidget::place(tk::Control& c, QWidget* w) {
    if (c.kind() == tk::ControlKind::Line) {
        auto& l = static_cast<tk::Line&>(c);
        const int x = px(std::min(l.x1, l.x2)), y = px(std::min(l.y1, l.y2));
        w->setGeometry(x, y, px(std::max(l.x1, l.x2)) - x + 1, px(std::max(l.y1, l.y2)) - y + 1);
        return;
    }
    // Positions in a picture box count from inside its border.
    w->setGeometry(px(c.left()), px(c.top()), px(c.width()), px(c.height()));
    if (c.kind() == tk::ControlKind::Label) static_cast<LabelWidget*>(w)->sync();
}

QWidget* WindowWidget::make(tk::Control& c, QWidget* parent, const TextAreaFactory& textArea) {
    switch (c.kind()) {
        case tk::ControlKind::Label: {
            auto* w = new LabelWidget(static_cast<tk::Label&>(c), parent);
            w->setFocusPolicy(Qt::NoFocus);
            return w;
        }
        case tk::ControlKind::CommandButton: {
            auto& b = static_cast<tk::CommandButton&>(c);
            auto* w = new QPushButton(shownText(b.caption()), parent);
            w->setAutoDefault(false);
            connect(w, &QPushButton::clicked, this, [this, &b] {
                if (model_) b.userClick();
            });
            w->installEventFilter(this);
            return w;
        }
        case tk::ControlKind::OptionButton: {
            auto& b = static_cast<tk::OptionButton&>(c);
            auto* w = new OptionWidget(shownText(b.caption()), parent);
            // Made while the button was still being built, the interface was Qt's own.
            if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w))
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(a));
            w->setAutoExclusive(false);
            w->setChecked(b.value());
            // The group is one stop of the tab order: its selected button.
            w->setFocusPolicy(b.value() ? Qt::StrongFocus : Qt::ClickFocus);
            connect(w, &QRadioButton::clicked, this, [this, &b, w] {
                if (!model_) return;
                b.userClick();
                if (model_) {
                    const QSignalBlocker block(w);
                    w->setChecked(b.value());  // the model decides, not the click
                }
            });
            w->installEventFilter(this);
            return w;
        }
        case tk::ControlKind::Frame: {
            auto* w = new FrameWidget(static_cast<tk::Frame&>(c), parent);
            w->setFocusPolicy(Qt::NoFocus);
            return w;
        }
        case tk::ControlKind::PictureBox: {
            auto* w = new PictureBoxWidget(static_cast<tk::PictureBox&>(c), parent);
            w->installEventFilter(this);
            return w;
        }
        case tk::ControlKind::HScrollBar:
        case tk::ControlKind::VScrollBar: {
            auto& s = static_cast<tk::ScrollBar&>(c);
            auto* w = new QScrollBar(c.kind() == tk::ControlKind::VScrollBar ? Qt::Vertical : Qt::Horizontal,
                                     parent);
            w->setRange(std::min(s.min(), s.max()), std::max(s.min(), s.max()));
            w->setValue(s.value());
            w->setSingleStep(s.smallChange);
            w->setPageStep(s.largeChange);
            // Clicked scroll bars take the focus: the file list follows VScroll1 only then.
            w->setFocusPolicy(Qt::StrongFocus);
            connect(w, &QScrollBar::valueChanged, this, [this, &s, w](int v) {
                if (!model_ || syncing_) return;
                s.userScroll(v);
                if (model_ && w->value() != s.value()) {
                    const QSignalBlocker block(w);
                    w->setValue(s.value());
                }
            });
            w->installEventFilter(this);
            return w;
        }
        case tk::ControlKind::Line: return new LineWidget(static_cast<tk::Line&>(c), parent);
        case tk::ControlKind::Shape: return new ShapeWidget(static_cast<tk::Shape&>(c), parent);
        case tk::ControlKind::Panel3D: return new Panel3DWidget(static_cast<tk::Panel3D&>(c), parent);
        case tk::ControlKind::DriveList: return new DriveCombo(static_cast<tk::DriveList&>(c), parent);
        case tk::ControlKind::DirList: return new DirListView(static_cast<tk::DirList&>(c), parent);
        case tk::ControlKind::FileList: {
            auto* w = new FileListView(static_cast<tk::FileList&>(c), parent);
            w->sync(tk::Prop::ForeColor);
            return w;
        }
        case tk::ControlKind::RichTextBox: {
            QWidget* w = textArea(static_cast<tk::RichTextBox&>(c), parent);
            return w;
        }
        case tk::ControlKind::Timer: break;
    }
    return new QWidget(parent);
}

namespace {

bool isInput(QEvent::Type t) {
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

}  // namespace

bool WindowWidget::eventFilter(QObject* o, QEvent* e) {
    if (inputBlocked_ && isInput(e->type()) && o->isWidgetType()) {
        QWidget* w = static_cast<QWidget*>(o);
        if (w == this || w->window() == this || (menu_ && w->window() == menu_)) {
            // A click on a disabled window brings the window that takes the input to the front.
            if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)
                raiseWindowTakingInput();
            return true;
        }
    }
    if (e->type() == QEvent::KeyPress && model_) {
        if (auto* button = qobject_cast<QPushButton*>(o)) {
            // Return presses the focused button, as Space does.
            const int key = static_cast<QKeyEvent*>(e)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && button->isEnabled()) {
                button->click();
                return true;
            }
        }
        if (auto* radio = qobject_cast<QRadioButton*>(o)) {
            // Arrow keys move the selection inside an option group, as they do on Windows.
            const int key = static_cast<QKeyEvent*>(e)->key();
            const int step = key == Qt::Key_Down || key == Qt::Key_Right ? 1
                             : key == Qt::Key_Up || key == Qt::Key_Left  ? -1
                                                                         : 0;
            if (step) {
                moveInGroup(radio, step);
                return true;
            }
        }
    }
    if (e->type() == QEvent::FocusIn && model_ && !syncing_) {
        for (auto it = widgets_.cbegin(); it != widgets_.cend(); ++it) {
            if (it.value() == o) {
                const_cast<tk::Control*>(it.key())->userFocus();
                break;
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

void WindowWidget::moveInGroup(QWidget* radio, int step) {
    tk::OptionButton* from = nullptr;
    for (auto it = widgets_.cbegin(); it != widgets_.cend(); ++it)
        if (it.value() == radio && it.key()->kind() == tk::ControlKind::OptionButton)
            from = static_cast<tk::OptionButton*>(const_cast<tk::Control*>(it.key()));
    if (!from) return;
    // The group's buttons in the order the tab key would visit them.
    std::vector<tk::OptionButton*> group;
    for (tk::Control* c : window_.controls())
        if (c->kind() == tk::ControlKind::OptionButton &&
            &static_cast<tk::OptionButton*>(c)->group() == &from->group())
            group.push_back(static_cast<tk::OptionButton*>(c));
    std::stable_sort(group.begin(), group.end(),
                     [](auto* a, auto* b) { return a->tabIndex() < b->tabIndex(); });
    const auto at = std::find(group.begin(), group.end(), from) - group.begin();
    const auto n = static_cast<std::ptrdiff_t>(group.size());
    tk::OptionButton* to = group[static_cast<size_t>(((at + step) % n + n) % n)];
    to->userClick();
    if (model_)
        if (QWidget* w = widgets_.value(to)) w->setFocus(Qt::TabFocusReason);
}

void WindowWidget::windowChanged(tk::Window&, tk::Prop p) { syncWindow(p); }

void WindowWidget::syncWindow(tk::Prop p) {
    syncing_ = true;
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
                if (window_.windowState() == tk::WindowState::Minimized)
                    showMinimized();
                else
                    show();
                syncFocus();
            } else {
                hide();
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
        case tk::Prop::Focus: syncFocus(); break;
        default: break;
    }
    syncing_ = false;
}

void WindowWidget::syncFocus() {
    if (QWidget* w = window_.focused() ? widgets_.value(window_.focused()) : nullptr) {
        if (!w->hasFocus()) {
            const bool was = syncing_;
            syncing_ = true;
            w->setFocus(Qt::OtherFocusReason);
            syncing_ = was;
        }
    }
}

void WindowWidget::controlChanged(tk::Control& c, tk::Prop p) {
    syncing_ = true;
    syncControl(c, p);
    syncing_ = false;
}

void WindowWidget::syncControl(tk::Control& c, tk::Prop p) {
    QWidget* w = widgets_.value(&c);
    if (!w) return;
    const QSignalBlocker block(w);
    switch (p) {
        case tk::Prop::Geometry: place(c, w); return;
        case tk::Prop::Visible: w->setVisible(c.visible()); return;
        case tk::Prop::Enabled: w->setEnabled(c.enabled()); return;
        case tk::Prop::Font: w->setFont(toQFont(c.font())); break;
        default: break;
    }
    switch (c.kind()) {
        case tk::ControlKind::Label: static_cast<LabelWidget*>(w)->sync(); break;
        case tk::ControlKind::CommandButton: {
            const QString t = shownText(static_cast<tk::CommandButton&>(c).caption());
            static_cast<QPushButton*>(w)->setText(t);
            w->setAccessibleName(t);
            break;
        }
        case tk::ControlKind::OptionButton: {
            auto& b = static_cast<tk::OptionButton&>(c);
            static_cast<QRadioButton*>(w)->setText(shownText(b.caption()));
            static_cast<QRadioButton*>(w)->setChecked(b.value());
            w->setFocusPolicy(b.value() ? Qt::StrongFocus : Qt::ClickFocus);
            break;
        }
        case tk::ControlKind::HScrollBar:
        case tk::ControlKind::VScrollBar: {
            auto& s = static_cast<tk::ScrollBar&>(c);
            auto* bar = static_cast<QScrollBar*>(w);
            bar->setRange(std::min(s.min(), s.max()), std::max(s.min(), s.max()));
            bar->setValue(s.value());
            break;
        }
        case tk::ControlKind::DriveList: static_cast<DriveCombo*>(w)->sync(); break;
        case tk::ControlKind::DirList: static_cast<DirListView*>(w)->sync(); break;
        case tk::ControlKind::FileList: static_cast<FileListView*>(w)->sync(p); break;
        default:
            if (auto* s = dynamic_cast<Syncable*>(w))
                s->sync(p);
            else
                w->update();
            break;
    }
}

void WindowWidget::menuChanged(tk::Menu&) {}

void WindowWidget::addItems(QMenu* to, tk::Menu& from) {
    // The design may open a menu with a separator line; a little room keeps it off the frame.
    to->setSeparatorsCollapsible(false);
    if (!from.items().empty() && from.items().front()->isSeparator()) to->setContentsMargins(0, 3, 0, 0);
    for (tk::Menu* item : from.items()) {
        if (!item->visible()) continue;
        if (item->isSeparator()) {
            to->addSeparator();
            continue;
        }
        if (!item->items().empty()) {
            QMenu* sub = to->addMenu(shownText(item->caption()));
            sub->setObjectName(item->name());
            sub->setEnabled(item->enabled());
            addItems(sub, *item);
            continue;
        }
        QAction* a = to->addAction(shownText(item->caption()));
        a->setObjectName(item->name());
        a->setCheckable(item->checked());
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
            for (const int ms : {100, 300, 1000}) QTimer::singleShot(ms, this, [this] { takeFrame(); });
            takeFrame();
            break;
        case QEvent::Move:
        case QEvent::WindowActivate:
            // The frame is known once the window manager has framed the window.
            takeFrame();
            break;
        default: break;
    }
    const bool handled = QWidget::event(e);
    // A disabled window that the window manager activates hands the focus on.
    if (e->type() == QEvent::WindowActivate && inputBlocked_) raiseWindowTakingInput();
    return handled;
}

void WindowWidget::takeFrame() {
    if (!model_ || !isVisible() || isMinimized() || !windowHandle()) return;
    const QMargins m = windowHandle()->frameMargins();
    // No margins is what Qt reports before the window manager has said anything: it never
    // undoes a frame already learned (without a window manager the frame stays none anyway).
    if (m.isNull()) return;
    const tk::Application::Frame f{static_cast<tk::Twips>((m.left() + m.right()) * tk::kTwipsPerPixel),
                                   static_cast<tk::Twips>((m.top() + m.bottom()) * tk::kTwipsPerPixel)};
    if (window_.width() - window_.clientWidth() == f.width && window_.height() - window_.clientHeight() == f.height)
        return;
    QtScreen::frameSeen(window_.borderStyle, f);
    window_.setFrame(f.width, f.height);
}

void WindowWidget::raiseWindowTakingInput() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* w = dynamic_cast<WindowWidget*>(top);
        if (!w || !w->model_ || w->inputBlocked_ || !w->isVisible() || w->window_.owner.isEmpty()) continue;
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
                this, [this] { if (model_) syncWindow(tk::Prop::WindowState); }, Qt::QueuedConnection);
    } else if (!minimized && window_.windowState() == tk::WindowState::Minimized)
        window_.userRestore();
}

void WindowWidget::closeEvent(QCloseEvent* e) {
    // The model decides; the binding removes the widget when the window is gone.
    e->ignore();
    if (model_) window_.userClose();
}

}  // namespace pelora::qt
