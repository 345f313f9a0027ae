// The probe of the limit sweep (bench/limits/sweep): the real program's windows under the
// offscreen platform (or the platform QT_QPA_PLATFORM names) open FILE, read it again REOPENS
// times through the font-size options, then select all and copy, and serve the copied text as
// another program's paste asks for it. Prints one line:
//   open=ok reopens=ok,ok,error vm_kb=...,... copy=ok|refused|none serve=ok|refused|none beeps=N
// A step that fails in "エラー" is "error"; the process ends with 0 whatever the steps showed, so
// that only the machinery's own end (a signal, a hang, exit 1 with its message) stands out.
// Usage: pelora-bench-limits [--copy] [--reopens N] FILE
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/desktop.h"
#include "app/pelora.h"
#include "pelora_assets.h"
#include "qt/application.h"
#include "qt/binding.h"
#include "qt/paint_threads.h"
#include "qt/services.h"
#include "qt/textview/text_view.h"
#include "shell/form1.h"

namespace {

long statusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray k(key);
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith(k)) return l.mid(k.size()).trimmed().split(' ').front().toLong();
    return -1;
}

class CountingBeeper final : public pelora::platform::Beeper {
  public:
    int beeps = 0;
    void beep() override { ++beeps; }
};

class SilentBoxes final : public pelora::platform::MessageBoxes {
  public:
    int show(const QString&, int, const QString&) override { return 1; }
};

void press(QWidget* w, int key, Qt::KeyboardModifiers mods) {
    QKeyEvent down(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods);
    QCoreApplication::sendEvent(w, &up);
}

const char* statusOf(const pelora::Form1& f) {
    if (f.La5_Load.caption() == QStringLiteral("OK !")) return "ok";
    if (f.La5_Load.caption() == QStringLiteral("エラー") && f.RichTB.text().isEmpty())
        return "error";
    return "failed";
}

}  // namespace

int main(int argc, char** argv) {
    bool copy = false;
    int reopens = 0;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--copy")
            copy = true;
        else if (a == "--reopens" && i + 1 < argc)
            reopens = std::atoi(argv[++i]);
        else
            path = argv[i];
    }
    if (!path) {
        std::fprintf(stderr, "usage: %s [--copy] [--reopens N] FILE\n", argv[0]);
        return 2;
    }
    std::set_terminate(pelora::qt::endForFailure);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    pelora::qt::Application app(qtArgc, argv);
    peloraInitAssets();
    pelora::DesktopServices desktop;
    CountingBeeper beeper;
    SilentBoxes messages;
    pelora::Pelora program(desktop.services(&beeper, &messages));
    pelora::qt::Binding binding(program);
    pelora::Form1& f = program.form1();
    if (pelora::qt::startPaintThreads() == 0) {
        std::fprintf(stderr, "pelora: no thread can be started to draw the window\n");
        return 1;
    }
    f.show();
    QCoreApplication::processEvents();
    auto* view = binding.widgetOf(f)->findChild<pelora::qt::TextView*>(QStringLiteral("RichTB"));

    program.module().CurrentPath = QString::fromLocal8Bit(path);
    program.module().OpenSelectedFile();
    QCoreApplication::processEvents();
    std::string line = std::string("open=") + statusOf(f);
    std::string vm = std::to_string(statusKb("VmSize:"));
    std::string again;
    for (int i = 0; i < reopens; ++i) {
        // 10 and 11 points in turn: each is a change, so each reads the file again.
        f.Op_Fon(i % 2).userClick();
        QCoreApplication::processEvents();
        again += std::string(again.empty() ? "" : ",") + statusOf(f);
        vm += "," + std::to_string(statusKb("VmSize:"));
    }
    if (reopens > 0) line += " reopens=" + again;
    line += " vm_kb=" + vm;
    if (copy) {
        const int before = beeper.beeps;
        QApplication::clipboard()->clear();
        view->setFocus();
        press(view, Qt::Key_A, Qt::ControlModifier);
        press(view, Qt::Key_C, Qt::ControlModifier);
        QCoreApplication::processEvents();
        const QMimeData* data = QApplication::clipboard()->mimeData();
        const bool copied = data && data->hasText() && f.RichTB.text().size() > 0;
        line += std::string(" copy=") + (copied                  ? "ok"
                                         : beeper.beeps > before ? "refused"
                                                                 : "none");
        if (copied) {
            // What Qt's X11 clipboard asks for when another program pastes.
            const int served = beeper.beeps;
            const QByteArray bytes = data->data(QStringLiteral("text/plain"));
            line += std::string(" serve=") + (!bytes.isEmpty()        ? "ok"
                                              : beeper.beeps > served ? "refused"
                                                                      : "none");
        }
    }
    line += " beeps=" + std::to_string(beeper.beeps);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    std::_Exit(0);
}
