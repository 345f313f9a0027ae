#include "find/regex_search.h"

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 16
#endif
#include <pcre2.h>

#include <algorithm>
#include <string>

#include "find/byte_search.h"
#include "platform/text/text_model.h"

namespace pelora::find {

RunawayMatch::RunawayMatch() : std::runtime_error("the expression ran into the engine's limits") {}

namespace detail {
namespace {

// The engine's work on one line is bounded so that no expression holds the window up for long;
// an ordinary expression over an ordinary line needs a small part of this.
constexpr uint32_t kMatchLimit = 2'000'000;
constexpr uint32_t kDepthLimit = 20'000;
// The text is read a piece at a time, whole lines at once where they fit.
constexpr qsizetype kPiece = qsizetype(1) << 18;
// A backward search looks at this much before the point at a time.
constexpr qsizetype kBackStep = qsizetype(1) << 20;

bool isBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

QString reason(int code) {
    switch (code) {
        case PCRE2_ERROR_MISSING_CLOSING_PARENTHESIS:
            return QStringLiteral("「)」がありません");
        case PCRE2_ERROR_UNMATCHED_CLOSING_PARENTHESIS:
            return QStringLiteral("「(」のない「)」があります");
        case PCRE2_ERROR_MISSING_SQUARE_BRACKET:
            return QStringLiteral("「]」がありません");
        case PCRE2_ERROR_QUANTIFIER_INVALID:
            return QStringLiteral("繰り返す対象がありません");
        case PCRE2_ERROR_QUANTIFIER_OUT_OF_ORDER:
            return QStringLiteral("繰り返しの回数が逆順です");
        case PCRE2_ERROR_CLASS_RANGE_ORDER:
            return QStringLiteral("文字の範囲が逆順です");
        case PCRE2_ERROR_END_BACKSLASH:
            return QStringLiteral("末尾が「\\」です");
        default: {
            PCRE2_UCHAR16 buffer[256];
            const int n = pcre2_get_error_message(code, buffer, 256);
            return n > 0 ? QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), n)
                         : QString::number(code);
        }
    }
}

}  // namespace

namespace {

// Whether c, in a run every match holds, is found by a literal query of the mode exactly where the
// expression can match it. Without case, the engine folds by Unicode: k and s also match the
// Kelvin and long-s signs, i perhaps a dotted or dotless one, letters beyond ASCII their own
// sets; so of the letters only ASCII ones with no other forms, and scripts without case, are.
bool runCharacter(char16_t c, CaseMode mode) {
    if (c == u'\r' || c == u'\n' || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (mode == CaseMode::Exact) return true;
    if (c < 0x80) {
        const char16_t lower = char16_t(c | 0x20);
        return !(lower >= u'a' && lower <= u'z') ||
               (lower != u'k' && lower != u's' && lower != u'i');
    }
    return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xFF61 && c <= 0xFF9F);
}

// Escapes that stand for one thing (a class, an assertion) and take nothing after them.
bool simpleEscape(char16_t e) {
    return std::u16string_view(u"dDwWsShHvVbBAzZGKRX").find(e) != std::u16string_view::npos;
}

bool asciiPunct(char16_t c) {
    return c < 0x80 && c > 0x20 && !(c >= u'0' && c <= u'9') &&
           !((c | 0x20) >= u'a' && (c | 0x20) <= u'z');
}

// How rare a run is likely to be in a log: capitals, punctuation and Japanese more than small
// letters, digits and spaces.
int rarity(const QString& run) {
    int r = 0;
    for (QChar q : run) {
        const char16_t c = q.unicode();
        r += c >= 0x80 ? 3 : (c >= u'A' && c <= u'Z') ? 3 : asciiPunct(c) ? 2 : 1;
    }
    return r;
}

}  // namespace

