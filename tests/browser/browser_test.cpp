// The drive, folder and file lists' chain, its recovery, the scroll aids and the filter modes.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "as_nobody.h"
#include "program_fixture.h"

namespace pelora::test {
namespace {

// Runs the main form and checks how its lists react to one another. A change of Drive1 moves Dir1,
// a change of Dir1 moves File1, and the number of files listed then sets whether VScroll1 is
// enabled and what its range is. The tests build real folders under the fixture's folder, start
// the form with startToMainWindow or startIn, act through its controls and read their state back.
// A test that needs its own drives hands them to remake before the start. Beeps, messages and
// timer ticks are read or moved on through the fixture's beeper, messages and scheduler.
class BrowserTest : public ProgramTest {
  protected:
    // A folder holding logs .log files and others files that the text filter leaves out.
    QString folder(const QString& name, int logs, int others = 0) {
        const QString p = dir.mkdir(name);
        // The number is padded to three digits, f000.log to f039.log for 40 files, so that order
        // by name is also order by number.
        for (int i = 0; i < logs; ++i)
            dir.write(name + QStringLiteral("/f%1.log").arg(i, 3, 10, QChar(u'0')), "x");
        for (int i = 0; i < others; ++i) dir.write(name + QStringLiteral("/g%1.bin").arg(i), "x");
        return p;
    }
};

TEST_F(BrowserTest, FolderChangeListsItsFilesAndSetsTheScrollRange) {
    struct Case {
        const char* name;
        int logs;
        bool enabled;
        int max;
    };
    // The bar is enabled from the thirteenth entry on, and its maximum is the entry count less 12:
    // 13 files give 1 and 40 give 28. Twelve and thirteen stand on either side of that limit.
    const Case cases[] = {
        {"empty", 0, false, 32767},
        {"twelve", 12, false, 32767},
        {"thirteen", 13, true, 1},
        {"forty", 40, true, 28},
    };
    Form1& f = startToMainWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The three .bin files must not count. The folder "twelve" holds 15 files on disk, which
        // would enable the bar if the range were taken from the unfiltered number.
        const QString p = folder(QString::fromLatin1(c.name), c.logs, 3);
        f.Dir1.setPath(p);
        EXPECT_EQ(f.File1.path(), p);
        EXPECT_EQ(f.File1.listCount(), c.logs);
        EXPECT_EQ(f.VScroll1.enabled(), c.enabled);
        // The maximum is compared only while the bar is enabled, because a folder of 12 files or
        // fewer does not set a range.
        if (c.enabled) {
            EXPECT_EQ(f.VScroll1.max(), c.max);
        }
    }
}

TEST_F(BrowserTest, AShortFolderLeavesTheOldRangeAndValue) {
    Form1& f = startIn(folder(u"long"_qs, 40));
    // 20 lies inside the range 0 to 28 that 40 files give, so the value is stored unchanged and
    // can be looked for after the short folder.
    f.VScroll1.setValue(20);
    f.Dir1.setPath(folder(u"short"_qs, 3));
    EXPECT_FALSE(f.VScroll1.enabled());
    EXPECT_EQ(f.VScroll1.max(), 28);
    EXPECT_EQ(f.VScroll1.value(), 20);
    // A long folder again starts at its first entry until VScroll1 takes the focus.
    f.Dir1.setPath(folder(u"long2"_qs, 30));
    EXPECT_EQ(f.File1.topIndex(), 0);
    // 30 files less 12 give 18. The old value 20 no longer fits that, while the list itself is at
    // row 0, so bar and list disagree here.
    EXPECT_EQ(f.VScroll1.max(), 18);
    EXPECT_EQ(f.VScroll1.value(), 18);  // clamped into the new range by the bar itself
}

TEST_F(BrowserTest, PickingADriveMovesTheFolderAndFileLists) {
    const QString vol = folder(u"vol"_qs, 13);
    remake([vol] { return std::vector<platform::Drive>{{u"/"_qs}, {vol}}; });
    Form1& f = startToMainWindow();
    // The row is looked up by the drive's path, so the test does not depend on the order in which
    // Drive1 lists its drives.
    f.Drive1.userPick(static_cast<int>(f.Drive1.drives().indexOf(vol)));
    EXPECT_EQ(f.Drive1.drive(), vol);
    EXPECT_EQ(f.Dir1.path(), vol);
    EXPECT_EQ(f.File1.path(), vol);
    EXPECT_TRUE(f.VScroll1.enabled());
    EXPECT_EQ(beeper.beeps, 0);
}

TEST_F(BrowserTest, ADriveRemembersTheFolderLastShownOnIt) {
    const QString vol = folder(u"vol"_qs, 1);
    const QString sub = folder(u"vol/sub"_qs, 2);
    remake([vol] { return std::vector<platform::Drive>{{u"/"_qs}, {vol}}; });
    Form1& f = startToMainWindow();
    // The folder shown at the start counts as the one last shown on "/", so returning to "/" must
    // bring back exactly this path and not the root.
    const QString before = f.Dir1.path();
    f.Drive1.setDrive(vol);
    f.Dir1.setPath(sub);
    f.Drive1.setDrive(u"/"_qs);
    EXPECT_EQ(f.Dir1.path(), before);
    f.Drive1.setDrive(vol);
    EXPECT_EQ(f.Dir1.path(), sub);
}

TEST_F(BrowserTest, ADriveThatIsNotReadyIsUndoneWithOneMessage) {
    const QString a = folder(u"a"_qs, 2);
    const QString missing = dir.file(u"missing"_qs);
    remake([=] { return std::vector<platform::Drive>{{u"/"_qs}, {a}, {missing}}; });
    Form1& f = startToMainWindow();
    f.Drive1.setDrive(a);
    ASSERT_EQ(f.Dir1.path(), a);
    // "missing" is offered as a drive but no folder was made for it, so Dir1 cannot follow the
    // pick. Drive1 must then go back to a, the last drive that worked.
    f.Drive1.userPick(static_cast<int>(f.Drive1.drives().indexOf(missing)));
    EXPECT_EQ(f.Drive1.drive(), a);
    EXPECT_EQ(f.Dir1.path(), a);
    EXPECT_EQ(f.File1.path(), a);
    // Going back to a succeeds because its folder still exists, so only the failed pick itself is
    // reported.
    EXPECT_EQ(beeper.beeps, 1);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, u"デバイスの準備ができていません。"_qs);
    EXPECT_EQ(messages.shown[0].title, u"デバイスへのアクセス"_qs);
    EXPECT_EQ(messages.shown[0].style, 48);
}

