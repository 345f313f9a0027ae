// The filter's lines against a plain line-by-line scan of the decoded text: every line it shows
// holds a match and no line that does is missed, whole and from a line on. Code page 932 and UTF-8
// input is filtered both decoded and as the text model's stored bytes. An expression made of the
// query is filtered, found and counted in the stored bytes against the same expression on every
// decoded line. The view of the lines found reads as those lines joined by their own ends, in
// every look-up, and filtering it again shows it all.
//
// Input: a flags byte, two bytes of seed (where the query is cut from, and the line the second
// pass starts at), a query length byte (its low nibble the length; its high one, with bit 4, the
// form of the expression), then the text. Flags: bit 0 exact case; bit 1 the text is code page
// 932 bytes decoded by the program's decoder, else with bit 3 UTF-8 bytes, else UTF-16 units
// picked from a small set (surrogates, breaks, both cases of letters); bit 2 the query is cut from
// the text (so it is often found), else it is the text's last units; bit 4 the query is made an
// expression.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "check.h"
#include "find/search.h"
#include "platform/encodings/cp932.h"
#include "platform/text/text.h"
#include "platform/text/text_model.h"

namespace {

using namespace pelora::find;

constexpr char16_t kPicks[16] = {
    u'\r', u'\n', 0xD83D, 0xDE00, u'A',  u'a',   0xFF21, 0xFF41,
    u'Z',  u'z',  0x8868, 0x30A2, u'\\', 0x00C0, 0x00E0, u'\r',
};

QString unitsOf(const std::uint8_t* p, std::size_t n) {
    QString s;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = p[i];
        s.append(QChar(b < 0xF0 ? char16_t(u'a' + b % 3) : kPicks[b - 0xF0]));
    }
    return s;
}

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

char16_t plainFold(char16_t c) {
    if (c >= u'A' && c <= u'Z') return char16_t(c - u'A' + u'a');
    if (c >= 0xFF21 && c <= 0xFF3A) return char16_t(c - 0xFF21 + 0xFF41);
    return c;
}

// Whether line holds the query: equal units under the case mode, neither end inside a pair.
bool holds(const QString& line, const QString& query, CaseMode mode) {
    const qsizetype n = line.size(), m = query.size();
    for (qsizetype s = 0; s + m <= n; ++s) {
        bool same = true;
        for (qsizetype i = 0; i < m && same; ++i) {
            const char16_t a = line[s + i].unicode(), b = query[i].unicode();
            same = mode == CaseMode::Exact ? a == b : plainFold(a) == plainFold(b);
        }
        if (!same) continue;
        if (s > 0 && isHigh(line[s - 1].unicode()) && isLow(line[s].unicode())) continue;
        if (s + m < n && isHigh(line[s + m - 1].unicode()) && isLow(line[s + m].unicode()))
            continue;
        return true;
    }
    return false;
}

// The text's lines, each with its end.
std::vector<QString> linesOf(const QString& s) {
    std::vector<QString> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != u'\r' && s[i] != u'\n') continue;
        if (s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ++i;
        out.push_back(s.mid(start, i + 1 - start));
        start = i + 1;
    }
    out.push_back(s.mid(start));
    return out;
}

// The view of the lines found against the lines joined: each line's start, end and number in
// the text, the line of every position, ranges from seed, and the filter of the view itself.
void checkView(const pelora::text::Text& shown, const QString& text,
               const std::vector<qsizetype>& expected, const Query& q, qsizetype seed) {
    if (!shown.model()) return;
    pelora::text::LineViewBuilder builder(shown.sharedModel());
    for (const qsizetype l : expected) builder.add(l);
    const std::shared_ptr<const pelora::text::TextModel> view = builder.view();
    FUZZ_CHECK(!view == expected.empty());
    if (!view) return;
    const std::vector<QString> all = linesOf(text);
    QString joined;
    std::vector<qsizetype> starts;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        starts.push_back(joined.size());
        QString line = all[std::size_t(expected[i])];
        if (i + 1 == expected.size())
            while (!line.isEmpty() && (line.back() == u'\r' || line.back() == u'\n')) line.chop(1);
        joined += line;
    }
    FUZZ_CHECK(view->size() == joined.size());
    FUZZ_CHECK(view->lineCount() == qsizetype(expected.size()));
    FUZZ_CHECK(view->text(0, view->size()) == joined);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        FUZZ_CHECK(view->sourceLine(qsizetype(i)) == expected[i]);
        FUZZ_CHECK(view->lineStart(qsizetype(i)) == starts[i]);
        const qsizetype next = i + 1 < expected.size() ? starts[i + 1] : joined.size();
        FUZZ_CHECK(view->lineNext(qsizetype(i)) == next);
        const qsizetype end = view->lineEnd(qsizetype(i));
        FUZZ_CHECK(end >= starts[i] && end <= next);
        for (qsizetype p = starts[i]; p < end; ++p)
            FUZZ_CHECK(joined[p] != u'\r' && joined[p] != u'\n');
    }
    for (qsizetype p = 0; p <= joined.size(); ++p) {
        const qsizetype l = view->lineOf(p);
        FUZZ_CHECK(l >= 0 && l < qsizetype(expected.size()) && starts[std::size_t(l)] <= p);
        FUZZ_CHECK(l + 1 == qsizetype(expected.size()) || starts[std::size_t(l) + 1] > p);
    }
    const qsizetype a = seed % (joined.size() + 1);
    const qsizetype b = a + (seed / 7) % (joined.size() - a + 1);
    FUZZ_CHECK(view->text(a, b) == joined.mid(a, b - a));
    std::vector<qsizetype> again;
    FUZZ_CHECK(
        matchingLines(pelora::text::Text(view), q, 0, view->lineCount(), {}, [&](qsizetype l) {
            again.push_back(l);
            return true;
        }));
    FUZZ_CHECK(again.size() == expected.size());
}

