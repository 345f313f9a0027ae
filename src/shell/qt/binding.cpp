#include "binding.h"

#include "drop_target.h"
#include "find_bar.h"
#include "paint_threads.h"
#include "style.h"
#include "widgets.h"

#include "shell/qt/textview/text_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace pelora::qt {
namespace {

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
        setFont(toQFont(box.font()));
        setPointSize(box.fontSize());
        setRightMargin(box.rightMargin());
        setText(box.text());
        connect(this, &TextView::selectionChanged, this,
                [this](qsizetype start, qsizetype length) { box_.userSelect(start, length); });
        connect(this, &TextView::mousePressed, this,
                [this](Qt::MouseButton b, Qt::KeyboardModifiers m, QPointF pos) {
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
            if (auto* w = dynamic_cast<WindowWidget*>(window()))
                w->openNextPopupAt(mapToGlobal(QPoint(width() / 3, height() / 3)));
            box_.userMouseDown(tk::MouseButton::Right);
            return;
        }
        if (e->text() == QStringLiteral("/") && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            find_->openFind();
            return;
        }
        TextView::keyPressEvent(e);
    }

public:
    void sync(tk::Prop p) override {
        switch (p) {
            case tk::Prop::Text:
                setText(box_.text());
                find_->textReplaced();
                break;
            case tk::Prop::Selection: setSelection(box_.selStart(), box_.selLength()); break;
            case tk::Prop::RightMargin: setRightMargin(box_.rightMargin()); break;
            case tk::Prop::FontSize: setPointSize(box_.fontSize()); break;
            default: break;
        }
    }

private:
    tk::RichTextBox& box_;
    FindBar* find_;  // a child object of this view
};

}  // namespace

Binding::Binding(tk::Application& app, std::function<void()> onEnded)
    : app_(app), onEnded_(std::move(onEnded)) {
    app_.setObserver(this);
    // A read can take a while; the pointer says so.
    app_.busyChanged = [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    for (tk::Window* w : app_.windows()) windowCreated(*w);
}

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

void Binding::windowCreated(tk::Window& w) {
    auto textArea = [](tk::RichTextBox& box, QWidget* parent) -> QWidget* {
        return new TextArea(box, parent);
    };
    auto* widget = new WindowWidget(w, textArea, w.owner.isEmpty() ? nullptr : widgetOf(w.owner));
    widgets_.insert(&w, widget);
    if (w.FileDrop) new DropTarget(app_, w, widget);
    // Before the first window shows, and after its fonts are loaded: under a tight memory limit
    // the window gets what it needs before the drawing threads take their share.
    startPaintThreads();
}

void Binding::windowDestroyed(tk::Window& w) {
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
