#include "splash.h"

#include "design_fonts.h"
#include "form1.h"
#include "program.h"
#include "shell/version.h"

namespace pelora {

using namespace design;

Splash::Splash(Program& program)
    : tk::Window(program, QStringLiteral("Splash")),
      SSPanel1(*this, QStringLiteral("SSPanel1"), nullptr),
      Picture1(*this, QStringLiteral("Picture1"), &SSPanel1),
      Timer1(*this, QStringLiteral("Timer1"), &Picture1),
      Label2(*this, QStringLiteral("Label2"), &Picture1),
      Label1(*this, QStringLiteral("Label1"), &Picture1),
      program_(program) {
    setCaption(QStringLiteral("ｽﾌﾟﾗｯｼｭ画面"));
    borderStyle = tk::BorderStyle::None;
    controlBox = false;
    minButton = false;
    maxButton = false;
    showInTaskbar = false;
    icon = kIcon;
    setClientSize(7875, 5520);
    setLeft(1980);
    setTop(2910);

    SSPanel1.setRect({0, 0, 7875, 5505});
    SSPanel1.backColor = 0xC0C0C0;
    SSPanel1.outer = tk::Panel3D::Bevel::Raised;
    SSPanel1.inner = tk::Panel3D::Bevel::Raised;
    SSPanel1.bevelWidth = 1;
    SSPanel1.borderWidth = 5;

    // The box takes the picture's size plus its own two-pixel border.
    Picture1.accessibleName = QStringLiteral("Pelora");
    Picture1.setRect({150, 150, 7560, 5190});
    Picture1.picture = QStringLiteral(":/splash.png");
    Picture1.autoSize = true;

    Timer1.setInterval(500);
    Timer1.setEnabled(true);

    Label2.setRect({3240, 360, 4005, 285});
    Label2.setCaption(QStringLiteral("© 2026 Pelora project"));
    Label2.setFont({QStringLiteral("ＭＳ Ｐゴシック"), 14.25, false, true, 128});
    Label2.setForeColor(0xFFFFFF);
    Label2.alignment = tk::Alignment::Center;
    Label2.autoSize = true;
    Label2.transparent = true;

    Label1.setRect({4770, 4440, 2295, 375});
    Label1.setCaption(QStringLiteral("Version " PELORA_VERSION));
    Label1.setFont({QStringLiteral("ＭＳ Ｐゴシック"), 15.75, true, false, 128});
    Label1.setForeColor(0xFFFFFF);
    Label1.alignment = tk::Alignment::Center;
    Label1.transparent = true;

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
