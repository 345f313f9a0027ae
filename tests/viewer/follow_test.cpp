// Following the shown file as it grows, on files in memory and the manual clock.
#include "viewer/follow.h"

#include <QFile>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fake_watching.h"
#include "gzipped.h"
#include "platform/encodings/cp932.h"
#include "program_fixture.h"
#include "viewer/shown_text.h"

namespace pelora::test {
namespace {

constexpr int kKeyF = 0x46;
// The badges shown over the text: following, no file under the name, and an append too big for the
// memory left.
const QString kOn = u"追跡中"_qs;
const QString kMissing = u"ファイルがありません"_qs;
const QString kNoMemory = u"メモリ不足"_qs;

// Each file lives twice under one path: on disk, where opening reads it, and in fake, where
// following reads it. A change made to fake alone therefore reaches the text only through
// following, which is how the tests tell the two apart.
class FollowTest : public ProgramTest {
  protected:
    // The base constructor has already built a program with watching null, so a second one is
    // built here that follows through fake.
    FollowTest() {
        watching = &fake;
        remake();
    }

    // The file opened as a person opens it, and the same bytes under its name for following.
    Form1& opened(const QByteArray& bytes, const QString& name = u"app.log"_qs) {
        // The path is kept for the tests, which change the file in fake under exactly this name.
        path = dir.write(u"logs/"_qs + name, bytes);
        dir.write(u"logs/other.log"_qs, "other\r\n");
        fake.write(path, bytes);
        Form1& f = startIn(dir.file(u"logs"_qs));
        open(f, name);
        return f;
    }
    // Picks the file by its name in the list, so the name must be one that the list's filter lets
    // through.
    void open(Form1& f, const QString& name) {
        f.File1.userSelect(static_cast<int>(f.File1.entries().indexOf(name)));
        f.Command2.userClick();
    }
    void pressF(Form1& f, int shift = 0) { f.RichTB.userKeyDown(kKeyF, shift); }

    static QString decoded(const QByteArray& b) {
        return platform::decodeCp932(b.constData(), std::size_t(b.size()));
    }

