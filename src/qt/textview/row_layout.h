#pragma once

// The document's rows for the text view, worked out only where they are needed: a row is
// reached from a position or from its neighbour, never by laying out the whole document.
//
// Wrapped, a line is cut into rows by rowEnd(). A line longer than one segment (segmentUnits)
// is first cut into segments and every segment starts a fresh row, so that finding the row at
// any position costs at most one segment, however long the line; the only visible trace is one
// shorter row per segment. Unwrapped, a row is a whole line; for long lines the columns at
// every segment are kept once counted, so a column is found without counting from the start.
// The text is decoded from the text model a segment at a time, the last few segments kept.
// Qt Core only.

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>

#include "platform/text/text.h"

namespace pelora::qt {

struct Row {
    qsizetype line = 0;
    qsizetype start = 0;  // absolute offsets into the text
    qsizetype end = 0;    // exclusive; the line's content end for its last row
    friend bool operator==(const Row&, const Row&) = default;
};

class RowLayout {
  public:
    static constexpr qsizetype kDefaultSegment = qsizetype(1) << 16;

    explicit RowLayout(qsizetype segmentUnits = kDefaultSegment);

    // Shares the text's model (an empty text gets an empty one).
    void setText(const text::Text& text);
    // Columns per row; 0: no wrapping.
    void setWrapColumns(int columns);
    int wrapColumns() const { return m_cols; }

    // The text's lines.
    const text::TextModel& index() const { return *m_model; }
    qsizetype size() const { return m_size; }
    // The units [from, to) of the text, decoded (clamped to the text).
    QString units(qsizetype from, qsizetype to) const { return m_model->text(from, to); }

    // The row holding pos; a position where a wrapped row ends belongs to the next row, the end
    // of a line to the line's last row.
    Row rowAt(qsizetype pos) const;
    Row firstRow() const { return rowAt(0); }
    Row lastRow() const { return rowAt(m_size); }
    std::optional<Row> nextRow(const Row& r) const;
    std::optional<Row> prevRow(const Row& r) const;
    // Whether r is the last row of its line (then its end is followed by a terminator, if any).
    bool endsLine(const Row& r) const { return r.end == m_model->lineEnd(r.line); }

    // Width of the row in cells.
    qint64 rowCells(const Row& r) const;
    // Column of pos (within [r.start, r.end]) counted from the row's start.
    qint64 columnOf(const Row& r, qsizetype pos) const;
    // The character of r whose cells reach past column col, and its starting column; r.end when
    // the row is narrower.
    qsizetype charAtColumn(const Row& r, qint64 col, qint64* charCol) const;
    // The character boundary of r nearest to the fractional column col.
    qsizetype positionNear(const Row& r, double col) const;

  private:
    struct Segment {
        qsizetype start;
        qsizetype end;
    };
    struct RowCache {
        qsizetype start = -1;
        qsizetype end = -1;
        std::vector<quint32> rowStarts;  // relative to start
        quint64 used = 0;
    };
    struct UnitCache {
        qsizetype start = -1;
        qsizetype end = -1;
        std::vector<char16_t> units;
        quint64 used = 0;
    };
    struct ColumnCache {
        qsizetype line = -1;
        std::vector<qsizetype> pos;  // character boundaries about one segment apart
        std::vector<qint64> col;     // the column at each; the last entry is the line's end
        quint64 used = 0;
    };

    Segment segmentAt(qsizetype line, qsizetype pos) const;
    // The decoded units of seg: element 0 is the unit at seg.start. Valid until the next call
    // brings in a segment that is not cached (eight are).
    const char16_t* unitsOf(const Segment& seg) const;
    // The segment of r holding pos: r's own for a wrapped row or a short line, else the stretch
    // of the line's column cache.
    Segment segmentOfRow(const Row& r, qsizetype pos) const;
    qsizetype segmentBoundary(qsizetype at) const;
    // Start of the row of segment seg holding pos (the last row starting at or before pos).
    qsizetype rowStartIn(const Segment& seg, qsizetype pos) const;
    const std::vector<quint32>& segmentRows(const Segment& seg) const;
    const ColumnCache& lineColumns(qsizetype line) const;
    void countColumns(const std::vector<qsizetype>& pos, std::vector<qint64>& col) const;
    Row makeRow(qsizetype line, qsizetype start, const Segment& seg) const;
    void clearCaches();

    std::shared_ptr<const text::TextModel> m_model;
    qsizetype m_size = 0;
    qsizetype m_segment;
    int m_cols = 0;
    mutable std::vector<UnitCache> m_unitCache;
    mutable std::vector<RowCache> m_rowCache;
    mutable std::vector<ColumnCache> m_columnCache;
    mutable quint64 m_clock = 0;
};

}  // namespace pelora::qt
