#pragma once

#include <memory>

#include "platform/files/file_system.h"
#include "qt/escape_watch.h"
#include "qt/services.h"
#include "shell/program.h"

namespace pelora {

// The services of a person's desktop, as the viewer runs on them. A benchmark may put a beeper or
// message boxes of its own in place of the real ones.
class DesktopServices {
  public:
    DesktopServices();
    Program::Services services(platform::Beeper* beeper = nullptr,
                               platform::MessageBoxes* messages = nullptr);

  private:
    std::unique_ptr<tk::Scheduler> scheduler_;
    std::unique_ptr<platform::FileSystem> files_;
    qt::QtScreen screen_;
    qt::QtBeeper beeper_;
    qt::QtMessageBoxes messages_;
    qt::QtClipboard clipboard_;
    platform::SystemClock clock_;
    platform::RunningProgramLocation location_;
    qt::QtEscapeWatch escape_;
};

}  // namespace pelora
