#pragma once

// The program's large read-only text area. It shares the model's text (never a second copy),
// decodes only the rows it lays out or draws, and shows them on a grid of cells in a fixed-pitch
// font: half-width characters one cell, full-width two, tabs to the next multiple of 8 cells,
// control characters as small boxes. Lines wrap at RightMargin. Everything it does per event costs
// time in proportion to what is on screen, not to the size of the text, so a 100 MB log opens and
// scrolls at once.
//
// Scrolling: unwrapped, the vertical bar counts lines; wrapped, it maps to character offsets (so
// the document's row count is never needed) while arrows and pages move by rows.

#include <QAbstractScrollArea>
#include <QHash>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/text/text.h"
#include "qt/textview/glyph_cache.h"
#include "qt/textview/row_layout.h"

namespace pelora::qt {

class TextViewAccessible;

class TextView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    explicit TextView(QWidget* parent = nullptr);
    ~TextView() override;

    // Shares text (no copy); resets the selection to (0, 0) and scrolls to the top.
    void setText(const text::Text& text);
    // Text made in memory, shared as it is.
    void setText(const QString& text) { setText(text::Text::fromString(text)); }
    const text::Text& text() const { return m_text; }
    // The same text grown at its end (shared, no copy). The selection stays; the view stays at
    // the end when it showed the end with nothing selected, and else does not move.
    void appendText(const text::Text& text);

    // The font size in whole points; the family comes from font(), set beforehand.
    void setPointSize(int points);
    // Lines wrap this many twips (15 per logical pixel) from the text's left edge; <= 0: no wrap.
    void setRightMargin(double twips);
    double rightMargin() const { return m_rightMargin; }

    // In UTF-16 units of text().
    qsizetype selectionStart() const { return std::min(m_anchor, m_active); }
    qsizetype selectionLength() const {
        return m_anchor < m_active ? m_active - m_anchor : m_anchor - m_active;
    }
    // Sets the selection without emitting selectionChanged; clamped to the text.
    void setSelection(qsizetype start, qsizetype length);
    // Decoded when asked for: exactly the selected units.
    QString selectedText() const { return m_text.mid(selectionStart(), selectionLength()); }

    // Hooks for a find bar over the text.
    // Scrolls so that [start, start + length) is in view above the bottom inset, its row about a
    // third down the view when it has to move.
    void revealRange(qsizetype start, qsizetype length);
    // The bottom inset pixels of the view are covered (by a bar over the text): paging, the last
    // page and revealing count only the rows above it.
    void setBottomInset(int pixels);
    int bottomInset() const { return m_bottomInset; }
    // Ranges [start, end) to mark in the text: given a range of the text on screen, adds to out the
    // marked ranges that overlap it, in order. Empty: nothing marked.
    using Highlighter = std::function<void(qsizetype from, qsizetype to,
                                           std::vector<std::pair<qsizetype, qsizetype>>& out)>;
    void setHighlighter(Highlighter h);
    // A narrow gutter at the left showing, on each line's first row, the number numbers(line)
    // gives it; digits: how many the largest number has. Empty: no gutter.
    using LineNumbers = std::function<qint64(qsizetype line)>;
    void setLineNumbers(LineNumbers numbers, int digits);
    // File lines: where each starts (CR LF, CR and LF end a line).
    const text::TextModel& lines() const { return m_layout.index(); }

    // The grid's metrics for the current font, in logical pixels.
    double cellWidth() const { return m_cellWidth; }
    int rowHeight() const { return m_rowHeight; }

  signals:
    // The strip along the bottom kept free for a bar over the text grew or shrank.
    void bottomInsetChanged();
    // A change of the selection made by the user (mouse, keyboard, assistive technology).
    void selectionChanged(qsizetype start, qsizetype length);
    // Every mouse press (double-click presses too), before the view acts on it; pos is in this
    // widget's coordinates.
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers mods, QPointF pos);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // The character boundary nearest a point of the viewport.
    qsizetype boundaryAt(QPointF viewportPos) const { return positionAt(viewportPos); }
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    friend class TextViewAccessible;

    qsizetype size() const { return m_layout.size(); }
    // The units [from, to) of the text, clamped to it.
    QString unitsIn(qsizetype from, qsizetype to) const {
        return m_layout.units(std::max<qsizetype>(from, 0), to);
    }
    bool wrapping() const { return m_layout.wrapColumns() > 0; }

    void updateMetrics();
    void applyWrap();
    int fullRows() const;
    Row advance(Row r, qint64 rows) const;
    Row lastPageTop() const;
    qint64 rowKey(const Row& r) const { return wrapping() ? qint64(r.start) : qint64(r.line); }
    Row rowForKey(qint64 key) const;
    void setTop(const Row& r);
    void scrollRows(qint64 rows) { setTop(advance(m_top, rows)); }
    void setHOffset(qint64 px);
    qint64 maxHOffset() const;
    void growExtent();
    void syncBars();
    void onVerticalAction(int action);
    void onVerticalValue(int value);
    void onHorizontalValue(int value);

    std::optional<Row> rowAtY(double y) const;
    qsizetype positionAt(QPointF viewportPos) const;   // nearest character boundary
    qsizetype charAtPoint(QPointF viewportPos) const;  // character under the point, or -1
    QRectF cellRect(qsizetype pos) const;  // viewport coordinates; empty when not on screen
    void ensureVisible(qsizetype pos);
    void setSelectionByUser(qsizetype anchor, qsizetype active);
    void moveActive(qsizetype pos, bool extend);
    qsizetype stepPosition(qsizetype pos, int dir) const;
    qsizetype verticalMove(qsizetype pos, qint64 rows);
    std::pair<qsizetype, qsizetype> wordAt(qsizetype pos) const;
    void autoScrollTick();
    // Tells a screen reader where the caret is now, and the selection when there is one.
    void tellSelection();

    const QPixmap& controlBox(char32_t code, bool selected);

    text::Text m_text;             // shared with the model
    quint64 m_textGeneration = 0;  // counts texts set; a grown one keeps its count
    RowLayout m_layout;
    GlyphCache m_glyphs;
    double m_rightMargin = 0;
    double m_cellWidth = 8;
    int m_rowHeight = 16;
    double m_ascent = 12;

    Row m_top;
    qint64 m_hOffset = 0;     // pixels scrolled to the right
    qint64 m_extent = 0;      // widest row seen on screen since the last layout change, in cells
    qint64 m_vScale = 1;      // text units per vertical bar step
    qint64 m_hScale = 1;      // pixels per horizontal bar step
    bool m_syncing = false;   // the view is setting its own scroll bars
    bool m_inLayout = false;  // setTop() is running; a nested call only asks for another pass
    bool m_layoutAgain = false;

    qsizetype m_anchor = 0;
    qsizetype m_active = 0;
    std::optional<double> m_goalColumn;  // kept across vertical keyboard moves
    bool m_dragging = false;
    QPointF m_dragPos;
    QTimer m_autoScroll;
    double m_wheelRows = 0;

    QHash<quint32, QPixmap> m_controlBoxes;
    int m_bottomInset = 0;
    Highlighter m_highlighter;
    LineNumbers m_lineNumbers;
    int m_gutterDigits = 0;
    // Where the text starts: the padding, after the gutter when there is one.
    double padLeft() const;
};

}  // namespace pelora::qt
