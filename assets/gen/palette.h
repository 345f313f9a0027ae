// Reducing drawn (ARGB) pictures to small colour tables, deterministically:
// integer arithmetic only and every tie broken by a fixed rule.
#pragma once

#include <QImage>
#include <QList>
#include <QRgb>

namespace assetgen {

// A table of at most `maxColours` opaque colours chosen by median cut over the
// image's own colours, sorted dark to light.
QList<QRgb> medianCutPalette(const QImage& image, int maxColours);

// Maps every pixel to the nearest opaque table colour. Pixels with alpha below
// 128 take the first fully transparent table entry, if there is one. With
// `dither`, the rounding error is spread by serpentine Floyd-Steinberg.
QImage toIndexed(const QImage& image, const QList<QRgb>& table, bool dither);

}  // namespace assetgen
