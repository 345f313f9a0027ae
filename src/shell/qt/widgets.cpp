/*
 * Shows model controls as Qt widgets and turns a person's mouse, key and focus events into calls
 * on the model. The handlers translate Qt's buttons, modifiers and pixels into the model's codes
 * and twips, then call its user... methods. In the other direction the sync() methods copy model
 * values into the widgets, blocking signals on the combo and the lists while they write. Labels,
 * lines, shapes, panels and picture boxes read the model's colours when they paint, so a changed
 * value shows after a repaint. The widgets hold references to their model objects, which must
 * outlive them.
 */
#include "widgets.h"

#include "style.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace pelora::qt {
namespace {

// A button that is neither right nor middle, a side button included, is reported as Left.
tk::MouseButton buttonCode(Qt::MouseButton b) {
    switch (b) {
        case Qt::RightButton: return tk::MouseButton::Right;
        case Qt::MiddleButton: return tk::MouseButton::Middle;
        default: return tk::MouseButton::Left;
    }
}

// The modifiers add up as bits: Shift 1, Control 2, Alt 4, so Shift with Alt gives 5.
int shiftCode(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) |
           (m & Qt::AltModifier ? 4 : 0);
}

// The position counts from the widget's own top left corner and keeps its fraction of a pixel
// until it is scaled.
float twipsX(const QMouseEvent* e) { return static_cast<float>(e->position().x() * tk::kTwipsPerPixel); }
float twipsY(const QMouseEvent* e) { return static_cast<float>(e->position().y() * tk::kTwipsPerPixel); }

// Draws two one-pixel rings, dark at the top and left, light at the bottom and right. The light
// lines come second and so own the corners they share with the dark ones. The border takes two
// pixels on each side, which kBorder must cover or the picture box's client would hide part of it.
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

LabelWidget::LabelWidget(tk::Label& label, QWidget* parent) : QWidget(parent), label_(label) {
    setAttribute(Qt::WA_TranslucentBackground, label.transparent);
    sync();
}

void LabelWidget::sync() {
    // The font goes in first because the automatic size below measures with this widget's font
    // metrics.
    setFont(toQFont(label_.font()));
    const QString text = shownText(label_.caption());
    setAccessibleName(text.isEmpty() ? label_.name() : text);
    // A label with a tool tip (the load status tells the text's encoding) is described by it;
    // any other by its control's name.
    setToolTip(label_.toolTip());
    setAccessibleDescription(label_.toolTip().isEmpty() ? label_.name() : label_.toolTip());
    if (label_.autoSize) {
        // The label takes the size of its text, keeping its left edge.
        const QRect r = fontMetrics().boundingRect(QRect(0, 0, 4000, 4000), Qt::AlignLeft, text);
        // The text is measured without word wrap, so only its own line breaks start new lines. A
        // text 50 pixels wide gives a width of 52; an empty one still gives a label 4 pixels wide
        // and one line high.
        resize(std::max(r.width() + 2, 4), std::max(r.height(), fontMetrics().height()));
    }
    // Colours, alignment and border are read in paintEvent, so a change to them needs this repaint
    // even when font and size stay the same.
    update();
}

void LabelWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect r = rect();
    if (!label_.transparent) p.fillRect(r, toQColor(label_.backColor(), palette()));
    if (label_.bordered) {
        p.setPen(palette().color(QPalette::Dark));
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence the -1
        // to keep the right and bottom edges inside the widget.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(2, 1, -2, -1);
    }
    p.setPen(toQColor(label_.foreColor(), palette()));
    int flags = Qt::AlignTop | Qt::TextExpandTabs;
    flags |= label_.alignment == tk::Alignment::Center ? Qt::AlignHCenter
             : label_.alignment == tk::Alignment::Right ? Qt::AlignRight
                                                        : Qt::AlignLeft;
    const QString text = shownText(label_.caption());
    p.setClipRect(rect());
    if (label_.bordered) {
        // Centre one line of text in the box, as the classic label does.
        const int lh = fontMetrics().height();
        // The text is drawn from the top, so moving the top edge is what centres it: an inner
        // height of 17 with a 13-pixel line moves it down by 2. The lower limit of 0 keeps a line
        // taller than the box at the top edge.
        r.setTop(r.top() + std::max(0, (r.height() - lh) / 2));
        // A line too wide for a box one line high is narrowed to fit: broken at its spaces it
        // would show only its first words (a time stamp only its date).
        const int wide = fontMetrics().horizontalAdvance(text);
        // The height compared here is what the centring shift left over. With 13-pixel lines an
        // inner height of 37 is shifted by 12 and leaves 25, which counts as one line; 38 leaves
        // 26 and the text wraps instead.
        if (!label_.wordWrap && !text.contains(u'\n') && wide > r.width() && r.height() < 2 * lh) {
            // A text 100 pixels wide in a space of 80 is scaled by 0.8. The move to the left edge
            // comes before the scaling so that the edge itself is not scaled, and the rectangle is
            // given in the unscaled width.
            const double sx = static_cast<double>(r.width()) / wide;
            p.translate(r.left(), 0);
            p.scale(sx, 1);
            p.drawText(QRectF(0, r.top(), wide, r.height()), flags, text);
            return;
        }
    }
    // A bordered label wraps even when wordWrap is off; one without a border then breaks only at
    // the line breaks in its text.
    if (label_.wordWrap || label_.bordered) flags |= Qt::TextWordWrap;
    p.drawText(r, flags, text);
}

