#pragma once

#include "shell/command_line.h"
#include "shell/design_fonts.h"
#include "toolkit/controls.h"

namespace pelora {

// What the start-up window asks of the program that shows it.
class SplashHost {
  public:
    // Places a window in the middle of the screen by its outer size: Top first, then Left.
    virtual void CenterOnScreen(tk::Window& w) = 0;
    // Shows the main window, creating it first when it does not exist.
    virtual void showMainWindow() = 0;
    // The splash window's last step: the main window is up.
    virtual void startupDone() = 0;

  protected:
    ~SplashHost() = default;
};

// The start-up window: the artwork for half a second, then the main window.
class Splash : public tk::Window {
  public:
    Splash(tk::Application& app, SplashHost& host);

    tk::Panel3D SSPanel1{*this,
                         {.name = u"SSPanel1"_s,
                          .rect = {0, 0, 7875, 5505},
                          .back = 0xC0C0C0,
                          .outer = tk::Bevel::Raised,
                          .inner = tk::Bevel::Raised,
                          .bevelWidth = 1,
                          .borderWidth = 5}};
    // The box takes the picture's size plus its own two-pixel border.
    tk::PictureBox Picture1{*this,
                            {.name = u"Picture1"_s,
                             .in = &SSPanel1,
                             .rect = {150, 150, 7560, 5190},
                             .autoSize = true,
                             .picture = u":/splash.png"_s,
                             .accessibleName = u"Pelora"_s}};
    tk::Timer Timer1{*this, {.name = u"Timer1"_s, .in = &Picture1, .interval = 500}};
    tk::Label Label2{*this,
                     {.name = u"Label2"_s,
                      .in = &Picture1,
                      .rect = {3240, 360, 4005, 285},
                      .font = {u"ＭＳ Ｐゴシック"_s, 14.25, false, true, 128},
                      .caption = u"© 2026 Pelora project"_s,
                      .fore = 0xFFFFFF,
                      .alignment = tk::Alignment::Center,
                      .autoSize = true,
                      .transparent = true}};
    tk::Label Label1{*this,
                     {.name = u"Label1"_s,
                      .in = &Picture1,
                      .rect = {4770, 4440, 2295, 375},
                      .font = {u"ＭＳ Ｐゴシック"_s, 15.75, true, false, 128},
                      .caption = u"Version "_s + programVersion(),
                      .fore = 0xFFFFFF,
                      .alignment = tk::Alignment::Center,
                      .transparent = true}};

    void Splash_Load();
    void Timer1_Timer();

  private:
    SplashHost& host_;
};

}  // namespace pelora
