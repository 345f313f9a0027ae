#pragma once

#include "shell/toolkit/controls.h"

namespace pelora {

class Program;

// The help window: the instructions picture with a close button over its top right corner.
class Form3 : public tk::Window {
  public:
    explicit Form3(Program& program);

    tk::CommandButton Command1;

    void Form3_Load();
    void Command1_Click();

  private:
    Program& program_;
};

}  // namespace pelora