TEST_F(BrowserTest, WhenTheRestoredDriveIsGoneTooTheMessageComesTwice) {
    const QString a = folder(u"a"_qs, 2);
    const QString missing = dir.file(u"missing"_qs);
    remake([=] { return std::vector<platform::Drive>{{u"/"_qs}, {a}, {missing}}; });
    Form1& f = startToMainWindow();
    f.Drive1.setDrive(a);
    // With this folder deleted, both the pick of "missing" and the return to a fail, which makes
    // two beeps and two messages. Drive1 and Dir1 still name a afterwards, and the attempts must
    // end there instead of repeating.
    QDir(a).removeRecursively();  // the medium was taken out after it was listed
    f.Drive1.setDrive(missing);
    EXPECT_EQ(f.Drive1.drive(), a);
    EXPECT_EQ(f.Dir1.path(), a);
    EXPECT_EQ(beeper.beeps, 2);
    EXPECT_EQ(messages.shown.size(), 2u);
}

TEST_F(BrowserTest, ScrollAidsSlideTheFileListAndWidenTheFolderList) {
    Form1& f = startToMainWindow();
    // The bar's value is the distance the list is pushed to the left, so 4000 puts its left edge
    // at -4000. A right click on the list sets the bar back to 30 and the edge to -30; a left
    // click changes nothing.
    f.HScroll1.userScroll(4000);
    EXPECT_FLOAT_EQ(f.File1.left(), -4000);
    f.File1.userMouseDown(tk::MouseButton::Left);
    EXPECT_EQ(f.HScroll1.value(), 4000);
    f.File1.userMouseDown(tk::MouseButton::Right);
    EXPECT_EQ(f.HScroll1.value(), 30);
    EXPECT_FLOAT_EQ(f.File1.left(), -30);

    // Here the value is the folder list's width itself. 9999 is cut to the bar's maximum, so the
    // width stays at 6500, and only the right button brings back 3045.
    f.HScroll2.userScroll(6500);
    EXPECT_FLOAT_EQ(f.Dir1.width(), 6500);
    f.HScroll2.userScroll(9999);  // the bar keeps its range
    EXPECT_FLOAT_EQ(f.Dir1.width(), 6500);
    f.Dir1.userMouseDown(tk::MouseButton::Middle);
    EXPECT_FLOAT_EQ(f.Dir1.width(), 6500);
    f.Dir1.userMouseDown(tk::MouseButton::Right);
    EXPECT_EQ(f.HScroll2.value(), 3045);
    EXPECT_FLOAT_EQ(f.Dir1.width(), 3045);
}