std::vector<QString> requiredRuns(QStringView pattern, CaseMode mode) {
    // A conservative reading of the pattern: the characters at its top level that no quantifier
    // can drop, up to anything it does not know (then nothing is known, and every line is matched).
    const qsizetype n = pattern.size();
    std::vector<QString> runs;
    QString run;
    bool lastLiteral = false;  // the last thing read was the last character of run
    auto endRun = [&] {
        if (!run.isEmpty()) runs.push_back(run);
        run.clear();
        lastLiteral = false;
    };
    int depth = 0;
    for (qsizetype i = 0; i < n;) {
        const char16_t c = pattern[i].unicode();
        const char16_t next = i + 1 < n ? pattern[i + 1].unicode() : 0;
        if (c == u'\\') {
            if (i + 1 >= n) return {};
            if (asciiPunct(next)) {
                i += 2;
                if (depth > 0) continue;
                if (runCharacter(next, mode)) {
                    run += QChar(next);
                    lastLiteral = true;
                } else {
                    endRun();
                }
                continue;
            }
            if (!simpleEscape(next)) return {};  // \x{..}, \p{..}, \Q, references and the like
            i += 2;
            if (depth == 0) endRun();
            continue;
        }
        if (c == u'[') {
            // A class: to its closing bracket, which may come first, after any ^.
            qsizetype j = i + 1;
            if (j < n && pattern[j] == u'^') ++j;
            if (j < n && pattern[j] == u']') ++j;
            for (;;) {
                if (j >= n) return {};
                const char16_t d = pattern[j].unicode();
                if (d == u']') break;
                if (d == u'\\') {
                    if (j + 1 < n && (pattern[j + 1] == u'Q' || pattern[j + 1] == u'E')) return {};
                    j += 2;
                } else if (d == u'[' && j + 1 < n &&
                           (pattern[j + 1] == u':' || pattern[j + 1] == u'.' ||
                            pattern[j + 1] == u'=')) {
                    // Only a named class, [:name:], is known.
                    qsizetype k = j + 2;
                    while (k < n && pattern[k] >= u'a' && pattern[k] <= u'z') ++k;
                    if (pattern[j + 1] != u':' || k + 1 >= n || pattern[k] != u':' ||
                        pattern[k + 1] != u']')
                        return {};
                    j = k + 2;
                } else {
                    ++j;
                }
            }
            i = j + 1;
            if (depth == 0) endRun();
            continue;
        }
        if (c == u'(') {
            if (next == u'*') return {};  // verbs and options at the start
            if (next == u'?') {
                const char16_t k = i + 2 < n ? pattern[i + 2].unicode() : 0;
                const char16_t k2 = i + 3 < n ? pattern[i + 3].unicode() : 0;
                const bool group = k == u':' || k == u'=' || k == u'!' || k == u'>' || k == u'|' ||
                                   (k == u'<' && (k2 == u'=' || k2 == u'!'));
                if (!group) return {};  // options that change what follows, and the rarer forms
            }
            if (depth == 0) endRun();
            ++depth;
            ++i;
            continue;
        }
        if (c == u')') {
            if (--depth < 0) return {};
            ++i;
            continue;
        }
        if (c == u'|' && depth == 0) return {};
        if (depth > 0) {
            ++i;
            continue;
        }
        if (c == u'*' || c == u'?' || c == u'{') {
            // The last character may be left out: it leaves the run.
            if (lastLiteral) run.chop(1);
            endRun();
            if (c == u'{') {
                // Only a well-formed count is known; a brace read as itself, nothing.
                qsizetype j = i + 1;
                while (j < n && pattern[j].isDigit() && pattern[j].unicode() < 0x80) ++j;
                if (j < n && pattern[j] == u',') ++j;
                while (j < n && pattern[j].isDigit() && pattern[j].unicode() < 0x80) ++j;
                if (j >= n || pattern[j] != u'}' || j == i + 1) return {};
                i = j + 1;
                continue;
            }
            ++i;
            continue;
        }
        if (c == u'+') {
            endRun();  // once at least: the run ends after it
            ++i;
            continue;
        }
        if (c == u'.' || c == u'^' || c == u'$') {
            endRun();
            ++i;
            continue;
        }
        if (runCharacter(c, mode)) {
            run += QChar(c);
            lastLiteral = true;
        } else {
            endRun();
        }
        ++i;
    }
    endRun();
    std::stable_sort(runs.begin(), runs.end(),
                     [](const QString& a, const QString& b) { return rarity(a) > rarity(b); });
    return runs;
}

struct Regex::Impl {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    CaseMode mode = CaseMode::Exact;
    std::vector<QString> runs;  // requiredRuns of the pattern
    ~Impl() {
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
};

Regex::Regex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Regex::~Regex() = default;

std::shared_ptr<const Regex> Regex::compile(QStringView pattern, CaseMode mode, QString& error) {
    // Invalid UTF-16 in the text (a lone surrogate) is matched by nothing, instead of failing.
    uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (mode == CaseMode::IgnoreLatin) options |= PCRE2_CASELESS;
    int code = 0;
    PCRE2_SIZE at = 0;
    auto impl = std::make_unique<Impl>();
    impl->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()),
                               PCRE2_SIZE(pattern.size()), options, &code, &at, nullptr);
    if (!impl->code) {
        error = reason(code);
        return nullptr;
    }
    // Without a JIT here the interpreter matches, more slowly but the same.
    pcre2_jit_compile(impl->code, PCRE2_JIT_COMPLETE);
    impl->context = pcre2_match_context_create(nullptr);
    if (!impl->context) throw std::bad_alloc();
    pcre2_set_match_limit(impl->context, kMatchLimit);
    pcre2_set_depth_limit(impl->context, kDepthLimit);
    impl->mode = mode;
    impl->runs = requiredRuns(pattern, mode);
    error.clear();
    return std::shared_ptr<const Regex>(new Regex(std::move(impl)));
}

