#include "app/pelora.h"

#include "browser/open_path.h"
#include "shell/form1.h"

namespace pelora {

Pelora::Pelora(const Services& services)
    : Program(services),
      ownWatching_(services.watching ? nullptr : platform::makeRealFileWatching()),
      follow_(*this, services.watching ? *services.watching : *ownWatching_) {}

Pelora::~Pelora() = default;

void Pelora::openPath(const QString& path) { browser::openPath(*this, path); }

// Which handler each event of the main window runs; form1.h groups the handlers by the folder
// that defines them.
void Pelora::connect(Form1& f) {
    // Start-up, placement and exit (shell). The help window takes the main window's state
    // before the rest of Resize, and its closing is all of Unload (dialogs).
    f.Load = [&f] { f.Form1_Load(); };
    f.Resize = [&f] {
        f.followWithHelpWindow();
        f.Form1_Resize();
    };
    f.Unload = [&f] { f.Form1_Unload(); };
    f.Command1.Click = [&f] { f.Command1_Click(); };
    f.mnuMouse_Command_End.Click = [&f] { f.mnuMouse_Command_End_Click(); };
    f.mnuMouse_Command_Small.Click = [&f] { f.mnuMouse_Command_Small_Click(); };

    // Folder navigation, list scrolling, filter modes and file selection (browser).
    f.Drive1.Change = [&f] { f.Drive1_Change(); };
    f.Dir1.Change = [&f] { f.Dir1_Change(); };
    f.Dir1.MouseDown = [&f](int b, int s, float x, float y) { f.Dir1_MouseDown(b, s, x, y); };
    f.File1.MouseDown = [&f](int b, int s, float x, float y) { f.File1_MouseDown(b, s, x, y); };
    f.HScroll1.Change = [&f] { f.HScroll1_Change(); };
    f.HScroll2.Change = [&f] { f.HScroll2_Change(); };
    f.VScroll1.GotFocus = [&f] { f.VScroll1_GotFocus(); };
    f.VScroll1.LostFocus = [&f] { f.VScroll1_LostFocus(); };
    f.Time2.Tick = [&f] { f.Time2_Timer(); };
    f.Command3.Click = [&f] { f.Command3_Click(); };
    f.mnuMouse_AllFile.Click = [&f] { f.mnuMouse_AllFile_Click(); };
    f.File1.Click = [&f] { f.File1_Click(); };
    f.File1.DblClick = [&f] { f.File1_DblClick(); };
    f.La4_Saizu.MouseDown = [&f](int b, int s, float x, float y) {
        f.La4_Saizu_MouseDown(b, s, x, y);
    };
    f.mnuMouse_OneClick.Click = [&f] { f.mnuMouse_OneClick_Click(); };
    // A dropped file opens as one named on the command line does.
    f.FileDrop = [this](const QString& path) { openPath(path); };

    // File loading, display settings and the pop-up menu over the text area (viewer).
    f.Command2.Click = [&f] { f.Command2_Click(); };
    f.Op_Fon.Click = [&f](int index) { f.Op_Fon_Click(index); };
    f.mnuMouse_Return.Click = [&f] { f.mnuMouse_Return_Click(); };
    f.RichTB.MouseDown = [&f](int b, int s, float x, float y) { f.RichTB_MouseDown(b, s, x, y); };
    f.mnuMouse.Click = [&f] { f.mnuMouse_Click(); };
    f.mnuMouse_Copy.Click = [&f] { f.mnuMouse_Copy_Click(); };
    f.RichTB.KeyDown = [&f](int& key, int shift) { f.RichTB_KeyDown(key, shift); };
    // Beyond the design: the encoding menu on the status label.
    f.La5_Load.MouseDown = [&f](int b, int s, float x, float y) {
        f.La5_Load_MouseDown(b, s, x, y);
    };

    // The date and time labels and the switch that stops them (clock).
    f.Time1.Tick = [&f] { f.Time1_Timer(); };
    f.mnuMouse_Stop.Click = [&f] { f.mnuMouse_Stop_Click(); };

    // The about and help windows (dialogs).
    f.Command5.Click = [&f] { f.Command5_Click(); };
    f.mnuMouse_Command_Ver.Click = [&f] { f.mnuMouse_Command_Ver_Click(); };
    f.Command4.Click = [&f] { f.Command4_Click(); };
    f.mnuMouse_Command_Help.Click = [&f] { f.mnuMouse_Command_Help_Click(); };
}

}  // namespace pelora
