/*
 * Paints a read-only text on a grid of equal cells and turns keys, mouse and scroll bars into a
 * top row, a horizontal offset and a selection. RowLayout supplies rows on demand, so only m_top
 * is remembered and other rows are reached by walking from it. Vertical movement ends in setTop(),
 * which clamps the top row, measures the rows in view and writes the scroll bars; m_syncing keeps
 * those writes from coming back through the bar slots. The selection is the pair m_anchor and
 * m_active, with the caret at m_active. User input changes it through setSelectionByUser(), which
 * emits selectionChanged, while setSelection() does not emit it.
 */
#include "qt/textview/text_view.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "qt/textview/cells.h"
#include "qt/textview/text_view_accessible.h"
#include "qt/textview/wrap.h"

namespace pelora::qt {

namespace {

constexpr int kPadLeft = 3;
constexpr int kPadTop = 2;
constexpr qint64 kBarLimit = qint64(1) << 30;  // scroll bar values stay well inside int
constexpr qsizetype kWordScanLimit = 4096;     // a word is looked for this far either way

const QColor kBackground(255, 255, 255);
const QColor kForeground(0, 0, 0);
const QColor kSelectionBackground(0, 120, 215);
const QColor kSelectionForeground(255, 255, 255);
const QColor kBoxForeground(0, 0, 0);
const QColor kBoxBackground(208, 208, 208);
const QColor kSelectionBoxBackground(0, 70, 140);
const QColor kHighlightBackground(255, 226, 90);
const QColor kGutterBackground(240, 240, 240);
const QColor kGutterForeground(128, 128, 128);

// The pointer belongs to the string, so callers hold the QString in a local for as long as they
// read the units.
const char16_t* charsOf(const QString& s) {
    return reinterpret_cast<const char16_t*>(s.constData());
}

// Units at most a stretch of this many cells can hold: every unit takes a cell but the halves
// of a surrogate pair, which take at least one between them.
qsizetype unitsForCells(qint64 cells) { return qsizetype(2 * std::max<qint64>(cells, 0) + 2); }

// Lone surrogates U+DC80..U+DCFF stand for undecodable bytes; they are shown as boxes too.
bool isByteEscape(char32_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// Classes are only compared for equality: wordAt() extends a word while neighbours have the same
// number. In "foo_1+=" the first five characters are class 1 and the last two class 2, so a double
// click takes either "foo_1" or "+=".
int wordClass(char32_t c) {
    if (c == u' ' || c == u'\t' || c == 0x3000) return 0;
    if (c < 0x80) return (QChar::isLetterOrNumber(c) || c == u'_') ? 1 : 2;
    if (c >= 0x3040 && c <= 0x309F) return 3;  // hiragana
    if ((c >= 0x30A0 && c <= 0x30FF) || (c >= 0xFF66 && c <= 0xFF9F))
        return 4;  // katakana, including the prolonged sound mark
    if ((c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || c >= 0x20000 || c == 0x3005)
        return 5;  // ideographs
    return QChar::isLetterOrNumber(c) ? 1 : 2;
}

}  // namespace

// The layout gets a text and m_top a row before updateMetrics() runs, because that call goes on
// through applyWrap(), which starts from m_top, to setTop(), which sets the bars for the first
// time.
TextView::TextView(QWidget* parent) : QAbstractScrollArea(parent) {
    installTextViewAccessibility();
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setFocusPolicy(Qt::StrongFocus);
    // The program opens its own menu on the press; no menu here and none passed to the parent.
    setContextMenuPolicy(Qt::PreventContextMenu);
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    // Qt does not clear the viewport before painting with this attribute, so paintEvent() has to
    // fill the whole exposed area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);

    // Milliseconds, so a drag held outside the view scrolls about 25 times a second.
    m_autoScroll.setInterval(40);
    connect(&m_autoScroll, &QTimer::timeout, this, &TextView::autoScrollTick);
    // Steps and pages arrive here as actions and are taken in rows; thumb drags and other value
    // changes come through valueChanged. The two are separate because one unit of the bar need not
    // be one row.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            &TextView::onVerticalAction);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, this, &TextView::onVerticalValue);
    connect(horizontalScrollBar(), &QAbstractSlider::valueChanged, this,
            &TextView::onHorizontalValue);

    m_layout.setText(m_text);
    m_top = m_layout.firstRow();
    updateMetrics();
}

TextView::~TextView() = default;

// Replaces the text and drops all state that refers to offsets in the old one: selection, drag,
// goal column, horizontal offset and extent. selectionChanged is not emitted for this reset.
void TextView::setText(const text::Text& text) {
    // Kept because the removal event below needs the old text after m_text has been replaced.
    const text::Text before = m_text;
    m_text = text;  // shared: the model's data, not a copy
    ++m_textGeneration;
    m_layout.setText(m_text);
    m_anchor = m_active = 0;
    m_goalColumn.reset();
    m_dragging = false;
    m_autoScroll.stop();
    m_hOffset = 0;
    // growExtent() only ever raises the extent, so it must be zero before setTop() measures the
    // new rows; otherwise the old text's width would keep the horizontal range.
    m_extent = 0;
    setTop(m_layout.firstRow());
    // A reader's copy of the text goes first, then takes the new one.
    if (QAccessible::isActive()) {
        if (!before.isEmpty() && before.size() <= kToldTextUnits) {
            QAccessibleTextRemoveEvent ev(this, 0, accessibleText(before.toString()));
            QAccessible::updateAccessibility(&ev);
        }
        if (!m_text.isEmpty() && m_text.size() <= kToldTextUnits) {
            QAccessibleTextInsertEvent ev(this, 0, accessibleText(m_text.toString()));
            QAccessible::updateAccessibility(&ev);
        }
    }
}

// Takes the whole new text, not just the added part, and treats what is already shown as its
// unchanged beginning, so the selection offsets stay valid. A shorter text cannot be a
// continuation and is handled as a replacement.
void TextView::appendText(const text::Text& text) {
    const qsizetype before = m_text.size();
    if (text.size() < before) {
        setText(text);
        return;
    }
    // Worked out before the text changes, since afterwards the last page is a different one. The
    // view follows the new end only if it already stood there and the user is neither selecting
    // nor dragging.
    const bool atEnd =
        selectionLength() == 0 && !m_dragging && rowKey(m_top) >= rowKey(lastPageTop());
    // The offset is kept instead of the row, because an append can lengthen the last line: a row
    // [90, 95) may become [90, 120), and the old Row would no longer match the layout.
    const qsizetype top = m_top.start;
    m_text = text;
    m_layout.setText(m_text);
    setTop(atEnd ? lastPageTop() : m_layout.rowAt(top));
    if (QAccessible::isActive() && m_text.size() - before <= kToldTextUnits) {
        // Only the added tail is told, starting at the old size.
        QAccessibleTextInsertEvent ev(this, accessibleOffset(this, before),
                                      accessibleText(m_text.mid(before)));
        QAccessible::updateAccessibility(&ev);
    }
}

void TextView::setPointSize(int points) {
    if (points <= 0 || font().pointSize() == points) return;
    QFont f = font();
    f.setPointSize(points);
    setFont(f);  // FontChange updates the metrics
}

void TextView::setRightMargin(double twips) {
    // NaN compares unequal even to itself, so without this the test below would let it through
    // each time and it would reach the wrapping.
    if (!std::isfinite(twips)) twips = 0;
    if (twips == m_rightMargin) return;
    m_rightMargin = twips;
    applyWrap();
}

// The caret goes to the far end, so a negative length puts it before the anchor: start 10 and
// length -3 give anchor 10 and active 7. Both ends are clamped to the text. The view is not
// scrolled; revealRange() does that.
void TextView::setSelection(qsizetype start, qsizetype length) {
    const qsizetype oldAnchor = m_anchor, oldActive = m_active;
    start = std::clamp<qsizetype>(start, 0, size());
    m_anchor = start;
    m_active = std::clamp<qsizetype>(start + length, 0, size());
    m_goalColumn.reset();
    viewport()->update();
    // A jump (a line number, a match found) moves the caret as the keys do.
    if (m_anchor != oldAnchor || m_active != oldActive) tellSelection();
}

// Scrolls vertically only if the start's row is outside the full rows in view.
void TextView::revealRange(qsizetype start, qsizetype length) {
    start = std::clamp<qsizetype>(start, 0, size());
    const qsizetype end = std::clamp<qsizetype>(start + length, start, size());
    const Row r = m_layout.rowAt(start);
    // A row that has to be brought in lands about a third of the way down, so some context shows
    // above it: with 30 full rows, 10 rows stand over it.
    const int rows = fullRows();
    if (rowKey(r) < rowKey(m_top) || rowKey(r) > rowKey(advance(m_top, rows - 1)))
        setTop(advance(r, -(rows / 3)));
    // The end first, then the start, so that the start wins when both do not fit.
    if (end > start) ensureVisible(end);
    ensureVisible(start);
}

// Pixels at the bottom of the viewport that do not count as room for full rows. A larger inset
// moves the last page's top further down the text, so the end can still be scrolled clear of the
// covered strip; setTop() clamps again and refreshes the bars.
void TextView::setBottomInset(int pixels) {
    pixels = std::max(0, pixels);
    if (pixels == m_bottomInset) return;
    m_bottomInset = pixels;
    setTop(m_top);
    emit bottomInsetChanged();
}

void TextView::setHighlighter(Highlighter h) {
    m_highlighter = std::move(h);
    viewport()->update();
}

// ---- layout and scrolling ----

void TextView::updateMetrics() {
    // Everything derived from the font is renewed together: the cell size, the glyph cache and the
    // control boxes, which are drawn at the old cell size. Wrapping comes last because it needs
    // the new cell width.
    const QFontMetricsF fm(font());
    m_cellWidth = fm.horizontalAdvance(QLatin1Char('0'));
    if (!(m_cellWidth > 0)) m_cellWidth = 8;
    m_rowHeight = std::max(1, int(std::ceil(fm.lineSpacing())));
    m_ascent = fm.ascent();
    m_glyphs.reset(font());
    m_controlBoxes.clear();
    applyWrap();
}

// Rows change with the wrap width, so the top is carried over as a text offset: whatever row now
// holds the old first character becomes the top row. The extent is measured afresh, as the old row
// widths no longer apply.
void TextView::applyWrap() {
    const qsizetype keep = m_top.start;
    // A twip is 1/1440 inch, so dividing by 15 gives pixels at 96 per inch: 9000 twips become 600
    // pixels.
    m_layout.setWrapColumns(wrapColumns(m_cellWidth, m_rightMargin / 15.0));
    m_extent = 0;
    setTop(m_layout.rowAt(keep));
}

// Counts only rows that fit completely, and at least one, so that paging moves even in a tiny
// view. A height of 500 with no inset and rows of 16 gives (500 - 2) / 16 = 31.
int TextView::fullRows() const {
    return std::max(1, (viewport()->height() - m_bottomInset - kPadTop) / m_rowHeight);
}

// Walks one row at a time, forward for positive and backward for negative counts, and stops at the
// first or last row. The result may therefore be closer than asked, or r itself, which
// verticalMove() uses to detect the document's ends. The cost grows with the distance.
Row TextView::advance(Row r, qint64 rows) const {
    for (; rows > 0; --rows) {
        const auto n = m_layout.nextRow(r);
        if (!n) break;
        r = *n;
    }
    for (; rows < 0; ++rows) {
        const auto p = m_layout.prevRow(r);
        if (!p) break;
        r = *p;
    }
    return r;
}

// The top row at which the document's last row is the last full row in view: with 31 full rows, 30
// rows above the last one. In a shorter document this is the first row.
Row TextView::lastPageTop() const { return advance(m_layout.lastRow(), -(fullRows() - 1)); }

// A key is a text offset when wrapping and a line number otherwise. Offsets spare counting the
// wrapped rows of the whole document, which would mean laying all of it out.
Row TextView::rowForKey(qint64 key) const {
    if (wrapping()) return m_layout.rowAt(qsizetype(key));
    const qsizetype line =
        std::clamp<qsizetype>(qsizetype(key), 0, m_layout.index().lineCount() - 1);
    return m_layout.rowAt(m_layout.index().lineStart(line));
}

// Changing a bar's range can show or hide it, which resizes the viewport and calls this again
// through resizeEvent(). Such a nested call only stores the row and asks for another pass.
void TextView::setTop(const Row& r) {
    m_top = r;
    if (m_inLayout) {
        m_layoutAgain = true;
        return;
    }
    m_inLayout = true;
    // Showing or hiding a scroll bar resizes the viewport, which can move the last page.
    for (int pass = 0; pass < 4; ++pass) {
        // Cleared before the bars are touched, so that afterwards it tells whether this pass
        // caused a resize. The pass limit ends the loop even if a bar keeps appearing and
        // disappearing.
        m_layoutAgain = false;
        const Row last = lastPageTop();
        if (rowKey(m_top) > rowKey(last)) m_top = last;
        // Must precede syncBars(), whose horizontal range comes from the extent.
        growExtent();
        syncBars();
        if (!m_layoutAgain) break;
    }
    m_inLayout = false;
    viewport()->update();
}

// The extent is the widest row met so far, not the widest in the document, which would require
// measuring every line. The horizontal range can therefore grow while scrolling down.
void TextView::growExtent() {
    const int rows = viewport()->height() / m_rowHeight + 2;
    std::optional<Row> r = m_top;
    for (int i = 0; i < rows && r; ++i, r = m_layout.nextRow(*r))
        m_extent = std::max(m_extent, m_layout.rowCells(*r));
}

qint64 TextView::maxHOffset() const {
    // The one cell beyond the widest row leaves room for the caret at its end or for a selected
    // line break. With a left pad of 3, 200 columns and cells of 8 the content is 3 + 3 + 1608 =
    // 1614 pixels, so a view 600 wide scrolls up to 1014.
    const double content = padLeft() + kPadLeft + double(m_extent + 1) * m_cellWidth;
    return std::max<qint64>(0, qint64(std::ceil(content)) - viewport()->width());
}

void TextView::setHOffset(qint64 px) {
    px = std::clamp<qint64>(px, 0, maxHOffset());
    if (px == m_hOffset) return;
    m_hOffset = px;
    const bool was = std::exchange(m_syncing, true);
    // The end of the range maps straight to the bar's maximum, as dividing by the scale could
    // round to a value short of it. m_syncing stops onHorizontalValue() from replacing the exact
    // offset with the rounded one.
    horizontalScrollBar()->setValue(px >= maxHOffset() ? horizontalScrollBar()->maximum()
                                                       : int(px / m_hScale));
    m_syncing = was;
    viewport()->update();
}

void TextView::syncBars() {
    // The previous value is restored at the end instead of false, so a call made while syncing
    // does not lift the guard too early.
    const bool was = std::exchange(m_syncing, true);

    QScrollBar* vb = verticalScrollBar();
    const qint64 maxKey = rowKey(lastPageTop());
    // Keys are divided by the smallest whole scale that brings them within kBarLimit. A largest
    // key of 2^30 keeps scale 1; 2^30 + 1 gives scale 2 and a bar maximum of 2^29.
    m_vScale = std::max<qint64>(1, (maxKey + kBarLimit - 1) / kBarLimit);
    vb->setRange(0, int(maxKey / m_vScale));
    if (wrapping()) {
        const Row bottom = advance(m_top, fullRows() - 1);
        // The steps are in key units as well, so when wrapping a page is the number of text units
        // the full rows span, and a single step the length of the top row.
        vb->setPageStep(int(std::max<qint64>(1, (bottom.end - m_top.start) / m_vScale)));
        vb->setSingleStep(int(std::max<qint64>(1, (m_top.end - m_top.start) / m_vScale)));
    } else {
        vb->setPageStep(int(std::max<qint64>(1, fullRows() / m_vScale)));
        vb->setSingleStep(1);
    }
    // While the thumb is dragged it stays where the pointer puts it.
    const qint64 key = rowKey(m_top);
    if (!vb->isSliderDown()) vb->setValue(key >= maxKey ? vb->maximum() : int(key / m_vScale));

    QScrollBar* hb = horizontalScrollBar();
    const qint64 maxH = maxHOffset();
    // The extent or the view's width may have changed since the offset was set, so it is clamped
    // to the new range before the bar is placed.
    m_hOffset = std::clamp<qint64>(m_hOffset, 0, maxH);
    m_hScale = std::max<qint64>(1, (maxH + kBarLimit - 1) / kBarLimit);
    hb->setRange(0, int(maxH / m_hScale));
    hb->setPageStep(int(std::max<qint64>(1, viewport()->width() / m_hScale)));
    hb->setSingleStep(int(std::max<qint64>(1, qint64(std::ceil(m_cellWidth)) / m_hScale)));
    hb->setValue(m_hOffset >= maxH ? hb->maximum() : int(m_hOffset / m_hScale));

    m_syncing = was;
}

void TextView::onVerticalAction(int action) {
    if (m_syncing) return;
    // Steps move by rows; the bar's own arithmetic only serves dragging and jumps.
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            scrollRows(1);
            break;
        case QAbstractSlider::SliderSingleStepSub:
            scrollRows(-1);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            scrollRows(fullRows());
            break;
        case QAbstractSlider::SliderPageStepSub:
            scrollRows(-fullRows());
            break;
        default:
            break;
    }
}

// The bar's maximum means the last page exactly, because multiplying back can fall short: with a
// largest key of 2^30 + 1 and scale 2, the maximum 2^29 only gives 2^30.
void TextView::onVerticalValue(int value) {
    if (m_syncing) return;
    if (value >= verticalScrollBar()->maximum())
        setTop(lastPageTop());
    else
        setTop(rowForKey(qint64(value) * m_vScale));
}

void TextView::onHorizontalValue(int value) {
    if (m_syncing) return;
    // As with the vertical bar, the maximum stands for the true end of the range, which the scaled
    // value may miss.
    m_hOffset = value >= horizontalScrollBar()->maximum() ? maxHOffset() : qint64(value) * m_hScale;
    viewport()->update();
}

void TextView::scrollContentsBy(int, int) {
    // Scrolling is handled by the bar slots; the whole viewport is repainted.
}

// A new height changes the last page and a new width the horizontal range; setTop() with the same
// row brings both up to date. During a layout pass this is the nested call that setTop() defers.
void TextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    setTop(m_top);
}

void TextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) updateMetrics();
}

