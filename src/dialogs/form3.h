#pragma once

#include "toolkit/controls.h"

namespace pelora {

class Program;

// The help window: the instructions picture with a close button over its top right corner.
class Form3 : public tk::Window {
  public:
    explicit Form3(Program& program);

    // Drawn in the window's font.
    tk::CommandButton Command1{*this,
                               {.name = u"Command1"_s,
                                .rect = {6090, 240, 975, 315},
                                .tab = 0,
                                .font = font,
                                .caption = u"閉じる"_s}};

    void Form3_Load();
    void Command1_Click();

  private:
    Program& program_;
};

}  // namespace pelora
