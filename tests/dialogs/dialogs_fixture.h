#pragma once

#include <QStringList>
#include <functional>

#include "design_check.h"
#include "dialogs/form2.h"
#include "dialogs/form3.h"
#include "program_fixture.h"
#include "shell/design_fonts.h"
#include "window_observer_base.h"

namespace pelora::test {

// Records which windows the program creates and destroys, so a test sees whether a step
// created a window anew or used the one that was there.
class WindowLog final : public tk::ApplicationObserver {
  public:
    QStringList created, destroyed;
    void windowCreated(tk::Window& w) override { created << w.name(); }
    void windowDestroyed(tk::Window& w) override { destroyed << w.name(); }
    void ended() override {}
};

// Counts the requests to bring a shown window to the front.
class FrontLog final : public IgnoringWindowObserver {
  public:
    int fronts = 0;
    void bringToFront(tk::Window&) override { ++fronts; }
};

class DialogsTest : public ProgramTest {
  protected:
    ~DialogsTest() override {
        if (program) program->setObserver(nullptr);
    }
    // A new program, for tables whose rows each start from the beginning.
    void restart() {
        program.reset();
        log = {};
        program = std::make_unique<Pelora>(Program::Services{scheduler, *files, screen, beeper,
                                                             messages, clipboard, clock, location});
        program->setObserver(&log);
    }
    Form1& start() {
        program->setObserver(&log);
        return startToMainWindow();
    }
    Form3* help() const { return program->form3IfLoaded(); }
    Form2* about() const { return program->form2IfLoaded(); }

    // Where the load step puts a window of this outer size.
    tk::Twips centredTop(const tk::Window& w) const { return screen.h / 2.0f - w.height() / 2.0f; }
    tk::Twips centredLeft(const tk::Window& w) const { return screen.w / 2.0f - w.width() / 2.0f; }

    WindowLog log;
};

// The person's ways to open each window from the main window.
struct Opener {
    const char* name;
    std::function<void(Form1&)> open;
};

inline const Opener kHelpOpeners[] = {
    {"help button", [](Form1& f) { f.Command4.userClick(); }},
    {"help menu item", [](Form1& f) { f.mnuMouse_Command_Help.userPick(); }},
};

inline const Opener kAboutOpeners[] = {
    {"version button", [](Form1& f) { f.Command5.userClick(); }},
    {"version menu item", [](Form1& f) { f.mnuMouse_Command_Ver.userPick(); }},
};

}  // namespace pelora::test