// The base handler is not called, so the event stays accepted and the press does not travel on to
// the parent widget.
void LabelWidget::mousePressEvent(QMouseEvent* e) {
    label_.userMouseDown(buttonCode(e->button()), shiftCode(e->modifiers()), twipsX(e), twipsY(e));
}

LineWidget::LineWidget(tk::Line& line, QWidget* parent) : QWidget(parent), line_(line) {
    // The widget covers the line's whole bounding box, so presses there must pass through to
    // whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void LineWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QPen(toQColor(line_.borderColor, palette()), 1));
    // The line's ends are in its parent's coordinates, so the smaller x and y are taken off to
    // count from the widget's corner. Ends at pixels (40, 10) and (10, 30) are drawn from (30, 0)
    // to (0, 20). This relies on the widget being placed at that corner.
    const QPointF origin(px(std::min(line_.x1, line_.x2)), px(std::min(line_.y1, line_.y2)));
    p.drawLine(QPointF(px(line_.x1), px(line_.y1)) - origin, QPointF(px(line_.x2), px(line_.y2)) - origin);
}

ShapeWidget::ShapeWidget(tk::Shape& shape, QWidget* parent) : QWidget(parent), shape_(shape) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A filled shape paints its whole rectangle, so only an unfilled one needs what lies behind it
    // to show through.
    setAttribute(Qt::WA_TranslucentBackground, !shape.filled);
}

void ShapeWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    if (shape_.filled) p.fillRect(rect(), toQColor(shape_.backColor, palette()));
    p.setPen(toQColor(shape_.borderColor, palette()));
    p.drawRect(r);
}

Panel3DWidget::Panel3DWidget(tk::Panel3D& panel, QWidget* parent) : QWidget(parent), panel_(panel) {}

void Panel3DWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), toQColor(panel_.backColor, palette()));
    // Each turn draws a ring one pixel thick and moves inwards. A raised bevel is white at the top
    // and left and grey at the bottom and right; the remaining kind swaps the two. The rectangle
    // is passed by value, so shrinking it does not affect the caller's copy.
    auto bevel = [&](QRect r, tk::Panel3D::Bevel kind) {
        if (kind == tk::Panel3D::Bevel::None) return;
        const bool raised = kind == tk::Panel3D::Bevel::Raised;
        for (int i = 0; i < panel_.bevelWidth; ++i) {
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
    QRect r = rect();
    bevel(r, panel_.outer);
    // The inner bevel starts after the outer bevel and the border: widths of 1 and 3 put it 4
    // pixels in. That space is kept even when the outer bevel is None.
    const int in = panel_.bevelWidth + panel_.borderWidth;
    bevel(r.adjusted(in, in, -in, -in), panel_.inner);
}

PictureBoxWidget::PictureBoxWidget(tk::PictureBox& box, QWidget* parent)
    : QWidget(parent), box_(box), client_(new QWidget(this)) {
    // A picture that fails to load leaves the pixmap null, and paintEvent then shows the
    // background alone.
    if (!box.picture.isEmpty()) pixmap_.load(box.picture);
    client_->setObjectName(box.name() + QStringLiteral(".client"));
    setFocusPolicy(Qt::TabFocus);
}

void PictureBoxWidget::resizeEvent(QResizeEvent*) {
    const int b = box_.bordered ? kBorder : 0;
    client_->setGeometry(rect().adjusted(b, b, -b, -b));
}

void PictureBoxWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int b = box_.bordered ? kBorder : 0;
    p.fillRect(rect(), toQColor(box_.backColor, palette()));
    // The picture is drawn in its own size from inside the border. The border comes last, so it
    // covers a picture that runs over the right or bottom edge.
    if (!pixmap_.isNull()) p.drawPixmap(b, b, pixmap_);
    if (box_.bordered) sunkenBorder(p, rect(), palette());
}

