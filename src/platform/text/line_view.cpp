// The text model's second kind: a view of some of another model's lines, read through that
// model's index and bytes; and the builder that adds its lines.
#include "platform/text/line_view.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "platform/text/text_model.h"
#include "platform/threads/parallel.h"

namespace pelora::text {
namespace {

using detail::kBlocksPerChunk;
using detail::kViewStride;
using detail::ViewBlock;
using detail::ViewChunk;

constexpr std::size_t kLinesPerChunk = kViewStride * kBlocksPerChunk;
// Ranges this long are decoded on several threads, in pieces short enough that each piece's
// reads of the source stay on the thread that decodes it.
constexpr qsizetype kParallelUnits = qsizetype(1) << 20;
constexpr unsigned kMostThreads = 8;

}  // namespace

// A block's lines as the view reads them: where each starts in the view and in the source, and
// its units without its end; starts[count] is where the next block begins.
struct TextModel::ViewLines {
    std::uint64_t model = 0;
    std::size_t block = 0;
    std::size_t count = 0;
    qsizetype start[kViewStride + 1] = {};
    qsizetype source[kViewStride] = {};
    qsizetype length[kViewStride] = {};
};

const TextModel::ViewLines& TextModel::viewLines(std::size_t block) const {
    // A paint, a move or a run of decoding asks for a few blocks close together.
    constexpr std::size_t kKept = 4;
    thread_local ViewLines kept[kKept];
    thread_local std::size_t next = 0;
    for (const ViewLines& k : kept)
        if (k.model == m_id && k.block == block) return k;
    ViewLines& k = kept[next];
    next = (next + 1) % kKept;
    const detail::LineView& v = *m_view;
    const TextModel& src = *v.source;
    const ViewBlock& b = v.block(block);
    k.model = 0;  // not valid while it is filled
    k.block = block;
    k.count = std::min<std::size_t>(kViewStride, std::size_t(v.lines) - block * kViewStride);
    auto units = qsizetype(b.unitsBefore);
    for (std::size_t j = 0; j < k.count; ++j) {
        const auto line = qsizetype(b.firstLine + b.delta[j]);
        const qsizetype s = src.lineStart(line);
        k.start[j] = units;
        k.source[j] = s;
        k.length[j] = src.lineEnd(line) - s;
        units += src.lineNext(line) - s;
    }
    k.start[k.count] = units;
    k.model = m_id;
    return k;
}

qsizetype TextModel::sourceLine(qsizetype line) const {
    if (!m_view) return line;
    const detail::LineView& v = *m_view;
    line = std::clamp<qsizetype>(line, 0, v.lines - 1);
    const ViewBlock& b = v.block(std::size_t(line) / kViewStride);
    return qsizetype(b.firstLine + b.delta[std::size_t(line) % kViewStride]);
}

qsizetype TextModel::viewLineStart(qsizetype line) const {
    line = std::clamp<qsizetype>(line, 0, m_lineCount - 1);
    return viewLines(std::size_t(line) / kViewStride).start[std::size_t(line) % kViewStride];
}

qsizetype TextModel::viewLineEnd(qsizetype line) const {
    line = std::clamp<qsizetype>(line, 0, m_lineCount - 1);
    const ViewLines& k = viewLines(std::size_t(line) / kViewStride);
    const std::size_t j = std::size_t(line) % kViewStride;
    return k.start[j] + k.length[j];
}

qsizetype TextModel::viewLineOf(qsizetype pos) const {
    pos = std::clamp<qsizetype>(pos, 0, m_units);
    const detail::LineView& v = *m_view;
    // The last block that starts at or before pos, then the last of its lines that does.
    std::size_t lo = 1, hi = v.blockCount();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (qsizetype(v.block(mid).unitsBefore) <= pos)
            lo = mid + 1;
        else
            hi = mid;
    }
    const std::size_t b = lo - 1;
    const ViewLines& k = viewLines(b);
    const auto at = std::upper_bound(k.start, k.start + k.count, pos);
    return qsizetype(b * kViewStride) + qsizetype(at - k.start) - 1;
}