    FakeWatching fake;
    QString path;
};

// One change to the watched file and what must be seen after it. The steps of a case run in order
// on the same program, so each text builds on the steps before.
struct Step {
    std::function<void(FakeWatching&, const QString& path)> act;
    QString text;  // what the text area shows half a second later
    QString badge;
};

TEST_F(FollowTest, TheTextFollowsTheFile) {
    const QString rotated = u"rotated.log"_qs;
    // Makes a step's action. The bytes are captured by value, since the action runs long after the
    // table has been built.
    auto append = [](QByteArray b) {
        return [b](FakeWatching& w, const QString& p) { w.append(p, b); };
    };
    struct Case {
        const char* name;
        QByteArray initial;
        std::vector<Step> steps;
    };
    // Bytes that may still be the start of a character are held back until the rest comes. In the
    // double-byte case 93 shows nothing; FA completes 日 while 96 waits in its turn; 7B then
    // completes 本. In the UTF-16LE case the odd byte of b waits first, then the high surrogate
    // D83D, until DE00 makes the pair U+1F600.
    const std::vector<Case> cases = {
        {"whole lines", "a\r\n", {{append("b\r\nc\r\n"), u"a\r\nb\r\nc\r\n"_qs, kOn}}},
        {"half a line, then its rest",
         "a\r\n",
         {{append("b"), u"a\r\nb"_qs, kOn}, {append("c\r\n"), u"a\r\nbc\r\n"_qs, kOn}}},
        {"half a double-byte character waits for its trail byte",
         "a\r\n",
         {{append("\x93"), u"a\r\n"_qs, kOn},
          {append("\xfa\x96"), u"a\r\n日"_qs, kOn},
          {append("\x7b\r\n"), u"a\r\n日本\r\n"_qs, kOn}}},
        {"UTF-8: half a sequence waits for its rest",
         "\xc3\xa9\n",
         {{append("\xe6\x97"), u"é\n"_qs, kOn}, {append("\xa5\n"), u"é\n日\n"_qs, kOn}}},
        {"UTF-16LE: an odd byte and half a surrogate pair wait",
         QByteArray("\xff\xfe"
                    "a\0\n\0",
                    6),
         {{append(QByteArray("b", 1)), u"a\n"_qs, kOn},
          {append(QByteArray("\0\x3d\xd8", 3)), u"a\nb"_qs, kOn},
          {append(QByteArray("\x00\xde\r\0\n\0", 6)), u"a\nb\U0001F600\r\n"_qs, kOn}}},
        {"a lead byte whose trail is an ASCII byte",
         "x",
         {{append("\x83"), u"x"_qs, kOn}, {append("\x40"), u"xァ"_qs, kOn}}},
        {"a lead byte that a line end follows is one bad character",
         "x",
         {{append("\x93"), u"x"_qs, kOn}, {append("\r\n"), u"x\uFFFD\r\n"_qs, kOn}}},
        {"a file read when it ended inside a character: decoded whole once its rest comes",
         "\x93",
         {{append("\xfa"), u"\uFFFD"_qs, kOn}, {append("\x40"), u"日@"_qs, kOn}}},
        {"a file read when it ended on a CR: the LF after it makes one break",
         "a\r",
         {{append("\nb\r\n"), u"a\r\nb\r\n"_qs, kOn}}},
        {"truncation reads the file again from its start",
         "one\r\ntwo\r\n",
         {{[](FakeWatching& w, const QString& p) { w.truncate(p, 0); }, QString(), kOn},
          {append("three\r\n"), u"three\r\n"_qs, kOn}}},
        {"a shorter file is read again",
         "one\r\ntwo\r\n",
         {{[](FakeWatching& w, const QString& p) { w.truncate(p, 3); }, u"one"_qs, kOn}}},
        {"deleted, then made again",
         "one\r\n",
         {{[](FakeWatching& w, const QString& p) { w.remove(p); }, u"one\r\n"_qs, kMissing},
          {[](FakeWatching& w, const QString& p) { w.write(p, "fresh\r\n"); }, u"fresh\r\n"_qs,
           kOn},
          {append("more\r\n"), u"fresh\r\nmore\r\n"_qs, kOn}}},
        {"another file renamed over it (rotation)",
         "one\r\ntwo\r\n",
         {{[rotated](FakeWatching& w, const QString& p) {
               // Puts the new file beside the old one, as in logs/rotated.log next to
               // logs/app.log. It holds 25 bytes against the old 10, so its length alone would
               // pass for an append; the text must be replaced, not continued.
               const QString other = p.left(p.lastIndexOf(u'/') + 1) + rotated;
               w.write(other, "new\r\nlonger than before\r\n");
               w.rename(other, p);
           },
           u"new\r\nlonger than before\r\n"_qs, kOn},
          {append("x"), u"new\r\nlonger than before\r\nx"_qs, kOn}}},
        {"another file in another encoding renamed over it: its encoding is chosen again",
         "\x93\xfa\x96\x7b\r\n",
         {{[rotated](FakeWatching& w, const QString& p) {
               // The old bytes are code page 932 and the new ones UTF-8. Decoding on in the old
               // encoding would garble them, so a replaced file has its encoding detected afresh.
               const QString other = p.left(p.lastIndexOf(u'/') + 1) + rotated;
               w.write(other, "\xc3\xa9t\xc3\xa9\n\xe6\x97\xa5\n");
               w.rename(other, p);
           },
           u"été\n日\n"_qs, kOn}}},
        {"renamed away: missing until the name comes back",
         "one\r\n",
         {{[rotated](FakeWatching& w, const QString& p) {
               // No file is left under the followed name. The text stays as it was and only the
               // badge tells of it, until the next step writes the name again.
               w.rename(p, p.left(p.lastIndexOf(u'/') + 1) + rotated);
           },
           u"one\r\n"_qs, kMissing},
          {[](FakeWatching& w, const QString& p) { w.write(p, "1\r\n"); }, u"1\r\n"_qs, kOn}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned in place, so the pointer in watching stays good; the new program then starts
        // with no file open and nothing followed.
        fake = FakeWatching();
        remake();
        Form1& f = opened(c.initial);
        pressF(f);
        ASSERT_EQ(program->follow().state(), Follow::State::On);
        EXPECT_EQ(f.RichTB.badge(), kOn);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& s = c.steps[i];
            s.act(fake, path);
            // Long enough for a change to be seen either by its event or by a poll.
            scheduler.advance(500);
            EXPECT_EQ(f.RichTB.text(), s.text);
            EXPECT_EQ(f.RichTB.badge(), s.badge);
            // The text area and the module must share one text after each append or reread, not
            // hold a copy each. An empty text is let off.
            EXPECT_TRUE(f.RichTB.text().isSharedWith(program->module().FileText) ||
                        s.text.isEmpty());
        }
        EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
        EXPECT_EQ(beeper.beeps, 0);
    }
}

TEST_F(FollowTest, OnlyTheAppendedBytesAreReadAndShownTextNeverChanges) {
    Form1& f = opened("2024 start\r\n");
    f.RichTB.userSelect(2, 3);
    pressF(f);
    // Forgets the look that F makes at once, so that the reads below belong to the appends.
    fake.reads.clear();
    QString before = f.RichTB.text().toString();
    const QByteArray lines[] = {"line 1\r\n", "\x93\xfa", "\x96", "\x7b line 2\r\n", "tail"};
    // The length of the file so far, starting from the 12 bytes opened. It counts bytes that are
    // held back as well: after the lone 96 the next look still starts from the file's end, not
    // from the last character shown.
    std::uint64_t length = 12;
    for (const QByteArray& l : lines) {
        fake.append(path, l);
        scheduler.advance(100);
        ASSERT_FALSE(fake.reads.empty());
        // The new bytes, and the block before them that tells the old ones are still the file's.
        const std::uint64_t check = std::min<std::uint64_t>(length, Follow::kCheckBytes);
        // The block checked cannot reach back past the file's start, hence the min above. If it is
        // 12 bytes or longer, the first look reads from 0 and takes 12 + 8 = 20 bytes.
        EXPECT_EQ(fake.reads.back().from, length - check);
        EXPECT_EQ(fake.reads.back().bytes, std::size_t(check) + std::size_t(l.size()));
        length += std::uint64_t(l.size());
        // The text may only grow at its end. While half a character waits it stays equal to
        // before, which passes too.
        EXPECT_TRUE(f.RichTB.text().toString().startsWith(before));
        before = f.RichTB.text().toString();
    }
    EXPECT_EQ(f.RichTB.text(), decoded("2024 start\r\nline 1\r\n\x93\xfa\x96\x7b line 2\r\ntail"));
    // The selection stays where the person put it.
    EXPECT_EQ(f.RichTB.selStart(), 2);
    EXPECT_EQ(f.RichTB.selLength(), 3);
}

// Lines of ten bytes, so that the file's first block and the block before its end are apart.
QByteArray numberedLines(const char* word, int from, int to) {
    QByteArray out;
    // Adding 10000 and dropping the first digit pads the number to four digits: 7 gives 10007,
    // then 0007. With a word of four bytes and the line end that makes ten bytes, for numbers up
    // to 9999.
    for (int i = from; i <= to; ++i)
        out += QByteArray(word) + QByteArray::number(10000 + i).mid(1) + "\r\n";
    return out;
}

TEST_F(FollowTest, AFileRewrittenInPlaceIsReadAgainFromItsStart) {
    const QByteArray old = numberedLines("old ", 1, 1500);  // 15,000 bytes: blocks apart
    // Overwrites with.size() bytes at the given place, so the length stays the same. b is taken by
    // value, which leaves old untouched for the other cases.
    auto replaced = [](QByteArray b, qsizetype at, const QByteArray& with) {
        return b.replace(at, with.size(), with);
    };
    struct Case {
        const char* name;
        QByteArray rewritten;  // what the same file holds after one write
    };
    // Only the third case is given away by a shorter length. In the last two a single block
    // differs and lines are added, so a check of the other block alone would take the file for one
    // that merely grew: both the first block and the one before the old end have to be compared.
    const Case cases[] = {
        {"truncated and refilled longer", numberedLines("NEW ", 1, 1600)},
        {"truncated and refilled to the same length", numberedLines("NEW ", 1, 1500)},
        {"truncated and refilled shorter", numberedLines("NEW ", 1, 10)},
        {"the same length rewritten in place", numberedLines("new ", 1, 1500)},
        {"only the first block rewritten, then lines added",
         replaced(old, 0, "OLD 0001\r\n") + numberedLines("add ", 1, 5)},
        {"only the block before the old end rewritten, then lines added",
         replaced(old, old.size() - 10, "OLD 1500\r\n") + numberedLines("add ", 1, 5)},
    };
    const struct {
        const char* name;
        bool events;
    } sightings[] = {{"seen at once", true}, {"seen by a poll", false}};
    for (const auto& seen : sightings) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(seen.name) + ": " + c.name);
            fake = FakeWatching();
            remake();
            Form1& f = opened(old);
            pressF(f);
            // Set once following has begun, so that the rewrite alone is either announced or left
            // for a poll to find.
            fake.events = seen.events;
            fake.rewrite(path, c.rewritten);
            // Just past the settle time when an event tells of the change, and just past a poll
            // when nothing does, so each wait fits the way the change is seen.
            scheduler.advance(seen.events ? Follow::kSettleMs + 1 : Follow::kPollMs + 1);
            EXPECT_EQ(f.RichTB.text(), decoded(c.rewritten));
            EXPECT_EQ(f.RichTB.badge(), kOn);
            // And it goes on following the new text.
            fake.append(path, "after\r\n");
            // A poll's wait serves both ways of seeing the append.
            scheduler.advance(Follow::kPollMs + 1);
            EXPECT_EQ(f.RichTB.text(), decoded(c.rewritten + "after\r\n"));
        }
    }
}

