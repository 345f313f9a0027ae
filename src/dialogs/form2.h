#pragma once

#include "shell/toolkit/controls.h"

namespace pelora {

class Program;

// The about window: title, version, picture, copyright and contact lines. While it is open the
// main and help windows are disabled, so it is the only window that takes input.
class Form2 : public tk::Window {
  public:
    explicit Form2(Program& program);

    tk::Panel3D SSPanel1;
    tk::Panel3D SSPanel2;
    tk::PictureBox Picture1;
    // Front to back: the version box overlaps the title's lower edge and stays whole on top.
    tk::Label Label2;
    tk::Label Label1;
    tk::Label Label3;
    tk::Label Label4;
    tk::CommandButton Command1;

    void Form2_Load();
    void Form2_Unload();
    void Command1_Click();

  private:
    Program& program_;
};

}  // namespace pelora