// ---- painting ----

const QPixmap& TextView::controlBox(char32_t code, bool selected) {
    // Code points stay far below bit 31, so that bit can tell the selected picture from the plain
    // one in the same cache.
    const quint32 key = quint32(code) | (selected ? 0x80000000u : 0u);
    auto it = m_controlBoxes.find(key);
    if (it != m_controlBoxes.end()) return *it;
    const qreal dpr = devicePixelRatioF();
    const int w = std::max(1, int(std::ceil(m_cellWidth)));
    const int h = m_rowHeight;
    QPixmap pm(QSize(w, h) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // A shaded cell with two hex digits stacked in it: the code, or the byte an escape stands for.
    p.fillRect(QRectF(0, 0, m_cellWidth, h), selected ? kSelectionBoxBackground : kBoxBackground);
    p.setPen(selected ? kSelectionForeground : kBoxForeground);
    // An escape gives back its byte: U+DC8A shows as 8A. A control code below 16 is padded to two
    // digits below, so 7 shows as 07.
    const unsigned value = isByteEscape(code) ? unsigned(code - 0xDC00) : unsigned(code);
    const QString hex = QString::number(value, 16).toUpper().rightJustified(2, u'0');
    QFont small(font());
    small.setPixelSize(std::max(4, h / 2));
    p.setFont(small);
    p.drawText(QRectF(0, 0, m_cellWidth, h / 2.0), Qt::AlignCenter, hex.left(1));
    p.drawText(QRectF(0, h / 2.0, m_cellWidth, h / 2.0), Qt::AlignCenter, hex.mid(1, 1));
    p.end();
    // The reference points into the cache and may not outlive the next insertion; paintEvent()
    // draws it at once.
    return *m_controlBoxes.insert(key, pm);
}

// Where column 0 starts at offset zero. The gutter takes its digits plus one spare cell: 4 digits
// with cells of 8 pixels give 3 + 5 * 8 = 43.
double TextView::padLeft() const {
    return kPadLeft + (m_gutterDigits > 0 ? double(m_gutterDigits + 1) * m_cellWidth : 0.0);
}

void TextView::setLineNumbers(LineNumbers numbers, int digits) {
    m_lineNumbers = std::move(numbers);
    // Without a callback the digits are 0, so no gutter is painted and the empty function is never
    // called there; with one there is at least one digit.
    m_gutterDigits = m_lineNumbers ? std::max(1, digits) : 0;
    syncBars();
    viewport()->update();
}

// Walks the visible rows once and collects rectangles, glyphs and boxes, then draws them in
// layers: highlights, selection, text, control boxes, gutter, caret. Collecting first lets glyphs
// be drawn in one run per font and colour, and keeps a background from covering a neighbour's
// glyph.
void TextView::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    const QRect area = viewport()->rect();
    p.fillRect(event->rect(), kBackground);

    const double cw = m_cellWidth;
    const double x0 = padLeft() - double(m_hOffset);
    // Columns cut by the view's edges count as visible. With an offset of 100, a left pad of 3,
    // cells of 8 and a width of 800, the first is floor(97 / 8) = 12 and the last ceil(900 / 8) +
    // 1 = 114.
    const qint64 firstCol = std::max<qint64>(0, qint64(std::floor((m_hOffset - padLeft()) / cw)));
    const qint64 lastCol = qint64(std::ceil((m_hOffset + area.width()) / cw)) + 1;
    const qsizetype selA = selectionStart();
    const qsizetype selB = selA + selectionLength();
    const double ascent = std::round(m_ascent);

    struct Run {
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    std::vector<Run> runs;  // two per font: plain, selected
    std::vector<QRectF> selection;
    std::vector<QRectF> highlights;
    std::vector<std::pair<qsizetype, qsizetype>> marked;
    struct Box {
        QPointF at;
        char32_t code;
        bool selected;
    };
    std::vector<Box> boxes;

    // A cell that continues the previous rectangle on the same row widens it, so a stretch is
    // filled as one piece without seams. The tolerance absorbs rounding, as cell widths may be
    // fractional.
    auto addRect = [&](std::vector<QRectF>& rects, double x, double y, double w) {
        if (!rects.empty() && rects.back().top() == y &&
            std::abs(rects.back().right() - x) < 0.01) {
            rects.back().setRight(x + w);
            return;
        }
        rects.emplace_back(x, y, w, m_rowHeight);
    };
    auto addSelection = [&](double x, double y, double w) { addRect(selection, x, y, w); };

    std::optional<Row> r = m_top;
    for (int y = kPadTop; r && y < area.height(); y += m_rowHeight, r = m_layout.nextRow(*r)) {
        // Rows outside the exposed area are stepped over but not laid out in cells; the walk
        // itself must go on, as later rows are only reached through them.
        if (y + m_rowHeight <= event->rect().top() || y > event->rect().bottom()) continue;
        qint64 col = 0;
        // The first character may begin left of firstCol when it is several cells wide, so col is
        // its real starting column and not firstCol.
        qsizetype i = m_layout.charAtColumn(*r, firstCol, &col);
        marked.clear();
        if (m_highlighter && i < r->end) {
            // The row's visible part is at most the view's width in cells past i.
            m_highlighter(i, std::min(r->end, i + qsizetype(lastCol - col + 2) * 2), marked);
        }
        // Index of the first range not yet passed. It only moves forward along the row, so the
        // highlighter has to give its ranges in ascending order.
        size_t mark = 0;
        // Only what fits on screen is decoded, however long the row.
        const qsizetype base = i;
        const QString shown =
            unitsIn(base, std::min(r->end, base + unitsForCells(lastCol - col + 1)));
        // Points into shown, whose element 0 is the unit at base; hence the i - base in the calls
        // below.
        const char16_t* d = charsOf(shown);
        const qsizetype shownEnd = base + shown.size();
        while (i < shownEnd && col <= lastCol) {
            int units = 1;
            const char32_t c = codePointAt(d, i - base, shownEnd - base, &units);
            const int w = advanceAt(d, i - base, shownEnd - base, col, &units);
            const double x = x0 + double(col) * cw;
            const bool selected = i >= selA && i < selB;
            if (selected) addSelection(x, y, w * cw);
            while (mark < marked.size() && marked[mark].second <= i) ++mark;
            if (!selected && mark < marked.size() && marked[mark].first <= i)
                addRect(highlights, x, y, w * cw);
            if (isControlChar(c) || isByteEscape(c)) {
                boxes.push_back({QPointF(x, y), c, selected});
            } else if (c != u'\t' && c != u' ' && c != 0x3000) {
                const GlyphCache::Glyph g = m_glyphs.glyph(c);
                // Each font has an even slot for plain and an odd one for selected glyphs: font 1
                // uses 2 and 3. The drawing loop gets the font back as slot / 2 and the colour
                // from slot % 2.
                const size_t slot = size_t(g.font) * 2 + (selected ? 1 : 0);
                if (runs.size() <= slot) runs.resize(slot + 2);
                runs[slot].glyphs.append(g.index);
                runs[slot].positions.append(QPointF(x, y + ascent));
            }
            col += w;
            i += units;
        }
        // A selected line break shows as one selected cell after the line.
        if (i >= r->end && r->end < size() && m_layout.endsLine(*r) && selA <= r->end &&
            selB > r->end)
            addSelection(x0 + double(col) * cw, y, cw);
    }

    for (const QRectF& h : highlights) p.fillRect(h, kHighlightBackground);
    for (const QRectF& s : selection) p.fillRect(s, kSelectionBackground);
    for (size_t slot = 0; slot < runs.size(); ++slot) {
        if (runs[slot].glyphs.isEmpty()) continue;
        QGlyphRun run;
        run.setRawFont(m_glyphs.font(int(slot / 2)));
        run.setGlyphIndexes(runs[slot].glyphs);
        run.setPositions(runs[slot].positions);
        p.setPen(slot % 2 ? kSelectionForeground : kForeground);
        p.drawGlyphRun(QPointF(0, 0), run);
    }
    for (const Box& b : boxes) p.drawPixmap(b.at, controlBox(b.code, b.selected));
    // The gutter, over the text scrolled under it: each line's number on its first row.
    if (m_gutterDigits > 0) {
        const double width = padLeft() - kPadLeft / 2.0;
        p.fillRect(QRectF(0, 0, width, area.height()), kGutterBackground);
        p.setPen(kGutterForeground);
        const text::TextModel& index = m_layout.index();
        std::optional<Row> g = m_top;
        for (int y = kPadTop; g && y < area.height(); y += m_rowHeight, g = m_layout.nextRow(*g)) {
            const qsizetype line = index.lineOf(g->start);
            // Wrapped continuation rows get no number, nor does a row that starts at the very end
            // of the text, such as the empty one after a final line break.
            if (index.lineStart(line) != g->start || g->start >= size()) continue;
            p.drawText(QRectF(0, y, width - m_cellWidth / 2.0, m_rowHeight),
                       Qt::AlignRight | Qt::AlignVCenter, QString::number(m_lineNumbers(line)));
        }
    }
    // The caret, while the keys move it.
    if (hasFocus()) {
        // The rectangle is empty when the caret's row is not in view, and then nothing is drawn.
        const QRectF c = cellRect(m_active);
        if (!c.isEmpty()) p.fillRect(QRectF(c.left(), c.top(), 2, c.height()), kForeground);
    }
}

// ---- positions ----

std::optional<Row> TextView::rowAtY(double y) const {
    const double k = std::floor((y - kPadTop) / m_rowHeight);
    if (k < 0) return std::nullopt;
    std::optional<Row> r = m_top;
    for (qint64 i = 0; i < qint64(k) && r; ++i) r = m_layout.nextRow(*r);
    return r;
}

// Yields a position for any point, as a drag outside the view needs one. It is the nearest
// character boundary, so clicking the right half of a character puts the caret after it.
qsizetype TextView::positionAt(QPointF viewportPos) const {
    // Above the first row counts as the top row; below the last row as the last one.
    const qint64 k =
        std::max<qint64>(0, qint64(std::floor((viewportPos.y() - kPadTop) / m_rowHeight)));
    Row r = advance(m_top, k);
    const double col = (viewportPos.x() - padLeft() + double(m_hOffset)) / m_cellWidth;
    return m_layout.positionNear(r, col);
}

// The character whose cells lie under the point, not the nearest boundary. The result is -1 left
// of the text, above or below the rows and past a row's end.
qsizetype TextView::charAtPoint(QPointF viewportPos) const {
    const std::optional<Row> row = rowAtY(viewportPos.y());
    const double col = (viewportPos.x() - padLeft() + double(m_hOffset)) / m_cellWidth;
    if (!row || col < 0) return -1;
    qint64 start = 0;
    const qsizetype at = m_layout.charAtColumn(*row, qint64(col), &start);
    return at >= row->end ? -1 : at;
}

// The cell of pos in viewport coordinates, or an empty rectangle if its row is not among those in
// view. At a row's end, where there is no character, it is one cell wide.
QRectF TextView::cellRect(qsizetype pos) const {
    pos = std::clamp<qsizetype>(pos, 0, size());
    const Row target = m_layout.rowAt(pos);
    if (rowKey(target) < rowKey(m_top)) return {};
    const int rows = viewport()->height() / m_rowHeight + 1;
    std::optional<Row> r = m_top;
    for (int k = 0; k < rows && r; ++k, r = m_layout.nextRow(*r)) {
        if (*r != target) continue;
        const qint64 col = m_layout.columnOf(target, pos);
        int units = 1;
        // Two units are enough for one character, even a surrogate pair.
        const QString at = unitsIn(pos, std::min(pos + 2, target.end));
        const int w = pos < target.end ? advanceAt(charsOf(at), 0, at.size(), col, &units) : 1;
        return QRectF(padLeft() - double(m_hOffset) + double(col) * m_cellWidth,
                      kPadTop + k * m_rowHeight, w * m_cellWidth, m_rowHeight);
    }
    return {};
}

// The vertical move comes first: setTop() measures the rows it brings in, and without that
// setHOffset() could clamp to a range too small for this row.
void TextView::ensureVisible(qsizetype pos) {
    const Row r = m_layout.rowAt(pos);
    if (rowKey(r) < rowKey(m_top))
        setTop(r);
    else if (rowKey(r) > rowKey(advance(m_top, fullRows() - 1)))
        setTop(advance(r, -(fullRows() - 1)));
    // After a sideways jump the caret stands about a third of the width inside the edge, so the
    // next few moves need no scrolling. With x 1000, cells of 8 and a width of 600 the offset
    // becomes 1008 - 600 + 200 = 608, putting the caret at 392.
    const double x = padLeft() + double(m_layout.columnOf(r, pos)) * m_cellWidth;
    const int width = viewport()->width();
    if (x - double(m_hOffset) < 0)
        setHOffset(qint64(x) - width / 3);
    else if (x + m_cellWidth - double(m_hOffset) > width)
        setHOffset(qint64(std::ceil(x + m_cellWidth)) - width + width / 3);
}

// One caret step in the direction of dir's sign. A CR LF pair and a surrogate pair are crossed
// whole, so the caret never stops inside one it steps over: from the start of "\r\nx" a step right
// goes to 2. At either end of the text the position stays.
qsizetype TextView::stepPosition(qsizetype pos, int dir) const {
    const qsizetype n = size();
    if (dir > 0) {
        if (pos >= n) return n;
        const QString two = unitsIn(pos, pos + 2);
        if (two.size() == 2 && ((two[0] == u'\r' && two[1] == u'\n') ||
                                (two[0].isHighSurrogate() && two[1].isLowSurrogate())))
            return pos + 2;
        return pos + 1;
    }
    if (pos <= 0) return 0;
    const QString two = pos >= 2 ? unitsIn(pos - 2, pos) : QString();
    if (two.size() == 2 && ((two[0] == u'\r' && two[1] == u'\n') ||
                            (two[0].isHighSurrogate() && two[1].isLowSurrogate())))
        return pos - 2;
    return pos - 1;
}

qsizetype TextView::verticalMove(qsizetype pos, qint64 rows) {
    const Row r = m_layout.rowAt(pos);
    // The first vertical move takes the column from the caret and later ones reuse it, so going
    // from column 40 through a row of 5 cells returns to column 40. Other keys, clicks and
    // setSelection() clear it.
    const double goal = m_goalColumn.value_or(double(m_layout.columnOf(r, pos)));
    const Row target = advance(r, rows);
    qsizetype result;
    if (target == r)
        result = rows < 0 ? 0 : size();  // no row further that way: to the document's end
    else
        result = m_layout.positionNear(target, goal);
    m_goalColumn = goal;
    return result;
}

// The run of equal wordClass() characters around pos, as [start, end), never leaving the line. At
// the line's end the last character is used; an empty line gives an empty range.
std::pair<qsizetype, qsizetype> TextView::wordAt(qsizetype pos) const {
    const qsizetype line = m_layout.index().lineOf(pos);
    const qsizetype ls = m_layout.index().lineStart(line);
    const qsizetype le = m_layout.index().lineEnd(line);
    pos = std::clamp(pos, ls, le);
    if (ls == le) return {ls, le};
    if (pos == le) pos = stepPosition(pos, -1);
    // The word is looked for no further than the scan limit, so only that much is decoded.
    const qsizetype from = std::max(ls, pos - kWordScanLimit - 2);
    const qsizetype to = std::min(le, pos + kWordScanLimit + 2);
    const QString window = unitsIn(from, to);
    const char16_t* w = charsOf(window);
    auto at = [&](qsizetype i, int* units) { return codePointAt(w, i - from, to - from, units); };
    auto back = [&](qsizetype i) {  // the character before i, within the window
        return i - from >= 2 && isHighSurrogate(w[i - from - 2]) && isLowSurrogate(w[i - from - 1])
                   ? i - 2
                   : i - 1;
    };
    int units = 1;
    const int cls = wordClass(at(pos, &units));
    qsizetype a = pos;
    while (a > from && pos - a < kWordScanLimit) {
        const qsizetype b = std::max(from, back(a));
        if (wordClass(at(b, &units)) != cls) break;
        a = b;
    }
    qsizetype e = pos;
    while (e < to && e - pos < kWordScanLimit) {
        const char32_t c = at(e, &units);
        if (wordClass(c) != cls) break;
        e += units;
    }
    return {a, e};
}

// ---- selection ----

void TextView::setSelectionByUser(qsizetype anchor, qsizetype active) {
    const qsizetype oldStart = selectionStart();
    const qsizetype oldLength = selectionLength();
    m_anchor = std::clamp<qsizetype>(anchor, 0, size());
    m_active = std::clamp<qsizetype>(active, 0, size());
    viewport()->update();
    if (selectionStart() == oldStart && selectionLength() == oldLength) return;
    tellSelection();
    emit selectionChanged(selectionStart(), selectionLength());
}

void TextView::tellSelection() {
    if (!QAccessible::isActive()) return;
    const int caret = accessibleOffset(this, m_active);
    if (selectionLength() > 0) {
        QAccessibleTextSelectionEvent ev(
            this, accessibleOffset(this, selectionStart()),
            accessibleOffset(this, selectionStart() + selectionLength()));
        ev.setCursorPosition(caret);
        QAccessible::updateAccessibility(&ev);
    }
    // The caret too, also with a selection (Shift+End): a reader speaks the selection as the caret
    // moves.
    QAccessibleTextCursorEvent ev(this, caret);
    QAccessible::updateAccessibility(&ev);
}

// Without extend the anchor moves along and the selection collapses to the caret; with it the
// anchor stays. Scrolling follows the update.
void TextView::moveActive(qsizetype pos, bool extend) {
    setSelectionByUser(extend ? m_anchor : pos, pos);
    ensureVisible(pos);
}

// ---- input ----

void TextView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) {
        m_goalColumn.reset();
        setSelectionByUser(0, size());
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        // A selection too large to copy leaves the clipboard as it was; nothing may leave an
        // event handler.
        try {
            if (selectionLength() > 0) QApplication::clipboard()->setText(selectedText());
        } catch (const std::bad_alloc&) {
        }
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const text::TextModel& index = m_layout.index();
    const bool vertical = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                          event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
    // Only vertical moves in a row share a goal column; any other key that gets here ends the
    // series, even one that is then ignored.
    if (!vertical) m_goalColumn.reset();
    // The keys move the caret (Shift extends the selection from it) and the view follows it.
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            const bool page = event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
            const int dir = (event->key() == Qt::Key_Up || event->key() == Qt::Key_PageUp) ? -1 : 1;
            const qint64 rows = dir * (page ? fullRows() : 1);
            // Taken before the page scrolls, though it depends only on the caret; scrolling by the
            // same number of rows then keeps the caret at about the same height in the view.
            const qsizetype pos = verticalMove(m_active, rows);
            if (page) scrollRows(rows);
            moveActive(pos, shift);
            break;
        }
        case Qt::Key_Left:
        case Qt::Key_Right:
            moveActive(stepPosition(m_active, event->key() == Qt::Key_Left ? -1 : 1), shift);
            break;
        case Qt::Key_Home:
            // Home and End go by the whole line, not the wrapped row: in a line wrapped over three
            // rows, Home in the third goes to the start of the first.
            moveActive(ctrl ? 0 : index.lineStart(index.lineOf(m_active)), shift);
            break;
        case Qt::Key_End:
            moveActive(ctrl ? size() : index.lineEnd(index.lineOf(m_active)), shift);
            break;
        default:
            event->ignore();  // nothing is typed into a viewer
            return;
    }
    event->accept();
}

