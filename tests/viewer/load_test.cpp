// Reading the selected file into the text area, and every status it reports.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>

#include "as_nobody.h"
#include "gzipped.h"
#include "platform/encodings/cp932.h"
#include "program_fixture.h"
#include "stepped_read.h"

namespace pelora::test {
namespace {

// Drives the viewer's main window over real files in a temporary folder and checks what an open
// leaves behind: the status caption, its colour and tool tip, the text box and the count of beeps.
// A typical test writes its files, starts the program in their folder, selects a name in File1 and
// clicks Command2, then hands the window to expectShown or expectFailed. Files have to be written
// before the start, or the list refreshed, because selection goes by index in the listed entries.
// SteppedLoadTest replaces the file system, so that the loader can be watched between pieces while
// a fake clock and a fake Escape key are moved by hand.
class LoadTest : public ProgramTest {
  protected:
    // Writes the file first and starts the program second, so the name is already listed when it
    // is looked up. A name that is not listed gives index -1, which the check of CurrentPath then
    // reports. Any other file a test wants in the list must be written before this call.
    Form1& selected(const QString& name, const QByteArray& bytes) {
        const QString p = dir.write(u"files/"_qs + name, bytes);
        Form1& f = startIn(dir.file(u"files"_qs));
        f.File1.userSelect(static_cast<int>(f.File1.entries().indexOf(name)));
        EXPECT_EQ(program->module().CurrentPath, p);
        return f;
    }
    // Besides equal characters, the box must share its text with the module's FileText and not
    // hold a second copy. Empty text is excused from the sharing.
    void expectShown(Form1& f, const QString& text) {
        EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
        EXPECT_EQ(f.La5_Load.backColor(), 0xFFFFFFu);
        EXPECT_EQ(f.RichTB.text(), text);
        EXPECT_TRUE(f.RichTB.text().isSharedWith(program->module().FileText) || text.isEmpty());
    }
    // The beeps argument is the running total since the beeper was made, not the number this one
    // failure added.
    void expectFailed(Form1& f, int beeps) {
        EXPECT_EQ(f.La5_Load.caption(), u"エラー"_qs);
        EXPECT_EQ(f.La5_Load.backColor(), 0x8080FFu);
        EXPECT_TRUE(f.RichTB.text().isEmpty());
        EXPECT_EQ(beeper.beeps, beeps);
    }
};

TEST_F(LoadTest, OpeningShowsTheDecodedTextWithOK) {
    // 5 double-byte characters in 10 bytes, then CR LF kept as they are.
    Form1& f = selected(u"jp.log"_qs, "\x93\xfa\x96\x7b\x8c\xea\x83\x65\x83\x58\r\nA");
    f.Command2.userClick();
    expectShown(f, QString::fromUtf8("日本語テス\r\nA"));
    EXPECT_EQ(beeper.beeps, 0);
}

// Each file is read in the encoding its bytes name, and the status label's tool tip says which.
TEST_F(LoadTest, EachEncodingIsReadAndNamedInTheStatusToolTip) {
    const QString japanese = u"ログ開始\r\n接続エラー: 3件\r\n"_qs;
    // Writes the byte order mark and then each 16-bit unit, so a character outside the basic plane
    // would go out as its two surrogates. For example 表, U+8868, becomes 88 68 when little is
    // false and 68 88 when it is true.
    const auto utf16 = [](const QString& text, bool little) {
        QByteArray b(little ? "\xFF\xFE" : "\xFE\xFF");
        for (QChar c : text) {
            const char hi = static_cast<char>(c.unicode() >> 8),
                       lo = static_cast<char>(c.unicode() & 0xFF);
            b.append(little ? lo : hi).append(little ? hi : lo);
        }
        return b;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        QString shown;
        const char* encoding;
    };
    // Plain ASCII carries no sign of its encoding and is reported as Shift_JIS. The case that
    // starts like UTF-8 opens with E3 80 81, a valid sequence, but the later 83 cannot begin a
    // character; read as code page 932 the pairs are E380, 8140, 838D and 834F. In the UTF-16BE
    // case the added 41 is half a unit and shows as one U+FFFD.
    const Case cases[] = {
        {"UTF-8 with its mark, which is not shown", "\xEF\xBB\xBF" + japanese.toUtf8(), japanese,
         "UTF-8"},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", QString(), "UTF-8"},
        {"UTF-8 without a mark", japanese.toUtf8(), japanese, "UTF-8"},
        {"UTF-8 half-width katakana", u"ｴﾗｰ ｺｰﾄﾞ\n"_qs.toUtf8(), u"ｴﾗｰ ｺｰﾄﾞ\n"_qs, "UTF-8"},
        {"UTF-8 four-byte characters", u"𠮷野家 😀\n"_qs.toUtf8(), u"𠮷野家 😀\n"_qs, "UTF-8"},
        {"UTF-16LE with CR LF", utf16(japanese, true), japanese, "UTF-16LE"},
        {"UTF-16LE mark alone", "\xFF\xFE", QString(), "UTF-16LE"},
        {"UTF-16BE with an odd last byte", utf16(u"表\r\n"_qs, false) + "\x41", u"表\r\n\uFFFD"_qs,
         "UTF-16BE"},
        // One broken sequence among good ones shows as U+FFFD; many make it code page 932 whole:
        // 繝ｭ繧ｰ… for ログ…
        {"UTF-8 with one invalid byte at the end", japanese.toUtf8() + "\xFF",
         japanese + u"\uFFFD"_qs, "UTF-8"},
        {"UTF-8 with five invalid bytes at the end", japanese.toUtf8() + "\xFF\xFF\xFF\xFF\xFF",
         platform::decodeCp932((japanese.toUtf8() + "\xFF\xFF\xFF\xFF\xFF").constData(),
                               japanese.toUtf8().size() + 5),
         "Shift_JIS"},
        {"EUC-JP", "\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xED\xA5\xB0\r\n", u"日本語のログ\r\n"_qs,
         "EUC-JP"},
        {"code page 932", "\x93\xfa\x96\x7b\x8c\xea\r\n", u"日本語\r\n"_qs, "Shift_JIS"},
        {"code page 932 that starts like UTF-8", "\xE3\x80\x81\x40\x83\x8D\x83\x4F",
         u"縲\u3000ログ"_qs, "Shift_JIS"},
        {"ASCII", "plain\r\n", u"plain\r\n"_qs, "Shift_JIS"},
    };
    // The case name doubles as the file name, so names must differ from one another and be valid
    // in a path. All the files exist before the program starts and lists the folder.
    for (const Case& c : cases)
        dir.write(u"enc/"_qs + QString::fromUtf8(c.name) + u".txt"_qs, c.bytes);
    Form1& f = startIn(dir.file(u"enc"_qs));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.File1.userSelect(
            static_cast<int>(f.File1.entries().indexOf(QString::fromUtf8(c.name) + u".txt"_qs)));
        // Stops the test here if the selection did not take, since the checks below would
        // otherwise judge the file of the case before.
        ASSERT_EQ(program->module().CurrentPath,
                  dir.file(u"enc/"_qs + QString::fromUtf8(c.name) + u".txt"_qs));
        f.Command2.userClick();
        EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
        EXPECT_EQ(f.RichTB.text(), c.shown);
        EXPECT_EQ(f.La5_Load.toolTip(), u"文字コード: "_qs + QString::fromUtf8(c.encoding));
    }
    // Replaced characters and a wholesale change to code page 932 still count as successful reads,
    // so no case may have beeped.
    EXPECT_EQ(beeper.beeps, 0);
}

TEST_F(LoadTest, AFailedReadTellsNoEncodingAndASelectionKeepsTheShownOne) {
    dir.write(u"files/b.log"_qs, "B");
    // The literal is split after BF because a hex escape takes as many hex digits as follow it:
    // written together, the A would become part of the escape.
    Form1& f = selected(u"a.log"_qs,
                        "\xEF\xBB\xBF"
                        "A");
    f.Command2.userClick();
    expectShown(f, u"A"_qs);
    EXPECT_EQ(f.La5_Load.toolTip(), u"文字コード: UTF-8"_qs);
    // The text shown is still the UTF-8 one while the next file waits to be opened.
    f.File1.userSelect(static_cast<int>(f.File1.entries().indexOf(u"b.log"_qs)));
    EXPECT_EQ(f.La5_Load.caption(), u"Open?"_qs);
    EXPECT_EQ(f.La5_Load.toolTip(), u"文字コード: UTF-8"_qs);
    // CurrentPath names b.log by now, so this removes the file about to be opened and not the one
    // whose text is on show.
    QFile::remove(program->module().CurrentPath);
    f.Command2.userClick();
    expectFailed(f, 1);
    EXPECT_TRUE(f.La5_Load.toolTip().isEmpty());
}

// A compressed log shows its text; the size label keeps its size on disk and the tool tip names
// the format after the encoding. A damaged stream shows what came before the damage, as an error.
TEST_F(LoadTest, ACompressedLogShowsItsTextAndATruncatedOneWhatCameBefore) {
    QByteArray sjis;
    for (int i = 0; i < 2000; ++i)
        sjis += "2026-12-20 \x93\xfa\x96\x7b\x8c\xea line " + QByteArray::number(i) + "\r\n";
    const QString text = platform::decodeCp932(sjis.constData(), std::size_t(sjis.size()));
    const QByteArray whole = gzipped(sjis);
    ASSERT_FALSE(whole.isEmpty());
    dir.write(u"files/app.log.1.gz"_qs, whole);
    // Half of the compressed bytes keeps the start of the stream but loses its end, so some text
    // can be recovered before the damage is met.
    dir.write(u"files/app.log.2.gz"_qs, whole.left(whole.size() / 2));
    Form1& f = startIn(dir.file(u"files"_qs));
    // Reached as any other name is: in the all-files mode.
    program->module().ToggleAllFilesMode();
    f.File1.userSelect(static_cast<int>(f.File1.entries().indexOf(u"app.log.1.gz"_qs)));
    // Checked before the open and again after it: unpacking the text must not change the label to
    // the unpacked size.
    EXPECT_EQ(f.La4_Saizu.caption(), QString::number(whole.size()) + u" ﾊﾞｲﾄ "_qs);
    f.Command2.userClick();
    expectShown(f, text);
    EXPECT_EQ(f.La5_Load.toolTip(), u"文字コード: Shift_JIS（gzip）"_qs);
    EXPECT_EQ(f.La4_Saizu.caption(), QString::number(whole.size()) + u" ﾊﾞｲﾄ "_qs);
    EXPECT_EQ(beeper.beeps, 0);
    // Read again in an encoding a person chose: still its text, still named as compressed.
    program->module().ReadShownFileAs(text::Choice::Utf8);
    EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
    // In each line the six code page 932 bytes of 日本語 now give six characters where there were
    // three: 7B is a plain brace and the other five are invalid in UTF-8. That is 3 more a line,
    // 6000 in all.
    EXPECT_EQ(f.RichTB.text().size(), text.size() + 2000 * 3);  // each of 日本語 one U+FFFD a byte
    EXPECT_EQ(f.La5_Load.toolTip(), u"文字コード: UTF-8（指定）（gzip）"_qs);

    // The encoding chosen for the first archive must not carry over: the tool tip checked at the
    // end names Shift_JIS again, without the mark of a chosen encoding.
    f.File1.userSelect(static_cast<int>(f.File1.entries().indexOf(u"app.log.2.gz"_qs)));
    f.Command2.userClick();
    // expectFailed does not fit here, because it demands an empty box and a damaged stream keeps
    // the text it could recover.
    EXPECT_EQ(f.La5_Load.caption(), u"エラー"_qs);
    EXPECT_EQ(f.La5_Load.backColor(), 0x8080FFu);
    EXPECT_EQ(beeper.beeps, 1);
    const QString shown = f.RichTB.text().toString();
    EXPECT_FALSE(shown.isEmpty());
    // The last character is left out of the comparison because the cut may fall between the two
    // bytes of a character, and the half that remains would not match the original.
    EXPECT_TRUE(text.startsWith(shown.left(shown.size() - 1))) << "not the text's own start";
    EXPECT_EQ(f.La5_Load.toolTip(), u"文字コード: Shift_JIS（gzip）"_qs);
}

TEST_F(LoadTest, BinaryAndMarkupAreShownAsTheirCharacters) {
    // The length is passed explicitly because the array would otherwise end at the NUL, after 12
    // bytes. The 12 characters of markup, the NUL, 1A and 82 make 15.
    const QByteArray bytes("{\\rtf1 bold}\0\x1a\x82", 15);
    Form1& f = selected(u"odd.txt"_qs, bytes);
    f.Command2.userClick();
    EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
    ASSERT_EQ(f.RichTB.text().size(), 15);  // not cut short at the NUL
    EXPECT_EQ(f.RichTB.text().left(12), u"{\\rtf1 bold}"_qs);
    EXPECT_EQ(f.RichTB.text().at(12), QChar(0));
    EXPECT_EQ(f.RichTB.text().at(13), QChar(0x1a));
    EXPECT_EQ(f.RichTB.text().at(14), QChar(0xFFFD));  // a lone lead byte at the end
}

TEST_F(LoadTest, AnEmptyFileLoadsAsAnEmptyText) {
    // No bytes at all is a successful read, not a failure; this is the case for which expectShown
    // waives the sharing check.
    Form1& f = selected(u"empty.log"_qs, "");
    f.Command2.userClick();
    expectShown(f, QString());
}

TEST_F(LoadTest, OpenBeforeAnySelectionFailsWithOneBeep) {
    Form1& f = startToMainWindow();
    f.Command2.userClick();
    expectFailed(f, 1);
}

TEST_F(LoadTest, ASmallerSizeBeforeAnySelectionFailsThenOpenFailsTwice) {
    Form1& f = startToMainWindow();
    // Choosing a size also reads the selected file, so with nothing selected the font still
    // changes to 10 but the read fails and beeps once.
    f.Op_Fon0.userClick();
    EXPECT_EQ(f.RichTB.fontSize(), 10);
    expectFailed(f, 1);
    f.Command2.userClick();  // the 12-point option's Click reads and fails, then the open itself
    // Opening puts the size back to the 12-point option, whose own read fails before the open's
    // does: 1 beep from before and 2 from this click make 3.
    EXPECT_EQ(f.Op_Fon.selectedIndex(), 2);
    EXPECT_EQ(f.RichTB.fontSize(), 12);
    expectFailed(f, 3);
}

TEST_F(LoadTest, FailuresTakeTheFailurePathAndTheProgramGoesOn) {
    struct Case {
        const char* name;
        // Changes what lies at the path after a good open, while the program still holds the same
        // CurrentPath.
        std::function<void(const QString& path)> spoil;
    };
    const Case cases[] = {
        {"deleted after selection", [](const QString& p) { QFile::remove(p); }},
        {"replaced by a folder",
         [](const QString& p) {
             QFile::remove(p);
             mkdir(QFile::encodeName(p), 0700);
         }},
        {"replaced by a FIFO",
         [](const QString& p) {
             QFile::remove(p);
             // Opening a FIFO for reading normally waits for a writer, and none comes here, so a
             // loader that simply opened the path would hang the test.
             mkfifo(QFile::encodeName(p), 0600);
         }},
        {"replaced by a link to a device",
         [](const QString& p) {
             QFile::remove(p);
             // The device never reports an end, so a loader that followed the link and read until
             // the end would not return.
             EXPECT_EQ(symlink("/dev/zero", QFile::encodeName(p)), 0);
         }},
        {"replaced by a dangling link",
         [](const QString& p) {
             QFile::remove(p);
             EXPECT_EQ(symlink("nowhere", QFile::encodeName(p)), 0);
         }},
    };
    // Counts on across the cases, since expectFailed compares with the beeper's total and each
    // case adds exactly one.
    int beeps = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remake();
        Form1& f = selected(QString::fromLatin1(c.name).replace(u' ', u'_') + u".log"_qs, "text");
        // The good open comes first so that there is text in the box for the failure to clear; an
        // empty box would pass that check without proving anything.
        f.Command2.userClick();
        expectShown(f, u"text"_qs);
        c.spoil(program->module().CurrentPath);
        f.Command2.userClick();
        expectFailed(f, ++beeps);
    }
}

