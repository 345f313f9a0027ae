// The search engine on texts built in memory: piece and thread boundaries, surrogate pairs,
// cancellation and the background counter.
#include "find/search.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cstring>
#include <random>
#include <stop_token>
#include <vector>

#include "find/byte_search.h"
#include "find/match_counter.h"
#include "find/regex_search.h"
#include "platform/encodings/cp932.h"
#include "platform/text/text_model.h"

namespace pelora::find {
namespace {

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
    EXPECT_EQ(findIn(text, q, 0, edge * 2, Direction::Backward), (Match{edge - 3, 6}));
    EXPECT_EQ(findIn(text, q, edge - 2, s.size(), Direction::Forward), (Match{edge * 2 + 2, 6}));
    EXPECT_EQ(countIn(text, q, 0, s.size()), 2);
    // A start range that ends inside a match still finds it; the match reaches past the range.
    EXPECT_EQ(findIn(text, q, 0, edge - 2, Direction::Forward), (Match{edge - 3, 6}));
    EXPECT_FALSE(findIn(text, q, 0, edge - 3, Direction::Forward));
}

TEST(Search, OverlappingMatchesAreEachCountedOnAnyNumberOfThreads) {
    const QString s(3 * (qsizetype(1) << 20) + 7, u'a');
    const StringHaystack text(s);
    const Query q(u"aaa", CaseMode::Exact);
    for (int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(countIn(text, q, 0, s.size(), {}, threads), s.size() - 2);
        EXPECT_EQ(countIn(text, q, 5, 1000, {}, threads), 995);
    }
}

TEST(Search, ParallelAndSerialCountsAgreeOnRandomText) {
    std::mt19937 rng(7);
    QString s;
    const char16_t alphabet[] = u"abAB\r\n表ｱ";
    for (int i = 0; i < 3'000'000; ++i) s.append(QChar(alphabet[rng() % 8]));
    const StringHaystack text(s);
    for (const char16_t* query : {u"ab", u"aB\u8868", u"b", u"ba\uFF71"}) {
        for (CaseMode mode : {CaseMode::IgnoreLatin, CaseMode::Exact}) {
            const Query q(query, mode);
            const auto serial = countIn(text, q, 0, s.size(), {}, 1);
            ASSERT_TRUE(serial);
            EXPECT_GT(*serial, 0);
            EXPECT_EQ(countIn(text, q, 0, s.size(), {}, 5), serial);
        }
    }
}

TEST(Search, AMatchNeverStartsOrEndsInsideASurrogatePair) {
    const QString pair = QString::fromUcs4(U"\U00020BB7");  // 𠮷
    const QString loneLow(QChar(0xDFB7));
    const StringHaystack text(pair + u"x"_qs + loneLow + pair);
    EXPECT_EQ(allStarts(text, Query(loneLow, CaseMode::Exact)), std::vector<qsizetype>{3});
    EXPECT_EQ(allStarts(text, Query(pair.left(1), CaseMode::Exact)), std::vector<qsizetype>{});
    EXPECT_EQ(allStarts(text, Query(pair, CaseMode::Exact)), (std::vector<qsizetype>{0, 4}));
    EXPECT_EQ(allStarts(text, Query(QString(u"x"_qs + loneLow), CaseMode::Exact)),
              std::vector<qsizetype>{2});
}

TEST(Search, QueriesThatCannotMatchFindNothing) {
    const StringHaystack text(u"a\r\nb\rc\nd"_qs);
    for (const char16_t* q : {u"", u"a\r\nb", u"\r", u"\n", u"b\rc"}) {
        SCOPED_TRACE(QString::fromUtf16(q).toStdString());
        const Query query(q, CaseMode::IgnoreLatin);
        EXPECT_FALSE(query.matchable());
        EXPECT_FALSE(findWrapping(text, query, 0, Direction::Forward));
        EXPECT_EQ(countIn(text, query, 0, text.size()), 0);
    }
    EXPECT_FALSE(findWrapping(StringHaystack(QString()), Query(u"a", CaseMode::Exact), 0,
                              Direction::Backward));
    EXPECT_FALSE(findWrapping(StringHaystack(u"ab"_qs), Query(u"abc", CaseMode::Exact), 1,
                              Direction::Forward));
}

TEST(Search, ACountStoppedBeforeItEndsGivesNoTotal) {
    const StringHaystack text(QString(qsizetype(8) << 20, u'z'));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(countIn(text, Query(u"z", CaseMode::Exact), 0, text.size(), stop.get_token(), 1));
    EXPECT_FALSE(countIn(text, Query(u"z", CaseMode::Exact), 0, text.size(), stop.get_token(), 4));
}

// A text model over code page 932 bytes, as a read makes it.
text::Text cp932Text(const QByteArray& bytes) {
    platform::FileBytes file;
    file.data = platform::allocateBuffer(std::size_t(bytes.size()));
    file.size = std::size_t(bytes.size());
    if (!bytes.isEmpty()) std::memcpy(file.data.get(), bytes.constData(), file.size);
    return text::Text(text::TextModel::fromBytes(std::move(file), text::shiftJis()));
}

TEST(ByteSearch, TheStoredBytesGiveWhatTheDecodedTextGives) {
    // Bytes chosen to make trail bytes that look like ASCII, letters of both widths and cases,
    // runs of lead bytes and line breaks; decoded by the program's own decoder for the reference.
    std::mt19937 rng(11);
    static const unsigned char palette[] = {'a',  'A',  'b',  '\\', ' ',  '\r', '\n',
                                            0x83, 0x41, 0x5C, 0x95, 0x88, 0x9F, 0x82,
                                            0x60, 0x81, 0xB1, 0x80, 0x00};
    QByteArray bytes;
    for (int i = 0; i < 3'000'000; ++i) bytes.append(char(palette[rng() % std::size(palette)]));
    const text::Text model = cp932Text(bytes);
    const QString decoded = platform::decodeCp932(bytes.constData(), std::size_t(bytes.size()));
    ASSERT_EQ(model.size(), decoded.size());
    const TextHaystack stored(model);
    const StringHaystack plain(decoded);
    int viaBytes = 0;
    for (int round = 0; round < 24; ++round) {
        const qsizetype at = qsizetype(rng() % std::uint32_t(decoded.size() - 8));
        QString q = decoded.mid(at, 1 + rng() % 4);
        if (rng() % 2) q = q.toUpper();
        const CaseMode mode = rng() % 2 ? CaseMode::Exact : CaseMode::IgnoreLatin;
        const Query query(q, mode);
        SCOPED_TRACE(q.toStdString());
        viaBytes += detail::bytePattern(query, *model.model()).has_value();
        const auto count = countIn(plain, query, 0, decoded.size());
        EXPECT_EQ(countIn(stored, query, 0, model.size()), count);
        EXPECT_EQ(countIn(stored, query, 0, model.size(), {}, 4), count);
        EXPECT_EQ(countIn(stored, query, at, model.size() - 5, {}, 1),
                  countIn(plain, query, at, decoded.size() - 5, {}, 1));
        for (Direction dir : {Direction::Forward, Direction::Backward}) {
            EXPECT_EQ(findWrapping(stored, query, at, dir).has_value(),
                      findWrapping(plain, query, at, dir).has_value());
            const auto a = findWrapping(stored, query, at, dir),
                       b = findWrapping(plain, query, at, dir);
            if (a && b) {
                EXPECT_EQ(a->match, b->match);
                EXPECT_EQ(a->wrapped, b->wrapped);
            }
        }
    }
    EXPECT_GE(viaBytes,
              6);  // the rest hold a U+FFFD, a line break or a character without one spelling
}

TEST(ByteSearch, IsoTwoThousandTwentyTwoJpIsSearchedInItsDecodedText) {
    // 日 is F| after ESC $ B; the same bytes in ASCII are two letters, so only the decoded text
    // tells them apart.
    const QByteArray bytes = "F| \x1B$BF|F|\x1B(B F|\r\n\x1B$BF|\x1B(B";
    platform::FileBytes file;
    file.data = platform::allocateBuffer(std::size_t(bytes.size()));
    file.size = std::size_t(bytes.size());
    std::memcpy(file.data.get(), bytes.constData(), file.size);
    const text::Text text(text::TextModel::fromBytes(std::move(file), text::iso2022Jp()));
    ASSERT_EQ(text.toString(), u"F| 日日 F|\r\n日"_qs);
    const TextHaystack hay(text);
    struct Case {
        const char16_t* query;
        CaseMode mode;
        int count;
        Match first, last;
    };
    const Case cases[] = {
        {u"日", CaseMode::Exact, 3, {3, 1}, {10, 1}},
        {u"F|", CaseMode::Exact, 2, {0, 2}, {6, 2}},
        {u"f|", CaseMode::IgnoreLatin, 2, {0, 2}, {6, 2}},
        {u"日 F", CaseMode::Exact, 1, {4, 3}, {4, 3}},
        {u"| 日", CaseMode::Exact, 1, {1, 3}, {1, 3}},
        {u"$B", CaseMode::Exact, 0, {}, {}},
    };
    for (const Case& c : cases) {
        const Query q(QString::fromUtf16(c.query), c.mode);
        SCOPED_TRACE(QString::fromUtf16(c.query).toStdString());
        EXPECT_FALSE(detail::bytePattern(q, *text.model()));
        EXPECT_EQ(countIn(hay, q, 0, hay.size()), c.count);
        const auto first = findIn(hay, q, 0, hay.size(), Direction::Forward);
        const auto last = findIn(hay, q, 0, hay.size(), Direction::Backward);
        EXPECT_EQ(first.has_value(), c.count > 0);
        EXPECT_EQ(last.has_value(), c.count > 0);
        if (first) {
            EXPECT_EQ(*first, c.first);
        }
        if (last) {
            EXPECT_EQ(*last, c.last);
        }
    }
}

TEST(ByteSearch, ATrailByteAfterALongRunOfLeadBytesIsNoMatch) {
    // 亜 is 88 9F: both bytes could lead, so nothing near the 5C of 表 tells where characters
    // begin; the index does.
    QByteArray bytes;
    for (int i = 0; i < 300; ++i) bytes.append("\x88\x9f");
    bytes.append("\x95\x5c\\A");
    const TextHaystack text(cp932Text(bytes));
    const Query backslash(u"\\", CaseMode::Exact);
    ASSERT_TRUE(detail::bytePattern(backslash, *text.model()));
    EXPECT_EQ(countIn(text, backslash, 0, text.size()), 1);
    EXPECT_EQ(findIn(text, backslash, 0, text.size(), Direction::Forward), (Match{301, 1}));
    EXPECT_EQ(findIn(text, backslash, 0, text.size(), Direction::Backward), (Match{301, 1}));
    EXPECT_EQ(
        findIn(text, Query(u"\u4E9C\u8868", CaseMode::Exact), 0, text.size(), Direction::Forward),
        (Match{299, 2}));
}

TEST(ByteSearch, ACharacterWithTwoSpellingsIsFoundInBoth) {
    // ≒ is 81 E0 in the JIS rows and 87 90 in the NEC row; a byte search for one would miss the
    // other, so the decoded text is searched.
    const text::Text text = cp932Text("\x81\xe0 \x87\x90");
    ASSERT_EQ(text.toString(), u"\u2252 \u2252"_qs);
    const Query q(u"\u2252", CaseMode::Exact);
    EXPECT_FALSE(detail::bytePattern(q, *text.model()));
    EXPECT_EQ(countIn(TextHaystack(text), q, 0, text.size()), 2);
}

TEST(ByteSearch, FullWidthLettersIgnoreCaseInTheBytes) {
    const text::Text text =
        cp932Text("\x82\x60\x82\x61 \x82\x81\x82\x82 AB ab");  // ＡＢ ａｂ AB ab
    const TextHaystack hay(text);
    const Query wide(u"\uFF41\uFF22", CaseMode::IgnoreLatin), narrow(u"aB", CaseMode::IgnoreLatin);
    ASSERT_TRUE(detail::bytePattern(wide, *text.model()));
    EXPECT_EQ(countIn(hay, wide, 0, hay.size()), 2);
    EXPECT_EQ(countIn(hay, narrow, 0, hay.size()), 2);
    EXPECT_EQ(findIn(hay, wide, 1, hay.size(), Direction::Forward), (Match{3, 2}));
    EXPECT_EQ(countIn(hay, Query(u"\uFF41\uFF22", CaseMode::Exact), 0, hay.size()), 0);
}

text::Text utf8Text(const QByteArray& bytes) {
    platform::FileBytes file;
    file.data = platform::allocateBuffer(std::size_t(bytes.size()));
    file.size = std::size_t(bytes.size());
    if (!bytes.isEmpty()) std::memcpy(file.data.get(), bytes.constData(), file.size);
    return text::Text(text::TextModel::fromBytes(std::move(file), text::utf8WithMark()));
}

std::vector<qsizetype> linesOf(const text::Text& text, const Query& q, qsizetype from,
                               qsizetype to) {
    std::vector<qsizetype> lines;
    EXPECT_TRUE(matchingLines(text, q, from, to, {}, [&](qsizetype l) {
        lines.push_back(l);
        return true;
    }));
    return lines;
}

TEST(ByteSearch, Utf8BytesGiveWhatTheDecodedTextGives) {
    // Ill-formed bytes among the well-formed ones: stray trail bytes, leads cut short, the mark
    // at the start and inside; the model's own decode is the reference.
    std::mt19937 rng(5);
    static const char* const palette[] = {"a",
                                          "A",
                                          "e",
                                          " ",
                                          "b",
                                          "E",
                                          "c",
                                          "B",
                                          "\xE3\x81\x82",
                                          "\xE3\x82\xA2",
                                          "\xE8\xA1\xA8",
                                          "\xC3\xA9",
                                          "\r",
                                          "\n",
                                          "\xE3\x81",
                                          "\x81",
                                          "\xEF\xBB\xBF",
                                          "\xC3",
                                          "\xEF\xBD\x81",
                                          "\xF0\x9F\x98\x80",
                                          "\xFF"};
    QByteArray bytes("\xEF\xBB\xBF");
    for (int i = 0; i < 1'500'000; ++i) bytes.append(palette[rng() % std::size(palette)]);
    const text::Text model = utf8Text(bytes);
    const QString decoded = model.toString();
    const text::Text plainText = text::Text::fromString(decoded);
    const TextHaystack stored(model);
    const StringHaystack plain(decoded);
    int viaBytes = 0;
    for (int round = 0; round < 48; ++round) {
        const qsizetype at = qsizetype(rng() % std::uint32_t(decoded.size() - 8));
        QString q = decoded.mid(at, 1 + rng() % 4);
        if (rng() % 2) q = q.toUpper();
        const CaseMode mode = rng() % 2 ? CaseMode::Exact : CaseMode::IgnoreLatin;
        const Query query(q, mode);
        SCOPED_TRACE(q.toStdString());
        viaBytes += detail::bytePattern(query, *model.model()).has_value();
        EXPECT_EQ(countIn(stored, query, 0, model.size()),
                  countIn(plain, query, 0, decoded.size()));
        for (Direction dir : {Direction::Forward, Direction::Backward}) {
            const auto a = findWrapping(stored, query, at, dir),
                       b = findWrapping(plain, query, at, dir);
            ASSERT_EQ(a.has_value(), b.has_value());
            if (a) {
                EXPECT_EQ(a->match, b->match);
            }
        }
        const qsizetype lines = model.model()->lineCount();
        EXPECT_EQ(linesOf(model, query, 0, lines), linesOf(plainText, query, 0, lines));
    }
    EXPECT_GE(viaBytes, 10);  // the rest hold a U+FFFD, a line break or a surrogate
}

TEST(ByteSearch, FilterFindAndCountInTheBytesAgreeWithTheDecodedText) {
    // Lines of every end (CR, LF, CR LF, several at once, none at the last) over more than a
    // stretch of the byte scan, filtered, found and counted in code page 932 and UTF-8 bytes,
    // whole and in ranges, against the same text held decoded.
    std::mt19937 rng(3);
    const QString words[] = {u"ERROR"_qs, u"error"_qs, u"エラー"_qs, u"表示"_qs,
                             u" x=1 "_qs, u"ｴﾗｰ"_qs,   u"\\"_qs,     u"abc"_qs};
    const QString ends[] = {u"\r\n"_qs, u"\n"_qs, u"\r"_qs, u"\r\r\n"_qs, u"\n\n"_qs};
    QString text;
    while (text.size() < 2'500'000) {
        const int n = int(rng() % 40);
        for (int i = 0; i < n; ++i) text += words[rng() % std::size(words)];
        text += ends[rng() % std::size(ends)];
    }
    text += u"last ERROR"_qs;
    const text::Text plainText = text::Text::fromString(text);
    QByteArray cp932;
    for (QChar c : text) {
        if (c.unicode() < 0x80) {
            cp932.append(char(c.unicode()));
            continue;
        }
        unsigned char b[4];
        const int k = text::shiftJis().spell(c.unicode(), b);
        ASSERT_GT(k, 0);
        cp932.append(reinterpret_cast<const char*>(b), k);
    }
    struct Case {
        const char16_t* query;
        CaseMode mode;
        Syntax syntax;
    };
    const Case cases[] = {
        {u"ERROR", CaseMode::Exact, Syntax::Literal},
        {u"error", CaseMode::IgnoreLatin, Syntax::Literal},
        {u"ラー表", CaseMode::Exact, Syntax::Literal},
        {u"\\", CaseMode::Exact, Syntax::Literal},
        {u"x=1 ｴﾗｰ", CaseMode::Exact, Syntax::Literal},
        {u"ERROR$", CaseMode::Exact, Syntax::Regex},
        {u"^ERROR.*abc", CaseMode::IgnoreLatin, Syntax::Regex},
        {u"エラー\\\\", CaseMode::Exact, Syntax::Regex},
        {u"x=1 [^E]", CaseMode::Exact, Syntax::Regex},
    };
    for (const text::Text& model : {cp932Text(cp932), utf8Text(text.toUtf8())}) {
        ASSERT_EQ(model.toString(), text);
        const qsizetype lines = model.model()->lineCount();
        for (const Case& c : cases) {
            SCOPED_TRACE(QString::fromUtf16(c.query).toStdString());
            const Query q(QStringView(c.query), c.mode, c.syntax);
            ASSERT_TRUE(q.matchable());
            const std::vector<qsizetype> all = linesOf(plainText, q, 0, lines);
            EXPECT_FALSE(all.empty());
            EXPECT_EQ(linesOf(model, q, 0, lines), all);
            for (int round = 0; round < 4; ++round) {
                const qsizetype from = qsizetype(rng() % std::uint32_t(lines)),
                                to = from + qsizetype(rng() % std::uint32_t(lines - from + 1));
                EXPECT_EQ(linesOf(model, q, from, to), linesOf(plainText, q, from, to));
            }
            const TextHaystack stored(model);
            const StringHaystack plain(text);
            EXPECT_EQ(countIn(stored, q, 0, stored.size(), {}, 3),
                      countIn(plain, q, 0, plain.size(), {}, 3));
            for (int round = 0; round < 4; ++round) {
                const qsizetype at = qsizetype(rng() % std::uint32_t(text.size()));
                EXPECT_EQ(countIn(stored, q, at, stored.size(), {}, 1),
                          countIn(plain, q, at, plain.size(), {}, 1));
                for (Direction dir : {Direction::Forward, Direction::Backward}) {
                    const auto a = findWrapping(stored, q, at, dir),
                               z = findWrapping(plain, q, at, dir);
                    ASSERT_TRUE(a && z);
                    EXPECT_EQ(a->match, z->match);
                    EXPECT_EQ(a->wrapped, z->wrapped);
                }
            }
        }
    }
}

TEST(RegexRuns, AreTheCharactersEveryMatchHoldsAsALiteralFindsThem) {
    const auto I = CaseMode::IgnoreLatin, E = CaseMode::Exact;
    struct Case {
        const char16_t* pattern;
        CaseMode mode;
        std::vector<QString> runs;  // the likeliest to be rare first
    };
    const Case cases[] = {
        {u"ERROR.*timeout [0-9]+", E, {u"ERROR"_qs, u"timeout "_qs}},
        // k, s and i also match signs beyond ASCII when case is ignored.
        {u"ERROR.*timeout [0-9]+", I, {u"ERROR"_qs, u"meout "_qs, u"t"_qs}},
        {u"Kelvin sks", I, {u"elv"_qs, u"n "_qs}},
        {u"Kelvin sks", E, {u"Kelvin sks"_qs}},
        {u"ＡＢ", I, {}},
        {u"ＡＢ", E, {u"ＡＢ"_qs}},
        {u"エラー[0-9]", I, {u"エラー"_qs}},
        {u"a+b", E, {u"a"_qs, u"b"_qs}},
        {u"ab?c", E, {u"a"_qs, u"c"_qs}},
        {u"ab*?c", E, {u"a"_qs, u"c"_qs}},
        {u"a{2,3}b", E, {u"b"_qs}},
        {u"x(ab|cd)+y", E, {u"x"_qs, u"y"_qs}},
        {u"x(?:a\\)b)y", E, {u"x"_qs, u"y"_qs}},
        {u"[a-z]+ERR", E, {u"ERR"_qs}},
        {u"[]a]b[^]]c", E, {u"b"_qs, u"c"_qs}},
        {u"[[:digit:]]x", E, {u"x"_qs}},
        {u"\\.log$", E, {u".log"_qs}},
        {u"^\\d+ ms\\b", E, {u" ms"_qs}},
        // Anything not known gives nothing: every line is matched then.
        {u"ab|cd", E, {}},
        {u"a{x", E, {}},
        {u"(?i)ERROR", E, {}},
        {u"(*UTF)ab", E, {}},
        {u"a\\Qb", E, {}},
        {u"ab\\x{41}", E, {}},
        {u"ab\\1", E, {}},
        {u"[[:bad]x", E, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.pattern).toStdString());
        EXPECT_EQ(detail::requiredRuns(QStringView(c.pattern), c.mode), c.runs);
    }
}

TEST(MatchCounter, ReportsTheTotalAndTheMatchesBeforeAPosition) {
    MatchCounter counter;
    QSignalSpy spy(&counter, &MatchCounter::counted);
    auto text = std::make_shared<StringHaystack>(u"ab ab ab ab"_qs);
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
    const quint64 second =
        counter.start(std::make_shared<StringHaystack>(u"q"_qs), Query(u"q", CaseMode::Exact), 1);
    ASSERT_TRUE(spy.wait(5000));
    QCoreApplication::processEvents();
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].value<quint64>(), second);
    EXPECT_EQ(spy[0][1].value<qint64>(), 1);
    EXPECT_EQ(spy[0][2].value<qint64>(), 1);
}

TEST(MatchCounter, ACancelledCountReportsNothing) {
    MatchCounter counter;
    QSignalSpy spy(&counter, &MatchCounter::counted);
    counter.start(std::make_shared<StringHaystack>(u"aaa"_qs), Query(u"a", CaseMode::Exact), 0);
    counter.cancel();
    EXPECT_FALSE(counter.busy());
    // cancel() waits for the worker, so anything it posted is already queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.size(), 0);
}

}  // namespace
}  // namespace pelora::find
