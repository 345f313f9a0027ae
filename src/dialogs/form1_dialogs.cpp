// The about and help windows as the main window opens, follows and closes them.
#include "form2.h"
#include "form3.h"
#include "shell/form1.h"
#include "shell/program.h"

namespace pelora {

void Form1::Command5_Click() {
    setEnabled(false);
    // Touching an absent help window creates it hidden; it stays so.
    program_.form3().setEnabled(false);
    program_.form2().show();
}

void Form1::mnuMouse_Command_Ver_Click() { Command5_Click(); }

void Form1::Command4_Click() {
    // A shown window comes to the front; there is never a second one.
    program_.form3().show();
}

void Form1::mnuMouse_Command_Help_Click() { Command4_Click(); }

void Form1::followWithHelpWindow() {
    // Refers to the help window whether or not it exists, so the first Resize creates it hidden,
    // and so does the next one after the person has closed it. The state never shows it.
    Form3& help = program_.form3();
    help.setWindowState(windowState() == tk::WindowState::Minimized ? tk::WindowState::Minimized
                                                                    : tk::WindowState::Normal);
}

void Form1::Form1_Unload() {
    // Closing must not create an absent help window.
    if (Form3* help = program_.form3IfLoaded()) help->close();
}

}  // namespace pelora
