// The text area's lines (the text model's index of text made in memory), wrapping and row
// layout: lines and rows cover the text exactly, parallel and serial scans agree, no row is wider
// than the wrap width (but for a single character wider than it), and the row layout's walk,
// lookups and columns agree with a plain character-by-character count.
//
// Input: four parameter bytes, then the text, one unit per byte below 0x80, the unit from the next
// two bytes (little-endian) after a byte in 0x80..0xBF, and an interesting unit from a table
// (breaks, tabs, wide and halfwidth characters, surrogates, controls) for a byte of 0xC0 or more.
//
// The whole-input cross-checks (the index in three part counts, every line's wrap, the unwrapped
// layout beside the wrapped one, lookups on about 8 rows) run on one input in 8, picked by a hash
// of its bytes; the others check the index in the picked part count, the wrap of about 8 lines
// and lookups on about 2 rows.

#include <QString>
#include <QStringView>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "check.h"
#include "platform/text/text.h"
#include "qt/textview/cells.h"
#include "qt/textview/row_layout.h"
#include "qt/textview/wrap.h"

namespace {

using namespace pelora::qt;
using pelora::text::Text;
using pelora::text::TextModel;

constexpr char16_t kPicks[64] = {
    u'\r',  u'\n',  u'\t',  u' ',   0x3042, 0x6F22, 0x3000, 0xFF71,  // あ 漢, ideographic space, ｱ
    0xFF21, 0xFF60, 0xFF61, 0xFFE0, 0xFFE6, 0xFFE7, 0x00A5, 0x00A4,  // fullwidth edges, ¥ ¤
    0x0391, 0x03A9, 0x0410, 0x2010, 0x2500, 0x25A0, 0x1100, 0x1160,  // CP932 symbols, jamo
    0xAC00, 0xD7A3, 0xF900, 0xFE30, 0x0300, 0xFEFF, 0x2028, 0x0085,  // hangul, combining, BOM
    0xD83D, 0xDE00, 0xD840, 0xDC00, 0xD800, 0xDBFF, 0xDFFF, 0xDC80,  // surrogates, paired or not
    0xFFFD, 0x0000, 0x001B, 0x007F, u'\r',  u'\n',  u'\t',  u'\t',
    u'a',   u'.',   0x30A2, 0x4E00, 0x9FFF, 0xA4C6, 0xA4C7, 0x2E80,  // ア, CJK edges
    0x303E, 0x303F, 0x3041, 0x3247, 0x3248, 0x3250, 0x4DBF, 0xFF5E,
};

std::u16string textOf(const std::uint8_t* p, std::size_t n) {
    std::u16string s;
    s.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = p[i];
        if (b < 0x80) {
            s.push_back(char16_t(b));
        } else if (b < 0xC0) {
            if (i + 2 >= n) {
                break;
            }
            s.push_back(char16_t(p[i + 1] | p[i + 2] << 8));
            i += 2;
        } else {
            s.push_back(kPicks[b - 0xC0]);
        }
    }
    return s;
}

bool isBreak(char16_t u) { return u == u'\r' || u == u'\n'; }

// Whether pos is a character boundary: not between the halves of a surrogate pair.
bool isBoundary(const char16_t* s, qsizetype pos, qsizetype size) {
    return pos <= 0 || pos >= size || !(isHighSurrogate(s[pos - 1]) && isLowSurrogate(s[pos]));
}

// Cells of one character at column col, counted the plain way.
int widthAt(const char16_t* s, qsizetype i, qsizetype end, qint64 col, int* units) {
    const char32_t c = codePointAt(s, i, end, units);
    return c == U'\t' ? int(tabStop(col) - col) : cellsOf(c);
}

qint64 cellsOfRange(const char16_t* s, qsizetype from, qsizetype to, qint64 col = 0) {
    for (qsizetype i = from; i < to;) {
        int units = 1;
        col += widthAt(s, i, to, col, &units);
        i += units;
    }
    return col;
}

