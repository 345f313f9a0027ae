/*
 * Answers the shell's requests for the screen, the beep, message boxes and the clipboard with Qt's
 * own. None of these classes keeps state; each call asks Qt afresh, so a QApplication must exist.
 */
#include "services.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace pelora::qt {

tk::Twips QtScreen::width() {
    // Without a primary screen both sizes are 0 rather than an error.
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? static_cast<tk::Twips>(s->geometry().width() * tk::kTwipsPerPixel) : 0;
}

tk::Twips QtScreen::height() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? static_cast<tk::Twips>(s->geometry().height() * tk::kTwipsPerPixel) : 0;
}

tk::Application::Frame QtScreen::frame(tk::BorderStyle border) {
    // A typical decorated frame; the window manager's real one is only known once shown.
    switch (border) {
        case tk::BorderStyle::None: return {};
        case tk::BorderStyle::FixedToolWindow: return {2 * 15, 24 * 15};
        default: return {2 * 15, 30 * 15};
    }
}

void QtBeeper::beep() { QApplication::beep(); }

int QtMessageBoxes::show(const QString& text, int style, const QString& title) {
    // Every style but Exclamation gets the information icon.
    QMessageBox box(style == platform::MessageBoxes::Exclamation ? QMessageBox::Warning
                                                                 : QMessageBox::Information,
                    title, text, QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("MessageBox"));
    // Blocks in its own event loop until closed; the result is 1 however that happens.
    box.exec();
    return 1;
}

void QtClipboard::setText(const QString& text) {
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

}  // namespace pelora::qt
