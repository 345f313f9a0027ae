// The about box picture: a friendly cat's face. Drawn four times larger and
// averaged down, which keeps whiskers and outlines smooth at 72 x 75.
#include <QPainter>
#include <QPainterPath>

#include "drawings.h"
#include "palette.h"

namespace assetgen {
namespace {

// Coordinates in the drawing code are in finished pixels; the scale set in drawAbout turns each
// unit into a 4 x 4 block.
constexpr int kWidth = 72;
constexpr int kHeight = 75;
constexpr int kOversample = 4;

const QColor kOutline(0x6B3A17);

// The right ear takes 72 - x for each x, so 10.5 becomes 61.5. closeSubpath draws a straight base
// from (32, 23) back to (10.5, 38), which lies inside the head ellipse and is hidden once the head
// is painted.
QPainterPath ear(bool left) {
    // Mirrored about the face's centre line, x = 36.
    auto m = [left](qreal x) { return left ? x : kWidth - x; };
    QPainterPath path;
    path.moveTo(m(10.5), 38);
    path.cubicTo(m(8.5), 26, m(10), 14, m(14.5), 7.5);
    path.cubicTo(m(20), 10, m(27), 16, m(32), 23);
    path.closeSubpath();
    return path;
}

QPainterPath innerEar(bool left) {
    auto m = [left](qreal x) { return left ? x : kWidth - x; };
    QPainterPath path;
    path.moveTo(m(14), 31);
    path.cubicTo(m(13), 24, m(14), 17, m(16), 12.5);
    path.cubicTo(m(20), 15, m(24), 19, m(27.5), 24);
    path.closeSubpath();
    return path;
}

void paintEye(QPainter& p, QPointF c) {
    // Centred up and to the left of the eye, as if lit from there. The bottom rim is about 7.3
    // units away, past the 6.5 radius, so it takes the darkest green.
    QRadialGradient iris(c + QPointF(-0.8, -1.5), 6.5);
    iris.setColorAt(0.0, QColor(0xC8F08A));
    iris.setColorAt(0.6, QColor(0x7CC242));
    iris.setColorAt(1.0, QColor(0x3E7A1E));
    p.setPen(QPen(QColor(0x2B1A0C), 0.9));
    p.setBrush(iris);
    p.drawEllipse(c, 5.2, 5.8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1A120C));
    p.drawEllipse(c + QPointF(0.2, 0.3), 2.1, 4.3);
    p.setBrush(QColor(0xFFFFFF));
    p.drawEllipse(c + QPointF(-1.6, -2.3), 1.5, 1.5);
    p.drawEllipse(c + QPointF(1.6, 1.9), 0.7, 0.7);
}

void paintCat(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);

    QRadialGradient sky(QPointF(30, 26), 62);
    sky.setColorAt(0.0, QColor(0xFFFDF6));
    sky.setColorAt(1.0, QColor(0xDCE8F2));
    // This must come first: the image arrives unfilled, and this opaque rectangle gives every
    // pixel a defined value.
    p.fillRect(QRectF(0, 0, kWidth, kHeight), sky);

    // Shadow on the ground under the head.
    QRadialGradient shadow(QPointF(36, 70), 28);
    shadow.setColorAt(0.0, QColor(60, 70, 90, 70));
    shadow.setColorAt(1.0, QColor(60, 70, 90, 0));
    p.save();
    // Squash the circle about its own centre, which the two translations keep in place. The radius
    // of 28 becomes 6.16 vertically, so the shadow starts at y 63.8 and shows below the head,
    // which ends at 67.5.
    p.translate(36, 70);
    p.scale(1.0, 0.22);
    p.translate(-36, -70);
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(QPointF(36, 70), 28, 28);
    p.restore();

