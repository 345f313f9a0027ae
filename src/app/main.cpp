// Pelora: a viewer for plain-text and log files.
#include <QApplication>
#include <QStyleFactory>
#include <cstdio>
#include <cstring>

#include "app/desktop.h"
#include "app/pelora.h"
#include "pelora_assets.h"
#include "platform/files/file_system.h"
#include "qt/application.h"
#include "qt/binding.h"
#include "qt/paint_threads.h"
#include "qt/services.h"
#include "shell/command_line.h"

namespace {

void print(std::FILE* to, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), to);
    std::fflush(to);
}

}  // namespace

int main(int argc, char** argv) {
    // The command line is read before anything of Qt's GUI exists, so --help, --version and a
    // wrong option need no display. Arguments keep their bytes: a name need not be UTF-8.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << pelora::platform::decodeFileName(argv[i], std::strlen(argv[i]));
    const pelora::CommandLine command = pelora::parseCommandLine(arguments);
    switch (command.action) {
        case pelora::CommandLine::Action::Help:
            print(stdout, pelora::usageText());
            return 0;
        case pelora::CommandLine::Action::Version:
            print(stdout, pelora::versionText() + u'\n');
            return 0;
        case pelora::CommandLine::Action::BadUsage:
            print(stderr, command.note + u'\n' + pelora::usageText());
            return 2;
        case pelora::CommandLine::Action::Run:
            break;
    }
    if (!command.note.isEmpty()) print(stderr, command.note + u'\n');

    // With no session bus, Qt's accessibility bridge has D-Bus fork and run dbus-launch to start
    // one: a program the viewer has no business starting, whose daemon stays behind. No screen
    // reader could be reached without that bus anyway.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    // Qt sees only the program's name: the arguments are ours, and a file named like one of
    // Qt's own options (after "--") must not be taken as one.
    int qtArgc = 1;
    pelora::qt::Application app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelora"));
    QApplication::setApplicationVersion(pelora::programVersion());
    QApplication::setDesktopFileName(QStringLiteral("pelora"));
    if (QStyle* s = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(s);
    peloraInitAssets();

    pelora::DesktopServices desktop;
    pelora::Pelora program(desktop.services());
    pelora::qt::Binding binding(program, [] { QCoreApplication::exit(0); });
    if (command.path) program.openAtStart(*command.path, command.encoding);
    program.start();
    if (program.ended()) return 0;
    // Nothing is painted before the event loop runs; without a single drawing thread the first
    // large paint would wait for ever.
    if (pelora::qt::startPaintThreads() == 0) {
        print(stderr, QStringLiteral("pelora: no thread can be started to draw the window\n"));
        return 1;
    }
    return QApplication::exec();
}
