// Pelora: a viewer for plain-text and log files.
#if defined(__linux__)
#include <dirent.h>
#endif

#include <QApplication>
#include <QStyleFactory>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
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

// False when the text could not be written whole (a full device, a closed pipe). What goes to
// standard error may name files, so no control character in it reaches the terminal.
bool print(std::FILE* to, const QString& text) {
#ifdef _WIN32
    // A window program has no console of its own: what it prints goes to the command prompt it
    // was started from, if any; with none there is nowhere to write, which is no failure.
    static const bool attached = [] {
        if (::GetStdHandle(STD_OUTPUT_HANDLE) != nullptr) return true;
        if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return false;
        return std::freopen("CONOUT$", "w", stdout) != nullptr &&
               std::freopen("CONOUT$", "w", stderr) != nullptr;
    }();
    if (!attached) return true;
#endif
    const QByteArray bytes = (to == stderr ? pelora::terminalSafe(text) : text).toUtf8();
    const auto size = static_cast<std::size_t>(bytes.size());
    const bool written = std::fwrite(bytes.constData(), 1, size, to) == size;
    return std::fflush(to) == 0 && written && !std::ferror(to);
}

// --help and --version: their text, or exit status 1 and why when it could not be written.
int printOut(const QString& text) {
    if (print(stdout, text)) return 0;
    const int error = errno;
    print(stderr, QStringLiteral("pelora: 標準出力に書き込めません / cannot write to standard "
                                 "output: %1\n")
                      .arg(QString::fromLocal8Bit(std::strerror(error))));
    return 1;
}

// Whether this many threads can run at once besides this one, asked before Qt starts any: its
// X connection's reader, its D-Bus connection (which the accessibility check waits on for ever
// when its thread was refused) and at least one drawing thread. They are waited for until the
// system has counted them gone, so the threads Qt starts next find the same room.
bool threadsCanStart(int count) {
    const auto running = [] {
        int n = 0;
#if defined(__linux__)
        if (DIR* d = ::opendir("/proc/self/task")) {
            while (const dirent* e = ::readdir(d))
                if (e->d_name[0] != '.') ++n;
            ::closedir(d);
        }
#endif
        return n;
    };
    const int before = running();
    std::vector<std::thread> threads;
    // Not std::latch: where there is no futex (mingw-w64's libstdc++) its wait can miss the last
    // arrival and hang the start for ever.
    std::mutex mutex;
    std::condition_variable arrived;
    int missing = count;
    const auto arrive = [&](int n) {
        std::unique_lock lock(mutex);
        missing -= n;
        if (missing <= 0) {
            arrived.notify_all();
        } else {
            arrived.wait(lock, [&] { return missing <= 0; });
        }
    };
    bool started = true;
    try {
        for (int i = 0; i < count; ++i) threads.emplace_back([&arrive] { arrive(1); });
    } catch (const std::system_error&) {
        started = false;
        const int notStarted = count - static_cast<int>(threads.size());
        std::lock_guard lock(mutex);
        missing -= notStarted;
        if (missing <= 0) arrived.notify_all();
    }
    for (std::thread& t : threads) t.join();
    // A thread joined may still count against a thread limit for a moment.
    for (int i = 0; i < 1000 && running() > before; ++i) std::this_thread::yield();
    return started;
}

}  // namespace

int main(int argc, char** argv) {
    // A failure nothing can handle, from here on (an allocation refused while Qt builds its
    // windows under a tight limit), ends the program with its message and status 1.
    std::set_terminate(pelora::qt::endForFailure);
    pelora::qt::limitMallocArenas();
    // The command line is read before anything of Qt's GUI exists, so --help, --version and a
    // wrong option need no display.
    const pelora::CommandLine command = pelora::parseCommandLine(programArguments(argc, argv));
    switch (command.action) {
        case pelora::CommandLine::Action::Help:
            return printOut(pelora::usageText());
        case pelora::CommandLine::Action::Version:
            return printOut(pelora::versionText() + u'\n');
        case pelora::CommandLine::Action::BadUsage:
            print(stderr, command.note + u'\n' + pelora::usageText());
            return 2;
        case pelora::CommandLine::Action::Run:
            break;
    }
    if (!command.note.isEmpty()) print(stderr, command.note + u'\n');
    // Before Qt's GUI: without a display it would abort with its own English message.
    const QString noDisplay = pelora::missingDisplayNote(qEnvironmentVariable("QT_QPA_PLATFORM"),
                                                         qEnvironmentVariable("DISPLAY"),
                                                         qEnvironmentVariable("WAYLAND_DISPLAY"));
    if (!noDisplay.isEmpty()) {
        print(stderr, noDisplay);
        return 1;
    }

    if (!threadsCanStart(3)) {
        print(stderr, QStringLiteral("pelora: no thread can be started to draw the window\n"));
        return 1;
    }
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
