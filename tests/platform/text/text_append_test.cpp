// A text model grown by appends: after any run of appends at character boundaries it is the
// model of all the bytes read at once (units, lines, every range), the models it grew from stay
// as they were, and the bytes grow in place where the read left room.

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

// As the loader reads: large reads leave room to grow.
std::shared_ptr<const TextModel> modelOf(const std::string& bytes) {
    platform::FileBytes file;
    file.data =
        platform::allocateBuffer(bytes.size(), platform::Prefault::Yes, platform::Room::ToGrow);
    file.size = bytes.size();
    std::memcpy(file.data.get(), bytes.data(), bytes.size());
    return TextModel::fromBytes(std::move(file), shiftJis());
}

QString decoded(const std::string& bytes) {
    return platform::decodeCp932(bytes.data(), bytes.size());
}

char pick(std::mt19937& rng, unsigned lo, unsigned hi) {
    return static_cast<char>(lo + rng() % (hi - lo + 1));
}

// Bytes of a kind: the content the decoder tests use.
std::string makeBytes(int kind, std::size_t size, std::mt19937& rng) {
    std::string s;
    while (s.size() < size) {
        switch (kind) {
            case 0:  // ASCII and double-byte pairs with CR LF
                for (unsigned n = 1 + rng() % 20; n > 0; --n) s += pick(rng, 0x20, 0x7E);
                for (unsigned n = rng() % 10; n > 0; --n) {
                    s += rng() % 2 ? pick(rng, 0x81, 0x9F) : pick(rng, 0xE0, 0xFC);
                    s += pick(rng, 0x40, 0xFC);
                }
                s += "\r\n";
                break;
            case 1:  // LF only, CR only, and lone lead bytes before them
                for (unsigned n = 1 + rng() % 20; n > 0; --n) s += pick(rng, 0x20, 0x7E);
                if (rng() % 3 == 0) s += pick(rng, 0x81, 0x9F);
                s += rng() % 2 ? "\n" : "\r";
                break;
            default:  // every byte value, NUL included
                s += pick(rng, 0x00, 0xFF);
                break;
        }
    }
    return s;
}

// Whether bytes can be cut at p for an append: both sides decode to the whole's two parts, and
// no CR LF is split.
bool cuttable(const std::string& b, std::size_t p, const QString& whole) {
    if (p > 0 && p < b.size() && b[p - 1] == '\r' && b[p] == '\n') return false;
    const QString head = decoded(b.substr(0, p));
    return whole.startsWith(head) && head + decoded(b.substr(p)) == whole;
}

void expectSame(const TextModel& grown, const std::string& bytes, std::mt19937& rng) {
    const auto whole = modelOf(bytes);
    const QString text = decoded(bytes);
    ASSERT_EQ(grown.size(), text.size());
    ASSERT_EQ(grown.lineCount(), whole->lineCount());
    for (qsizetype l = 0; l < whole->lineCount(); ++l) {
        ASSERT_EQ(grown.lineStart(l), whole->lineStart(l)) << "line " << l;
        ASSERT_EQ(grown.lineEnd(l), whole->lineEnd(l)) << "line " << l;
    }
    for (int round = 0; round < 200; ++round) {
        qsizetype a = qsizetype(rng() % std::uint64_t(text.size() + 1));
        qsizetype b = std::min(text.size(), a + qsizetype(rng() % 9000));
        ASSERT_EQ(grown.text(a, b), text.mid(a, b - a)) << "units [" << a << ", " << b << ")";
        ASSERT_EQ(grown.lineOf(a), whole->lineOf(a)) << "unit " << a;
    }
    EXPECT_EQ(grown.text(0, grown.size()), text);
}

TEST(TextModelAppend, AppendsAtCharacterBoundariesGiveTheModelOfAllTheBytes) {
    struct Case {
        const char* name;
        int kind;
        std::size_t size;
        std::size_t first;  // bytes read before the appends
    };
    const Case cases[] = {
        {"pairs and CR LF, small appends", 0, 60000, 20000},
        {"LF, CR and lone lead bytes", 1, 60000, 3},
        {"every byte value", 2, 60000, 4096},
        {"an empty file grown", 0, 30000, 0},
        {"a read large enough to be mapped", 0, std::size_t(5) << 20, std::size_t(4) << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(5);
        const std::string bytes = makeBytes(c.kind, c.size, rng);
        const QString whole = decoded(bytes);
        std::vector<std::size_t> cuts{0};
        std::size_t at = c.first;
        while (at < bytes.size()) {
            while (at < bytes.size() && !cuttable(bytes, at, whole)) ++at;
            if (at > cuts.back()) cuts.push_back(at);
            at += 1 + rng() % (c.size / 8);
        }
        if (cuts.back() != bytes.size()) cuts.push_back(bytes.size());

        auto model = modelOf(bytes.substr(0, cuts[1]));
        std::vector<std::shared_ptr<const TextModel>> kept{model};
        for (std::size_t i = 2; i < cuts.size(); ++i) {
            model = TextModel::appended(model, bytes.data() + cuts[i - 1], cuts[i] - cuts[i - 1]);
            kept.push_back(model);
        }
        expectSame(*model, bytes, rng);
        // Every model on the way still reads as its own bytes.
        for (std::size_t i = 0; i < kept.size(); i += 1 + kept.size() / 4)
            expectSame(*kept[i], bytes.substr(0, cuts[i + 1]), rng);
    }
}

TEST(TextModelAppend, TheBytesGrowInPlaceWhereTheReadLeftRoom) {
    const std::string bytes(std::size_t(5) << 20, 'a');
    const auto base = modelOf(bytes);
    // The bytes, their index and a copy of the block table (1,280 blocks), not the 5 MB.
    EXPECT_LT(base->memoryToAppend(1000), 20000u);
    const auto grown = TextModel::appended(base, "line\n", 5);
    EXPECT_EQ(grown->bytes().data, base->bytes().data);  // no copy of the five megabytes
    EXPECT_EQ(base->size(), qsizetype(bytes.size()));
    // Only the latest model writes past its bytes: appending to an older one takes new storage.
    const auto branch = TextModel::appended(base, "x", 1);
    EXPECT_NE(branch->bytes().data, base->bytes().data);
    EXPECT_EQ(grown->text(grown->size() - 5, grown->size()), u"line\n");
    EXPECT_EQ(branch->text(branch->size() - 1, branch->size()), u"x");
    EXPECT_GT(grown->memoryToAppend(std::size_t(1) << 30), std::size_t(1) << 30);
}

}  // namespace
}  // namespace pelora::text
