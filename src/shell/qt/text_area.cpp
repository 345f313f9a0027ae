// The text area: the program's own viewer widget over the model's text box, with its find bar.
#include "find_bar.h"
#include "style.h"
#include "views.h"

#include "shell/platform/services.h"
#include "shell/qt/textview/text_view.h"

#include <QKeyEvent>

namespace pelora::qt {
namespace {

class TextAreaView final : public TextView, public ControlView {
public:
    TextAreaView(tk::RichTextBox& box, QWidget* parent, ViewHost& host)
        : TextView(parent),
          ControlView(box, host, this),
          box_(box),
          find_(new FindBar(*this, {[this](qsizetype start, qsizetype length) { box_.userSelect(start, length); },
                                    [this] { return box_.takesInput(); }})) {
        setFont(toQFont(box.font()));
        setPointSize(box.fontSize());
        setRightMargin(box.rightMargin());
        setText(box.text());
        connect(this, &TextView::selectionChanged, this, [this](qsizetype start, qsizetype length) {
            if (this->host().attached()) box_.userSelect(start, length);
        });
        connect(this, &TextView::mousePressed, this,
                [this](Qt::MouseButton b, Qt::KeyboardModifiers m, QPointF pos) {
                    if (!this->host().attached()) return;
                    const MousePress press = mousePress(b, m, pos);
                    box_.userMouseDown(press.button, press.shift, press.x, press.y);
                });
    }

    QAccessible::Role role() const override { return QAccessible::EditableText; }

protected:
    void sync(tk::Prop p) override {
        switch (p) {
            case tk::Prop::Text:
                setText(box_.text());
                find_->textReplaced();
                break;
            case tk::Prop::Selection:
                // The person's own selection comes back as the model's: it keeps its caret end.
                if (selectionStart() != box_.selStart() || selectionLength() != box_.selLength())
                    setSelection(box_.selStart(), box_.selLength());
                break;
            case tk::Prop::RightMargin: setRightMargin(box_.rightMargin()); break;
            case tk::Prop::FontSize: setPointSize(box_.fontSize()); break;
            default: break;
        }
    }

    void keyPressEvent(QKeyEvent* e) override {
        if (!host().attached()) return;
        // The context-menu key (or Shift+F10) opens the pop-up as a right press would, in the
        // text area rather than at the pointer.
        if (e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier)) {
            host().openNextPopupAt(mapToGlobal(QPoint(width() / 3, height() / 3)));
            box_.userMouseDown(tk::MouseButton::Right);
            return;
        }
        // Copy takes the model's selection to the clipboard, as the pop-up's copy does.
        if (e->matches(QKeySequence::Copy)) {
            if (box_.selLength() > 0 && host().clipboard()) host().clipboard()->setText(box_.selText());
            return;
        }
        if (e->text() == QStringLiteral("/") && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            find_->openFind();
            return;
        }
        TextView::keyPressEvent(e);
    }

    // The caret shows only with the focus.
    void focusInEvent(QFocusEvent* e) override {
        TextView::focusInEvent(e);
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* e) override {
        TextView::focusOutEvent(e);
        viewport()->update();
    }

private:
    tk::RichTextBox& box_;
    FindBar* find_;  // a child object of this view
};

}  // namespace

ControlView* makeTextArea(tk::RichTextBox& box, QWidget* parent, ViewHost& host) {
    return new TextAreaView(box, parent, host);
}

}  // namespace pelora::qt
