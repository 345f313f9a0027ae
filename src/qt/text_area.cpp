// The text area: the program's own viewer widget over the model's text box, with its find bar.
#include <QAccessible>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>

#include "find_bar.h"
#include "qt/textview/text_view.h"
#include "style.h"
#include "view.h"

namespace pelora::qt {
namespace {

class TextAreaView final : public TextView, public ControlView {
  public:
    TextAreaView(tk::RichTextBox& box, QWidget* parent, ViewHost& host)
        : TextView(parent),
          ControlView(box, host, this),
          box_(box),
          find_(new FindBar(
              *this, {[this](qsizetype start, qsizetype length) { box_.userSelect(start, length); },
                      [this] { return box_.takesInput(); }})) {
        setFont(toQFont(box.font()));
        setPointSize(box.fontSize());
        setRightMargin(box.rightMargin());
        setText(box.text());
        makeBadge();
        // The text area's own scroll aids, named as the designed ones are.
        verticalScrollBar()->setAccessibleName(QStringLiteral("テキストの縦スクロール"));
        horizontalScrollBar()->setAccessibleName(QStringLiteral("テキストの横スクロール"));
        connect(this, &TextView::selectionChanged, this, [this](qsizetype start, qsizetype length) {
            if (this->host().attached()) box_.userSelect(start, length);
        });
        connect(this, &TextView::mousePressed, this,
                [this](Qt::MouseButton b, Qt::KeyboardModifiers m, QPointF pos) {
                    if (!this->host().attached()) return;
                    mouseDown(box_, b, m, pos);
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
            case tk::Prop::TextAppended: {
                const qsizetype before = text().size();
                appendText(box_.text());
                find_->textAppended(before);
                break;
            }
            case tk::Prop::Badge:
                syncBadge();
                break;
            case tk::Prop::Reading: {
                // Painted now: the read goes on inside this handler, with no event let through.
                const tk::RichTextBox::Reading& r = box_.reading();
                if (!r.active) {
                    endReading();
                    break;
                }
                showReading(r.firstPart, r.progress);
                viewport()->repaint();
                break;
            }
            case tk::Prop::Selection:
                // The person's own selection comes back as the model's: it keeps its caret end.
                if (selectionStart() != box_.selStart() || selectionLength() != box_.selLength())
                    setSelection(box_.selStart(), box_.selLength());
                break;
            case tk::Prop::RightMargin:
                setRightMargin(box_.rightMargin());
                break;
            case tk::Prop::FontSize:
                setPointSize(box_.fontSize());
                break;
            default:
                break;
        }
    }

    void keyPressEvent(QKeyEvent* e) override {
        if (!host().attached()) return;
        // The context-menu key (or Shift+F10) opens the pop-up as a right press would, in the
        // text area rather than at the pointer.
        if (e->key() == Qt::Key_Menu ||
            (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier)) {
            host().openNextPopupAt(mapToGlobal(QPoint(width() / 3, height() / 3)));
            box_.userMouseDown(tk::MouseButton::Right);
            return;
        }
        // The copy key goes to the program, which copies as its pop-up's copy does.
        if (e->matches(QKeySequence::Copy)) {
            box_.userKeyDown(Qt::Key_C, shiftBits(Qt::ControlModifier));
            return;
        }
        if (typedCharacter(e) == u'/') {
            find_->openFind();
            return;
        }
        // F (as in a pager) and Ctrl+Shift+F switch following the file on and off.
        const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
        if (e->key() == Qt::Key_F && (mods == Qt::NoModifier || mods == Qt::ShiftModifier ||
                                      mods == (Qt::ControlModifier | Qt::ShiftModifier))) {
            box_.userKeyDown(Qt::Key_F, shiftBits(mods));
            return;
        }
        TextView::keyPressEvent(e);
    }

    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == viewport() && e->type() == QEvent::Resize) placeBadge();
        return TextView::eventFilter(o, e);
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
    // The note over the lower right corner of the text; the pointer goes through it to the text.
    void makeBadge() {
        badge_ = new QLabel(this);
        badge_->setObjectName(QStringLiteral("RichTB_Badge"));
        badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
        badge_->setFocusPolicy(Qt::NoFocus);
        badge_->setStyleSheet(
            QStringLiteral("QLabel { background: #FFFFE1; color: #000000; border: 1px solid "
                           "#808080; padding: 1px 4px; }"));
        QFont small = font();
        small.setPointSize(9);
        badge_->setFont(small);
        badge_->hide();
        viewport()->installEventFilter(this);
        // Above the find bar while that is open.
        connect(this, &TextView::bottomInsetChanged, this, [this] { placeBadge(); });
        syncBadge();
    }

    void placeBadge() {
        if (!badge_) return;
        badge_->adjustSize();
        const QRect v = viewport()->geometry();
        badge_->move(v.right() - badge_->width() - 2,
                     v.bottom() - bottomInset() - badge_->height() - 2);
        badge_->raise();
    }

    void syncBadge() {
        const QString text = box_.badge();
        if (text == badge_->text() && badge_->isVisible() == !text.isEmpty()) return;
        badge_->setText(text);
        badge_->setAccessibleName(text);
        badge_->setVisible(!text.isEmpty());
        placeBadge();
        // A screen reader says what the note says now.
        QAccessibleEvent named(badge_, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
        QAccessibleEvent shown(badge_,
                               text.isEmpty() ? QAccessible::ObjectHide : QAccessible::Alert);
        QAccessible::updateAccessibility(&shown);
    }

    tk::RichTextBox& box_;
    FindBar* find_;  // a child object of this view
    QLabel* badge_ = nullptr;
};

}  // namespace

ControlView* makeTextArea(tk::Control& box, QWidget* parent, ViewHost& host) {
    return new TextAreaView(static_cast<tk::RichTextBox&>(box), parent, host);
}

}  // namespace pelora::qt
