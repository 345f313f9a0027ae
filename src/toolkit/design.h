#pragma once

#include <optional>

#include "types.h"

namespace pelora {

// Designs write their texts as u"…"_s literals.
using namespace Qt::StringLiterals;

}  // namespace pelora

namespace pelora::tk {

class Control;
class Menu;

enum class Bevel { None, Raised, Inset };

// A line's two ends; the line's rectangle is the box they span.
struct LineEnds {
    Twips x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool operator==(const LineEnds&) const = default;
};

// What the window's designer set on one control. Each control is made from its design, one line
// beside its member, and keeps it, so a check can hold what was built against it. A field left
// out keeps the kind's default; a kind reads only the fields it has.
struct Design {
    QString name{};
    Control* in = nullptr;  // the container; none: the window itself
    Rect rect{};
    LineEnds ends{};  // lines, which take their rectangle from them
    int tab = -1;     // place in the keyboard focus order; -1 takes no focus
    Font font{};      // an empty face: none of its own
    QString caption{};
    std::optional<Color> back{};
    std::optional<Color> fore{};
    bool enabled = true;

    // Labels.
    bool bordered = false;
    Alignment alignment = Alignment::Left;
    bool autoSize = false;  // picture boxes too
    bool wordWrap = false;
    bool transparent = false;
    // Picture boxes: a resource path.
    QString picture{};
    // Option buttons: the one selected.
    bool selected = false;
    // Scroll bars.
    int min = 0, max = 32767, smallChange = 1, largeChange = 1, value = 0;
    // Timers, in milliseconds.
    int interval = 0;
    // File lists; empty keeps "*.*".
    QString pattern{};
    // Shapes: BackStyle opaque.
    bool filled = false;
    // Rich text boxes, in twips.
    double rightMargin = 0;
    // 3-D panels; bevel and border widths in pixels.
    Bevel outer = Bevel::Raised, inner = Bevel::None;
    int bevelWidth = 1, borderWidth = 0;

    // For screen readers: what a control that shows no caption holds, and whether it only
    // decorates (so that none is offered).
    QString accessibleName{};
    bool decoration = false;
};

// A menu item's design; a caption of "-" makes a separator line.
struct MenuDesign {
    QString name{};
    QString caption{};
    Menu* parent = nullptr;  // none: a top-level menu
    bool visible = true;
    // For screen readers, as a control's accessibleName is: the item's check mark is a setting
    // that the item switches, so it is told as checkable whether checked or not.
    bool toggle = false;
};

// A window's own design; its controls carry theirs. The outer size adds the frame the screen
// gives the border style.
struct WindowDesign {
    QString name{};
    QString caption{};
    BorderStyle border = BorderStyle::FixedSingle;
    bool controlBox = true;
    bool minButton = true;
    bool maxButton = false;
    bool showInTaskbar = true;
    // The window this one belongs to, as a dialog belongs to its owner.
    QString owner{};
    // Whether the window manager keeps it above its owner; one that is not is a window of its
    // own beside it, which the owner can cover.
    bool keptAboveOwner = true;
    QString icon{};         // resource path
    QString picture{};      // background picture, drawn unscaled at the top left
    QString pictureText{};  // what the picture says, for a screen reader
    Color back = kSystemButtonFace;
    Font font{};
    Twips clientWidth = 0, clientHeight = 0;
    Twips left = 0, top = 0;
};

}  // namespace pelora::tk
