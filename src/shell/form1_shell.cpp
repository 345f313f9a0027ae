// Start-up, placement, minimise and exit of the main window.
#include <cmath>
#include <cstdint>

#include "form1.h"
#include "program.h"
#include "shell/version.h"

namespace pelora {

namespace {

// A whole 16-bit value, rounded half to even as the integer conversion does.
std::int16_t toInt16(double v) {
    return static_cast<std::int16_t>(std::clamp(std::nearbyint(v), -32768.0, 32767.0));
}

}  // namespace

QString Form1::captionFor(tk::WindowState state, bool wrap) {
    if (state == tk::WindowState::Minimized)
        return wrap ? QStringLiteral("Pelora  Ver," PELORA_VERSION "  (ON)")
                    : QStringLiteral("Pelora  Ver," PELORA_VERSION "  (OFF)");
    return wrap ? QStringLiteral("Pelora  ( 強制改行 → ON )")
                : QStringLiteral("Pelora  ( 強制改行 → OFF )");
}

bool Form1::showsTextFilesOnly() const { return La7_zen.backColor() == 0xFFFFFF; }

void Form1::Form1_Load() {
    program_.CenterOnScreen(*this);
    // The lists were made before this step, on the drive and folder current then.
    auto& files = program_.files();
    files.changeDrive(files.driveOf(program_.location().programFolder()));
    HScroll1.setMax(toInt16(File1.width() - Picture1.width() - 190));
    ShowTimestamp = false;
    ClockStopped = false;
}

void Form1::Form1_Resize() {
    // The help window has taken the main window's state before this (the dialogs' first step).
    setCaption(captionFor(windowState(), mnuMouse_Return.checked()));
    // The clock rests while nobody can see it.
    Time1.setEnabled(windowState() != tk::WindowState::Minimized && !ClockStopped);
}

void Form1::Command1_Click() {
    close();
    program_.end();
}

void Form1::mnuMouse_Command_End_Click() { Command1_Click(); }

void Form1::mnuMouse_Command_Small_Click() { setWindowState(tk::WindowState::Minimized); }

}  // namespace pelora
