// Folder navigation, list scrolling, filter modes and file selection.
#include <algorithm>

#include "list_scroll_range.h"
#include "shell/form1.h"
#include "shell/program.h"

namespace pelora {

void Form1::Drive1_Change() {
    try {
        Dir1.setPath(Drive1.drive());
    } catch (const std::exception&) {
        // Dir1 still shows a folder of the drive picked before: put the drive list back on it.
        // That raises this handler once more, nested, before the message.
        Drive1.setDrive(Dir1.path());
        program_.beeper().beep();
        program_.messages().show(QStringLiteral("デバイスの準備ができていません。"),
                                 platform::MessageBoxes::Exclamation,
                                 QStringLiteral("デバイスへのアクセス"));
    }
}

void Form1::Dir1_Change() {
    File1.setPath(Dir1.path());
    // The count is a 16-bit value here as in the filter change; past that it stays at its top.
    const int n = std::min(File1.listCount(), 32767);
    browser::updateListScrollRange(*this, n);
}

void Form1::HScroll2_Change() { Dir1.setWidth(static_cast<tk::Twips>(HScroll2.value())); }

void Form1::Dir1_MouseDown(int button, int, float, float) {
    if (button == static_cast<int>(tk::MouseButton::Right)) HScroll2.setValue(3045);
}

void Form1::HScroll1_Change() { File1.setLeft(static_cast<tk::Twips>(-HScroll1.value())); }

void Form1::File1_MouseDown(int button, int, float, float) {
    if (button == static_cast<int>(tk::MouseButton::Right)) HScroll1.setValue(30);
}

void Form1::VScroll1_GotFocus() { Time2.setEnabled(true); }

void Form1::VScroll1_LostFocus() { Time2.setEnabled(false); }

void Form1::Time2_Timer() { File1.setTopIndex(VScroll1.value()); }

void Form1::Command3_Click() { program_.module().ToggleAllFilesMode(); }

void Form1::mnuMouse_AllFile_Click() {
    if (showsTextFilesOnly()) {
        mnuMouse_AllFile.setChecked(true);
        mnuMouse_AllFile.setCaption(QStringLiteral("全ファイル表示中"));
    } else {
        mnuMouse_AllFile.setChecked(false);
        mnuMouse_AllFile.setCaption(QStringLiteral("全ファイル表示"));
    }
    Command3_Click();
}

void Form1::File1_Click() {
    ViewerModule& m = program_.module();
    if (ShowTimestamp)
        m.SelectFileShowTimestamp();
    else
        m.SelectFileShowSize();
    if (mnuMouse_OneClick.checked()) m.OpenSelectedFile();
}

void Form1::File1_DblClick() {
    if (!mnuMouse_OneClick.checked()) program_.module().OpenSelectedFile();
}

void Form1::mnuMouse_OneClick_Click() {
    if (!mnuMouse_OneClick.checked()) {
        mnuMouse_OneClick.setChecked(true);
        File1.setForeColor(0x800000);
    } else {
        mnuMouse_OneClick.setChecked(false);
        File1.setForeColor(0x000000);
    }
}

void Form1::La4_Saizu_MouseDown(int button, int, float, float) {
    if (button != static_cast<int>(tk::MouseButton::Right)) return;
    if (ShowTimestamp) {
        ShowTimestamp = false;
        La4_Saizu.setCaption(QStringLiteral("ファイルサイズ"));
    } else {
        ShowTimestamp = true;
        La4_Saizu.setCaption(QStringLiteral("タイムスタンプ"));
    }
}

}  // namespace pelora
