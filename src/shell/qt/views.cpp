/*
 * Implements the widgets that show the toolkit's controls and pass a person's input back to them.
 * makeView() picks the class by control kind; from then on changed() carries model changes to the
 * widget, with the widget's signals blocked, and the event handlers and signal connections call
 * the model's user... methods. The model has the last word: where Qt changes a widget by itself,
 * the model's value is written back afterwards. A user... call can run code that closes the window
 * or rebuilds rows, so several handlers ask the host again before touching anything more. The list
 * views bypass much of Qt's own mouse and key handling so that selection goes through the model.
 */
#include "views.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <algorithm>
#include <map>

#include "style.h"

namespace pelora::qt {

// Any button other than right and middle is reported as left. The modifiers add up, so Shift with
// Alt gives 5. The position is relative to the widget that got the event and is scaled from pixels
// to twips.
MousePress mousePress(Qt::MouseButton button, Qt::KeyboardModifiers m, QPointF pos) {
    const tk::MouseButton code = button == Qt::RightButton    ? tk::MouseButton::Right
                                 : button == Qt::MiddleButton ? tk::MouseButton::Middle
                                                              : tk::MouseButton::Left;
    const int shift = (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) |
                      (m & Qt::AltModifier ? 4 : 0);
    return {code, shift, static_cast<float>(pos.x() * tk::kTwipsPerPixel),
            static_cast<float>(pos.y() * tk::kTwipsPerPixel)};
}

MousePress mousePress(const QMouseEvent* e) {
    return mousePress(e->button(), e->modifiers(), e->position());
}

// The model's way into the widget. The blocker keeps the widget's own signals, such as a scroll
// bar's valueChanged, from coming back as a person's action. Geometry, visibility and enabling are
// finished here; a font change goes on to sync(), because a kind may have to measure its text
// again.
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

// Focus that moves while the binding itself writes to the widgets is not reported to the model.
void ControlView::focused() {
    if (host_.acting()) control_.userFocus();
}

void ControlView::sync(tk::Prop) { widget()->update(); }

QString ControlView::accessibleName() const {
    if (auto* button = qobject_cast<QAbstractButton*>(widget_)) return button->text();
    return control_.accessibleName;
}

void ControlView::place() {
    widget()->setGeometry(px(control_.left()), px(control_.top()), px(control_.width()),
                          px(control_.height()));
}

namespace {

// Draws two rings, each one pixel wide, dark at the top and left and light at the bottom and
// right. The light lines come second and so own the shared corner pixels at the top right and
// bottom left.
void sunkenBorder(QPainter& p, const QRect& r, const QPalette& pal) {
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    const QRect in = r.adjusted(1, 1, -1, -1);
    p.setPen(pal.color(QPalette::Shadow));
    p.drawLine(in.topLeft(), in.topRight());
    p.drawLine(in.topLeft(), in.bottomLeft());
    p.setPen(pal.color(QPalette::Midlight));
    p.drawLine(in.bottomLeft(), in.bottomRight());
    p.drawLine(in.topRight(), in.bottomRight());
}

}  // namespace

// ---- labels ----

LabelView::LabelView(tk::Label& label, QWidget* parent, ViewHost& host)
    : QWidget(parent), ControlView(label, host, this), label_(label) {
    setAttribute(Qt::WA_TranslucentBackground, label.transparent);
    setFocusPolicy(Qt::NoFocus);
}

QAccessible::Role LabelView::role() const {
    return label_.decoration ? QAccessible::NoRole : QAccessible::StaticText;
}

QString LabelView::accessibleName() const { return shownText(label_.caption()); }

QString LabelView::accessibleDescription() const {
    return label_.toolTip().isEmpty() ? label_.name() : label_.toolTip();
}

// The control's stored size is applied first and then, for an auto-sized label, replaced by the
// size of the text; the other way round the fitted size would be lost.
void LabelView::place() {
    ControlView::place();
    sync(tk::Prop::Caption);
}

// The font is set before measuring, since fontMetrics() follows the widget's current font.
void LabelView::sync(tk::Prop p) {
    setFont(toQFont(label_.font()));
    setToolTip(label_.toolTip());
    if (label_.autoSize) {
        // The label takes the size of its text, keeping its left edge.
        const QRect r = fontMetrics().boundingRect(QRect(0, 0, 4000, 4000), Qt::AlignLeft,
                                                   shownText(label_.caption()));
        // The minimums keep an empty caption 4 pixels wide and one text line high.
        resize(std::max(r.width() + 2, 4), std::max(r.height(), fontMetrics().height()));
    }
    // Only a caption change is announced, and only while an assistive tool is listening; a colour
    // or font change leaves the name alone.
    if (p == tk::Prop::Caption && QAccessible::isActive()) {
        QAccessibleEvent e(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&e);
    }
    update();
}

void LabelView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect r = rect();
    if (!label_.transparent) p.fillRect(r, toQColor(label_.backColor(), palette()));
    if (label_.bordered) {
        p.setPen(palette().color(QPalette::Dark));
        // A one pixel outline reaches one pixel beyond the rectangle's width and height, so the
        // rectangle is shrunk to keep the right and bottom edges visible.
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
        // In a box 25 pixels high with a 15 pixel line, the text starts 5 pixels lower. Text
        // taller than the box stays at the top.
        r.setTop(r.top() + std::max(0, (r.height() - lh) / 2));
        // A line too wide for a box one line high is narrowed to fit: broken at its spaces it
        // would show only its first words (a time stamp only its date).
        const int wide = fontMetrics().horizontalAdvance(text);
        if (!label_.wordWrap && !text.contains(u'\n') && wide > r.width() && r.height() < 2 * lh) {
            // Text 120 pixels wide in a space of 90 is scaled by 0.75. The origin moves to the
            // left edge first, so the scaling shrinks towards that edge, and the text is laid out
            // in its full width of 120 so that nothing is broken or cut.
            const double sx = static_cast<double>(r.width()) / wide;
            p.translate(r.left(), 0);
            p.scale(sx, 1);
            p.drawText(QRectF(0, r.top(), wide, r.height()), flags, text);
            return;
        }
    }
    // A bordered label with room for two lines wraps even when wordWrap is off.
    if (label_.wordWrap || label_.bordered) flags |= Qt::TextWordWrap;
    p.drawText(r, flags, text);
}

