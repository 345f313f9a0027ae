// The views of the control kinds but the text area (text_area.cpp), and the registry that makes
// them by kind.
#include <QAbstractListModel>
#include <QComboBox>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <map>

#include "style.h"
#include "view.h"

namespace pelora::qt {

int shiftBits(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) |
           (m & Qt::AltModifier ? 4 : 0);
}

QString typedCharacter(const QKeyEvent* e) {
    const QString typed = e->text();
    if (typed.size() == 1 && typed.at(0).isPrint() &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return typed;
    return {};
}

void ControlView::changed(tk::Prop p) {
    QWidget* w = widget();
    const QSignalBlocker block(w);
    switch (p) {
        case tk::Prop::Geometry:
            place();
            return;
        case tk::Prop::Visible:
            w->setVisible(control_.visible());
            return;
        case tk::Prop::Enabled:
            w->setEnabled(control_.enabled());
            return;
        case tk::Prop::Font:
            w->setFont(toQFont(control_.font()));
            break;
        default:
            break;
    }
    sync(p);
}

void ControlView::sync(tk::Prop) { widget()->update(); }

void ControlView::place() {
    widget()->setGeometry(px(control_.left()), px(control_.top()), px(control_.width()),
                          px(control_.height()));
}

namespace {

// The toolkit's focus mark: a dotted rectangle just inside r, in the text colour.
void drawFocusMark(QPainter& p, const QRect& r, const QPalette& pal) {
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(pal.color(QPalette::WindowText), 1, Qt::DotLine));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.restore();
}

// Lines along the top and left edges of r in one colour, along the bottom and right in another.
void drawEdges(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

class LabelView final : public QWidget, public ControlView {
  public:
    LabelView(tk::Label& label, QWidget* parent, ViewHost& host)
        : QWidget(parent), ControlView(label, host, this), label_(label) {
        setAttribute(Qt::WA_TranslucentBackground, label.transparent);
        setFocusPolicy(Qt::NoFocus);
    }
    QAccessible::Role role() const override {
        return label_.decoration ? QAccessible::NoRole : QAccessible::StaticText;
    }
    QString accessibleName() const override { return shownText(label_.caption()); }
    // A label with a tool tip (the load status tells the text's encoding) is described by it.
    QString accessibleDescription() const override { return label_.toolTip(); }

  protected:
    void place() override {
        ControlView::place();
        sync(tk::Prop::Caption);
    }
    void sync(tk::Prop p) override {
        setFont(toQFont(label_.font()));
        setToolTip(label_.toolTip());
        if (label_.autoSize) {
            // The label takes the size of its text, keeping its left edge.
            const QRect r = fontMetrics().boundingRect(QRect(0, 0, 4000, 4000), Qt::AlignLeft,
                                                       shownText(label_.caption()));
            resize(std::max(r.width() + 2, 4), std::max(r.height(), fontMetrics().height()));
        }
        // Placing the label lays its text out again; only a new text is news.
        if (p == tk::Prop::Caption && shownText(label_.caption()) != told_) {
            told_ = shownText(label_.caption());
            if (QAccessible::isActive()) {
                QAccessibleEvent e(this, QAccessible::NameChanged);
                QAccessible::updateAccessibility(&e);
            }
            // An outcome the person asked for ("OK !" after an open) is heard where it shows.
            announceOutcome(this, told_);
        }
        update();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QRect r = rect();
        if (!label_.transparent) p.fillRect(r, toQColor(label_.backColor(), palette()));
        if (label_.bordered) {
            p.setPen(palette().color(QPalette::Dark));
            p.drawRect(r.adjusted(0, 0, -1, -1));
            r.adjust(2, 1, -2, -1);
        }
        p.setPen(toQColor(label_.foreColor(), palette()));
        int flags = Qt::AlignTop | Qt::TextExpandTabs;
        flags |= label_.alignment == tk::Alignment::Center  ? Qt::AlignHCenter
                 : label_.alignment == tk::Alignment::Right ? Qt::AlignRight
                                                            : Qt::AlignLeft;
        const QString text = shownText(label_.caption());
        p.setClipRect(rect());
        if (label_.bordered) {
            // Centre one line of text in the box, as the classic label does.
            const int lh = fontMetrics().height();
            r.setTop(r.top() + std::max(0, (r.height() - lh) / 2));
            // A line too wide for a box one line high is narrowed to fit: broken at its spaces it
            // would show only its first words (a time stamp only its date).
            const int wide = fontMetrics().horizontalAdvance(text);
            if (!label_.wordWrap && !text.contains(u'\n') && wide > r.width() &&
                r.height() < 2 * lh) {
                const double sx = static_cast<double>(r.width()) / wide;
                p.translate(r.left(), 0);
                p.scale(sx, 1);
                p.drawText(QRectF(0, r.top(), wide, r.height()), flags, text);
                return;
            }
        }
        if (label_.wordWrap || label_.bordered) flags |= Qt::TextWordWrap;
        p.drawText(r, flags, text);
    }
    void mousePressEvent(QMouseEvent* e) override {
        mouseDown(label_, e->button(), e->modifiers(), e->position());
    }

  private:
    tk::Label& label_;
    QString told_;  // the text a screen reader was last told
};

// A push button or an option button: it shows its caption, which a screen reader reads, and
// passes a click to the model.
template <class Button, class Model>
class ButtonLikeView : public Button, public ControlView {
  public:
    ButtonLikeView(Model& model, QWidget* parent, ViewHost& host)
        : Button(shownText(model.caption()), parent),
          ControlView(model, host, this),
          model_(model) {
        QObject::connect(this, &QAbstractButton::clicked, this, [this] {
            if (!this->host().attached()) return;
            model_.userClick();
            if (this->host().attached()) clickTaken();
        });
    }
    QString accessibleName() const override { return this->text(); }

  protected:
    // The model has taken a click and the window is still there.
    virtual void clickTaken() {}
    void sync(tk::Prop) override { this->setText(shownText(model_.caption())); }

    Model& model_;
};

class ButtonView final : public ButtonLikeView<QPushButton, tk::CommandButton> {
  public:
    ButtonView(tk::CommandButton& button, QWidget* parent, ViewHost& host)
        : ButtonLikeView(button, parent, host) {
        setAutoDefault(false);
    }
    QAccessible::Role role() const override { return QAccessible::Button; }

  protected:
    // Return presses the focused button, as Space does.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            click();
        else
            QPushButton::keyPressEvent(e);
    }
};

class OptionView final : public ButtonLikeView<QRadioButton, tk::OptionButton> {
  public:
    OptionView(tk::OptionButton& option, QWidget* parent, ViewHost& host)
        : ButtonLikeView(option, parent, host) {
        setAutoExclusive(false);
        sync(tk::Prop::Value);
    }
    QAccessible::Role role() const override { return QAccessible::RadioButton; }
    void addState(QAccessible::State& s) const override {
        s.checkable = true;
        s.checked = model_.value();
    }

  protected:
    void clickTaken() override {
        const QSignalBlocker block(this);
        setChecked(model_.value());  // the model decides, not the click
    }
    void sync(tk::Prop p) override {
        ButtonLikeView::sync(p);
        setChecked(model_.value());
        // The group is one stop of the tab order: its selected button.
        setFocusPolicy(model_.value() ? Qt::StrongFocus : Qt::ClickFocus);
    }
    bool hitButton(const QPoint& p) const override { return rect().contains(p); }
    void keyPressEvent(QKeyEvent* e) override {
        // Arrow keys move the selection inside an option group, as they do on Windows.
        const int key = e->key();
        const int step = key == Qt::Key_Down || key == Qt::Key_Right ? 1
                         : key == Qt::Key_Up || key == Qt::Key_Left  ? -1
                                                                     : 0;
        if (step && host().attached())
            moveInGroup(step);
        else
            QRadioButton::keyPressEvent(e);
    }

  private:
    void moveInGroup(int step) {
        // The group's buttons in the order the tab key would visit them.
        std::vector<tk::OptionButton*> group;
        for (tk::Control* c : model_.window().controls())
            if (c->kind() == tk::ControlKind::OptionButton &&
                &static_cast<tk::OptionButton*>(c)->group() == &model_.group())
                group.push_back(static_cast<tk::OptionButton*>(c));
        std::stable_sort(group.begin(), group.end(),
                         [](auto* a, auto* b) { return a->tabIndex() < b->tabIndex(); });
        const auto at = std::find(group.begin(), group.end(), &model_) - group.begin();
        const auto n = static_cast<std::ptrdiff_t>(group.size());
        tk::OptionButton* to = group[static_cast<size_t>(((at + step) % n + n) % n)];
        ViewHost& h = host();  // this view may be gone once the click has run
        to->userClick();
        if (h.attached())
            if (QWidget* w = h.widgetOf(*to)) w->setFocus(Qt::TabFocusReason);
    }
};

// A box with a sunken two-pixel border; its children sit in the client area inside the border,
// which clips them.
class PictureBoxView final : public QWidget, public ControlView {
  public:
    PictureBoxView(tk::PictureBox& box, QWidget* parent, ViewHost& host)
        : QWidget(parent), ControlView(box, host, this), box_(box), client_(new QWidget(this)) {
        if (!box.picture.isEmpty()) pixmap_.load(box.picture);
        client_->setObjectName(box.name() + QStringLiteral(".client"));
        setFocusPolicy(Qt::TabFocus);
    }
    // Positions in a picture box count from inside its border.
    QWidget* childArea() const override { return client_; }
    QAccessible::Role role() const override {
        return box_.picture.isEmpty() ? QAccessible::Pane : QAccessible::Graphic;
    }

  protected:
    void resizeEvent(QResizeEvent*) override {
        const int b = box_.bordered ? kBorder : 0;
        client_->setGeometry(rect().adjusted(b, b, -b, -b));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int b = box_.bordered ? kBorder : 0;
        p.fillRect(rect(), toQColor(box_.backColor, palette()));
        if (!pixmap_.isNull()) p.drawPixmap(b, b, pixmap_);
        if (box_.bordered) {
            const QPalette& pal = palette();
            drawEdges(p, rect(), pal.color(QPalette::Dark), pal.color(QPalette::Light));
            drawEdges(p, rect().adjusted(1, 1, -1, -1), pal.color(QPalette::Shadow),
                      pal.color(QPalette::Midlight));
        }
    }
    // What the box holds covers it: the focus mark lies over them.
    void focusInEvent(QFocusEvent* e) override {
        QWidget::focusInEvent(e);
        mark_->setGeometry(client_->rect());
        mark_->raise();
        mark_->show();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QWidget::focusOutEvent(e);
        mark_->hide();
    }

  private:
    // Draws the mark and lets the pointer through to what lies below.
    class FocusMark final : public QWidget {
      public:
        explicit FocusMark(QWidget* parent) : QWidget(parent) {
            setAttribute(Qt::WA_TransparentForMouseEvents);
            setFocusPolicy(Qt::NoFocus);
            hide();
        }

      protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            drawFocusMark(p, rect().adjusted(1, 1, -1, -1), palette());
        }
    };

    static constexpr int kBorder = 2;
    tk::PictureBox& box_;
    QWidget* client_;
    FocusMark* mark_ = new FocusMark(client_);
    QPixmap pixmap_;
};