TEST_F(FollowTest, ALargeAppendIsTakenInSlicesWithTheWindowsEventsBetween) {
    Form1& f = opened("start\r\n");
    pressF(f);
    fake.reads.clear();
    // This is 102 bytes more than three chunks, so it takes at least four looks.
    const QByteArray more = QByteArray(3 * qsizetype(Follow::kReadChunk) + 100, 'x') + "\r\n";
    fake.append(path, more);
    // Stops the clock at the first look, before a later tick can take the next slice.
    scheduler.advance(Follow::kSettleMs);
    // One slice a look, each looked at on its own timer tick.
    ASSERT_EQ(fake.reads.size(), 1u);
    EXPECT_LE(fake.reads.back().bytes, Follow::kCheckBytes + Follow::kReadChunk);
    scheduler.advance(100);
    EXPECT_EQ(f.RichTB.text(), decoded("start\r\n" + more));
    for (const FakeWatching::Read& r : fake.reads)
        EXPECT_LE(r.bytes, Follow::kCheckBytes + Follow::kReadChunk);
}

TEST_F(FollowTest, ChangesAreSeenWithinHalfASecondWithoutEvents) {
    Form1& f = opened("a\r\n");
    pressF(f);
    fake.append(path, "b\r\n");
    scheduler.advance(50);  // the watch woke the follower
    EXPECT_EQ(f.RichTB.text(), u"a\r\nb\r\n"_qs);

    fake.events = false;  // a file system that tells nothing
    fake.append(path, "c\r\n");
    // The same 50 ms were enough for the first append, so it was the event that woke the follower
    // then. Now the change waits for a poll, which must come before 500 ms in all.
    scheduler.advance(50);
    EXPECT_EQ(f.RichTB.text(), u"a\r\nb\r\n"_qs);
    scheduler.advance(450);
    EXPECT_EQ(f.RichTB.text(), u"a\r\nb\r\nc\r\n"_qs);
}

