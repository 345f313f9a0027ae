// The person's choice of encoding: the menu on the status label, and what a choice reads.
#include <vector>

#include "platform/encodings/cp932.h"
#include "program_fixture.h"
#include "window_observer_base.h"

namespace pelora::test {
namespace {

// 後半の行 in EUC-JP: valid code page 932 too, so the detection reads Shift_JIS.
const QByteArray kEucJp = "\xB8\xE5\xC8\xBE\xA4\xCE\xB9\xD4\r\n";

QString asShiftJis(const QByteArray& b) {
    return platform::decodeCp932(b.constData(), std::size_t(b.size()));
}

struct Popups : IgnoringWindowObserver {
    std::vector<tk::Menu*> menus;
    void popupMenu(tk::Window&, tk::Menu& menu, int) override { menus.push_back(&menu); }
};

class EncodingChoiceTest : public ProgramTest {
  protected:
    Form1& opened(const QByteArray& bytes) {
        dir.write(u"files/a.log"_qs, bytes);
        dir.write(u"files/b.log"_qs, kEucJp);
        Form1& f = startIn(dir.file(u"files"_qs));
        f.File1.userDoubleClick(0);
        EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
        return f;
    }
    // A right press on the status label, and the item with this caption chosen.
    void choose(Form1& f, const QString& caption) {
        Popups popups;
        f.setObserver(&popups);
        f.La5_Load.userMouseDown(tk::MouseButton::Right);
        f.setObserver(nullptr);
        ASSERT_EQ(popups.menus.size(), 1u);
        for (tk::Menu* item : popups.menus[0]->items())
            if (item->caption() == caption) return item->userPick();
        ADD_FAILURE() << "no item " << caption.toStdString();
    }
    static QStringList checkedOf(const tk::Menu& menu) {
        QStringList checked;
        for (const tk::Menu* item : menu.items())
            if (item->checked()) checked << item->caption();
        return checked;
    }
};

TEST_F(EncodingChoiceTest, ARightPressOnTheStatusOffersTheEncodingsOnceAFileIsShown) {
    Popups popups;
    {
        Form1& f = startToMainWindow();
        f.setObserver(&popups);
        f.La5_Load.userMouseDown(tk::MouseButton::Right);  // nothing shown yet
        EXPECT_TRUE(popups.menus.empty());
        f.setObserver(nullptr);
    }
    remake();
    Form1& g = opened("abc");
    // Until a person asks for it, the window has its designed menu alone.
    EXPECT_EQ(g.menus(), (std::vector<tk::Menu*>{&g.mnuMouse}));
    g.setObserver(&popups);
    g.La5_Load.userMouseDown(tk::MouseButton::Left);
    g.La5_Load.userMouseDown(tk::MouseButton::Middle);
    EXPECT_TRUE(popups.menus.empty());
    g.La5_Load.userMouseDown(tk::MouseButton::Right);
    g.setObserver(nullptr);
    ASSERT_EQ(popups.menus.size(), 1u);
    const tk::Menu& menu = *popups.menus[0];
    EXPECT_FALSE(menu.visible());
    QStringList captions;
    for (const tk::Menu* item : menu.items()) captions << item->caption();
    EXPECT_EQ(captions, (QStringList{u"自動判別"_qs, u"Shift_JIS"_qs, u"UTF-8"_qs, u"UTF-16LE"_qs,
                                     u"UTF-16BE"_qs, u"EUC-JP"_qs, u"ISO-2022-JP"_qs}));
    EXPECT_EQ(checkedOf(menu), QStringList{u"自動判別"_qs});
    for (const tk::Menu* item : menu.items())
        EXPECT_TRUE(item->enabled()) << item->caption().toStdString();
}

TEST_F(EncodingChoiceTest, AChoiceReadsTheFileAgainInItUntilAnotherFileIsOpened) {
    Form1& f = opened(kEucJp);
    EXPECT_EQ(f.RichTB.text(), asShiftJis(kEucJp));
    EXPECT_EQ(f.La5_Load.toolTip(), u"文字コード: Shift_JIS"_qs);
    const QString caption = f.caption();
    choose(f, u"EUC-JP"_qs);
    EXPECT_EQ(f.RichTB.text(), u"後半の行\r\n"_qs);
    EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
    EXPECT_EQ(f.La5_Load.toolTip(), u"文字コード: EUC-JP（指定）"_qs);
    EXPECT_EQ(f.caption(), caption);
    // The one in use is checked when the menu opens again.
    Popups popups;
    f.setObserver(&popups);
    f.La5_Load.userMouseDown(tk::MouseButton::Right);
    f.setObserver(nullptr);
    ASSERT_EQ(popups.menus.size(), 1u);
    EXPECT_EQ(checkedOf(*popups.menus[0]), QStringList{u"EUC-JP"_qs});
    // The same file read again (a font size, 開く) keeps the choice.
    f.Op_Fon1.userClick();
    EXPECT_EQ(f.RichTB.text(), u"後半の行\r\n"_qs);
    f.Command2.userClick();
    EXPECT_EQ(f.La5_Load.toolTip(), u"文字コード: EUC-JP（指定）"_qs);
    // Another file is read as its bytes say, and so is this one when it is opened again.
    f.File1.userDoubleClick(1);
    EXPECT_EQ(f.La5_Load.toolTip(), u"文字コード: Shift_JIS"_qs);
    f.File1.userDoubleClick(0);
    EXPECT_EQ(f.RichTB.text(), asShiftJis(kEucJp));
    // 自動判別 goes back to the detection.
    choose(f, u"UTF-16LE"_qs);
    EXPECT_EQ(f.La5_Load.toolTip(), u"文字コード: UTF-16LE（指定）"_qs);
    choose(f, u"自動判別"_qs);
    EXPECT_EQ(f.La5_Load.toolTip(), u"文字コード: Shift_JIS"_qs);
    EXPECT_EQ(f.RichTB.text(), asShiftJis(kEucJp));
    EXPECT_EQ(beeper.beeps, 0);
}

TEST_F(EncodingChoiceTest, EachChoiceReadsTheBytesAsThatEncoding) {
    struct Case {
        const char* choice;
        QByteArray bytes;
        QString shown;
    };
    const Case cases[] = {
        {"Shift_JIS", "\x93\xfa\x96\x7b\r\n", u"日本\r\n"_qs},
        {"UTF-8", "\xE6\x97\xA5\xFF\r\n", u"日\uFFFD\r\n"_qs},
        {"UTF-8", "\xEF\xBB\xBF\xE6\x97\xA5", u"日"_qs},  // the mark is skipped
        {"UTF-16LE", QByteArray("\xE5\x65\x2C\x67", 4), u"日本"_qs},
        {"UTF-16LE", QByteArray("\xFF\xFE\xE5\x65", 4), u"日"_qs},
        {"UTF-16BE", QByteArray("\x65\xE5\x67\x2C", 4), u"日本"_qs},
        {"EUC-JP", "\xC6\xFC\x8E\xB1\x8F\xB0\xA1", u"日ｱ丂"_qs},
        // Escapes to JIS X 0208, katakana and Roman; bytes of 0x80 and more are U+FFFD.
        {"ISO-2022-JP", "\x1B$BF|\x1B(I1\x1B(J\\\x1B(B\\\xA4", u"日ｱ¥\\\uFFFD"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.choice << " " << c.bytes.toHex().toStdString());
        Form1& f = opened("x");
        dir.write(u"files/a.log"_qs, c.bytes);
        choose(f, QString::fromUtf8(c.choice));
        EXPECT_EQ(f.RichTB.text(), c.shown);
        EXPECT_EQ(f.La5_Load.toolTip(),
                  u"文字コード: "_qs + QString::fromUtf8(c.choice) + u"（指定）"_qs);
        remake();
    }
}

}  // namespace
}  // namespace pelora::test
