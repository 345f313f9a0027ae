#pragma once

// How characters sit on the text view's cell grid: one cell for half-width characters, two for
// full-width ones, tabs to the next multiple of kTabCells. Qt Core only.

#include <QtGlobal>
#include <cstdint>

namespace pelora::qt {

inline constexpr int kTabCells = 8;

// Cells one code point takes: 2 for East Asian Wide and Fullwidth characters and for the
// ambiguous-width characters that Japanese fonts draw full-width (Greek, Cyrillic and the
// symbols of the CP932 double-byte set), 1 for everything else, halfwidth katakana included.
int cellsOf(char32_t c);

// Per UTF-16 unit: its cells (1 or 2) for units that are a whole character, or kUnitSpecial
// set for a TAB (kUnitTab) and a high surrogate (kUnitHighSurrogate; one cell when alone).
// A lone low surrogate counts one cell.
inline constexpr std::uint8_t kUnitSpecial = 0x80;
inline constexpr std::uint8_t kUnitTab = 0x80;
inline constexpr std::uint8_t kUnitHighSurrogate = 0x81;
const std::uint8_t* unitCellTable();

// Characters drawn as a visible one-cell box instead of a glyph: C0 controls except TAB, and DEL.
constexpr bool isControlChar(char32_t c) { return (c < 0x20 && c != u'\t') || c == 0x7F; }

constexpr bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u < 0xDC00; }
constexpr bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u < 0xE000; }

// The code point starting at s[i] (i < end); a lone surrogate stands for itself. Sets *units to
// the UTF-16 units it takes (1 or 2).
inline char32_t codePointAt(const char16_t* s, qsizetype i, qsizetype end, int* units) {
    const char16_t u = s[i];
    if (isHighSurrogate(u) && i + 1 < end && isLowSurrogate(s[i + 1])) {
        *units = 2;
        return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
    }
    *units = 1;
    return u;
}

// The column a tab that starts at column col ends at.
constexpr qint64 tabStop(qint64 col) { return (col / kTabCells + 1) * kTabCells; }

}  // namespace pelora::qt