TEST_F(FollowTest, GrowthPastTheMemoryCheckStopsFollowingAndKeepsTheText) {
    Form1& f = opened("a\r\n");
    // The program's timers before following. Coming back to this count later shows that the
    // follower has stopped its own.
    const std::size_t timers = scheduler.running();
    pressF(f);
    EXPECT_GT(scheduler.running(), timers);
    // One less than the append needs. The append is then refused whole: none of the 1000
    // characters may show.
    fake.memoryLeft = memoryToAppend(program->module(), 1000) - 1;
    fake.append(path, QByteArray(1000, 'x'));
    scheduler.advance(500);
    EXPECT_EQ(f.RichTB.text(), u"a\r\n"_qs);
    EXPECT_EQ(f.RichTB.badge(), kNoMemory);
    EXPECT_EQ(program->follow().state(), Follow::State::NoMemory);
    EXPECT_EQ(scheduler.running(), timers);
    EXPECT_EQ(fake.watching(), 0u);

    // With room again, F goes on from where the text ends.
    fake.memoryLeft = ~std::uint64_t{0};
    // The clock is not advanced here: F looks at the file itself, so the text is complete when the
    // key press returns.
    pressF(f);
    EXPECT_EQ(f.RichTB.text(), u"a\r\n"_qs + QString(1000, u'x'));
    EXPECT_EQ(f.RichTB.badge(), kOn);
}

