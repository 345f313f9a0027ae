#include "platform/text/text_model.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <optional>

#include "platform/encodings/encoding.h"
#include "platform/encodings/iso2022jp.h"
#include "platform/threads/parallel.h"

namespace pelora::text {
namespace {

// A part never spans more units than its 31-bit line starts can hold.
constexpr std::size_t kMaxPartBytes = std::size_t(1) << 30;
constexpr std::size_t kMinPartBytes = std::size_t(1) << 20;
// Ranges this long are decoded on several threads.
constexpr std::size_t kParallelDecodeBytes = std::size_t(4) << 20;
constexpr quint32 kStartMask = ~LineSink::kAfterCrLf;
// Checkpoints set aside per byte of a part: a line takes a byte at least, so one per
// kLineStride bytes is room for every one of them.
constexpr std::size_t kStride = TextModel::kLineStride;
constexpr std::size_t kSlotBytes = kStride;
static_assert((kStride & (kStride - 1)) == 0, "the stride is a power of two");
// Lines between checkpoints are scanned for in pieces of this many bytes at first, doubling.
constexpr std::size_t kFirstGroupScan = 256;
constexpr std::size_t kLargestGroupScan = std::size_t(1) << 20;
static_assert(TextModel::kBlockBytes == kBlockStateBytes, "one block table serves both");

std::atomic<std::uint64_t> g_models{0};

unsigned machineThreads() { return std::min(platform::hardwareThreads(), 16u); }

}  // namespace

TextModel::TextModel() : m_id(++g_models) {}

std::shared_ptr<const TextModel> TextModel::fromBytes(platform::FileBytes bytes,
                                                      const Encoding& encoding, int parts) {
    TextModelBuilder builder(encoding, parts);
    return builder.finish(std::move(bytes));
}

std::shared_ptr<const TextModel> TextModel::fromString(const QString& s, int parts) {
    // The string itself is the storage, so there is no buffer to own.
    TextModelBuilder builder(utf16Native(), parts);
    TextModel& m = *builder.m_model;
    m.m_string = s;
    builder.begin(reinterpret_cast<const char*>(m.m_string.constData()), std::size_t(s.size()) * 2);
    return builder.finish(platform::FileBytes{});
}

TextModelBuilder::TextModelBuilder(const Encoding& encoding, int parts)
    : m_model(new TextModel), m_parts(parts) {
    m_model->m_encoding = &encoding;
}

TextModelBuilder::TextModelBuilder(DetectEncoding, int parts)
    : TextModelBuilder(shiftJis(), parts) {
    m_detect = true;
}

void TextModelBuilder::begin(const char* data, std::size_t size) {
    TextModel& m = *m_model;
    m.m_bytes = {reinterpret_cast<const unsigned char*>(data), size};
    sizeBlocks(size);
    m.m_parts.clear();
    m.m_parts.reserve(size / (std::size_t(256) << 10) + 64);
    // Set aside here, on the reading thread's caller, with no page of it touched yet; a scan
    // again of the same bytes (in the encoding chosen) takes the same store.
    const std::size_t store = (size / kSlotBytes + 1) * sizeof(quint32);
    if (!m.m_startStore || m_storeBytes != store) {
        m.m_startStore.reset();
        m.m_startStore = std::make_shared<platform::Buffer>(
            platform::allocateBuffer(store, platform::Prefault::No));
        if (!*m.m_startStore) throw std::bad_alloc();
        m_storeBytes = store;
    }
    m_arrivedBytes = 0;
    m_begun = true;
}

void TextModelBuilder::sizeBlocks(std::size_t size) {
    TextModel& m = *m_model;
    const std::size_t n =
        std::max<std::size_t>(1, (size + TextModel::kBlockBytes - 1) / TextModel::kBlockBytes);
    m.m_blocks.assign(n, 0);
    m.m_blockStates.assign(n, 0);
    m.m_bytes.blockStates = m.m_blockStates.data();
}

void TextModelBuilder::arrived(std::size_t from, std::size_t to) {
    if (m_detect) {
        arrivedDetecting(from, to);
        return;
    }
    TextModel& m = *m_model;
    const std::size_t size = m.m_bytes.size;
    TextModel::Part p;
    // The part starts at the first boundary its own bytes show; what comes before belongs to the
    // part before. Its last byte waits for the end too: a CR there needs the next part's first.
    if (from == 0) {
        p.byteStart = 0;
    } else {
        p.byteStart = to - from >= 2 ? m.m_encoding->syncPoint(m.m_bytes, from, to - 1)
                                     : Encoding::kNoSyncPoint;
    }
    if (p.byteStart != Encoding::kNoSyncPoint) {
        const std::size_t limit = to == size ? size : to - 1;
        p.pos = p.byteStart;
        // One slot per kSlotBytes bytes of the part; pages never written are never resident.
        p.starts.setSlice(reinterpret_cast<quint32*>(m.m_startStore->get()) + from / kSlotBytes,
                          to / kSlotBytes - from / kSlotBytes);
        m.scanRange(p, p.byteStart, limit);
        p.byteEnd = limit;
    }
    const std::lock_guard lock(m_mutex);
    m_arrivedBytes += to - from;
    if (p.byteStart != Encoding::kNoSyncPoint) m.m_parts.push_back(std::move(p));
}

namespace {

// After the last ASCII byte of [from, to), or from when there is none: a character boundary in
// every encoding the detection weighs.
std::size_t afterLastAscii(const unsigned char* d, std::size_t from, std::size_t to) {
    while (to > from && d[to - 1] >= 0x80) --to;
    return to;
}

// Whether the bytes hold an ISO-2022-JP escape to another set than ASCII, looked for on
// several threads when there are many.
bool holdsShift(const char* data, std::size_t size) {
    const std::size_t pieces = std::clamp<std::size_t>(size / kMinPartBytes, 1, machineThreads());
    std::atomic<bool> found{false};
    platform::runChunks(pieces, [&](std::size_t k) {
        const std::size_t from = size / pieces * k;
        const std::size_t to = k + 1 == pieces ? size : size / pieces * (k + 1);
        if (!found.load(std::memory_order_relaxed) &&
            platform::holdsIso2022JpShift(data, size, from, to))
            found = true;
    });
    return found;
}

}  // namespace

void TextModelBuilder::arrivedDetecting(std::size_t from, std::size_t to) {
    TextModel& m = *m_model;
    const std::size_t size = m.m_bytes.size;
    TextModel::Part p;
    // A part ends four bytes short of the next, so that no UTF-8 sequence it scans reads bytes
    // that may not have arrived. It starts after an ASCII byte: a boundary in every encoding the
    // detection weighs, so a part need not be cut again when it is scanned in another.
    const std::size_t limit = to == size ? size : to - std::min<std::size_t>(4, to - from);
    p.byteStart = from == 0 ? 0 : Encoding::kNoSyncPoint;
    for (std::size_t i = from + 1; from > 0 && i <= limit; ++i) {
        if (m.m_bytes.data[i - 1] < 0x80) {
            p.byteStart = i;
            break;
        }
    }
    if (p.byteStart != Encoding::kNoSyncPoint) {
        p.starts.setSlice(reinterpret_cast<quint32*>(m.m_startStore->get()) + from / kSlotBytes,
                          to / kSlotBytes - from / kSlotBytes);
        p.pos = p.byteStart;
        p.scannedAs = &detail::utf8UntilFault();
        // Indexed as UTF-8 decodes it, each broken sequence one U+FFFD, while there are few.
        std::size_t faults = 0;
        std::size_t faultBytes = 0;
        std::size_t resume = p.byteStart;
        const LineSink sink{&p.starts};
        while (!m.scanRange(p, resume, limit)) {
            if (++faults > platform::kUtf8FaultsTolerated) break;
            const std::size_t at = p.pos;
            p.pos = utf8().scan(m.m_bytes, at, at + 1, &p.units, &sink);
            faultBytes += p.pos - at;
            resume = at + 1;
        }
        platform::EncodingEvidence& e = p.evidence;
        e.utf8Faults = faults;
        if (faults <= platform::kUtf8FaultsTolerated) {
            e.utf8Saved = std::size_t((p.pos - p.byteStart - faultBytes) - (p.units - faults));
            e.eightBit = faults > 0 || e.utf8Saved > 0;
            const char* chars = reinterpret_cast<const char*>(m.m_bytes.data);
            e.iso2022JpShift =
                !e.eightBit && platform::holdsIso2022JpShift(chars, size, from, limit);
            const std::size_t escaped =
                from == 0 ? 0 : platform::iso2022JpEscapeEnd(chars, size, from, limit);
            if (e.iso2022JpShift && escaped != SIZE_MAX) {
                // ASCII bytes with escapes to other sets: ISO-2022-JP unless another part has a
                // byte of 0x80 or more. Indexed as that from where its first escape ends (the
                // first part from the start), where the set is known; the bytes before belong
                // to the part before.
                p.byteStart = escaped;
                p.starts.clear();
                p.lines = 0;
                p.pos = p.byteStart;
                p.units = 0;
                p.scannedAs = &iso2022Jp();
                m.scanRange(p, p.byteStart, limit);
            }
        } else {
            // Not UTF-8, so the file is not either (unless a mark says it is): weighed as EUC-JP
            // and code page 932 (the EUC-JP count gives up soon on code page 932), and indexed
            // as the one the part favours.
            e.eightBit = true;
            p.japaneseEnd = afterLastAscii(m.m_bytes.data, p.byteStart, limit);
            platform::gatherJapaneseEvidence(
                reinterpret_cast<const char*>(m.m_bytes.data) + p.byteStart,
                p.japaneseEnd - p.byteStart, e);
            p.starts.clear();
            p.lines = 0;
            p.pos = p.byteStart;
            p.units = 0;
            // A part that reads as well in both (EUC-JP's kana and kanji are mostly code page
            // 932 too, as half-width katakana) is indexed as EUC-JP: where the file is code
            // page 932, its other parts soon show faults as EUC-JP.
            p.scannedAs =
                e.eucJpFaults <= platform::kEucJpFaultsTolerated && e.cp932Faults >= e.eucJpFaults
                    ? &eucJp()
                    : &shiftJis();
            m.scanRange(p, p.byteStart, limit);
        }
        p.byteEnd = limit;
    }
    const std::lock_guard lock(m_mutex);
    m_arrivedBytes += to - from;
    if (p.byteStart != Encoding::kNoSyncPoint) m.m_parts.push_back(std::move(p));
}

void TextModelBuilder::settleEncoding() {
    TextModel& m = *m_model;
    m_detect = false;
    const char* data = reinterpret_cast<const char*>(m.m_bytes.data);
    const std::size_t size = m.m_bytes.size;
    const platform::DetectedEncoding mark =
        platform::detectEncoding(data, std::min<std::size_t>(size, 3));
    if (mark.markSize == 2) {
        // Nothing of a UTF-16 scan can be told from a byte-wise one: index it all again.
        m.m_encoding = mark.encoding == platform::TextEncoding::Utf16LE ? &utf16le() : &utf16be();
        scanInParts(data, size);
        return;
    }

    std::sort(m.m_parts.begin(), m.m_parts.end(),
              [](const TextModel::Part& a, const TextModel::Part& b) {
                  return a.byteStart < b.byteStart;
              });
    const Encoding* const checked = &detail::utf8UntilFault();
    auto nextStart = [&](std::size_t i) {
        return i + 1 < m.m_parts.size() ? m.m_parts[i + 1].byteStart : size;
    };
    // What the parts found, and the bytes up to the next part, which join() scans.
    platform::EncodingEvidence total;
    for (std::size_t i = 0; i < m.m_parts.size(); ++i) {
        const TextModel::Part& p = m.m_parts[i];
        total.utf8Faults += p.evidence.utf8Faults;
        total.utf8Saved += p.evidence.utf8Saved;
        total.eightBit = total.eightBit || p.evidence.eightBit;
        const std::size_t end = nextStart(i);
        // A part indexed as ISO-2022-JP was all ASCII where it was weighed, but its scan may have
        // run on past that to end a pair: its bytes are looked at again from its start.
        const std::size_t gapFrom = p.scannedAs == &iso2022Jp() ? p.byteStart : p.pos;
        if ((p.scannedAs == checked || p.scannedAs == &iso2022Jp()) && end > gapFrom) {
            const platform::Utf8Faults gap = platform::countUtf8Faults(
                data + gapFrom, end - gapFrom, platform::kUtf8FaultsTolerated);
            total.utf8Faults += gap.faults;
            total.utf8Saved += gap.saved;
            total.eightBit = total.eightBit || gap.faults > 0 || gap.saved > 0;
        }
    }
    bool shift = false;
    for (const TextModel::Part& p : m.m_parts) shift = shift || p.evidence.iso2022JpShift;
    if (mark.markSize == 0 && !total.eightBit && (shift || holdsShift(data, size))) {
        // ISO-2022-JP: the parts indexed as that are kept; the others, whose start tells nothing
        // of the set there, go to the part before them, which join() scans on over their bytes
        // (the first, from the text's start, is scanned again).
        m.m_encoding = &iso2022Jp();
        std::vector<TextModel::Part> kept;
        for (TextModel::Part& p : m.m_parts) {
            if (p.scannedAs != &iso2022Jp() && p.byteStart != 0) continue;
            if (p.scannedAs != &iso2022Jp()) m.rescan(p);
            p.scannedAs = nullptr;
            kept.push_back(std::move(p));
        }
        m.m_parts = std::move(kept);
        return;
    }
    platform::DetectedEncoding found = platform::chooseEncoding(total);
    if (mark.markSize == 0 && total.eightBit && found.encoding != platform::TextEncoding::Utf8) {
        // Weighed as EUC-JP and code page 932: what the parts indexed as UTF-8 hold, and what
        // each part left to the next.
        std::vector<platform::EncodingEvidence> more(m.m_parts.size());
        platform::runChunks(more.size(), [&](std::size_t i) {
            const TextModel::Part& p = m.m_parts[i];
            const std::size_t from = p.japaneseEnd != SIZE_MAX ? p.japaneseEnd
                                     : p.evidence.eightBit     ? p.byteStart
                                                               : p.pos;  // ASCII up to there
            const std::size_t end = nextStart(i);
            if (end > from) platform::gatherJapaneseEvidence(data + from, end - from, more[i]);
        });
        total.eucJpFaults = total.cp932Faults = 0;
        for (std::size_t i = 0; i < more.size(); ++i) {
            total.eucJpFaults += m.m_parts[i].evidence.eucJpFaults + more[i].eucJpFaults;
            total.cp932Faults += m.m_parts[i].evidence.cp932Faults + more[i].cp932Faults;
        }
        found = platform::chooseEncoding(total);
    }
    const Encoding* chosen = mark.markSize == 3                                ? &utf8WithMark()
                             : found.encoding == platform::TextEncoding::Utf8  ? &utf8()
                             : found.encoding == platform::TextEncoding::EucJp ? &eucJp()
                                                                               : &shiftJis();
    m.m_encoding = chosen;
    m.m_undecided = mark.markSize == 0 && found.undecided;
    std::vector<std::size_t> again;
    for (std::size_t i = 0; i < m.m_parts.size(); ++i) {
        TextModel::Part& p = m.m_parts[i];
        const bool asUtf8 = p.scannedAs == checked;
        // Pure ASCII reads the same in every one of them (not as ISO-2022-JP, whose escapes it
        // may hold); the mark gives no unit.
        const bool same = p.scannedAs == &iso2022Jp() ? false
                          : !p.evidence.eightBit      ? true
                          : chosen == &utf8WithMark() ? asUtf8 && p.byteStart > 0
                          : chosen == &utf8()         ? asUtf8
                                                      : p.scannedAs == chosen;
        if (same) {
            p.scannedAs = nullptr;
        } else {
            again.push_back(i);
        }
    }
    platform::runChunks(again.size(), [&](std::size_t k) { m.rescan(m.m_parts[again[k]]); });
}

void TextModelBuilder::scanInParts(const char* data, std::size_t size) {
    begin(data, size);
    const std::size_t n = m_parts > 0
                              ? std::size_t(m_parts)
                              : std::clamp<std::size_t>(size / kMinPartBytes, 1, machineThreads());
    const std::size_t regions = std::clamp<std::size_t>(std::max(n, size / kMaxPartBytes + 1), 1,
                                                        std::max<std::size_t>(size, 1));
    platform::runChunks(regions, [&](std::size_t k) {
        arrived(k == 0 ? 0 : size / regions * k,
                k + 1 == regions ? size : size / regions * (k + 1));
    });
}

std::shared_ptr<const TextModel> TextModelBuilder::finish(platform::FileBytes bytes) {
    TextModel& m = *m_model;
    if (bytes.data) {
        const char* data = bytes.data.get();
        // Bytes that did not arrive in parts, or not all of them, are scanned in parts now.
        if (!m_begun || reinterpret_cast<const char*>(m.m_bytes.data) != data ||
            m.m_bytes.size != bytes.size || m_arrivedBytes != bytes.size) {
            scanInParts(data, bytes.size);
        }
        m.m_storage = std::make_shared<TextModel::Storage>();
        m.m_storage->capacity = std::max(bytes.size, bytes.data.get_deleter().mapped);
        m.m_storage->used = bytes.size;
        m.m_storage->buffer = std::move(bytes.data);
    } else if (!m_begun || m_arrivedBytes != m.m_bytes.size || m.m_parts.empty()) {
        scanInParts(reinterpret_cast<const char*>(m.m_bytes.data), m_begun ? m.m_bytes.size : 0);
    }
    if (m_detect) settleEncoding();
    m.join();
    return m_model;
}

bool TextModel::scanRange(Part& p, std::size_t fromNominal, std::size_t end) {
    const Encoding& e = p.scannedAs ? *p.scannedAs : *m_encoding;
    // Only the detection's UTF-8 check ends a scan short of where it was sent.
    const bool mayEndShort = &e == &detail::utf8UntilFault();
    const LineSink sink{&p.starts, &p.lines, kStride - 1};
    for (std::size_t k = (fromNominal + kBlockBytes - 1) / kBlockBytes;; ++k) {
        const std::size_t nominal = k * kBlockBytes;
        if (nominal >= end) {
            if (p.pos < end) p.pos = e.scan(m_bytes, p.pos, end, &p.units, &sink);
            return !mayEndShort || p.pos >= end;
        }
        if (nominal > p.pos) {
            p.pos = e.scan(m_bytes, p.pos, nominal, &p.units, &sink);
            if (mayEndShort && p.pos < nominal) return false;
        }
        m_blocks[k] = p.units << 2 | std::uint64_t(p.pos - nominal);
        m_blockStates[k] = e.blockState(m_bytes, nominal);
    }
}

void TextModel::rescan(Part& p) {
    p.starts.clear();
    p.lines = 0;
    p.pos = p.byteStart;
    p.units = 0;
    p.scannedAs = nullptr;
    scanRange(p, p.byteStart, p.byteEnd);
}

void TextModel::join() {
    std::sort(m_parts.begin(), m_parts.end(),
              [](const Part& a, const Part& b) { return a.byteStart < b.byteStart; });
    // The stretch between a part's last scanned byte and the next part's start (a byte or two,
    // more where a region showed no boundary) is scanned here, in order.
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        Part& p = m_parts[i];
        const std::size_t end = i + 1 < m_parts.size() ? m_parts[i + 1].byteStart : m_bytes.size;
        scanRange(p, p.byteEnd, end);
        p.byteEnd = end;
    }
    qsizetype units = 0;
    qsizetype line = 1;
    for (Part& p : m_parts) {
        p.unitBase = units;
        p.firstLine = line;
        const std::size_t firstBlock = (p.byteStart + kBlockBytes - 1) / kBlockBytes;
        const std::size_t endBlock =
            std::min(m_blocks.size(), (p.byteEnd + kBlockBytes - 1) / kBlockBytes);
        for (std::size_t k = firstBlock; k < endBlock; ++k)
            m_blocks[k] += std::uint64_t(units) << 2;
        units += qsizetype(p.units);
        line += qsizetype(p.lines);
    }
    m_units = units;
    m_lineCount = line;
}