class ScrollBarView final : public QScrollBar, public ControlView {
  public:
    ScrollBarView(tk::ScrollBar& bar, QWidget* parent, ViewHost& host)
        : QScrollBar(bar.kind() == tk::ControlKind::VScrollBar ? Qt::Vertical : Qt::Horizontal,
                     parent),
          ControlView(bar, host, this),
          bar_(bar) {
        sync(tk::Prop::Value);
        setSingleStep(bar.smallChange);
        setPageStep(bar.largeChange);
        // Clicked scroll bars take the focus: the file list follows VScroll1 only then.
        setFocusPolicy(Qt::StrongFocus);
        connect(this, &QScrollBar::valueChanged, this, [this](int v) {
            if (!this->host().acting()) return;
            bar_.userScroll(v);
            if (this->host().attached() && value() != bar_.value()) {
                const QSignalBlocker block(this);
                setValue(bar_.value());
            }
        });
    }
    QAccessible::Role role() const override { return QAccessible::ScrollBar; }

  protected:
    void sync(tk::Prop) override {
        setRange(std::min(bar_.min(), bar_.max()), std::max(bar_.min(), bar_.max()));
        setValue(bar_.value());
    }
    // Left moves a sideways bar towards its minimum and Right towards its maximum, as its
    // arrows do (Qt's scroll bars turn the arrow keys round for their vertical use).
    void keyPressEvent(QKeyEvent* e) override {
        if (orientation() == Qt::Horizontal && !(e->modifiers() & ~Qt::KeypadModifier) &&
            (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right)) {
            triggerAction(e->key() == Qt::Key_Left ? SliderSingleStepSub : SliderSingleStepAdd);
            return;
        }
        QScrollBar::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent* e) override {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        if (isEnabled()) {
            QScrollBar::paintEvent(e);
        } else {
            // A disabled bar has nothing to move: its arrows and track, greyed, and no thumb.
            QPainter p(this);
            QStyleOptionSlider bare = opt;
            bare.subControls &= ~QStyle::SC_ScrollBarSlider;
            style()->drawComplexControl(QStyle::CC_ScrollBar, &bare, &p, this);
        }
        if (!hasFocus()) return;
        // The thumb carries the mark, as it is what the keys move.
        const QRect thumb =
            style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this);
        QPainter p(this);
        drawFocusMark(p, (thumb.isEmpty() ? rect() : thumb).adjusted(1, 1, -1, -1), palette());
    }

  private:
    tk::ScrollBar& bar_;
};