TEST_F(FollowTest, FollowingSwitchedOffAndOnCatchesUpAtOnce) {
    Form1& f = opened("a\r\n");
    const std::size_t timers = scheduler.running();
    pressF(f);
    pressF(f, 3);  // Ctrl+Shift+F
    EXPECT_EQ(program->follow().state(), Follow::State::Off);
    EXPECT_EQ(f.RichTB.badge(), QString());
    EXPECT_EQ(scheduler.running(), timers);
    EXPECT_EQ(fake.watching(), 0u);
    // Ends in a lone lead byte. Nothing reads it while following is off; the next F shows line b
    // and holds the 93 back.
    fake.append(path, "b\r\n\x93");
    scheduler.advance(1000);
    EXPECT_EQ(f.RichTB.text(), u"a\r\n"_qs);

    pressF(f, 1);  // Shift+F, as in a pager
    EXPECT_EQ(f.RichTB.text(), u"a\r\nb\r\n"_qs);
    pressF(f);
    pressF(f);  // the waiting lead byte is read again and still waits
    fake.append(path, "\xfa");
    scheduler.advance(500);
    EXPECT_EQ(f.RichTB.text(), u"a\r\nb\r\n日"_qs);

    // Other keys and other modifiers do nothing.
    f.RichTB.userKeyDown(kKeyF, 2);
    f.RichTB.userKeyDown(0x47, 0);
    EXPECT_EQ(program->follow().state(), Follow::State::On);
}

