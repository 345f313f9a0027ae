#pragma once

#include "shell/platform/fs/file_system.h"
#include "shell/platform/services.h"
#include "shell/toolkit/application.h"
#include "viewer/viewer_module.h"

namespace pelora {

class Splash;
class Form1;
class Form2;
class Form3;

// The program object: owns the windows and hands the platform services to the handlers.
class Program : public tk::Application {
public:
    struct Services {
        tk::Scheduler& scheduler;
        platform::FileSystem& files;
        tk::Application::ScreenInfo& screen;
        platform::Beeper& beeper;
        platform::MessageBoxes& messages;
        platform::Clipboard& clipboard;
        platform::Clock& clock;
        platform::ProgramLocation& location;
    };
    explicit Program(const Services& services);
    ~Program() override;

    // The start-up window comes first; it shows the main window itself.
    void start();

    // Touching a window creates it hidden (running its Load) when it does not exist.
    Splash& splash();
    Form1& form1();
    Form2& form2();
    Form3& form3();
    Form1* form1IfLoaded() const;
    Form2* form2IfLoaded() const;
    Form3* form3IfLoaded() const;

    ViewerModule& module() { return module_; }

    platform::Beeper& beeper() const { return services_.beeper; }
    platform::MessageBoxes& messages() const { return services_.messages; }
    platform::Clipboard& clipboard() const { return services_.clipboard; }
    platform::Clock& clock() const { return services_.clock; }
    platform::ProgramLocation& location() const { return services_.location; }

    // Places a window in the middle of the screen by its outer size: Top first, then Left.
    void CenterOnScreen(tk::Window& w);

private:
    Services services_;
    ViewerModule module_;
};

}  // namespace pelora
