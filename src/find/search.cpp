#include "find/search.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <vector>

#include "find/byte_search.h"
#include "find/regex_search.h"
#include "platform/threads/parallel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelora::find {
namespace {

// The text is read this many units at a time; cancellation is checked between pieces.
constexpr qsizetype kPiece = qsizetype(1) << 20;
// Counting gives each thread at least this many units; more than a few threads only share the
// same memory bandwidth (measured: 100 MB of text, 19 ms on one thread, 6 ms on five, no better
// on eight or fifteen).
constexpr qsizetype kUnitsPerThread = qsizetype(8) << 20;
constexpr unsigned kMostCountThreads = 8;

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

char16_t fold(char16_t c) {
    if (char16_t(c - u'A') < 26 || char16_t(c - 0xFF21) < 26) return char16_t(c + 0x20);
    return c;
}

char16_t otherCase(char16_t c) {
    if (char16_t(c - u'a') < 26 || char16_t(c - 0xFF41) < 26) return char16_t(c - 0x20);
    if (char16_t(c - u'A') < 26 || char16_t(c - 0xFF21) < 26) return char16_t(c + 0x20);
    return c;
}

// How common a unit is in logs, roughly: the scan looks first for the two least common units of
// the query, so that it stops on few places that then fail.
int commonness(char16_t c) {
    static constexpr char kLetters[] = "etaoinsrlhdcumpfgwybvkxjqz";  // most common first
    if (c == u' ' || c == u'\t') return 255;
    if (c >= u'0' && c <= u'9') return 220;
    const char16_t lower = fold(c);
    if (lower >= u'a' && lower <= u'z') {
        const int rank = int(std::find(kLetters, kLetters + 26, char(lower)) - kLetters);
        return 235 - 4 * rank - (c == lower ? 0 : 60);
    }
    if (c < 0x80) {
        static constexpr char16_t kPunct[] = u":-./,_=[]()";
        return std::find(std::begin(kPunct), std::end(kPunct) - 1, c) != std::end(kPunct) - 1 ? 200
                                                                                              : 90;
    }
    if (c == 0x3001 || c == 0x3002) return 150;  // 、。
    if (c >= 0x3040 && c <= 0x309F) return 140;  // hiragana
    if (c >= 0x30A0 && c <= 0x30FF) return 110;  // katakana
    if (c >= 0xFF61 && c <= 0xFF9F) return 90;   // half-width katakana
    return 60;
}

// Whether a candidate start s of d[0, n) is a match: the units equal, and both ends lie on
// character boundaries. d holds one unit of context before the range searched and after the last
// possible match when the text has them.
bool matchAt(const char16_t* d, qsizetype n, qsizetype s, const Query& q) {
    const qsizetype len = q.length();
    if (!q.matchesAt(d + s)) return false;
    if (s > 0 && isLow(d[s]) && isHigh(d[s - 1])) return false;
    if (s + len < n && isLow(d[s + len]) && isHigh(d[s + len - 1])) return false;
    return true;
}

bool anchorsAt(const char16_t* d, qsizetype s, const Query& q) {
    const Query::Anchor a = q.first(), b = q.second();
    const char16_t x = d[s + a.offset], y = d[s + b.offset];
    return (x == a.a || x == a.b) && (y == b.a || y == b.b);
}

// Calls f(s) for every match start s in [lo, hi) of the buffer d[0, n), in the direction's order,
// until f returns false; returns false then.
template <class F>
bool scanBuffer(const char16_t* d, qsizetype n, qsizetype lo, qsizetype hi, const Query& q,
                Direction dir, F&& f) {
    hi = std::min(hi, n - q.length() + 1);
    if (hi <= lo) return true;
#if defined(__SSE2__)
    const Query::Anchor a = q.first(), b = q.second();
    const __m128i a1 = _mm_set1_epi16(short(a.a)), a2 = _mm_set1_epi16(short(a.b));
    const __m128i b1 = _mm_set1_epi16(short(b.a)), b2 = _mm_set1_epi16(short(b.b));
    auto block = [&](qsizetype s) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + s + a.offset));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + s + b.offset));
        const __m128i m =
            _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi16(x, a1), _mm_cmpeq_epi16(x, a2)),
                          _mm_or_si128(_mm_cmpeq_epi16(y, b1), _mm_cmpeq_epi16(y, b2)));
        return unsigned(_mm_movemask_epi8(m));  // two bits per unit
    };
    if (dir == Direction::Forward) {
        qsizetype s = lo;
        for (; s + 8 <= hi; s += 8) {
            for (unsigned mask = block(s); mask; mask &= mask - 1, mask &= mask - 1) {
                const qsizetype k = s + std::countr_zero(mask) / 2;
                if (matchAt(d, n, k, q) && !f(k)) return false;
            }
        }
        for (; s < hi; ++s)
            if (anchorsAt(d, s, q) && matchAt(d, n, s, q) && !f(s)) return false;
    } else {
        qsizetype top = hi;
        for (; top - 8 >= lo; top -= 8) {
            const qsizetype s = top - 8;
            for (unsigned mask = block(s); mask;) {
                const int bit = 31 - std::countl_zero(mask);
                mask &= ~(3u << (bit - 1));
                const qsizetype k = s + bit / 2;
                if (matchAt(d, n, k, q) && !f(k)) return false;
            }
        }
        for (qsizetype s = top - 1; s >= lo; --s)
            if (anchorsAt(d, s, q) && matchAt(d, n, s, q) && !f(s)) return false;
    }
