/*
 * Checks the line look-ups of TextModel over UTF-16 text against answers worked out in simpler
 * ways. Short texts with hand-written line ranges are built with part counts from 1 up to the
 * text's length, and the line count, starts, ends and the line of each position are compared. Two
 * more tests compare the count and starts with a plain scan: one on short random texts with random
 * part counts, one on a text of 3 Mi units with the default count.
 */
#include <gtest/gtest.h>

#include <QString>
#include <cctype>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/text_model.h"

namespace pelora::text {
namespace {

using Lines = std::vector<std::pair<qsizetype, qsizetype>>;  // content [start, end) per line

struct Case {
    const char* name;
    std::u16string text;
    Lines lines;
    // GoogleTest finds this by argument-dependent lookup and prints the name instead of the
    // object's raw bytes.
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

// The end leaves out the break, so the gap to the next start is the break's length: u"ab\r\ncd"
// gives {0, 2} and {4, 6}, a gap of 2.
const Case kCases[] = {
    {"empty text has one empty line", u"", {{0, 0}}},
    {"no final break", u"ab", {{0, 2}}},
    {"LF", u"a\nbc", {{0, 1}, {2, 4}}},
    {"CR", u"a\rbc", {{0, 1}, {2, 4}}},
    {"CR LF is one break", u"ab\r\ncd", {{0, 2}, {4, 6}}},
    {"final break leaves an empty last line", u"a\n", {{0, 1}, {2, 2}}},
    {"only breaks", u"\r\n\n\r\r\n", {{0, 0}, {2, 2}, {3, 3}, {4, 4}, {6, 6}}},
    {"CR before CR LF", u"\r\r\n", {{0, 0}, {1, 1}, {3, 3}}},
    {"LF CR is two breaks", u"\n\r", {{0, 0}, {1, 1}, {2, 2}}},
    {"NUL is no break", std::u16string(u"a\0b\nc", 5), {{0, 3}, {4, 5}}},
    {"breaks among wide characters", u"漢字\r\nかな\rｶﾅ", {{0, 2}, {4, 6}, {7, 9}}},
    {"long run crosses vector blocks",
     u"0123456789abcdef0123\r\n0123456789abcdef\r",
     {{0, 20}, {22, 38}, {39, 39}}},
};

// Every unit as it is: QString::fromUtf16 would drop a leading U+FEFF as a byte-order mark.
QString qs(const std::u16string& s) {
    // The length is passed along, so a NUL inside the text does not cut it short.
    return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}

class TextModelLineCases : public testing::TestWithParam<Case> {};

// Every part count up to the text's length puts a part border at every position, among them
// between the CR and the LF of a CR LF.
TEST_P(TextModelLineCases, LinesAgreeForEveryChunkCount) {
    const Case& c = GetParam();
    const qsizetype n = qsizetype(c.text.size());
    // The empty text has n = 0 and still gets one round, with one part.
    for (int chunks = 1; chunks <= std::max<qsizetype>(1, n); ++chunks) {
        SCOPED_TRACE(testing::Message() << "parts " << chunks);
        const auto model = TextModel::fromString(qs(c.text), chunks);
        const TextModel& index = *model;
        // A wrong count must stop the test here, since the loop below indexes c.lines by the
        // model's count.
        ASSERT_EQ(index.lineCount(), qsizetype(c.lines.size()));
        for (qsizetype i = 0; i < index.lineCount(); ++i) {
            EXPECT_EQ(index.lineStart(i), c.lines[size_t(i)].first) << "line " << i;
            EXPECT_EQ(index.lineEnd(i), c.lines[size_t(i)].second) << "line " << i;
        }
        for (qsizetype pos = 0; pos <= n; ++pos) {
            qsizetype expected = 0;
            while (expected + 1 < qsizetype(c.lines.size()) &&
                   c.lines[size_t(expected + 1)].first <= pos)
                ++expected;
            EXPECT_EQ(index.lineOf(pos), expected) << "pos " << pos;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, TextModelLineCases, testing::ValuesIn(kCases),
                         [](const auto& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, and they must differ, so case names have to stay distinct
                             // once their other characters become '_'.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// Line starts the slow way: after every LF, and after every CR not followed by an LF.
std::vector<qsizetype> naiveStarts(const std::u16string& s) {
    std::vector<qsizetype> starts{0};
    for (size_t i = 0; i < s.size(); ++i) {
        // In u"\r\r\n" the first CR gives start 1, the second is passed over because an LF
        // follows, and the LF gives start 3.
        if (s[i] == u'\n' || (s[i] == u'\r' && (i + 1 == s.size() || s[i + 1] != u'\n')))
            starts.push_back(qsizetype(i + 1));
    }
    return starts;
}

TEST(TextModelLines, RandomTextsMatchACharacterByCharacterScan) {
    std::mt19937 rng(1234);
    const char16_t alphabet[] = {u'a', u'\r', u'\n', u'あ', u'\t', 0};
    for (int round = 0; round < 300; ++round) {
        std::u16string s(rng() % 400, u'a');
        for (char16_t& ch : s) ch = alphabet[rng() % std::size(alphabet)];
        const auto expected = naiveStarts(s);
        // From 1 to 16 parts for 0 to 399 units, so there can be more parts than units.
        const int chunks = int(1 + rng() % 16);
        const auto model = TextModel::fromString(qs(s), chunks);
        const TextModel& index = *model;
        ASSERT_EQ(index.lineCount(), qsizetype(expected.size())) << "round " << round;
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(index.lineStart(qsizetype(i)), expected[i])
                << "round " << round << " line " << i;
    }
}

TEST(TextModelLines, LargeTextScannedInParallelByDefaultMatchesTheScan) {
    std::mt19937 rng(99);
    std::u16string s(qsizetype(3) << 20, u'x');
    // Breaks lie 1 to 200 units apart, and a gap of 1 can put an LF right after a CR, making one
    // break of the two.
    for (size_t i = 0; i < s.size(); i += 1 + rng() % 200) s[i] = (rng() % 3 == 0) ? u'\r' : u'\n';
    const auto model = TextModel::fromString(qs(s));
    const TextModel& index = *model;
    const auto expected = naiveStarts(s);
    ASSERT_EQ(index.lineCount(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(index.lineStart(qsizetype(i)), expected[i]) << "line " << i;
}

}  // namespace
}  // namespace pelora::text