// QWidget's own handler would ignore the event and let it go on to the parent; without that call
// the press ends here.
void LabelView::mousePressEvent(QMouseEvent* e) {
    const MousePress m = mousePress(e);
    label_.userMouseDown(m.button, m.shift, m.x, m.y);
}

// ---- buttons ----

ButtonView::ButtonView(tk::CommandButton& button, QWidget* parent, ViewHost& host)
    : QPushButton(shownText(button.caption()), parent),
      ControlView(button, host, this),
      button_(button) {
    // Keeps Qt from making this the default button of a dialog when it gets the focus.
    // keyPressEvent() handles Enter instead.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        // The bare name host would mean the constructor's parameter, which the lambda does not
        // capture. The check is made at the time of the click, when the model's window may be
        // gone.
        if (this->host().attached()) button_.userClick();
    });
}

void ButtonView::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Goes through the clicked signal, so Enter and the mouse take the same path to the model.
        // Nothing of the view is used after it, since the click may close the window.
        click();
        return;
    }
    QPushButton::keyPressEvent(e);
}

OptionView::OptionView(tk::OptionButton& option, QWidget* parent, ViewHost& host)
    : QRadioButton(shownText(option.caption()), parent),
      ControlView(option, host, this),
      option_(option) {
    // Qt would otherwise uncheck the sibling buttons under the same parent, while the groups here
    // are the model's.
    setAutoExclusive(false);
    // Runs before the connection below, so the first state comes from the model without any signal
    // handling.
    sync(tk::Prop::Value);
    connect(this, &QRadioButton::clicked, this, [this] {
        if (!this->host().attached()) return;
        option_.userClick();
        if (this->host().attached()) {
            // Qt has toggled the button by now. With auto exclusion off, a click on a checked
            // button unchecks it, which the model's value then corrects. The blocker keeps that
            // correction from sending signals.
            const QSignalBlocker block(this);
            setChecked(option_.value());  // the model decides, not the click
        }
    });
}

void OptionView::addState(QAccessible::State& s) const {
    s.checkable = true;
    s.checked = option_.value();
}

void OptionView::sync(tk::Prop) {
    setText(shownText(option_.caption()));
    setChecked(option_.value());
    // The group is one stop of the tab order: its selected button.
    setFocusPolicy(option_.value() ? Qt::StrongFocus : Qt::ClickFocus);
}

