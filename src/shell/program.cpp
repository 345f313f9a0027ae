#include "program.h"

#include <memory>
#include <utility>

#include "form1.h"

namespace pelora {

Program::Program(const Services& services)
    : tk::Application(services.scheduler, services.files, services.screen, services.beeper),
      services_(services),
      module_(*this) {}

Program::~Program() = default;

void Program::start() { splash().show(); }

void Program::openAtStart(const QString& path, std::optional<text::Choice> encoding) {
    startEncoding_ = encoding;
    // Not QDir::isAbsolutePath: it takes ":name", one of Qt's resources, for absolute too.
    startPath_ = files().isAbsolute(path) || path.isEmpty()
                     ? path
                     : files().currentFolder() + files().separator() + path;
}

void Program::startupDone() {
    if (!startPath_) return;
    const QString path = *std::exchange(startPath_, std::nullopt);
    // The encoding given with it holds for the file that opens next.
    if (startEncoding_) {
        module().ChosenEncoding = startEncoding_;
        module().ChosenFor.clear();
    }
    if (form1IfLoaded() && !ended()) openPath(path);
}

Splash& Program::splash() {
    return touch<Splash>(QStringLiteral("Splash"), [this] {
        SplashHost& host = *this;
        return std::make_unique<Splash>(*this, host);
    });
}

Form1& Program::form1() {
    return touch<Form1>(QStringLiteral("Form1"), [this] {
        auto f = std::make_unique<Form1>(*this);
        connect(*f);
        return f;
    });
}

void Program::showMainWindow() {
    form1().show();
    form1().setVisible(true);
}

Form1* Program::form1IfLoaded() const { return static_cast<Form1*>(find(QStringLiteral("Form1"))); }

void Program::CenterOnScreen(tk::Window& w) {
    // Halves in floating point, stored unrounded; nothing is clamped.
    w.setTop(static_cast<tk::Twips>(screen().height() / 2.0 - w.height() / 2.0));
    w.setLeft(static_cast<tk::Twips>(screen().width() / 2.0 - w.width() / 2.0));
}

}  // namespace pelora