TEST_F(LoadTest, AFileTheUserMayNotReadFails) {
    Form1& f = selected(u"secret.log"_qs, "x");
    chmod(QFile::encodeName(program->module().CurrentPath), 0);
    // Both folders are opened up so that another user can reach the file. The failure must then
    // come from the file's own mode 0 and not from a closed folder above it.
    chmod(QFile::encodeName(dir.path()), 0755);
    chmod(QFile::encodeName(dir.file(u"files"_qs)), 0755);
    if (geteuid() != 0) {
        f.Command2.userClick();
        expectFailed(f, 1);
        return;
    }
    // Root reads everything: open it as an unprivileged user, in a child process.
    const AsNobody run = runAsNobody([&] {
        // Checks made in a child process would not count in this one, so the conditions of
        // expectFailed are folded into one result and returned.
        f.Command2.userClick();
        return f.La5_Load.caption() == u"エラー"_qs && beeper.beeps == 1 &&
               f.RichTB.text().isEmpty();
    });
    if (run == AsNobody::CannotDrop) GTEST_SKIP() << "cannot become an unprivileged user";
    EXPECT_EQ(run, AsNobody::Passed);
}

TEST_F(LoadTest, OpeningTheShownFileReadsItAgainFromDisk) {
    // The path stays the same while the contents grow, so text kept from the first open would show
    // as "one" and fail the last check.
    Form1& f = selected(u"grow.log"_qs, "one");
    f.Command2.userClick();
    dir.write(u"files/grow.log"_qs, "one two");
    f.Command2.userClick();
    expectShown(f, u"one two"_qs);
}