TEST_F(BrowserTest, TheFileListFollowsVScroll1OnlyWhileItHasTheFocus) {
    Form1& f = startIn(folder(u"long"_qs, 40));
    f.VScroll1.userScroll(10);
    EXPECT_EQ(f.File1.topIndex(), 0);  // no Change handler: the timer syncs it
    // Focus starts Time2, and its tick copies the bar's value to the list's top row. The
    // scheduler's time moves only through advance, so the tick comes exactly when the test asks
    // for it.
    f.VScroll1.userFocus();
    EXPECT_TRUE(f.Time2.running());
    scheduler.advance(10);
    EXPECT_EQ(f.File1.topIndex(), 10);
    // Each tick writes the row again, even if the list was scrolled by its own means.
    f.File1.setTopIndex(3);
    scheduler.advance(10);
    EXPECT_EQ(f.File1.topIndex(), 10);
    f.Command2.userFocus();
    EXPECT_FALSE(f.Time2.running());
    // The bar moves without having the focus. 100 is ten times the step that gave a tick above, so
    // a timer still running would have moved the list to row 20.
    f.VScroll1.userScroll(20);
    scheduler.advance(100);
    EXPECT_EQ(f.File1.topIndex(), 10);
}

TEST_F(BrowserTest, ADisabledVScroll1CannotStartTheSyncTimer) {
    Form1& f = startIn(folder(u"short"_qs, 3));
    f.VScroll1.userFocus();
    EXPECT_FALSE(f.Time2.running());
}

TEST_F(BrowserTest, AListShrinkingUnderTheRunningTimerDoesNotFail) {
    Form1& f = startIn(folder(u"mixed"_qs, 2, 30));
    f.Command3.userClick();  // all files: 32
    f.VScroll1.userFocus();
    // 32 entries less 12 make 20 the last value of the bar, the one furthest out of reach once
    // only two entries are left.
    f.VScroll1.userScroll(20);
    scheduler.advance(10);
    EXPECT_EQ(f.File1.topIndex(), 20);
    // The menu item switches the same mode as Command3, so it ends the all-files mode that the
    // button began. The shorter list disables the bar, and that must stop the timer although the
    // focus has not moved.
    f.mnuMouse_AllFile.userPick();  // back to 2 entries while the bar holds the focus
    EXPECT_FALSE(f.VScroll1.enabled());
    EXPECT_FALSE(f.Time2.running());
    scheduler.advance(100);
    // Two entries have rows 0 and 1, so a top row of 20 must not survive the change.
    EXPECT_LE(f.File1.topIndex(), 1);
}