void OptionView::keyPressEvent(QKeyEvent* e) {
    // Arrow keys move the selection inside an option group, as they do on Windows.
    const int key = e->key();
    const int step = key == Qt::Key_Down || key == Qt::Key_Right ? 1
                     : key == Qt::Key_Up || key == Qt::Key_Left  ? -1
                                                                 : 0;
    if (step && host().attached()) {
        moveInGroup(step);
        return;
    }
    QRadioButton::keyPressEvent(e);
}

// Selects the neighbour through the model and then moves the focus to its widget. The selection
// wraps at both ends, and a group of one button clicks itself.
void OptionView::moveInGroup(int step) {
    // The group's buttons in the order the tab key would visit them.
    std::vector<tk::OptionButton*> group;
    for (tk::Control* c : option_.window().controls())
        if (c->kind() == tk::ControlKind::OptionButton &&
            &static_cast<tk::OptionButton*>(c)->group() == &option_.group())
            group.push_back(static_cast<tk::OptionButton*>(c));
    // Buttons with the same tab index keep their order in the window's control list.
    std::stable_sort(group.begin(), group.end(),
                     [](auto* a, auto* b) { return a->tabIndex() < b->tabIndex(); });
    const auto at = std::find(group.begin(), group.end(), &option_) - group.begin();
    const auto n = static_cast<std::ptrdiff_t>(group.size());
    // The second modulo makes a negative remainder positive: with 3 buttons, one step back from
    // index 0 gives (-1 + 3) % 3 = 2, and one step on from index 2 gives 0.
    tk::OptionButton* to = group[static_cast<size_t>(((at + step) % n + n) % n)];
    ViewHost& h = host();  // this view may be gone once the click has run
    to->userClick();
    // The focus follows only if the window outlived the click. The target's focus policy does not
    // matter here, since setFocus() is called with a policy that accepts at least clicks.
    if (h.attached())
        if (QWidget* w = h.widgetOf(*to)) w->setFocus(Qt::TabFocusReason);
}

// ---- boxes, bars and decoration ----

PictureBoxView::PictureBoxView(tk::PictureBox& box, QWidget* parent, ViewHost& host)
    : QWidget(parent), ControlView(box, host, this), box_(box), client_(new QWidget(this)) {
    // The picture is read once, here. If it cannot be loaded the pixmap stays null and
    // paintEvent() shows just the background colour.
    if (!box.picture.isEmpty()) pixmap_.load(box.picture);
    client_->setObjectName(box.name() + QStringLiteral(".client"));
    setFocusPolicy(Qt::TabFocus);
}

QAccessible::Role PictureBoxView::role() const {
    return box_.picture.isEmpty() ? QAccessible::Pane : QAccessible::Graphic;
}

// Keeps the client area inside the border, so that what it contains does not cover the border.
void PictureBoxView::resizeEvent(QResizeEvent*) {
    const int b = box_.bordered ? kBorder : 0;
    client_->setGeometry(rect().adjusted(b, b, -b, -b));
}

void PictureBoxView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int b = box_.bordered ? kBorder : 0;
    p.fillRect(rect(), toQColor(box_.backColor, palette()));
    if (!pixmap_.isNull()) p.drawPixmap(b, b, pixmap_);
    // The border is drawn last, so a picture larger than the box does not paint over it.
    if (box_.bordered) sunkenBorder(p, rect(), palette());
}

ScrollBarView::ScrollBarView(tk::ScrollBar& bar, QWidget* parent, ViewHost& host)
    : QScrollBar(bar.kind() == tk::ControlKind::VScrollBar ? Qt::Vertical : Qt::Horizontal, parent),
      ControlView(bar, host, this),
      bar_(bar) {
    // Set before the connection below exists, so the starting value is not reported as a scroll.
    sync(tk::Prop::Value);
    setSingleStep(bar.smallChange);
    setPageStep(bar.largeChange);
    // Clicked scroll bars take the focus: the file list follows VScroll1 only then.
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QScrollBar::valueChanged, this, [this](int v) {
        // valueChanged also fires for changes made by code, so this asks acting(), which is false
        // while the binding writes, and not just attached().
        if (!this->host().acting()) return;
        bar_.userScroll(v);
        // The model may have settled on another value than the one scrolled to; the bar then
        // follows it without a second report.
        if (this->host().attached() && value() != bar_.value()) {
            const QSignalBlocker block(this);
            setValue(bar_.value());
        }
    });
}

