// The search engine on texts built in memory: piece and thread boundaries, surrogate pairs,
// cancellation and the background counter.
#include "shell/find/match_counter.h"
#include "shell/find/search.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <random>
#include <stop_token>
#include <vector>

namespace pelora::find {
namespace {

// Collects the start of each match in order. The next search begins one unit after the last start,
// not after the match's end, so overlapping matches are found as well.
std::vector<qsizetype> allStarts(const Haystack& text, const Query& q) {
    std::vector<qsizetype> starts;
    for (qsizetype from = 0;;) {
        const auto m = findIn(text, q, from, text.size(), Direction::Forward);
        if (!m) return starts;
        starts.push_back(m->start);
        from = m->start + 1;
    }
}

TEST(Search, MatchesAcrossTheEdgesOfThePiecesReadAreFound) {
    // The engine reads a million units at a time; a match straddles the first edge.
    const qsizetype edge = qsizetype(1) << 20;
    QString s(edge * 2 + 10, u'x');
    s.replace(edge - 3, 6, u"needle"_qs);
    s.replace(edge * 2 + 2, 6, u"needle"_qs);
    const StringHaystack text(s);
    const Query q(u"NEEDLE", CaseMode::IgnoreLatin);
    EXPECT_EQ(allStarts(text, q), (std::vector<qsizetype>{edge - 3, edge * 2 + 2}));
    EXPECT_EQ(findIn(text, q, 0, s.size(), Direction::Backward), (Match{edge * 2 + 2, 6}));
    // The range limits where a match may start, and its end is exclusive. The second needle starts
    // at edge * 2 + 2, outside this range, so the backward search gives the first. In the next
    // check the start of edge - 2 is already past the first needle's start, so the second is
    // found.
    EXPECT_EQ(findIn(text, q, 0, edge * 2, Direction::Backward), (Match{edge - 3, 6}));
    EXPECT_EQ(findIn(text, q, edge - 2, s.size(), Direction::Forward), (Match{edge * 2 + 2, 6}));
    EXPECT_EQ(countIn(text, q, 0, s.size()), 2);
    // A start range that ends inside a match still finds it; the match reaches past the range.
    EXPECT_EQ(findIn(text, q, 0, edge - 2, Direction::Forward), (Match{edge - 3, 6}));
    EXPECT_FALSE(findIn(text, q, 0, edge - 3, Direction::Forward));
}

TEST(Search, OverlappingMatchesAreEachCountedOnAnyNumberOfThreads) {
    const QString s(9 * (qsizetype(1) << 20) + 7, u'a');
    const StringHaystack text(s);
    const Query q(u"aaa", CaseMode::Exact);
    for (int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(threads);
        // A match of three units can start anywhere but at the last two positions. In the small
        // range the starts 5 to 999 make 995; the match at 999 reaches past the range but still
        // counts, since the text goes on.
        EXPECT_EQ(countIn(text, q, 0, s.size(), {}, threads), s.size() - 2);
        EXPECT_EQ(countIn(text, q, 5, 1000, {}, threads), 995);
    }
}

TEST(Search, ParallelAndSerialCountsAgreeOnRandomText) {
    // The fixed seed gives the same text on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    QString s;
    const char16_t alphabet[] = u"abAB\r\n表ｱ";
    for (int i = 0; i < 6'000'000; ++i) s.append(QChar(alphabet[rng() % 8]));
    const StringHaystack text(s);
    for (const char16_t* query : {u"ab", u"aB\u8868", u"b", u"ba\uFF71"}) {
        for (CaseMode mode : {CaseMode::IgnoreLatin, CaseMode::Exact}) {
            const Query q(query, mode);
            const auto serial = countIn(text, q, 0, s.size(), {}, 1);
            // The total is an optional and must hold a value before it is read. Requiring more
            // than 0 keeps the comparison from passing on two empty counts.
            ASSERT_TRUE(serial);
            EXPECT_GT(*serial, 0);
            EXPECT_EQ(countIn(text, q, 0, s.size(), {}, 5), serial);
        }
    }
}

// The text is a pair at 0-1, "x" at 2, a low surrogate by itself at 3 and a pair at 4-5. The low
// half also occurs at 1 and 5, but inside pairs, so only 3 counts; the high half occurs only
// inside pairs and is not found at all.
TEST(Search, AMatchNeverStartsOrEndsInsideASurrogatePair) {
    const QString pair = QString::fromUcs4(U"\U00020BB7");  // 𠮷
    const QString loneLow(QChar(0xDFB7));
    const StringHaystack text(pair + u"x"_qs + loneLow + pair);
    EXPECT_EQ(allStarts(text, Query(loneLow, CaseMode::Exact)), std::vector<qsizetype>{3});
    EXPECT_EQ(allStarts(text, Query(pair.left(1), CaseMode::Exact)), std::vector<qsizetype>{});
    EXPECT_EQ(allStarts(text, Query(pair, CaseMode::Exact)), (std::vector<qsizetype>{0, 4}));
    EXPECT_EQ(allStarts(text, Query(QString(u"x"_qs + loneLow), CaseMode::Exact)), std::vector<qsizetype>{2});
}

// A query that is empty or contains CR or LF is not matchable, even where the text holds the same
// characters, as with "a\r\nb". Counting it still completes and gives 0, unlike a stopped count,
// which gives no value.
TEST(Search, QueriesThatCannotMatchFindNothing) {
    const StringHaystack text(u"a\r\nb\rc\nd"_qs);
    for (const char16_t* q : {u"", u"a\r\nb", u"\r", u"\n", u"b\rc"}) {
        SCOPED_TRACE(QString::fromUtf16(q).toStdString());
        const Query query(q, CaseMode::IgnoreLatin);
        EXPECT_FALSE(query.matchable());
        EXPECT_FALSE(findWrapping(text, query, 0, Direction::Forward));
        EXPECT_EQ(countIn(text, query, 0, text.size()), 0);
    }
    EXPECT_FALSE(findWrapping(StringHaystack(QString()), Query(u"a", CaseMode::Exact), 0, Direction::Backward));
    EXPECT_FALSE(findWrapping(StringHaystack(u"ab"_qs), Query(u"abc", CaseMode::Exact), 1, Direction::Forward));
}

TEST(Search, ACountStoppedBeforeItEndsGivesNoTotal) {
    const StringHaystack text(QString(qsizetype(8) << 20, u'z'));
    std::stop_source stop;
    // The stop is requested before the count begins, so the result does not depend on timing, with
    // one thread or with four.
    stop.request_stop();
    EXPECT_FALSE(countIn(text, Query(u"z", CaseMode::Exact), 0, text.size(), stop.get_token(), 1));
    EXPECT_FALSE(countIn(text, Query(u"z", CaseMode::Exact), 0, text.size(), stop.get_token(), 4));
}

TEST(MatchCounter, ReportsTheTotalAndTheMatchesBeforeAPosition) {
    MatchCounter counter;
    QSignalSpy spy(&counter, &MatchCounter::counted);
    auto text = std::make_shared<StringHaystack>(u"ab ab ab ab"_qs);
    // The matches start at 0, 3, 6 and 9. Those before position 6 are at 0 and 3, so the report
    // carries the job number, a total of 4 and 2 before; the match at 6 itself is not among them.
    const quint64 job = counter.start(text, Query(u"AB", CaseMode::IgnoreLatin), 6);
    EXPECT_TRUE(counter.busy());
    ASSERT_TRUE(spy.wait(5000));
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].value<quint64>(), job);
    EXPECT_EQ(spy[0][1].value<qint64>(), 4);
    EXPECT_EQ(spy[0][2].value<qint64>(), 2);
    EXPECT_FALSE(counter.busy());
}

