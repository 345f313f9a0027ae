/*
 * Finds where each line of a UTF-16 text starts, so that lines and positions can be turned into
 * each other. build() scans the text, in parallel chunks when it is large, and stores the sorted
 * starts in 32 or 64 bits; lineEnd() and lineOf() read them. The text is not copied, so it must
 * stay unchanged in memory while the index is used.
 */
#include "shell/qt/textview/line_index.h"
#include "shell/platform/parallel/parallel.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelora::qt {

namespace {

// Appends p + 1 for every position p in [from, to) that ends a line. A CR ends a line unless an
// LF follows it (then the LF does); the look-ahead may read past `to`, never past `size`.
template <typename T>
void scanBreaks(const char16_t* d, qsizetype from, qsizetype to, qsizetype size, std::vector<T>& out)
{
    // In "a\r\nb\rc" the CR at 1 is skipped, the LF at 2 gives 3 and the CR at 4 gives 5.
    auto hit = [&](qsizetype p) {
        if (d[p] == u'\n' || p + 1 >= size || d[p + 1] != u'\n')
            out.push_back(T(p + 1));
    };
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi16(u'\n');
    const __m128i cr = _mm_set1_epi16(u'\r');
    for (; i + 8 <= to; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, lf), _mm_cmpeq_epi16(v, cr))));
        while (mask) {
            // A hit in unit 3 sets bits 6 and 7: the lowest is 6, half of it is the unit, and both
            // bits are cleared.
            const int bit = __builtin_ctz(mask);
            hit(i + bit / 2);
            mask &= ~(3u << bit);  // each unit sets two mask bits
        }
    }
#endif
    for (; i < to; ++i) {
        if (d[i] == u'\n' || d[i] == u'\r')
            hit(i);
    }
}

template <typename T>
void buildStarts(const char16_t* d, qsizetype size, int chunks, std::vector<T>& starts)
{
    // The first line starts at 0 even in an empty text, so there is always one line.
    starts.assign(1, T(0));
    if (chunks <= 1) {
        starts.reserve(size_t(size / 48 + 16));
        scanBreaks(d, 0, size, size, starts);
        return;
    }
    std::vector<std::vector<T>> parts(static_cast<size_t>(chunks));
    auto work = [&](int k) {
        // Chunks meet without gaps: 10 units in 3 chunks give 0-3, 3-6 and 6-10. Joining the parts
        // in order keeps the starts sorted.
        const qsizetype from = size * k / chunks;
        const qsizetype to = size * (k + 1) / chunks;
        parts[size_t(k)].reserve(size_t((to - from) / 48 + 16));
        scanBreaks(d, from, to, size, parts[size_t(k)]);
    };
    platform::runChunks(size_t(chunks), [&](size_t k) { work(int(k)); });
    size_t total = 1;
    for (const auto& p : parts)
        total += p.size();
    starts.reserve(total);
    for (const auto& p : parts)
        starts.insert(starts.end(), p.begin(), p.end());
}

}  // namespace

int LineIndex::defaultChunks(qsizetype size)
{
    constexpr qsizetype kMinChunk = qsizetype(1) << 19;
    if (size < 2 * kMinChunk)
        return 1;
    const int hw = int(platform::hardwareThreads());
    // 3,000,000 units on 8 threads give 5 chunks.
    return int(std::min<qsizetype>({qsizetype(hw), size / kMinChunk, qsizetype(32)}));
}

void LineIndex::build(const char16_t* data, qsizetype size, int chunks)
{
    m_data = data;
    m_size = size;
    if (chunks <= 0)
        chunks = defaultChunks(size);
    chunks = int(std::clamp<qsizetype>(chunks, 1, std::max<qsizetype>(size, 1)));
    // A start can equal the size, when the text ends in a break, so the size itself must fit the
    // type.
    m_wide = size >= qsizetype(0xFFFFFFFFu);
    if (m_wide) {
        m_starts32.clear();
        m_starts32.shrink_to_fit();
        buildStarts(data, size, chunks, m_starts64);
    } else {
        m_starts64.clear();
        m_starts64.shrink_to_fit();
        buildStarts(data, size, chunks, m_starts32);
    }
}

qsizetype LineIndex::lineEnd(qsizetype line) const
{
    if (line + 1 >= lineCount())
        return m_size;
    qsizetype e = lineStart(line + 1) - 1;  // the break's last unit
    // The break is left out, both units of a CR LF. The check against the line's start keeps an
    // empty line from reading into the one before.
    if (m_data[e] == u'\n' && e > lineStart(line) && m_data[e - 1] == u'\r')
        --e;
    return e;
}

qsizetype LineIndex::lineOf(qsizetype pos) const
{
    auto find = [pos](const auto& v) {
        using T = typename std::decay_t<decltype(v)>::value_type;
        const auto it = std::upper_bound(v.begin(), v.end(), T(std::max<qsizetype>(pos, 0)));
        return qsizetype(it - v.begin()) - 1;
    };
    return m_wide ? find(m_starts64) : find(m_starts32);
}

}  // namespace pelora::qt
