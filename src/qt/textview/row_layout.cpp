/*
 * Divides text into display rows and converts between text positions and cell columns, working on
 * bounded segments so that a huge line need not be decoded whole. With m_cols above 0, rowAt()
 * finds the line, then the segment, then the row start, and makeRow() finds the end. With m_cols
 * at 0 a line is one row, and long ones go through per-segment column totals. Const methods fill
 * the shared caches, so a layout belongs to one thread. The caches are keyed by position or line
 * alone, so a new text must clear them.
 */
#include "qt/textview/row_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/threads/parallel.h"
#include "qt/textview/cells.h"
#include "qt/textview/wrap.h"

namespace pelora::qt {

namespace {

constexpr size_t kCacheEntries = 8;
// Segments this short are walked row by row instead of being cached.
constexpr qsizetype kDirectUnits = 2048;
// Lines of at least this many segments per thread have their columns counted in parallel.
constexpr size_t kSegmentsPerPart = 32;

// Hands out an empty entry, reusing the least recently used one once eight exist. The caller fills
// in the key and `used` at once. A reference obtained earlier keeps its address, but its contents
// change if its entry is the one reused.
template <typename Entry>
Entry& evictOne(std::vector<Entry>& cache) {
    cache.reserve(kCacheEntries);  // entries never move, so references handed out stay valid
    if (cache.size() < kCacheEntries) return cache.emplace_back();
    auto it = std::min_element(cache.begin(), cache.end(),
                               [](const Entry& a, const Entry& b) { return a.used < b.used; });
    *it = Entry{};
    return *it;
}

const std::shared_ptr<const text::TextModel>& emptyModel() {
    static const std::shared_ptr<const text::TextModel> empty =
        text::TextModel::fromString(QString());
    return empty;
}

}  // namespace

// The floor of 16 keeps the divisions by m_segment valid and a segment longer than the one unit by
// which segmentBoundary() may shift its end.
RowLayout::RowLayout(qsizetype segmentUnits)
    : m_model(emptyModel()), m_segment(std::max<qsizetype>(segmentUnits, 16)) {}

void RowLayout::setText(const text::Text& text) {
    // A text without a model gets the shared empty one, so the other methods can use m_model
    // without a null check.
    m_model = text.sharedModel() ? text.sharedModel() : emptyModel();
    m_size = m_model->size();
    clearCaches();
}

// Zero or less means no wrapping. Only row starts depend on the width; decoded units and column
// totals stay valid and are kept.
void RowLayout::setWrapColumns(int columns) {
    columns = std::max(columns, 0);
    if (columns == m_cols) return;
    m_cols = columns;
    m_rowCache.clear();
}

void RowLayout::clearCaches() {
    m_unitCache.clear();
    m_rowCache.clear();
    m_columnCache.clear();
}

// Index 0 of the result is seg.start. The pointer holds until the entry is reused or the caches
// are cleared, so use it before asking for many other segments.
const char16_t* RowLayout::unitsOf(const Segment& seg) const {
    for (UnitCache& c : m_unitCache) {
        if (c.start == seg.start && c.end == seg.end) {
            c.used = ++m_clock;
            return c.units.data();
        }
    }
    UnitCache& c = evictOne(m_unitCache);
    c.start = seg.start;
    c.end = seg.end;
    c.used = ++m_clock;
    // At least one unit, so that an empty segment still yields a usable pointer.
    c.units.resize(size_t(std::max<qsizetype>(1, seg.end - seg.start)));
    m_model->decode(seg.start, seg.end, c.units.data());
    return c.units.data();
}

// With a pair at 4095 and 4096, a boundary at 4096 moves to 4097, leaving the whole pair in the
// earlier segment.
qsizetype RowLayout::segmentBoundary(qsizetype at) const {
    // Never between the two halves of a surrogate pair.
    if (at > 0 && at < m_size) {
        char16_t two[2];
        m_model->decode(at - 1, at + 1, two);
        if (isLowSurrogate(two[1]) && isHighSurrogate(two[0])) ++at;
    }
    return at;
}

// Segments are counted from the line's start, so the same position gives the same segment
// whichever row asked.
RowLayout::Segment RowLayout::segmentAt(qsizetype line, qsizetype pos) const {
    const qsizetype ls = m_model->lineStart(line);
    const qsizetype le = m_model->lineEnd(line);
    if (le - ls <= m_segment) return {ls, le};
    auto startOf = [&](qsizetype k) { return k == 0 ? ls : segmentBoundary(ls + k * m_segment); };
    qsizetype k = (pos - ls) / m_segment;
    qsizetype s = startOf(k);
    while (k > 0 && (s > pos || s >= le)) s = startOf(--k);
    return {s, std::min(startOf(k + 1), le)};
}

RowLayout::Segment RowLayout::segmentOfRow(const Row& r, qsizetype pos) const {
    // A wrapped row's end may already be the next segment's start, so pos is held to the row's
    // last unit, or to its start if the row is empty.
    if (m_cols > 0) return segmentAt(r.line, std::min(pos, std::max(r.start, r.end - 1)));
    if (r.end - r.start <= m_segment) return {r.start, r.end};
    const ColumnCache& c = lineColumns(r.line);
    // Finds the last boundary at or before pos. With boundaries 0, 16, 32, 40, position 16 gives
    // {16, 32}, and the line's end, 40, gives the empty {40, 40}.
    const size_t k = size_t(std::upper_bound(c.pos.begin(), c.pos.end(), pos) - c.pos.begin()) - 1;
    if (k + 1 >= c.pos.size()) return {c.pos.back(), c.pos.back()};
    return {c.pos[k], c.pos[k + 1]};
}

// Row starts as offsets from seg.start, the first being 0. rowEnd gets the segment's length as its
// limit, so rows break at segment ends too, and a row lies within one segment.
const std::vector<quint32>& RowLayout::segmentRows(const Segment& seg) const {
    for (RowCache& c : m_rowCache) {
        if (c.start == seg.start && c.end == seg.end) {
            c.used = ++m_clock;
            return c.rowStarts;
        }
    }
    RowCache& c = evictOne(m_rowCache);
    c.start = seg.start;
    c.end = seg.end;
    c.used = ++m_clock;
    c.rowStarts.push_back(0);
    // This may evict from m_unitCache but leaves m_rowCache alone, so c stays the entry being
    // filled.
    const char16_t* s = unitsOf(seg);
    const qsizetype n = seg.end - seg.start;
    for (qsizetype r = 0;;) {
        r = rowEnd(s, r, n, m_cols);
        if (r >= n) break;
        c.rowStarts.push_back(quint32(r));
    }
    return c.rowStarts;
}

// Start of the row holding pos. With rows at 0, 80 and 160 in a segment of 200, offset 80 gives
// 80, because a row's end belongs to the next row, while offset 200 gives 160, the last row. Both
// paths below must agree on this.
qsizetype RowLayout::rowStartIn(const Segment& seg, qsizetype pos) const {
    if (seg.end - seg.start <= kDirectUnits) {
        const char16_t* s = unitsOf(seg);
        const qsizetype n = seg.end - seg.start;
        const qsizetype at = pos - seg.start;
        qsizetype r = 0;
        while (true) {
            const qsizetype e = rowEnd(s, r, n, m_cols);
            if (e > at || e >= n) return seg.start + r;
            r = e;
        }
    }
    const auto& rows = segmentRows(seg);
    const auto it = std::upper_bound(rows.begin(), rows.end(), quint32(pos - seg.start));
    return seg.start + qsizetype(*std::prev(it));
}

// start must already be a row start inside seg; only the end is worked out here.
Row RowLayout::makeRow(qsizetype line, qsizetype start, const Segment& seg) const {
    const char16_t* s = unitsOf(seg);
    return {line, start, seg.start + rowEnd(s, start - seg.start, seg.end - seg.start, m_cols)};
}

Row RowLayout::rowAt(qsizetype pos) const {
    pos = std::clamp<qsizetype>(pos, 0, m_size);
    const qsizetype line = m_model->lineOf(pos);
    const qsizetype ls = m_model->lineStart(line);
    const qsizetype le = m_model->lineEnd(line);
    if (m_cols <= 0) return {line, ls, le};
    // A position inside the line break counts as the line's end and so falls on its last row.
    pos = std::min(pos, le);
    const Segment seg = segmentAt(line, pos);
    return makeRow(line, rowStartIn(seg, pos), seg);
}

std::optional<Row> RowLayout::nextRow(const Row& r) const {
    // The end of this row is the start of the next, which may open a new segment, so the segment
    // is looked up afresh.
    if (m_cols > 0 && r.end < m_model->lineEnd(r.line))
        return makeRow(r.line, r.end, segmentAt(r.line, r.end));
    if (r.line + 1 >= m_model->lineCount()) return std::nullopt;
    const qsizetype line = r.line + 1;
    const qsizetype ls = m_model->lineStart(line);
    if (m_cols <= 0) return Row{line, ls, m_model->lineEnd(line)};
    return makeRow(line, ls, segmentAt(line, ls));
}

std::optional<Row> RowLayout::prevRow(const Row& r) const {
    if (m_cols > 0 && r.start > m_model->lineStart(r.line)) {
        // The unit before this row belongs to the previous row, possibly in the previous segment.
        const Segment seg = segmentAt(r.line, r.start - 1);
        return makeRow(r.line, rowStartIn(seg, r.start - 1), seg);
    }
    if (r.line == 0) return std::nullopt;
    // The line's end position leads rowAt() to the last row of that line.
    return rowAt(m_model->lineEnd(r.line - 1));
}

// pos and col run in parallel: col[i] is the column at boundary pos[i]. The last pair is the
// line's end and its full width.
const RowLayout::ColumnCache& RowLayout::lineColumns(qsizetype line) const {
    for (ColumnCache& c : m_columnCache) {
        if (c.line == line) {
            c.used = ++m_clock;
            return c;
        }
    }
    ColumnCache& c = evictOne(m_columnCache);
    c.line = line;
    c.used = ++m_clock;
    const qsizetype le = m_model->lineEnd(line);
    // Each boundary is measured from the one before, so after a shifted one they can differ from
    // those of segmentAt(). Columns must be looked up with these boundaries only.
    c.pos.push_back(m_model->lineStart(line));
    while (c.pos.back() < le)
        c.pos.push_back(std::min(segmentBoundary(c.pos.back() + m_segment), le));
    c.col.assign(c.pos.size(), 0);
    countColumns(c.pos, c.col);
    return c;
}

void RowLayout::countColumns(const std::vector<qsizetype>& pos, std::vector<qint64>& col) const {
    // Parts of the line are counted in parallel as if each started at column 0, then shifted
    // into place. Up to a part's first tab the shift is its true start column; after that tab
    // it is fixed by where the tab really stops, a multiple of 8, so later tabs agree. Each part
    // decodes its own segments: the layout's caches belong to the calling thread.
    const size_t segments = pos.size() - 1;
    const size_t hw = platform::hardwareThreads();
    // 100 segments give 100 / 32 = 3 parts, if there are that many threads; fewer than 64 give
    // one, counted on the calling thread.
    const size_t parts =
        std::clamp<size_t>(segments / kSegmentsPerPart, 1, std::min<size_t>(hw, 32));
    struct Part {
        size_t first = 0;  // segments [first, last)
        size_t last = 0;
        size_t tabSegment = SIZE_MAX;  // segment holding the part's first tab
        qint64 beforeTab = 0;          // relative column where that tab starts
    };
    std::vector<Part> part(parts);
    auto work = [&](size_t k) {
        Part& p = part[k];
        // Multiplying before dividing leaves no gaps: 100 segments in 3 parts split at 33 and 66.
        // A part writes only col[first + 1] to col[last], so the threads share no element.
        p.first = segments * k / parts;
        p.last = segments * (k + 1) / parts;
        std::vector<char16_t> units;
        qint64 rel = 0;
        for (size_t g = p.first; g < p.last; ++g) {
            const qsizetype n = pos[g + 1] - pos[g];
            units.resize(size_t(std::max<qsizetype>(n, 1)));
            m_model->decode(pos[g], pos[g + 1], units.data());
            const char16_t* s = units.data();
            if (p.tabSegment == SIZE_MAX) {
                const char16_t* t = std::find(s, s + n, u'\t');
                if (t != s + n) {
                    p.tabSegment = g;
                    // Counts up to the tab first, to record where it starts, then goes on from the
                    // tab itself.
                    rel = columnAfter(s, 0, t - s, rel);
                    p.beforeTab = rel;
                    rel = columnAfter(s, t - s, n, rel);
                    col[g + 1] = rel;
                    continue;
                }
            }
            rel = columnAfter(s, 0, n, rel);
            col[g + 1] = rel;
        }
    };
    if (parts == 1) {
        work(0);
        return;
    }
    platform::runChunks(parts, work);
    // Must run in order: the part before has just put col[p.first] right. With entry 5 and a first
    // tab at relative column 6, the tab was counted to 8 but really runs from 11 to 16, so columns
    // after it shift by 8 and those before it by 5.
    for (const Part& p : part) {
        const qint64 entry = col[p.first];
        const qint64 shiftAfterTab =
            p.tabSegment == SIZE_MAX ? 0 : tabStop(entry + p.beforeTab) - tabStop(p.beforeTab);
        for (size_t g = p.first; g < p.last; ++g)
            col[g + 1] += g < p.tabSegment ? entry : shiftAfterTab;
    }
}

qint64 RowLayout::rowCells(const Row& r) const {
    if (m_cols > 0 || r.end - r.start <= m_segment) {
        const Segment seg = segmentOfRow(r, r.start);
        return columnAfter(unitsOf(seg), r.start - seg.start, r.end - seg.start);
    }
    return lineColumns(r.line).col.back();
}

qint64 RowLayout::columnOf(const Row& r, qsizetype pos) const {
    pos = std::clamp(pos, r.start, r.end);
    if (m_cols > 0 || r.end - r.start <= m_segment) {
        const Segment seg = segmentOfRow(r, r.start);
        return columnAfter(unitsOf(seg), r.start - seg.start, pos - seg.start);
    }
    const ColumnCache& c = lineColumns(r.line);
    const size_t k = size_t(std::upper_bound(c.pos.begin(), c.pos.end(), pos) - c.pos.begin()) - 1;
    // Also covers the line's end, where k is the last index and there is no pos[k + 1].
    if (pos == c.pos[k]) return c.col[k];
    const Segment seg{c.pos[k], c.pos[k + 1]};
    return columnAfter(unitsOf(seg), 0, pos - seg.start, c.col[k]);
}

qsizetype RowLayout::charAtColumn(const Row& r, qint64 col, qint64* charCol) const {
    if (m_cols > 0 || r.end - r.start <= m_segment) {
        const Segment seg = segmentOfRow(r, r.start);
        return seg.start + pelora::qt::charAtColumn(unitsOf(seg), r.start - seg.start,
                                                    r.end - seg.start, 0, col, charCol);
    }
    const ColumnCache& c = lineColumns(r.line);
    size_t k = size_t(std::upper_bound(c.col.begin(), c.col.end(), col) - c.col.begin());
    // A column before the first entry uses the first segment; one at or past the line's width
    // falls through to the row's end.
    k = k == 0 ? 0 : k - 1;
    if (k + 1 >= c.pos.size()) {
        *charCol = c.col.back();
        return r.end;
    }
    // The character reaching past col lies in this stretch: the next one starts past col.
    const Segment seg{c.pos[k], c.pos[k + 1]};
    return seg.start +
           pelora::qt::charAtColumn(unitsOf(seg), 0, seg.end - seg.start, c.col[k], col, charCol);
}

qsizetype RowLayout::positionNear(const Row& r, double col) const {
    // Written as a negation so that NaN, too, gives the row's start.
    if (!(col > 0)) return r.start;
    qint64 c0 = 0;
    // The cap lies below the largest qint64, so a huge or infinite column converts without
    // overflow.
    const qsizetype p = charAtColumn(r, qint64(std::min(std::floor(col), 9e18)), &c0);
    if (p >= r.end) return r.end;
    // Two units are enough to hold a surrogate pair whole.
    const QString around = units(p, std::min(p + 2, r.end));
    int n = 1;
    const int w =
        advanceAt(reinterpret_cast<const char16_t*>(around.constData()), 0, around.size(), c0, &n);
    // The nearer edge wins: for a full-width character at column 4 the middle is 5, so 4.9 gives
    // its start and 5.0 the position after it.
    return col < double(c0) + w / 2.0 ? p : p + n;
}

}  // namespace pelora::qt
