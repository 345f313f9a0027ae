// A minimal PNG encoder: Qt always stores palette images with 8 bits per pixel,
// while the assets need 1, 4 or 8 bits. It writes only IHDR, PLTE, tRNS, IDAT and
// IEND, so the bytes depend on the pixels alone (no time, gamma or resolution).
#pragma once

#include <QImage>
#include <QString>

namespace assetgen {

// `image` is Format_Indexed8 or Format_Mono (stored as a palette PNG whose depth
// is the smallest of 1, 2, 4, 8 that holds its colour table) or Format_ARGB32
// (stored as 8-bit RGBA). Returns false and prints why on failure.
bool writePng(const QImage& image, const QString& path);

}  // namespace assetgen
