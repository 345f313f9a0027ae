// The program's pictures, each drawn from scratch with QPainter.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>

namespace assetgen {

// The window icon at `size` px, full colour with alpha.
QImage drawIcon(int size);
// The 256 px icon as a scalable SVG drawing, written to `path`.
void writeIconSvg(const QString& path);
// The same icon at 32 px reduced to a 16-colour table (one entry transparent).
QImage drawIcon16Colours();
// 500 x 342, at most 256 colours.
QImage drawSplash();
// 480 x 618, black on white, 1 bit per pixel; `text`, when given, receives what it says, a
// paragraph a line (the help window's text for a screen reader must be the same).
QImage drawHelp(QString* text = nullptr);
// 72 x 75, at most 256 colours.
QImage drawAbout();

// The named installed font at a pixel size; exits if the family is missing, since
// a substitute would silently change the pictures.
QFont requireFont(const QString& family, int pixelSize, bool antialias);

}  // namespace assetgen
