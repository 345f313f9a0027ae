// The text area: the program's own viewer widget over the model's text box, with its find bar.
#include <QAccessible>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <algorithm>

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
              *this,
              {[this](qsizetype start, qsizetype length) { box_.userSelect(start, length); },
               [this] { return box_.takesInput(); },
               [this](std::optional<text::Text> lines) { box_.setShownText(std::move(lines)); },
               [this](const text::Text& grown) { box_.setGrownShownText(grown); }})) {
        setFont(toQFont(box.font()));
        setPointSize(box.fontSize());
        setRightMargin(box.rightMargin());
        setText(box.text());
        makeBadge();
        for (QWidget* bar :
             {horizontalScrollBar()->parentWidget(), verticalScrollBar()->parentWidget()})
            if (bar && bar != this) bar->installEventFilter(this);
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

    // The find bar goes insensitive with the window, drawn as before.
    void takesInputChanged() override {
        auto* bar = findChild<QWidget*>(QStringLiteral("FindBar"), Qt::FindDirectChildrenOnly);
        if (!bar) return;
        QPalette pal = bar->palette();
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = static_cast<QPalette::ColorRole>(r);
            pal.setColor(QPalette::Disabled, role, pal.color(QPalette::Active, role));
        }
        bar->setPalette(pal);
        bar->setEnabled(takesInput());
    }

  protected:
    void sync(tk::Prop p) override {
        switch (p) {
            case tk::Prop::Text:
                setText(box_.text());
                find_->model().textReplaced(text());
                break;
            case tk::Prop::Shown:
                setText(box_.shownText());
                break;
            case tk::Prop::ShownAppended:
                appendText(box_.shownText());
                break;
            case tk::Prop::TextAppended: {
                if (box_.showsLines()) {
                    // The filter adds the new lines it finds.
                    find_->model().textAppended(box_.text(), 0);
                    break;
                }
                const qsizetype before = text().size();
                appendText(box_.text());
                find_->model().textAppended(text(), before);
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
        const QString typed = typedCharacter(e);
        if (find_->model().keyPressed(find::FindModel::Place::Text, e->key(), e->modifiers(),
                                      typed.isEmpty() ? QChar() : typed.at(0)))
            return;
        // The program decides which keys it acts on; the rest move the caret. Its shift bits have
        // no Meta, so a key held with Meta is none of its.
        const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
        if (!(mods & ~(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) &&
            box_.userKeyDown(e->key(), shiftBits(mods)))
            return;
        TextView::keyPressEvent(e);
    }

    // While the find bar filters, a double click on a line goes back to it in the whole text.
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (host().attached() && find_->model().filtered() && e->button() == Qt::LeftButton) {
            find_->model().returnTo(boundaryAt(e->position()));
            return;
        }
        TextView::mouseDoubleClickEvent(e);
    }

    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == viewport() && e->type() == QEvent::Resize) placeBadge();
        if ((e->type() == QEvent::Move || e->type() == QEvent::Resize ||
             e->type() == QEvent::Show) &&
            (o == viewport() || o == horizontalScrollBar()->parentWidget() ||
             o == verticalScrollBar()->parentWidget()))
            keepClearOfWhatCoversTheBottom();
        return TextView::eventFilter(o, e);
    }

    void showEvent(QShowEvent* e) override {
        TextView::showEvent(e);
        keepClearOfWhatCoversTheBottom();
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
    // The main window's lower frame lies over the text area's last pixels across its width.
    // The scroll bars and the text end above it, so that only the area's border goes under it:
    // each time the scroll area lays them out, they are moved up by what the frame covers.
    int coveredBelowTheBorder() const {
        const QWidget* parent = parentWidget();
        if (!parent) return 0;
        const QRect mine = geometry();
        int covered = 0;
        bool inFront = false;
        for (const QObject* o : parent->children()) {
            if (o == this) {
                inFront = true;  // children later in the list are drawn over this one
                continue;
            }
            const auto* w = qobject_cast<const QWidget*>(o);
            if (!inFront || !w || w->isWindow() || !w->isVisibleTo(parent)) continue;
            const QRect g = w->geometry();
            if (g.left() <= mine.left() && g.right() >= mine.right() && g.top() > mine.top() &&
                g.top() <= mine.bottom())
                covered = std::max(covered, mine.bottom() + 1 - g.top());
        }
        return std::max(0, covered - frameWidth());
    }
    void keepClearOfWhatCoversTheBottom() {
        if (adjusting_) return;
        const QScopedValueRollback guard(adjusting_, true);
        const int covered = coveredBelowTheBorder();
        if (covered == 0) return;
        const int bottom = contentsRect().bottom() - covered;   // the last row left in view
        QWidget* hbar = horizontalScrollBar()->parentWidget();  // the bar's container
        QWidget* vbar = verticalScrollBar()->parentWidget();
        const bool hbarShown = hbar && hbar != this && hbar->isVisibleTo(this);
        if (hbarShown && hbar->geometry().bottom() > bottom)
            hbar->move(hbar->x(), bottom + 1 - hbar->height());
        const int above = hbarShown ? hbar->y() - 1 : bottom;
        for (QWidget* w : {viewport(), vbar}) {
            if (!w || w == this || !w->isVisibleTo(this) || w->geometry().bottom() <= above)
                continue;
            w->resize(w->width(), above + 1 - w->y());
        }
    }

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
        if (QAccessible::isActive()) {
            QAccessibleEvent named(badge_, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&named);
        }
        announce(badge_, text);
    }

    tk::RichTextBox& box_;
    FindBar* find_;  // a child object of this view
    bool adjusting_ = false;
    QLabel* badge_ = nullptr;
};

}  // namespace

ControlView* makeTextArea(tk::Control& box, QWidget* parent, ViewHost& host) {
    return new TextAreaView(static_cast<tk::RichTextBox&>(box), parent, host);
}

}  // namespace pelora::qt