// Drawn decoration: frames, lines, shapes and 3-D panels. Not offered to screen readers.
// Decoration draws and is never offered to a screen reader; each kind draws itself.
class DecorationView : public QWidget, public ControlView {
  public:
    DecorationView(tk::Control& control, QWidget* parent, ViewHost& host)
        : QWidget(parent), ControlView(control, host, this) {
        setFocusPolicy(Qt::NoFocus);
    }
    QAccessible::Role role() const override { return QAccessible::NoRole; }

  protected:
    // Lines and open shapes draw over what lies behind them and let the mouse through.
    void overlay(bool translucent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        if (translucent) setAttribute(Qt::WA_TranslucentBackground);
    }
};

class LineView final : public DecorationView {
  public:
    LineView(tk::Line& line, QWidget* parent, ViewHost& host)
        : DecorationView(line, parent, host), line_(line) {
        overlay(true);
    }

  protected:
    void place() override {
        const int x = px(std::min(line_.x1, line_.x2)), y = px(std::min(line_.y1, line_.y2));
        setGeometry(x, y, px(std::max(line_.x1, line_.x2)) - x + 1,
                    px(std::max(line_.y1, line_.y2)) - y + 1);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QPen(toQColor(line_.borderColor, palette()), 1));
        const QPointF origin(px(std::min(line_.x1, line_.x2)), px(std::min(line_.y1, line_.y2)));
        p.drawLine(QPointF(px(line_.x1), px(line_.y1)) - origin,
                   QPointF(px(line_.x2), px(line_.y2)) - origin);
    }

  private:
    tk::Line& line_;
};

