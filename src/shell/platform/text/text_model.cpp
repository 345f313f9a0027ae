#include "shell/platform/text/text_model.h"

#include "shell/platform/parallel/parallel.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace pelora::text {
namespace {

// A part never spans more units than its 31-bit line starts can hold.
constexpr std::size_t kMaxPartBytes = std::size_t(1) << 30;
constexpr std::size_t kMinPartBytes = std::size_t(1) << 20;
// Ranges this long are decoded on several threads.
constexpr std::size_t kParallelDecodeBytes = std::size_t(4) << 20;
constexpr quint32 kStartMask = ~LineSink::kAfterCrLf;

unsigned machineThreads() { return std::min(platform::hardwareThreads(), 16u); }

}  // namespace

std::shared_ptr<const TextModel> TextModel::fromBytes(platform::FileBytes bytes, const Encoding& encoding, int parts) {
    std::shared_ptr<TextModel> m(new TextModel);
    m->m_storage = std::make_shared<Storage>();
    const std::size_t size = bytes.data ? bytes.size : 0;
    m->m_storage->capacity = std::max(size, bytes.data.get_deleter().mapped);
    m->m_storage->used = size;
    m->m_storage->buffer = std::move(bytes.data);
    m->m_bytes = {reinterpret_cast<const unsigned char*>(m->m_storage->buffer.get()), size};
    m->m_encoding = &encoding;
    m->build(parts);
    return m;
}

std::shared_ptr<const TextModel> TextModel::fromString(const QString& s, int parts) {
    std::shared_ptr<TextModel> m(new TextModel);
    m->m_string = s;
    m->m_bytes = {reinterpret_cast<const unsigned char*>(m->m_string.constData()),
                  std::size_t(m->m_string.size()) * 2};
    m->m_encoding = &utf16Native();
    m->build(parts);
    return m;
}

void TextModel::build(int parts) {
    const std::size_t size = m_bytes.size;
    m_blocks.assign(std::max<std::size_t>(1, (size + kBlockBytes - 1) / kBlockBytes), 0);

    // Cut into parts at boundaries the bytes show nearby; a stretch without one merges into the
    // next part.
    std::size_t n = parts > 0 ? std::size_t(parts) : std::clamp<std::size_t>(size / kMinPartBytes, 1, machineThreads());
    n = std::clamp<std::size_t>(std::max(n, size / kMaxPartBytes + 1), 1, std::max<std::size_t>(size, 1));
    std::vector<std::size_t> cuts{0};
    for (std::size_t k = 1; k < n; ++k) {
        const std::size_t nominal = size / n * k;
        const std::size_t limit = size / n * (k + 1);
        const std::size_t cut = m_encoding->syncPoint(m_bytes, std::max(nominal, cuts.back()), limit);
        if (cut != Encoding::kNoSyncPoint && cut > cuts.back() && cut < size) cuts.push_back(cut);
    }
    cuts.push_back(size);
    // A merged stretch of over a gigabyte that no boundary can cut is left whole: its units then
    // stay below 2^31 only for encodings of one unit per byte or less, which all are.
    m_parts.resize(cuts.size() - 1);
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        m_parts[i].byteStart = cuts[i];
        m_parts[i].byteEnd = cuts[i + 1];
    }
    platform::runChunks(m_parts.size(), [this](std::size_t i) { scanPart(m_parts[i]); });

    // Each part counted from zero; put them in place.
    qsizetype units = 0;
    qsizetype line = 1;
    for (Part& p : m_parts) {
        const qsizetype partUnits = p.unitBase;  // scanPart left the part's own count here
        p.unitBase = units;
        p.firstLine = line;
        const std::size_t firstBlock = (p.byteStart + kBlockBytes - 1) / kBlockBytes;
        const std::size_t endBlock = std::min(m_blocks.size(), (p.byteEnd + kBlockBytes - 1) / kBlockBytes);
        for (std::size_t k = firstBlock; k < endBlock; ++k) m_blocks[k] += std::uint64_t(units) << 2;
        units += partUnits;
        line += qsizetype(p.starts->size());
    }
    m_units = units;
    m_lineCount = line;
}

void TextModel::scanPart(Part& part) {
    const std::size_t end = part.byteEnd;
    // Reserved generously: pages never written are never made resident.
    part.starts->reserve((end - part.byteStart) / 24 + 16);
    const LineSink sink{part.starts.get()};
    std::uint64_t units = 0;
    std::size_t pos = part.byteStart;
    for (std::size_t k = (part.byteStart + kBlockBytes - 1) / kBlockBytes;; ++k) {
        const std::size_t nominal = k * kBlockBytes;
        if (nominal >= end) {
            if (pos < end) pos = m_encoding->scan(m_bytes, pos, end, &units, &sink);
            break;
        }
        if (nominal > pos) pos = m_encoding->scan(m_bytes, pos, nominal, &units, &sink);
        m_blocks[k] = units << 2 | std::uint64_t(pos - nominal);
    }
    part.unitBase = qsizetype(units);
}

