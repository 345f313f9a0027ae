#pragma once

#include <memory>

#include "platform/files/file_watch.h"
#include "shell/program.h"
#include "viewer/follow.h"

namespace pelora {

// The program as built: the shell's program joined with the subsystems above it. It connects the
// main window's events to the handlers of every subsystem and holds what following needs.
class Pelora final : public Program {
  public:
    explicit Pelora(const Services& services);
    ~Pelora() override;

    void openPath(const QString& path) override;
    Follow& follow() override { return follow_; }

  protected:
    void connect(Form1& f) override;

  private:
    std::unique_ptr<platform::FileWatching> ownWatching_;
    Follow follow_;  // goes before the windows and the scheduler
};

}  // namespace pelora