TEST_F(BrowserTest, FilterModesToggleAndComeBackAsTheyStarted) {
    Form1& f = startIn(folder(u"five"_qs, 5, 15));
    // Written after the folder was read, so the count stays at 5 until a toggle reads it again.
    // The name matches *.log, and only the hidden attribute keeps it out of the filtered list.
    dir.write(u"five/.hidden.log"_qs, "x");
    ASSERT_EQ(f.File1.listCount(), 5);
    EXPECT_FALSE(f.VScroll1.enabled());

    f.Command3.userClick();
    EXPECT_EQ(f.File1.pattern(), u"*.*"_qs);
    EXPECT_TRUE(f.File1.attributes().hidden);
    EXPECT_TRUE(f.File1.attributes().system);
    EXPECT_EQ(f.La7_zen.caption(), u"全ファイル表示中"_qs);
    EXPECT_EQ(f.La7_zen.backColor(), 0xC0C0FFu);
    // 5 logs, 15 .bin files and the hidden one make 21, and 21 less 12 gives the maximum of 9
    // below.
    EXPECT_EQ(f.File1.listCount(), 21);
    EXPECT_EQ(program->module().FileCount, 21);
    EXPECT_TRUE(f.VScroll1.enabled());
    EXPECT_EQ(f.VScroll1.max(), 9);
    EXPECT_FALSE(f.mnuMouse_AllFile.checked());  // the button leaves the menu item alone

    f.Command3.userClick();
    EXPECT_EQ(f.File1.pattern(), u"*.log;*.txt;*.lg;*.doc"_qs);
    EXPECT_FALSE(f.File1.attributes().hidden);
    EXPECT_FALSE(f.File1.attributes().system);
    EXPECT_EQ(f.La7_zen.caption(), u"全ファイル表示"_qs);
    EXPECT_EQ(f.La7_zen.backColor(), 0xFFFFFFu);
    EXPECT_EQ(f.File1.listCount(), 5);
    EXPECT_FALSE(f.VScroll1.enabled());
}

TEST_F(BrowserTest, TheMenuItemMarksTheModeAboutToBegin) {
    Form1& f = startIn(folder(u"some"_qs, 1, 1));
    f.mnuMouse_AllFile.userPick();
    EXPECT_TRUE(f.mnuMouse_AllFile.checked());
    EXPECT_EQ(f.mnuMouse_AllFile.caption(), u"全ファイル表示中"_qs);
    EXPECT_EQ(f.La7_zen.caption(), u"全ファイル表示中"_qs);
    EXPECT_EQ(f.File1.listCount(), 2);
    f.mnuMouse_AllFile.userPick();
    EXPECT_FALSE(f.mnuMouse_AllFile.checked());
    EXPECT_EQ(f.mnuMouse_AllFile.caption(), u"全ファイル表示"_qs);
    EXPECT_EQ(f.La7_zen.backColor(), 0xFFFFFFu);
}

TEST_F(BrowserTest, TheModeOutlivesAFolderChangeAndAToggleKeepsTheScrollValue) {
    Form1& f = startIn(folder(u"first"_qs, 0, 20));
    f.Command3.userClick();
    f.VScroll1.setValue(5);
    f.Dir1.setPath(folder(u"second"_qs, 0, 20));
    // The folder holds only .bin files, so 20 entries show that the all-files mode is still on;
    // the text filter would list none.
    EXPECT_EQ(f.File1.listCount(), 20);
    f.Command3.userClick();
    // The toggle leaves an empty list. That disables the bar but does not touch its value, as with
    // any list too short to scroll.
    EXPECT_EQ(f.VScroll1.value(), 5);
}

TEST_F(BrowserTest, AFolderChangeLeavesTheSelectionAlone) {
    Form1& f = startIn(folder(u"one"_qs, 2));
    f.File1.userSelect(1);
    const QString shown = f.La1_Tai.caption();
    f.Dir1.setPath(folder(u"two"_qs, 3));
    f.Command3.userClick();
    EXPECT_EQ(f.La1_Tai.caption(), shown);
    EXPECT_EQ(program->module().CurrentPath, shown);
    EXPECT_EQ(f.La5_Load.caption(), u"Open?"_qs);
}

TEST_F(BrowserTest, ListsSurviveBadEntries) {
    const QString p = folder(u"bad"_qs, 1);
    // The first link points to nothing and the second to itself, so neither can be resolved to a
    // file. The pipe would block a plain open for reading until a writer came, so listing it must
    // not open it.
    ASSERT_EQ(symlink("nowhere", QFile::encodeName(p + u"/dangling.log"_qs).constData()), 0);
    ASSERT_EQ(symlink("loop.log", QFile::encodeName(p + u"/loop.log"_qs).constData()), 0);
    ASSERT_EQ(mkfifo(QFile::encodeName(p + u"/pipe.log"_qs).constData(), 0600), 0);
    dir.mkdir(u"bad/x.log"_qs);
    dir.write(QString::fromUtf8("bad/caf") + QChar(0xDCE9) + u".log"_qs, "x");  // byte E9
    Form1& f = startIn(p);
    EXPECT_EQ(f.File1.listCount(), 2);
    f.Command3.userClick();  // system entries show in the all-files mode
    // The two entries from before, f000.log and the name with byte E9, are joined by both links
    // and the pipe. The folder x.log is in neither count, though its name fits the filter.
    EXPECT_EQ(f.File1.listCount(), 5);
}

