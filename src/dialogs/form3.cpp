#include "form3.h"

#include "shell/design_fonts.h"
#include "shell/program.h"

namespace pelora {

using namespace design;

Form3::Form3(Program& program)
    : tk::Window(program, QStringLiteral("Form3")),
      Command1(*this, QStringLiteral("Command1"), nullptr),
      program_(program) {
    setCaption(QStringLiteral(" Pelora 操作説明"));
    borderStyle = tk::BorderStyle::FixedToolWindow;
    controlBox = true;
    minButton = false;
    maxButton = false;
    icon = kIcon;
    owner = QStringLiteral("Form1");
    backColor = 0xFFFFFF;
    // Drawn unscaled: the client area shows all of it but the last two columns and row.
    picture = QStringLiteral(":/help.png");
    font = gothic(9);
    setClientSize(7170, 9255);

    Command1.setRect({6090, 240, 975, 315});
    Command1.setTabIndex(0);
    Command1.setFont(font);
    Command1.setCaption(QStringLiteral("閉じる"));

    Load = [this] { Form3_Load(); };
    Command1.Click = [this] { Command1_Click(); };
}

void Form3::Form3_Load() { program_.CenterOnScreen(*this); }

void Form3::Command1_Click() { close(); }

}  // namespace pelora