void TextModel::decodeOnFrom(qsizetype from, qsizetype to, char16_t* out, Cursor& cursor) const {
    // Nearer than this, walking on from the cursor costs less than a block's walk.
    constexpr auto kNear = qsizetype(kBlockBytes / 2);
    Position a;
    if (cursor.unit >= 0 && from >= cursor.unit && from - cursor.unit <= kNear) {
        std::uint64_t taken = 0;
        a.byte =
            m_encoding->walkUnits(m_bytes, cursor.byte, std::uint64_t(from - cursor.unit), &taken);
        a.unitsBefore = from - cursor.unit - qsizetype(taken);
    } else {
        a = positionOfUnit(from);
    }
    std::uint64_t taken = 0;
    const std::size_t end =
        a.unitsBefore == 0
            ? m_encoding->walkUnits(m_bytes, a.byte, std::uint64_t(to - from), &taken)
            : 0;
    if (a.unitsBefore != 0 || qsizetype(taken) != to - from) {
        // A character cut by either end: decode() sees to it.
        decode(from, to, out);
        cursor.unit = -1;
        return;
    }
    decodeBytes(a.byte, end, to - from, out);
    cursor = {end, to};
}

void TextModel::viewDecodeSerial(qsizetype from, qsizetype to, char16_t* out) const {
    const TextModel& src = *m_view->source;
    // Lines next to each other in the source are one range there too: decoded in one go.
    qsizetype runFrom = 0, runTo = 0;
    char16_t* runOut = out;
    Cursor cursor;
    auto flush = [&] {
        if (runTo <= runFrom) return;
        if (src.m_view)
            src.decode(runFrom, runTo, runOut);
        else
            src.decodeOnFrom(runFrom, runTo, runOut, cursor);
    };
    qsizetype line = viewLineOf(from);
    for (qsizetype at = from; at < to; ++line) {
        const ViewLines& k = viewLines(std::size_t(line) / kViewStride);
        const std::size_t j = std::size_t(line) % kViewStride;
        const qsizetype end = std::min(to, k.start[j + 1]);
        if (end <= at) continue;  // an empty line
        const qsizetype a = k.source[j] + (at - k.start[j]);
        const qsizetype b = a + (end - at);
        if (a != runTo) {
            flush();
            runFrom = a;
            runOut = out + (at - from);
        }
        runTo = b;
        at = end;
    }
    flush();
}

void TextModel::viewDecode(qsizetype from, qsizetype to, char16_t* out) const {
    if (to - from < 2 * kParallelUnits) {
        viewDecodeSerial(from, to, out);
        return;
    }
    // Cut at blocks' starts, whose units are known without reading the source.
    const detail::LineView& v = *m_view;
    std::vector<qsizetype> cuts{from};
    const std::size_t blocks = v.blockCount();
    for (qsizetype want = from + kParallelUnits; want < to; want += kParallelUnits) {
        const std::size_t b = std::size_t(viewLineOf(want)) / kViewStride;
        const qsizetype at = b < blocks ? qsizetype(v.block(b).unitsBefore) : to;
        if (at > cuts.back() && at < to) cuts.push_back(at);
    }
    cuts.push_back(to);
    platform::runChunks(
        cuts.size() - 1,
        [&](std::size_t i) { viewDecodeSerial(cuts[i], cuts[i + 1], out + (cuts[i] - from)); },
        std::max(1u, std::min(kMostThreads, platform::hardwareThreads())));
}

LineViewBuilder::LineViewBuilder(std::shared_ptr<const TextModel> source)
    : m_source(std::move(source)), m_store(std::make_shared<detail::LineStore>()) {}

LineViewBuilder::~LineViewBuilder() = default;
LineViewBuilder::LineViewBuilder(LineViewBuilder&&) noexcept = default;
LineViewBuilder& LineViewBuilder::operator=(LineViewBuilder&&) noexcept = default;

std::pair<qsizetype, qsizetype> LineViewBuilder::lengthOf(qsizetype line) const {
    const qsizetype s = m_source->lineStart(line);
    const qsizetype next = m_source->lineNext(line);
    return {next - s, next - m_source->lineEnd(line)};
}