void TextView::mousePressEvent(QMouseEvent* event) {
    // A slot connected to mousePressed may delete this view, so no member is touched after the
    // emit until the pointer has been checked.
    const QPointer<TextView> self(this);
    // The signal is sent for every button, with the position moved from viewport to widget
    // coordinates; only the left button goes on to select.
    emit mousePressed(event->button(), event->modifiers(),
                      event->position() + QPointF(viewport()->pos()));
    if (!self) return;
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    m_goalColumn.reset();
    const qsizetype pos = positionAt(event->position());
    m_dragging = true;
    m_dragPos = event->position();
    if (event->modifiers() & Qt::ShiftModifier)
        setSelectionByUser(m_anchor, pos);
    else
        setSelectionByUser(pos, pos);
}

// Outside the viewport the timer takes over, because a pointer held still sends no more move
// events and the selection would stop growing.
void TextView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) return;
    m_dragPos = event->position();
    const QRectF inside(viewport()->rect());
    if (inside.contains(m_dragPos))
        m_autoScroll.stop();
    else if (!m_autoScroll.isActive())
        m_autoScroll.start();
    setSelectionByUser(m_anchor, positionAt(m_dragPos));
}

void TextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
        m_autoScroll.stop();
    }
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPointer<TextView> self(this);
    // Qt sends a double click in place of the second press, so it is announced as a press too.
    emit mousePressed(event->button(), event->modifiers(),
                      event->position() + QPointF(viewport()->pos()));
    if (!self) return;
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const auto [a, e] = wordAt(positionAt(event->position()));
    // Ends the drag begun by the first press, so that moving the mouse before the release does not
    // replace the selected word.
    m_dragging = false;
    setSelectionByUser(a, e);
}