// The model may have its minimum above its maximum, which Qt does not take: 100 and 0 become the
// range 0 to 100. The range comes before the value because setValue() clamps to the current range;
// a value of 50 set under an old range of 0 to 10 would end as 10.
void ScrollBarView::sync(tk::Prop) {
    setRange(std::min(bar_.min(), bar_.max()), std::max(bar_.min(), bar_.max()));
    setValue(bar_.value());
}

DecorationView::DecorationView(tk::Control& control, QWidget* parent, ViewHost& host)
    : QWidget(parent), ControlView(control, host, this) {
    setFocusPolicy(Qt::NoFocus);
    // Lines and shapes draw over what lies behind them and let the mouse through.
    const bool overlay =
        control.kind() == tk::ControlKind::Line || control.kind() == tk::ControlKind::Shape;
    setAttribute(Qt::WA_TransparentForMouseEvents, overlay);
    if (control.kind() == tk::ControlKind::Line ||
        (control.kind() == tk::ControlKind::Shape && !static_cast<tk::Shape&>(control).filled))
        setAttribute(Qt::WA_TranslucentBackground);
}

void DecorationView::place() {
    if (control().kind() != tk::ControlKind::Line) {
        ControlView::place();
        return;
    }
    // The widget is the bounding box of the two end points, whichever way the line runs. Both ends
    // are included, hence the + 1: x from 10 to 50 is 41 pixels wide, and a horizontal line is 1
    // pixel high instead of 0.
    auto& l = static_cast<tk::Line&>(control());
    const int x = px(std::min(l.x1, l.x2)), y = px(std::min(l.y1, l.y2));
    setGeometry(x, y, px(std::max(l.x1, l.x2)) - x + 1, px(std::max(l.y1, l.y2)) - y + 1);
}

void DecorationView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    switch (control().kind()) {
        case tk::ControlKind::Line: {
            auto& l = static_cast<tk::Line&>(control());
            p.setPen(QPen(toQColor(l.borderColor, palette()), 1));
            // Must be the same corner as in place(), as it turns the parent's coordinates into the
            // widget's own.
            const QPointF origin(px(std::min(l.x1, l.x2)), px(std::min(l.y1, l.y2)));
            p.drawLine(QPointF(px(l.x1), px(l.y1)) - origin, QPointF(px(l.x2), px(l.y2)) - origin);
            break;
        }
        case tk::ControlKind::Shape: {
            auto& s = static_cast<tk::Shape&>(control());
            if (s.filled) p.fillRect(rect(), toQColor(s.backColor, palette()));
            p.setPen(toQColor(s.borderColor, palette()));
            p.drawRect(rect().adjusted(0, 0, -1, -1));
            break;
        }
        case tk::ControlKind::Panel3D: {
            auto& panel = static_cast<tk::Panel3D&>(control());
            p.fillRect(rect(), toQColor(panel.backColor, palette()));
            // Draws bevelWidth rings, each one pixel further in. A raised edge is white at the top
            // and left and grey at the bottom and right; a lowered one swaps the two.
            auto bevel = [&](QRect r, tk::Panel3D::Bevel kind) {
                if (kind == tk::Panel3D::Bevel::None) return;
                const bool raised = kind == tk::Panel3D::Bevel::Raised;
                for (int i = 0; i < panel.bevelWidth; ++i) {
                    p.setPen(raised ? Qt::white : QColor(128, 128, 128));
                    p.drawLine(r.topLeft(), r.topRight());
                    p.drawLine(r.topLeft(), r.bottomLeft());
                    p.setPen(raised ? QColor(128, 128, 128) : Qt::white);
                    p.drawLine(r.bottomLeft(), r.bottomRight());
                    p.drawLine(r.topRight(), r.bottomRight());
                    r.adjust(1, 1, -1, -1);
                }
            };
            // rect() already ends on the last pixel; lines drawn along it need no adjustment.
            bevel(rect(), panel.outer);
            // With a bevel of 2 and a border of 3 the inner bevel starts 5 pixels in. The outer
            // bevel's width counts even when that bevel is not drawn.
            const int in = panel.bevelWidth + panel.borderWidth;
            bevel(rect().adjusted(in, in, -in, -in), panel.inner);
            break;
        }
        default: {
            // A frame: an etched rectangle with no caption.
            const QRect r = rect().adjusted(0, 0, -2, -2);
            p.setPen(palette().color(QPalette::Dark));
            p.drawRect(r);
            p.setPen(palette().color(QPalette::Light));
            p.drawRect(r.translated(1, 1));
            break;
        }
    }
}

