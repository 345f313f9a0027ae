#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace pelora::tk {

// Colours are 0xBBGGRR; values with the top bit set name system colours.
using Color = std::uint32_t;
inline constexpr Color kSystemWindowBackground = 0x80000005;
inline constexpr Color kSystemWindowText = 0x80000008;
inline constexpr Color kSystemButtonFace = 0x8000000F;

// Lengths in twips, 15 to a logical pixel. Positions are single precision, as stored.
using Twips = float;
inline constexpr double kTwipsPerPixel = 15.0;

// Mouse button codes as handlers receive them.
enum class MouseButton : int { Left = 1, Right = 2, Middle = 4 };

enum class WindowState : int { Normal = 0, Minimized = 1 };

enum class BorderStyle : int { None = 0, FixedSingle = 1, FixedToolWindow = 4 };

enum class Alignment : int { Left = 0, Right = 1, Center = 2 };

struct Font {
    QString face;     // the design's face name; the binding picks an installed fallback
    double size = 9;  // points
    bool bold = false;
    bool italic = false;
    int charset = 128;
    bool operator==(const Font&) const = default;
};

struct Rect {
    Twips left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// What changed, so the binding pushes only that across.
enum class Prop {
    Geometry,
    Caption,
    BackColor,
    ForeColor,
    Visible,
    Enabled,
    Font,
    Value,
    Range,
    Checked,
    Text,
    Selection,
    RightMargin,
    FontSize,
    Path,
    Pattern,
    Attributes,
    Drive,
    Entries,
    ListIndex,
    TopIndex,
    Interval,
    Picture,
    WindowState,
    Focus,
    ToolTip,
    TextAppended,
    Badge,
    Reading,
    Shown,
    ShownAppended,
};

}  // namespace pelora::tk
