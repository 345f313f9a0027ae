// The text model over Shift-JIS bytes: every range it decodes equals the same range of the
// whole-file decode, its lines are those of the decoded text, and byte and unit offsets map
// onto each other, for every part count the index may be built with.

#include "platform/text/text_model.h"

#include <gtest/gtest.h>

#include <QString>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "parted_read.h"
#include "platform/encodings/cp932.h"
#include "platform/text/text.h"
#include "temp_dir.h"

namespace pelora::text {
namespace {

// The bytes are copied into a buffer that is moved into the model, so the string passed in need
// not outlive the call.
std::shared_ptr<const TextModel> modelOf(const std::string& bytes, int parts = 0) {
    platform::FileBytes file;
    file.data = platform::allocateBuffer(bytes.size());
    file.size = bytes.size();
    std::memcpy(file.data.get(), bytes.data(), bytes.size());
    return TextModel::fromBytes(std::move(file), shiftJis(), parts);
}

// The reference for the tests below: one decode of all the bytes from offset 0, with no model,
// index or parts involved.
QString wholeDecode(const std::string& bytes) {
    return platform::decodeCp932(bytes.data(), bytes.size());
}

using Maker = std::function<void(std::string&, std::mt19937&)>;

// Appends pieces from `maker` until the text has `size` bytes.
std::string makeBytes(std::size_t size, std::uint32_t seed, const Maker& maker) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < size) maker(s, rng);
    // The last piece may run past size and is cut here, so the text can end between a lead byte
    // and its trail or between a CR and its LF.
    s.resize(size);
    return s;
}

// Both bounds can come out: for 0x81 to 0x9F the remainder is taken by 31, giving 0 to 30 to add
// to 0x81.
char pick(std::mt19937& rng, unsigned lo, unsigned hi) {
    return static_cast<char>(lo + rng() % (hi - lo + 1));
}
// Picks one of the two Shift-JIS lead ranges. The values between them, 0xA0 to 0xDF, are left out
// because they do not open a pair.
char lead(std::mt19937& rng) { return rng() % 2 ? pick(rng, 0x81, 0x9F) : pick(rng, 0xE0, 0xFC); }

void ascii(std::string& s, std::mt19937& rng) {
    for (unsigned n = 1 + rng() % 30; n > 0; --n) s += pick(rng, 0x20, 0x7E);
}
// The trail range takes in 0x7F, which Shift-JIS does not use as a trail, so some pairs are
// malformed; the whole decode decides what is expected for them.
void pairs(std::string& s, std::mt19937& rng) {
    for (unsigned n = 1 + rng() % 20; n > 0; --n) {
        s += lead(rng);
        s += pick(rng, 0x40, 0xFC);
    }
}

// The returned maker keeps only the pointer, so brk must outlive it, as the string literals passed
// below do. A break follows about one piece in three.
Maker withBreak(const char* brk) {
    return [brk](std::string& s, std::mt19937& rng) {
        if (rng() % 2)
            ascii(s, rng);
        else
            pairs(s, rng);
        if (rng() % 3 == 0) s += brk;
    };
}

struct Case {
    const char* name;
    Maker maker;
};

const std::vector<Case>& cases() {
    // The order matters: later tests take cases()[0] and cases()[3] by index. The list is built on
    // the first call and shared afterwards.
    static const std::vector<Case> all = {
        {"double-byte pairs and ASCII, CR LF", withBreak("\r\n")},
        {"LF only", withBreak("\n")},
        {"CR only", withBreak("\r")},
        {"lone lead bytes before ASCII, breaks and the end",
         [](std::string& s, std::mt19937& rng) {
             ascii(s, rng);
             s += lead(rng);
             // Each branch puts a byte outside the trail range 0x40 to 0xFC after the lead, so the
             // lead has no partner and a break that follows it must still count as one.
             switch (rng() % 4) {
                 case 0:
                     s += '\n';
                     break;
                 case 1:
                     s += "\r\n";
                     break;
                 case 2:
                     s += pick(rng, 0x00, 0x3F);
                     break;
                 default:
                     s += pick(rng, 0xFD, 0xFF);
                     break;
             }
         }},
        {"NUL and control bytes",
         [](std::string& s, std::mt19937& rng) {
             // Built with a count because appending the literal "\0" would add nothing: it would
             // be read as an empty C string.
             s += std::string(1 + rng() % 5, '\0');
             s += pick(rng, 0x01, 0x1F);
             s += '\x7F';
             pairs(s, rng);
             if (rng() % 4 == 0) s += '\n';
         }},
        {"lead-range stretches across block edges",
         [](std::string& s, std::mt19937& rng) {
             // Each lead value is also within the trail range, so a byte's role depends on its
             // distance from the start of the run. Of three such bytes before '\n', the third is
             // left alone; before 'a', it takes the 'a' as its trail. A decoder starting in the
             // middle of the run cannot tell the roles from nearby bytes.
             for (unsigned n = rng() % 9000; n > 0; --n) s += lead(rng);
             s += rng() % 2 ? '\n' : 'a';
         }},
        {"every byte value", [](std::string& s, std::mt19937& rng) { s += pick(rng, 0x00, 0xFF); }},
    };
    return all;
}