// ---- lists ----

DriveView::DriveView(tk::DriveList& list, QWidget* parent, ViewHost& host)
    : QComboBox(parent), ControlView(list, host, this), list_(list) {
    // activated is sent for a person's choice only, not for setCurrentIndex(), so attached() is
    // enough of a check.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!this->host().attached()) return;
        list_.userPick(index);
        if (this->host().attached())
            changed(tk::Prop::Drive);  // a refused pick shows the model's drive again
    });
    sync(tk::Prop::Drive);
}

// The items are rebuilt only when a text differs, so an unchanged list keeps them; the current
// drive is set again either way.
void DriveView::sync(tk::Prop) {
    QStringList shown;
    for (const QString& d : list_.drives()) shown << shownText(d);
    bool same = count() == shown.size();
    for (int i = 0; same && i < count(); ++i) same = QComboBox::itemText(i) == shown[i];
    if (!same) {
        clear();
        addItems(shown);
    }
    setCurrentIndex(list_.listIndex());
}

// The drives are read again just before the list opens, so that it shows the present ones. Going
// through changed() keeps the combo box's signals blocked during the rebuild.
void DriveView::showPopup() {
    if (host().attached()) {
        list_.userRefresh();
        changed(tk::Prop::Drive);
    }
    QComboBox::showPopup();
}

// The reset makes attached views drop their current index and selection, so FileView::sync()
// selects again after calling this.
void EntriesModel::setEntries(QStringList entries) {
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

// The reset makes views ask for the size hints again. An unchanged height returns early, because a
// reset also costs the view its selection.
void EntriesModel::setRowHeight(int h) {
    if (h == rowHeight_) return;
    beginResetModel();
    rowHeight_ = h;
    endResetModel();
}

// A flat list: rows have no children of their own.
int EntriesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant EntriesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= entries_.size()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return platform::displayText(entries_.at(index.row()));
    if (role == Qt::SizeHintRole) return QSize(0, rowHeight_);
    return {};
}

EntryListView::EntryListView(tk::Control& control, QWidget* parent, ViewHost& host)
    : QListView(parent), ControlView(control, host, this) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets Qt measure one row and use its size for the others, so the rows must share one height.
    setUniformItemSizes(true);
}

int EntryListView::itemCount() const { return model() ? model()->rowCount() : 0; }

QString EntryListView::itemText(int row) const {
    return model() ? model()->index(row, 0).data(Qt::DisplayRole).toString() : QString();
}

// In screen coordinates and cut to the visible part; a row scrolled out of view gives an empty
// rectangle.
QRect EntryListView::itemRect(int row) const {
    if (!model()) return {};
    const QRect r = visualRect(model()->index(row, 0)).intersected(viewport()->rect());
    return r.isEmpty() ? QRect() : QRect(viewport()->mapToGlobal(r.topLeft()), r.size());
}

// The search starts after the current row and comes round to it last: with row 2 current out of 5
// it tries 3, 4, 0, 1, 2. Typing the same letter again therefore walks through the matches. With
// no current row it starts at row 0, and an empty list skips the loop and its modulo by zero.
int EntryListView::rowStartingWith(const QString& typed) const {
    const int n = itemCount();
    const int from = std::max(currentItem(), -1);
    for (int i = 1; i <= n; ++i) {
        const int row = (from + i) % n;
        if (itemText(row).trimmed().startsWith(typed, Qt::CaseInsensitive)) return row;
    }
    return -1;
}

