/*
 * Describes a whole window as data: controls are members built from the window and a record of
 * design values, so constructing a Form1 lays out the screen. Member order carries meaning,
 * because it sets both stacking and construction; the containers, the option group and the parent
 * menus come before the members that refer to them. Behaviour is in the handler methods, which
 * share these members as their common state.
 */
#pragma once

#include <memory>
#include <vector>

#include "shell/command_line.h"
#include "shell/design_fonts.h"
#include "toolkit/controls.h"

namespace pelora {

class Program;

// The main window. Its controls are declared front to back, as they stack, each with its design;
// the window's own design is in form1_design.cpp. Each subsystem defines its own handlers in its
// own folder, and the program as built connects them to the events (app/pelora.cpp).
class Form1 : public tk::Window {
  public:
    // The controls are built by their member initialisers, before the constructor's body runs.
    // La1_Tai copies the window's font at that moment, so it gets the font the base class was
    // constructed with; one assigned in the body would come too late for it.
    explicit Form1(Program& program);
    Program& program() const { return program_; }

    // Starts switched off, so Time2_Timer has nothing to answer until some code enables it.
    tk::Timer Time2{*this, {.name = u"Time2"_s, .enabled = false, .interval = 10}};
    // Holds the lists, buttons and labels of the lower part. Their rects are left, top, width and
    // height measured from the frame: Dir1's top of 540 is far less than the frame's own 4530.
    // Being declared before RichTB, the frame lies in front where the two meet, as the text box
    // ends at 450 + 4125 = 4575, 45 below the frame's top.
    tk::Frame Frame1{*this,
                     {.name = u"Frame1"_s,
                      .rect = {60, 4530, 10755, 3225},
                      .tab = 17,
                      .font = design::pGothic(9)}};
    // The minimum and the starting value, 3045, equal the designed width of Dir1 and Drive1, so
    // the bar starts in agreement with the layout. A change to that width has to be made here as
    // well.
    tk::ScrollBar HScroll2{*this,
                           tk::ScrollBar::Orientation::Horizontal,
                           {.name = u"HScroll2"_s,
                            .in = &Frame1,
                            .rect = {6720, 1650, 1965, 195},
                            .tab = 3,
                            .min = 3045,
                            .max = 6500,
                            .smallChange = 100,
                            .largeChange = 1000,
                            .value = 3045,
                            .accessibleName = u"フォルダ一覧の幅"_s}};
    // Its right edge, 90 + 3045 = 3135, stops 15 short of Picture1 at 3150, so a wider list runs
    // under or over the file list unless Picture1 moves too.
    tk::DirList Dir1{*this,
                     {.name = u"Dir1"_s,
                      .in = &Frame1,
                      .rect = {90, 540, 3045, 2580},
                      .tab = 1,
                      .font = design::pGothic(11.25),
                      .accessibleName = u"フォルダ"_s}};
    // Stands just right of Picture1, which ends at 3150 + 3285 = 6435, and covers the same height.
    // It is designed disabled and takes no input until code enables it.
    tk::ScrollBar VScroll1{*this,
                           tk::ScrollBar::Orientation::Vertical,
                           {.name = u"VScroll1"_s,
                            .in = &Frame1,
                            .rect = {6450, 180, 225, 2925},
                            .tab = 15,
                            .enabled = false,
                            .largeChange = 5,
                            .accessibleName = u"ファイル一覧の縦スクロール"_s}};
    // The start of 30 is File1's designed left of -30 with the sign turned, so bar and list agree
    // before the first change. Altering one of these numbers without the other makes the list jump
    // at the first scroll.
    tk::ScrollBar HScroll1{*this,
                           tk::ScrollBar::Orientation::Horizontal,
                           {.name = u"HScroll1"_s,
                            .in = &Frame1,
                            .rect = {6720, 1830, 1965, 195},
                            .tab = 4,
                            .min = 30,
                            .smallChange = 100,
                            .largeChange = 400,
                            .value = 30,
                            .accessibleName = u"ファイル一覧の横スクロール"_s}};
    // A viewport for File1, which is placed inside it and is much wider: 10845 against 3285. The
    // picture box cuts off the rest, and moving File1 to the left brings its hidden part into
    // view.
    tk::PictureBox Picture1{*this,
                            {.name = u"Picture1"_s,
                             .in = &Frame1,
                             .rect = {3150, 180, 3285, 2925},
                             .tab = 24,
                             .font = design::pGothic(9),
                             .back = 0xFFFFFF,
                             .accessibleName = u"ファイル一覧"_s}};
    // The negative left and top push the list's edge 30 outside Picture1, where it is clipped. The
    // pattern is a list parted by semicolons, and a file name has to match one of its entries to
    // be listed.
    tk::FileList File1{*this,
                       {.name = u"File1"_s,
                        .in = &Picture1,
                        .rect = {-30, -30, 10845, 2910},
                        .tab = 2,
                        .font = design::pGothic(12),
                        .back = 0xFFFFFF,
                        .fore = 0x000000,
                        .pattern = u"*.log;*.txt;*.lg;*.doc"_s,
                        .accessibleName = u"ファイル"_s}};
    // Not a control itself but the tie between the three buttons below, which take it by reference
    // and so need it constructed first.
    tk::OptionGroup Op_Fon{u"Op_Fon"_s};
    // The number after the group is the button's index, not its place on screen or in the
    // declarations. This button is the one selected at the start, so its 12 has to agree with the
    // size RichTB is designed with, gothic(12).
    tk::OptionButton Op_Fon2{*this,
                             Op_Fon,
                             2,
                             {.in = &Frame1,
                              .rect = {9060, 1260, 1395, 180},
                              .tab = 10,
                              .font = design::gothic(9),
                              .caption = u" 12［標準］"_s,
                              .selected = true}};
    tk::OptionButton Op_Fon1{*this,
                             Op_Fon,
                             1,
                             {.in = &Frame1,
                              .rect = {9060, 1020, 1395, 195},
                              .tab = 9,
                              .font = design::gothic(9),
                              .caption = u" 11 ［小］"_s}};
    // The buttons are declared from index 2 down to 0, yet their tab numbers, 8 for this one up to
    // 10, follow the screen from top to bottom.
    tk::OptionButton Op_Fon0{*this,
                             Op_Fon,
                             0,
                             {.in = &Frame1,
                              .rect = {9060, 780, 1395, 195},
                              .tab = 8,
                              .font = design::gothic(9),
                              .caption = u" 10［極小］"_s}};
    // Lies on the grey box Shape2, below La7_zen; Shape2 is declared later and so stays behind
    // both.
    tk::CommandButton Command3{*this,
                               {.name = u"Command3"_s,
                                .in = &Frame1,
                                .rect = {9060, 2190, 1275, 315},
                                .tab = 11,
                                .font = design::pGothic(11.25),
                                .caption = u"(*.*)"_s}};
    tk::CommandButton Command1{*this,
                               {.name = u"Command1"_s,
                                .in = &Frame1,
                                .rect = {8940, 2730, 1575, 405},
                                .tab = 12,
                                .font = design::pGothic(9),
                                .caption = u"終了"_s}};
    // This button and the next two are declared from the bottom up, while their tab numbers run
    // down the screen: Command2 has 5, Command4 has 6 and this one 7. Neighbours overlap by up to
    // 15 or leave a gap of 15, so moving one means checking the others.
    tk::CommandButton Command5{*this,
                               {.name = u"Command5"_s,
                                .in = &Frame1,
                                .rect = {6810, 2820, 1785, 315},
                                .tab = 7,
                                .font = design::pGothic(9),
                                .caption = u"バージョン情報"_s}};
    tk::CommandButton Command4{*this,
                               {.name = u"Command4"_s,
                                .in = &Frame1,
                                .rect = {6810, 2520, 1785, 315},
                                .tab = 6,
                                .font = design::pGothic(9),
                                .caption = u"ヘルプ"_s}};
    tk::CommandButton Command2{*this,
                               {.name = u"Command2"_s,
                                .in = &Frame1,
                                .rect = {6810, 2070, 1785, 435},
                                .tab = 5,
                                .font = design::pGothic(9),
                                .caption = u"開く"_s}};
    // First in the tab order although it is declared after most of the frame's controls: .tab sets
    // the keyboard's path and declaration order only the stacking. The tab numbers of this window
    // run from 0 to 24 with none used twice, so a new control needs a number of its own.
    tk::DriveList Drive1{*this,
                         {.name = u"Drive1"_s,
                          .in = &Frame1,
                          .rect = {90, 180, 3045, 345},
                          .tab = 0,
                          .font = design::pGothic(11.25),
                          .accessibleName = u"ドライブ"_s}};
    // Most labels of the frame are bordered, centred and white.
    tk::Label La4_Saizu{*this,
                        {.name = u"La4_Saizu"_s,
                         .in = &Frame1,
                         .rect = {6780, 1290, 1935, 315},
                         .tab = 23,
                         .font = design::pGothic(11.25),
                         .caption = u"ファイルサイズ"_s,
                         .back = 0xFFFFFF,
                         .bordered = true,
                         .alignment = tk::Alignment::Center}};
    // Besides showing text, this label and La4_Saizu answer the mouse, through the only MouseDown
    // handlers that labels have here.
    tk::Label La5_Load{*this,
                       {.name = u"La5_Load"_s,
                        .in = &Frame1,
                        .rect = {6780, 960, 1935, 315},
                        .tab = 22,
                        .font = design::pGothic(11.25),
                        .caption = u"Open"_s,
                        .back = 0xFFFFFF,
                        .bordered = true,
                        .alignment = tk::Alignment::Center}};
    // No caption is designed for this label or for La2_Sun, so both are blank until code writes to
    // them.
    tk::Label La3_Time{*this,
                       {.name = u"La3_Time"_s,
                        .in = &Frame1,
                        .rect = {6780, 540, 1935, 315},
                        .tab = 21,
                        .font = design::pGothic(11.25),
                        .back = 0xFFFFFF,
                        .bordered = true,
                        .alignment = tk::Alignment::Center}};
    tk::Label La2_Sun{*this,
                      {.name = u"La2_Sun"_s,
                       .in = &Frame1,
                       .rect = {6780, 240, 1935, 315},
                       .tab = 20,
                       .font = design::pGothic(11.25),
                       .back = 0xFFFFFF,
                       .bordered = true,
                       .alignment = tk::Alignment::Center}};
    tk::Label La7_zen{*this,
                      {.name = u"La7_zen"_s,
                       .in = &Frame1,
                       .rect = {8880, 1740, 1635, 315},
                       .tab = 19,
                       .font = design::pGothic(9.75),
                       .caption = u"全ファイル表示"_s,
                       .back = 0xFFFFFF,
                       .bordered = true,
                       .alignment = tk::Alignment::Center}};
    // The heading of the font size buttons: it ends at 300 + 315 = 615, and the first of them
    // starts at 780.
    tk::Label La6_Fonsiz{*this,
                         {.name = u"La6_Fonsiz"_s,
                          .in = &Frame1,
                          .rect = {8880, 300, 1635, 315},
                          .tab = 18,
                          .font = design::pGothic(11.25),
                          .caption = u"フォントサイズ"_s,
                          .back = 0xFFFFFF,
                          .bordered = true,
                          .alignment = tk::Alignment::Center}};
    // Lines are given by their two end points, not by a rect: this one runs level at 900 from 6720
    // to 8760, between La3_Time above and La5_Load below.
    tk::Line Line1{*this, {.name = u"Line1"_s, .in = &Frame1, .ends = {6720, 900, 8760, 900}}};
    // The three boxes share their borders by overlapping 15: this one ends at 6720 + 2055 = 8775
    // and Shape1 starts at 8760, and Shape1 ends at 1635 where Shape2 starts at 1620.
    tk::Shape Shape3{*this, {.name = u"Shape3"_s, .in = &Frame1, .rect = {6720, 180, 2055, 1455}}};
    tk::Shape Shape1{*this, {.name = u"Shape1"_s, .in = &Frame1, .rect = {8760, 180, 1875, 1455}}};
    // The only filled box of the three. It has to stay declared after La7_zen and Command3, or its
    // grey would be stacked over them.
    tk::Shape Shape2{*this,
                     {.name = u"Shape2"_s,
                      .in = &Frame1,
                      .rect = {8760, 1620, 1875, 975},
                      .back = 0xC0C0C0,
                      .filled = true}};
    // Sets no enabled field and so takes the toolkit's default, unlike Time2, which is switched
    // off outright.
    tk::Timer Time1{*this, {.name = u"Time1"_s, .interval = 800}};
    // The corner mark: a bracket open to the right around La_999.
    tk::Line Li3_999{*this, {.name = u"Li3_999"_s, .ends = {60, 60, 60, 360}}};
    // The lower arm is 300 long and the upper one 180, so the mark is not symmetrical.
    tk::Line Li2_999{*this, {.name = u"Li2_999"_s, .ends = {60, 360, 360, 360}}};
    tk::Line Li1_999{*this, {.name = u"Li1_999"_s, .ends = {240, 60, 60, 60}}};
    // Reaches to 60 + 135 = 195 and so overlaps the title label, which starts at 180; being
    // declared first, it is the one in front.
    tk::Label La_999{*this,
                     {.name = u"La_999"_s,
                      .rect = {60, 60, 135, 315},
                      .tab = 16,
                      .font = design::pGothic(9),
                      .back = 0xFFFFFF,
                      .fore = tk::kSystemWindowText,
                      .decoration = true}};
    // In the window's font; 28 spaces push the title towards the middle of the strip.
    tk::Label La1_Tai{
        *this,
        {.name = u"La1_Tai"_s,
         .rect = {180, 60, 10650, 315},
         .tab = 13,
         .font = font,
         .caption = QString(28, u' ') + u"Ｐｅｌｏｒａ   Version "_s + programVersion(),
         .back = 0xFFFFFF,
         .fore = tk::kSystemWindowText,
         .bordered = true,
         .alignment = tk::Alignment::Left,
         .wordWrap = true}};
    // The right margin of 40320 is nearly four times the box's width of 10755, so a long line runs
    // on past the edge instead of breaking there. The fixed-width font is the one the font size
    // buttons are labelled for, at their selected size.
    tk::RichTextBox RichTB{*this,
                           {.name = u"RichTB"_s,
                            .rect = {60, 450, 10755, 4125},
                            .tab = 14,
                            .font = design::gothic(12),
                            .back = 0xFFFFFF,
                            .rightMargin = 40320,
                            .accessibleName = u"テキスト"_s}};

