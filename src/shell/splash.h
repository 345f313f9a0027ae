#pragma once

#include "shell/toolkit/controls.h"

namespace pelora {

class Program;

// The start-up window: the artwork for half a second, then the main window.
class Splash : public tk::Window {
  public:
    explicit Splash(Program& program);

    tk::Panel3D SSPanel1;
    tk::PictureBox Picture1;
    tk::Timer Timer1;
    tk::Label Label2;
    tk::Label Label1;

    void Splash_Load();
    void Timer1_Timer();

  private:
    Program& program_;
};

}  // namespace pelora