// The events are raised on the row's own accessible interface and not on the list, so that the
// entry is what gets reported. This relies on the list's children being numbered by row.
void EntryListView::announceCurrent() {
    if (!QAccessible::isActive() || currentItem() < 0) return;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(this);
    QAccessibleInterface* item = list ? list->child(currentItem()) : nullptr;
    if (!item) return;
    QAccessibleEvent focus(item, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
    QAccessibleEvent selection(item, QAccessible::Selection);
    QAccessible::updateAccessibility(&selection);
}

FileView::FileView(tk::FileList& list, QWidget* parent, ViewHost& host)
    : EntryListView(list, parent, host), list_(list), model_(new EntriesModel(this)) {
    setModel(model_);
    // Scrolling by item makes the scroll bar's value a row number, which sync() needs to apply the
    // model's top row.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideNone);
    sync(tk::Prop::Entries);
    sync(tk::Prop::ForeColor);
}

// With a one pixel frame, a height of 194 gives (194 - 2) / 12 = 16. At least 1, so that a tiny
// widget still has valid rows.
int FileView::rowHeight() const {
    // Twelve rows fill the design height, whatever the font's own line height.
    return std::max(1, (height() - 2 * frameWidth()) / 12);
}

void FileView::resizeEvent(QResizeEvent* e) {
    // Set before the base class handles the resize, so that the rows are laid out with the new
    // height.
    model_->setRowHeight(rowHeight());
    QListView::resizeEvent(e);
}

void FileView::sync(tk::Prop p) {
    // The cases run into each other on purpose. New entries need all three steps, as the reset
    // drops the selection and the scroll position; a new list index needs only the selection, and
    // a new top row only the scrolling.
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
            announceCurrent();
            // A selection leaves the rows where the person sees them: had the arrow keys scrolled
            // the list, going back to the model's top row would put another row under the pointer
            // for the second press of a double click.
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

// QListView's handler is not called, so Qt selects nothing by itself: the model is told, and the
// highlight is left to sync().
void FileView::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    const MousePress m = mousePress(e);
    list_.userMouseDown(m.button, m.shift, m.x, m.y);
    // Only the left button selects; a right press is only a MouseDown.
    if (e->button() != Qt::LeftButton) return;
    // Mouse positions in a scroll area are relative to its viewport, which is what indexAt()
    // expects.
    const QModelIndex i = indexAt(e->position().toPoint());
    if (i.isValid()) list_.userSelect(i.row());
}

// Qt sends the second press as this event in place of another mousePressEvent().
void FileView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QModelIndex i = indexAt(e->position().toPoint());
    // The first press of the double click has already selected and raised Click.
    if (i.isValid()) list_.userDoubleClickSecondPress(i.row());
}

// Works out the target row from the model's list index, which is -1 with nothing selected; Up and
// Down then both lead to row 0. The result goes to selectRow(), except that Enter opens the row at
// once.
void FileView::keyPressEvent(QKeyEvent* e) {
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
            // A page is 11 rows, one less than the twelve that fit, so one row stays in view.
            // Without a selection it counts from row 0 and lands on 11, or on the last row of a
            // shorter list.
            row = std::min(n - 1, std::max(0, row) + 11);
            break;
        case Qt::Key_Home:
            row = 0;
            break;
        case Qt::Key_End:
            row = n - 1;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Opens the selected file as a double click on it does.
            if (row >= 0) list_.userDoubleClickSecondPress(row);
            return;
        default: {
            const QString typed = e->text();
            if (typed.size() == 1 && typed.at(0).isPrint() &&
                !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                row = rowStartingWith(typed);
                if (row < 0) return;
                break;
            }
            // Passed to QWidget and not to QListView, whose own key handling would move the
            // current row behind the model's back. QWidget ignores the key, so the parent gets it.
            QWidget::keyPressEvent(e);
            return;
        }
    }
    // With no entries the cases above give 0 or -1, and neither is a row.
    if (n == 0) return;
    selectRow(row);
}

void FileView::selectRow(int row) {
    // An entry reached with the keys raises Click, as a click does.
    if (row != list_.listIndex()) list_.userSelect(row);
    // sync() leaves the rows where they are on a new list index, so the scrolling to a row reached
    // by key is done here. The check is needed because userSelect() may have closed the window.
    if (host().attached()) scrollTo(model_->index(row));
}

namespace {

// Indents each folder by its level and gives open folders an open icon.
class DirDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Reads the level that DirView::sync() stores under UserRole; level 3 shifts the row's drawing
    // by 30 pixels. Only the copied option changes, so a click in the indent still hits the row.
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        QStyleOptionViewItem opt = o;
        opt.rect.adjust(i.data(Qt::UserRole).toInt() * 10, 0, 0, 0);
        QStyledItemDelegate::paint(p, opt, i);
    }
};

}  // namespace

