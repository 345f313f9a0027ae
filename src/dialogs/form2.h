#pragma once

#include "shell/command_line.h"
#include "shell/design_fonts.h"
#include "toolkit/controls.h"

namespace pelora {

class Program;

// The about window: title, version, picture, copyright and contact lines. While it is open the
// main and help windows are disabled, so it is the only window that takes input.
class Form2 : public tk::Window {
  public:
    explicit Form2(Program& program);

    tk::Panel3D SSPanel1{*this,
                         {.name = u"SSPanel1"_s,
                          .rect = {0, 0, 5865, 3345},
                          .back = 0xC0C0C0,
                          .outer = tk::Bevel::Raised,
                          .inner = tk::Bevel::Inset,
                          .bevelWidth = 1,
                          .borderWidth = 5}};
    tk::Panel3D SSPanel2{*this,
                         {.name = u"SSPanel2"_s,
                          .in = &SSPanel1,
                          .rect = {300, 300, 1275, 1305},
                          .back = 0xE0E0E0,
                          .outer = tk::Bevel::Raised,
                          .inner = tk::Bevel::None,
                          .bevelWidth = 1,
                          .borderWidth = 3}};
    // 72 × 75 pixels plus the box's own two-pixel border on each side.
    tk::PictureBox Picture1{*this,
                            {.name = u"Picture1"_s,
                             .in = &SSPanel2,
                             .rect = {60, 60, 1140, 1185},
                             .autoSize = true,
                             .picture = u":/about.png"_s,
                             .accessibleName = u"猫の写真"_s}};
    // Front to back: the version box overlaps the title's lower edge and stays whole on top. The
    // opaque labels take the panel's grey, the face colour they were drawn on, so that no lighter
    // box shows where today's face colour differs.
    tk::Label Label2{*this,
                     {.name = u"Label2"_s,
                      .in = &SSPanel1,
                      .rect = {3600, 1200, 1815, 345},
                      .font = design::arial(12),
                      .caption = u"Version "_s + programVersion(),
                      .back = 0xFFC0C0,
                      .bordered = true,
                      .alignment = tk::Alignment::Center}};
    tk::Label Label1{*this,
                     {.name = u"Label1"_s,
                      .in = &SSPanel1,
                      .rect = {2070, 630, 2685, 645},
                      .font = design::pMincho(27.75),
                      .caption = u"Ｐｅｌｏｒａ"_s,
                      .back = 0xC0C0C0}};
    tk::Label Label3{*this,
                     {.name = u"Label3"_s,
                      .in = &SSPanel1,
                      .rect = {570, 1800, 4395, 285},
                      .font = design::pGothic(14.25),
                      .caption = u"Copyright © 2026 Pelora project"_s,
                      .back = 0xC0C0C0,
                      .autoSize = true}};
    // Empty until the load step fills it.
    tk::Label Label4{*this,
                     {.name = u"Label4"_s,
                      .in = &SSPanel1,
                      .rect = {810, 2220, 60, 270},
                      .font = design::arial(12),
                      .autoSize = true,
                      .transparent = true}};
    tk::CommandButton Command1{*this,
                               {.name = u"Command1"_s,
                                .in = &SSPanel1,
                                .rect = {4350, 2790, 1305, 375},
                                .tab = 0,
                                .font = design::arial(9.75),
                                .caption = u"OK"_s}};

    void Form2_Load();
    void Form2_Unload();
    void Command1_Click();

  private:
    Program& program_;
};

}  // namespace pelora
