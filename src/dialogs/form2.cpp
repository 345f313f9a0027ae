#include "form2.h"

#include "form3.h"
#include "shell/form1.h"
#include "shell/program.h"

namespace pelora {

using namespace design;

namespace {

// An account on an online service first, then an e-mail address.
const QString kContactOnline = QStringLiteral("Issues : the Pelora project's issue tracker");
const QString kContactMail = QStringLiteral("Mail : pelora@example.org");

}  // namespace

Form2::Form2(Program& program)
    : tk::Window(program, {.name = u"Form2"_s,
                           .caption = u" Pelora バージョン情報"_s,
                           .border = tk::BorderStyle::None,
                           .controlBox = false,
                           .minButton = false,
                           // With no title bar and the other windows disabled, the taskbar is the
                           // only way back to it once another program covers it.
                           .showInTaskbar = true,
                           .owner = u"Form1"_s,
                           .icon = kIcon,
                           .clientWidth = 5865,
                           .clientHeight = 3345}),
      program_(program) {
    Load = [this] { Form2_Load(); };
    Unload = [this] { Form2_Unload(); };
    Command1.Click = [this] { Command1_Click(); };
}

void Form2::Form2_Load() {
    program_.CenterOnScreen(*this);
    // A carriage return alone breaks the label's line.
    Label4.setCaption(kContactOnline + u'\r' + kContactMail);
}

void Form2::Command1_Click() { close(); }

void Form2::Form2_Unload() {
    program_.form1().setEnabled(true);
    // Brings the help window back hidden if it is absent now.
    program_.form3().setEnabled(true);
}

}  // namespace pelora