qsizetype LineViewBuilder::line(qsizetype i) const {
    const ViewBlock& b = m_store->chunks[std::size_t(i) / kLinesPerChunk]
                             ->blocks[std::size_t(i) % kLinesPerChunk / kViewStride];
    return qsizetype(b.firstLine + b.delta[std::size_t(i) % kViewStride]);
}

void LineViewBuilder::add(qsizetype line) {
    detail::LineStore& s = *m_store;
    const auto i = std::size_t(m_lines);
    const std::size_t c = i / kLinesPerChunk;
    if (c == s.chunks.size()) {
        // A chunk is set aside untouched: its pages cost memory only as lines are written.
        s.chunks.push_back(std::unique_ptr<ViewChunk>(new ViewChunk));
        if (!s.table || s.table->capacity == c) {
            auto table = std::make_shared<detail::ChunkTable>();
            table->capacity = std::max<std::size_t>(4, c * 2);
            table->entries.reset(new ViewChunk*[table->capacity]);
            for (std::size_t k = 0; k < c; ++k) table->entries[k] = s.table->entries[k];
            s.table = std::move(table);
        }
        // Past every slot a view reads.
        s.table->entries[c] = s.chunks.back().get();
    }
    ViewBlock& b = s.chunks[c]->blocks[i % kLinesPerChunk / kViewStride];
    if (i % kViewStride == 0) {
        b.firstLine = std::uint64_t(line);
        b.unitsBefore = std::uint64_t(m_units);
    }
    const std::uint64_t delta = std::uint64_t(line) - b.firstLine;
    if (delta > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("lines too far apart for a view");
    b.delta[i % kViewStride] = std::uint32_t(delta);
    const auto [units, end] = lengthOf(line);
    m_units += units;
    m_lastEnd = end;
    ++m_lines;
}

void LineViewBuilder::truncate(qsizetype count) {
    if (count >= m_lines) return;
    count = std::max<qsizetype>(count, 0);
    // The views made so far may read the lines dropped: the lines kept are added again in a
    // store of their own rather than written over.
    LineViewBuilder fresh(m_source);
    for (qsizetype i = 0; i < count; ++i) fresh.add(line(i));
    *this = std::move(fresh);
}

void LineViewBuilder::sourceGrown(std::shared_ptr<const TextModel> grown) {
    const qsizetype oldLast = m_source->lineCount() - 1;
    const bool lastGrew = m_lines > 0 && line(m_lines - 1) == oldLast;
    if (lastGrew) m_units -= lengthOf(oldLast).first;
    m_source = std::move(grown);
    if (lastGrew) {
        const auto [units, end] = lengthOf(oldLast);
        m_units += units;
        m_lastEnd = end;
    }
}

std::uint64_t TextModel::memoryHeld() const {
    if (!m_view) {
        std::uint64_t n = sizeof(TextModel) + std::uint64_t(m_string.size()) * 2 +
                          m_blocks.size() * sizeof(std::uint64_t) + m_parts.size() * sizeof(Part);
        if (m_string.isNull()) n += m_bytes.size;
        for (const Part& p : m_parts) n += p.starts.size() * sizeof(quint32);
        return n;
    }
    const detail::LineView& v = *m_view;
    return sizeof(TextModel) + sizeof(detail::LineView) + v.chunks * sizeof(ViewChunk) +
           v.table->capacity * sizeof(ViewChunk*);
}

std::shared_ptr<const TextModel> LineViewBuilder::view() const {
    if (m_lines == 0) return nullptr;
    auto v = std::make_shared<detail::LineView>();
    v->source = m_source;
    v->store = m_store;
    v->table = m_store->table;
    v->lines = m_lines;
    v->chunks = m_store->chunks.size();
    std::shared_ptr<TextModel> m(new TextModel);
    m->m_encoding = &m_source->encoding();
    m->m_units = m_units - m_lastEnd;
    m->m_lineCount = m_lines;
    m->m_view = std::move(v);
    return m;
}

}  // namespace pelora::text