DirView::DirView(tk::DirList& list, QWidget* parent, ViewHost& host)
    : EntryListView(list, parent, host), list_(list), model_(new QStandardItemModel(this)) {
    setModel(model_);
    setItemDelegate(new DirDelegate(this));
    sync(tk::Prop::Path);
}

// Any property rebuilds all rows, because opening a folder changes levels and icons as well as
// names. Indexes and items held from before are invalid afterwards.
void DirView::sync(tk::Prop) {
    model_->clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirIcon);
    for (const auto& entry : list_.entries()) {
        auto* item =
            new QStandardItem(entry.open ? open : closed, platform::displayText(entry.name));
        item->setData(entry.level, Qt::UserRole);
        item->setEditable(false);
        // The model takes ownership of the item.
        model_->appendRow(item);
    }
    if (list_.listIndex() >= 0)
        selectionModel()->setCurrentIndex(model_->index(list_.listIndex(), 0),
                                          QItemSelectionModel::ClearAndSelect);
    announceCurrent();
}

void DirView::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    const MousePress m = mousePress(e);
    list_.userMouseDown(m.button, m.shift, m.x, m.y);
    if (e->button() != Qt::LeftButton || !host().attached()) return;
    const QModelIndex i = indexAt(e->position().toPoint());
    if (!i.isValid()) return;
    // Selecting may rebuild the rows: keep the row, not the index.
    const int row = i.row();
    list_.userSelect(row);
    // The selection may have closed the window or left fewer rows than before.
    if (!host().attached() || row >= model_->rowCount()) return;
    const QSignalBlocker block(this);
    // QListView's press handler is not called, so the pressed row is made current here.
    selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

void DirView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QModelIndex i = indexAt(e->position().toPoint());
    if (i.isValid()) list_.userOpen(i.row());
}

// Enter opens the current folder, passing -1 if there is none. A printable key jumps to the next
// matching name and is used up even without a match.
void DirView::keyPressEvent(QKeyEvent* e) {
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        list_.userOpen(current);
        return;
    }
    const QString typed = e->text();
    if (typed.size() == 1 && typed.at(0).isPrint() &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        const int row = rowStartingWith(typed);
        if (row >= 0) list_.userSelect(row);
        return;
    }
    QListView::keyPressEvent(e);
    // QListView has moved its current row first, as for the arrow keys, and the model is then told
    // where it ended up.
    if (host().attached()) list_.userSelect(currentIndex().isValid() ? currentIndex().row() : -1);
}

// ---- the registry ----

namespace {

// The cast is unchecked: it holds only as long as the table pairs each kind with its own control
// class. The view is created as a child of parent, which deletes it; the returned pointer does not
// own it.
template <class View, class Control>
ControlView* make(tk::Control& c, QWidget* parent, ViewHost& host) {
    return new View(static_cast<Control&>(c), parent, host);
}

ControlView* makeDecoration(tk::Control& c, QWidget* parent, ViewHost& host) {
    return new DecorationView(c, parent, host);
}

ControlView* makeText(tk::Control& c, QWidget* parent, ViewHost& host) {
    return makeTextArea(static_cast<tk::RichTextBox&>(c), parent, host);
}

using Maker = ControlView* (*)(tk::Control&, QWidget*, ViewHost&);

// The table is built on the first call. A new control kind needs an entry here, or makeView()
// returns nullptr for it and nothing is shown.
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
        {tk::ControlKind::RichTextBox, makeText},
        {tk::ControlKind::Frame, makeDecoration},
        {tk::ControlKind::Line, makeDecoration},
        {tk::ControlKind::Shape, makeDecoration},
        {tk::ControlKind::Panel3D, makeDecoration},
    };
    return table;
}

}  // namespace

ControlView* makeView(tk::Control& control, QWidget* parent, ViewHost& host) {
    const auto it = makers().find(control.kind());
    if (it == makers().end()) return nullptr;
    ControlView* v = it->second(control, parent, host);
    // Done once the constructor has finished, when the widget is a complete view.
    refreshAccessible(v->widget());
    return v;
}

}  // namespace pelora::qt