qsizetype lineStartBefore(const Haystack& text, qsizetype pos) {
    pos = std::clamp<qsizetype>(pos, 0, text.size());
    if (const text::TextModel* m = text.model()) return m->lineStart(m->lineOf(pos));
    std::u16string scratch;
    for (qsizetype hi = pos; hi > 0;) {
        const qsizetype lo = std::max<qsizetype>(0, hi - kPiece);
        const QStringView v = text.piece(lo, hi - lo, scratch);
        for (qsizetype i = v.size(); i > 0; --i)
            if (isBreak(v[i - 1].unicode())) return lo + i;
        hi = lo;
    }
    return 0;
}

namespace {

// Calls f(start, line) for each line, without its end, from the one holding from to the last
// one starting before to; f returns false to stop. False when stop was requested first.
template <typename F>
bool forEachLine(const Haystack& text, qsizetype from, qsizetype to, const std::stop_token& stop,
                 F f) {
    const qsizetype size = text.size();
    qsizetype at = lineStartBefore(text, from);
    qsizetype want = kPiece;
    std::u16string scratch;
    while (at < to) {
        if (stop.stop_requested()) return false;
        const qsizetype n = std::min(want, size - at);
        const QStringView v = text.piece(at, n, scratch);
        const bool last = at + n == size;
        qsizetype i = 0;
        for (;;) {
            qsizetype j = i;
            while (j < n && !isBreak(v[j].unicode())) ++j;
            if (j == n) {
                if (last) {
                    f(at + i, v.mid(i));
                    return true;
                }
                break;  // the line goes on past the piece
            }
            qsizetype end = j + 1;
            if (v[j] == u'\r') {
                if (j + 1 == n && !last) break;  // whether an LF follows is in the next piece
                if (j + 1 < n && v[j + 1] == u'\n') ++end;
            }
            if (!f(at + i, v.mid(i, j - i))) return true;
            i = end;
            if (at + i >= to) return true;
            if (i == n) break;
        }
        if (i == 0) {
            want *= 2;  // one line longer than the piece: read more of it at once
        } else {
            at += i;
            want = kPiece;
        }
    }
    return true;
}

class Matcher {
  public:
    explicit Matcher(const Regex::Impl& re) : re_(re) {
        data_ = pcre2_match_data_create_from_pattern(re.code, nullptr);
        if (!data_) throw std::bad_alloc();
    }
    ~Matcher() { pcre2_match_data_free(data_); }
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;

    // The first non-empty match in line starting at or after offset: its start and length.
    std::optional<std::pair<qsizetype, qsizetype>> next(QStringView line, qsizetype offset) {
        if (offset > line.size()) return std::nullopt;
        // Never from inside a surrogate pair.
        if (offset > 0 && offset < line.size() && line[offset].isLowSurrogate() &&
            line[offset - 1].isHighSurrogate())
            ++offset;
        const int rc = pcre2_match(re_.code, reinterpret_cast<PCRE2_SPTR>(line.utf16()),
                                   PCRE2_SIZE(line.size()), PCRE2_SIZE(offset), PCRE2_NOTEMPTY,
                                   data_, re_.context);
        if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
            rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT)
            throw RunawayMatch();
        if (rc < 0) return std::nullopt;
        const PCRE2_SIZE* v = pcre2_get_ovector_pointer(data_);
        if (v[1] < v[0]) return std::nullopt;  // \K can put the end first; no such match counts
        return std::pair{qsizetype(v[0]), qsizetype(v[1] - v[0])};
    }

  private:
    const Regex::Impl& re_;
    pcre2_match_data* data_ = nullptr;
};

// The matches of a line are the ones found from its start, each search going on from the end of
// the one before, so they never overlap and the same ones are found whichever part of the text is
// searched. Calls f(start, length) for each starting in [lo, hi), while it returns true; returns
// false when f did.
template <typename F>
bool eachMatch(Matcher& matcher, qsizetype lineStart, QStringView line, qsizetype lo, qsizetype hi,
               F f) {
    for (qsizetype off = 0;;) {
        const auto m = matcher.next(line, off);
        if (!m || lineStart + m->first >= hi) return true;
        if (lineStart + m->first >= lo && !f(lineStart + m->first, m->second)) return false;
        off = m->first + m->second;
    }
}

}  // namespace

