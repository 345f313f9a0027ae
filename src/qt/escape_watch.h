#pragma once

#include <QObject>
#include <memory>

#include "platform/services.h"

namespace pelora::qt {

// Escape seen during a long handler without taking anything from the event queue: on X11 the
// keyboard's state is asked over a connection of its own (the window's events stay where Qt
// reads them, undisturbed and in order), and a press counts only while the input focus is in
// one of the program's windows and only when the key was seen up first. On Windows the key's
// state and the foreground window are asked the same way. The press that stopped something is
// then kept from acting again: its key events, still queued, are dropped when they come.
class QtEscapeWatch final : public platform::EscapeWatch {
  public:
    QtEscapeWatch();
    ~QtEscapeWatch() override;
    void start() override;
    bool pressed() override;
    void stop(bool consumed) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pelora::qt
