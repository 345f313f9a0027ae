#pragma once

#include "shell/platform/services.h"
#include "shell/toolkit/application.h"

namespace pelora::qt {

// The screen the windows open on, in twips; frames are estimated before a window is shown.
class QtScreen final : public tk::Application::ScreenInfo {
public:
    tk::Twips width() override;
    tk::Twips height() override;
    tk::Application::Frame frame(tk::BorderStyle border) override;
};

class QtBeeper final : public platform::Beeper {
public:
    void beep() override;
};

class QtMessageBoxes final : public platform::MessageBoxes {
public:
    int show(const QString& text, int style, const QString& title) override;
};

class QtClipboard final : public platform::Clipboard {
public:
    void setText(const QString& text) override;
};

}  // namespace pelora::qt