class ShapeView final : public DecorationView {
  public:
    ShapeView(tk::Shape& shape, QWidget* parent, ViewHost& host)
        : DecorationView(shape, parent, host), shape_(shape) {
        overlay(!shape.filled);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (shape_.filled) p.fillRect(rect(), toQColor(shape_.backColor, palette()));
        p.setPen(toQColor(shape_.borderColor, palette()));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

  private:
    tk::Shape& shape_;
};

class Panel3DView final : public DecorationView {
  public:
    Panel3DView(tk::Panel3D& panel, QWidget* parent, ViewHost& host)
        : DecorationView(panel, parent, host), panel_(panel) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), toQColor(panel_.backColor, palette()));
        auto bevel = [&](QRect r, tk::Panel3D::Bevel kind) {
            if (kind == tk::Panel3D::Bevel::None) return;
            const QColor light = Qt::white, dark(128, 128, 128);
            const bool raised = kind == tk::Panel3D::Bevel::Raised;
            for (int i = 0; i < panel_.bevelWidth; ++i, r.adjust(1, 1, -1, -1))
                drawEdges(p, r, raised ? light : dark, raised ? dark : light);
        };
        // rect() already ends on the last pixel; lines drawn along it need no adjustment.
        bevel(rect(), panel_.outer);
        const int in = panel_.bevelWidth + panel_.borderWidth;
        bevel(rect().adjusted(in, in, -in, -in), panel_.inner);
    }

  private:
    tk::Panel3D& panel_;
};