// Range ends that land near block edges, at the ends, and anywhere.
qsizetype randomUnit(std::mt19937& rng, qsizetype n) {
    switch (rng() % 4) {
        case 0:
            return 0;
        case 1:
            return n;
        case 2:
            // Lands within 2 units of a multiple of 2048, on either side: 3 * 2048 + 1 - 2 is
            // 6143. The clamp is needed because 0 - 2 is negative and the largest value, 129026,
            // can be past n.
            return std::clamp<qsizetype>(qsizetype(rng() % 64) * 2048 + qsizetype(rng() % 5) - 2, 0,
                                         n);
        default:
            // The remainder is by n + 1 so that the end itself can be drawn and an empty text does
            // not divide by zero.
            return qsizetype(rng() % std::uint64_t(n + 1));
    }
}

TEST(TextModelRanges, EveryRangeEqualsTheWholeDecode) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string bytes = makeBytes(150000, 7, c.maker);
        const QString whole = wholeDecode(bytes);
        for (int parts : {0, 1, 2, 3, 7, 64}) {
            SCOPED_TRACE(testing::Message() << "parts " << parts);
            const auto model = modelOf(bytes, parts);
            // Checked first because the ranges below are drawn from the size of the whole decode.
            ASSERT_EQ(model->size(), whole.size());
            EXPECT_EQ(model->text(0, model->size()), whole);
            // Seeded afresh for each part count, so all the models of one text are asked for the
            // same 300 ranges.
            std::mt19937 rng(11);
            for (int round = 0; round < 300; ++round) {
                qsizetype a = randomUnit(rng, whole.size());
                // About two ranges in three are short, at most 299 units. The others draw both
                // ends independently, which is why they may need swapping.
                qsizetype b = rng() % 3 ? std::min(whole.size(), a + qsizetype(rng() % 300))
                                        : randomUnit(rng, whole.size());
                if (b < a) std::swap(a, b);
                ASSERT_EQ(model->text(a, b), whole.mid(a, b - a))
                    << "units [" << a << ", " << b << ")";
            }
        }
    }
}

// Lines the plain way, over the whole decode.
std::vector<qsizetype> lineStartsOf(const QString& t) {
    std::vector<qsizetype> starts{0};
    for (qsizetype i = 0; i < t.size(); ++i) {
        // The size test comes first so that a CR as the last unit does not read past the end. Such
        // a CR is a break by itself: "x\r" gives starts 0 and 2.
        if (t[i] == u'\n' || (t[i] == u'\r' && (i + 1 == t.size() || t[i + 1] != u'\n')))
            starts.push_back(i + 1);
    }
    return starts;
}