TEST(MatchCounter, ANewCountReplacesTheOneRunning) {
    MatchCounter counter;
    QSignalSpy spy(&counter, &MatchCounter::counted);
    // Big enough that the first count is still running when the second starts.
    auto big = std::make_shared<StringHaystack>(QString(qsizetype(16) << 20, u'q'));
    counter.start(big, Query(u"q", CaseMode::Exact), 0);
    const quint64 second = counter.start(std::make_shared<StringHaystack>(u"q"_qs), Query(u"q", CaseMode::Exact), 1);
    ASSERT_TRUE(spy.wait(5000));
    // Runs the event loop once more, so that a late report from the replaced count would show up
    // as a second signal.
    QCoreApplication::processEvents();
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].value<quint64>(), second);
    EXPECT_EQ(spy[0][1].value<qint64>(), 1);
    EXPECT_EQ(spy[0][2].value<qint64>(), 1);
}

TEST(MatchCounter, ACancelledCountReportsNothing) {
    MatchCounter counter;
    QSignalSpy spy(&counter, &MatchCounter::counted);
    // Three characters may well be counted before cancel() is called, so the test also covers a
    // result that was ready but not yet delivered.
    counter.start(std::make_shared<StringHaystack>(u"aaa"_qs), Query(u"a", CaseMode::Exact), 0);
    counter.cancel();
    EXPECT_FALSE(counter.busy());
    // cancel() waits for the worker, so anything it posted is already queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.size(), 0);
}

}  // namespace
}  // namespace pelora::find
