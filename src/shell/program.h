#pragma once

#include <optional>

#include "platform/files/file_system.h"
#include "platform/files/file_watch.h"
#include "platform/services.h"
#include "shell/splash.h"
#include "shell/viewer_module.h"
#include "toolkit/application.h"

namespace pelora {

class Form1;
class Form2;
class Form3;
class Follow;

// The program object: owns the windows and hands the platform services to the handlers. What
// the subsystems above the shell add (the main window's events, following, opening from outside
// the lists) the program as built joins in (app/pelora.h).
class Program : public tk::Application, private SplashHost {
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
        // What following a growing file watches and reads it with; null: the real file system.
        platform::FileWatching* watching = nullptr;
    };
    explicit Program(const Services& services);
    ~Program() override;

    // The start-up window comes first; it shows the main window itself.
    void start();
    // The command line's file or folder, opened once the start-up has shown the main window. A
    // relative path is taken from the folder current now: the main window's Load may move the
    // process to another drive.
    void openAtStart(const QString& path, std::optional<text::Choice> encoding = std::nullopt);
    // The splash window's last step: the main window is up.
    void startupDone() override;

    // Opens a file or folder named from outside the lists (the command line, a drop) through
    // the lists, as a person would (browser/open_path.h).
    virtual void openPath(const QString& path) = 0;

    // Touching a window creates it hidden (running its Load) when it does not exist. The about
    // and help windows are the dialogs' (dialogs/program_dialogs.cpp).
    Splash& splash();
    Form1& form1();
    Form2& form2();
    Form3& form3();
    Form1* form1IfLoaded() const;
    Form2* form2IfLoaded() const;
    Form3* form3IfLoaded() const;

    ViewerModule& module() { return module_; }
    // Following the file shown as it grows (viewer/follow.h).
    virtual Follow& follow() = 0;

    platform::MessageBoxes& messages() const { return services_.messages; }
    platform::Clipboard& clipboard() const { return services_.clipboard; }
    platform::Clock& clock() const { return services_.clock; }
    platform::ProgramLocation& location() const { return services_.location; }

    // Places a window in the middle of the screen by its outer size: Top first, then Left.
    void CenterOnScreen(tk::Window& w) override;

  protected:
    // Connects a new main window's events to their handlers, before its Load runs.
    virtual void connect(Form1& f) = 0;

  private:
    void showMainWindow() override;

    Services services_;
    ViewerModule module_;
    std::optional<QString> startPath_;
    std::optional<text::Choice> startEncoding_;
};

}  // namespace pelora
