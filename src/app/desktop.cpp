#include "app/desktop.h"

#include "toolkit/scheduler.h"

namespace pelora {

DesktopServices::DesktopServices()
    : scheduler_(tk::makeEventLoopScheduler()), files_(platform::makeRealFileSystem()) {}

Program::Services DesktopServices::services(platform::Beeper* beeper,
                                            platform::MessageBoxes* messages) {
    // A paste the clipboard cannot serve is refused with the program's own beep.
    clipboard_.setBeeper(beeper ? *beeper : beeper_);
    return {*scheduler_,
            *files_,
            screen_,
            beeper ? *beeper : beeper_,
            messages ? *messages : messages_,
            clipboard_,
            clock_,
            location_};
}

}  // namespace pelora