// Folders nested until the innermost one's full path is longer than the system takes (PATH_MAX),
// each made relative to its parent; the innermost but one stays within the limit.
QString nestPastPathMax(const QString& base, QString* inner) {
    QByteArray path = QFile::encodeName(base);
    const QByteArray name(200, 'd');
    // Each level is made and opened relative to its parent's descriptor, so a call passes only the
    // 200-byte name. The full path could not be used for the innermost folder.
    int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QString last;
    while (fd >= 0) {
        // Lengths are in bytes, and each level adds 201. With a limit of 4096 and a base of 50
        // bytes, twenty levels give 4070, which is returned; one more would be 4271, so that
        // folder becomes the inner one.
        if (path.size() + 1 + name.size() >= PATH_MAX) {
            *inner = QFile::decodeName(path + '/' + name);
            EXPECT_EQ(::mkdirat(fd, name.constData(), 0755), 0);
            const int innerFd = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            EXPECT_GE(innerFd, 0);
            const int file = ::openat(innerFd, "same.log", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            EXPECT_EQ(::write(file, "inner", 5), 5);
            ::close(file);
            ::close(innerFd);
            ::close(fd);
            return QFile::decodeName(path);
        }
        EXPECT_EQ(::mkdirat(fd, name.constData(), 0755), 0);
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        path += '/' + name;
    }
    // Reached when a folder could not be opened. The descriptor is then negative, so nothing is
    // left to close, and callers take the empty string as failure.
    return {};
}

TEST_F(BrowserTest, AFolderWhosePathIsTooLongIsNotEnteredAndTheListsStayAsTheyWere) {
    QString inner;
    const QString outer = nestPastPathMax(dir.path(), &inner);
    ASSERT_FALSE(outer.isEmpty());
    ASSERT_GT(QFile::encodeName(inner).size(), PATH_MAX);
    // Both folders hold a same.log, this one with the text "outer" and the other with "inner", so
    // the text loaded at the end tells which file was opened. The test folder's path and its slash
    // are cut off because write takes a path relative to it.
    dir.write(QString(outer + u"/same.log"_qs).mid(dir.path().size() + 1), "outer");
    Form1& f = startIn(outer);
    ASSERT_EQ(f.Dir1.path(), outer);
    ASSERT_EQ(f.File1.path(), outer);
    const auto& entries = f.Dir1.entries();
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const auto& e) { return e.path == inner; });
    ASSERT_NE(it, entries.end()) << "the too-long folder is listed";

    f.Dir1.userOpen(static_cast<int>(it - entries.begin()));
    EXPECT_EQ(f.Dir1.path(), outer);
    EXPECT_EQ(f.File1.path(), outer);
    EXPECT_EQ(f.File1.entries(), QStringList{u"same.log"_qs});

    // Typed or opened from outside, the same path is refused as well.
    EXPECT_THROW(f.Dir1.setPath(inner), tk::RuntimeError);
    EXPECT_EQ(f.Dir1.path(), outer);
    EXPECT_EQ(f.File1.path(), outer);

    // What is opened is the file whose path the title shows.
    f.File1.userSelect(0);
    EXPECT_EQ(f.La1_Tai.caption(), outer + u"/same.log"_qs);
    program->module().OpenSelectedFile();
    EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
    EXPECT_EQ(f.RichTB.text(), u"outer"_qs);
}

