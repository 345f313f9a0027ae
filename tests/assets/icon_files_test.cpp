// The icon files installed in the hicolor theme: a drawing at each of its sizes, and a scalable
// one that is the same picture as the 256 px drawing.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdlib>

namespace {

QString asset(const QString& name) { return QStringLiteral(PELORA_ASSETS_DIR "/") + name; }

// An image in straight ARGB over a grey ground, so that transparency counts as colour.
QImage onGrey(const QImage& img) {
    QImage out(img.size(), QImage::Format_RGB32);
    out.fill(QColor(0x80, 0x80, 0x80));
    QPainter p(&out);
    p.drawImage(0, 0, img);
    return out;
}

// The mean difference per channel (0 to 255) between two images of one size.
double meanDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

TEST(IconFiles, EachThemeSizeIsDrawnAtItsSize) {
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage icon(asset(QStringLiteral("icon-%1.png").arg(size)));
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
        // Something is drawn: the page's outline is dark.
        int dark = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                dark += qAlpha(icon.pixel(x, y)) > 200 && qGray(icon.pixel(x, y)) < 80;
        EXPECT_GT(dark, size) << "no outline";
    }
}

TEST(IconFiles, TheScalableDrawingIsThe256PixelPicture) {
    QSvgRenderer svg(asset(QStringLiteral("icon.svg")));
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBox(), QRect(0, 0, 256, 256));
    const QImage drawn = onGrey(QImage(asset(QStringLiteral("icon-256.png"))));
    ASSERT_EQ(drawn.size(), QSize(256, 256));
    QImage rendered(256, 256, QImage::Format_ARGB32_Premultiplied);
    rendered.fill(Qt::transparent);
    {
        QPainter p(&rendered);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p);
    }
    const QImage shown = onGrey(rendered);
    // Edges may fall a little differently; a missing or moved shape would not.
    EXPECT_LT(meanDifference(shown, drawn), 2.0);
    // Against a picture that is not the icon, the same measure is far larger.
    QImage blank(256, 256, QImage::Format_RGB32);
    blank.fill(QColor(0x80, 0x80, 0x80));
    EXPECT_GT(meanDifference(blank, drawn), 20.0);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
