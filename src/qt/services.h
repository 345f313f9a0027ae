#pragma once

#include "platform/services.h"
#include "toolkit/application.h"

namespace pelora::qt {

// The screen the windows open on, in twips. A frame is what the window manager gave the last
// window of that border; none is known before the first is framed, nor ever without a window
// manager, and then the outer size is the client size.
class QtScreen final : public tk::Application::ScreenInfo {
  public:
    tk::Twips width() override;
    tk::Twips height() override;
    tk::Application::Frame frame(tk::BorderStyle border) override;
    static void frameSeen(tk::BorderStyle border, tk::Application::Frame frame);
};

class QtBeeper final : public platform::Beeper {
  public:
    void beep() override;
};

class QtMessageBoxes final : public platform::MessageBoxes {
  public:
    int show(const QString& text, int style, const QString& title) override;
};

// The text is put on the clipboard as it is, and converted only when a program asks for it;
// each conversion is made only where the memory it takes is there, else refused with a beep.
class QtClipboard final : public platform::Clipboard {
  public:
    // What a refused paste beeps with (the system's beep until set).
    void setBeeper(platform::Beeper& beeper) { beeper_ = &beeper; }
    bool roomFor(qsizetype units) override;
    void setText(const QString& text) override;

  private:
    platform::Beeper* beeper_ = nullptr;
};

}  // namespace pelora::qt
