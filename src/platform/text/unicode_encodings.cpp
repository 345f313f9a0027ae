// UTF-8 and UTF-16 for the text model, over the decoders in platform/encodings. A file read
// in UTF-16, or in UTF-8 that begins with a byte-order mark, keeps the mark as its first bytes:
// they belong to no character and give no unit.

#include <algorithm>

#include "platform/encodings/encoding.h"
#include "platform/text/encoding.h"

namespace pelora::text {
namespace {

const char* charsOf(const Bytes& b) { return reinterpret_cast<const char*>(b.data); }

void addLine(void* sink, std::uint64_t unit, bool afterCrLf) {
    static_cast<const LineSink*>(sink)->add(unit, afterCrLf);
}

class Utf8 final : public Encoding {
  public:
    enum class Faults { Replaced, EndTheScan };
    Utf8(bool marked, Faults faults) : m_marked(marked), m_faults(faults) {}

    QString name() const override { return QStringLiteral("UTF-8"); }
    std::size_t maxUnits(std::size_t bytes) const override { return bytes; }

    // A UTF-8 sequence, well-formed or not, never goes on past a byte that is not a continuation
    // byte, so the place before one is a boundary.
    std::size_t syncPoint(const Bytes& b, std::size_t at, std::size_t limit) const override {
        for (std::size_t i = at + 1; i <= limit; ++i) {
            if (i >= b.size || (b.data[i] & 0xC0) != 0x80) return i;
        }
        return kNoSyncPoint;
    }

    // With Faults::EndTheScan the scan stops at the first ill-formed sequence, before `to`: the
    // model's detection reads that as "not UTF-8".
    std::size_t scan(const Bytes& b, std::size_t from, std::size_t to, std::uint64_t* units,
                     const LineSink* lines) const override {
        bool wellFormed = true;
        return platform::scanUtf8Range(charsOf(b), b.size, start(b, from), to, units,
                                       lines ? addLine : nullptr, const_cast<LineSink*>(lines),
                                       m_faults == Faults::EndTheScan ? &wellFormed : nullptr);
    }

    std::size_t walkUnits(const Bytes& b, std::size_t from, std::uint64_t want,
                          std::uint64_t* taken) const override {
        return platform::walkUtf8(charsOf(b), b.size, start(b, from), want, taken);
    }

    std::size_t decode(const Bytes& b, std::size_t from, std::size_t to, char16_t* out,
                       std::size_t room) const override {
        from = std::min(start(b, from), to);
        return platform::decodeUtf8Bounded(charsOf(b) + from, to - from, out, room);
    }

    std::size_t unfinishedTail(const Bytes& b) const override {
        return platform::utf8UnfinishedTail(charsOf(b), b.size);
    }

    // A character has one well-formed spelling, which always decodes as itself where it starts
    // on a lead byte. U+FFFD also stands for ill-formed bytes, and U+FEFF may be the mark, which
    // gives no unit; a lone surrogate has no spelling.
    int spell(char16_t c, unsigned char* out) const override {
        if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFD || c == 0xFEFF) return 0;
        if (c < 0x80) {
            out[0] = static_cast<unsigned char>(c);
            return 1;
        }
        if (c < 0x800) {
            out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
            out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            return 2;
        }
        out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }

    int byteCommonness(unsigned char c) const override {
        if (c >= 0xE3 && c <= 0xE9) return 200;  // the leads of kana and common kanji
        if (c >= 0x80 && c <= 0xBF) return 120;  // trail bytes are spread over 64 values
        return Encoding::byteCommonness(c);
    }

  private:
    // Past the mark when the walk begins at the start of marked bytes.
    std::size_t start(const Bytes& b, std::size_t from) const {
        return from == 0 && m_marked && b.size >= 3 && b.data[0] == 0xEF && b.data[1] == 0xBB &&
                       b.data[2] == 0xBF
                   ? 3
                   : from;
    }
    bool m_marked;
    Faults m_faults;
};

class Utf16 final : public Encoding {
  public:
    explicit Utf16(platform::TextEncoding order) : m_order(order) {}

    QString name() const override { return platform::encodingName(m_order); }
    std::size_t maxUnits(std::size_t bytes) const override { return bytes / 2 + bytes % 2; }

    // Every even offset past the mark is a boundary, but the one between the halves of a pair.
    std::size_t syncPoint(const Bytes& b, std::size_t at, std::size_t limit) const override {
        for (std::size_t i = std::max<std::size_t>(2, (at / 2 + 1) * 2); i <= limit; i += 2) {
            if (i >= b.size) return i;
            const bool afterHigh = (unitAt(b, i - 2) & 0xFC00) == 0xD800;
            const bool beforeLow = i + 1 < b.size && (unitAt(b, i) & 0xFC00) == 0xDC00;
            if (!(afterHigh && beforeLow)) return i;
        }
        return kNoSyncPoint;
    }

    std::size_t scan(const Bytes& b, std::size_t from, std::size_t to, std::uint64_t* units,
                     const LineSink* lines) const override {
        return platform::scanUtf16Range(charsOf(b), b.size, m_order, start(b, from), to, units,
                                        lines ? addLine : nullptr, const_cast<LineSink*>(lines));
    }

    std::size_t walkUnits(const Bytes& b, std::size_t from, std::uint64_t want,
                          std::uint64_t* taken) const override {
        return platform::walkUtf16(charsOf(b), b.size, m_order, start(b, from), want, taken);
    }

    std::size_t decode(const Bytes& b, std::size_t from, std::size_t to, char16_t* out,
                       std::size_t room) const override {
        from = std::min(start(b, from), to);
        if (to == from || room == 0) return 0;
        return platform::decodeUtf16Into(charsOf(b) + from, to - from, m_order, out);
    }

    std::size_t unfinishedTail(const Bytes& b) const override {
        return platform::utf16UnfinishedTail(charsOf(b), b.size, m_order);
    }

    // A CR here is a unit of two bytes.
    std::size_t settledLength(const Bytes& b) const override {
        const std::size_t whole = b.size - unfinishedTail(b);
        return whole >= 2 && unitAt(b, whole - 2) == u'\r' ? whole - 2 : whole;
    }

  private:
    // Past the mark when the walk begins at the start of bytes that begin with one.
    std::size_t start(const Bytes& b, std::size_t from) const {
        return from == 0 && b.size >= 2 && unitAt(b, 0) == 0xFEFF ? 2 : from;
    }
    char16_t unitAt(const Bytes& b, std::size_t i) const {
        return m_order == platform::TextEncoding::Utf16BE
                   ? char16_t(b.data[i] << 8 | b.data[i + 1])
                   : char16_t(b.data[i] | b.data[i + 1] << 8);
    }
    platform::TextEncoding m_order;
};

}  // namespace

const Encoding& utf8() {
    static const Utf8 e(false, Utf8::Faults::Replaced);
    return e;
}

const Encoding& utf8WithMark() {
    static const Utf8 e(true, Utf8::Faults::Replaced);
    return e;
}

const Encoding& utf16le() {
    static const Utf16 e(platform::TextEncoding::Utf16LE);
    return e;
}

const Encoding& utf16be() {
    static const Utf16 e(platform::TextEncoding::Utf16BE);
    return e;
}

namespace detail {
const Encoding& utf8UntilFault() {
    static const Utf8 e(false, Utf8::Faults::EndTheScan);
    return e;
}
}  // namespace detail

}  // namespace pelora::text