// A frame: an etched rectangle with no caption.
class FrameView final : public DecorationView {
  public:
    using DecorationView::DecorationView;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // A frame is opaque: what lies behind it (the text area's lower edge) does not show.
        p.fillRect(rect(), palette().window());
        const QRect r = rect().adjusted(0, 0, -2, -2);
        p.setPen(palette().color(QPalette::Dark));
        p.drawRect(r);
        p.setPen(palette().color(QPalette::Light));
        p.drawRect(r.translated(1, 1));
    }
};

class DriveView final : public QComboBox, public ControlView, public ListSource {
  public:
    DriveView(tk::DriveList& list, QWidget* parent, ViewHost& host)
        : QComboBox(parent), ControlView(list, host, this), list_(list) {
        connect(this, &QComboBox::activated, this, [this](int index) {
            if (!this->host().attached()) return;
            list_.userPick(index);
            if (this->host().attached())
                changed(tk::Prop::Drive);  // a refused pick shows the model's drive again
        });
        sync(tk::Prop::Drive);
    }
    QAccessible::Role role() const override { return QAccessible::ComboBox; }
    int itemCount() const override { return count(); }
    QString itemText(int row) const override { return QComboBox::itemText(row); }
    int currentItem() const override { return currentIndex(); }
    QRect itemRect(int) const override { return {}; }

  protected:
    void paintEvent(QPaintEvent* e) override {
        QComboBox::paintEvent(e);
        if (!hasFocus()) return;
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        QPainter p(this);
        drawFocusMark(
            p,
            style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this),
            palette());
    }
    void sync(tk::Prop) override {
        QStringList shown;
        for (const QString& d : list_.shown()) shown << shownText(d);
        bool same = count() == shown.size();
        for (int i = 0; same && i < count(); ++i) same = QComboBox::itemText(i) == shown[i];
        if (!same) {
            clear();
            addItems(shown);
        }
        setCurrentIndex(list_.listIndex());
    }
    void showPopup() override {
        if (host().attached()) {
            list_.userRefresh();
            changed(tk::Prop::Drive);
        }
        QComboBox::showPopup();
    }

  private:
    tk::DriveList& list_;
};