    // The pop-up menu, hidden so that the window has no menu bar.
    tk::Menu mnuMouse{*this, {.name = u"mnuMouse"_s, .caption = u"右クリック"_s, .visible = false}};
    // Entries point to their parent by address. The parent has to be a member of this same window,
    // declared earlier, so that it is constructed before its entries and destroyed after them.
    tk::Menu mnuBar00{*this, {.name = u"mnuBar00"_s, .caption = u"-"_s, .parent = &mnuMouse}};
    tk::Menu mnuMouse_Copy{
        *this, {.name = u"mnuMouse_Copy"_s, .caption = u"コピー"_s, .parent = &mnuMouse}};
    tk::Menu mnuBar10{*this, {.name = u"mnuBar10"_s, .caption = u"-"_s, .parent = &mnuMouse}};
    // An entry with toggle set is an on/off choice; the entries without it are plain commands,
    // separators or submenus.
    tk::Menu mnuMouse_Return{*this,
                             {.name = u"mnuMouse_Return"_s,
                              .caption = u"強制改行"_s,
                              .parent = &mnuMouse,
                              .toggle = true}};
    tk::Menu mnuMouse_OneClick{*this,
                               {.name = u"mnuMouse_OneClick"_s,
                                .caption = u"クリックモード"_s,
                                .parent = &mnuMouse,
                                .toggle = true}};
    tk::Menu mnuMouse_AllFile{*this,
                              {.name = u"mnuMouse_AllFile"_s,
                               .caption = u"全ファイル表示"_s,
                               .parent = &mnuMouse,
                               .toggle = true}};
    tk::Menu mnuBar20{*this, {.name = u"mnuBar20"_s, .caption = u"-"_s, .parent = &mnuMouse}};
    // A submenu, because the entries below name it as their parent. Three of them repeat a
    // button's caption (Command4, Command5 and Command1); 最小化 has no button in the window.
    tk::Menu mnuMouse_Command{
        *this,
        {.name = u"mnuMouse_Command"_s, .caption = u"コマンドボタン"_s, .parent = &mnuMouse}};
    tk::Menu mnuMouse_Command_Small{
        *this,
        {.name = u"mnuMouse_Command_Small"_s, .caption = u"最小化"_s, .parent = &mnuMouse_Command}};
    tk::Menu mnuBar40{*this,
                      {.name = u"mnuBar40"_s, .caption = u"-"_s, .parent = &mnuMouse_Command}};
    tk::Menu mnuMouse_Command_Help{
        *this,
        {.name = u"mnuMouse_Command_Help"_s, .caption = u"ヘルプ"_s, .parent = &mnuMouse_Command}};
    tk::Menu mnuMouse_Command_Ver{*this,
                                  {.name = u"mnuMouse_Command_Ver"_s,
                                   .caption = u"バージョン情報"_s,
                                   .parent = &mnuMouse_Command}};
    tk::Menu mnuBar50{*this,
                      {.name = u"mnuBar50"_s, .caption = u"-"_s, .parent = &mnuMouse_Command}};
    tk::Menu mnuMouse_Command_End{
        *this,
        {.name = u"mnuMouse_Command_End"_s, .caption = u"終了"_s, .parent = &mnuMouse_Command}};
    // The numbers in the mnuBar names do not follow position: mnuBar40 and mnuBar50 belong to the
    // submenu, while this one is back in mnuMouse.
    tk::Menu mnuBar30{*this, {.name = u"mnuBar30"_s, .caption = u"-"_s, .parent = &mnuMouse}};
    tk::Menu mnuMouse_Stop{*this,
                           {.name = u"mnuMouse_Stop"_s,
                            .caption = u"時計ストップ"_s,
                            .parent = &mnuMouse,
                            .toggle = true}};

