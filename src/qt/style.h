#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

#include "toolkit/types.h"

namespace pelora::qt {

// 0xBBGGRR, or a system colour by its index.
QColor toQColor(tk::Color c, const QPalette& palette);

// The design's face first, then the nearest installed face of the same kind that shows Japanese.
// Sizes become pixels at the design's 96 dots per inch, so layouts keep their proportions.
QFont toQFont(const tk::Font& f);
QStringList fallbackFamilies(const QString& face);

inline int px(double twips) { return static_cast<int>(std::lround(twips / tk::kTwipsPerPixel)); }

// Caption text as shown: a carriage return breaks the line; escaped name bytes show as U+FFFD.
QString shownText(const QString& caption);

}  // namespace pelora::qt