// Whatever reads a file into the text area ends following first, even when it reads the same file
// or fails.
TEST_F(FollowTest, AnotherReadEndsFollowing) {
    struct Case {
        const char* name;
        std::function<void(Form1&)> read;
        QString text;
    };
    const std::vector<Case> cases = {
        {"another file opened", [this](Form1& f) { open(f, u"other.log"_qs); }, u"other\r\n"_qs},
        {"the same file opened again", [](Form1& f) { f.Command2.userClick(); }, u"a\r\n"_qs},
        {"a size choice", [](Form1& f) { f.Op_Fon1.userClick(); }, u"a\r\n"_qs},
        {"a failed open",
         [this](Form1& f) {
             // Removes only the copy on disk, so the open fails while fake still holds the file. A
             // follower left running would still find it there.
             QFile::remove(dir.file(u"logs/app.log"_qs));
             f.Command2.userClick();
         },
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake = FakeWatching();
        remake();
        Form1& f = opened("a\r\n");
        const std::size_t timers = scheduler.running();
        pressF(f);
        fake.reads.clear();  // the look that F makes at once
        c.read(f);
        EXPECT_EQ(program->follow().state(), Follow::State::Off);
        EXPECT_EQ(f.RichTB.badge(), QString());
        EXPECT_EQ(scheduler.running(), timers);
        // Would show up as line b if anything still followed. The empty list of reads is stricter:
        // the file is not even looked at.
        fake.append(path, "b\r\n");
        scheduler.advance(1000);
        EXPECT_EQ(f.RichTB.text(), c.text);
        EXPECT_TRUE(fake.reads.empty());
    }
}

TEST_F(FollowTest, AFileReplacedBetweenTheOpenAndFIsReadAgain) {
    Form1& f = opened("old one\r\n");
    // The copy on disk keeps the old bytes that were opened, so only a look through fake can find
    // the new ones. F has to compare the file with the text before it trusts the length it knows.
    fake.write(path, "new and longer\r\n");  // another file under the name, before F
    pressF(f);
    EXPECT_EQ(f.RichTB.text(), u"new and longer\r\n"_qs);
    EXPECT_EQ(f.RichTB.badge(), kOn);
}

// F on a compressed file's text only says, for a few seconds, that it cannot be followed.
TEST_F(FollowTest, ACompressedFileIsNotFollowed) {
    const QString kCompressed = u"圧縮ファイルは追跡できません"_qs;
    const QByteArray text = "a\r\nb\r\n";
    const QByteArray compressed = gzipped(text);
    path = dir.write(u"logs/app.log.1.gz"_qs, compressed);
    // Written to disk and to fake alike, because this file is both opened and followed at the end
    // of the test.
    fake.write(dir.write(u"logs/other.log"_qs, "other\r\n"), "other\r\n");
    fake.write(path, compressed);
    Form1& f = startIn(dir.file(u"logs"_qs));
    program->module().ToggleAllFilesMode();  // the list's own filter does not show it
    open(f, u"app.log.1.gz"_qs);
    ASSERT_EQ(f.RichTB.text(), u"a\r\nb\r\n"_qs);
    pressF(f);
    EXPECT_EQ(program->follow().state(), Follow::State::Off);
    EXPECT_EQ(f.RichTB.badge(), kCompressed);
    fake.append(path, "more\r\n");
    // This wait and the 200 ms after it put the end of the notice between 2900 and 3100 ms after
    // F.
    scheduler.advance(2900);
    EXPECT_EQ(f.RichTB.badge(), kCompressed);
    EXPECT_EQ(f.RichTB.text(), u"a\r\nb\r\n"_qs);
    scheduler.advance(200);
    EXPECT_EQ(f.RichTB.badge(), QString());
    // Again, a second F while it shows: its few seconds start anew.
    pressF(f);
    scheduler.advance(2000);
    pressF(f);
    // Now 4000 ms after the first F but 2000 after the second. Had the second press not started
    // the time anew, the badge would be gone.
    scheduler.advance(2000);
    EXPECT_EQ(f.RichTB.badge(), kCompressed);
    // Another file read clears it, and a plain file is followed as ever.
    open(f, u"other.log"_qs);
    EXPECT_EQ(f.RichTB.badge(), QString());
    pressF(f);
    EXPECT_EQ(program->follow().state(), Follow::State::On);
    EXPECT_EQ(f.RichTB.badge(), kOn);
    EXPECT_EQ(beeper.beeps, 0);
}

TEST_F(FollowTest, NothingShownNothingFollowed) {
    Form1& f = startToMainWindow();
    pressF(f);
    EXPECT_EQ(program->follow().state(), Follow::State::Off);
    EXPECT_EQ(f.RichTB.badge(), QString());
}

// A log that starts in ASCII takes its encoding from the first bytes of 0x80 or more appended,
// whole or cut anywhere; the ASCII shown so far stays as it is.
TEST_F(FollowTest, AnAsciiStartIsClassedByTheFirstOtherBytesAppended) {
    struct Case {
        const char* name;
        QByteArray appended;
        QString text;
        const char* encoding;
    };
    const QString lines = u"UTF-8 日本語 é\n後半の行\n"_qs;
    const Case cases[] = {
        {"UTF-8", lines.toUtf8(), lines, "UTF-8"},
        {"code page 932", "\x93\xfa\x96\x7b\x8c\xea\r\n", u"日本語\r\n"_qs, "Shift_JIS"},
        {"EUC-JP", "\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xED\xA5\xB0\r\n", u"日本語のログ\r\n"_qs,
         "EUC-JP"},
        // ASCII bytes all, but for escapes to other sets; cut inside an escape or a pair, the
        // rest is read from where the part before left the set.
        {"ISO-2022-JP", "\x1B$BF|K\\8l\x1B(B log\r\n\x1B$B$N%m%0\x1B(B\n",
         u"日本語 log\r\nのログ\n"_qs, "ISO-2022-JP"},
        {"more ASCII", "still plain\n", u"still plain\n"_qs, "Shift_JIS"},
    };
    for (const Case& c : cases) {
        // Cuts the bytes at about seven evenly spread places, and at 0, where they all come in the
        // second append. The 14 bytes of the EUC-JP case give a step of 3, so the cuts at 3 and 9
        // fall inside a pair.
        for (int cut = 0; cut <= c.appended.size(); cut += 1 + c.appended.size() / 7) {
            SCOPED_TRACE(testing::Message() << c.name << ", cut at " << cut);
            Form1& f = opened("plain start\n");
            // Text that is all ASCII goes by Shift_JIS until other bytes decide, which is also why
            // the case with more ASCII keeps that name.
            EXPECT_EQ(f.La5_Load.toolTip(), u"文字コード: Shift_JIS"_qs);
            pressF(f);
            fake.append(path, c.appended.left(cut));
            scheduler.advance(500);
            fake.append(path, c.appended.mid(cut));
            scheduler.advance(500);
            EXPECT_EQ(f.RichTB.text(), u"plain start\n"_qs + c.text);
            EXPECT_EQ(f.La5_Load.toolTip(), u"文字コード: "_qs + QString::fromUtf8(c.encoding));
            remake();
        }
    }
}

// completeLength tells how many bytes from the start can be decoded now. The rest stays back
// because later bytes could still change its meaning: the start of a character, an unfinished
// escape, or a CR that an LF may follow.
TEST_F(FollowTest, CompleteLengthHoldsBackHalfACharacter) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const text::Encoding& encoding;
        std::size_t complete;
    };
    // Pairs have to be counted from the start, since a trail byte can look like a lead: five times
    // 93 is two pairs and a waiting lead, so 4. Bytes that nothing can complete are not held back,
    // as with E0 80. Holding back can cascade: in D8 3D DE the odd byte goes first, which leaves a
    // high surrogate at the end, so 0 is left. In ISO-2022-JP the escape takes 3 bytes and F| two,
    // so the K after them waits at 5.
    const std::vector<Case> cases = {
        {"cp932 ASCII", "abc\r\n", text::shiftJis(), 5},
        {"cp932 a lone lead byte", "ab\x93", text::shiftJis(), 2},
        {"cp932 a whole pair", "ab\x93\xfa", text::shiftJis(), 4},
        {"cp932 a trail byte that looks like a lead", "\x93\x93", text::shiftJis(), 2},
        {"cp932 pairs, then a lead", "\x93\x93\x93\x93\x93", text::shiftJis(), 4},
        {"cp932 an ASCII trail not assigned", "\x85\x40\x93", text::shiftJis(), 2},
        {"cp932 half-width katakana is one byte", "\xb1\xb2", text::shiftJis(), 2},
        {"utf-8 whole", "a\xe6\x97\xa5", text::utf8(), 4},
        {"utf-8 two of three bytes", "a\xe6\x97", text::utf8(), 1},
        {"utf-8 one of four bytes", "a\xf0", text::utf8(), 1},
        {"utf-8 a stray continuation", "a\x80", text::utf8(), 2},
        {"utf-16le an odd byte", QByteArray("a\0b", 3), text::utf16le(), 2},
        {"utf-16le a high surrogate", QByteArray("a\0\x3d\xd8", 4), text::utf16le(), 2},
        {"utf-16be a whole pair", QByteArray("\xd8\x3d\xde\x00", 4), text::utf16be(), 4},
        {"cp932 a CR at the end waits for an LF", "ab\r", text::shiftJis(), 2},
        {"utf-8 a start no later byte can complete", "a\xe0\x80", text::utf8(), 3},
        {"utf-8 a whole four-byte sequence", "\xf0\x9f\x98\x80", text::utf8(), 4},
        {"utf-16le a CR at the end waits", QByteArray("a\0\r\0", 4), text::utf16le(), 2},
        {"utf-16be a high surrogate, then an odd byte", QByteArray("\xd8\x3d\xde", 3),
         text::utf16be(), 0},
        {"iso-2022-jp an ESC at the end", "ab\x1B", text::iso2022Jp(), 2},
        {"iso-2022-jp ESC $ at the end", "ab\x1B$", text::iso2022Jp(), 2},
        {"iso-2022-jp a whole escape", "ab\x1B$B", text::iso2022Jp(), 5},
        {"iso-2022-jp a lead at the end", "\x1B$BF|K", text::iso2022Jp(), 5},
        {"iso-2022-jp whole pairs", "\x1B$BF|K\\", text::iso2022Jp(), 7},
        {"iso-2022-jp a pair taking a CR, then a lead", "\x1B$BF\rK", text::iso2022Jp(), 5},
        {"iso-2022-jp a CR before an escape its LF may follow", "ab\r\x1B(B", text::iso2022Jp(), 2},
        {"iso-2022-jp a CR in JIS X 0208 is no break", "\x1B$BF|\r", text::iso2022Jp(), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(completeLength(c.bytes.constData(), std::size_t(c.bytes.size()), c.encoding),
                  c.complete);
    }
}

}  // namespace
}  // namespace pelora::test
