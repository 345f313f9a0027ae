#pragma once

#include <QHash>
#include <QPointer>
#include <functional>

#include "toolkit/application.h"
#include "window_widget.h"

namespace pelora::qt {

// Shows the model's windows as Qt widgets: a widget is made when its window is created and goes
// when the window goes.
class Binding final : public tk::ApplicationObserver {
  public:
    explicit Binding(tk::Application& app, std::function<void()> onEnded = {});
    ~Binding() override;

    WindowWidget* widgetOf(const tk::Window& w) const { return widgets_.value(&w); }
    WindowWidget* widgetOf(const QString& windowName) const;

    void windowCreated(tk::Window& w) override;
    void windowDestroyed(tk::Window& w) override;
    void ended() override;

  private:
    tk::Application& app_;
    std::function<void()> onEnded_;
    QHash<const tk::Window*, QPointer<WindowWidget>> widgets_;
};

}  // namespace pelora::qt
