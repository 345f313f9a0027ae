/*
 * Keeps one Qt widget for each model window and carries events both ways between them. Binding
 * registers as the application's observer: a window created in the model gets a WindowWidget, and
 * a destroyed one has its widget detached and deleted later. The text area here passes keys,
 * presses and selections to the model's box, and sync() brings the box's changes back to the view.
 * Model and application are held by reference and must outlive the objects here.
 */
#include "binding.h"

#include "drop_target.h"
#include "find_bar.h"
#include "style.h"
#include "widgets.h"

#include "shell/qt/textview/text_view.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

namespace pelora::qt {
namespace {

// Any button other than right and middle, the side buttons included, counts as left.
tk::MouseButton code(Qt::MouseButton b) {
    return b == Qt::RightButton ? tk::MouseButton::Right
           : b == Qt::MiddleButton ? tk::MouseButton::Middle
                                   : tk::MouseButton::Left;
}

// The text area: our own viewer widget over the model's text box.
class TextArea final : public TextView, public Syncable {
public:
    TextArea(tk::RichTextBox& box, QWidget* parent)
        : TextView(parent),
          box_(box),
          find_(new FindBar(*this, {[this](qsizetype start, qsizetype length) { box_.userSelect(start, length); },
                                    [this] { return box_.takesInput(); }})) {
        // The view is filled from the model before the signals are connected, so nothing emitted
        // while filling it comes back as a person's selection.
        setFont(toQFont(box.font()));
        setPointSize(box.fontSize());
        setRightMargin(box.rightMargin());
        setText(box.text());
        makeBadge();
        connect(this, &TextView::selectionChanged, this,
                [this](qsizetype start, qsizetype length) { box_.userSelect(start, length); });
        connect(this, &TextView::mousePressed, this,
                [this](Qt::MouseButton b, Qt::KeyboardModifiers m, QPointF pos) {
                    // Bit 1 is Shift and bit 2 is Ctrl, so both together give 3. The position is
                    // turned from pixels into twips below.
                    const int shift = (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0);
                    box_.userMouseDown(code(b), shift, static_cast<float>(pos.x() * tk::kTwipsPerPixel),
                                       static_cast<float>(pos.y() * tk::kTwipsPerPixel));
                });
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // The context-menu key (or Shift+F10) opens the pop-up as a right press would, in the
        // text area rather than at the pointer.
        if (e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier)) {
            // The place must be set before the press, since the pop-up may open within that call.
            // A view of 900 by 600 pixels puts it at 300, 200.
            if (auto* w = dynamic_cast<WindowWidget*>(window()))
                w->openNextPopupAt(mapToGlobal(QPoint(width() / 3, height() / 3)));
            box_.userMouseDown(tk::MouseButton::Right);
            return;
        }
        // Tests the text typed, not the key code, so a slash also works on layouts where it needs
        // Shift.
        if (e->text() == QStringLiteral("/") && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            find_->openFind();
            return;
        }
        // F (as in a pager) and Ctrl+Shift+F switch following the file on and off.
        const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
        // Plain F sends shift 0, Shift+F 1 and Ctrl+Shift+F 3. Ctrl+F alone and combinations with
        // Alt go on to the text view.
        if (e->key() == Qt::Key_F &&
            (mods == Qt::NoModifier || mods == Qt::ShiftModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier))) {
            const int shift = (mods & Qt::ShiftModifier ? 1 : 0) | (mods & Qt::ControlModifier ? 2 : 0);
            box_.userKeyDown(Qt::Key_F, shift);
            return;
        }
        TextView::keyPressEvent(e);
    }

    // The viewport's size fixes the badge's place, so its resizes are watched; the event still
    // goes on to the base.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == viewport() && e->type() == QEvent::Resize) placeBadge();
        return TextView::eventFilter(o, e);
    }

public:
    void sync(tk::Prop p) override {
        switch (p) {
            case tk::Prop::Text:
                setText(box_.text());
                find_->textReplaced();
                break;
            case tk::Prop::TextAppended: {
                // The old length has to be read before the append: it tells the find bar where the
                // new text begins.
                const qsizetype before = text().size();
                appendText(box_.text());
                find_->textAppended(before);
                break;
            }
            case tk::Prop::Badge: syncBadge(); break;
            case tk::Prop::Selection: setSelection(box_.selStart(), box_.selLength()); break;
            case tk::Prop::RightMargin: setRightMargin(box_.rightMargin()); break;
            case tk::Prop::FontSize: setPointSize(box_.fontSize()); break;
            default: break;
        }
    }