    QRadialGradient fur(QPointF(28, 30), 40);
    fur.setColorAt(0.0, QColor(0xFFD49A));
    fur.setColorAt(0.55, QColor(0xF2A24E));
    fur.setColorAt(1.0, QColor(0xC06A22));
    const QPen outline(kOutline, 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

    // Ears go before the head so that it covers their bases. Pen and brush are set again on each
    // pass because the inner ear replaces both. The fur gradient is fixed in picture coordinates,
    // so its shading carries on from ears to head.
    for (bool left : {true, false}) {
        p.setPen(outline);
        p.setBrush(fur);
        p.drawPath(ear(left));
        QLinearGradient pink(0, 12, 0, 31);
        pink.setColorAt(0.0, QColor(0xF7B7B4));
        pink.setColorAt(1.0, QColor(0xE98A8C));
        p.setPen(Qt::NoPen);
        p.setBrush(pink);
        p.drawPath(innerEar(left));
    }

    // Head: a wide, slightly flattened round face.
    QPainterPath head;
    head.addEllipse(QPointF(36, 44), 27.5, 23.5);
    p.setPen(outline);
    p.setBrush(fur);
    p.drawPath(head);

    // Tabby stripes on the forehead and cheeks, clipped to the head.
    p.save();
    // Trims the round caps of the cheek stripes, which start at the head's edge. The restore below
    // has to drop the clip, or the whiskers would be cut off at the face.
    p.setClipPath(head);
    p.setPen(QPen(QColor(0xB85F1C), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(36, 21), QPointF(36, 28));
    p.drawLine(QPointF(30.5, 22), QPointF(31.5, 27.5));
    p.drawLine(QPointF(41.5, 22), QPointF(40.5, 27.5));
    p.setPen(QPen(QColor(0xC66A24), 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8.5, 42), QPointF(14.5, 43));
    p.drawLine(QPointF(9.5, 47.5), QPointF(15, 47.5));
    p.drawLine(QPointF(63.5, 42), QPointF(57.5, 43));
    p.drawLine(QPointF(62.5, 47.5), QPointF(57, 47.5));
    p.restore();

    // Pale muzzle and chin.
    QRadialGradient cream(QPointF(36, 52), 13);
    cream.setColorAt(0.0, QColor(0xFFFAF0));
    cream.setColorAt(1.0, QColor(0xF8E2C4));
    p.setPen(Qt::NoPen);
    p.setBrush(cream);
    p.drawEllipse(QPointF(30.5, 53.5), 7.8, 6.2);
    p.drawEllipse(QPointF(41.5, 53.5), 7.8, 6.2);
    p.drawEllipse(QPointF(36, 59), 6.5, 5);

    // Rosy cheeks.
    p.setBrush(QColor(240, 120, 120, 70));
    p.drawEllipse(QPointF(18.5, 50.5), 4.5, 2.8);
    p.drawEllipse(QPointF(53.5, 50.5), 4.5, 2.8);

    paintEye(p, QPointF(25, 40.5));
    paintEye(p, QPointF(47, 40.5));

    // Nose and the "w" mouth.
    QPainterPath nose;
    nose.moveTo(32.6, 48.6);
    nose.quadTo(36, 47.4, 39.4, 48.6);
    nose.quadTo(37.6, 52.2, 36, 52.4);
    nose.quadTo(34.4, 52.2, 32.6, 48.6);
    QLinearGradient noseShade(0, 47.5, 0, 52.5);
    noseShade.setColorAt(0.0, QColor(0xF59AA5));
    noseShade.setColorAt(1.0, QColor(0xD4606F));
    p.setPen(QPen(QColor(0x9E3B4A), 0.6));
    p.setBrush(noseShade);
    p.drawPath(nose);
    QPainterPath mouth;
    mouth.moveTo(36, 52.4);
    mouth.lineTo(36, 54.2);
    mouth.cubicTo(35, 56.6, 31.5, 56.8, 30.2, 54.6);
    mouth.moveTo(36, 54.2);
    mouth.cubicTo(37, 56.6, 40.5, 56.8, 41.8, 54.6);
    p.setPen(QPen(QColor(0x5A3018), 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // drawPath fills open curves too, so the nose shading would otherwise fill the mouth.
    p.setBrush(Qt::NoBrush);
    p.drawPath(mouth);

    // Whiskers, fanning out past the cheeks.
    p.setPen(QPen(QColor(0x4A3A30), 0.7, Qt::SolidLine, Qt::RoundCap));
    for (int side : {-1, 1}) {
        const qreal x0 = 36 + side * 9.5;
        for (int i = 0; i < 3; ++i) {
            const qreal y0 = 52 + i * 2.2;
            QPainterPath w;
            w.moveTo(x0, y0);
            // The end height grows faster with i than the start, which opens the fan: on the right
            // the first whisker rises from (45.5, 52) to (70.5, 47) and the third drops from
            // (45.5, 56.4) to (70.5, 60.4).
            w.quadTo(36 + side * 22, y0 - 3 + i * 1.5, 36 + side * 34.5, y0 - 5 + i * 4.5);
            p.drawPath(w);
        }
    }
}

}  // namespace

// The palette is built after the reduction from 288 x 300, so it also counts the blended edge
// colours that averaging creates. At most 256 entries keep every index within the one byte a pixel
// has.
QImage drawAbout() {
    QImage big(kWidth * kOversample, kHeight * kOversample, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&big);
    p.scale(kOversample, kOversample);
    paintCat(p);
    p.end();
    const QImage small =
        big.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    return toIndexed(small, medianCutPalette(small, 256), false);
}

}  // namespace assetgen
