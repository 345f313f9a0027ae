// Font sizes, the forced wrap, and the pop-up menu with copy.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "window_observer_base.h"

namespace pelora::test {
namespace {

// Drives the main window through simulated clicks, picks, key presses and selections, and checks
// the text view, captions, menu items, beeps and recorded clipboard. Many of the tests start from
// opened(), which writes files/a.log, starts the program in that folder and double-clicks the
// first listed file. The file stays on disk, so a test can rewrite it and tell from the shown text
// whether an action read it again. The menu tests open the menu with a right press, since that
// press brings the items up to date.
class SettingsMenuTest : public ProgramTest {
  protected:
    // Uses EXPECT and not ASSERT, because gtest's ASSERT returns without a value and cannot stand
    // in a function that returns a reference.
    Form1& opened(const QByteArray& bytes) {
        dir.write(u"files/a.log"_qs, bytes);
        Form1& f = startIn(dir.file(u"files"_qs));
        f.File1.userDoubleClick(0);
        EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
        return f;
    }
};

TEST_F(SettingsMenuTest, ASizeChoiceReadsTheFileAgainAtThatSize) {
    Form1& f = opened("abc");
    struct Case {
        tk::OptionButton* button;
        int size;
    };
    // An opened file starts at 12, so this order makes each click a real change: 12 to 11, to 10,
    // and back to 12.
    const Case cases[] = {{&f.Op_Fon1, 11}, {&f.Op_Fon0, 10}, {&f.Op_Fon2, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The file now holds the size as its text, so "11" in the view after the click proves a
        // new read and not only a new font.
        dir.write(u"files/a.log"_qs, QByteArray::number(c.size));
        c.button->userClick();
        EXPECT_EQ(f.RichTB.fontSize(), c.size);
        EXPECT_EQ(f.RichTB.text(), QString::number(c.size));
        EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
    }
    EXPECT_EQ(beeper.beeps, 0);
}

TEST_F(SettingsMenuTest, OpeningFromASmallerSizeReadsTwiceAndEndsAtTwelve) {
    Form1& f = opened("first");
    f.Op_Fon1.userClick();
    // The option's Click reads once and shows the file; the open reads it again.
    dir.write(u"files/a.log"_qs, "second");
    // Puts the size choice back to the third option, 12, before the final state is checked.
    // "second" was written after the option's click, so only the open can have read it.
    f.Command2.userClick();
    EXPECT_EQ(f.Op_Fon.selectedIndex(), 2);
    EXPECT_EQ(f.RichTB.fontSize(), 12);
    EXPECT_EQ(f.RichTB.text(), u"second"_qs);
}

TEST_F(SettingsMenuTest, WrapSwitchesTheMarginAndCaptionAndSurvivesSizesAndOpens) {
    Form1& f = opened("x");
    f.mnuMouse_Return.userPick();
    EXPECT_TRUE(f.mnuMouse_Return.checked());
    // 10005.2 has no exact binary form, so the comparison allows a few units in the last place.
    EXPECT_DOUBLE_EQ(f.RichTB.rightMargin(), 10005.2);
    EXPECT_EQ(f.caption(), u"Pelora  ( 強制改行 → ON )"_qs);
    f.Op_Fon0.userClick();
    f.Command2.userClick();
    // Both the size click and the open load the file again, so this shows that a load does not
    // bring back the wide margin of 40320.
    EXPECT_DOUBLE_EQ(f.RichTB.rightMargin(), 10005.2);
    f.mnuMouse_Return.userPick();
    EXPECT_FALSE(f.mnuMouse_Return.checked());
    EXPECT_DOUBLE_EQ(f.RichTB.rightMargin(), 40320);
    EXPECT_EQ(f.caption(), u"Pelora  ( 強制改行 → OFF )"_qs);
}

TEST_F(SettingsMenuTest, WrapBeforeAnyFileChangesOnlyMarginMarkAndCaption) {
    Form1& f = startToMainWindow();
    f.mnuMouse_Return.userPick();
    // The caption still reads "Open" and not "OK !": with no file chosen, the switch must not try
    // to load one.
    EXPECT_EQ(f.La5_Load.caption(), u"Open"_qs);
    EXPECT_EQ(beeper.beeps, 0);
    EXPECT_DOUBLE_EQ(f.RichTB.rightMargin(), 10005.2);
}

TEST_F(SettingsMenuTest, OnlyARightPressOpensTheMenu) {
    Form1& f = startToMainWindow();
    struct Popups : IgnoringWindowObserver {
        std::vector<const tk::Menu*> menus;
        void popupMenu(tk::Window&, tk::Menu& menu, int) override { menus.push_back(&menu); }
    } popups;
    f.setObserver(&popups);
    f.RichTB.userMouseDown(tk::MouseButton::Left);
    f.RichTB.userMouseDown(tk::MouseButton::Middle);
    // Checked before the right press, so a menu opened by another button cannot be counted as the
    // right one's.
    EXPECT_TRUE(popups.menus.empty());
    f.RichTB.userMouseDown(tk::MouseButton::Right);
    ASSERT_EQ(popups.menus.size(), 1u);
    EXPECT_EQ(popups.menus[0], &f.mnuMouse);
    // The observer is a local of this test while the form belongs to the fixture and lives longer,
    // so it is detached before it goes out of scope.
    f.setObserver(nullptr);
}

TEST_F(SettingsMenuTest, TheMenuOpensShowingTheFilterModeAndWhetherTextIsSelected) {
    Form1& f = opened("abcdefgh");
    struct Case {
        const char* name;
        std::function<void()> before;
        bool allFiles;
        bool copy;
    };
    // The rows run in order on one form and build on each other: the caret row clears the
    // selection made before it, and each mode row starts from the mode the last one left.
    const Case cases[] = {
        {"nothing selected", [] {}, false, false},
        {"one character", [&] { f.RichTB.userSelect(2, 1); }, false, true},
        {"caret only", [&] { f.RichTB.userSelect(3, 0); }, false, false},
        {"after the button switched to all files", [&] { f.Command3.userClick(); }, true, false},
        {"after the button switched back", [&] { f.Command3.userClick(); }, false, false},
        {"after the menu item switched", [&] { f.mnuMouse_AllFile.userPick(); }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        // Make the item lag behind, as it may between openings.
        f.mnuMouse_AllFile.setChecked(!c.allFiles);
        // The item was just set to the wrong state, so the values below can be right only if this
        // press corrects them.
        f.RichTB.userMouseDown(tk::MouseButton::Right);
        EXPECT_EQ(f.mnuMouse_AllFile.checked(), c.allFiles);
        EXPECT_EQ(f.mnuMouse_AllFile.caption(),
                  c.allFiles ? u"全ファイル表示中"_qs : u"全ファイル表示"_qs);
        EXPECT_EQ(f.mnuMouse_Copy.enabled(), c.copy);
    }
}

TEST_F(SettingsMenuTest, CopyPutsExactlyTheSelectionOnTheClipboard) {
    Form1& f = opened("abc\r\n\x93\xfa\x96\x7b\x8c\xea\r\nxyz");  // 日本語 in Shift-JIS
    // Positions count UTF-16 units, not bytes: from the c at 2, nine units are c, CR, LF, three
    // Japanese characters, CR, LF and x. In the file those three characters take six bytes.
    f.RichTB.userSelect(2, 9);
    f.RichTB.userMouseDown(tk::MouseButton::Right);
    f.mnuMouse_Copy.userPick();
    ASSERT_EQ(clipboard.texts.size(), 1);
    EXPECT_EQ(clipboard.texts[0], QString::fromUtf8("c\r\n日本語\r\nx"));
    EXPECT_EQ(f.RichTB.selStart(), 2);
    EXPECT_EQ(f.RichTB.selLength(), 9);
}

TEST_F(SettingsMenuTest, TheCopyKeyCopiesAsThePopUpDoesAndOnlyASelection) {
    Form1& f = opened("abc\r\nxyz");
    constexpr int kKeyC = 0x43, kCtrl = 2;
    f.RichTB.userKeyDown(kKeyC, kCtrl);  // nothing selected: the item would be disabled
    EXPECT_TRUE(clipboard.texts.empty());
    // A line end counts as two units, so four units from 3 are CR, LF, x and y.
    f.RichTB.userSelect(3, 4);
    f.RichTB.userKeyDown(kKeyC, 0);  // C alone copies nothing
    // The modifiers must match exactly: one more bit beside Ctrl and the key copies nothing.
    f.RichTB.userKeyDown(kKeyC, kCtrl | 1);
    EXPECT_TRUE(clipboard.texts.empty());
    f.RichTB.userKeyDown(kKeyC, kCtrl);
    // Comparing the whole list also shows that the four key presses made a single copy.
    EXPECT_EQ(clipboard.texts, QStringList{u"\r\nxy"_qs});
    EXPECT_EQ(f.RichTB.selLength(), 4);
}

TEST_F(SettingsMenuTest, ACopyThatCannotBeMadeLeavesTheClipboardAsItWas) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no limit leaves it room";
#endif
    Form1& f = opened("abc");
    f.RichTB.userSelect(0, 2);
    f.RichTB.userMouseDown(tk::MouseButton::Right);
    f.mnuMouse_Copy.userPick();
    // The clipboard now holds "ab", which the child inherits and must still find there after its
    // failed copy.
    ASSERT_EQ(clipboard.texts.size(), 1);
    // A text of 256 MiB, and an address space that has no room for a copy of it.
    f.RichTB.setText(text::Text::fromString(QString(qsizetype{128} << 20, u'x')));
    // The limit is set in a child process, so the test program keeps its own address space. The
    // child reports through its exit code and leaves with _exit, which runs none of the exit
    // handlers it inherited.
    const pid_t child = ::fork();
    if (child == 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        long vmKb = 0;
        std::ifstream status("/proc/self/status");
        for (std::string key; status >> key;)
            if (key == "VmSize:" && status >> vmKb) break;
        // VmSize is in kB. The limit is the present size plus 64 MiB, far less than the nearly 256
        // MiB the selection needs.
        limit.rlim_cur = static_cast<rlim_t>(vmKb + 64 * 1024) * 1024;
        // Code 3 tells a limit that could not be set from code 1, a clipboard that changed.
        if (vmKb == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
        f.RichTB.userSelect(
            1, f.RichTB.text().size() - 2);  // the whole text would be shared, not copied
        f.RichTB.userMouseDown(tk::MouseButton::Right);
        f.mnuMouse_Copy.userPick();
        ::_exit(clipboard.texts.size() == 1 && clipboard.texts[0] == u"ab"_qs ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An allocation failure that nobody catches would abort the child, which shows here as a
    // signal and not as an exit code.
    ASSERT_TRUE(WIFEXITED(status)) << "the copy ended the program with signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the clipboard changed";
}

TEST_F(SettingsMenuTest, ACopyIsMadeOnlyWhereTheClipboardHasRoomForItElseOneBeep) {
    struct Case {
        const char* name;
        qsizetype room;  // the longest text the clipboard has memory for
        bool copied;
    };
    // The selection is four units long, so room for 4 is just enough and room for 3 is the first
    // refusal.
    const Case cases[] = {
        {"room to spare", 100, true},
        {"room for exactly the selection", 4, true},
        {"a unit short", 3, false},
        {"no room at all", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remake();
        clipboard = RecordingClipboard();
        beeper.beeps = 0;
        Form1& f = opened("abcdef");
        f.RichTB.userSelect(1, 4);
        clipboard.roomUnits = c.room;
        f.RichTB.userKeyDown(0x43, 2);  // Ctrl+C
        // Asked before the text is made, for the selection's own length.
        ASSERT_EQ(clipboard.asked.size(), 1u);
        // 4 is the length of "bcde"; the whole text would have asked for 6.
        EXPECT_EQ(clipboard.asked[0], 4);
        EXPECT_EQ(clipboard.texts, c.copied ? QStringList{u"bcde"_qs} : QStringList{});
        EXPECT_EQ(beeper.beeps, c.copied ? 0 : 1);
    }
}

TEST_F(SettingsMenuTest, TheCommandSubMenuRunsTheButtonsSteps) {
    Form1& f = opened("x");
    f.mnuMouse_Command_Small.userPick();
    EXPECT_EQ(f.windowState(), tk::WindowState::Minimized);
    f.userRestore();
    f.mnuMouse_Command_End.userPick();
    EXPECT_TRUE(program->ended());
}

}  // namespace
}  // namespace pelora::test
