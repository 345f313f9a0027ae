// A view of some of a text model's lines: it reads as those lines joined by their own ends (the
// last without one), in every look-up the text area makes (lines, positions, ranges), whatever
// the lines' ends and encoding, across its blocks and chunks; the views made before stay as they
// were while the builder goes on, drops lines or follows a grown source; and it holds a few bytes
// a line, however long the lines are.

#include <gtest/gtest.h>

#include <QString>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/encodings/cp932.h"
#include "platform/text/text_model.h"

namespace pelora::text {
namespace {

// The text's lines, each with its end: cut at CR LF, CR or LF.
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

QString withoutEnd(const QString& line) {
    qsizetype n = line.size();
    while (n > 0 && (line[n - 1] == u'\r' || line[n - 1] == u'\n')) --n;
    return line.left(n);
}

std::shared_ptr<const TextModel> cp932Model(const std::string& bytes) {
    platform::FileBytes file;
    file.data = platform::allocateBuffer(bytes.size());
    file.size = bytes.size();
    std::memcpy(file.data.get(), bytes.data(), bytes.size());
    return TextModel::fromBytes(std::move(file), shiftJis());
}

std::shared_ptr<const TextModel> viewOf(const std::shared_ptr<const TextModel>& source,
                                        const std::vector<qsizetype>& lines) {
    LineViewBuilder b(source);
    for (const qsizetype l : lines) b.add(l);
    return b.view();
}

// Every look-up of the view against the lines joined; every position where the view is small,
// a sample of them where it is large.
void expectReadsAs(const TextModel& view, const std::vector<QString>& all,
                   const std::vector<qsizetype>& lines) {
    QString joined;
    std::vector<qsizetype> starts, ends;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QString& l = all[std::size_t(lines[i])];
        starts.push_back(joined.size());
        ends.push_back(joined.size() + withoutEnd(l).size());
        joined += i + 1 < lines.size() ? l : withoutEnd(l);
    }
    ASSERT_EQ(view.size(), joined.size());
    ASSERT_EQ(view.lineCount(), qsizetype(lines.size()));
    EXPECT_TRUE(view.isView());
    EXPECT_EQ(view.text(0, view.size()), joined);
    const qsizetype step = std::max<qsizetype>(1, qsizetype(lines.size()) / 2000);
    for (std::size_t i = 0; i < lines.size(); i += std::size_t(step)) {
        SCOPED_TRACE(i);
        EXPECT_EQ(view.sourceLine(qsizetype(i)), lines[i]);
        EXPECT_EQ(view.lineStart(qsizetype(i)), starts[i]);
        EXPECT_EQ(view.lineEnd(qsizetype(i)), ends[i]);
        EXPECT_EQ(view.lineNext(qsizetype(i)),
                  i + 1 < lines.size() ? starts[i + 1] : joined.size());
        // Each position of the line, its end included, is the line's.
        const qsizetype next = i + 1 < lines.size() ? starts[i + 1] : joined.size() + 1;
        for (qsizetype p = starts[i]; p < next; ++p) {
            // Empty lines share a start: the position is the last of them.
            std::size_t want = i;
            while (want + 1 < lines.size() && starts[want + 1] <= p) ++want;
            EXPECT_EQ(view.lineOf(p), qsizetype(want)) << "at " << p;
        }
    }
    std::mt19937 rng(5);
    for (int k = 0; k < 200 && joined.size() > 0; ++k) {
        const qsizetype a = qsizetype(rng() % std::uint32_t(joined.size()));
        const qsizetype b = a + qsizetype(rng() % std::uint32_t(joined.size() - a + 1));
        ASSERT_EQ(view.text(a, b), joined.mid(a, b - a)) << a << ".." << b;
    }
}

TEST(TextModelView, ReadsAsItsLinesJoinedByTheirOwnEnds) {
    QString many;
    for (int i = 0; i < 250000; ++i)
        many += QStringLiteral("line %1%2")
                    .arg(i)
                    .arg(i % 3 == 0   ? u"\r\n"
                         : i % 3 == 1 ? u"\n"
                                      : u"\r");
    std::vector<qsizetype> everyLine(250001), everyThird;
    for (qsizetype i = 0; i <= 250000; ++i) {
        everyLine[std::size_t(i)] = i;
        if (i % 3 == 0) everyThird.push_back(i);
    }
    struct Case {
        const char* name;
        QString text;
        std::vector<qsizetype> lines;
    };
    const Case cases[] = {
        {"CR LF, LF and CR keep their own", u"a1\r\nb\na2\ra3\r\nc"_qs, {0, 2, 3}},
        {"the last line shown without its end", u"a\r\nb\r\nc\r\n"_qs, {1}},
        {"the text's last line, without an end", u"a\nb\nlast"_qs, {0, 2}},
        {"the empty line after a final break", u"a\nb\n"_qs, {0, 2}},
        {"empty lines together", u"\n\n\nx\n\n"_qs, {0, 1, 2, 4, 5}},
        {"a CR line, then an empty LF line", u"a\r\n\rb\n\nc"_qs, {1, 3}},
        {"surrogate pairs", u"\U0001F600x\n\U0001F601\U0001F602\ny"_qs, {0, 1}},
        {"one line", u"only"_qs, {0}},
        {"blocks and chunks of every line", many, everyLine},
        {"every third line", many, everyThird},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = TextModel::fromString(c.text, 3);
        const auto view = viewOf(source, c.lines);
        ASSERT_TRUE(view);
        expectReadsAs(*view, linesOf(c.text), c.lines);
    }
}

TEST(TextModelView, ReadsACodePage932TextAsItsDecodedLines) {
    // Double-byte characters whose trail byte is '\' or a letter, half-width katakana, and a lone
    // lead byte before a break.
    std::string bytes;
    for (int i = 0; i < 3000; ++i) {
        bytes += i % 2 ? "\x95\x5c\x83\x41 log " : "\xb1\xb2 \x82\xa0";
        bytes += std::to_string(i);
        if (i % 11 == 0) bytes += "\x81";
        bytes += i % 5 == 0 ? "\n" : "\r\n";
    }
    const auto source = cp932Model(bytes);
    const std::vector<QString> all = linesOf(platform::decodeCp932(bytes.data(), bytes.size()));
    std::vector<qsizetype> lines;
    for (qsizetype i = 0; i < qsizetype(all.size()); i += 1 + i % 4) lines.push_back(i);
    const auto view = viewOf(source, lines);
    ASSERT_TRUE(view);
    expectReadsAs(*view, all, lines);
}

TEST(TextModelView, ViewsMadeBeforeStayAsTheyWereWhileTheBuilderGoesOn) {
    QString s;
    for (int i = 0; i < 40000; ++i) s += QStringLiteral("row %1\n").arg(i);
    const auto source = TextModel::fromString(s);
    const std::vector<QString> all = linesOf(s);
    LineViewBuilder b(source);
    std::vector<qsizetype> lines;
    std::vector<std::pair<std::shared_ptr<const TextModel>, std::vector<qsizetype>>> made;
    auto add = [&](qsizetype l) {
        b.add(l);
        lines.push_back(l);
    };
    for (qsizetype l = 0; l < 100; l += 2) add(l);
    made.emplace_back(b.view(), lines);
    // Into the next chunks, past the table's first room.
    for (qsizetype l = 100; l < 39000; ++l) add(l);
    made.emplace_back(b.view(), lines);
    // Lines dropped that the views made before still show, and others added in their place.
    b.truncate(30);
    lines.resize(30);
    EXPECT_EQ(b.size(), 30);
    for (qsizetype l = 39000; l < 39010; ++l) add(l);
    made.emplace_back(b.view(), lines);
    b.truncate(0);
    EXPECT_FALSE(b.view());
    add(7);
    made.emplace_back(b.view(), lines = {7});
    for (const auto& [view, shown] : made) {
        SCOPED_TRACE(shown.size());
        ASSERT_TRUE(view);
        expectReadsAs(*view, all, shown);
    }
}

TEST(TextModelView, FollowsAGrownSourceItsLastLineGrowingWithIt) {
    platform::FileBytes file;
    const std::string start = "a1\nb\na2";
    file.data =
        platform::allocateBuffer(start.size(), platform::Prefault::Yes, platform::Room::ToGrow);
    file.size = start.size();
    std::memcpy(file.data.get(), start.data(), start.size());
    const auto source = TextModel::fromBytes(std::move(file), utf8());
    LineViewBuilder b(source);
    b.add(0);
    b.add(2);
    const auto before = b.view();
    const std::string more = "x\nc3\r\n";
    const auto grown = TextModel::appended(source, more.data(), more.size());
    b.sourceGrown(grown);
    const auto after = b.view();
    b.add(3);
    const auto added = b.view();
    ASSERT_TRUE(before && after && added);
    EXPECT_EQ(before->text(0, before->size()), u"a1\na2"_qs);
    EXPECT_EQ(after->text(0, after->size()), u"a1\na2x"_qs);
    EXPECT_EQ(added->text(0, added->size()), u"a1\na2x\nc3"_qs);
    EXPECT_EQ(added->lineOf(added->size()), 2);
    // A last line that was not the source's last stays as it was.
    LineViewBuilder other(source);
    other.add(0);
    other.sourceGrown(grown);
    EXPECT_EQ(other.view()->text(0, other.view()->size()), u"a1"_qs);
}

TEST(TextModelView, HoldsAFewBytesALineHoweverLongItsLines) {
    struct Case {
        const char* name;
        int lineLength;
    };
    const Case cases[] = {{"short lines", 3}, {"long lines", 400}};
    constexpr int kLines = 60000;
    std::vector<std::uint64_t> held;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString s;
        s.reserve(qsizetype(kLines) * (c.lineLength + 2));
        for (int i = 0; i < kLines; ++i)
            s += QString(c.lineLength, QChar(u'a' + i % 26)) + u"\r\n"_qs;
        const auto source = TextModel::fromString(s);
        // What the source holds is its text: the figure counts text wherever it is held.
        EXPECT_GE(source->memoryHeld(), std::uint64_t(s.size()) * 2);
        LineViewBuilder b(source);
        for (int i = 0; i < kLines; i += 2) b.add(i);
        const auto view = b.view();
        EXPECT_LE(view->memoryHeld(), std::uint64_t(8) * (kLines / 2));
        held.push_back(view->memoryHeld());
    }
    EXPECT_EQ(held[0], held[1]);
}

}  // namespace
}  // namespace pelora::text
