/*
 * Turns the toolkit's colours, fonts and captions into the forms Qt draws with. Colours are either
 * looked up in a palette or unpacked from their bytes; fonts get an ordered list of substitute
 * families, so text keeps its kind of face where the named one is missing. The functions keep no
 * state.
 */
#include "style.h"

#include <cmath>

#include "platform/files/file_system.h"

namespace pelora::qt {

// With the top bit set, the low byte selects a palette role, and a value not listed falls back to
// WindowText.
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
    // Red is in the lowest byte: 0x000080FF gives red 255, green 128 and blue 0.
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

namespace {

// The order is the order of preference: the asked-for face first, a generic family last.
QStringList familiesFor(const QString& face) {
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

#ifdef _WIN32
// Where a designed face is missing on Windows, the nearest Japanese faces of the same kind that
// Windows ships, by the English names a Windows of any language lists them under.
QStringList windowsFamiliesFor(const QString& face) {
    if (face == QStringLiteral("ＭＳ ゴシック") || face == QStringLiteral("FixedSys"))
        return {QStringLiteral("MS Gothic"), QStringLiteral("BIZ UDGothic")};
    if (face == QStringLiteral("ＭＳ Ｐゴシック"))
        return {QStringLiteral("MS PGothic"), QStringLiteral("MS UI Gothic"),
                QStringLiteral("Meiryo UI"), QStringLiteral("Yu Gothic UI")};
    if (face == QStringLiteral("ＭＳ Ｐ明朝"))
        return {QStringLiteral("MS PMincho"), QStringLiteral("BIZ UDPMincho"),
                QStringLiteral("Yu Mincho")};
    if (face == QStringLiteral("Arial"))
        return {QStringLiteral("Segoe UI"), QStringLiteral("MS PGothic")};
    return {QStringLiteral("MS PGothic"), QStringLiteral("Meiryo UI")};
}
#endif

}  // namespace

QStringList fallbackFamilies(const QString& face) {
    QStringList families = familiesFor(face);
#ifdef _WIN32
    const QStringList windows = windowsFamiliesFor(face);
    // The Windows names go right after the face itself, in their own order, ahead of the other
    // substitutes: Arial is followed by Segoe UI, MS PGothic, then Liberation Sans.
    for (qsizetype i = 0; i < windows.size(); ++i) families.insert(1 + i, windows[i]);
#endif
    return families;
}

QFont toQFont(const tk::Font& f) {
    QFont font;
    font.setFamilies(fallbackFamilies(f.face));
    // Points become pixels at a fixed 96 per inch, whatever the screen: 9 gives 12, and 10 gives
    // 13.33, rounded to 13. Qt does not accept a pixel size of 0, hence the lower bound of 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(f.size * 96.0 / 72.0))));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    // The hint guides Qt's choice when none of the listed families is found.
    font.setStyleHint(f.face == QStringLiteral("ＭＳ ゴシック") ||
                              f.face == QStringLiteral("FixedSys")
                          ? QFont::TypeWriter
                          : QFont::SansSerif);
    return font;
}

QString shownText(const QString& caption) {
    QString t = platform::displayText(caption);
    // Pairs are replaced before single returns; in the other order "\r\n" would become two line
    // breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

}  // namespace pelora::qt
