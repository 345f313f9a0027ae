// Files and folders named on the command line or dropped on the main window: they go through the
// lists and the open button as a person's steps would.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>

#include "as_nobody.h"
#include "program_fixture.h"
#include "shell/command_line.h"
#include "shell/version.h"

namespace pelora::test {
namespace {

// Starts the program with command-line arguments, or drops paths on its running main window, and
// checks what the drive, folder and file lists, the labels, the beeper and the text area hold
// afterwards. The fixture writes a small folder tree to disk and offers two drives, the root and
// vol. startWith parses the arguments, hands the path over before start-up and returns the main
// window to be looked at; the drop tests leave the parser out. The CommandLineTest cases at the
// end open no window: they call the parser, the escaping for terminals and the missing-display
// note as plain functions.
const QString kTitle = QString(28, u' ') + u"Ｐｅｌｏｒａ   Version " PELORA_VERSION ""_qs;
// A name whose bytes are not UTF-8: 0xFF 0xFE then ".log".
const QString kRawName = platform::decodeFileName(std::string("\xff\xfe.log"));

// vol is a drive of its own beside the root, so a path below it must move the drive list too,
// while the temporary folder around it belongs to the root.
class OpenPathTest : public ProgramTest {
  protected:
    // Each file holds a different text, so the text shown tells which one was opened. The names
    // cover a leading dash, a leading colon and bytes that are not UTF-8; data.bin is the one the
    // starting filter leaves out.
    OpenPathTest() {
        vol = dir.mkdir(u"vol"_qs);
        logs = dir.mkdir(u"vol/logs"_qs);
        dir.mkdir(u"vol/logs/sub"_qs);
        dir.write(u"vol/logs/a.log"_qs, "text of a");
        dir.write(u"vol/logs/b.log"_qs, "text of b");
        dir.write(u"vol/logs/data.bin"_qs, "binary");
        dir.write(u"vol/logs/-dash.log"_qs, "dashed");
        dir.write(u"vol/logs/:colon.log"_qs, "colon");
        dir.write(u"vol/logs/"_qs + kRawName, "raw name");
        dir.write(u"vol/top.log"_qs, "at the top");
        // Comes after vol is set, because useDrives copies it into the drive list.
        useDrives();
    }
    // Makes the program anew with the root and vol as its drives. The lambda holds its own copy of
    // the path, so it does not reach back into the fixture. Loops call this again to begin each
    // case with a program that has opened nothing.
    void useDrives() {
        const QString v = vol;
        remake([v] { return std::vector<platform::Drive>{{u"/"_qs}, {v}}; });
    }
    // Starts the program as main does with these arguments.
    Form1& startWith(const QStringList& arguments) {
        command = parseCommandLine(arguments);
        if (command.path) program->openAtStart(*command.path);
        return startToMainWindow();
    }

