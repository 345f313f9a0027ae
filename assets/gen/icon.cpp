// The window icon: a page of text under a magnifying glass. Geometry lives on a
// 32-unit grid whose 1-unit strokes fall on pixel centres at 32 px, so the small
// icon is crisp; larger sizes are drawn from the same shapes, not scaled bitmaps.
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "drawings.h"
#include "palette.h"

namespace assetgen {
namespace {

struct TextRow {
    qreal y, x1, x2;
};
// Rows of "text" on the page, in 32-grid units; the first one is a heading.
constexpr TextRow kRows[] = {{6, 8, 14},  {9, 8, 20},  {12, 8, 18}, {15, 8, 20},
                             {18, 8, 13}, {21, 8, 19}, {24, 8, 20}, {27, 8, 15}};

const QPointF kLensCentre(20.0, 19.0);
constexpr qreal kLensRadius = 7.0;

// Draws in pixels, `k` pixels per grid unit. Straight edges are snapped to whole
// pixels at every size so the page stays sharp at 48 px as well as at 32.
void paintIcon(QPainter& p, qreal k) {
    p.setRenderHint(QPainter::Antialiasing, true);
    auto px = [k](qreal units) { return std::round(units * k); };
    // Strokes get relatively thinner as the icon grows, as hand-made icons do.
    const qreal outline = std::max(1.0, px(0.75));

    // Page with a folded corner; the path runs along the stroke's centre.
    const qreal half = outline / 2;
    const qreal left = px(5) + half, top = px(2) + half, right = px(24) - half,
                bottom = px(30) - half;
    const qreal fold = px(6);
    QPainterPath page;
    page.moveTo(left, top);
    page.lineTo(right - fold, top);
    page.lineTo(right, top + fold);
    page.lineTo(right, bottom);
    page.lineTo(left, bottom);
    page.closeSubpath();
    QLinearGradient paper(px(5), px(2), px(24), px(30));
    paper.setColorAt(0.0, QColor(0xFFFFFF));
    paper.setColorAt(1.0, QColor(0xD8E0EA));
    p.setPen(QPen(QColor(0x2A3441), outline, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(paper);
    p.drawPath(page);

    QPainterPath corner;
    corner.moveTo(right - fold, top);
    corner.lineTo(right - fold, top + fold);
    corner.lineTo(right, top + fold);
    corner.closeSubpath();
    p.setBrush(QColor(0xB4C0CE));
    p.drawPath(corner);

    // Lines of text; slimmer than a full unit once there are pixels to spare.
    const qreal thick = std::max(1.0, px(k <= 1.0 ? 1.0 : 0.85));
    p.setPen(Qt::NoPen);
    // At 16 px a row a pixel apart would run into the next: every other row, as drawn by hand.
    const int every = k <= 0.5 ? 2 : 1;
    for (const TextRow& r : kRows) {
        if ((&r - kRows) % every != 0) continue;
        p.setBrush(&r == kRows ? QColor(0x2F6FD0) : QColor(0x5C6B80));
        p.drawRect(QRectF(px(r.x1), px(r.y), px(r.x2) - px(r.x1), thick));
    }

    p.scale(k, k);  // the glass is round: no snapping to do

    // Handle first, so the rim overlaps its end.
    const qreal c = M_SQRT1_2;
    const QPointF handleFrom = kLensCentre + QPointF(c, c) * (kLensRadius + 0.2);
    const QPointF handleTo(28.8, 28.8);
    p.setPen(QPen(QColor(0x3A2412), 4.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(handleFrom, handleTo);
    p.setPen(QPen(QColor(0x9A5B26), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(handleFrom + QPointF(0.3, 0.3), handleTo - QPointF(0.1, 0.1));

    // Glass: tinted, with the text behind it magnified.
    QPainterPath lens;
    lens.addEllipse(kLensCentre, kLensRadius, kLensRadius);
    QRadialGradient glass(kLensCentre - QPointF(2.5, 2.5), kLensRadius * 1.6);
    glass.setColorAt(0.0, QColor(0xF4FAFF));
    glass.setColorAt(1.0, QColor(0xA9CFF2));
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    p.drawPath(lens);
    // The magnified rows cut to the glass as shapes, not by a clip: a scalable drawing keeps them.
    p.setBrush(QColor(0x6A7F9C));
    for (const QRectF& row : {QRectF(12.0, 16.0, 16.0, 2.0), QRectF(12.0, 20.5, 9.5, 2.0)}) {
        QPainterPath r;
        r.addRect(row);
        p.drawPath(lens.intersected(r));
    }

    // Rim and a glint.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x1E2A3A), 1.8));
    p.drawPath(lens);
    p.setPen(QPen(QColor(0xFFFFFF), std::max(1.0 / k, 0.9), Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(kLensCentre.x() - 4.6, kLensCentre.y() - 4.6, 9.2, 9.2), 100 * 16, 60 * 16);
}

}  // namespace

QImage drawIcon(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paintIcon(p, size / 32.0);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

void writeIconSvg(const QString& path) {
    // The 256 px drawing itself, shape for shape, on a 256-unit canvas.
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(256, 256));
    svg.setViewBox(QRect(0, 0, 256, 256));
    svg.setTitle(QStringLiteral("Pelora"));
    svg.setDescription(QStringLiteral("A page of text under a magnifying glass"));
    QPainter p(&svg);
    paintIcon(p, 256 / 32.0);
}

QImage drawIcon16Colours() {
    const QImage full = drawIcon(32);
    // Choose 15 colours from the opaque pixels; entry 0 is transparent.
    QImage opaque = full.copy();
    const QRgb paperWhite = qRgb(255, 255, 255);
    for (int y = 0; y < opaque.height(); ++y)
        for (int x = 0; x < opaque.width(); ++x)
            if (qAlpha(opaque.pixel(x, y)) < 128) opaque.setPixel(x, y, paperWhite);
    QList<QRgb> table{qRgba(0, 0, 0, 0)};
    table.append(medianCutPalette(opaque, 15));
    return toIndexed(full, table, false);
}

}  // namespace assetgen