// The file and folder lists: the shared part of a list a screen reader reads entry by entry and a
// person clicks, opens and types into, a letter moving to the next entry that starts with it.
template <class List>
class EntryListView : public QListView, public ControlView, public ListSource {
  public:
    EntryListView(List& list, QWidget* parent, ViewHost& host)
        : QListView(parent), ControlView(list, host, this), list_(list) {
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setUniformItemSizes(true);
    }
    QAccessible::Role role() const override { return QAccessible::List; }
    int itemCount() const override { return model() ? model()->rowCount() : 0; }
    QString itemText(int row) const override {
        return model() ? model()->index(row, 0).data(Qt::DisplayRole).toString() : QString();
    }
    int currentItem() const override { return list_.listIndex(); }
    // What shows of the entry: the list may be wider than the box that holds it.
    QRect itemRect(int row) const override {
        if (!model()) return {};
        return visibleRect(viewport(), visualRect(model()->index(row, 0)));
    }

  protected:
    // A left press on an entry.
    virtual void clicked(int row) { list_.userSelect(row); }
    // A double click on an entry, or Enter on the selected one.
    virtual void open(int row) = 0;
    // The keys that move in the list.
    virtual void moveKey(QKeyEvent* e) = 0;

    // An entry reached with the keys raises Click, as a click does.
    void moveTo(int row) {
        if (row != list_.listIndex()) list_.userSelect(row);
        if (host().attached()) scrollTo(model()->index(row, 0));
    }
    // Tells a screen reader the current entry, once per move; refilled: the rows were made
    // anew, and may have other names.
    void announceCurrent(bool refilled = false) { tellListRows(this, refilled); }

    // Qt's own list tells the screen reader of each current row it sets; the rows are told
    // here once per move instead (the model may set the row again, or refill the list).
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        QAbstractItemView::currentChanged(current, previous);
    }
    void focusInEvent(QFocusEvent* e) override {
        QListView::focusInEvent(e);
        // After the list's own focus, which Qt tells once this returns.
        QTimer::singleShot(0, this, [this] {
            if (hasFocus()) tellListRows(this, false, true);
        });
    }
    void paintEvent(QPaintEvent* e) override {
        QListView::paintEvent(e);
        if (!hasFocus() || !model()) return;
        const QRect r = currentItem() >= 0 ? visualRect(model()->index(currentItem(), 0)) : QRect();
        QPainter p(viewport());
        const QRect inside = viewport()->rect();
        drawFocusMark(p, (r.isEmpty() ? inside : r).intersected(visibleArea()), palette());
    }
    // The viewport's part that shows (the box may hide the list's right side).
    QRect visibleArea() const {
        const QRect shown = visibleRect(viewport(), viewport()->rect());
        return shown.isEmpty() ? QRect()
                               : QRect(viewport()->mapFromGlobal(shown.topLeft()), shown.size());
    }

    void mousePressEvent(QMouseEvent* e) override {
        setFocus(Qt::MouseFocusReason);
        mouseDown(list_, e->button(), e->modifiers(), e->position());
        // Only the left button selects; a right press is only a MouseDown.
        if (e->button() != Qt::LeftButton || !host().attached()) return;
        const QModelIndex i = indexAt(e->position().toPoint());
        if (i.isValid()) clicked(i.row());
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        const QModelIndex i = indexAt(e->position().toPoint());
        // The first press of the double click has already selected and raised Click.
        if (i.isValid()) open(i.row());
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            open(list_.listIndex());
            return;
        }
        const QString typed = typedCharacter(e);
        if (typed.isEmpty()) {
            moveKey(e);
            return;
        }
        // After the current entry, wrapping.
        const int n = itemCount(), from = std::max(currentItem(), -1);
        for (int i = 1; i <= n; ++i)
            if (itemText((from + i) % n).trimmed().startsWith(typed, Qt::CaseInsensitive)) {
                moveTo((from + i) % n);
                return;
            }
    }

    List& list_;
};