// Scrolls faster the further out the pointer is, up to 10 rows a tick: with rows of 16, a pointer
// 40 pixels above the view moves 1 + 40 / 16 = 3 rows.
void TextView::autoScrollTick() {
    if (!m_dragging) {
        m_autoScroll.stop();
        return;
    }
    const QRect inside = viewport()->rect();
    if (m_dragPos.y() < inside.top())
        scrollRows(-std::min<qint64>(10, 1 + qint64(-m_dragPos.y()) / m_rowHeight));
    else if (m_dragPos.y() > inside.bottom())
        scrollRows(std::min<qint64>(10, 1 + qint64(m_dragPos.y() - inside.bottom()) / m_rowHeight));
    if (m_dragPos.x() < inside.left())
        setHOffset(m_hOffset - 4 * qint64(std::ceil(m_cellWidth)));
    else if (m_dragPos.x() > inside.right())
        setHOffset(m_hOffset + 4 * qint64(std::ceil(m_cellWidth)));
    // The pointer is brought back to the view's edge, so the selection ends at what has just
    // scrolled into sight and not at rows beyond it.
    const QPointF clamped(std::clamp<double>(m_dragPos.x(), inside.left(), inside.right()),
                          std::clamp<double>(m_dragPos.y(), inside.top(), inside.bottom()));
    setSelectionByUser(m_anchor, positionAt(clamped));
}

void TextView::wheelEvent(QWheelEvent* event) {
    // Left unhandled so that a parent widget can act on Ctrl with the wheel.
    if (event->modifiers() & Qt::ControlModifier) {
        event->ignore();
        return;
    }
    const QPoint delta = event->angleDelta();
    const bool sideways = delta.x() != 0 || (event->modifiers() & Qt::ShiftModifier);
    if (sideways) {
        const int d = delta.x() != 0 ? delta.x() : delta.y();
        // A notch is 120 units and moves three cells, so with cells of 8 pixels it is 24.
        setHOffset(m_hOffset - qint64(std::round(d / 120.0 * 3 * m_cellWidth)));
    } else {
        // Fractions are carried over for devices that send less than a notch. At 3 lines a notch,
        // a delta of 30 leaves -0.75 and moves nothing; a second one makes -1.5, which scrolls one
        // row up and keeps -0.5.
        m_wheelRows -= delta.y() / 120.0 * QApplication::wheelScrollLines();
        const qint64 whole = qint64(m_wheelRows);
        m_wheelRows -= double(whole);
        if (whole) scrollRows(whole);
    }
    event->accept();
}

// Accepted so that the event does not travel on to the parent.
void TextView::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

}  // namespace pelora::qt