namespace {

// Storage for size bytes with room to grow: a quarter more, at least 64 MiB, reserved but not
// touched, so it costs no memory until written.
std::size_t roomFor(std::size_t size) {
    const std::size_t page = 4096;
    return (size + std::max<std::size_t>(size / 4, std::size_t(64) << 20) + page - 1) / page * page;
}

platform::Buffer reserve(std::size_t capacity) {
    void* p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return platform::Buffer(static_cast<char*>(p), platform::BufferRelease{capacity});
}

}  // namespace

std::uint64_t TextModel::memoryToAppend(std::size_t size) const {
    // The index: a line start per 24 bytes at the most common worst, a block entry per block.
    const std::uint64_t index = size / 6 + size / kBlockBytes * 8 + 64;
    const bool room = m_storage && m_storage->used == m_bytes.size && m_storage->capacity - m_bytes.size >= size;
    return size + index + (room ? 0 : m_bytes.size + size);
}

std::shared_ptr<const TextModel> TextModel::appended(const std::shared_ptr<const TextModel>& base, const char* bytes,
                                                     std::size_t size) {
    const TextModel& b = *base;
    if (size == 0) return base;
    const std::size_t old = b.m_bytes.size;
    const std::size_t total = old + size;
    std::shared_ptr<TextModel> m(new TextModel);
    m->m_encoding = b.m_encoding;
    std::shared_ptr<Storage> storage = b.m_storage;
    if (!storage || storage->used != old || storage->capacity - old < size) {
        storage = std::make_shared<Storage>();
        storage->capacity = roomFor(total);
        storage->buffer = reserve(storage->capacity);
        if (old > 0) std::memcpy(storage->buffer.get(), b.m_bytes.data, old);
        storage->used = old;
    }
    // Past what any model reads: base's readers see nothing of this.
    std::memcpy(storage->buffer.get() + old, bytes, size);
    storage->used = total;
    m->m_storage = std::move(storage);
    m->m_bytes = {reinterpret_cast<const unsigned char*>(m->m_storage->buffer.get()), total};

    // The index: base's parts (their line starts shared), then one part for the new bytes.
    m->m_blocks = b.m_blocks;
    m->m_blocks.resize(std::max<std::size_t>(1, (total + kBlockBytes - 1) / kBlockBytes), 0);
    m->m_parts = b.m_parts;
    Part p;
    p.byteStart = old;
    p.byteEnd = total;
    m->scanPart(p);
    const qsizetype partUnits = p.unitBase;
    for (std::size_t k = (old + kBlockBytes - 1) / kBlockBytes; k < m->m_blocks.size(); ++k)
        m->m_blocks[k] += std::uint64_t(b.m_units) << 2;
    p.unitBase = b.m_units;
    p.firstLine = b.m_lineCount;
    m->m_units = b.m_units + partUnits;
    m->m_lineCount = b.m_lineCount + qsizetype(p.starts->size());
    p.starts->shrink_to_fit();
    m->m_parts.push_back(std::move(p));
    return m;
}

const TextModel::Part& TextModel::partOfLine(qsizetype line) const {
    // The last part whose first line is at or before line (parts without starts share their
    // first line with the next, so they are passed over).
    const auto it = std::upper_bound(m_parts.begin(), m_parts.end(), line,
                                     [](qsizetype l, const Part& p) { return l < p.firstLine; });
    return *std::prev(it);
}

qsizetype TextModel::lineStart(qsizetype line) const {
    if (line <= 0) return 0;
    const Part& p = partOfLine(line);
    return p.unitBase + qsizetype((*p.starts)[std::size_t(line - p.firstLine)] & kStartMask);
}

qsizetype TextModel::lineEnd(qsizetype line) const {
    if (line + 1 >= m_lineCount) return m_units;
    const Part& p = partOfLine(line + 1);
    const quint32 e = (*p.starts)[std::size_t(line + 1 - p.firstLine)];
    return p.unitBase + qsizetype(e & kStartMask) - ((e & LineSink::kAfterCrLf) ? 2 : 1);
}

