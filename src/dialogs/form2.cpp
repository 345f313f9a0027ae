#include "form2.h"

#include "form3.h"
#include "shell/design_fonts.h"
#include "shell/form1.h"
#include "shell/program.h"
#include "shell/version.h"

namespace pelora {

using namespace design;
using Bevel = tk::Panel3D::Bevel;

namespace {

// An account on an online service first, then an e-mail address.
const QString kContactOnline = QStringLiteral("Issues : the Pelora project's issue tracker");
const QString kContactMail = QStringLiteral("Mail : pelora@example.org");

}  // namespace

Form2::Form2(Program& program)
    : tk::Window(program, QStringLiteral("Form2")),
      SSPanel1(*this, QStringLiteral("SSPanel1"), nullptr),
      SSPanel2(*this, QStringLiteral("SSPanel2"), &SSPanel1),
      Picture1(*this, QStringLiteral("Picture1"), &SSPanel2),
      Label2(*this, QStringLiteral("Label2"), &SSPanel1),
      Label1(*this, QStringLiteral("Label1"), &SSPanel1),
      Label3(*this, QStringLiteral("Label3"), &SSPanel1),
      Label4(*this, QStringLiteral("Label4"), &SSPanel1),
      Command1(*this, QStringLiteral("Command1"), &SSPanel1),
      program_(program) {
    setCaption(QStringLiteral(" Pelora バージョン情報"));
    borderStyle = tk::BorderStyle::None;
    controlBox = false;
    minButton = false;
    maxButton = false;
    // With no title bar and the other windows disabled, the taskbar is the only way back to it
    // once another program covers it.
    showInTaskbar = true;
    icon = kIcon;
    owner = QStringLiteral("Form1");
    setClientSize(5865, 3345);

    SSPanel1.setRect({0, 0, 5865, 3345});
    SSPanel1.backColor = 0xC0C0C0;
    SSPanel1.outer = Bevel::Raised;
    SSPanel1.inner = Bevel::Inset;
    SSPanel1.bevelWidth = 1;
    SSPanel1.borderWidth = 5;

    SSPanel2.setRect({300, 300, 1275, 1305});
    SSPanel2.backColor = 0xE0E0E0;
    SSPanel2.outer = Bevel::Raised;
    SSPanel2.inner = Bevel::None;
    SSPanel2.bevelWidth = 1;
    SSPanel2.borderWidth = 3;

    // 72 × 75 pixels plus the box's own two-pixel border on each side.
    Picture1.setRect({60, 60, 1140, 1185});
    Picture1.picture = QStringLiteral(":/about.png");
    Picture1.accessibleName = QStringLiteral("猫の写真");
    Picture1.autoSize = true;
    Picture1.bordered = true;

    // The opaque labels take the panel's grey, the face colour they were drawn on, so that no
    // lighter box shows where today's face colour differs.
    Label1.setRect({2070, 630, 2685, 645});
    Label1.setCaption(QStringLiteral("Ｐｅｌｏｒａ"));
    Label1.setBackColor(0xC0C0C0);
    Label1.setFont(pMincho(27.75));

    Label2.setRect({3600, 1200, 1815, 345});
    Label2.setCaption(QStringLiteral("Version " PELORA_VERSION));
    Label2.setBackColor(0xFFC0C0);
    Label2.bordered = true;
    Label2.alignment = tk::Alignment::Center;
    Label2.setFont(arial(12));

    Label3.setRect({570, 1800, 4395, 285});
    Label3.setCaption(QStringLiteral("Copyright © 2026 Pelora project"));
    Label3.setBackColor(0xC0C0C0);
    Label3.autoSize = true;
    Label3.setFont(pGothic(14.25));

    // Empty until the load step fills it.
    Label4.setRect({810, 2220, 60, 270});
    Label4.transparent = true;
    Label4.autoSize = true;
    Label4.setFont(arial(12));

    Command1.setRect({4350, 2790, 1305, 375});
    Command1.setTabIndex(0);
    Command1.setCaption(QStringLiteral("OK"));
    Command1.setFont(arial(9.75));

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
