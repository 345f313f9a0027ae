// The splash picture: the name on a deep navy field. The program writes two
// white labels over it at run time, so those rectangles get background only.
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "drawings.h"
#include "palette.h"

namespace assetgen {
namespace {

// drawSplash reads each pixel of the label areas, so both rectangles must stay inside this size:
// their largest x is 480 and largest y 316.
constexpr int kWidth = 500;
constexpr int kHeight = 342;
// Where the copyright line and the version label go (inclusive pixel bounds).
const QRect kLabelAreas[] = {QRect(QPoint(206, 14), QPoint(480, 45)),
                             QRect(QPoint(308, 286), QPoint(470, 316))};

// Three passes of a box blur approximate a Gaussian; integers keep it exact.
QImage blurAlpha(const QImage& src, int radius) {
    // Premultiplied pixels keep the colour of transparent areas out of the average. All four
    // channels get the same rounding, so no colour value can end up above its alpha. If src
    // already has this format the copy is shared until the first scanLine call detaches it, which
    // leaves src unchanged.
    QImage img = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = img.width(), h = img.height();
    std::vector<int> line;
    for (int pass = 0; pass < 3; ++pass) {
        for (int dir = 0; dir < 2; ++dir) {
            // Direction 0 blurs along rows and direction 1 along columns, working on the output of
            // the first.
            const int len = dir == 0 ? w : h, count = dir == 0 ? h : w;
            line.assign(len, 0);
            for (int i = 0; i < count; ++i) {
                for (int ch = 0; ch < 4; ++ch) {
                    auto at = [&](int j) -> QRgb& {
                        return dir == 0 ? reinterpret_cast<QRgb*>(img.scanLine(i))[j]
                                        : reinterpret_cast<QRgb*>(img.scanLine(j))[i];
                    };
                    const int shift = ch * 8;
                    // The line is copied first because the window still needs the old values of
                    // pixels already overwritten.
                    for (int j = 0; j < len; ++j) line[j] = (at(j) >> shift) & 0xFF;
                    int sum = 0;
                    // Clamping repeats the edge pixel: with radius 7 the first window holds
                    // line[0] eight times and line[1] to line[7] once each.
                    for (int j = -radius; j <= radius; ++j) sum += line[std::clamp(j, 0, len - 1)];
                    const int n = 2 * radius + 1;
                    for (int j = 0; j < len; ++j) {
                        QRgb& px = at(j);
                        // Adding n / 2 rounds to nearest: for n = 15 a sum of 100 gives 107 / 15 =
                        // 7. An average never exceeds 255, so it cannot spill into the next
                        // channel.
                        px = (px & ~(0xFFu << shift)) |
                             (static_cast<QRgb>((sum + n / 2) / n) << shift);
                        sum += line[std::clamp(j + radius + 1, 0, len - 1)] -
                               line[std::clamp(j - radius, 0, len - 1)];
                    }
                }
            }
        }
    }
    return img;
}

// The first fill is opaque and covers the whole picture. Both gradients use picture coordinates,
// so repainting through the lens clip in paintMotif matches the field around it.
void paintBackground(QPainter& p) {
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0.0, QColor(0x12245A));
    sky.setColorAt(0.55, QColor(0x08133A));
    sky.setColorAt(1.0, QColor(0x02040E));
    p.fillRect(QRect(0, 0, kWidth, kHeight), sky);