    // Beyond the design: the status label's encoding menu, then its items in the order offered.
    // Made on the first right press on the label, so until a person asks for it the window has
    // its designed menu alone.
    std::vector<std::unique_ptr<tk::Menu>> mnuEncoding;

    // The window's own state beside its controls.
    bool ShowTimestamp = false;
    // Held by the window apart from the menu entry mnuMouse_Stop, so code that changes one has to
    // see to the other.
    bool ClockStopped = false;

    // The caption for a window state and the forced wrap: the setting, or, minimised, the
    // version beside it. Every caption the window takes comes from here.
    static QString captionFor(tk::WindowState state, bool wrap);

    // The filter mode as the window shows it, read by the lists and the pop-up menu: true while
    // the list shows text files only (La7_zen is white then, pink with all files).
    bool showsTextFilesOnly() const;

    // Start-up, placement and exit (shell/form1_shell.cpp).
    void Form1_Load();
    // The names of these methods bind nothing by themselves: a handler runs only for an event it
    // has been connected to, so a new one needs its connection as well as its definition.
    void Form1_Resize();
    void Command1_Click();
    void mnuMouse_Command_End_Click();
    void mnuMouse_Command_Small_Click();

    // Folder navigation, filter modes and file selection (browser/form1_browser.cpp).
    void Drive1_Change();
    void Dir1_Change();
    void Dir1_MouseDown(int button, int shift, float x, float y);
    void File1_MouseDown(int button, int shift, float x, float y);
    void HScroll1_Change();
    void HScroll2_Change();
    void VScroll1_GotFocus();
    void VScroll1_LostFocus();
    // Runs on Time2's ticks, and so only while that timer is enabled.
    void Time2_Timer();
    void Command3_Click();
    // The menu's way to the filter mode, beside the button's Command3_Click. Code that needs the
    // mode asks showsTextFilesOnly(), so both ways have to leave the window in a state that it
    // reads correctly.
    void mnuMouse_AllFile_Click();
    void File1_Click();
    void File1_DblClick();
    void La4_Saizu_MouseDown(int button, int shift, float x, float y);
    void mnuMouse_OneClick_Click();