#else
    if (dir == Direction::Forward) {
        for (qsizetype s = lo; s < hi; ++s)
            if (anchorsAt(d, s, q) && matchAt(d, n, s, q) && !f(s)) return false;
    } else {
        for (qsizetype s = hi - 1; s >= lo; --s)
            if (anchorsAt(d, s, q) && matchAt(d, n, s, q) && !f(s)) return false;
    }
#endif
    return true;
}

// Walks the match starts in [from, to) piece by piece; f(absoluteStart) as in scanBuffer.
// Returns false when f stopped it or stop was requested.
template <class F>
bool scanText(const Haystack& text, const Query& q, qsizetype from, qsizetype to, Direction dir,
              const std::stop_token& stop, F&& f) {
    const qsizetype size = text.size();
    from = std::clamp<qsizetype>(from, 0, size);
    to = std::clamp<qsizetype>(to, from, size);
    if (!q.matchable() || from >= to) return true;
    const qsizetype len = q.length();
    std::u16string scratch;
    auto piece = [&](qsizetype lo, qsizetype hi) {
        // One unit of context on either side for the boundary checks.
        const qsizetype bufStart = std::max<qsizetype>(0, lo - 1);
        const qsizetype bufEnd = std::min(size, hi - 1 + len + 1);
        const QStringView v = text.piece(bufStart, bufEnd - bufStart, scratch);
        const auto* d = reinterpret_cast<const char16_t*>(v.data());
        return scanBuffer(d, v.size(), lo - bufStart, hi - bufStart, q, dir,
                          [&](qsizetype s) { return f(bufStart + s); });
    };
    if (dir == Direction::Forward) {
        for (qsizetype lo = from; lo < to; lo += kPiece) {
            if (stop.stop_requested() || !piece(lo, std::min(to, lo + kPiece))) return false;
        }
    } else {
        for (qsizetype hi = to; hi > from; hi -= kPiece) {
            if (stop.stop_requested() || !piece(std::max(from, hi - kPiece), hi)) return false;
        }
    }
    return true;
}

}  // namespace

Query::Query(QStringView text, CaseMode mode, Syntax syntax) : mode_(mode), syntax_(syntax) {
    units_.assign(reinterpret_cast<const char16_t*>(text.data()), size_t(text.size()));
    if (syntax == Syntax::Regex) {
        if (text.isEmpty()) return;
        regex_ = detail::Regex::compile(text, mode, error_);
        matchable_ = regex_ != nullptr;
        return;
    }
    matchable_ = !units_.empty() && units_.find_first_of(u"\r\n") == std::u16string::npos;
    if (!matchable_) return;
    if (mode == CaseMode::IgnoreLatin)
        for (char16_t& c : units_) c = fold(c);
    auto anchorAt = [&](qsizetype i) {
        const char16_t c = units_[size_t(i)];
        return Anchor{i, c, mode == CaseMode::IgnoreLatin ? otherCase(c) : c};
    };
    auto cost = [&](qsizetype i) {
        const char16_t c = units_[size_t(i)];
        // A folded letter stands for both cases, so it is as common as both together.
        return commonness(c) + (mode == CaseMode::IgnoreLatin && otherCase(c) != c ? 30 : 0);
    };
    qsizetype best = 0;
    for (qsizetype i = 1; i < length(); ++i)
        if (cost(i) < cost(best)) best = i;
    qsizetype next = best == 0 ? length() - 1 : 0;
    for (qsizetype i = 0; i < length(); ++i)
        if (i != best && cost(i) < cost(next)) next = i;
    first_ = anchorAt(best);
    second_ = anchorAt(next);
}

bool Query::matchesAt(const char16_t* text) const {
    const char16_t* q = units_.data();
    const size_t n = units_.size();
    if (mode_ == CaseMode::Exact) return std::equal(q, q + n, text);
    for (size_t i = 0; i < n; ++i)
        if (fold(text[i]) != q[i]) return false;
    return true;
}

std::optional<Match> findIn(const Haystack& text, const Query& query, qsizetype from, qsizetype to,
                            Direction dir) {
    if (!query.matchable()) return std::nullopt;
    if (query.regex()) return detail::findRegexIn(text, *query.regex(), from, to, dir);
    if (const text::TextModel* m = text.model())
        if (const auto bytes = detail::bytePattern(query, *m))
            return detail::findInBytes(*m, *bytes, from, to, dir);
    std::optional<Match> found;
    scanText(text, query, from, to, dir, {}, [&](qsizetype s) {
        found = Match{s, query.length()};
        return false;
    });
    return found;
}