    QRadialGradient glow(QPointF(170, 170), 300);
    glow.setColorAt(0.0, QColor(46, 92, 190, 120));
    glow.setColorAt(1.0, QColor(46, 92, 190, 0));
    p.fillRect(QRect(0, 0, kWidth, kHeight), glow);
}

// A faint page of text with a lens on the right: the program's job, as a motif.
void paintMotif(QPainter& p) {
    // Restored at the end so that the clip, pen and brush do not leak into drawSplash.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPointF lens(404, 152);
    const qreal r = 54;
    for (int i = 0; i < 9; ++i) {
        const qreal y = 92 + i * 16;
        // The right ends cycle through 478, 456 and 434, like ragged lines of text.
        const qreal x1 = 318, x2 = 478 - (i % 3) * 22;
        QLinearGradient fade(x1, 0, x2, 0);
        fade.setColorAt(0.0, QColor(120, 160, 230, 0));
        fade.setColorAt(1.0, QColor(120, 160, 230, 46));
        p.fillRect(QRectF(x1, y, x2 - x1, 3), fade);
    }
    QPainterPath glass;
    glass.addEllipse(lens, r, r);
    p.setClipPath(glass);
    paintBackground(p);  // the glass hides the small lines behind it
    p.fillRect(QRectF(lens.x() - r, lens.y() - r, 2 * r, 2 * r), QColor(90, 140, 230, 28));
    for (int i = 0; i < 5; ++i) {
        const qreal y = lens.y() - 44 + i * 22;
        p.fillRect(QRectF(lens.x() - r, y, 2 * r - (i == 4 ? 50 : 0), 6),
                   QColor(150, 190, 255, 70));
    }
    // The clip must go before the rim and handle are drawn, or the outer half of the rim and the
    // whole handle would be cut off.
    p.setClipping(false);
    p.setPen(QPen(QColor(150, 190, 255, 110), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(lens, r, r);
    p.setPen(QPen(QColor(150, 190, 255, 90), 9, Qt::SolidLine, Qt::RoundCap));
    // A point 60 from the centre at 45 degrees. The round cap of the 9-wide pen reaches back 4.5
    // to 55.5, just the outer edge of the 3-wide rim.
    const QPointF d(0.7071 * (r + 6), 0.7071 * (r + 6));
    p.drawLine(lens + d, lens + d * 1.42);
    p.restore();
}

}  // namespace

QImage drawSplash() {
    // A new QImage has undefined pixels, so paintBackground has to come first.
    QImage img(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    paintBackground(p);
    paintMotif(p);

    QFont nameFont = requireFont("IPAPGothic", 94, true);
    QPainterPath name;
    name.addText(QPointF(0, 0), nameFont, QStringLiteral("Pelora"));
    const QRectF nb = name.boundingRect();
    // Moves the leftmost ink to x = 42, whatever the font's side bearing, and the baseline to y =
    // 190.
    name.translate(42 - nb.left(), 190);

    // Soft blue halo behind the letters.
    QImage halo(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    halo.fill(Qt::transparent);
    {
        // The scope ends this painter before the halo is read for blurring.
        QPainter hp(&halo);
        hp.setRenderHint(QPainter::Antialiasing, true);
        hp.setPen(QPen(QColor(70, 130, 255, 150), 6));
        hp.setBrush(QColor(70, 130, 255, 150));
        hp.drawPath(name);
    }
    // Three passes of radius 7 spread the halo up to 21 pixels; it goes under the letters.
    p.drawImage(0, 0, blurAlpha(halo, 7));

    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient metal(0, name.boundingRect().top(), 0, name.boundingRect().bottom());
    metal.setColorAt(0.0, QColor(0xFFFFFF));
    metal.setColorAt(0.5, QColor(0xE4EEFF));
    metal.setColorAt(1.0, QColor(0x9DBDF0));
    p.setPen(QPen(metal, 1.6));  // a touch of weight: the face has no bold
    p.setBrush(metal);
    p.drawPath(name);

    const qreal ruleY = name.boundingRect().bottom() + 16;
    QLinearGradient rule(46, 0, 330, 0);
    rule.setColorAt(0.0, QColor(140, 185, 255, 220));
    rule.setColorAt(1.0, QColor(140, 185, 255, 0));
    p.fillRect(QRectF(46, ruleY, 284, 1.5), rule);

    QFont sub = requireFont("IPAPGothic", 18, true);
    sub.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(sub);
    p.setPen(QColor(0xA9BEE2));
    p.drawText(QPointF(48, ruleY + 30), QStringLiteral("テキスト・ログビューア"));
    p.end();

    const QImage flat = img.convertToFormat(QImage::Format_RGB32);
    // White labels need a dark ground, so a bright pixel here ends the program before a picture is
    // returned. The top colour 0x12245A has a qGray of 38 before the glow, within the limit of 60.
    for (const QRect& area : kLabelAreas)
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(flat.pixel(x, y)) > 60) {
                    std::fprintf(stderr, "splash: label area not dark at %d,%d\n", x, y);
                    std::exit(1);
                }
    return toIndexed(flat, medianCutPalette(flat, 256), true);
}

}  // namespace assetgen