std::uint64_t TextModel::memoryToAppend(std::size_t size) const {
    // The index: the checkpoints, found in a store set aside for as many as the bytes could hold
    // and then moved to one of their own, and a block entry per block, which every model holds a
    // copy of.
    const std::uint64_t index =
        (size / kStride + 2) * 8 + m_blocks.size() * 8 + (size / kBlockBytes + 1) * 8 + 64;
    const bool room =
        m_storage && m_storage->used == m_bytes.size && m_storage->capacity - m_bytes.size >= size;
    return size + index + (room ? 0 : m_bytes.size + size);
}

std::shared_ptr<const TextModel> TextModel::appended(const std::shared_ptr<const TextModel>& base,
                                                     const char* bytes, std::size_t size) {
    const TextModel& b = *base;
    if (size == 0) return base;
    const std::size_t old = b.m_bytes.size;
    const std::size_t total = old + size;
    std::shared_ptr<TextModel> m(new TextModel);
    m->m_encoding = b.m_encoding;
    m->m_undecided = b.m_undecided;
    std::shared_ptr<Storage> storage = b.m_storage;
    if (!storage || storage->used != old || storage->capacity - old < size) {
        storage = std::make_shared<Storage>();
        // With room to grow as a read's buffer has: the most the address space allows, so that
        // the next appends go in place rather than copying the text again.
        storage->buffer =
            platform::allocateBuffer(total, platform::Prefault::No, platform::Room::ToGrow);
        if (!storage->buffer) throw std::bad_alloc();
        storage->capacity = std::max(total, storage->buffer.get_deleter().mapped);
        if (old > 0) std::memcpy(storage->buffer.get(), b.m_bytes.data, old);
        storage->used = old;
    }
    // Past what any model reads: base's readers see nothing of this.
    std::memcpy(storage->buffer.get() + old, bytes, size);
    storage->used = total;
    m->m_storage = std::move(storage);
    m->m_bytes = {reinterpret_cast<const unsigned char*>(m->m_storage->buffer.get()), total};

    // The index: base's parts, their line starts left where base's stores hold them, then one
    // part for the new bytes with a store of its own.
    m->m_keep = b.m_keep;
    if (b.m_startStore) m->m_keep.push_back(b.m_startStore);
    m->m_blocks = b.m_blocks;
    m->m_blocks.resize(std::max<std::size_t>(1, (total + kBlockBytes - 1) / kBlockBytes), 0);
    m->m_blockStates = b.m_blockStates;
    m->m_blockStates.resize(m->m_blocks.size(), 0);
    m->m_bytes.blockStates = m->m_blockStates.data();
    m->m_parts = b.m_parts;
    Part p;
    p.byteStart = old;
    p.pos = old;
    m->scanRange(p, old, total);
    p.byteEnd = total;
    // The starts found move to a store of exactly their size, which the models that extend this
    // one share instead of copying.
    const std::size_t found = p.starts.size();
    m->m_startStore = std::make_shared<platform::Buffer>(platform::allocateBuffer(
        std::max<std::size_t>(found, 1) * sizeof(quint32), platform::Prefault::No));
    if (!*m->m_startStore) throw std::bad_alloc();
    LineStarts exact;
    exact.setSlice(reinterpret_cast<quint32*>(m->m_startStore->get()), found);
    for (const quint32 v : p.starts) exact.push(v);
    p.starts = std::move(exact);
    for (std::size_t k = (old + kBlockBytes - 1) / kBlockBytes; k < m->m_blocks.size(); ++k)
        m->m_blocks[k] += std::uint64_t(b.m_units) << 2;
    p.unitBase = b.m_units;
    p.firstLine = b.m_lineCount;
    m->m_units = b.m_units + qsizetype(p.units);
    m->m_lineCount = b.m_lineCount + qsizetype(p.lines);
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

std::size_t TextModel::expandGroup(const Part& p, std::size_t g, quint32* out) const {
    const quint32 first = p.starts[g];
    out[0] = first;
    const std::uint64_t count = std::min<std::uint64_t>(kStride, p.lines - g * kStride);
    if (count <= 1) return 1;
    // A checkpoint is a line start, so a character boundary: the scan from there finds the same
    // breaks, in the same units, as the one that built the index.
    std::uint64_t units = first & kStartMask;
    std::size_t at = positionOfUnit(p.unitBase + qsizetype(units)).byte;
    LineStarts found;
    found.setSlice(out + 1, kStride - 1);
    std::uint64_t seen = 0;
    const LineSink sink{&found, &seen, 0, count - 1};
    for (std::size_t piece = kFirstGroupScan; found.size() + 1 < count && at < m_bytes.size;
         piece = std::min(piece * 2, kLargestGroupScan)) {
        at = m_encoding->scan(m_bytes, at, at + std::min(piece, m_bytes.size - at), &units, &sink);
    }
    return 1 + found.size();
}

const TextModel::Group& TextModel::group(const Part& p, std::size_t g) const {
    // A paint or a move asks for a few lines close together, often a group's neighbour too.
    constexpr std::size_t kKept = 4;
    thread_local Group kept[kKept];
    thread_local std::size_t next = 0;
    for (const Group& k : kept) {
        if (k.model == m_id && k.part == &p && k.index == g) return k;
    }
    Group& k = kept[next];
    next = (next + 1) % kKept;
    k.count = expandGroup(p, g, k.starts);
    k.model = m_id;
    k.part = &p;
    k.index = g;
    return k;
}

quint32 TextModel::startOf(const Part& p, std::size_t i) const {
    if (i % kStride == 0) return p.starts[i / kStride];
    return group(p, i / kStride).starts[i % kStride];
}

qsizetype TextModel::lineStart(qsizetype line) const {
    if (line <= 0) return 0;
    if (m_view) return viewLineStart(line);
    const Part& p = partOfLine(line);
    return p.unitBase + qsizetype(startOf(p, std::size_t(line - p.firstLine)) & kStartMask);
}

qsizetype TextModel::lineEnd(qsizetype line) const {
    if (line + 1 >= m_lineCount) return m_units;
    if (m_view) return viewLineEnd(line);
    const Part& p = partOfLine(line + 1);
    const quint32 e = startOf(p, std::size_t(line + 1 - p.firstLine));
    return p.unitBase + qsizetype(e & kStartMask) - ((e & LineSink::kAfterCrLf) ? 2 : 1);
}

qsizetype TextModel::lineOf(qsizetype pos) const {
    if (m_view) return viewLineOf(pos);
    pos = std::clamp<qsizetype>(pos, 0, m_units);
    // The last part that begins before pos holds every start at or before it that any part
    // does; the lines before its first start are numbered just below its first line.
    const auto it = std::partition_point(m_parts.begin(), m_parts.end(),
                                         [pos](const Part& p) { return p.unitBase < pos; });
    if (it == m_parts.begin()) return 0;
    const Part& p = *std::prev(it);
    const auto rel = quint32(pos - p.unitBase);
    auto before = [](quint32 v, quint32 e) { return v < (e & kStartMask); };
    const auto at = std::upper_bound(p.starts.begin(), p.starts.end(), rel, before);
    if (at == p.starts.begin()) return p.firstLine - 1;
    const auto g = std::size_t(at - p.starts.begin()) - 1;
    const Group& k = group(p, g);
    const auto in = std::upper_bound(k.starts, k.starts + k.count, rel, before);
    return p.firstLine + qsizetype(g * kStride) + qsizetype(in - k.starts) - 1;
}

TextModel::Position TextModel::positionOfUnit(qsizetype unit) const {
    unit = std::clamp<qsizetype>(unit, 0, m_units);
    const auto it = std::partition_point(m_blocks.begin(), m_blocks.end(), [unit](std::uint64_t b) {
        return qsizetype(b >> 2) <= unit;
    });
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

bool TextModel::startsCharacter(std::size_t byte) const {
    if (const std::optional<bool> told = m_encoding->startsCharacter(m_bytes, byte)) return *told;
    // A long run of bytes that could each begin a character: the index knows where its block's
    // characters begin.
    return positionOfUnit(unitOfByte(byte)).byte == byte;
}

void TextModel::decodeBytes(std::size_t from, std::size_t to, qsizetype units,
                            char16_t* out) const {
    if (to - from < kParallelDecodeBytes) {
        m_encoding->decode(m_bytes, from, to, out, std::size_t(units));
        return;
    }
    // Cut at block boundaries, whose units are known, so each piece decodes into its own place.
    const std::size_t pieces =
        std::min<std::size_t>(machineThreads(), (to - from) / (kParallelDecodeBytes / 4));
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
        m_encoding->decode(m_bytes, cuts[i], cuts[i + 1], out + offsets[i],
                           std::size_t(offsets[i + 1] - offsets[i]));
    });
}

void TextModel::decode(qsizetype from, qsizetype to, char16_t* out) const {
    if (to <= from) return;
    if (m_view) {
        viewDecode(from, to, out);
        return;
    }
    Position a = positionOfUnit(from);
    const Position b = positionOfUnit(to);
    // A character cut by either end (only a surrogate pair can be) is decoded on its own.
    auto partOf = [&](std::size_t byte, qsizetype skip, qsizetype take, char16_t* dst) {
        std::uint64_t units = 0;
        const std::size_t end = m_encoding->scan(m_bytes, byte, byte + 1, &units, nullptr);
        char16_t one[8] = {};
        const std::size_t n = m_encoding->decode(m_bytes, byte, end, one,
                                                 std::min<std::size_t>(8, std::size_t(units)));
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
    if (from == 0 && to == m_units && !m_string.isNull())
        return m_string;  // text made in memory, shared
    QString s(to - from, Qt::Uninitialized);
    decode(from, to, reinterpret_cast<char16_t*>(s.data()));
    return s;
}

}  // namespace pelora::text
