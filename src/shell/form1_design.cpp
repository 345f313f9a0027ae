#include "design_fonts.h"
#include "form1.h"
#include "program.h"
#include "shell/version.h"

namespace pelora {

using namespace design;
using tk::Rect;

namespace {

void place(tk::Control& c, tk::Twips left, tk::Twips top, tk::Twips width, tk::Twips height,
           int tab, const tk::Font& font = {}) {
    c.setRect(Rect{left, top, width, height});
    c.setTabIndex(tab);
    if (!font.face.isEmpty()) c.setFont(font);
}

void line(tk::Line& l, tk::Twips x1, tk::Twips y1, tk::Twips x2, tk::Twips y2) {
    l.x1 = x1, l.y1 = y1, l.x2 = x2, l.y2 = y2;
    l.setRect(Rect{std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1)});
}

// A bordered, centred white label, as most labels of the frame are.
void boxLabel(tk::Label& l, const QString& caption) {
    l.setCaption(caption);
    l.setBackColor(0xFFFFFF);
    l.bordered = true;
    l.alignment = tk::Alignment::Center;
}

}  // namespace

Form1::Form1(Program& program)
    : tk::Window(program, QStringLiteral("Form1")),
      Time2(*this, QStringLiteral("Time2"), nullptr),
      Frame1(*this, QStringLiteral("Frame1"), nullptr),
      HScroll2(*this, QStringLiteral("HScroll2"), &Frame1, false),
      Dir1(*this, QStringLiteral("Dir1"), &Frame1),
      VScroll1(*this, QStringLiteral("VScroll1"), &Frame1, true),
      HScroll1(*this, QStringLiteral("HScroll1"), &Frame1, false),
      Picture1(*this, QStringLiteral("Picture1"), &Frame1),
      File1(*this, QStringLiteral("File1"), &Picture1),
      Op_Fon2(*this, QStringLiteral("Op_Fon(2)"), &Frame1, Op_Fon, 2),
      Op_Fon1(*this, QStringLiteral("Op_Fon(1)"), &Frame1, Op_Fon, 1),
      Op_Fon0(*this, QStringLiteral("Op_Fon(0)"), &Frame1, Op_Fon, 0),
      Command3(*this, QStringLiteral("Command3"), &Frame1),
      Command1(*this, QStringLiteral("Command1"), &Frame1),
      Command5(*this, QStringLiteral("Command5"), &Frame1),
      Command4(*this, QStringLiteral("Command4"), &Frame1),
      Command2(*this, QStringLiteral("Command2"), &Frame1),
      Drive1(*this, QStringLiteral("Drive1"), &Frame1),
      La4_Saizu(*this, QStringLiteral("La4_Saizu"), &Frame1),
      La5_Load(*this, QStringLiteral("La5_Load"), &Frame1),
      La3_Time(*this, QStringLiteral("La3_Time"), &Frame1),
      La2_Sun(*this, QStringLiteral("La2_Sun"), &Frame1),
      La7_zen(*this, QStringLiteral("La7_zen"), &Frame1),
      La6_Fonsiz(*this, QStringLiteral("La6_Fonsiz"), &Frame1),
      Line1(*this, QStringLiteral("Line1"), &Frame1),
      Shape3(*this, QStringLiteral("Shape3"), &Frame1),
      Shape1(*this, QStringLiteral("Shape1"), &Frame1),
      Shape2(*this, QStringLiteral("Shape2"), &Frame1),
      Time1(*this, QStringLiteral("Time1"), nullptr),
      Li3_999(*this, QStringLiteral("Li3_999"), nullptr),
      Li2_999(*this, QStringLiteral("Li2_999"), nullptr),
      Li1_999(*this, QStringLiteral("Li1_999"), nullptr),
      La_999(*this, QStringLiteral("La_999"), nullptr),
      La1_Tai(*this, QStringLiteral("La1_Tai"), nullptr),
      RichTB(*this, QStringLiteral("RichTB"), nullptr),
      mnuMouse(*this, QStringLiteral("mnuMouse"), QStringLiteral("右クリック")),
      mnuBar00(*this, QStringLiteral("mnuBar00"), QStringLiteral("-"), &mnuMouse),
      mnuMouse_Copy(*this, QStringLiteral("mnuMouse_Copy"), QStringLiteral("コピー"), &mnuMouse),
      mnuBar10(*this, QStringLiteral("mnuBar10"), QStringLiteral("-"), &mnuMouse),
      mnuMouse_Return(*this, QStringLiteral("mnuMouse_Return"), QStringLiteral("強制改行"),
                      &mnuMouse),
      mnuMouse_OneClick(*this, QStringLiteral("mnuMouse_OneClick"),
                        QStringLiteral("クリックモード"), &mnuMouse),
      mnuMouse_AllFile(*this, QStringLiteral("mnuMouse_AllFile"), QStringLiteral("全ファイル表示"),
                       &mnuMouse),
      mnuBar20(*this, QStringLiteral("mnuBar20"), QStringLiteral("-"), &mnuMouse),
      mnuMouse_Command(*this, QStringLiteral("mnuMouse_Command"), QStringLiteral("コマンドボタン"),
                       &mnuMouse),
      mnuMouse_Command_Small(*this, QStringLiteral("mnuMouse_Command_Small"),
                             QStringLiteral("最小化"), &mnuMouse_Command),
      mnuBar40(*this, QStringLiteral("mnuBar40"), QStringLiteral("-"), &mnuMouse_Command),
      mnuMouse_Command_Help(*this, QStringLiteral("mnuMouse_Command_Help"),
                            QStringLiteral("ヘルプ"), &mnuMouse_Command),
      mnuMouse_Command_Ver(*this, QStringLiteral("mnuMouse_Command_Ver"),
                           QStringLiteral("バージョン情報"), &mnuMouse_Command),
      mnuBar50(*this, QStringLiteral("mnuBar50"), QStringLiteral("-"), &mnuMouse_Command),
      mnuMouse_Command_End(*this, QStringLiteral("mnuMouse_Command_End"), QStringLiteral("終了"),
                           &mnuMouse_Command),
      mnuBar30(*this, QStringLiteral("mnuBar30"), QStringLiteral("-"), &mnuMouse),
      mnuMouse_Stop(*this, QStringLiteral("mnuMouse_Stop"), QStringLiteral("時計ストップ"),
                    &mnuMouse),
      program_(program) {
    applyDesign();
}