// Whether [from, to) is exactly one character.
bool isOneCharacter(const char16_t* s, qsizetype from, qsizetype to) {
    if (to <= from) {
        return false;
    }
    int units = 1;
    codePointAt(s, from, to, &units);
    return from + units == to;
}

struct Line {
    qsizetype start;
    qsizetype end;
    qsizetype next;
};

// Lines by a plain scan: CR LF, CR and LF each end one.
std::vector<Line> scanLines(const std::u16string& t) {
    std::vector<Line> lines;
    qsizetype start = 0;
    const auto n = qsizetype(t.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (!isBreak(t[size_t(i)])) {
            continue;
        }
        const qsizetype end = i;
        if (t[size_t(i)] == u'\r' && i + 1 < n && t[size_t(i) + 1] == u'\n') {
            ++i;
        }
        lines.push_back({start, end, i + 1});
        start = i + 1;
    }
    lines.push_back({start, n, n});
    return lines;
}

// Every unit as it is: QString::fromUtf16 would drop a leading U+FEFF as a byte-order mark.
QString qs(const std::u16string& t) {
    return QString(reinterpret_cast<const QChar*>(t.data()), qsizetype(t.size()));
}

void checkIndex(const TextModel& index, const std::u16string& t, const std::vector<Line>& lines) {
    const auto n = qsizetype(t.size());
    FUZZ_CHECK(index.lineCount() == qsizetype(lines.size()));
    for (qsizetype k = 0; k < index.lineCount(); ++k) {
        const Line& l = lines[size_t(k)];
        FUZZ_CHECK(index.lineStart(k) == l.start);
        FUZZ_CHECK(index.lineEnd(k) == l.end);
        FUZZ_CHECK(index.lineNext(k) == l.next);
        // The terminator is exactly CR, LF or CR LF, and none is inside the line.
        const std::u16string_view term(t.data() + l.end, size_t(l.next - l.end));
        FUZZ_CHECK(k + 1 == index.lineCount() ? l.next == n && term.empty()
                                              : term == u"\r" || term == u"\n" || term == u"\r\n");
        for (qsizetype i = l.start; i < l.end; ++i) {
            FUZZ_CHECK(!isBreak(t[size_t(i)]));
        }
    }
    // lineOf: a position belongs to the line that holds it; each line's edges (its start, its end,
    // its terminator's last unit) and about 64 positions spread over the text, its end included.
    const qsizetype stride = std::max<qsizetype>(1, n / 64);
    for (qsizetype pos = 0, k = 0; pos <= n; ++pos) {
        while (pos >= lines[size_t(k)].next && size_t(k) + 1 < lines.size()) {
            ++k;
        }
        const Line& l = lines[size_t(k)];
        if (pos % stride == 0 || pos == n || pos == l.start || pos == l.end || pos + 1 == l.next) {
            FUZZ_CHECK(index.lineOf(pos) == k);
        }
    }
}

void checkWrap(const char16_t* s, const Line& l, double cellWidth, double wrapWidth, int cols) {
    const QStringView line(s + l.start, l.end - l.start);
    const std::vector<qsizetype> starts = wrapRowStarts(line, cellWidth, wrapWidth);
    const char16_t* ls = s + l.start;
    const qsizetype len = l.end - l.start;
    FUZZ_CHECK(!starts.empty() && starts[0] == 0);
    if (cols <= 0 || cols >= 1000000000) {  // no wrap or a huge width: one row
        FUZZ_CHECK(starts.size() == 1);
        return;
    }
    for (size_t r = 0; r < starts.size(); ++r) {
        const qsizetype from = starts[r];
        const qsizetype to = r + 1 < starts.size() ? starts[r + 1] : len;
        FUZZ_CHECK(from < to || (len == 0 && from == 0));
        FUZZ_CHECK(isBoundary(ls, from, len));
        const qint64 cells = cellsOfRange(ls, from, to);
        FUZZ_CHECK(cells <= cols || isOneCharacter(ls, from, to));
        qint64 reported = -1;
        FUZZ_CHECK(rowEnd(ls, from, len, cols, &reported) == to);
        FUZZ_CHECK(reported == cells);
        FUZZ_CHECK(columnAfter(ls, from, to) == cells);
        if (to < len) {  // as many whole characters as fit: the next one does not
            int units = 1;
            FUZZ_CHECK(cells + widthAt(ls, to, len, cells, &units) > cols);
        }
    }
}