TEST_F(LoadTest, AnotherFileAfterAFailureOpensNormally) {
    dir.write(u"files/good.log"_qs, "good");
    Form1& f = selected(u"bad.log"_qs, "bad");
    QFile::remove(program->module().CurrentPath);
    f.Command2.userClick();
    expectFailed(f, 1);
    // Lists the folder again without the deleted file, so that the index looked up next belongs to
    // the current entries.
    f.File1.refresh();
    f.File1.userDoubleClick(static_cast<int>(f.File1.entries().indexOf(u"good.log"_qs)));
    expectShown(f, u"good"_qs);
}

TEST_F(LoadTest, ANameThatIsNotUtf8CanBeOpened) {
    // The lone surrogate DCE9 carries a byte that is not valid UTF-8 through a QString. It has to
    // turn back into E9 when the file is opened, or the path would name no file.
    const QString name = u"caf"_qs + QChar(0xDCE9) + u".log"_qs;  // the single byte E9
    Form1& f = selected(name, "\x83\x4c");                        // キ
    EXPECT_TRUE(f.La1_Tai.caption().contains(QChar(0xDCE9)));
    f.Command2.userClick();
    expectShown(f, QString::fromUtf16(u"\u30AD"));
}

TEST_F(LoadTest, SelectingAnotherFileKeepsTheShownTextWithOpenQuestion) {
    dir.write(u"files/b.log"_qs, "B");
    Form1& f = selected(u"a.log"_qs, "A");
    f.Command2.userClick();
    f.File1.userSelect(static_cast<int>(f.File1.entries().indexOf(u"b.log"_qs)));
    EXPECT_EQ(f.RichTB.text(), u"A"_qs);
    EXPECT_EQ(f.La5_Load.caption(), u"Open?"_qs);
    f.Op_Fon1.userClick();  // a size choice reads the newly selected file
    expectShown(f, u"B"_qs);
}

