#pragma once

#include "toolkit/window.h"

namespace pelora::test {

// A window observer that lets every notice pass, for a test that watches only one of them.
class IgnoringWindowObserver : public tk::WindowObserver {
  public:
    void windowChanged(tk::Window&, tk::Prop) override {}
    void controlChanged(tk::Control&, tk::Prop) override {}
    void menuChanged(tk::Menu&) override {}
    void popupMenu(tk::Window&, tk::Menu&, int) override {}
    void bringToFront(tk::Window&) override {}
};

}  // namespace pelora::test
