#include "qt/textview/wrap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qt/textview/cells.h"

namespace pelora::qt {

namespace {

constexpr int kBlock = 16;

// Cells of the kBlock units at p when none of them is special, else -1. Branch-free, so that
// text mixing scripts at random (binary files) costs no more than plain ASCII.
inline int blockCells(const std::uint8_t* table, const char16_t* p) {
    unsigned sum = 0;
    unsigned flags = 0;
    for (int k = 0; k < kBlock; ++k) {
        const unsigned v = table[p[k]];
        sum += v;
        flags |= v;
    }
    return (flags & kUnitSpecial) ? -1 : int(sum);
}

inline int advanceWith(const std::uint8_t* table, const char16_t* s, qsizetype i, qsizetype end,
                       qint64 col, int* units) {
    const std::uint8_t v = table[s[i]];
    *units = 1;
    if (!(v & kUnitSpecial)) return v;
    if (v == kUnitTab) return int(tabStop(col) - col);
    return cellsOf(codePointAt(s, i, end, units));
}

struct Walk {
    qsizetype end;  // the first character not taken
    qint64 col;     // the column after the characters taken
};

constexpr qint64 kNoLimit = std::numeric_limits<qint64>::max() / 2;

enum class TakeFirst { No, Yes };

// The one walk over cells: from column startCol, take characters of [from, end) until the next
// would pass column `limit` (a row's first with TakeFirst::Yes always goes, so a character wider
// than the row still gets one). Blocks of plain units go at once while they cannot reach limit.
inline Walk walk(const char16_t* s, qsizetype from, qsizetype end, qint64 startCol, qint64 limit,
                 TakeFirst takeFirst) {
    const std::uint8_t* table = unitCellTable();
    qint64 col = startCol;
    qsizetype i = from;
    qsizetype slowUntil = from;  // after a block with a special unit, go unit by unit past it
    while (i < end) {
        if (i >= slowUntil && limit - col >= 2 * kBlock && end - i >= kBlock) {
            const int b = blockCells(table, s + i);
            if (b >= 0) {
                col += b;
                i += kBlock;
                continue;
            }
            slowUntil = i + kBlock;
        }
        int units = 1;
        const int w = advanceWith(table, s, i, end, col, &units);
        if (col + w > limit && !(takeFirst == TakeFirst::Yes && i == from)) break;
        col += w;
        i += units;
    }
    return {i, col};
}

}  // namespace

int wrapColumns(double cellWidth, double wrapWidth) {
    if (!(wrapWidth > 0) || !(cellWidth > 0)) return 0;
    // A tiny tolerance so that a width of exactly n cells holds n cells despite rounding.
    const double cols = std::floor(wrapWidth / cellWidth + 1e-9);
    return int(std::clamp(cols, 1.0, 1e9));
}

int advanceAt(const char16_t* s, qsizetype i, qsizetype end, qint64 col, int* units) {
    return advanceWith(unitCellTable(), s, i, end, col, units);
}

qsizetype rowEnd(const char16_t* s, qsizetype from, qsizetype end, int maxCols, qint64* cells) {
    if (maxCols <= 0) {
        if (cells) *cells = columnAfter(s, from, end);
        return end;
    }
    const Walk w = walk(s, from, end, 0, maxCols, TakeFirst::Yes);
    if (cells) *cells = w.col;
    return w.end;
}

qint64 columnAfter(const char16_t* s, qsizetype from, qsizetype to, qint64 startCol) {
    return walk(s, from, to, startCol, kNoLimit, TakeFirst::No).col;
}

qsizetype charAtColumn(const char16_t* s, qsizetype from, qsizetype end, qint64 startCol,
                       qint64 col, qint64* charCol) {
    const Walk w = walk(s, from, end, startCol, col, TakeFirst::No);
    *charCol = w.col;
    return w.end;
}

std::vector<qsizetype> wrapRowStarts(QStringView line, double cellWidth, double wrapWidth) {
    const auto* s = reinterpret_cast<const char16_t*>(line.data());
    const qsizetype n = line.size();
    const int cols = wrapColumns(cellWidth, wrapWidth);
    std::vector<qsizetype> starts{0};
    qsizetype i = 0;
    while (true) {
        i = rowEnd(s, i, n, cols);
        if (i >= n) break;
        starts.push_back(i);
    }
    return starts;
}

}  // namespace pelora::qt
