// File loading, display settings and the pop-up menu.
#include "shell/form1.h"
#include "shell/program.h"

namespace pelora {

void Form1::wireViewer() {}

}  // namespace pelora