// Rows of a list in the model, without copying them into items.
class EntriesModel : public QAbstractListModel {
  public:
    explicit EntriesModel(QObject* parent) : QAbstractListModel(parent) {}
    void setEntries(QStringList entries) {
        beginResetModel();
        entries_ = std::move(entries);
        endResetModel();
    }
    void setRowHeight(int h) {
        if (h == rowHeight_) return;
        beginResetModel();
        rowHeight_ = h;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(entries_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= entries_.size()) return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return platform::displayText(entries_.at(index.row()));
        if (role == Qt::SizeHintRole) return QSize(0, rowHeight_);
        return {};
    }

  private:
    QStringList entries_;
    int rowHeight_ = 16;
};

class FileView final : public EntryListView<tk::FileList> {
  public:
    FileView(tk::FileList& list, QWidget* parent, ViewHost& host)
        : EntryListView(list, parent, host), model_(new EntriesModel(this)) {
        setModel(model_);
        setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTextElideMode(Qt::ElideNone);
        sync(tk::Prop::Entries);
        sync(tk::Prop::ForeColor);
    }

  protected:
    void sync(tk::Prop p) override {
        switch (p) {
            case tk::Prop::Entries:
            case tk::Prop::Path:
                model_->setEntries(list_.entries());
                [[fallthrough]];
            case tk::Prop::ListIndex:
                if (list_.listIndex() < 0) {
                    selectionModel()->clear();
                } else {
                    const QModelIndex i = model_->index(list_.listIndex());
                    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
                }
                announceCurrent(p != tk::Prop::ListIndex);
                // A selection leaves the rows where the person sees them: had the arrow keys
                // scrolled the list, going back to the model's top row would put another row
                // under the pointer for the second press of a double click.
                if (p == tk::Prop::ListIndex) break;
                [[fallthrough]];
            case tk::Prop::TopIndex:
                // The rows are laid out lazily; the bar has no range before that.
                executeDelayedItemsLayout();
                verticalScrollBar()->setValue(list_.topIndex());
                break;
            case tk::Prop::ForeColor: {
                QPalette pal = palette();
                pal.setColor(QPalette::Text, toQColor(list_.foreColor(), pal));
                pal.setColor(QPalette::Base, toQColor(list_.backColor, pal));
                setPalette(pal);
                break;
            }
            default:
                break;
        }
    }
    void resizeEvent(QResizeEvent* e) override {
        // Twelve rows fill the design height, whatever the font's own line height.
        model_->setRowHeight(std::max(1, (height() - 2 * frameWidth()) / 12));
        QListView::resizeEvent(e);
    }
    void open(int row) override { list_.userDoubleClickSecondPress(row); }
    void moveKey(QKeyEvent* e) override {
        const int n = list_.listCount();
        int row = list_.listIndex();
        switch (e->key()) {
            case Qt::Key_Up:
                row = std::max(0, row - 1);
                break;
            case Qt::Key_Down:
                row = std::min(n - 1, row + 1);
                break;
            case Qt::Key_PageUp:
                row = std::max(0, row - 11);
                break;
            case Qt::Key_PageDown:
                row = std::min(n - 1, std::max(0, row) + 11);
                break;
            case Qt::Key_Home:
                row = 0;
                break;
            case Qt::Key_End:
                row = n - 1;
                break;
            default:
                QWidget::keyPressEvent(e);
                return;
        }
        if (n > 0) moveTo(row);
    }

  private:
    EntriesModel* model_;
};

// Indents each folder by its level and gives open folders an open icon.
class DirDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        QStyleOptionViewItem opt = o;
        opt.rect.adjust(i.data(Qt::UserRole).toInt() * 10, 0, 0, 0);
        QStyledItemDelegate::paint(p, opt, i);
    }
};

class DirView final : public EntryListView<tk::DirList> {
  public:
    DirView(tk::DirList& list, QWidget* parent, ViewHost& host)
        : EntryListView(list, parent, host), model_(new QStandardItemModel(this)) {
        setModel(model_);
        setItemDelegate(new DirDelegate(this));
        sync(tk::Prop::Path);
    }