std::optional<Found> findWrapping(const Haystack& text, const Query& query, qsizetype from,
                                  Direction dir) {
    from = std::clamp<qsizetype>(from, 0, text.size());
    if (dir == Direction::Forward) {
        if (auto m = findIn(text, query, from, text.size(), dir)) return Found{*m, false};
        if (auto m = findIn(text, query, 0, from, dir)) return Found{*m, true};
    } else {
        if (auto m = findIn(text, query, 0, from, dir)) return Found{*m, false};
        if (auto m = findIn(text, query, from, text.size(), dir)) return Found{*m, true};
    }
    return std::nullopt;
}

bool matchingLines(const text::Text& text, const Query& query, qsizetype fromLine, qsizetype toLine,
                   const std::stop_token& stop, const std::function<bool(qsizetype line)>& found) {
    const text::TextModel* m = text.model();
    if (!m || !query.matchable()) return true;
    fromLine = std::clamp<qsizetype>(fromLine, 0, m->lineCount());
    toLine = std::clamp<qsizetype>(toLine, fromLine, m->lineCount());
    if (fromLine >= toLine) return true;
    if (query.regex()) {
        if (const auto done = detail::matchingLinesRegexInBytes(*m, *query.regex(), fromLine,
                                                                toLine, stop, found))
            return *done;
        return detail::matchingLinesRegex(TextHaystack(text), *query.regex(),
                                          m->lineStart(fromLine), m->lineNext(toLine - 1), fromLine,
                                          stop, found);
    }
    // Where the encoding spells the query one way, its stored bytes are searched: nothing is
    // decoded, and the lines are numbered by counting their ends on the way.
    if (const auto bytes = detail::bytePattern(query, *m)) {
        const std::size_t lo = detail::byteOfUnit(*m, m->lineStart(fromLine));
        const std::size_t hi = toLine < m->lineCount()
                                   ? detail::byteOfUnit(*m, m->lineStart(toLine))
                                   : m->bytes().size;
        return detail::matchingLinesInBytes(*m, *bytes, lo, hi, fromLine, stop, {}, found);
    }
    // The decoded text, a piece of whole lines at a time; after a match, the search goes on at
    // the next line: a line is shown once however many matches it holds.
    const TextHaystack haystack(text);
    std::u16string scratch;
    for (qsizetype line = fromLine; line < toLine;) {
        if (stop.stop_requested()) return false;
        // Whole lines of about a piece at a time (one longer line alone).
        const qsizetype lo = m->lineStart(line);
        const qsizetype last =
            std::clamp<qsizetype>(m->lineOf(std::min(m->size(), lo + kPiece)), line + 1, toLine);
        const qsizetype hi = m->lineNext(last - 1);
        const QStringView v = haystack.piece(lo, hi - lo, scratch);
        const auto* d = reinterpret_cast<const char16_t*>(v.data());
        for (qsizetype at = lo; at < hi;) {
            std::optional<qsizetype> hit;
            scanBuffer(d, v.size(), at - lo, v.size(), query, Direction::Forward, [&](qsizetype s) {
                hit = s;
                return false;
            });
            if (!hit) break;
            const qsizetype l = m->lineOf(lo + *hit);
            if (!found(l)) return true;
            at = m->lineNext(l);
        }
        line = last;
    }
    return true;
}

std::optional<qint64> countIn(const Haystack& text, const Query& query, qsizetype from,
                              qsizetype to, std::stop_token stop, int threads) {
    if (!query.matchable()) return 0;
    if (const text::TextModel* m = query.regex() ? nullptr : text.model())
        if (const auto bytes = detail::bytePattern(query, *m))
            return detail::countInBytes(*m, *bytes, from, to, stop, threads);
    from = std::clamp<qsizetype>(from, 0, text.size());
    to = std::clamp<qsizetype>(to, from, text.size());
    if (threads <= 0) {
        const qsizetype byUnits = (to - from) / kUnitsPerThread;
        const unsigned machine =
            std::max(1u, std::min(kMostCountThreads, platform::hardwareThreads()));
        threads = int(std::clamp<qsizetype>(byUnits, 1, machine));
    }
    auto countRange = [&](qsizetype lo, qsizetype hi) -> std::optional<qint64> {
        if (query.regex()) return detail::countRegexIn(text, *query.regex(), lo, hi, stop);
        qint64 n = 0;
        auto tally = [&](qsizetype) {
            ++n;
            return true;
        };
        if (!scanText(text, query, lo, hi, Direction::Forward, stop, tally)) return std::nullopt;
        return n;
    };
    if (threads == 1) return countRange(from, to);

    std::vector<std::optional<qint64>> counts(static_cast<size_t>(threads));
    const qsizetype step = (to - from + threads - 1) / threads;
    platform::runChunks(
        counts.size(),
        [&](std::size_t t) {
            const qsizetype lo = std::min(to, from + qsizetype(t) * step),
                            hi = std::min(to, lo + step);
            counts[t] = countRange(lo, hi);
        },
        unsigned(threads));
    qint64 total = 0;
    for (const auto& c : counts) {
        if (!c) return std::nullopt;
        total += *c;
    }
    return total;
}

}  // namespace pelora::find
