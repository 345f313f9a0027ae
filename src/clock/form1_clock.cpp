// The date and time labels.
#include "shell/form1.h"
#include "shell/program.h"

namespace pelora {

void Form1::wireClock() {}

}  // namespace pelora
