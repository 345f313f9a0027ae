// The committed pictures, as the program loads them: through the resource
// system, with the sizes and colour depths the windows are laid out for.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <algorithm>

#include "pelora_assets.h"

namespace {

QImage load(const QString& path) {
    QImage img(path);
    EXPECT_FALSE(img.isNull()) << qPrintable(path) << " does not load";
    return img;
}

// Largest grey level inside `area`, inclusive bounds.
int brightest(const QImage& img, const QRect& area) {
    int most = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            most = std::max(most, qGray(img.pixel(x, y)));
    return most;
}

TEST(Assets, WindowIconHasSixteenColoursAndATransparentSurround) {
    const QImage icon = load(":/icon-32.png");
    ASSERT_EQ(icon.size(), QSize(32, 32));
    ASSERT_EQ(icon.format(), QImage::Format_Indexed8);
    EXPECT_LE(icon.colorCount(), 16);
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
}

TEST(Assets, LargerIconsAreDrawnAtTheirOwnSizes) {
    for (int size : {48, 64, 128, 256}) {
        const QImage icon = load(QStringLiteral(":/icon-%1.png").arg(size));
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
        EXPECT_TRUE(icon.hasAlphaChannel()) << size;
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << size;
    }
}

TEST(Assets, SplashIsPaletteWithDarkLabelAreas) {
    const QImage splash = load(":/splash.png");
    ASSERT_EQ(splash.size(), QSize(500, 342));
    ASSERT_EQ(splash.format(), QImage::Format_Indexed8);
    EXPECT_LE(splash.colorCount(), 256);
    // White labels are drawn here at run time; they need a dark, empty ground.
    EXPECT_LT(brightest(splash, QRect(QPoint(206, 14), QPoint(480, 45))), 80);
    EXPECT_LT(brightest(splash, QRect(QPoint(308, 286), QPoint(470, 316))), 80);
    // ...while the name itself is bright.
    EXPECT_GT(brightest(splash, QRect(0, 0, 500, 342)), 200);
}

TEST(Assets, HelpIsOneBitBlackOnWhiteWithTheCloseButtonCornerEmpty) {
    const QImage help = load(":/help.png");
    ASSERT_EQ(help.size(), QSize(480, 618));
    ASSERT_EQ(help.depth(), 1);
    ASSERT_EQ(help.colorCount(), 2);
    const QList<QRgb> table = help.colorTable();
    EXPECT_TRUE(table.contains(qRgb(0, 0, 0)));
    EXPECT_TRUE(table.contains(qRgb(255, 255, 255)));

    // A close button covers this corner at run time.
    for (int y = 10; y <= 40; ++y)
        for (int x = 400; x < 480; ++x)
            ASSERT_EQ(help.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;

    // Mostly paper, but with text on it.
    long ink = 0;
    for (int y = 0; y < help.height(); ++y)
        for (int x = 0; x < help.width(); ++x) ink += help.pixel(x, y) == qRgb(0, 0, 0);
    const long area = long(help.width()) * help.height();
    EXPECT_GT(ink, area / 50);
    EXPECT_LT(ink, area / 4);
}

TEST(Assets, AboutPictureIsPaletteOnALightGround) {
    const QImage about = load(":/about.png");
    ASSERT_EQ(about.size(), QSize(72, 75));
    ASSERT_EQ(about.format(), QImage::Format_Indexed8);
    EXPECT_LE(about.colorCount(), 256);
    EXPECT_GT(qGray(about.pixel(1, 1)), 200);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery runs this binary too, outside ctest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    peloraInitAssets();
    return RUN_ALL_TESTS();
}
