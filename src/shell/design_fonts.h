/*
 * Builds the design's fonts from fixed face names and a caller's size, and names the icon
 * resource. Only arial sets the fields after the size; the others keep tk::Font's defaults.
 */
#pragma once

#include "toolkit/types.h"

namespace pelora::design {

inline tk::Font pGothic(double size) { return {QStringLiteral("ＭＳ Ｐゴシック"), size}; }
inline tk::Font gothic(double size) { return {QStringLiteral("ＭＳ ゴシック"), size}; }
inline tk::Font pMincho(double size) { return {QStringLiteral("ＭＳ Ｐ明朝"), size}; }
inline tk::Font fixedSys(double size) { return {QStringLiteral("FixedSys"), size}; }
inline tk::Font arial(double size) { return {QStringLiteral("Arial"), size, false, false, 0}; }

inline const QString kIcon = QStringLiteral(":/icon-32.png");

}  // namespace pelora::design
