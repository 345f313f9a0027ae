#include "services.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <map>

namespace pelora::qt {

tk::Twips QtScreen::width() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? static_cast<tk::Twips>(s->geometry().width() * tk::kTwipsPerPixel) : 0;
}

tk::Twips QtScreen::height() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? static_cast<tk::Twips>(s->geometry().height() * tk::kTwipsPerPixel) : 0;
}

namespace {

std::map<tk::BorderStyle, tk::Application::Frame>& framesSeen() {
    static std::map<tk::BorderStyle, tk::Application::Frame> frames;
    return frames;
}

}  // namespace

tk::Application::Frame QtScreen::frame(tk::BorderStyle border) {
    const auto it = framesSeen().find(border);
    return it == framesSeen().end() ? tk::Application::Frame{} : it->second;
}

void QtScreen::frameSeen(tk::BorderStyle border, tk::Application::Frame frame) {
    framesSeen()[border] = frame;
}

void QtBeeper::beep() { QApplication::beep(); }

int QtMessageBoxes::show(const QString& text, int style, const QString& title) {
    QMessageBox box(style == platform::MessageBoxes::Exclamation ? QMessageBox::Warning
                                                                 : QMessageBox::Information,
                    title, text, QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("MessageBox"));
    box.exec();
    return 1;
}

void QtClipboard::setText(const QString& text) {
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

}  // namespace pelora::qt
