#pragma once

#include "shell/toolkit/controls.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <QMenu>

namespace pelora::qt {

// A top-level widget showing one model window and all its controls. Created with the window,
// deleted when it goes; every write from the model is pushed across with signals blocked.
class WindowWidget : public QWidget, public tk::WindowObserver {
public:
    // Makes the widget for the text area; the binding supplies it.
    using TextAreaFactory = std::function<QWidget*(tk::RichTextBox&, QWidget* parent)>;
    // A window that belongs to another (its owner's widget given) is transient for it.
    WindowWidget(tk::Window& window, const TextAreaFactory& textArea, QWidget* owner = nullptr);
    ~WindowWidget() override;

    tk::Window& window() const { return window_; }
    QWidget* widgetOf(const tk::Control& c) const { return widgets_.value(&c); }
    QMenu* openMenu() const { return menu_; }

    void windowChanged(tk::Window& w, tk::Prop p) override;
    void controlChanged(tk::Control& c, tk::Prop p) override;
    void menuChanged(tk::Menu& m) override;
    void popupMenu(tk::Window& w, tk::Menu& menu, int flags) override;
    void bringToFront(tk::Window& w) override;

    // The model's window is gone: no more calls into it.
    void detach();
    // The next pop-up opens here instead of at the pointer (it was asked for from the keyboard).
    void openNextPopupAt(QPoint global) { popupAt_ = global; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void build(const TextAreaFactory& textArea);
    QWidget* make(tk::Control& c, QWidget* parent, const TextAreaFactory& textArea);
    QWidget* parentFor(const tk::Control& c) const;
    void place(tk::Control& c, QWidget* w);
    void syncControl(tk::Control& c, tk::Prop p);
    void syncWindow(tk::Prop p);
    void syncFocus();
    void addItems(QMenu* to, tk::Menu& from);
    void moveInGroup(QWidget* radio, int step);
    void takeFrame();
    static void raiseWindowTakingInput();

    tk::Window* model_;
    tk::Window& window_;
    QHash<const tk::Control*, QWidget*> widgets_;
    QPixmap picture_;
    QPointer<QWidget> owner_;
    QPointer<QMenu> menu_;
    bool syncing_ = false;
    bool inputBlocked_ = false;
    std::optional<QPoint> popupAt_;
};

}  // namespace pelora::qt