    QString vol, logs;
    // The result of the last startWith, kept so that a test can look at the action and the note
    // once the program is up.
    CommandLine command;
};

// Every case compares the whole visible state and not just the text, so a step that is left out or
// done twice, such as the filter switch or the beep, fails by itself.
TEST_F(OpenPathTest, ACommandLineGoesThroughTheListsAndTheOpenButton) {
    struct Case {
        const char* name;
        QStringList arguments;
        bool fromLogs;  // started in vol/logs
        QString drive;  // relative to the temporary folder; "." for the start folder
        QString folder;
        QString selected;  // File1's entry, empty for none
        QString title;     // La1_Tai, empty for the design title
        QString status;
        int beeps;
        // Whether the show-all switch ends up on. It does for data.bin, which could not be
        // selected in the filtered list.
        bool allFiles;
        QString text;
        // Whether parsing left a note, as it does when a second name is given and only the first
        // is opened.
        bool noted;
    };
    const QString t = dir.path() + u'/';
    // The two missing paths end differently. The folder of gone.log exists, so the lists move to
    // vol/logs and select nothing; vol/gone does not, so the lists stay at the start folder on the
    // root drive. Both still put the path asked for in the title, show the error and beep once. A
    // folder is only shown: the title, the text and the "Open" status stay as designed.
    const Case cases[] = {
        {"absolute",
         {t + u"vol/logs/a.log"_qs},
         false,
         u"vol"_qs,
         u"vol/logs"_qs,
         u"a.log"_qs,
         t + u"vol/logs/a.log"_qs,
         u"OK !"_qs,
         0,
         false,
         u"text of a"_qs,
         false},
        {"relative",
         {u"./b.log"_qs},
         true,
         u"vol"_qs,
         u"vol/logs"_qs,
         u"b.log"_qs,
         t + u"vol/logs/b.log"_qs,
         u"OK !"_qs,
         0,
         false,
         u"text of b"_qs,
         false},
        {"relative with dots",
         {u"sub/../a.log"_qs},
         true,
         u"vol"_qs,
         u"vol/logs"_qs,
         u"a.log"_qs,
         t + u"vol/logs/a.log"_qs,
         u"OK !"_qs,
         0,
         false,
         u"text of a"_qs,
         false},
        {"after --, a name like an option",
         {u"--"_qs, u"-dash.log"_qs},
         true,
         u"vol"_qs,
         u"vol/logs"_qs,
         u"-dash.log"_qs,
         t + u"vol/logs/-dash.log"_qs,
         u"OK !"_qs,
         0,
         false,
         u"dashed"_qs,
         false},
        {"relative, starting with a colon",
         {u":colon.log"_qs},
         true,
         u"vol"_qs,
         u"vol/logs"_qs,
         u":colon.log"_qs,
         t + u"vol/logs/:colon.log"_qs,
         u"OK !"_qs,
         0,
         false,
         u"colon"_qs,
         false},
        {"at a drive's root",
         {t + u"vol/top.log"_qs},
         false,
         u"vol"_qs,
         u"vol"_qs,
         u"top.log"_qs,
         t + u"vol/top.log"_qs,
         u"OK !"_qs,
         0,
         false,
         u"at the top"_qs,
         false},
        {"filtered out",
         {t + u"vol/logs/data.bin"_qs},
         false,
         u"vol"_qs,
         u"vol/logs"_qs,
         u"data.bin"_qs,
         t + u"vol/logs/data.bin"_qs,
         u"OK !"_qs,
         0,
         true,
         u"binary"_qs,
         false},
        {"not UTF-8",
         {t + u"vol/logs/"_qs + kRawName},
         false,
         u"vol"_qs,
         u"vol/logs"_qs,
         kRawName,
         t + u"vol/logs/"_qs + kRawName,
         u"OK !"_qs,
         0,
         false,
         u"raw name"_qs,
         false},
        {"folder",
         {t + u"vol/logs/sub"_qs},
         false,
         u"vol"_qs,
         u"vol/logs/sub"_qs,
         {},
         {},
         u"Open"_qs,
         0,
         false,
         {},
         false},
        {"folder with a trailing slash",
         {t + u"vol/logs/sub/"_qs},
         false,
         u"vol"_qs,
         u"vol/logs/sub"_qs,
         {},
         {},
         u"Open"_qs,
         0,
         false,
         {},
         false},
        {"missing file",
         {t + u"vol/logs/gone.log"_qs},
         false,
         u"vol"_qs,
         u"vol/logs"_qs,
         {},
         t + u"vol/logs/gone.log"_qs,
         u"エラー"_qs,
         1,
         false,
         {},
         false},
        {"missing folder",
         {t + u"vol/gone/x.log"_qs},
         false,
         u"."_qs,
         u"."_qs,
         {},
         t + u"vol/gone/x.log"_qs,
         u"エラー"_qs,
         1,
         false,
         {},
         false},
        {"two arguments",
         {t + u"vol/logs/a.log"_qs, t + u"vol/logs/data.bin"_qs},
         false,
         u"vol"_qs,
         u"vol/logs"_qs,
         u"a.log"_qs,
         t + u"vol/logs/a.log"_qs,
         u"OK !"_qs,
         0,
         false,
         u"text of a"_qs,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The optional keeps the changed folder in force until the end of the pass. A
        // CurrentFolder declared inside the if would be gone before the program starts.
        std::optional<CurrentFolder> in;
        if (c.fromLogs) in.emplace(logs);
        useDrives();
        // The beeper belongs to the fixture and serves every case, so the count has to start from
        // zero for each.
        beeper.beeps = 0;
        Form1& f = startWith(c.arguments);
        // Turns a case's short form into a full path: "." is the temporary folder itself, an empty
        // string stays empty, and "vol/logs" gets t in front.
        auto under = [&](const QString& rel) {
            return rel == u"."_qs ? dir.path() : rel.isEmpty() ? QString() : t + rel;
        };
        EXPECT_EQ(command.action, CommandLine::Action::Run);
        // The start folder lies outside vol, so "." expects the root as its drive and not the
        // temporary folder.
        EXPECT_EQ(f.Drive1.drive(), c.drive == u"."_qs ? u"/"_qs : under(c.drive));
        EXPECT_EQ(f.Dir1.path(), c.fromLogs && c.folder == u"."_qs ? logs : under(c.folder));
        // Both lists must stand at the same folder, or the selected name would be joined to the
        // wrong one.
        EXPECT_EQ(f.File1.path(), f.Dir1.path());
        EXPECT_EQ(f.File1.fileName(), c.selected);
        EXPECT_EQ(f.La1_Tai.caption(), c.title.isEmpty() ? kTitle : c.title);
        // The module keeps the path that was tried even when reading it failed. For a folder it
        // stays empty while the label shows the design title, so the two are compared with
        // different values.
        EXPECT_EQ(program->module().CurrentPath, c.title);
        EXPECT_EQ(f.La5_Load.caption(), c.status);
        // Only the error has a colour of its own; "OK !" and "Open" both stand on white.
        EXPECT_EQ(f.La5_Load.backColor(), c.status == u"エラー"_qs ? 0x8080FFu : 0xFFFFFFu);
        EXPECT_EQ(beeper.beeps, c.beeps);
        EXPECT_EQ(f.La7_zen.backColor(), c.allFiles ? 0xC0C0FFu : 0xFFFFFFu);
        EXPECT_EQ(f.La7_zen.caption(), c.allFiles ? u"全ファイル表示中"_qs : u"全ファイル表示"_qs);
        EXPECT_EQ(f.RichTB.text(), c.text);
        EXPECT_EQ(!command.note.isEmpty(), c.noted) << command.note.toStdString();
        // Failures are told by the status and the beep alone, so no case may bring up a message.
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_TRUE(f.visible());
        // The path goes through the other controls without taking the focus away from the drive
        // list.
        EXPECT_EQ(f.focused(), &f.Drive1);
    }
}

// Mode 0 stops the contents from being read but not the file from being listed or measured.
// Selection, title and size must therefore succeed, and only the loading fails.
TEST_F(OpenPathTest, AFileTheUserMayNotReadIsSelectedAndFails) {
    const QString secret = dir.write(u"vol/logs/secret.log"_qs, "secret");
    ::chmod(platform::encodeFileName(secret).c_str(), 0);
    // Gives one bool instead of using EXPECT lines, since it may run in a child process, where a
    // failed EXPECT would not reach this test's result.
    auto run = [&] {
        Form1& f = startWith({secret});
        // The size is that of the six bytes in "secret". It comes from the folder's side, so it is
        // known although the file cannot be opened.
        return f.File1.fileName() == u"secret.log"_qs && f.La1_Tai.caption() == secret &&
               f.La4_Saizu.caption() == u"6 ﾊﾞｲﾄ "_qs && f.La5_Load.caption() == u"エラー"_qs &&
               beeper.beeps == 1 && f.RichTB.text().isEmpty();
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(run());
        return;
    }
    // Root reads everything: start it as an unprivileged user, in a child process.
    ::chmod(platform::encodeFileName(dir.path()).c_str(), 0755);
    // The temporary folder was set to 0755 first, because the child's user does not own it and
    // still has to walk through it to reach secret.log.
    EXPECT_EQ(runAsNobody(run), AsNobody::Passed);
}

// Shortening lnk/../target.log as mere text would cancel the link against the dots and give
// logs/target.log. That file exists here too, with another text, so a wrong turn shows up as the
// wrong text and not just as an error.
TEST_F(OpenPathTest, DotsAfterALinkLeadWhereTheSystemWalksThem) {
    // logs/lnk is a link to deep/inner, so logs/lnk/.. is deep, as cat or any open finds it.
    dir.mkdir(u"vol/deep"_qs);
    dir.mkdir(u"vol/deep/inner"_qs);
    dir.write(u"vol/deep/target.log"_qs, "the kernel's");
    dir.write(u"vol/logs/target.log"_qs, "the text's");
    // A relative link is followed from the folder that holds it: from vol/logs, ../deep/inner is
    // vol/deep/inner.
    ASSERT_EQ(::symlink("../deep/inner", QFile::encodeName(logs + u"/lnk"_qs).constData()), 0);
    struct Case {
        const char* name;
        QString given;
        QString folder;  // relative to the temporary folder
        QString text;
    };
    // In the second case lnk leads to deep/inner, the dots to deep, inner down again and the last
    // dots back to deep. In the third, sub is a real folder, so walking the path and shortening
    // its text both end in logs.
    const Case cases[] = {
        {"up out of the link's target", u"lnk/../target.log"_qs, u"vol/deep"_qs,
         u"the kernel's"_qs},
        {"up and down again", u"lnk/../inner/../target.log"_qs, u"vol/deep"_qs, u"the kernel's"_qs},
        {"no link before the dots", u"sub/../target.log"_qs, u"vol/logs"_qs, u"the text's"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The given paths are relative, so logs must be the current folder before the program
        // starts.
        CurrentFolder in(logs);
        useDrives();
        Form1& f = startWith({c.given});
        EXPECT_EQ(f.File1.path(), dir.file(c.folder));
        // The path kept is the one the walk ended at; neither lnk nor the dots remain in it.
        EXPECT_EQ(program->module().CurrentPath, dir.file(c.folder) + u"/target.log"_qs);
        EXPECT_EQ(f.RichTB.text(), c.text);
        EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
    }
}

// The drops share one window and build on each other, so their order matters: each begins with the
// lists and the text that the one before it left.
TEST_F(OpenPathTest, ADropOpensAsTheCommandLineDoes) {
    Form1& f = startToMainWindow();
    // Nothing has been opened yet, so this drop has to move the drive as well as the folder and
    // the file.
    f.userDropFile(logs + u"/a.log"_qs);
    EXPECT_EQ(f.Drive1.drive(), vol);
    EXPECT_EQ(f.File1.fileName(), u"a.log"_qs);
    EXPECT_EQ(f.RichTB.text(), u"text of a"_qs);
    EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);

    // The entry already selected is read again from the disk.
    dir.write(u"vol/logs/a.log"_qs, "changed");
    f.userDropFile(logs + u"/a.log"_qs);
    EXPECT_EQ(f.RichTB.text(), u"changed"_qs);

    // A file made since the folder was listed is listed and selected; the filter stays.
    dir.write(u"vol/logs/new.log"_qs, "new");
    f.userDropFile(logs + u"/new.log"_qs);
    EXPECT_EQ(f.File1.fileName(), u"new.log"_qs);
    EXPECT_EQ(f.La7_zen.backColor(), 0xFFFFFFu);
    EXPECT_EQ(f.RichTB.text(), u"new"_qs);

    // A folder is shown; the text and the selection shown stay.
    f.userDropFile(logs + u"/sub"_qs);
    EXPECT_EQ(f.Dir1.path(), logs + u"/sub"_qs);
    EXPECT_EQ(f.La1_Tai.caption(), logs + u"/new.log"_qs);
    EXPECT_EQ(f.RichTB.text(), u"new"_qs);
    // The count was not reset on the way, so zero covers all four drops.
    EXPECT_EQ(beeper.beeps, 0);
}

// In click mode, selecting an entry already opens it, so a drop that selects and then presses the
// open button would read the file twice. A successful second read leaves no trace; the failing
// ones below do, by their beeps.
TEST_F(OpenPathTest, InClickModeADroppedFileIsReadOnce) {
    Form1& f = startToMainWindow();
    // Opens the text area's pop-up, as a person has to before picking the item in it.
    f.RichTB.userMouseDown(tk::MouseButton::Right);
    f.mnuMouse_OneClick.userPick();
    ASSERT_TRUE(f.mnuMouse_OneClick.checked());
    f.userDropFile(logs + u"/b.log"_qs);
    EXPECT_EQ(f.RichTB.text(), u"text of b"_qs);
    // A listed entry that cannot be read fails once: the Click opened it, the open button does
    // not run again.
    ::mkfifo(platform::encodeFileName(logs + u"/pipe.log"_qs).c_str(), 0644);
    // A pipe is listed like a file, but a plain open for reading waits until someone writes to it.
    // The program has to refuse it, or this test would hang instead of failing.
    f.userDropFile(logs + u"/pipe.log"_qs);
    EXPECT_EQ(f.File1.fileName(), u"pipe.log"_qs);
    EXPECT_EQ(f.La5_Load.caption(), u"エラー"_qs);
    EXPECT_EQ(beeper.beeps, 1);
    // So does a missing one, which only the open button reads.
    f.userDropFile(logs + u"/gone.log"_qs);
    // One more than before: gone.log is in no list, so there is no Click, and the open button's
    // single try gives the second beep.
    EXPECT_EQ(beeper.beeps, 2);
}

TEST_F(OpenPathTest, ADisabledOrHiddenWindowTakesNoDrop) {
    Form1& f = startToMainWindow();
    f.Command5.userClick();  // the about window disables the main window while it is open
    ASSERT_FALSE(f.enabled());
    f.userDropFile(logs + u"/a.log"_qs);
    // A selection alone would already put the path here, so the design title shows that the drop
    // did not even get as far as the lists.
    EXPECT_EQ(f.La1_Tai.caption(), kTitle);
    EXPECT_TRUE(f.RichTB.text().isEmpty());
    // The other windows take no drops at all.
    for (tk::Window* w : program->windows()) {
        // The main window is left out because it is the one that takes drops. In the others
        // FileDrop must be unset, which as a condition reads as false.
        if (w != &f) {
            EXPECT_FALSE(w->FileDrop) << w->name().toStdString();
        }
    }
}

// The parser is checked without starting the program. Help, version and bad usage drop a file name
// given with them, and after "--" even "--help" is a name.
TEST(CommandLineTest, OptionsAndTheirOutcomes) {
    struct Case {
        const char* name;
        QStringList arguments;
        CommandLine::Action action;
        std::optional<QString> path;
        // A note does not mean failure: with the names a, b and c the action is still Run with a
        // as the path.
        bool noted;
        // Stands last with a default, so cases without an encoding can leave it out and still
        // check that none was chosen.
        std::optional<text::Choice> encoding = std::nullopt;
    };
    // Upper and lower case differ for options, so -v is unknown while -V is the version, but not
    // for encoding names, where shift_jis and iso-2022-jp are accepted. An encoding name that is
    // unknown or missing is bad usage, not a quiet fall back to some default.
    const Case cases[] = {
        {"none", {}, CommandLine::Action::Run, std::nullopt, false},
        {"a file", {u"a.log"_qs}, CommandLine::Action::Run, u"a.log"_qs, false},
        {"help", {u"--help"_qs}, CommandLine::Action::Help, std::nullopt, false},
        {"-h before a file",
         {u"-h"_qs, u"a.log"_qs},
         CommandLine::Action::Help,
         std::nullopt,
         false},
        {"version", {u"--version"_qs}, CommandLine::Action::Version, std::nullopt, false},
        {"-V", {u"-V"_qs}, CommandLine::Action::Version, std::nullopt, false},
        {"unknown long", {u"--bogus"_qs}, CommandLine::Action::BadUsage, std::nullopt, true},
        {"unknown short",
         {u"-x"_qs, u"a.log"_qs},
         CommandLine::Action::BadUsage,
         std::nullopt,
         true},
        {"-v is not -V", {u"-v"_qs}, CommandLine::Action::BadUsage, std::nullopt, true},
        {"--, then a dash",
         {u"--"_qs, u"--help"_qs},
         CommandLine::Action::Run,
         u"--help"_qs,
         false},
        {"three names", {u"a"_qs, u"b"_qs, u"c"_qs}, CommandLine::Action::Run, u"a"_qs, true},
        {"an encoding and a file",
         {u"--encoding"_qs, u"EUC-JP"_qs, u"a.log"_qs},
         CommandLine::Action::Run,
         u"a.log"_qs,
         false,
         text::Choice::EucJp},
        {"an encoding in another case, joined by =",
         {u"--encoding=shift_jis"_qs, u"a.log"_qs},
         CommandLine::Action::Run,
         u"a.log"_qs,
         false,
         text::Choice::ShiftJis},
        {"ISO-2022-JP, in lower case",
         {u"--encoding"_qs, u"iso-2022-jp"_qs, u"a.log"_qs},
         CommandLine::Action::Run,
         u"a.log"_qs,
         false,
         text::Choice::Iso2022Jp},
        {"an unknown encoding",
         {u"--encoding"_qs, u"latin-1"_qs, u"a.log"_qs},
         CommandLine::Action::BadUsage,
         std::nullopt,
         true},
        {"an encoding with no name",
         {u"--encoding"_qs},
         CommandLine::Action::BadUsage,
         std::nullopt,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine got = parseCommandLine(c.arguments);
        EXPECT_EQ(got.action, c.action);
        EXPECT_EQ(got.path, c.path);
        EXPECT_EQ(got.encoding, c.encoding);
        EXPECT_EQ(!got.note.isEmpty(), c.noted);
        // A note is a single line without a line end of its own.
        EXPECT_FALSE(got.note.contains(u'\n'));
    }
    // The unknown option is named in both languages, with its dashes.
    for (const QString& option : {u"--bogus"_qs, u"-x"_qs}) {
        // The note is compared whole, so a change to its wording in either language has to be made
        // here too.
        const QString note = parseCommandLine({option}).note;
        EXPECT_EQ(note, u"pelora: "_qs + option +
                            u" というオプションはありません / unknown option "_qs + option);
    }
    EXPECT_EQ(versionText(), u"pelora " PELORA_VERSION ""_qs);
}

// Text from the command line can carry sequences that a terminal obeys. terminalSafe writes each
// control character as \x and its hex digits, so it is seen instead of acted on.
TEST(CommandLineTest, WhatGoesToATerminalHoldsNoControlCharacter) {
    struct Case {
        const char* name;
        QString text;
        QString shown;
    };
    // The line feed is the control character let through, since notes and usage text need their
    // line breaks; carriage return and tab become \x0D and \x09. In the last case 0xDCFF, half of
    // a surrogate pair standing alone, is shown as the byte in its low eight bits, \xFF.
    const Case cases[] = {
        {"plain", u"pelora: 日本語 ok\n"_qs, u"pelora: 日本語 ok\n"_qs},
        {"a title escape", u"'--\x1b]0;title\x07'"_qs, u"'--\\x1B]0;title\\x07'"_qs},
        {"a carriage return and a tab", u"a\rb\tc"_qs, u"a\\x0Db\\x09c"_qs},
        {"delete and a C1 control", u"x\x7f\u009by"_qs, u"x\\x7F\\x9By"_qs},
        {"a byte of a name that is not UTF-8", u"n"_qs + QChar(0xDCFF), u"n\\xFF"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(terminalSafe(c.text), c.shown);
    }
    // The unknown option's note says the option escaped.
    const QString note = parseCommandLine({u"--\x1b]0;title\x07"_qs}).note;
    EXPECT_TRUE(terminalSafe(note).contains(u"\\x1B]0;title\\x07"_qs)) << note.toStdString();
    // Only a piece in each language is looked for, so the rest of the help text can change without
    // touching this test.
    EXPECT_TRUE(usageText().contains(u"Usage: pelora [--encoding NAME] [FILE | FOLDER]"_qs));
    EXPECT_TRUE(usageText().contains(u"使い方"_qs));
}

// Whether the window can be shown at all, from QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY.
TEST(CommandLineTest, NoDisplayIsToldBeforeQtIsStarted) {
    struct Case {
        const char* name;
        // Handed over as plain strings, so the test does not have to change the real environment.
        // An empty string stands for a variable that is not set.
        QString platform, display, wayland;
        bool told;
    };
    // With no platform asked for, either kind of display is enough. A platform that needs no
    // display is never told about one, and vnc has to be recognised although options follow its
    // name after a colon.
    const Case cases[] = {
        {"nothing set", {}, {}, {}, true},
        {"X display", {}, u":0"_qs, {}, false},
        {"Wayland display", {}, {}, u"wayland-0"_qs, false},
        {"xcb asked for, no display", u"xcb"_qs, {}, {}, true},
        {"wayland asked for, no display", u"wayland"_qs, {}, {}, true},
        {"wayland then xcb, no display", u"wayland;xcb"_qs, {}, {}, true},
        {"xcb with a display", u"xcb"_qs, u":5"_qs, {}, false},
        {"offscreen needs none", u"offscreen"_qs, {}, {}, false},
        {"a framebuffer needs none", u"linuxfb"_qs, {}, {}, false},
        {"vnc needs none", u"vnc:size=800x600"_qs, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString note = missingDisplayNote(c.platform, c.display, c.wayland);
        EXPECT_EQ(!note.isEmpty(), c.told);
        if (!c.told) continue;
        // The note ends in a line feed, which would give an empty third part; skipping empty parts
        // leaves one line for each language.
        const QStringList lines = note.split(u'\n', Qt::SkipEmptyParts);
        // An assertion that stops the test, because the lines below are reached by index.
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines[0].startsWith(
            u"pelora: ウィンドウを表示するにはグラフィカル ディスプレイが必要です"_qs));
        EXPECT_TRUE(lines[1].startsWith(u"pelora: needs a graphical display"_qs));
        EXPECT_TRUE(note.endsWith(u'\n'));
    }
}

}  // namespace
}  // namespace pelora::test
