#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "design.h"

namespace pelora::tk {

class Window;

// A menu item; a caption of "-" makes a separator line. A top-level menu's Click runs just
// before it opens as a pop-up.
class Menu {
  public:
    Menu(Window& window, MenuDesign design);
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    Window& window() const { return window_; }
    const MenuDesign& design() const { return design_; }
    const QString& name() const { return design_.name; }
    Menu* parent() const { return design_.parent; }
    const std::vector<Menu*>& items() const { return items_; }
    bool isSeparator() const { return caption_ == QStringLiteral("-"); }

    const QString& caption() const { return caption_; }
    void setCaption(const QString& c);
    bool checked() const { return checked_; }
    void setChecked(bool c);
    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    bool visible() const { return visible_; }
    void setVisible(bool v);

    std::function<void()> Click;

    // The person chooses the item in an open pop-up.
    void userPick();

  private:
    void notify();
    Window& window_;
    MenuDesign design_;
    QString caption_;
    std::vector<Menu*> items_;
    bool checked_ = false;
    bool enabled_ = true;
    bool visible_ = true;
};

}  // namespace pelora::tk
