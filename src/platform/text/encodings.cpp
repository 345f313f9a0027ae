#include <algorithm>
#include <cstring>

#include "platform/encodings/cp932.h"
#include "platform/text/encoding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelora::text {
namespace {

constexpr bool isLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

class ShiftJis final : public Encoding {
  public:
    QString name() const override { return QStringLiteral("Shift_JIS"); }
    std::size_t maxUnits(std::size_t bytes) const override { return bytes; }

    // A byte that cannot be a lead byte always ends a character: it is one on its own or the
    // trail of a pair.
    std::size_t syncPoint(const Bytes& b, std::size_t at, std::size_t limit) const override {
        for (std::size_t i = at; i < limit; ++i) {
            if (!isLeadByte(b.data[i])) return i + 1;
        }
        return kNoSyncPoint;
    }

    std::size_t scan(const Bytes& b, std::size_t from, std::size_t to, std::uint64_t* units,
                     const LineSink* lines) const override {
        auto onLine = [](void* sink, std::uint64_t unit, bool afterCrLf) {
            static_cast<const LineSink*>(sink)->add(unit, afterCrLf);
        };
        return platform::scanCp932(reinterpret_cast<const char*>(b.data), b.size, from, to, units,
                                   lines ? +onLine : nullptr, const_cast<LineSink*>(lines));
    }

    std::size_t walkUnits(const Bytes& b, std::size_t from, std::uint64_t want,
                          std::uint64_t* taken) const override {
        std::size_t chars = 0;
        const std::size_t end = platform::walkCp932(
            reinterpret_cast<const char*>(b.data), b.size, from, b.size,
            static_cast<std::size_t>(std::min<std::uint64_t>(want, SIZE_MAX)), &chars);
        *taken = chars;
        return end;
    }

    std::size_t decode(const Bytes& b, std::size_t from, std::size_t to, char16_t* out,
                       std::size_t room) const override {
        return platform::decodeCp932Bounded(reinterpret_cast<const char*>(b.data) + from, to - from,
                                            out, room);
    }
};

class Utf16Native final : public Encoding {
  public:
    QString name() const override { return QStringLiteral("UTF-16"); }
    std::size_t maxUnits(std::size_t bytes) const override { return bytes / 2; }

    // Every unit is decoded on its own, so every even offset is a boundary.
    std::size_t syncPoint(const Bytes&, std::size_t at, std::size_t limit) const override {
        const std::size_t next = (at / 2 + 1) * 2;
        return next <= limit ? next : kNoSyncPoint;
    }

    std::size_t scan(const Bytes& b, std::size_t from, std::size_t to, std::uint64_t* units,
                     const LineSink* lines) const override {
        to = std::min(to, b.size & ~std::size_t{1});
        if (to <= from) return from;
        const char16_t* d = unitsOf(b);
        const std::size_t first = from / 2;
        const std::size_t last = to / 2;
        const std::size_t n = b.size / 2;
        if (lines) {
            const std::uint64_t base = *units - first;
            auto hit = [&](std::size_t i) {
                if (d[i] == u'\n') {
                    lines->add(base + i + 1, i > 0 && d[i - 1] == u'\r');
                } else if (i + 1 >= n || d[i + 1] != u'\n') {
                    lines->add(base + i + 1, false);
                }
            };
            std::size_t i = first;
#if defined(__SSE2__)
            const __m128i lf = _mm_set1_epi16(u'\n');
            const __m128i cr = _mm_set1_epi16(u'\r');
            for (; i + 8 <= last; i += 8) {
                __m128i v;
                std::memcpy(&v, d + i, sizeof v);
                unsigned mask = unsigned(_mm_movemask_epi8(
                    _mm_or_si128(_mm_cmpeq_epi16(v, lf), _mm_cmpeq_epi16(v, cr))));
                while (mask) {
                    const int bit = __builtin_ctz(mask);
                    hit(i + std::size_t(bit) / 2);
                    mask &= ~(3u << bit);  // each unit sets two mask bits
                }
            }
#endif
            for (; i < last; ++i) {
                if (d[i] == u'\n' || d[i] == u'\r') hit(i);
            }
        }
        *units += last - first;
        return to;
    }

    std::size_t walkUnits(const Bytes& b, std::size_t from, std::uint64_t want,
                          std::uint64_t* taken) const override {
        const std::size_t avail = (b.size - from) / 2;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(want, avail));
        *taken = n;
        return from + 2 * n;
    }

    std::size_t decode(const Bytes& b, std::size_t from, std::size_t to, char16_t* out,
                       std::size_t room) const override {
        const std::size_t n = std::min(room, (to - from) / 2);
        std::memcpy(out, b.data + from, n * 2);
        return n;
    }

  private:
    static const char16_t* unitsOf(const Bytes& b) {
        return reinterpret_cast<const char16_t*>(b.data);
    }
};

}  // namespace

const Encoding& shiftJis() {
    static const ShiftJis e;
    return e;
}

const Encoding& utf16Native() {
    static const Utf16Native e;
    return e;
}

}  // namespace pelora::text
