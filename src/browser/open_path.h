#pragma once

#include <QString>

namespace pelora {
class Program;
}

namespace pelora::browser {

// Opens a file or folder named from outside the lists (the command line, a drop) through the
// lists, as a person would: the drive, the folder, the entry (all files shown when the filter
// hides it), then the open button. A folder is only shown.
void openPath(Program& program, const QString& path);

}  // namespace pelora::browser