namespace {

// As forEachLine, but where the text's stored bytes can stand in for one of the expression's runs,
// only for the lines that hold it: the others hold no match.
template <typename F>
bool forEachLineThatMayMatch(const Haystack& text, const Regex& re, qsizetype from, qsizetype to,
                             const std::stop_token& stop, F f) {
    const text::TextModel* m = text.model();
    std::optional<BytePattern> bytes;
    if (m)
        for (const QString& run : re.impl().runs)
            if ((bytes = bytePattern(Query(run, re.impl().mode), *m))) break;
    if (!bytes) return forEachLine(text, from, to, stop, f);
    if (from >= to) return true;
    const qsizetype first = m->lineOf(from), last = m->lineOf(to - 1);
    const text::Encoding& e = m->encoding();
    const text::Bytes b = m->bytes();
    std::u16string units;
    std::size_t n = 0;
    const LineCheck decode = [&](std::size_t start, std::size_t end) {
        units.resize(e.maxUnits(end - start));
        n = e.decode(b, start, end, units.data(), units.size());
        return true;
    };
    const std::size_t lo = byteOfUnit(*m, m->lineStart(first));
    const std::size_t hi =
        last + 1 < m->lineCount() ? byteOfUnit(*m, m->lineStart(last + 1)) : b.size;
    return matchingLinesInBytes(*m, *bytes, lo, hi, first, stop, decode, [&](qsizetype line) {
        return f(m->lineStart(line), QStringView(units.data(), qsizetype(n)));
    });
}

}  // namespace

std::optional<bool> matchingLinesRegexInBytes(const text::TextModel& m, const Regex& re,
                                              qsizetype fromLine, qsizetype toLine,
                                              const std::stop_token& stop,
                                              const std::function<bool(qsizetype line)>& found) {
    std::optional<BytePattern> bytes;
    for (const QString& run : re.impl().runs)
        if ((bytes = bytePattern(Query(run, re.impl().mode), m))) break;
    if (!bytes) return std::nullopt;
    const text::Encoding& e = m.encoding();
    const text::Bytes b = m.bytes();
    Matcher matcher(re.impl());
    std::u16string units;
    const LineCheck check = [&](std::size_t start, std::size_t end) {
        units.resize(e.maxUnits(end - start));
        const std::size_t n = e.decode(b, start, end, units.data(), units.size());
        return matcher.next(QStringView(units.data(), qsizetype(n)), 0).has_value();
    };
    const std::size_t lo = byteOfUnit(m, m.lineStart(fromLine));
    const std::size_t hi = toLine < m.lineCount() ? byteOfUnit(m, m.lineStart(toLine)) : b.size;
    return matchingLinesInBytes(m, *bytes, lo, hi, fromLine, stop, check, found);
}

std::optional<Match> findRegexIn(const Haystack& text, const Regex& re, qsizetype from,
                                 qsizetype to, Direction dir, const std::stop_token& stop) {
    from = std::clamp<qsizetype>(from, 0, text.size());
    to = std::clamp<qsizetype>(to, from, text.size());
    Matcher matcher(re.impl());
    // The last match starting in [lo, hi), or the first.
    auto scan = [&](qsizetype lo, qsizetype hi, bool first) {
        std::optional<Match> found;
        forEachLineThatMayMatch(text, re, lo, hi, stop, [&](qsizetype start, QStringView line) {
            return eachMatch(matcher, start, line, lo, hi, [&](qsizetype s, qsizetype length) {
                found = Match{s, length};
                return !first;
            });
        });
        return found;
    };
    if (dir == Direction::Forward) return scan(from, to, true);
    for (qsizetype hi = to; hi > from && !stop.stop_requested();) {
        const qsizetype lo = std::max(from, hi - kBackStep);
        if (auto m = scan(lo, hi, false)) return m;
        hi = lo;
    }
    return std::nullopt;
}

std::optional<qint64> countRegexIn(const Haystack& text, const Regex& re, qsizetype from,
                                   qsizetype to, const std::stop_token& stop) {
    from = std::clamp<qsizetype>(from, 0, text.size());
    to = std::clamp<qsizetype>(to, from, text.size());
    Matcher matcher(re.impl());
    qint64 n = 0;
    const bool done =
        forEachLineThatMayMatch(text, re, from, to, stop, [&](qsizetype start, QStringView line) {
            return eachMatch(matcher, start, line, from, to, [&](qsizetype, qsizetype) {
                ++n;
                return true;
            });
        });
    if (!done) return std::nullopt;
    return n;
}

bool matchingLinesRegex(const Haystack& text, const Regex& re, qsizetype from, qsizetype to,
                        qsizetype firstLine, const std::stop_token& stop,
                        const std::function<bool(qsizetype line)>& found) {
    Matcher matcher(re.impl());
    qsizetype line = firstLine;
    return forEachLine(text, from, to, stop, [&](qsizetype, QStringView units) {
        const bool go = !matcher.next(units, 0) || found(line);
        ++line;
        return go;
    });
}

}  // namespace detail
}  // namespace pelora::find