TEST(TextModelRanges, LinesAreThoseOfTheDecodedText) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string bytes = makeBytes(60000, 8, c.maker);
        const QString whole = wholeDecode(bytes);
        const std::vector<qsizetype> starts = lineStartsOf(whole);
        for (int parts : {1, 5, 300}) {
            SCOPED_TRACE(testing::Message() << "parts " << parts);
            const auto model = modelOf(bytes, parts);
            ASSERT_EQ(model->lineCount(), qsizetype(starts.size()));
            for (size_t k = 0; k < starts.size(); ++k) {
                ASSERT_EQ(model->lineStart(qsizetype(k)), starts[k]) << "line " << k;
                const qsizetype next = k + 1 < starts.size() ? starts[k + 1] : whole.size();
                qsizetype end = next;
                // Only the last line has no break to take off. For "a\r\nb" the first line has
                // next = 3 and end = 3 - 2 = 1. The next >= 2 test keeps a one-unit break at the
                // very start from reading before the text.
                if (k + 1 < starts.size())
                    end -=
                        (next >= 2 && whole[next - 2] == u'\r' && whole[next - 1] == u'\n') ? 2 : 1;
                ASSERT_EQ(model->lineEnd(qsizetype(k)), end) << "line " << k;
                ASSERT_EQ(model->lineNext(qsizetype(k)), next) << "line " << k;
            }
            std::mt19937 rng(5);
            for (int round = 0; round < 2000; ++round) {
                const qsizetype pos = randomUnit(rng, whole.size());
                const auto line = qsizetype(std::upper_bound(starts.begin(), starts.end(), pos) -
                                            starts.begin()) -
                                  1;
                ASSERT_EQ(model->lineOf(pos), line) << "pos " << pos;
            }
        }
    }
}

TEST(TextModelRanges, ByteAndUnitOffsetsMapOntoEachOther) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string bytes = makeBytes(40000, 9, c.maker);
        const QString whole = wholeDecode(bytes);
        const auto model = modelOf(bytes, 4);
        // Character boundaries by decoding from the start, one character at a time.
        std::vector<std::size_t> byteOf;
        for (std::size_t at = 0; at < bytes.size();) {
            byteOf.push_back(at);
            std::size_t chars = 0;
            // Each call walks one character and returns where the next one begins, so byteOf[u] is
            // the first byte of unit u. This holds only if each character gives exactly one UTF-16
            // unit, which the size check after the loop confirms.
            at = platform::walkCp932(bytes.data(), bytes.size(), at, bytes.size(), 1, &chars);
        }
        // One entry more than there are units, so that the end of the text can be looked up like
        // any other position.
        byteOf.push_back(bytes.size());
        ASSERT_EQ(qsizetype(byteOf.size()) - 1, whole.size());
        // The step varies from 1 to 4, visiting 0, 1, 3, 7, 8, 10, 14 and so on.
        for (qsizetype u = 0; u <= whole.size(); u += 1 + u % 7) {
            const TextModel::Position p = model->positionOfUnit(u);
            ASSERT_EQ(p.byte, byteOf[std::size_t(u)]) << "unit " << u;
            // With one unit to a character, no unit offset can fall inside a character.
            ASSERT_EQ(p.unitsBefore, 0);
            ASSERT_EQ(model->unitOfByte(p.byte), u) << "unit " << u;
        }
    }
}

// Above the size decoded in parallel: a whole copy and long ranges cut into pieces at blocks.
TEST(TextModelRanges, LongRangesDecodedInPiecesEqualTheWholeDecode) {
    const std::string bytes = makeBytes(std::size_t(9) << 20, 10, cases()[0].maker);
    const QString whole = wholeDecode(bytes);
    const auto model = modelOf(bytes);
    EXPECT_EQ(model->text(0, model->size()), whole);
    // The second range needs more than 6,000,000 units. A piece averages about 18.9 bytes and 13.7
    // units, so 9 Mi bytes give roughly 6.8 million.
    for (const auto& [a, b] :
         {std::pair<qsizetype, qsizetype>{1, whole.size() - 1}, {12345, 6000000}}) {
        EXPECT_EQ(model->text(a, b), whole.mid(a, b - a)) << "units [" << a << ", " << b << ")";
    }
}

TEST(TextModelRanges, EmptyBytesGiveOneEmptyLine) {
    const auto model = modelOf("");
    EXPECT_EQ(model->size(), 0);
    EXPECT_EQ(model->lineCount(), 1);
    EXPECT_EQ(model->lineEnd(0), 0);
    // Positions past the end are accepted: this one belongs to the last line, and the range below
    // is held to the text, which is empty.
    EXPECT_EQ(model->lineOf(5), 0);
    EXPECT_TRUE(model->text(0, 10).isEmpty());
}