private:
    // The note over the lower right corner of the text; the pointer goes through it to the text.
    void makeBadge() {
        badge_ = new QLabel(this);
        badge_->setObjectName(QStringLiteral("RichTB_Badge"));
        badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
        badge_->setFocusPolicy(Qt::NoFocus);
        badge_->setStyleSheet(QStringLiteral(
            "QLabel { background: #FFFFE1; color: #000000; border: 1px solid #808080; padding: 1px 4px; }"));
        QFont small = font();
        small.setPointSize(9);
        badge_->setFont(small);
        badge_->hide();
        viewport()->installEventFilter(this);
        // Above the find bar while that is open.
        connect(this, &TextView::bottomInsetChanged, this, [this] { placeBadge(); });
        // Shows a badge the box already had before this view was made.
        syncBadge();
    }

    // Viewport geometry is in this view's coordinates, as is the label. With an 800 by 600
    // viewport at the origin, a 100 by 20 badge and an inset of 30, it lands at 697, 547, since
    // QRect's right and bottom are 799 and 599.
    void placeBadge() {
        if (!badge_) return;
        badge_->adjustSize();
        const QRect v = viewport()->geometry();
        badge_->move(v.right() - badge_->width() - 2, v.bottom() - bottomInset() - badge_->height() - 2);
        badge_->raise();
    }

    void syncBadge() {
        const QString text = box_.badge();
        // An unchanged note returns here, so a screen reader is not alerted again for the same
        // words.
        if (text == badge_->text() && badge_->isVisible() == !text.isEmpty()) return;
        badge_->setText(text);
        badge_->setAccessibleName(text);
        badge_->setVisible(!text.isEmpty());
        placeBadge();
        // A screen reader says what the note says now.
        QAccessibleEvent named(badge_, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
        QAccessibleEvent shown(badge_, text.isEmpty() ? QAccessible::ObjectHide : QAccessible::Alert);
        QAccessible::updateAccessibility(&shown);
    }

    tk::RichTextBox& box_;
    FindBar* find_;  // a child object of this view
    QLabel* badge_ = nullptr;
};

}  // namespace

Binding::Binding(tk::Application& app, std::function<void()> onEnded)
    : app_(app), onEnded_(std::move(onEnded)) {
    // The observer hears of windows created from now on; those that exist already are taken in by
    // the loop at the end.
    app_.setObserver(this);
    // A read can take a while; the pointer says so.
    app_.busyChanged = [](bool busy) {
        // Qt stacks override cursors, so each true must be matched by one false.
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    for (tk::Window* w : app_.windows()) windowCreated(*w);
}

// The application lets go of this object first, so that deleting widgets cannot call back into it.
// An entry is null if its widget is already gone, for instance deleted along with its Qt parent.
Binding::~Binding() {
    app_.setObserver(nullptr);
    app_.busyChanged = nullptr;
    for (auto& w : widgets_)
        if (w) delete w.data();
}

WindowWidget* Binding::widgetOf(const QString& windowName) const {
    const tk::Window* w = app_.find(windowName);
    return w ? widgetOf(*w) : nullptr;
}

// The owner's widget is looked up by name, so it must exist by now for the new one to be tied to
// it. FileDrop is read only here.
void Binding::windowCreated(tk::Window& w) {
    auto textArea = [](tk::RichTextBox& box, QWidget* parent) -> QWidget* {
        return new TextArea(box, parent);
    };
    auto* widget = new WindowWidget(w, textArea, w.owner.isEmpty() ? nullptr : widgetOf(w.owner));
    widgets_.insert(&w, widget);
    if (w.FileDrop) new DropTarget(app_, w, widget);
}

void Binding::windowDestroyed(tk::Window& w) {
    // Taken out of the map first, so no lookup finds a widget on its way out. Detaching and hiding
    // happen at once because the model goes before the delayed deletion.
    QPointer<WindowWidget> widget = widgets_.take(&w);
    if (!widget) return;
    // The widget may be inside one of its own event handlers: let it go once that returns.
    widget->detach();
    widget->hide();
    widget->deleteLater();
}

void Binding::ended() {
    if (onEnded_) onEnded_();
}

}  // namespace pelora::qt
