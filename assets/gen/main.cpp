// Writes the program's pictures into the directory given as the only argument.
// Run under QT_QPA_PLATFORM=offscreen; assets/regenerate does both.
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "drawings.h"
#include "png_writer.h"

namespace assetgen {

QFont requireFont(const QString& family, int pixelSize, bool antialias) {
    if (!QFontDatabase::families().contains(family)) {
        std::fprintf(stderr,
                     "font %s is not installed (fonts-ipafont-gothic, fonts-ipafont-mincho)\n",
                     qPrintable(family));
        std::exit(1);
    }
    QFont font(family);
    font.setPixelSize(pixelSize);
    // No merging: a glyph missing from the family should show, not come from elsewhere.
    font.setStyleStrategy(QFont::StyleStrategy(
        (antialias ? QFont::PreferAntialias : QFont::NoAntialias) | QFont::NoFontMerging));
    font.setHintingPreference(QFont::PreferFullHinting);
    if (QFontInfo(font).family() != family) {
        std::fprintf(stderr, "font %s resolves to %s\n", qPrintable(family),
                     qPrintable(QFontInfo(font).family()));
        std::exit(1);
    }
    return font;
}

}  // namespace assetgen

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists()) {
        std::fprintf(stderr, "%s: no such directory\n", argv[1]);
        return 2;
    }
    using namespace assetgen;
    bool ok = writePng(drawIcon16Colours(), out.filePath("icon-32.png"));
    // The sizes the hicolor theme has folders for, from 16 px up.
    for (int size : {16, 22, 24, 48, 64, 128, 256})
        ok = writePng(drawIcon(size), out.filePath(QStringLiteral("icon-%1.png").arg(size))) && ok;
    writeIconSvg(out.filePath("icon.svg"));
    ok = writePng(drawSplash(), out.filePath("splash.png")) && ok;
    QString helpText;
    ok = writePng(drawHelp(&helpText), out.filePath("help.png")) && ok;
    QFile said(out.filePath("help.txt"));
    ok = said.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         said.write(helpText.toUtf8()) >= 0 && ok;
    ok = writePng(drawAbout(), out.filePath("about.png")) && ok;
    return ok ? 0 : 1;
}
