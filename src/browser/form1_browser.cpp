// Folder navigation, list scrolling, filter modes and file selection.
#include "shell/form1.h"
#include "shell/program.h"

namespace pelora {

void Form1::wireBrowser() {}

}  // namespace pelora