void Form1::applyDesign() {
    setCaption(captionFor(tk::WindowState::Normal, false));
    borderStyle = tk::BorderStyle::FixedSingle;
    controlBox = true;
    minButton = true;
    maxButton = false;
    icon = kIcon;
    font = fixedSys(13.5);
    setClientSize(10875, 7800);
    setLeft(1935);
    setTop(2760);

    // control                left    top   width  height  tab  font
    place(Frame1, 60, 4530, 10755, 3225, 17, pGothic(9));
    place(HScroll2, 6720, 1650, 1965, 195, 3);
    place(Dir1, 90, 540, 3045, 2580, 1, pGothic(11.25));
    place(VScroll1, 6450, 180, 225, 2925, 15);
    place(HScroll1, 6720, 1830, 1965, 195, 4);
    place(Picture1, 3150, 180, 3285, 2925, 24, pGothic(9));
    place(File1, -30, -30, 10845, 2910, 2, pGothic(12));
    place(Op_Fon2, 9060, 1260, 1395, 180, 10, gothic(9));
    place(Op_Fon1, 9060, 1020, 1395, 195, 9, gothic(9));
    place(Op_Fon0, 9060, 780, 1395, 195, 8, gothic(9));
    place(Command3, 9060, 2190, 1275, 315, 11, pGothic(11.25));
    place(Command1, 8940, 2730, 1575, 405, 12, pGothic(9));
    place(Command5, 6810, 2820, 1785, 315, 7, pGothic(9));
    place(Command4, 6810, 2520, 1785, 315, 6, pGothic(9));
    place(Command2, 6810, 2070, 1785, 435, 5, pGothic(9));
    place(Drive1, 90, 180, 3045, 345, 0, pGothic(11.25));
    place(La4_Saizu, 6780, 1290, 1935, 315, 23, pGothic(11.25));
    place(La5_Load, 6780, 960, 1935, 315, 22, pGothic(11.25));
    place(La3_Time, 6780, 540, 1935, 315, 21, pGothic(11.25));
    place(La2_Sun, 6780, 240, 1935, 315, 20, pGothic(11.25));
    place(La7_zen, 8880, 1740, 1635, 315, 19, pGothic(9.75));
    place(La6_Fonsiz, 8880, 300, 1635, 315, 18, pGothic(11.25));
    line(Line1, 6720, 900, 8760, 900);
    place(Shape3, 6720, 180, 2055, 1455, -1);
    place(Shape1, 8760, 180, 1875, 1455, -1);
    place(Shape2, 8760, 1620, 1875, 975, -1);
    line(Li3_999, 60, 60, 60, 360);
    line(Li2_999, 60, 360, 360, 360);
    line(Li1_999, 240, 60, 60, 60);
    place(La_999, 60, 60, 135, 315, 16, pGothic(9));
    place(La1_Tai, 180, 60, 10650, 315, 13, font);
    place(RichTB, 60, 450, 10755, 4125, 14, gothic(12));

    Time2.setInterval(10);
    Time2.setEnabled(false);
    Time1.setInterval(800);
    Time1.setEnabled(true);

    HScroll2.setMin(3045);
    HScroll2.setMax(6500);
    HScroll2.smallChange = 100;
    HScroll2.largeChange = 1000;
    HScroll2.setValue(3045);
    VScroll1.setEnabled(false);
    VScroll1.largeChange = 5;
    HScroll1.setMin(30);
    HScroll1.smallChange = 100;
    HScroll1.largeChange = 400;
    HScroll1.setValue(30);

    Picture1.backColor = 0xFFFFFF;
    File1.backColor = 0xFFFFFF;
    File1.setForeColor(0x000000);
    File1.setPattern(QStringLiteral("*.log;*.txt;*.lg;*.doc"));

    Op_Fon2.setCaption(QStringLiteral(" 12［標準］"));
    Op_Fon1.setCaption(QStringLiteral(" 11 ［小］"));
    Op_Fon0.setCaption(QStringLiteral(" 10［極小］"));
    Op_Fon2.setValue(true);
    Command3.setCaption(QStringLiteral("(*.*)"));
    Command1.setCaption(QStringLiteral("終了"));
    Command5.setCaption(QStringLiteral("バージョン情報"));
    Command4.setCaption(QStringLiteral("ヘルプ"));
    Command2.setCaption(QStringLiteral("開く"));

    boxLabel(La4_Saizu, QStringLiteral("ファイルサイズ"));
    boxLabel(La5_Load, QStringLiteral("Open"));
    boxLabel(La3_Time, QString());
    boxLabel(La2_Sun, QString());
    boxLabel(La7_zen, QStringLiteral("全ファイル表示"));
    boxLabel(La6_Fonsiz, QStringLiteral("フォントサイズ"));

    Shape2.filled = true;
    Shape2.backColor = 0xC0C0C0;

    La_999.setBackColor(0xFFFFFF);
    La_999.setForeColor(tk::kSystemWindowText);
    La1_Tai.setCaption(QString(28, u' ') +
                       QStringLiteral("Ｐｅｌｏｒａ   Version " PELORA_VERSION));
    La1_Tai.setBackColor(0xFFFFFF);
    La1_Tai.setForeColor(tk::kSystemWindowText);
    La1_Tai.bordered = true;
    La1_Tai.alignment = tk::Alignment::Left;
    La1_Tai.wordWrap = true;

    RichTB.backColor = 0xFFFFFF;
    RichTB.setRightMargin(40320);
    RichTB.setFontSize(12);

    mnuMouse.setVisible(false);

    // What a screen reader calls the controls that show no caption.
    Drive1.accessibleName = QStringLiteral("ドライブ");
    Dir1.accessibleName = QStringLiteral("フォルダ");
    File1.accessibleName = QStringLiteral("ファイル");
    Picture1.accessibleName = QStringLiteral("ファイル一覧");
    RichTB.accessibleName = QStringLiteral("テキスト");
    VScroll1.accessibleName = QStringLiteral("ファイル一覧の縦スクロール");
    HScroll1.accessibleName = QStringLiteral("ファイル一覧の横スクロール");
    HScroll2.accessibleName = QStringLiteral("フォルダ一覧の幅");
    La_999.decoration = true;
}

}  // namespace pelora
