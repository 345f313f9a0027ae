#pragma once

// Rows of a line on the cell grid. A row starts at column 0 (a tab's stop counts from the row's
// start) and holds as many whole characters as fit in the wrap width; a character that does not
// fit starts the next row, and a character wider than the whole width still gets a row of its
// own. Qt Core only.

#include <QStringView>
#include <QtGlobal>
#include <vector>

namespace pelora::qt {

// Whole cells of cellWidth pixels that fit in wrapWidth pixels; 0 when wrapWidth <= 0 (no wrap).
int wrapColumns(double cellWidth, double wrapWidth);

// Cells the character at s[i] takes when it starts at column col; sets *units (1 or 2).
int advanceAt(const char16_t* s, qsizetype i, qsizetype end, qint64 col, int* units);

// End (exclusive) of the row that starts at `from` in a line ending at `end`; maxCols <= 0: no
// limit. Takes at least one character when from < end. Sets *cells to the row's width if given.
qsizetype rowEnd(const char16_t* s, qsizetype from, qsizetype end, int maxCols,
                 qint64* cells = nullptr);

// The column after the characters [from, to), starting at column startCol.
qint64 columnAfter(const char16_t* s, qsizetype from, qsizetype to, qint64 startCol = 0);

// The first character in [from, end) whose cells reach past column `col` (counting from startCol
// at `from`); sets *charCol to its starting column. Returns end (and the end column) when none.
qsizetype charAtColumn(const char16_t* s, qsizetype from, qsizetype end, qint64 startCol,
                       qint64 col, qint64* charCol);

// Row starts of one line (offsets into line; the first is 0), wrapping at wrapWidth pixels with
// cells of cellWidth pixels. An empty line has one row.
std::vector<qsizetype> wrapRowStarts(QStringView line, double cellWidth, double wrapWidth);

}  // namespace pelora::qt