// Reads that come in a piece at a time: the first part is shown while the rest is read, the
// progress after a third of a second, and Escape stops the read.
class SteppedLoadTest : public LoadTest {
  protected:
    // The order matters: the old program uses the old file system and has to go before that is
    // replaced. The raw pointer is taken before ownership moves into files, which keeps the object
    // alive for as long as the tests steer it through read.
    SteppedLoadTest() {
        program.reset();
        auto stepped = std::make_unique<SteppedRead>(platform::makeRealFileSystem());
        read = stepped.get();
        files = std::move(stepped);
        program = std::make_unique<Pelora>(Program::Services{scheduler, *files, screen, beeper,
                                                             messages, clipboard, clock, location,
                                                             watching, &escape});
    }

    // What the window showed when the loader had looked at the progress.
    struct Step {
        // Bytes in so far, as the stepped reader counts them, which need not be a run from the
        // start of the file when pieces come out of order.
        std::size_t arrived = 0;
        bool reading = false;
        QString firstPart;
        // Negative while no progress is shown; otherwise the share of the file that has arrived,
        // from 0 to 1.
        double progress = -1;
        QString caption;
        tk::Color back = 0;
        bool textEmpty = false;
        int beeps = 0;
    };
    // Adds one Step after each look at the progress. The hook keeps a reference to the window, so
    // it must not outlive it, and steps has to be cleared between cases or the indexes would point
    // into an earlier read.
    void record(Form1& f) {
        read->afterProgress = [this, &f](std::size_t arrived, bool) {
            const tk::RichTextBox::Reading& r = f.RichTB.reading();
            steps.push_back({arrived, r.active, r.firstPart.mid(0, r.firstPart.size()), r.progress,
                             f.La5_Load.caption(), f.La5_Load.backColor(),
                             f.RichTB.text().isEmpty(), beeper.beeps});
        };
    }

