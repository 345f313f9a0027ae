#include "style.h"

#include <cmath>

#include "platform/files/file_system.h"

namespace pelora::qt {

QColor toQColor(tk::Color c, const QPalette& palette) {
    if (c & 0x80000000u) {
        switch (c & 0xFF) {
            case 0x05:
                return palette.color(QPalette::Base);
            case 0x08:
                return palette.color(QPalette::Text);
            case 0x0F:
                return palette.color(QPalette::Window);
            default:
                return palette.color(QPalette::WindowText);
        }
    }
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

QStringList fallbackFamilies(const QString& face) {
    if (face == QStringLiteral("ＭＳ ゴシック") || face == QStringLiteral("FixedSys"))
        return {face, QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans Mono CJK JP"),
                QStringLiteral("monospace")};
    if (face == QStringLiteral("ＭＳ Ｐゴシック"))
        return {face, QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP"),
                QStringLiteral("sans-serif")};
    if (face == QStringLiteral("ＭＳ Ｐ明朝"))
        return {face, QStringLiteral("IPAPMincho"), QStringLiteral("IPAMincho"),
                QStringLiteral("Noto Serif CJK JP"), QStringLiteral("serif")};
    if (face == QStringLiteral("Arial"))
        return {face, QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                QStringLiteral("IPAPGothic"), QStringLiteral("sans-serif")};
    return {face, QStringLiteral("IPAPGothic"), QStringLiteral("sans-serif")};
}

QFont toQFont(const tk::Font& f) {
    QFont font;
    font.setFamilies(fallbackFamilies(f.face));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(f.size * 96.0 / 72.0))));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setStyleHint(f.face == QStringLiteral("ＭＳ ゴシック") ||
                              f.face == QStringLiteral("FixedSys")
                          ? QFont::TypeWriter
                          : QFont::SansSerif);
    return font;
}

QString shownText(const QString& caption) {
    QString t = platform::displayText(caption);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

}  // namespace pelora::qt