FrameWidget::FrameWidget(tk::Frame& frame, QWidget* parent) : QWidget(parent) {
    setAccessibleName(frame.name());
}

void FrameWidget::paintEvent(QPaintEvent*) {
    // An etched rectangle with no caption.
    QPainter p(this);
    // Two pixels are taken off, one for the pen and one for the shifted light copy. In a frame 100
    // pixels wide the dark rectangle covers pixels 0 to 98 and the light one 1 to 99.
    const QRect r = rect().adjusted(0, 0, -2, -2);
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(r);
    p.setPen(palette().color(QPalette::Light));
    p.drawRect(r.translated(1, 1));
}

DriveCombo::DriveCombo(tk::DriveList& list, QWidget* parent) : QComboBox(parent), list_(list) {
    // activated comes from a person's choice and not from setCurrentIndex, so sync() cannot set
    // off another pick.
    connect(this, &QComboBox::activated, this, [this](int index) {
        list_.userPick(index);
        sync();  // a refused pick shows the model's drive again
    });
    sync();
}

void DriveCombo::sync() {
    const QSignalBlocker block(this);
    QStringList shown;
    for (const QString& d : list_.drives()) shown << shownText(d);
    // The items are rebuilt only when the shown texts differ in number, order or content. Rows
    // keep the order of drives(), so a combo index is also the model's index.
    bool same = count() == shown.size();
    for (int i = 0; same && i < count(); ++i) same = itemText(i) == shown[i];
    if (!same) {
        clear();
        addItems(shown);
    }
    // This must follow the rebuild, as a refilled combo selects its first item by itself. An index
    // of -1 leaves nothing selected.
    setCurrentIndex(list_.listIndex());
}

void DriveCombo::showPopup() {
    // The drives are read again before the base class opens the popup, so that it lists and
    // measures the current ones.
    list_.userRefresh();
    sync();
    QComboBox::showPopup();
}

void DriveCombo::focusInEvent(QFocusEvent* e) {
    QComboBox::focusInEvent(e);
    list_.userFocus();
}

void EntriesModel::setEntries(QStringList entries) {
    // A reset makes the view drop its current row and selection, so the caller has to restore
    // them, as FileListView::sync does by falling through to ListIndex.
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

void EntriesModel::setRowHeight(int h) {
    // An unchanged height returns early to spare the view a reset. A new one needs it, so that the
    // view asks for the size hint again.
    if (h == rowHeight_) return;
    beginResetModel();
    rowHeight_ = h;
    endResetModel();
}

int EntriesModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant EntriesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= entries_.size()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return platform::displayText(entries_.at(index.row()));
    // The default delegate takes this hint in place of measuring the font, which is how the row
    // height reaches the view.
    if (role == Qt::SizeHintRole) return QSize(0, rowHeight_);
    return {};
}

FileListView::FileListView(tk::FileList& list, QWidget* parent)
    : QListView(parent), list_(list), model_(new EntriesModel(this)) {
    setModel(model_);
    setUniformItemSizes(true);
    // Scrolling by item makes the bar's value a row number, so sync can write the model's topIndex
    // to it directly.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideNone);
    sync(tk::Prop::Entries);
}

// With a one-pixel frame a height of 194 gives (194 - 2) / 12 = 16 pixels. The lower limit of 1
// keeps rows from vanishing in a very small list.
int FileListView::rowHeight() const {
    // Twelve rows fill the design height, whatever the font's own line height.
    return std::max(1, (height() - 2 * frameWidth()) / 12);
}

void FileListView::resizeEvent(QResizeEvent* e) {
    // The new height is set before the base class handles the resize, so that it lays the rows out
    // with it.
    model_->setRowHeight(rowHeight());
    QListView::resizeEvent(e);
}

void FileListView::sync(tk::Prop p) {
    // This blocks the view's own signals. Those of the entries model, the selection model and the
    // scroll bar still get through, and the view needs them to follow the changes below.
    const QSignalBlocker block(this);
    switch (p) {
        // New entries run through the selection and top row cases too, because the reset lost
        // both.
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
        // Both colours are written here, so the background is refreshed along with the text
        // colour.
        case tk::Prop::ForeColor: {
            QPalette pal = palette();
            pal.setColor(QPalette::Text, toQColor(list_.foreColor(), pal));
            pal.setColor(QPalette::Base, toQColor(list_.backColor, pal));
            setPalette(pal);
            break;
        }
        default: break;
    }
}