    SteppedRead* read = nullptr;
    FakeEscape escape;
    std::vector<Step> steps;
};

QByteArray lines(int count, const char* eol) {
    QByteArray b;
    for (int i = 0; i < count; ++i)
        b += "line " + QByteArray::number(i) + " \x93\xfa\x96\x7b" + eol;
    return b;
}

QByteArray utf16le(const QString& text) {
    QByteArray b("\xFF\xFE");
    for (QChar c : text) b.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return b;
}

TEST_F(SteppedLoadTest, TheFirstPartShowsOnceInAndTheProgressAfterAThirdOfASecond) {
    const QByteArray cp932 = lines(40, "\r\n");
    const QString text = QString::fromUtf8(
        QByteArray(cp932).replace("\x93\xfa\x96\x7b", "\xe6\x97\xa5\xe6\x9c\xac"));
    // Each 日本 is 4 bytes but 2 characters, so 40 lines lose 80. This proves that the replacement
    // found every line before text is used as the expected result.
    ASSERT_EQ(text.size(), cp932.size() - 40 * 2);
    struct Case {
        const char* name;
        QByteArray bytes;
        QString firstPart;  // the text of the first piece of 100 bytes, to its last whole line
    };
    // Each line "line N 日本\r\n" is 14 or 15 bytes in code page 932, 16 or 17 in UTF-8.
    const QByteArray utf8 = text.toUtf8();
    const auto toLastLf = [&](const QByteArray& b) {
        const qsizetype k = b.left(b.left(100).lastIndexOf('\n') + 1).count('\n');
        qsizetype at = 0;
        for (qsizetype i = 0; i < k; ++i) at = text.indexOf(u'\n', at) + 1;
        return text.left(at);
    };
    // The UTF-16LE case is cut at a whole unit and not at a line end: 49 characters are four lines
    // of 11 and the first 5 of the next.
    const Case cases[] = {
        {"code page 932", cp932, toLastLf(cp932)},
        {"UTF-8", utf8, toLastLf(utf8)},
        // After the mark, 49 whole units of the 100 bytes.
        {"UTF-16LE", utf16le(text), text.left(49)},
    };
    for (const Case& c : cases)
        dir.write(u"files/"_qs + QString::fromUtf8(c.name) + u".log"_qs, c.bytes);
    Form1& f = startIn(dir.file(u"files"_qs));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        steps.clear();
        f.File1.userSelect(
            static_cast<int>(f.File1.entries().indexOf(QString::fromUtf8(c.name) + u".log"_qs)));
        // Taken after the selection and before the open, as the state the window must keep until
        // the read is over.
        const QString before = f.La5_Load.caption();
        const tk::Color back = f.La5_Load.backColor();
        // The second piece comes in first; each piece takes a tenth of a second.
        read->order = {1};
        read->beforeProgress = [this](std::size_t, std::size_t) {
            clock.at = clock.at.addMSecs(100);
        };
        record(f);
        f.Command2.userClick();
        expectShown(f, text);
        EXPECT_FALSE(f.RichTB.reading().active);
        // Guards the indexes below and makes sure that the loop over the progress has at least one
        // step to look at.
        ASSERT_GE(steps.size(), 4u);
        EXPECT_FALSE(steps[0].reading) << "nothing to show before the file's first bytes";
        ASSERT_TRUE(steps[1].reading);
        EXPECT_EQ(steps[1].firstPart.toStdString(), c.firstPart.toStdString());
        EXPECT_LT(steps[1].progress, 0) << "0.2 s into the read";
        // From the third piece on 0.3 s have passed, so the progress is due, and at a tenth of a
        // second a piece it is renewed at each step. The final step is left out of this check.
        for (std::size_t k = 2; k + 1 < steps.size(); ++k) {
            EXPECT_TRUE(steps[k].reading);
            EXPECT_DOUBLE_EQ(steps[k].progress, double(steps[k].arrived) / double(c.bytes.size()))
                << "step " << k;
        }
        // Nothing else of the window changed while the file was read.
        for (const Step& s : steps) {
            EXPECT_EQ(s.caption, before);
            EXPECT_EQ(s.back, back);
            EXPECT_TRUE(s.textEmpty);
            EXPECT_EQ(s.beeps, 0);
        }
        EXPECT_EQ(escape.stops.back(), false);
    }
}

