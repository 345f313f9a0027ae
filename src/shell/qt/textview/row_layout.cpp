/*
 * Splits a text into display rows and converts between character positions and columns without
 * rereading very long lines from their start. The line index gives the lines. With a wrap width
 * set, each line is cut into segments of bounded length and wrapping starts afresh at each one, so
 * finding the row of a position stays within one segment. Without wrapping a row is a whole line,
 * and a long one has its column cached at each segment boundary. The caches are keyed by positions
 * or line numbers alone, so a changed text needs setText() again. Const queries write to the
 * caches too, so concurrent calls need a lock.
 */
#include "shell/qt/textview/row_layout.h"

#include "shell/platform/parallel/parallel.h"
#include "shell/qt/textview/cells.h"
#include "shell/qt/textview/wrap.h"

#include <algorithm>
#include <cmath>

namespace pelora::qt {

namespace {

constexpr size_t kCacheEntries = 8;
// Segments this short are walked row by row instead of being cached.
constexpr qsizetype kDirectUnits = 2048;
// Lines of at least this many segments per thread have their columns counted in parallel.
constexpr size_t kSegmentsPerPart = 32;

// Returns an empty entry for the caller to fill: a new one while there is room, else the one with
// the smallest use stamp, reset. An older reference still points at an entry, but at another key's
// data once that entry has been evicted.
template <typename Entry>
Entry& evictOne(std::vector<Entry>& cache)
{
    cache.reserve(kCacheEntries);  // entries never move, so references handed out stay valid
    if (cache.size() < kCacheEntries)
        return cache.emplace_back();
    auto it = std::min_element(cache.begin(), cache.end(),
                               [](const Entry& a, const Entry& b) { return a.used < b.used; });
    *it = Entry{};
    return *it;
}

}  // namespace

// With at least 16 units, a boundary moved one unit past a surrogate pair cannot reach the next
// boundary.
RowLayout::RowLayout(qsizetype segmentUnits) : m_segment(std::max<qsizetype>(segmentUnits, 16)) {}

// Keeps the pointer, so data must stay alive and unchanged until the next setText().
void RowLayout::setText(const char16_t* data, qsizetype size, int chunks)
{
    m_data = data;
    m_size = size;
    m_index.build(data, size, chunks);
    clearCaches();
}

// Zero or less turns wrapping off. Only the cached row starts depend on the width; the cached
// columns count from the line's start and stay valid.
void RowLayout::setWrapColumns(int columns)
{
    columns = std::max(columns, 0);
    if (columns == m_cols)
        return;
    m_cols = columns;
    m_rowCache.clear();
}

void RowLayout::clearCaches()
{
    m_rowCache.clear();
    m_columnCache.clear();
}

qsizetype RowLayout::segmentBoundary(qsizetype at) const
{
    // Never between the two halves of a surrogate pair.
    if (at > 0 && at < m_size && isLowSurrogate(m_data[at]) && isHighSurrogate(m_data[at - 1]))
        ++at;
    return at;
}

// Nominal cuts lie at ls + k * m_segment, which makes the segment of pos a division. With segments
// of 16 and ls = 100, pos 116 gives k = 1; if 115 and 116 are a surrogate pair, that cut moves to
// 117, past pos, and the loop steps back to [100, 117). It also steps back when pos is the end of
// a line whose length is a multiple of 16, where segment k would be empty.
RowLayout::Segment RowLayout::segmentAt(qsizetype line, qsizetype pos) const
{
    const qsizetype ls = m_index.lineStart(line);
    const qsizetype le = m_index.lineEnd(line);
    if (le - ls <= m_segment)
        return {ls, le};
    auto startOf = [&](qsizetype k) { return k == 0 ? ls : segmentBoundary(ls + k * m_segment); };
    qsizetype k = (pos - ls) / m_segment;
    qsizetype s = startOf(k);
    while (k > 0 && (s > pos || s >= le))
        s = startOf(--k);
    return {s, std::min(startOf(k + 1), le)};
}

const std::vector<quint32>& RowLayout::segmentRows(const Segment& seg) const
{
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
    // The first row starts at offset 0, so the list is never empty and rowStartIn() can step back
    // from its upper bound.
    c.rowStarts.push_back(0);
    for (qsizetype r = seg.start;;) {
        r = rowEnd(m_data, r, seg.end, m_cols);
        if (r >= seg.end)
            break;
        c.rowStarts.push_back(quint32(r - seg.start));
    }
    return c.rowStarts;
}

// A position where one row ends and the next begins belongs to the next row; the segment's end
// belongs to its last row.
qsizetype RowLayout::rowStartIn(const Segment& seg, qsizetype pos) const
{
    if (seg.end - seg.start <= kDirectUnits) {
        qsizetype r = seg.start;
        while (true) {
            const qsizetype e = rowEnd(m_data, r, seg.end, m_cols);
            if (e > pos || e >= seg.end)
                return r;
            r = e;
        }
    }
    const auto& rows = segmentRows(seg);
    // With row starts {0, 80, 155}, offset 79 gives 0 and offset 80 gives 80.
    const auto it = std::upper_bound(rows.begin(), rows.end(), quint32(pos - seg.start));
    return seg.start + qsizetype(*std::prev(it));
}

Row RowLayout::makeRow(qsizetype line, qsizetype start, const Segment& seg) const
{
    return {line, start, rowEnd(m_data, start, seg.end, m_cols)};
}

Row RowLayout::rowAt(qsizetype pos) const
{
    pos = std::clamp<qsizetype>(pos, 0, m_size);
    const qsizetype line = m_index.lineOf(pos);
    const qsizetype ls = m_index.lineStart(line);
    const qsizetype le = m_index.lineEnd(line);
    if (m_cols <= 0)
        return {line, ls, le};
    // A position on the terminator is taken as the line's end, which lies in the line's last row.
    pos = std::min(pos, le);
    const Segment seg = segmentAt(line, pos);
    return makeRow(line, rowStartIn(seg, pos), seg);
}

std::optional<Row> RowLayout::nextRow(const Row& r) const
{
    // The row's end is the next row's start. Its segment is looked up again because it may be the
    // first position of the following one.
    if (m_cols > 0 && r.end < m_index.lineEnd(r.line))
        return makeRow(r.line, r.end, segmentAt(r.line, r.end));
    if (r.line + 1 >= m_index.lineCount())
        return std::nullopt;
    const qsizetype line = r.line + 1;
    const qsizetype ls = m_index.lineStart(line);
    if (m_cols <= 0)
        return Row{line, ls, m_index.lineEnd(line)};
    return makeRow(line, ls, segmentAt(line, ls));
}

std::optional<Row> RowLayout::prevRow(const Row& r) const
{
    if (m_cols > 0 && r.start > m_index.lineStart(r.line)) {
        // The unit before this row lies in the previous row, possibly in the previous segment.
        const Segment seg = segmentAt(r.line, r.start - 1);
        return makeRow(r.line, rowStartIn(seg, r.start - 1), seg);
    }
    if (r.line == 0)
        return std::nullopt;
    return rowAt(m_index.lineEnd(r.line - 1));
}

// c.pos holds the segment boundaries from the line's start to its end, c.col the column at each.
// An empty line has one boundary, at column 0.
const RowLayout::ColumnCache& RowLayout::lineColumns(qsizetype line) const
{
    for (ColumnCache& c : m_columnCache) {
        if (c.line == line) {
            c.used = ++m_clock;
            return c;
        }
    }
    ColumnCache& c = evictOne(m_columnCache);
    c.line = line;
    c.used = ++m_clock;
    const qsizetype le = m_index.lineEnd(line);
    c.pos.push_back(m_index.lineStart(line));
    while (c.pos.back() < le)
        c.pos.push_back(std::min(segmentBoundary(c.pos.back() + m_segment), le));
    c.col.assign(c.pos.size(), 0);
    countColumns(c.pos, c.col);
    return c;
}

void RowLayout::countColumns(const std::vector<qsizetype>& pos, std::vector<qint64>& col) const
{
    // Parts of the line are counted in parallel as if each started at column 0, then shifted
    // into place. Up to a part's first tab the shift is its true start column; after that tab
    // it is fixed by where the tab really stops, a multiple of 8, so later tabs agree.
    const size_t segments = pos.size() - 1;
    const size_t hw = platform::hardwareThreads();
    // 200 segments allow 6 parts, fewer if the machine has fewer threads.
    const size_t parts = std::clamp<size_t>(segments / kSegmentsPerPart, 1, std::min<size_t>(hw, 32));
    struct Part {
        size_t first = 0;  // segments [first, last)
        size_t last = 0;
        size_t tabSegment = SIZE_MAX;  // segment holding the part's first tab
        qint64 beforeTab = 0;          // relative column where that tab starts
    };
    std::vector<Part> part(parts);
    // Each part writes only col[first + 1] to col[last], so the threads share no element.
    auto work = [&](size_t k) {
        Part& p = part[k];
        p.first = segments * k / parts;
        p.last = segments * (k + 1) / parts;
        qint64 rel = 0;
        for (size_t g = p.first; g < p.last; ++g) {
            const qsizetype a = pos[g];
            const qsizetype b = pos[g + 1];
            if (p.tabSegment == SIZE_MAX) {
                const char16_t* t = std::find(m_data + a, m_data + b, u'\t');
                if (t != m_data + b) {
                    p.tabSegment = g;
                    rel = columnAfter(m_data, a, t - m_data, rel);
                    p.beforeTab = rel;
                    rel = columnAfter(m_data, t - m_data, b, rel);
                    col[g + 1] = rel;
                    continue;
                }
            }
            rel = columnAfter(m_data, a, b, rel);
            col[g + 1] = rel;
        }
    };
    if (parts == 1) {
        work(0);
        return;
    }
    platform::runChunks(parts, work);
    // The parts are joined in order, since col[p.first] is final only after the part before it was
    // shifted. Example: a part enters at column 10 and its first tab starts at relative column 3.
    // Relatively the tab ends at 8, really at 16 (from 13), so what follows shifts by 8, not 10.
    for (const Part& p : part) {
        const qint64 entry = col[p.first];
        const qint64 shiftAfterTab =
            p.tabSegment == SIZE_MAX ? 0 : tabStop(entry + p.beforeTab) - tabStop(p.beforeTab);
        for (size_t g = p.first; g < p.last; ++g)
            col[g + 1] += g < p.tabSegment ? entry : shiftAfterTab;
    }
}

// A wrapped row lies within one segment and is counted directly; a long unwrapped row is the whole
// line, whose width is the last cached column.
qint64 RowLayout::rowCells(const Row& r) const
{
    if (m_cols > 0 || r.end - r.start <= m_segment)
        return columnAfter(m_data, r.start, r.end);
    return lineColumns(r.line).col.back();
}

qint64 RowLayout::columnOf(const Row& r, qsizetype pos) const
{
    pos = std::clamp(pos, r.start, r.end);
    if (m_cols > 0 || r.end - r.start <= m_segment)
        return columnAfter(m_data, r.start, pos);
    const ColumnCache& c = lineColumns(r.line);
    // The last boundary at or before pos, so less than a segment or so is left to count.
    const size_t k = size_t(std::upper_bound(c.pos.begin(), c.pos.end(), pos) - c.pos.begin()) - 1;
    return columnAfter(m_data, c.pos[k], pos, c.col[k]);
}

qsizetype RowLayout::charAtColumn(const Row& r, qint64 col, qint64* charCol) const
{
    if (m_cols > 0 || r.end - r.start <= m_segment)
        return pelora::qt::charAtColumn(m_data, r.start, r.end, 0, col, charCol);
    const ColumnCache& c = lineColumns(r.line);
    size_t k = size_t(std::upper_bound(c.col.begin(), c.col.end(), col) - c.col.begin());
    k = k == 0 ? 0 : k - 1;
    // The column is at or past the line's full width.
    if (k + 1 >= c.pos.size()) {
        *charCol = c.col.back();
        return r.end;
    }
    return pelora::qt::charAtColumn(m_data, c.pos[k], r.end, c.col[k], col, charCol);
}

qsizetype RowLayout::positionNear(const Row& r, double col) const
{
    // Written so that NaN also gives the row's start.
    if (!(col > 0))
        return r.start;
    qint64 c0 = 0;
    // The cap keeps the conversion to qint64 in range for huge or infinite columns.
    const qsizetype p = charAtColumn(r, qint64(std::min(std::floor(col), 9e18)), &c0);
    if (p >= r.end)
        return r.end;
    int units = 1;
    // The nearer edge of the character wins: for a tab covering columns 0 to 8, 3.9 gives the
    // position before it and 4.0 the one after. A surrogate pair is stepped over whole.
    const int w = advanceAt(m_data, p, r.end, c0, &units);
    return col < double(c0) + w / 2.0 ? p : p + units;
}

}  // namespace pelora::qt