qsizetype TextModel::lineOf(qsizetype pos) const {
    pos = std::clamp<qsizetype>(pos, 0, m_units);
    // The last part that begins before pos holds every start at or before it that any part
    // does; the lines before its first start are numbered just below its first line.
    const auto it = std::partition_point(m_parts.begin(), m_parts.end(),
                                         [pos](const Part& p) { return p.unitBase < pos; });
    if (it == m_parts.begin()) return 0;
    const Part& p = *std::prev(it);
    const auto rel = quint32(pos - p.unitBase);
    const auto at = std::upper_bound(p.starts->begin(), p.starts->end(), rel,
                                     [](quint32 v, quint32 e) { return v < (e & kStartMask); });
    return p.firstLine + qsizetype(at - p.starts->begin()) - 1;
}

TextModel::Position TextModel::positionOfUnit(qsizetype unit) const {
    unit = std::clamp<qsizetype>(unit, 0, m_units);
    const auto it = std::partition_point(m_blocks.begin(), m_blocks.end(),
                                         [unit](std::uint64_t b) { return qsizetype(b >> 2) <= unit; });
    const auto k = std::size_t(it - m_blocks.begin()) - 1;
    std::uint64_t taken = 0;
    const auto want = std::uint64_t(unit - blockUnits(k));
    const std::size_t byte = m_encoding->walkUnits(m_bytes, blockByte(k), want, &taken);
    return {byte, qsizetype(want - taken)};
}

qsizetype TextModel::unitOfByte(std::size_t byte) const {
    byte = std::min(byte, m_bytes.size);
    std::size_t k = std::min(byte / kBlockBytes, m_blocks.size() - 1);
    if (k > 0 && byte < blockByte(k)) --k;
    std::uint64_t units = std::uint64_t(blockUnits(k));
    if (byte > blockByte(k)) m_encoding->scan(m_bytes, blockByte(k), byte, &units, nullptr);
    return qsizetype(units);
}

void TextModel::decodeBytes(std::size_t from, std::size_t to, qsizetype units, char16_t* out) const {
    if (to - from < kParallelDecodeBytes) {
        m_encoding->decode(m_bytes, from, to, out, std::size_t(units));
        return;
    }
    // Cut at block boundaries, whose units are known, so each piece decodes into its own place.
    const std::size_t pieces = std::min<std::size_t>(machineThreads(), (to - from) / (kParallelDecodeBytes / 4));
    std::vector<std::size_t> cuts{from};
    std::vector<qsizetype> offsets{0};
    const qsizetype base = unitOfByte(from);
    for (std::size_t i = 1; i < pieces; ++i) {
        const std::size_t k = (from + (to - from) / pieces * i) / kBlockBytes;
        const std::size_t b = blockByte(k);
        if (b <= cuts.back() || b >= to) continue;
        cuts.push_back(b);
        offsets.push_back(blockUnits(k) - base);
    }
    cuts.push_back(to);
    offsets.push_back(units);
    platform::runChunks(cuts.size() - 1, [&](std::size_t i) {
        m_encoding->decode(m_bytes, cuts[i], cuts[i + 1], out + offsets[i], std::size_t(offsets[i + 1] - offsets[i]));
    });
}

void TextModel::decode(qsizetype from, qsizetype to, char16_t* out) const {
    if (to <= from) return;
    Position a = positionOfUnit(from);
    const Position b = positionOfUnit(to);
    // A character cut by either end (only a surrogate pair can be) is decoded on its own.
    auto partOf = [&](std::size_t byte, qsizetype skip, qsizetype take, char16_t* dst) {
        std::uint64_t units = 0;
        const std::size_t end = m_encoding->scan(m_bytes, byte, byte + 1, &units, nullptr);
        char16_t one[8] = {};
        const std::size_t n = m_encoding->decode(m_bytes, byte, end, one, std::min<std::size_t>(8, std::size_t(units)));
        const qsizetype got = std::clamp<qsizetype>(qsizetype(n) - skip, 0, take);
        std::memcpy(dst, one + skip, std::size_t(got) * 2);
        return std::pair<std::size_t, qsizetype>{end, got};
    };
    if (a.unitsBefore > 0) {
        const auto [end, got] = partOf(a.byte, a.unitsBefore, to - from, out);
        out += got;
        from += got;
        a = {end, 0};
        if (from >= to) return;
    }
    const qsizetype middle = (to - b.unitsBefore) - from;
    if (middle > 0) decodeBytes(a.byte, b.byte, middle, out);
    if (b.unitsBefore > 0) partOf(b.byte, 0, b.unitsBefore, out + middle);
}

QString TextModel::text(qsizetype from, qsizetype to) const {
    from = std::clamp<qsizetype>(from, 0, m_units);
    to = std::clamp<qsizetype>(to, from, m_units);
    if (from == to) return QString();
    if (from == 0 && to == m_units && !m_string.isNull()) return m_string;  // text made in memory, shared
    QString s(to - from, Qt::Uninitialized);
    decode(from, to, reinterpret_cast<char16_t*>(s.data()));
    return s;
}

}  // namespace pelora::text