void checkCharAtColumn(const char16_t* s, qsizetype from, qsizetype end, qint64 col) {
    qint64 charCol = -1;
    const qsizetype at = charAtColumn(s, from, end, 0, col, &charCol);
    FUZZ_CHECK(at >= from && at <= end && isBoundary(s, at, end));
    FUZZ_CHECK(charCol == cellsOfRange(s, from, at));
    if (at < end) {
        int units = 1;
        FUZZ_CHECK(charCol <= col && col < charCol + widthAt(s, at, end, charCol, &units));
    } else {
        FUZZ_CHECK(charCol <= col);
    }
}

void checkRowColumns(const RowLayout& layout, const Row& r, const char16_t* s) {
    const qint64 cells = cellsOfRange(s, r.start, r.end);
    FUZZ_CHECK(layout.rowCells(r) == cells);
    // Columns at about 4 boundaries spread over the row, its end included.
    const qsizetype step = std::max<qsizetype>(1, (r.end - r.start) / 4);
    qint64 col = 0;
    for (qsizetype i = r.start;;) {
        if ((i - r.start) % step == 0 || i == r.end) {
            FUZZ_CHECK(layout.columnOf(r, i) == col);
            qint64 charCol = -1;
            const qsizetype at = layout.charAtColumn(r, col, &charCol);
            FUZZ_CHECK(at == i && charCol == col);
            // A quarter cell into a character (at least one cell wide) is nearest its start.
            FUZZ_CHECK(layout.positionNear(r, double(col) + 0.25) == i);
        }
        if (i >= r.end) {
            break;
        }
        int units = 1;
        col += widthAt(s, i, r.end, col, &units);
        i += units;
    }
    FUZZ_CHECK(col == cells);
}