TEST_F(SteppedLoadTest, EscapeEndsTheReadAsAFailureWithoutTheBeep) {
    const QByteArray bytes = lines(60, "\n");
    struct Case {
        const char* name;
        std::size_t at;  // the piece after which Escape is down
    };
    const Case cases[] = {
        {"before anything is shown", 0},
        {"once the first part is shown", 1},
        {"with the progress shown", 5},
    };
    // One window serves all the cases. Each ends with a good open, so the next stopped read has
    // text to clear.
    Form1& f = selected(u"a.log"_qs, bytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        steps.clear();
        const int beepsBefore = beeper.beeps;
        read->order = {1};
        read->piecesGiven = 0;
        std::size_t given = 0;
        read->beforeProgress = [&](std::size_t, std::size_t) {
            clock.at = clock.at.addMSecs(100);
            // True for a single call only. With at 1, the first call compares 0 and leaves the key
            // up, and the second compares 1 and presses it, so two pieces have been given when the
            // read stops.
            escape.down = given++ == c.at;
        };
        record(f);
        f.Command2.userClick();
        // The total must equal the one noted before the open: a stopped read looks like a failure
        // but adds no beep.
        expectFailed(f, beepsBefore);
        EXPECT_EQ(read->piecesGiven, int(c.at) + 1) << "the read stopped at the press";
        EXPECT_FALSE(f.RichTB.reading().active);
        EXPECT_TRUE(program->module().FileText.isEmpty());
        ASSERT_FALSE(escape.stops.empty());
        EXPECT_TRUE(escape.stops.back()) << "the press is spent";
        // The next open reads the whole file again.
        read->beforeProgress = nullptr;
        // The test does not lift the key itself after the stopped read, so this open also shows
        // that a press already used does not stop the next one.
        f.Command2.userClick();
        expectShown(f, QString::fromUtf8(QByteArray(bytes).replace("\x93\xfa\x96\x7b",
                                                                   "\xe6\x97\xa5\xe6\x9c\xac")));
        EXPECT_EQ(escape.stops.back(), false);
    }
}

