#pragma once

// Where each line of a text starts. CR LF, CR and LF each end a line; the text after the last
// break is the last line (empty when the text ends with a break), so an empty text has one
// empty line. Built with a vectorised scan, in parallel chunks for large texts. Qt Core only.

#include <QtGlobal>

#include <vector>

namespace pelora::qt {

class LineIndex {
public:
    // Indexes data[0, size); data must stay alive and unchanged while the index is used.
    // chunks: how many parallel parts to scan (0: chosen from the size and the machine).
    void build(const char16_t* data, qsizetype size, int chunks = 0);

    qsizetype lineCount() const { return m_wide ? qsizetype(m_starts64.size()) : qsizetype(m_starts32.size()); }
    qsizetype lineStart(qsizetype line) const { return m_wide ? qsizetype(m_starts64[size_t(line)]) : qsizetype(m_starts32[size_t(line)]); }
    // End of the line's characters, before its terminator.
    qsizetype lineEnd(qsizetype line) const;
    // Start of the next line, or the text's size for the last line.
    qsizetype lineNext(qsizetype line) const { return line + 1 < lineCount() ? lineStart(line + 1) : m_size; }
    // The line holding pos (pos in [0, size]; a position on a terminator belongs to its line).
    qsizetype lineOf(qsizetype pos) const;

    static int defaultChunks(qsizetype size);

private:
    const char16_t* m_data = nullptr;
    qsizetype m_size = 0;
    bool m_wide = false;  // positions past 32 bits
    std::vector<quint32> m_starts32{0};
    std::vector<qint64> m_starts64;
};

}  // namespace pelora::qt