// The lines, cut at CR LF, CR or LF, that hold the query.
std::vector<qsizetype> plainLines(const QString& text, const QString& query, CaseMode mode) {
    std::vector<qsizetype> out;
    if (query.isEmpty() || query.contains(u'\r') || query.contains(u'\n')) return out;
    qsizetype line = 0, start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\r' && text[i] != u'\n') continue;
        if (holds(text.mid(start, i - start), query, mode)) out.push_back(line);
        if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
        start = i + 1;
        ++line;
    }
    return out;
}

// The query as an expression that must hold it: ASCII punctuation escaped, in one of a few forms.
QString expressionOf(const QString& query, int form) {
    QString literal;
    for (QChar c : query) {
        const char16_t u = c.unicode();
        if (u < 0x80 && u > 0x20 && !c.isLetterOrNumber()) literal += u'\\';
        literal += c;
    }
    static const char16_t* const forms[] = {u"%1",    u"^%1",    u"%1$",         u"%1.*a",
                                            u"b?%1+", u"[ab]%1", u"(a|b)%1\\d*", u"%1|a"};
    return QString::fromUtf16(forms[form % 8]).arg(literal);
}

pelora::text::Text modelOf(const std::uint8_t* data, std::size_t size,
                           const pelora::text::Encoding& e) {
    pelora::platform::FileBytes file;
    file.data = pelora::platform::allocateBuffer(size);
    file.size = size;
    if (size > 0) std::memcpy(file.data.get(), data, size);
    return pelora::text::Text(pelora::text::TextModel::fromBytes(std::move(file), e));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || size > 4096) return 0;
    const std::uint8_t flags = data[0];
    const qsizetype seed = data[1] | data[2] << 8;
    const qsizetype queryLength = 1 + data[3] % 8;
    const int form = data[3] >> 4;
    const CaseMode mode = flags & 1 ? CaseMode::Exact : CaseMode::IgnoreLatin;
    data += 4;
    size -= 4;

    std::optional<pelora::text::Text> stored;
    if (flags & 2)
        stored = modelOf(data, size, pelora::text::shiftJis());
    else if (flags & 8)
        stored = modelOf(data, size, pelora::text::utf8());
    const QString text =
        flags & 2 ? pelora::platform::decodeCp932(reinterpret_cast<const char*>(data), size)
        : stored  ? stored->toString()
                  : unitsOf(data, size);
    const qsizetype n = text.size();
    const QString query =
        flags & 4 ? text.mid(n ? seed % n : 0, queryLength) : text.right(queryLength);
    const bool regex = flags & 16;
    const Query q =
        regex ? Query(expressionOf(query, form), mode, Syntax::Regex) : Query(query, mode);
    if (regex && !q.matchable()) return 0;

    auto filtered = [&](const pelora::text::Text& t, qsizetype from) {
        const qsizetype lines = t.model() ? t.model()->lineCount() : 1;
        std::vector<qsizetype> found;
        FUZZ_CHECK(matchingLines(t, q, from, lines, {}, [&](qsizetype l) {
            found.push_back(l);
            return true;
        }));
        return found;
    };
    const pelora::text::Text decoded = pelora::text::Text::fromString(text);
    // An expression's reference is the same expression on each decoded line.
    const std::vector<qsizetype> expected =
        regex ? filtered(decoded, 0) : plainLines(text, query, mode);

    auto check = [&](const pelora::text::Text& shown) {
        FUZZ_CHECK(shown.size() == n);
        const qsizetype lines = shown.model() ? shown.model()->lineCount() : 1;
        FUZZ_CHECK(filtered(shown, 0) == expected);
        // From a line on, and stopped after the first line found.
        const qsizetype from = seed % (lines + 1);
        std::vector<qsizetype> want;
        for (qsizetype l : expected)
            if (l >= from) want.push_back(l);
        FUZZ_CHECK(filtered(shown, from) == want);
        std::vector<qsizetype> one;
        matchingLines(shown, q, 0, lines, {}, [&](qsizetype l) {
            one.push_back(l);
            return false;
        });
        FUZZ_CHECK(one.size() == (expected.empty() ? 0u : 1u));
        checkView(shown, text, expected, q, seed);
    };

    if (!regex) check(decoded);
    if (stored) check(*stored);
    if (stored && regex) {
        // Find and count look first in the stored bytes too.
        const TextHaystack bytes(*stored);
        const StringHaystack units(text);
        FUZZ_CHECK(countIn(bytes, q, 0, n, {}, 1) == countIn(units, q, 0, n, {}, 1));
        const qsizetype at = n ? seed % n : 0;
        FUZZ_CHECK(countIn(bytes, q, at, n, {}, 1) == countIn(units, q, at, n, {}, 1));
        for (Direction dir : {Direction::Forward, Direction::Backward}) {
            const auto a = findWrapping(bytes, q, at, dir), b = findWrapping(units, q, at, dir);
            FUZZ_CHECK(a.has_value() == b.has_value());
            if (a) FUZZ_CHECK(a->match == b->match && a->wrapped == b->wrapped);
        }
    }
    return 0;
}