// Text made in memory keeps lone surrogates, and a range may cut a pair in two.
TEST(TextModelRanges, InMemoryTextCutsAnywhere) {
    // Seven units: 'a', the two halves of the pair, a lone low surrogate, CR, LF and 'z'. Index 2,
    // read below, is the second half of the pair.
    const QString s = QStringLiteral("a") + QString::fromUcs4(U"\U0001F600") + QChar(0xDC80) +
                      QStringLiteral("\r\nz");
    const Text t = Text::fromString(s);
    for (qsizetype a = 0; a <= s.size(); ++a) {
        for (qsizetype b = a; b <= s.size(); ++b)
            EXPECT_EQ(t.mid(a, b - a), s.mid(a, b - a)) << a << ", " << b;
    }
    EXPECT_EQ(t.at(2), s.at(2));
    // Sharing is about coming from the same read, not about content: two Texts made from the same
    // string are equal but not shared.
    EXPECT_TRUE(t.isSharedWith(t));
    EXPECT_FALSE(t.isSharedWith(Text::fromString(s)));
    EXPECT_EQ(t, Text::fromString(s)) << "equal text, another read";
}

}  // namespace
}  // namespace pelora::text

namespace pelora::text {
namespace {

// A file large enough to be read in parallel parts, each indexed as it arrives. Part edges are
// page edges, so every page edge gets what is hardest to cut: a CR whose LF is the next page's
// first byte, a lead byte whose trail or LF is, and lead-range runs across it.
TEST(TextModelRead, PartsIndexedAsTheyArriveEqualTheWholeDecode) {
    std::string bytes = makeBytes(std::size_t(21) << 20, 12, cases()[3].maker);
    std::mt19937 rng(13);
    // The bound leaves room for the widest change below, which writes up to edge + 4.
    for (std::size_t edge = 4096; edge + 8 < bytes.size(); edge += 4096) {
        switch (edge / 4096 % 5) {
            case 0:
                bytes[edge - 1] = '\r';
                bytes[edge] = '\n';
                break;
            case 1:
                // An LF cannot be a trail, so the lead stays alone and the LF is still a break,
                // although the two lie on different pages.
                bytes[edge - 1] = '\x88';
                bytes[edge] = '\n';
                break;
            case 2:
                // The trail is itself a lead value, so a part that began decoding at the page edge
                // without looking back would take it for the start of a new pair.
                bytes[edge - 1] = '\x88';
                bytes[edge] = '\x9F';
                break;
            case 3:
                // Ten bytes, five on each side of the edge. Which of them are leads depends on the
                // bytes before the run.
                for (std::size_t i = edge - 5; i < edge + 5; ++i) bytes[i] = lead(rng);
                break;
            default:
                // The next byte stays as generated, so this CR is usually a break by itself at the
                // end of its page.
                bytes[edge - 1] = '\r';
                break;
        }
    }
    test::TempDir dir;
    const QString path =
        dir.write(QStringLiteral("big.log"), QByteArray(bytes.data(), qsizetype(bytes.size())));
    TextModelBuilder builder(shiftJis());
    const auto model = readInParts(path, builder);
    ASSERT_NE(model, nullptr);
    const QString whole = wholeDecode(bytes);
    ASSERT_EQ(model->size(), whole.size());
    EXPECT_EQ(model->text(0, model->size()), whole);
    const std::vector<qsizetype> starts = lineStartsOf(whole);
    ASSERT_EQ(model->lineCount(), qsizetype(starts.size()));
    for (size_t k = 0; k < starts.size(); ++k)
        ASSERT_EQ(model->lineStart(qsizetype(k)), starts[k]) << "line " << k;
    for (int round = 0; round < 500; ++round) {
        const qsizetype a = randomUnit(rng, whole.size());
        // Up to 4,999 units, which is more bytes than a page holds, so the longer ranges cross at
        // least one prepared edge.
        const qsizetype b = std::min(whole.size(), a + qsizetype(rng() % 5000));
        ASSERT_EQ(model->text(a, b), whole.mid(a, b - a)) << "units [" << a << ", " << b << ")";
    }
}

}  // namespace
}  // namespace pelora::text
