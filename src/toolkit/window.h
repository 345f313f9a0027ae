#pragma once

#include <functional>
#include <vector>

#include "control.h"
#include "menu.h"

namespace pelora::tk {

class Application;
class Timer;
class Window;

// The binding listens to a window while a widget shows it; the window keeps its state while no
// widget exists.
class WindowObserver {
  public:
    virtual ~WindowObserver() = default;
    virtual void windowChanged(Window& w, Prop p) = 0;
    virtual void controlChanged(Control& c, Prop p) = 0;
    virtual void menuChanged(Menu& m) = 0;
    virtual void popupMenu(Window& w, Menu& menu, int flags) = 0;
    virtual void bringToFront(Window& w) = 0;
};

// A top-level window of the model: absent (no object), hidden or shown. Width and Height are the
// outer size (frame included); positions are single precision twips.
class Window {
  public:
    // Made with its design; the controls, members of the derived window, follow.
    Window(Application& app, WindowDesign design);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    Application& app() const { return app_; }
    const WindowDesign& design() const { return design_; }
    const QString& name() const { return design_.name; }

    const QString& caption() const { return caption_; }
    void setCaption(const QString& c);

    Twips left() const { return left_; }
    Twips top() const { return top_; }
    Twips width() const { return width_; }
    Twips height() const { return height_; }
    void setLeft(Twips v);
    void setTop(Twips v);
    // The client area of the design; the outer size adds the frame the screen reports.
    Twips clientWidth() const { return clientWidth_; }
    Twips clientHeight() const { return clientHeight_; }
    void setClientSize(Twips w, Twips h);
    // The window manager reports the frame it really gave the window: the outer size takes it,
    // and the window moves by half the change, so a window placed by its outer size stays
    // centred where it was put.
    void setFrame(Twips frameWidth, Twips frameHeight);

    bool visible() const { return visible_; }
    // true shows the window (as Show); false hides it.
    void setVisible(bool v);
    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    WindowState windowState() const { return state_; }
    // Raises Resize while the window is shown; on a hidden window it waits for the next showing.
    void setWindowState(WindowState s);

    // Shows modeless. The first showing raises Resize; showing a shown window brings it to front.
    void show();
    // Unloads: runs Unload, then the window is destroyed.
    void close();

    BorderStyle borderStyle = BorderStyle::FixedSingle;
    bool controlBox = true;
    bool minButton = true;
    bool maxButton = false;
    bool showInTaskbar = true;
    // The window this one belongs to, as a dialog belongs to its owner: the window manager keeps
    // it above that one unless keptAboveOwner is false.
    QString owner;
    bool keptAboveOwner = true;
    QString icon;         // resource path
    QString picture;      // background picture, drawn unscaled at the top left
    QString pictureText;  // what the picture says, for a screen reader
    Color backColor = kSystemButtonFace;
    Font font;

    const std::vector<Control*>& controls() const { return controls_; }
    Control* control(const QString& name) const;
    const std::vector<Menu*>& menus() const { return menus_; }

    Control* focused() const { return focused_; }
    // Opens a top-level menu as a pop-up at the pointer; its Click runs first.
    void popupMenu(Menu& menu, int flags = 0);

    std::function<void()> Load;
    std::function<void()> Resize;
    std::function<void()> Unload;
    // A file or folder dropped on the window; a window without a handler takes no drops.
    std::function<void(const QString& path)> FileDrop;

    // The person's actions on the window itself.
    void userMinimize();
    void userRestore();
    void userClose();
    // The person drops a file or folder (its path) on the window.
    void userDropFile(const QString& path);

    void setObserver(WindowObserver* o) { observer_ = o; }
    WindowObserver* observer() const { return observer_; }

    // Used by controls and menus as they are made and changed.
    void addControl(Control& c);
    void addMenu(Menu& m);
    void controlChanged(Control& c, Prop p);
    void menuChanged(Menu& m);
    void moveFocus(Control* to);
    void controlDisabled(Control& c);

  private:
    friend class Application;
    void notify(Prop p);
    void attachTimers();
    void detachTimers();
    Control* firstFocusable(int afterTab) const;

    Application& app_;
    WindowDesign design_;
    QString caption_;
    Twips left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    Twips clientWidth_ = 0, clientHeight_ = 0;
    bool visible_ = false;
    bool shownOnce_ = false;
    bool enabled_ = true;
    WindowState state_ = WindowState::Normal;
    std::vector<Control*> controls_;
    std::vector<Menu*> menus_;
    Control* focused_ = nullptr;
    WindowObserver* observer_ = nullptr;
};

}  // namespace pelora::tk
