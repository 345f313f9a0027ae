#pragma once

#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <unordered_map>
#include <vector>

#include "toolkit/controls.h"
#include "view.h"

namespace pelora::qt {

// Events by which a person acts on a widget: what a window that takes no input drops.
bool isUserInput(QEvent::Type t);

// A top-level widget showing one model window and a view for each of its controls. Created with
// the window, deleted when it goes; every write from the model is pushed across with signals
// blocked.
class WindowWidget : public QWidget, public tk::WindowObserver, public ViewHost {
  public:
    // A window that belongs to another (its owner's widget given) is transient for it.
    explicit WindowWidget(tk::Window& window, QWidget* owner = nullptr);
    ~WindowWidget() override;

    tk::Window& window() const { return window_; }
    QWidget* widgetOf(const tk::Control& c) const override;
    QMenu* openMenu() const { return menu_; }

    // The views a screen reader is offered, in the design's numbering.
    std::vector<ControlView*> accessibleViews() const;
    // Open while every other shown window takes no input.
    bool modal() const;

    void windowChanged(tk::Window& w, tk::Prop p) override;
    void controlChanged(tk::Control& c, tk::Prop p) override;
    void menuChanged(tk::Menu&) override {}
    void popupMenu(tk::Window& w, tk::Menu& menu, int flags) override;
    void bringToFront(tk::Window& w) override;

    bool acting() const override { return model_ && !syncing_; }
    bool attached() const override { return model_ != nullptr; }
    bool takesInput() const override { return model_ && !inputBlocked_; }
    void openNextPopupAt(QPoint global) override { popupAt_ = global; }

    // The model's window is gone: no more calls into it.
    void detach();
    // This window, active, has gone: the keyboard goes back to the window it came from (a
    // window manager would see to it, but without one it would go nowhere).
    void activateAfterClose();

  protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    void build();
    QWidget* parentFor(const tk::Control& c) const;
    void syncWindow(tk::Prop p);
    void syncFocus();
    void addItems(QMenu* to, tk::Menu& from);
    void takeFrame();
    static void raiseWindowTakingInput();

    tk::Window* model_;
    tk::Window& window_;
    std::unordered_map<const tk::Control*, ControlView*> views_;
    QPixmap picture_;
    QPointer<QWidget> owner_;
    QPointer<QMenu> menu_;
    bool syncing_ = false;
    bool inputBlocked_ = false;
    bool activateOnExpose_ = false;  // shown: activated again once the window system shows it
    std::optional<QPoint> popupAt_;
};

}  // namespace pelora::qt
