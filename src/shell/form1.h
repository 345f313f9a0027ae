#pragma once

#include "shell/toolkit/controls.h"

namespace pelora {

class Program;

// The main window. Its controls are declared front to back, as they stack; the design values
// are in form1_design.cpp. Each subsystem defines its own handlers in its own folder, and the
// program as built connects them to the events (app/pelora.cpp).
class Form1 : public tk::Window {
  public:
    explicit Form1(Program& program);
    Program& program() const { return program_; }

    tk::Timer Time2;
    tk::Frame Frame1;
    tk::ScrollBar HScroll2;
    tk::DirList Dir1;
    tk::ScrollBar VScroll1;
    tk::ScrollBar HScroll1;
    tk::PictureBox Picture1;
    tk::FileList File1;
    tk::OptionGroup Op_Fon{QStringLiteral("Op_Fon")};
    tk::OptionButton Op_Fon2;
    tk::OptionButton Op_Fon1;
    tk::OptionButton Op_Fon0;
    tk::CommandButton Command3;
    tk::CommandButton Command1;
    tk::CommandButton Command5;
    tk::CommandButton Command4;
    tk::CommandButton Command2;
    tk::DriveList Drive1;
    tk::Label La4_Saizu;
    tk::Label La5_Load;
    tk::Label La3_Time;
    tk::Label La2_Sun;
    tk::Label La7_zen;
    tk::Label La6_Fonsiz;
    tk::Line Line1;
    tk::Shape Shape3;
    tk::Shape Shape1;
    tk::Shape Shape2;
    tk::Timer Time1;
    tk::Line Li3_999;
    tk::Line Li2_999;
    tk::Line Li1_999;
    tk::Label La_999;
    tk::Label La1_Tai;
    tk::RichTextBox RichTB;

    tk::Menu mnuMouse;
    tk::Menu mnuBar00;
    tk::Menu mnuMouse_Copy;
    tk::Menu mnuBar10;
    tk::Menu mnuMouse_Return;
    tk::Menu mnuMouse_OneClick;
    tk::Menu mnuMouse_AllFile;
    tk::Menu mnuBar20;
    tk::Menu mnuMouse_Command;
    tk::Menu mnuMouse_Command_Small;
    tk::Menu mnuBar40;
    tk::Menu mnuMouse_Command_Help;
    tk::Menu mnuMouse_Command_Ver;
    tk::Menu mnuBar50;
    tk::Menu mnuMouse_Command_End;
    tk::Menu mnuBar30;
    tk::Menu mnuMouse_Stop;

    // The window's own state beside its controls.
    bool ShowTimestamp = false;
    bool ClockStopped = false;

    // The caption for a window state and the forced wrap: the setting, or, minimised, the
    // version beside it. Every caption the window takes comes from here.
    static QString captionFor(tk::WindowState state, bool wrap);

    // The filter mode as the window shows it, read by the lists and the pop-up menu: true while
    // the list shows text files only (La7_zen is white then, pink with all files).
    bool showsTextFilesOnly() const;

    // Start-up, placement and exit (shell/form1_shell.cpp).
    void Form1_Load();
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
    void Time2_Timer();
    void Command3_Click();
    void mnuMouse_AllFile_Click();
    void File1_Click();
    void File1_DblClick();
    void La4_Saizu_MouseDown(int button, int shift, float x, float y);
    void mnuMouse_OneClick_Click();

    // Loading, display settings and the pop-up menu (viewer/form1_viewer.cpp).
    void Command2_Click();
    void Op_Fon_Click(int index);
    void mnuMouse_Return_Click();
    void RichTB_MouseDown(int button, int shift, float x, float y);
    void mnuMouse_Click();
    void mnuMouse_Copy_Click();
    void RichTB_KeyDown(int keyCode, int shift);

    // The clock (clock/form1_clock.cpp).
    void Time1_Timer();
    void mnuMouse_Stop_Click();

    // The about and help windows, and the help window's share of the main window's Resize (its
    // first step: the help window takes the main window's state) and Unload (its only step)
    // (dialogs/form1_dialogs.cpp).
    void followWithHelpWindow();
    void Form1_Unload();
    void Command5_Click();
    void mnuMouse_Command_Ver_Click();
    void Command4_Click();
    void mnuMouse_Command_Help_Click();

  private:
    void applyDesign();

    Program& program_;
};

}  // namespace pelora
