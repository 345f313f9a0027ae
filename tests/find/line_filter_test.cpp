// The filter of the find bar on texts built in memory: the lines it shows for each kind of line
// end, the first lines before the rest, a grown text, a new query over a running one, a runaway
// expression, and the shown lines' text as copying takes it; all against a plain line-by-line scan
// on a large text. The lines shown hold a few bytes each, not their text.
#include "find/line_filter.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <random>
#include <vector>

namespace pelora::find {
namespace {

using Lines = std::vector<qsizetype>;

text::Text textOf(const QString& s) { return text::Text::fromString(s); }

// The lines' text, each but the last followed by its own line end, as copying takes it.
QString joinedLines(const text::Text& text, const Lines& lines) {
    const text::TextModel* m = text.model();
    QString out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        out += text.mid(m->lineStart(lines[i]),
                        (i + 1 < lines.size() ? m->lineNext(lines[i]) : m->lineEnd(lines[i])) -
                            m->lineStart(lines[i]));
    return out;
}

// Runs the filter to its end.
Lines filtered(LineFilter& filter, const text::Text& text, const Query& query) {
    QSignalSpy finished(&filter, &LineFilter::finished);
    filter.start(text, query);
    if (!finished.wait(10000)) ADD_FAILURE() << "the filter did not finish";
    return filter.lines();
}

// The plain scan: each line, cut at CR LF, CR or LF, that holds the query under its case mode.
Lines plainScan(const QString& s, const QString& query, CaseMode mode) {
    Lines out;
    qsizetype line = 0, start = 0;
    auto fold = [&](QString t) {
        if (mode == CaseMode::Exact) return t;
        for (QChar& c : t)
            if ((c >= u'A' && c <= u'Z') || (c.unicode() >= 0xFF21 && c.unicode() <= 0xFF3A))
                c = QChar(char16_t(c.unicode() + 0x20));
        return t;
    };
    const QString q = fold(query);
    for (qsizetype i = 0; i <= s.size(); ++i) {
        if (i < s.size() && s[i] != u'\r' && s[i] != u'\n') continue;
        if (fold(s.mid(start, i - start)).contains(q)) out.push_back(line);
        if (i < s.size() && s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ++i;
        start = i + 1;
        ++line;
    }
    return out;
}

TEST(LineFilter, ShowsEachLineThatHoldsAMatchOnceWhateverItsEnd) {
    struct Case {
        const char* name;
        const char16_t* text;
        const char16_t* query;
        Syntax syntax;
        CaseMode mode;
        Lines lines;
        const char16_t* shown;  // as copying takes it
    };
    const auto L = Syntax::Literal, R = Syntax::Regex;
    const auto I = CaseMode::IgnoreLatin, E = CaseMode::Exact;
    const Case cases[] = {
        {"CR LF", u"a1\r\nb\r\na2 a3\r\n", u"a", L, I, {0, 2}, u"a1\r\na2 a3"},
        {"LF", u"a1\nb\na2\n", u"A", L, I, {0, 2}, u"a1\na2"},
        {"CR", u"a1\rb\ra2", u"a", L, E, {0, 2}, u"a1\ra2"},
        {"mixed ends keep their own", u"a1\rb\na2\r\na3", u"a", L, I, {0, 2, 3}, u"a1\ra2\r\na3"},
        {"a last line without an end", u"x\r\nend", u"end", L, I, {1}, u"end"},
        {"an empty line at the end is no line shown", u"end\r\n", u"end", L, I, {0}, u"end"},
        {"exact case", u"Err\r\nerr\r\nERR", u"err", L, E, {1}, u"err"},
        {"full-width letters fold", u"ＥＲＲ\r\nerr", u"ｅｒｒ", L, I, {0}, u"ＥＲＲ"},
        {"no match: nothing shown", u"abc\r\ndef", u"x", L, I, {}, u""},
        {"an empty query shows nothing", u"abc", u"", L, I, {}, u""},
        {"an expression, per line",
         u"id=1\r\nid=x\r\nid=22",
         u"^id=\\d+$",
         R,
         I,
         {0, 2},
         u"id=1\r\nid=22"},
        {"an expression's $ before each end", u"ab\rcb\nbb", u"b$", R, E, {0, 1, 2}, u"ab\rcb\nbb"},
        {"an expression that matches only empty", u"a\r\n\r\nb", u"^$", R, I, {}, u""},
        {"an invalid expression shows nothing", u"a(b", u"a(", R, I, {}, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineFilter filter;
        const text::Text text = textOf(QString::fromUtf16(c.text));
        const Query q(QString::fromUtf16(c.query), c.mode, c.syntax);
        EXPECT_EQ(filtered(filter, text, q), c.lines);
        EXPECT_FALSE(filter.busy());
        EXPECT_EQ(joinedLines(text, filter.lines()), QString::fromUtf16(c.shown));
        EXPECT_EQ(filter.shown(), QString::fromUtf16(c.shown));  // made with the lines
    }
}

TEST(LineFilter, TheFirstLinesComeBeforeTheRestAndAllAreInFileOrder) {
    QString s;
    for (int i = 0; i < 20000; ++i)
        s += (i % 3 == 0 ? u"match "_qs : u"other "_qs) + QString::number(i) + u"\r\n"_qs;
    const text::Text text = textOf(s);
    LineFilter filter;
    std::vector<std::size_t> sizes;
    QObject::connect(&filter, &LineFilter::found, [&] { sizes.push_back(filter.lines().size()); });
    const Lines lines = filtered(filter, text, Query(u"MATCH", CaseMode::IgnoreLatin));
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_EQ(sizes.front(), std::size_t(LineFilter::kFirstLines));
    EXPECT_EQ(lines, plainScan(s, u"match"_qs, CaseMode::Exact));
}

TEST(LineFilter, AgreesWithAPlainScanOnALargeTextOfLongAndShortLines) {
    std::mt19937 random(7);
    QString s;
    // Lines from empty to longer than a piece the filter reads at once, with every kind of end.
    while (s.size() < (qsizetype(3) << 20)) {
        const int kind = int(random() % 100);
        const qsizetype length = kind == 0 ? (qsizetype(1) << 20) + qsizetype(random() % 5000)
                                           : qsizetype(random() % 120);
        for (qsizetype i = 0; i < length; ++i) s += QChar(char16_t(u'a' + random() % 4));
        if (random() % 7 == 0) s += u"Needle"_qs;
        static const char16_t* const ends[] = {u"\r\n", u"\n", u"\r"};
        s += QString::fromUtf16(ends[random() % 3]);
    }
    // The last line shown ends in two units that the view leaves out.
    s += u"Needle\r\nlast"_qs;
    const text::Text text = textOf(s);
    LineFilter filter;
    for (const auto& [query, mode] :
         {std::pair{u"needle"_qs, CaseMode::IgnoreLatin}, std::pair{u"abca"_qs, CaseMode::Exact}}) {
        SCOPED_TRACE(query.toStdString());
        EXPECT_EQ(filtered(filter, text, Query(query, mode)), plainScan(s, query, mode));
        // The view reads each line by the length found on the part's thread that found it.
        EXPECT_EQ(filter.shown(), joinedLines(text, filter.lines()));
        EXPECT_EQ(filtered(filter, text, Query(query, mode, Syntax::Regex)),
                  plainScan(s, query, mode));
        EXPECT_EQ(filter.shown(), joinedLines(text, filter.lines()));
    }
}

TEST(LineFilter, AGrownTextAddsItsNewMatchingLinesAndTheOldLastLineAgain) {
    LineFilter filter;
    const Query q(u"x\\d", CaseMode::IgnoreLatin, Syntax::Regex);
    EXPECT_EQ(filtered(filter, textOf(u"x1\nno\nx"_qs), q), (Lines{0}));
    QSignalSpy finished(&filter, &LineFilter::finished);
    filter.textAppended(textOf(u"x1\nno\nx2\nyy\nx3"_qs));
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(filter.lines(), (Lines{0, 2, 4}));
    EXPECT_EQ(filter.shown(), u"x1\nx2\nx3"_qs);
    // A line found that grows stays found once.
    filter.textAppended(textOf(u"x1\nno\nx2\nyy\nx34"_qs));
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(filter.lines(), (Lines{0, 2, 4}));
}

TEST(LineFilter, AGrownTextShowsWhatAFreshFilterOfItWould) {
    struct Case {
        const char* name;
        const char16_t* before;
        const char16_t* grown;  // before with more at its end
        const char16_t* query;
        Syntax syntax;
    };
    const auto L = Syntax::Literal, R = Syntax::Regex;
    const Case cases[] = {
        {"the last line shown and still matching", u"x1\nno\nx2", u"x1\nno\nx2y\nx3", u"x", L},
        {"the last line shown and no more matching", u"x1\nno\nx2", u"x1\nno\nx2y\nx3", u"x\\d$",
         R},
        {"the last line not shown, then matching", u"x1\nno\nab", u"x1\nno\nabx\nx3", u"x", L},
        {"the last line not shown, nor after", u"x1\nno", u"x1\nnot\nx3", u"x", L},
        {"nothing new", u"x1\nno\n", u"x1\nno\nzz\n", u"x", L},
        {"nothing shown before", u"a\nb", u"a\nb\nx\r\nx", u"x", L},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Query q(QString::fromUtf16(c.query), CaseMode::Exact, c.syntax);
        const QString grown = QString::fromUtf16(c.grown);
        LineFilter filter;
        filtered(filter, textOf(QString::fromUtf16(c.before)), q);
        const text::Text shownBefore = filter.shown();
        const QString before = shownBefore.toString();
        QSignalSpy finished(&filter, &LineFilter::finished);
        filter.textAppended(textOf(grown));
        ASSERT_TRUE(finished.wait(10000));
        LineFilter fresh;
        EXPECT_EQ(filter.lines(), filtered(fresh, textOf(grown), q));
        EXPECT_EQ(filter.shown(), fresh.shown());
        EXPECT_EQ(filter.shown(), joinedLines(textOf(grown), filter.lines()));
        EXPECT_EQ(shownBefore, before);  // what was shown before stays as it was
    }
}

TEST(LineFilter, TheLinesShownHoldAFewBytesEachNotTheirText) {
    QString s;
    const QString filler(300, u'-');
    for (int i = 0; i < 40000; ++i)
        s += (i % 2 ? u"other "_qs : u"match "_qs) + filler + QString::number(i) + u"\r\n"_qs;
    LineFilter filter;
    filtered(filter, textOf(s), Query(u"match", CaseMode::Exact));
    ASSERT_EQ(filter.count(), 20000);
    const text::TextModel* shown = filter.shown().model();
    ASSERT_TRUE(shown);
    EXPECT_GT(filter.shown().size(), qsizetype(20000) * 300);
    EXPECT_LE(shown->memoryHeld(), std::uint64_t(8) * 20000);
}

TEST(LineFilter, ANewQueryStopsTheOneRunningAndOnlyItsLinesAreShown) {
    QString s;
    for (int i = 0; i < 50000; ++i) s += u"alpha beta\n"_qs;
    s += u"gamma\n"_qs;
    const text::Text text = textOf(s);
    LineFilter filter;
    filter.start(text, Query(u"alpha", CaseMode::Exact));
    EXPECT_TRUE(filter.busy());
    EXPECT_EQ(filtered(filter, text, Query(u"gamma", CaseMode::Exact)), (Lines{50000}));
    filter.start(text, Query(u"beta", CaseMode::Exact));
    filter.cancel();
    EXPECT_FALSE(filter.busy());
    QCoreApplication::processEvents();  // cancel() waits for the worker: what it posted is queued
    EXPECT_TRUE(filter.lines().empty());
}

TEST(LineFilter, ARunawayExpressionEndsTheFilterAndSaysSo) {
    LineFilter filter;
    const QString s = u"ok 1\r\n"_qs + QString(40, u'a') + u"b\r\nok 2"_qs;
    const Lines lines =
        filtered(filter, textOf(s), Query(u"(a+)+$|ok", CaseMode::Exact, Syntax::Regex));
    EXPECT_TRUE(filter.ranAway());
    EXPECT_EQ(lines, (Lines{0}));  // what was found before it stays
    EXPECT_EQ(filtered(filter, textOf(s), Query(u"ok", CaseMode::Exact, Syntax::Regex)),
              (Lines{0, 2}));
    EXPECT_FALSE(filter.ranAway());
}

}  // namespace
}  // namespace pelora::find
