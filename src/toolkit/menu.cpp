/*
 * Keeps a menu item's state, reports real changes to its window, and runs Click for a pick that is
 * still allowed.
 */
#include "menu.h"

#include "application.h"
#include "window.h"

namespace pelora::tk {

Menu::Menu(Window& window, MenuDesign design)
    : window_(window), design_(std::move(design)), caption_(design_.caption) {
    // The parent or window keeps a bare pointer to this item, so the item must stay at its address
    // while they use it.
    if (Menu* parent = design_.parent)
        parent->items_.push_back(this);
    else
        window_.addMenu(*this);
    setVisible(design_.visible);
}

void Menu::notify() { window_.menuChanged(*this); }

void Menu::setCaption(const QString& c) {
    if (caption_ == c) return;
    caption_ = c;
    notify();
}

void Menu::setChecked(bool c) {
    if (checked_ == c) return;
    checked_ = c;
    notify();
}

void Menu::setEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    notify();
}

void Menu::setVisible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    notify();
}

void Menu::userPick() {
    window_.app().dispatch([this] {
        // The window must still be the one registered under its name; a pick arriving after it was
        // unloaded is dropped.
        if (window_.app().ended() || window_.app().find(window_.name()) != &window_) return;
        if (!window_.enabled() || isSeparator()) return;
        // Starts at the item itself, so one disabled ancestor blocks it too.
        for (const Menu* m = this; m; m = m->parent())
            if (!m->enabled()) return;
        if (Click) Click();
    });
}

}  // namespace pelora::tk
