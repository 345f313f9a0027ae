#include "splash.h"

#include "design_fonts.h"
#include "form1.h"
#include "program.h"

namespace pelora {

using namespace design;

Splash::Splash(Program& program)
    : tk::Window(program, {.name = u"Splash"_s,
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
      program_(program) {
    Load = [this] { Splash_Load(); };
    Timer1.Tick = [this] { Timer1_Timer(); };
}

void Splash::Splash_Load() { program_.CenterOnScreen(*this); }

void Splash::Timer1_Timer() {
    program_.form1().show();
    program_.form1().setVisible(true);
    // Closing ends this window's timer too, so the step runs once.
    close();
    program_.startupDone();
}

}  // namespace pelora
