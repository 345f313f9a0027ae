/*
 * Connects the start-up window's two events to its host: loading centres the window, and the
 * timer's tick hands over to the main window and reports that start-up is done.
 */
#include "splash.h"

#include "design_fonts.h"

namespace pelora {

using namespace design;

Splash::Splash(tk::Application& app, SplashHost& host)
    : tk::Window(app, {.name = u"Splash"_s,
                       .caption = u"ｽﾌﾟﾗｯｼｭ画面"_s,
                       .border = tk::BorderStyle::None,
                       .controlBox = false,
                       .minButton = false,
                       .showInTaskbar = false,
                       .icon = kIcon,
                       .clientWidth = 7875,
                       .clientHeight = 5520,
                       .left = 1980,
                       .top = 2910}),
      host_(host) {
    Load = [this] { Splash_Load(); };
    Timer1.Tick = [this] { Timer1_Timer(); };
}

void Splash::Splash_Load() { host_.CenterOnScreen(*this); }

void Splash::Timer1_Timer() {
    // The main window comes first because the application ends when its last window is unloaded.
    host_.showMainWindow();
    // Closing ends this window's timer too, so the step runs once.
    close();
    // host_ is still readable: a window closed during a dispatched event is destroyed after that
    // event ends.
    host_.startupDone();
}

}  // namespace pelora
