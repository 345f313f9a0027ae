#include "services.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <cstdint>
#include <map>
#include <new>

#include "platform/files/memory_room.h"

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

namespace {

// The UTF-8 length of text, counted without making it.
std::uint64_t utf8Bytes(const QString& text) {
    std::uint64_t n = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // A surrogate pair's two units make one four-byte sequence.
        n += u < 0x80 ? 1 : u < 0x800 ? 2 : (u >= 0xD800 && u <= 0xDFFF) ? 2 : 3;
    }
    return n;
}

// The clipboard's text, served in the form asked for. Another program's paste asks for bytes:
// Qt's X11 clipboard answers with the UTF-8 form, and for the Latin-1 targets decodes that
// again and narrows it, so an answer may take the UTF-8 bytes and three bytes a unit besides.
class ServedText final : public QMimeData {
  public:
    ServedText(QString text, platform::Beeper* beeper) : text_(std::move(text)), beeper_(beeper) {}
    QStringList formats() const override { return {kPlain}; }
    bool hasFormat(const QString& mimeType) const override { return isText(mimeType); }

  protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (!isText(mimeType)) return {};
        if (type.id() != QMetaType::QByteArray) return text_;
        const std::uint64_t need = utf8Bytes(text_) + 3 * static_cast<std::uint64_t>(text_.size());
        if (!platform::memoryFits(need)) {
            refuse();
            return {};
        }
        try {
            return text_.toUtf8();
        } catch (const std::bad_alloc&) {
            refuse();
            return {};
        }
    }

  private:
    static inline const QString kPlain = QStringLiteral("text/plain");
    static bool isText(const QString& mimeType) {
        return mimeType == kPlain ||
               mimeType.compare(u"text/plain;charset=utf-8", Qt::CaseInsensitive) == 0;
    }
    void refuse() const {
        if (beeper_)
            beeper_->beep();
        else
            QApplication::beep();
    }
    const QString text_;
    platform::Beeper* beeper_;
};

}  // namespace

bool QtClipboard::roomFor(qsizetype units) {
    // The text's own units; the clipboard's present text goes only once the new one is there.
    return units >= 0 && platform::memoryFits(2 * static_cast<std::uint64_t>(units));
}

void QtClipboard::setText(const QString& text) {
    QGuiApplication::clipboard()->setMimeData(new ServedText(text, beeper_), QClipboard::Clipboard);
}

}  // namespace pelora::qt