    // The open folders are the path, each a level below the one before; the closed ones are
    // the subfolders of the last.
    QString itemDescription(int row) const override {
        const auto& entries = list_.entries();
        if (row < 0 || static_cast<size_t>(row) >= entries.size()) return {};
        const auto& e = entries[static_cast<size_t>(row)];
        return e.open ? QStringLiteral("%1 階層目").arg(e.level + 1)
                      : QStringLiteral("サブフォルダ");
    }

  protected:
    void sync(tk::Prop) override {
        QStringList rows;
        for (const auto& entry : list_.entries())
            rows << QStringLiteral("%1|%2|").arg(entry.level).arg(entry.open) + entry.name;
        const bool refill = rows != rows_;
        if (refill) {
            rows_ = rows;
            model_->clear();
            const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
            const QIcon closed = style()->standardIcon(QStyle::SP_DirIcon);
            for (const auto& entry : list_.entries()) {
                auto* item = new QStandardItem(entry.open ? open : closed,
                                               platform::displayText(entry.name));
                item->setData(entry.level, Qt::UserRole);
                item->setEditable(false);
                model_->appendRow(item);
            }
        }
        if (list_.listIndex() >= 0)
            selectionModel()->setCurrentIndex(model_->index(list_.listIndex(), 0),
                                              QItemSelectionModel::ClearAndSelect);
        announceCurrent(refill);
    }
    void clicked(int row) override {
        // Selecting may rebuild the rows: keep the row, not the index.
        list_.userSelect(row);
        if (!host().attached() || row >= model_->rowCount()) return;
        const QSignalBlocker block(this);
        selectionModel()->setCurrentIndex(model_->index(row, 0),
                                          QItemSelectionModel::ClearAndSelect);
    }
    void open(int row) override { list_.userOpen(row); }
    void moveKey(QKeyEvent* e) override {
        QListView::keyPressEvent(e);
        if (host().attached())
            list_.userSelect(currentIndex().isValid() ? currentIndex().row() : -1);
    }

  private:
    QStandardItemModel* model_;
    QStringList rows_;  // what the rows were made from
};

template <class View, class Control>
ControlView* make(tk::Control& c, QWidget* parent, ViewHost& host) {
    return new View(static_cast<Control&>(c), parent, host);
}

using Maker = ControlView* (*)(tk::Control&, QWidget*, ViewHost&);

const std::map<tk::ControlKind, Maker>& makers() {
    static const std::map<tk::ControlKind, Maker> table = {
        {tk::ControlKind::Label, make<LabelView, tk::Label>},
        {tk::ControlKind::CommandButton, make<ButtonView, tk::CommandButton>},
        {tk::ControlKind::OptionButton, make<OptionView, tk::OptionButton>},
        {tk::ControlKind::PictureBox, make<PictureBoxView, tk::PictureBox>},
        {tk::ControlKind::HScrollBar, make<ScrollBarView, tk::ScrollBar>},
        {tk::ControlKind::VScrollBar, make<ScrollBarView, tk::ScrollBar>},
        {tk::ControlKind::DriveList, make<DriveView, tk::DriveList>},
        {tk::ControlKind::DirList, make<DirView, tk::DirList>},
        {tk::ControlKind::FileList, make<FileView, tk::FileList>},
        {tk::ControlKind::RichTextBox, makeTextArea},
        {tk::ControlKind::Frame, make<FrameView, tk::Control>},
        {tk::ControlKind::Line, make<LineView, tk::Line>},
        {tk::ControlKind::Shape, make<ShapeView, tk::Shape>},
        {tk::ControlKind::Panel3D, make<Panel3DView, tk::Panel3D>},
    };
    return table;
}

}  // namespace

ControlView* makeView(tk::Control& control, QWidget* parent, ViewHost& host) {
    const auto it = makers().find(control.kind());
    if (it == makers().end()) return nullptr;
    ControlView* v = it->second(control, parent, host);
    refreshAccessible(v->widget());
    return v;
}

}  // namespace pelora::qt