void FileListView::mousePressEvent(QMouseEvent* e) {
    // If the list gains the focus here, focusInEvent runs inside this call and the model hears of
    // the focus before the press.
    setFocus(Qt::MouseFocusReason);
    list_.userMouseDown(buttonCode(e->button()), shiftCode(e->modifiers()), twipsX(e), twipsY(e));
    // Only the left button selects; a right press is only a MouseDown.
    if (e->button() != Qt::LeftButton) return;
    const QModelIndex i = indexAt(e->position().toPoint());
    // The base handler is not called, so the view picks no row itself; the highlight is written by
    // sync from the model's listIndex. A press below the last row is only a MouseDown.
    if (i.isValid()) list_.userSelect(i.row());
}

// Qt delivers the second press as this event instead of a press, so mousePressEvent does not run
// for it.
void FileListView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QModelIndex i = indexAt(e->position().toPoint());
    // The first press of the double click has already selected and raised Click.
    if (i.isValid()) list_.userDoubleClickSecondPress(i.row());
}

void FileListView::keyPressEvent(QKeyEvent* e) {
    // A listIndex of -1 means no selection, and the limits turn it into a real row: Up and Down
    // both go to row 0. A page moves 11 of the 12 rows, so one stays in sight; Page Down from row
    // 3 of 10 entries stops at row 9.
    const int n = list_.listCount();
    int row = list_.listIndex();
    switch (e->key()) {
        case Qt::Key_Up: row = std::max(0, row - 1); break;
        case Qt::Key_Down: row = std::min(n - 1, row + 1); break;
        case Qt::Key_PageUp: row = std::max(0, row - 11); break;
        case Qt::Key_PageDown: row = std::min(n - 1, std::max(0, row) + 11); break;
        case Qt::Key_Home: row = 0; break;
        case Qt::Key_End: row = n - 1; break;
        // Other keys bypass QListView, so its own search by typing does not run, and QWidget
        // passes them on to the parent.
        default: QWidget::keyPressEvent(e); return;
    }
    // Without entries the row worked out above may be -1 or 0, and neither exists.
    if (n == 0) return;
    selectRow(row);
}

void FileListView::selectRow(int row) {
    // An entry reached with the keys raises Click, as a click does.
    if (row != list_.listIndex()) list_.userSelect(row);
    scrollTo(model_->index(row));
}

void FileListView::focusInEvent(QFocusEvent* e) {
    QListView::focusInEvent(e);
    list_.userFocus();
}

namespace {

// Indents each folder by its level and gives open folders an open icon.
class DirDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        QStyleOptionViewItem opt = o;
        // The level comes from the UserRole value that DirListView::sync stores. Only the left
        // edge moves, so level 3 starts 30 pixels in and the right edge stays put.
        opt.rect.adjust(i.data(Qt::UserRole).toInt() * 10, 0, 0, 0);
        QStyledItemDelegate::paint(p, opt, i);
    }
};

}  // namespace

DirListView::DirListView(tk::DirList& list, QWidget* parent) : QListWidget(parent), list_(list) {
    setItemDelegate(new DirDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    sync();
}

void DirListView::sync() {
    const QSignalBlocker block(this);
    // The list owns its items and deletes them here, so a pointer to an item must not be kept
    // across a sync.
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirIcon);
    for (const auto& entry : list_.entries()) {
        auto* item = new QListWidgetItem(entry.open ? open : closed, platform::displayText(entry.name));
        item->setData(Qt::UserRole, entry.level);
        addItem(item);
    }
    if (list_.listIndex() >= 0) setCurrentRow(list_.listIndex());
}

void DirListView::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    list_.userMouseDown(buttonCode(e->button()), shiftCode(e->modifiers()), twipsX(e), twipsY(e));
    if (e->button() != Qt::LeftButton) return;
    const QModelIndex i = indexAt(e->position().toPoint());
    if (i.isValid()) {
        // Unlike the file list, this one sets the highlight itself after telling the model, with
        // signals blocked while it does so.
        list_.userSelect(i.row());
        const QSignalBlocker block(this);
        setCurrentRow(i.row());
    }
}

void DirListView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QModelIndex i = indexAt(e->position().toPoint());
    if (i.isValid()) list_.userOpen(i.row());
}

void DirListView::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        list_.userOpen(currentRow());
        return;
    }
    // The base class moves the current row first; asked before this call, currentRow() would still
    // give the old one.
    QListWidget::keyPressEvent(e);
    list_.userSelect(currentRow());
}

void DirListView::focusInEvent(QFocusEvent* e) {
    QListWidget::focusInEvent(e);
    list_.userFocus();
}

}  // namespace pelora::qt
