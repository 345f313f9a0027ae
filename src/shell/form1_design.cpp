/*
 * Builds the main window by handing its fixed size, position, font and border to the tk::Window
 * base; the first caption comes from captionFor, which Form1_Resize calls again whenever the state
 * changes, and the program reference is kept for the handlers.
 */
#include "design_fonts.h"
#include "form1.h"
#include "program.h"

namespace pelora {

using namespace design;

Form1::Form1(Program& program)
    : tk::Window(program, {.name = u"Form1"_s,
                           .caption = captionFor(tk::WindowState::Normal, false),
                           .border = tk::BorderStyle::FixedSingle,
                           .controlBox = true,
                           .minButton = true,
                           .maxButton = false,
                           .icon = kIcon,
                           .font = fixedSys(13.5),
                           .clientWidth = 10875,
                           .clientHeight = 7800,
                           .left = 1935,
                           .top = 2760}),
      program_(program) {}

}  // namespace pelora
