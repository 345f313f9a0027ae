#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/services.h"
#include "scheduler.h"
#include "window.h"

namespace pelora::tk {

class ApplicationObserver {
  public:
    virtual ~ApplicationObserver() = default;
    virtual void windowCreated(Window& w) = 0;
    virtual void windowDestroyed(Window& w) = 0;
    virtual void ended() = 0;
};

// Owns the windows and their lifecycle. Events run synchronously inside the step that caused
// them; a window closed from inside its own handler is destroyed once the outermost event ends.
class Application {
  public:
    struct Frame {
        Twips width = 0;   // added to a client width for the outer width
        Twips height = 0;  // added to a client height for the outer height
    };
    // The screen's size and the frame a window of a given border gets, in twips.
    struct ScreenInfo {
        virtual ~ScreenInfo() = default;
        virtual Twips width() = 0;
        virtual Twips height() = 0;
        virtual Frame frame(BorderStyle border) = 0;
    };

    // The beeper is the controls' own, for what they refuse to do (a folder that cannot be read).
    Application(Scheduler& scheduler, platform::FileSystem& files, ScreenInfo& screen,
                platform::Beeper& beeper);
    virtual ~Application();

    Scheduler& scheduler() const { return scheduler_; }
    platform::FileSystem& files() const { return files_; }
    ScreenInfo& screen() const { return screen_; }
    platform::Beeper& beeper() const { return beeper_; }

    void setObserver(ApplicationObserver* o) { observer_ = o; }

    // Touching a window that does not exist creates it hidden and runs its Load.
    template <class W>
    W& touch(const QString& name, const std::function<std::unique_ptr<W>()>& make) {
        if (Window* w = find(name)) return static_cast<W&>(*w);
        auto made = make();
        W& ref = *made;
        create(std::move(made));
        return ref;
    }
    // The window if it exists; never creates it.
    Window* find(const QString& name) const;
    std::vector<Window*> windows() const;

    // Unloads a window: Unload runs, then it is gone. Closing an absent window does nothing.
    void unload(Window& w);
    // Ends the program at once: every window goes, without Unload.
    void end();
    bool ended() const { return ended_; }

    // Runs a person's action or a timer tick as a top-level event.
    void dispatch(const std::function<void()>& event);

    // The binding shows a wait cursor while a long step (a file read) runs.
    std::function<void(bool busy)> busyChanged;
    class BusyScope {
      public:
        explicit BusyScope(Application& a) : app_(a) {
            if (app_.busy_++ == 0 && app_.busyChanged) app_.busyChanged(true);
        }
        ~BusyScope() {
            if (--app_.busy_ == 0 && app_.busyChanged) app_.busyChanged(false);
        }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

      private:
        Application& app_;
    };

  private:
    void create(std::unique_ptr<Window> w);
    void collect();

    Scheduler& scheduler_;
    platform::FileSystem& files_;
    ScreenInfo& screen_;
    platform::Beeper& beeper_;
    ApplicationObserver* observer_ = nullptr;
    std::vector<std::unique_ptr<Window>> windows_;  // in order of creation
    std::vector<std::unique_ptr<Window>> closed_;   // destroyed when the outermost event ends
    int depth_ = 0;
    int busy_ = 0;
    bool ended_ = false;
};

}  // namespace pelora::tk