// Each showing of the progress is a paint on the reading thread: a tenth of a second apart at most
// often, however fast the pieces come.
TEST_F(SteppedLoadTest, TheProgressIsShownAtMostEveryTenthOfASecond) {
    Form1& f = selected(u"a.log"_qs, lines(200, "\n"));
    // Small pieces make the looks at the progress far more frequent than its showings: 30 ms apart
    // by the clock below.
    read->piece = 20;
    qint64 ms = 0;
    read->beforeProgress = [&](std::size_t, std::size_t) {
        ms += 30;
        clock.at = clock.at.addMSecs(30);
    };
    std::vector<qint64> shownAt;
    double last = -1;
    read->afterProgress = [&](std::size_t, bool) {
        const double p = f.RichTB.reading().progress;
        // A changed value is taken as a new showing. Since last starts at -1, looks made before
        // any progress is shown are not counted.
        if (p != last) shownAt.push_back(ms);
        last = p;
    };
    f.Command2.userClick();
    ASSERT_EQ(f.La5_Load.caption(), u"OK !"_qs);
    ASSERT_GE(shownAt.size(), 3u);
    EXPECT_GE(shownAt.front(), 300);
    // Looks come every 30 ms, so the first one at least 100 ms after a showing is at 120. That is
    // why a gap may exceed 100 but not 120.
    for (std::size_t k = 1; k < shownAt.size(); ++k) {
        EXPECT_GE(shownAt[k] - shownAt[k - 1], 100) << "showing " << k;
        EXPECT_LE(shownAt[k] - shownAt[k - 1], 120) << "showing " << k;
    }
}

TEST_F(SteppedLoadTest, AReadInOnePieceShowsNoFirstPart) {
    Form1& f = selected(u"a.log"_qs, "short\r\n");
    // Larger than the 7 bytes of the file, so the first look at the progress already has
    // everything and there is no rest to wait for.
    read->piece = 1000;
    record(f);
    f.Command2.userClick();
    expectShown(f, u"short\r\n"_qs);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_FALSE(steps[0].reading);
}

}  // namespace
}  // namespace pelora::test