void checkLayout(const std::u16string& t, const std::vector<Line>& lines, qsizetype segment,
                 int cols, size_t lookups) {
    RowLayout layout(segment);
    layout.setText(Text::fromString(qs(t)));
    layout.setWrapColumns(cols);
    const TextModel& index = layout.index();
    std::vector<Row> rows;
    for (std::optional<Row> r = layout.firstRow(); r; r = layout.nextRow(*r)) {
        rows.push_back(*r);
        FUZZ_CHECK(rows.size() <= t.size() + lines.size());
    }
    FUZZ_CHECK(rows.front().start == 0 && rows.front().line == 0);
    FUZZ_CHECK(rows.back().line + 1 == qsizetype(lines.size()) &&
               rows.back().end == lines.back().end);
    FUZZ_CHECK(layout.lastRow() == rows.back());
    FUZZ_CHECK(!layout.prevRow(rows.front()).has_value());
    // Lookups from a position walk up to a segment, so on many rows only some are looked up:
    // about 8 spread over the text, and the first and last rows of about 8 lines.
    const size_t step = std::max<size_t>(1, rows.size() / lookups);
    const qsizetype lineStep = std::max<qsizetype>(1, qsizetype(lines.size()) / qsizetype(lookups));
    for (size_t k = 0; k < rows.size(); ++k) {
        const Row& r = rows[k];
        const Line& l = lines[size_t(r.line)];
        const bool lookUp =
            k % step == 0 || (r.line % lineStep == 0 && (r.start == l.start || r.end == l.end));
        FUZZ_CHECK(r.start >= l.start && r.end <= l.end);
        FUZZ_CHECK(r.start < r.end || l.start == l.end);
        FUZZ_CHECK(isBoundary(t.data(), r.start, qsizetype(t.size())));
        FUZZ_CHECK(layout.endsLine(r) == (r.end == l.end));
        if (k + 1 < rows.size()) {
            const Row& next = rows[k + 1];
            if (next.line == r.line) {
                FUZZ_CHECK(cols > 0 && next.start == r.end && r.end < l.end);
            } else {
                FUZZ_CHECK(next.line == r.line + 1 && r.end == l.end &&
                           next.start == lines[size_t(next.line)].start);
            }
            FUZZ_CHECK(!lookUp || layout.prevRow(next) == r);
        }
        if (cols > 0) {
            FUZZ_CHECK(cellsOfRange(t.data(), r.start, r.end) <= cols ||
                       isOneCharacter(t.data(), r.start, r.end));
        } else {
            FUZZ_CHECK(r.start == l.start && r.end == l.end);
        }
        if (!lookUp) {
            continue;
        }
        FUZZ_CHECK(layout.rowAt(r.start) == r);
        if (r.end > r.start) {
            FUZZ_CHECK(layout.rowAt(r.end - 1) == r);
        }
        if (r.end == l.end) {  // the line's end and its terminator belong to its last row
            for (qsizetype pos = l.end; pos <= std::max(l.end, l.next - 1); ++pos) {
                FUZZ_CHECK(layout.rowAt(pos) == r);
            }
        }
        checkRowColumns(layout, r, t.data());
    }
    FUZZ_CHECK(index.lineCount() == qsizetype(lines.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    const std::uint8_t widthByte = data[0];
    const std::uint8_t cellByte = data[1];
    const int chunks = 2 + data[2] % 4;
    // Short segments, or ones just past the length walked without the row cache.
    const qsizetype segment = data[3] < 0x80 ? 16 + data[3] : 2040 + (data[3] & 0x7F) * 8;
    const std::u16string t = textOf(data + 4, size - 4);
    const char16_t* s = t.data();
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) {
        h = (h ^ data[i]) * 16777619u;
    }
    const bool thorough = (h >> 29) == 0;

    // Lines: one part, the default, and the picked number of parts (2..5).
    const std::vector<Line> lines = scanLines(t);
    for (int c : {1, 0, chunks}) {
        if (thorough || c == chunks) {
            checkIndex(*TextModel::fromString(qs(t), c), t, lines);
        }
    }

    // Wrap widths: whole cells plus a fraction for ordinary cell widths, and the widths that
    // mean no wrap or a huge width.
    constexpr double kCells[] = {8.0, 7.5, 6.5, 13.0, 1.0, 0.3, 16.25, 9.75};
    const double cellWidth = kCells[cellByte % 8];
    double wrapWidth = 0;
    int expectCols = 0;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    switch (widthByte) {
        case 0:
            wrapWidth = 0;
            break;
        case 1:
            wrapWidth = -5;
            break;
        case 2:
            wrapWidth = std::numeric_limits<double>::quiet_NaN();
            break;
        case 3:
            wrapWidth = kInf;
            expectCols = 1000000000;
            break;
        case 4:
            wrapWidth = 1e15;
            expectCols = 1000000000;
            break;
        default: {
            expectCols = widthByte % 96 + 1;
            wrapWidth = (expectCols + (cellByte >> 4) / 16.0) * cellWidth;
        }
    }
    const int cols = wrapColumns(cellWidth, wrapWidth);
    FUZZ_CHECK(cols == expectCols);
    const size_t wrapStep = thorough ? 1 : std::max<size_t>(1, lines.size() / 8);
    for (size_t k = h % wrapStep; k < lines.size(); k += wrapStep) {
        checkWrap(s, lines[k], cellWidth, wrapWidth, cols);
    }
    // The first line's characters at a few columns.
    for (qint64 col : {qint64(0), qint64(widthByte), qint64(cellByte) * 3}) {
        checkCharAtColumn(s, lines[0].start, lines[0].end, col);
    }

    // The row layout, wrapped and not, with short segments so that long lines have many.
    const int layoutCols = cols >= 1000000000 ? 0 : cols;
    checkLayout(t, lines, segment, layoutCols, thorough ? 8 : 2);
    if (layoutCols > 0 && thorough) {
        checkLayout(t, lines, segment, 0, 8);
    }
    return 0;
}
