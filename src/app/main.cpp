// Pelora: a viewer for plain-text and log files.
#include "pelora_assets.h"

#include "shell/platform/fs/file_system.h"
#include "shell/program.h"
#include "shell/qt/binding.h"
#include "shell/qt/services.h"

#include <QApplication>
#include <QStyleFactory>

int main(int argc, char** argv) {
    // With no session bus, Qt's accessibility bridge has D-Bus fork and run dbus-launch to start
    // one: a program the viewer has no business starting, whose daemon stays behind. No screen
    // reader could be reached without that bus anyway.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelora"));
    QApplication::setApplicationVersion(QStringLiteral("1.4"));
    QApplication::setDesktopFileName(QStringLiteral("pelora"));
    if (QStyle* s = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(s);
    peloraInitAssets();

    auto scheduler = pelora::tk::makeEventLoopScheduler();
    auto files = pelora::platform::makeRealFileSystem();
    pelora::qt::QtScreen screen;
    pelora::qt::QtBeeper beeper;
    pelora::qt::QtMessageBoxes messages;
    pelora::qt::QtClipboard clipboard;
    pelora::platform::SystemClock clock;
    pelora::platform::RunningProgramLocation location;

    pelora::Program program(
        {*scheduler, *files, screen, beeper, messages, clipboard, clock, location});
    pelora::qt::Binding binding(program, [] { QCoreApplication::exit(0); });
    program.start();
    if (program.ended()) return 0;
    return QApplication::exec();
}
