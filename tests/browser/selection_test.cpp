// Selecting a file: its path, status, size or time stamp, and the click mode.
#include <sys/stat.h>
#include <utime.h>

#include <QFile>

#include "platform/time/datetime.h"
#include "program_fixture.h"

namespace pelora::test {
namespace {

// Selects files in the list and checks the path, status, size or time stamp shown for them.
// withFiles writes an empty A.TXT and a large b.log and starts the program in their folder, so
// entry 0 is A.TXT and entry 1 is b.log wherever it is used. A plain selection leaves the status
// at "Open?", while click mode turns the same selection into a load. Some tests change or remove a
// file after it was listed, to tell a new look at the disk from a remembered value.
class SelectionTest : public ProgramTest {
  protected:
    Form1& withFiles() {
        dir.write(u"docs/A.TXT"_qs, "");
        // Seven digits, so a size shown with thousands separators or in larger units would not
        // match.
        dir.write(u"docs/b.log"_qs, QByteArray(3'456'789, 'x'));
        return startIn(dir.file(u"docs"_qs));
    }
};

TEST_F(SelectionTest, ASelectionShowsThePathOpenAndTheSizeInBytes) {
    Form1& f = withFiles();
    f.File1.userSelect(0);
    EXPECT_EQ(f.La1_Tai.caption(), dir.file(u"docs/A.TXT"_qs));
    EXPECT_EQ(program->module().CurrentPath, f.La1_Tai.caption());
    EXPECT_EQ(f.La5_Load.caption(), u"Open?"_qs);
    EXPECT_EQ(f.La5_Load.backColor(), 0xFFFFFFu);
    EXPECT_EQ(f.La4_Saizu.caption(), u"0 ﾊﾞｲﾄ "_qs);
    f.File1.userSelect(1);
    EXPECT_EQ(f.La4_Saizu.caption(), u"3456789 ﾊﾞｲﾄ "_qs);
    // The suffix is half-width katakana between two spaces.
    EXPECT_EQ(f.La4_Saizu.caption().right(6), QString::fromUtf16(u" \uFF8A\uFF9E\uFF72\uFF84 "));
    EXPECT_EQ(f.La5_Load.caption(), u"Open?"_qs);
}

TEST_F(SelectionTest, AtTheRootNoSeparatorIsDoubled) {
    Form1& f = startToMainWindow();
    f.Command3.userClick();
    // The root already ends in a slash, so adding another before the name would give //name.
    f.File1.setPath(u"/"_qs);
    if (f.File1.listCount() == 0) GTEST_SKIP() << "no file in /";
    f.File1.userSelect(0);
    EXPECT_EQ(f.La1_Tai.caption(), u"/"_qs + f.File1.fileName());
}

TEST_F(SelectionTest, SelectingAgainShowsTheNewSize) {
    Form1& f = withFiles();
    f.File1.userSelect(0);
    dir.write(u"docs/A.TXT"_qs, "12345");
    // Leaving the entry and coming back makes the next line a new selection, which has to measure
    // the file again.
    f.File1.userSelect(1);
    f.File1.userSelect(0);
    EXPECT_EQ(f.La4_Saizu.caption(), u"5 ﾊﾞｲﾄ "_qs);
}

TEST_F(SelectionTest, RightPressOnTheSizeLabelSwitchesToTheTimeStamp) {
    Form1& f = withFiles();
    f.La4_Saizu.userMouseDown(tk::MouseButton::Left);
    EXPECT_FALSE(f.ShowTimestamp);
    f.La4_Saizu.userMouseDown(tk::MouseButton::Right);
    EXPECT_TRUE(f.ShowTimestamp);
    EXPECT_EQ(f.La4_Saizu.caption(), u"タイムスタンプ"_qs);

    const QDateTime when(QDate(2024, 1, 5), QTime(15, 7, 9));
    // Access and modification time get the same moment, in whole seconds.
    utimbuf times{when.toSecsSinceEpoch(), when.toSecsSinceEpoch()};
    ASSERT_EQ(utime(dir.file(u"docs/b.log"_qs).toLocal8Bit().constData(), &times), 0);
    f.File1.userSelect(1);
    EXPECT_EQ(f.La4_Saizu.caption(), platform::defaultDateTimeText(when));

    // The press puts the name of the new mode in the label at once, in place of the time stamp of
    // the entry still selected.
    f.La4_Saizu.userMouseDown(tk::MouseButton::Right);
    EXPECT_EQ(f.La4_Saizu.caption(), u"ファイルサイズ"_qs);
    EXPECT_FALSE(f.ShowTimestamp);
}

TEST_F(SelectionTest, AFileGoneSinceListingStillUpdatesPathAndStatus) {
    Form1& f = withFiles();
    QFile::remove(dir.file(u"docs/b.log"_qs));
    f.File1.userSelect(1);
    EXPECT_EQ(f.La1_Tai.caption(), dir.file(u"docs/b.log"_qs));
    EXPECT_EQ(f.La5_Load.caption(), u"Open?"_qs);
    // The suffix must be missing, or a file that is gone would pass for one of some size.
    EXPECT_FALSE(f.La4_Saizu.caption().endsWith(u"ﾊﾞｲﾄ "_qs));
}

TEST_F(SelectionTest, ClickModeOpensOnOneClickAndColoursTheList) {
    Form1& f = withFiles();
    f.File1.userDoubleClick(0);
    EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
    f.File1.userSelect(1);
    EXPECT_EQ(f.La5_Load.caption(), u"Open?"_qs);  // one click never loads

    f.mnuMouse_OneClick.userPick();
    EXPECT_TRUE(f.mnuMouse_OneClick.checked());
    EXPECT_EQ(f.File1.foreColor(), 0x800000u);
    f.File1.userSelect(0);
    EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
    f.mnuMouse_OneClick.userPick();
    EXPECT_EQ(f.File1.foreColor(), 0x000000u);
}

TEST_F(SelectionTest, ADoubleClickInClickModeLoadsOnce) {
    Form1& f = withFiles();
    f.mnuMouse_OneClick.userPick();
    dir.write(u"docs/b.log"_qs, "\x82\xa0");  // あ
    f.File1.userSelect(1);                    // the first press selects and loads
    ASSERT_EQ(f.La5_Load.caption(), u"OK !"_qs);
    // A second read would now fail on the missing file.
    QFile::remove(dir.file(u"docs/b.log"_qs));
    // Sends only the second half of the double click, as userSelect above stood for the first.
    // Another load would turn the status into an error and beep.
    f.File1.userDoubleClickSecondPress(1);
    EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
    EXPECT_EQ(f.RichTB.text(), QString::fromUtf16(u"\u3042"));
    EXPECT_EQ(beeper.beeps, 0);
}

}  // namespace
}  // namespace pelora::test