// A folder in the list that cannot be entered: the folder list stays on the folder it shows, its
// current entry on that folder, the file list with it, one beep and nothing else.
TEST_F(BrowserTest, AFolderThatCannotBeEnteredLeavesBothListsWhereTheyWereWithOneBeep) {
    struct Case {
        const char* name;
        // Names the folder inside `shown`; `before` runs before the program starts, `after`
        // once the folder is listed.
        std::function<QString(const QString& shown)> make;
        // Empty functions by default, so the loop can call both for every case without testing
        // them first.
        std::function<void(const QString& folder)> before = [](const QString&) {};
        std::function<void(const QString& folder)> after = [](const QString&) {};
        bool unprivileged = false;  // root reads every folder: run as an unprivileged user
    };
    const Case cases[] = {
        {.name = "a folder whose path is too long",
         .make =
             [&](const QString& shown) {
                 QString inner;
                 const QString outer = nestPastPathMax(shown, &inner);
                 return outer.isEmpty() ? QString() : inner;
             }},
        {.name = "a folder removed since it was listed",
         .make = [](const QString& shown) { return QDir(shown).filePath(u"gone"_qs); },
         .after = [](const QString& folder) { QDir(folder).removeRecursively(); }},
        {.name = "a folder the user may not read",
         .make = [](const QString& shown) { return QDir(shown).filePath(u"locked"_qs); },
         .before =
             [](const QString& folder) { ::chmod(platform::encodeFileName(folder).c_str(), 0); },
         .unprivileged = true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("shown%1").arg(n++);
        const QString shown = folder(name, 3);
        QString target = c.make(shown);
        ASSERT_FALSE(target.isEmpty());
        // A folder with a file of its own; the one past the path limit is made by its maker.
        if (QFile::encodeName(target).size() < PATH_MAX) {
            QDir().mkpath(target);
            dir.write(QString(target + u"/inside.log"_qs).mid(dir.path().size() + 1), "in");
        }
        // The folder shown is where the lists started (the too-long one nests under it).
        const QString start = QFileInfo(target).path();
        c.before(target);
        remake();
        beeper.beeps = 0;
        messages.shown.clear();
        // Returns the failed checks as text, empty when all hold, because the same steps may also
        // run through runAsNobody, which is given only a bool.
        auto run = [&]() -> std::string {
            Form1& f = startIn(start);
            const auto& entries = f.Dir1.entries();
            const auto it = std::find_if(entries.begin(), entries.end(),
                                         [&](const auto& e) { return e.path == target; });
            if (it == entries.end()) return "the folder is not listed";
            const int row = static_cast<int>(it - entries.begin());
            // The state is recorded before the case's after step and the clicks, so the checks
            // below compare with what the user last saw.
            const int current = f.Dir1.listIndex();
            const QStringList files = f.File1.entries();
            const QString drive = f.Drive1.drive(), title = f.La1_Tai.caption();
            c.after(target);
            // A click selects the entry, the double click's second press opens it.
            f.Dir1.userSelect(row);
            f.Dir1.userOpen(row);
            std::string wrong;
            auto expect = [&](bool ok, const char* what) {
                if (!ok) wrong += std::string(what) + "; ";
            };
            expect(f.Dir1.path() == start, "the folder list moved");
            expect(f.Dir1.listIndex() == current, "the folder list's current entry moved");
            expect(f.Dir1.entries()[static_cast<size_t>(current)].path == start,
                   "the current entry is not the folder shown");
            expect(f.File1.path() == start, "the file list moved");
            expect(f.File1.entries() == files, "the file list changed");
            expect(f.Drive1.drive() == drive, "the drive changed");
            expect(f.La1_Tai.caption() == title, "the title changed");
            expect(beeper.beeps == 1, "not one beep");
            expect(messages.shown.empty(), "a message was shown");
            // The folder list goes on working: its first entry, the drive's root, opens.
            f.Dir1.userOpen(0);
            expect(f.Dir1.path() == f.Dir1.entries()[0].path && f.File1.path() == f.Dir1.path(),
                   "the lists do not move afterwards");
            return wrong;
        };
        // Permission bits do not stop root from reading a folder, so mode 0 would have no effect
        // there. The steps run directly unless the case needs an ordinary user and the test runs
        // as root; then the test folder is first opened to other users so they can reach the one
        // inside.
        if (!c.unprivileged || geteuid() != 0) {
            EXPECT_EQ(run(), "");
        } else {
            ::chmod(platform::encodeFileName(dir.path()).c_str(), 0755);
            const AsNobody r = runAsNobody([&] {
                const std::string wrong = run();
                if (!wrong.empty()) std::fprintf(stderr, "%s\n", wrong.c_str());
                return wrong.empty();
            });
            if (r == AsNobody::CannotDrop) continue;  // no other user to become here
            EXPECT_EQ(r, AsNobody::Passed);
        }
    }
}

}  // namespace
}  // namespace pelora::test