    // Loading, display settings and the pop-up menu (viewer/form1_viewer.cpp).
    void Command2_Click();
    // The index is the number given to the option button's constructor. By the captions, 0 stands
    // for 10, 1 for 11 and 2 for 12, so the size is the index plus 10.
    void Op_Fon_Click(int index);
    void mnuMouse_Return_Click();
    void RichTB_MouseDown(int button, int shift, float x, float y);
    void mnuMouse_Click();
    void mnuMouse_Copy_Click();
    // keyCode comes by reference, so a change made here reaches the caller, while shift is only a
    // copy.
    void RichTB_KeyDown(int& keyCode, int shift);
    void La5_Load_MouseDown(int button, int shift, float x, float y);

    // The clock (clock/form1_clock.cpp).
    void Time1_Timer();
    void mnuMouse_Stop_Click();

    // The about and help windows, and the help window's share of the main window's Resize (its
    // first step: the help window takes the main window's state) and Unload (its only step)
    // (dialogs/form1_dialogs.cpp).
    void followWithHelpWindow();
    void Form1_Unload();
    // The about window has two ways in with the same caption, this button and the menu entry
    // behind the next method; the help window has the same pair below.
    void Command5_Click();
    void mnuMouse_Command_Ver_Click();
    void Command4_Click();
    void mnuMouse_Command_Help_Click();

  private:
    // Declared after the controls and so bound after all of them: nothing that runs while they are
    // being constructed may call program(). The window does not own the Program, which has to
    // outlive it.
    Program& program_;
};

}  // namespace pelora
