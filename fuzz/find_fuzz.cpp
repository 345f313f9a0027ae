// The search engine against a plain scan of the decoded text: every match it reports is a real
// match (equal units under the case mode, both ends on character boundaries, no line break) and
// none is missed, forward, backward, wrapping and counted on one or several threads. Code page
// 932 input is searched both decoded and as the text model's stored bytes, and so are the other
// texts as UTF-8 bytes where they hold no lone surrogate.
//
// Input: a flags byte, two bytes of start position, a query length byte (its low nibble the
// length, a high nibble of 15 counts on three threads too), then the text. Flags:
// bit 0 exact case; bit 1 the text is code page 932 bytes decoded by the program's decoder, else
// UTF-16 units picked as in the text-view target (surrogates, breaks, both cases of letters);
// bit 2 the query is cut from the text (so it is often found), with its letters' case flipped
// by bits 3..7, else it is the text's last units.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "check.h"
#include "find/search.h"
#include "platform/encodings/cp932.h"
#include "platform/text/text_model.h"

namespace {

using namespace pelora::find;

constexpr char16_t kPicks[32] = {
    u'\r',  u'\n',  0xD83D, 0xDE00, 0xD840, 0xDC00, 0xDBFF, 0xDFFF,  // breaks, surrogates
    u'A',   u'a',   u'Z',   u'z',   0xFF21, 0xFF41, 0xFF3A, 0xFF5A,  // letters at the folding edges
    u'@',   u'[',   u'`',   u'{',   0xFF20, 0xFF3B, 0xFF40, 0xFF5B,  // and just outside them
    0x8868, 0x30A2, 0xFF71, u'\\',  0x00C0, 0x00E0, 0xFFFD, 0x0000,
};

QString unitsOf(const std::uint8_t* p, std::size_t n) {
    QString s;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = p[i];
        if (b < 0xE0)
            s.append(QChar(b < 0x80 ? char16_t(b) : char16_t(u'a' + b % 6)));
        else
            s.append(QChar(kPicks[b - 0xE0]));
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

// Every start of the query in the text, the plain way.
std::vector<qsizetype> plainStarts(const QString& text, const QString& query, CaseMode mode) {
    std::vector<qsizetype> out;
    const qsizetype n = text.size(), m = query.size();
    if (m == 0 || query.contains(u'\r') || query.contains(u'\n')) return out;
    for (qsizetype s = 0; s + m <= n; ++s) {
        bool same = true;
        for (qsizetype i = 0; i < m && same; ++i) {
            const char16_t a = text[s + i].unicode(), b = query[i].unicode();
            same = mode == CaseMode::Exact ? a == b : plainFold(a) == plainFold(b);
        }
        if (!same) continue;
        if (s > 0 && isHigh(text[s - 1].unicode()) && isLow(text[s].unicode())) continue;
        if (s + m < n && isHigh(text[s + m - 1].unicode()) && isLow(text[s + m].unicode()))
            continue;
        out.push_back(s);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || size > 4096) return 0;
    const std::uint8_t flags = data[0];
    const qsizetype fromSeed = data[1] | data[2] << 8;
    const qsizetype queryLength = 1 + data[3] % 12;
    const CaseMode mode = flags & 1 ? CaseMode::Exact : CaseMode::IgnoreLatin;
    const bool severalThreads = data[3] >= 0xF0;
    data += 4;
    size -= 4;

    const QString text =
        flags & 2 ? pelora::platform::decodeCp932(reinterpret_cast<const char*>(data), size)
                  : unitsOf(data, size);
    const qsizetype n = text.size();
    QString query;
    if (flags & 4) {
        const qsizetype at = n ? fromSeed % n : 0;
        query = text.mid(at, queryLength);
        for (qsizetype i = 0; i < query.size(); ++i) {
            if (!(flags >> (3 + i % 5) & 1)) continue;
            const char16_t c = query[i].unicode();
            if ((c >= u'a' && c <= u'z') || (c >= 0xFF41 && c <= 0xFF5A))
                query[i] = QChar(char16_t(c - 0x20));
            else if ((c >= u'A' && c <= u'Z') || (c >= 0xFF21 && c <= 0xFF3A))
                query[i] = QChar(char16_t(c + 0x20));
        }
    } else {
        query = text.right(queryLength);
    }

    const Query q(query, mode);
    const std::vector<qsizetype> expected = plainStarts(text, query, mode);
    const qsizetype from = n ? fromSeed % (n + 1) : 0;
    const auto before = std::lower_bound(expected.begin(), expected.end(), from) - expected.begin();

    auto check = [&](const Haystack& hay) {
        FUZZ_CHECK(hay.size() == n);
        // Forward, one match after another: exactly the plain starts.
        std::vector<qsizetype> found;
        for (qsizetype at = 0;;) {
            const auto m = findIn(hay, q, at, n, Direction::Forward);
            if (!m) break;
            FUZZ_CHECK(m->start >= at && m->length == query.size());
            found.push_back(m->start);
            at = m->start + 1;
        }
        FUZZ_CHECK(found == expected);

        // Backward from the end: the same, in reverse.
        std::vector<qsizetype> back;
        for (qsizetype to = n;;) {
            const auto m = findIn(hay, q, 0, to, Direction::Backward);
            if (!m) break;
            FUZZ_CHECK(m->start < to);
            back.push_back(m->start);
            to = m->start;
        }
        FUZZ_CHECK(std::vector<qsizetype>(back.rbegin(), back.rend()) == expected);

        // Wrapping from a position, both ways.
        const auto next = findWrapping(hay, q, from, Direction::Forward);
        const auto prev = findWrapping(hay, q, from, Direction::Backward);
        FUZZ_CHECK(next.has_value() == !expected.empty() && prev.has_value() == !expected.empty());
        if (!expected.empty()) {
            auto firstAtOrAfter = std::lower_bound(expected.begin(), expected.end(), from);
            const qsizetype wantNext =
                firstAtOrAfter != expected.end() ? *firstAtOrAfter : expected.front();
            FUZZ_CHECK(next->match.start == wantNext &&
                       next->wrapped == (firstAtOrAfter == expected.end()));
            const bool noneBefore = firstAtOrAfter == expected.begin();
            const qsizetype wantPrev = noneBefore ? expected.back() : *(firstAtOrAfter - 1);
            FUZZ_CHECK(prev->match.start == wantPrev && prev->wrapped == noneBefore);
        }

        // Counts, whole and split at the position, on one thread and, for one input in sixteen
        // (threads are slow to start under the sanitizers), on several.
        for (int threads : {1, severalThreads ? 3 : 1}) {
            FUZZ_CHECK(countIn(hay, q, 0, n, {}, threads) == qint64(expected.size()));
            FUZZ_CHECK(countIn(hay, q, 0, from, {}, threads) == qint64(before));
        }
    };

    check(StringHaystack(text));
    if (flags & 2) {
        pelora::platform::FileBytes file;
        file.data = pelora::platform::allocateBuffer(size);
        file.size = size;
        if (size > 0) std::memcpy(file.data.get(), data, size);
        check(TextHaystack(pelora::text::Text(
            pelora::text::TextModel::fromBytes(std::move(file), pelora::text::shiftJis()))));
    } else {
        // The same units as UTF-8 bytes, where they are whole characters.
        const QByteArray utf8 = text.toUtf8();
        pelora::platform::FileBytes file;
        file.data = pelora::platform::allocateBuffer(std::size_t(utf8.size()));
        file.size = std::size_t(utf8.size());
        if (file.size > 0) std::memcpy(file.data.get(), utf8.constData(), file.size);
        const pelora::text::Text stored(
            pelora::text::TextModel::fromBytes(std::move(file), pelora::text::utf8()));
        if (stored.toString() == text) check(TextHaystack(stored));
    }
    return 0;
}
