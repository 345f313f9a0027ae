// Pelora: a viewer for plain-text and log files.
#include <QApplication>
#include <QStyleFactory>
#include <cstdio>
#include <cstring>
#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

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

// The arguments as the system gives them: bytes on Linux, where a name need not be UTF-8, and
// UTF-16 on Windows, where argv holds only what the ANSI code page can say.
QStringList programArguments(int argc, char** argv) {
    QStringList arguments;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) arguments << QString::fromWCharArray(wide[i]);
        ::LocalFree(wide);
    }
#else
    for (int i = 1; i < argc; ++i)
        arguments << pelora::platform::decodeFileName(argv[i], std::strlen(argv[i]));
#endif
    return arguments;
}

void print(std::FILE* to, const QString& text) {
#ifdef _WIN32
    // A window program has no console of its own: what it prints goes to the command prompt it
    // was started from, if any.
    static const bool attached = [] {
        if (::GetStdHandle(STD_OUTPUT_HANDLE) != nullptr) return true;
        if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return false;
        return std::freopen("CONOUT$", "w", stdout) != nullptr &&
               std::freopen("CONOUT$", "w", stderr) != nullptr;
    }();
    if (!attached) return;
#endif
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), to);
    std::fflush(to);
}

}  // namespace

int main(int argc, char** argv) {
    // The command line is read before anything of Qt's GUI exists, so --help, --version and a
    // wrong option need no display.
    const pelora::CommandLine command = pelora::parseCommandLine(programArguments(argc, argv));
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
    if (command.path) program.openAtStart(*command.path);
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
