// The about and help windows as the main window opens, follows and closes them.
#include "shell/form1.h"
#include "shell/program.h"

namespace pelora {

void Form1::wireDialogs() {}

void Form1::followWithHelpWindow() {}

void Form1::Form1_Unload() {}

}  // namespace pelora
