// Opens FILE through the program's own open command with the real text area under the offscreen
// platform, waits for the first painted screen, prints timings and the peak memory, and exits.
// Also the probe the limit tests run under address-space, thread and memory limits: it prints
// the status the open ended in (ok: "OK !" and painted; error: "エラー" on light red with the
// text area empty), the beeps heard, and exits 0 for ok, 1 for anything else.
// With --actions it then times what a person does next on the text (each until the window has
// painted again) and prints a second line.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/desktop.h"
#include "app/pelora.h"
#include "pelora_assets.h"
#include "platform/files/file_system.h"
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

long peakKb() { return statusKb("VmHWM:"); }

// Starts the peak over again from what is resident now, so a later peakKb() is one step's own.
bool resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

class CountingBeeper final : public pelora::platform::Beeper {
  public:
    int beeps = 0;
    void beep() override { ++beeps; }
};

// Whether the text area painted, and when it first painted text: the file's first part while it
// is still being read, or else the whole text.
class PaintWatch : public QObject {
  public:
    bool painted = false;
    const pelora::qt::TextView* view = nullptr;
    const QElapsedTimer* clock = nullptr;
    qint64 firstScreen = -1;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Paint) return false;
        painted = true;
        if (firstScreen < 0 && clock && clock->isValid() &&
            (view->isReading() || !view->text().isEmpty()))
            firstScreen = clock->nsecsElapsed();
        return false;
    }
};

class SilentBoxes final : public pelora::platform::MessageBoxes {
  public:
    int show(const QString&, int, const QString&) override { return 1; }
};

}  // namespace

// Milliseconds from the start of act until the text area has painted what it changed.
template <typename Act>
double timed(QWidget* viewport, Act act) {
    QElapsedTimer t;
    t.start();
    act();
    QCoreApplication::processEvents();
    viewport->repaint();
    return double(t.nsecsElapsed()) / 1e6;
}

void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods);
    QCoreApplication::sendEvent(w, &up);
}

int main(int argc, char** argv) {
    // --wait: once the empty window is painted, say "ready" and wait for a line on stdin, so a
    // test can tighten a limit on a running program before the open. --actions: after the open,
    // time the moves a person makes next and print them on a second line.
    const bool wait = argc == 3 && std::string(argv[1]) == "--wait";
    const bool actions = argc == 3 && std::string(argv[1]) == "--actions";
    if (argc < 2 || (argc == 3 && !wait && !actions) || argc > 3) {
        std::fprintf(stderr, "usage: %s [--wait | --actions] FILE\n", argv[0]);
        return 2;
    }
    const char* path = argv[argc - 1];
    qputenv("QT_QPA_PLATFORM", "offscreen");
    pelora::qt::Application app(argc, argv);  // as the program's own
    peloraInitAssets();
    pelora::DesktopServices desktop;
    CountingBeeper beeper;
    SilentBoxes messages;
    pelora::Pelora program(desktop.services(&beeper, &messages));
    pelora::qt::Binding binding(program);
    pelora::Form1& f = program.form1();
    const int paintThreads = pelora::qt::startPaintThreads();
    if (paintThreads == 0) {
        std::fprintf(stderr, "no thread can be started to draw the window\n");
        std::fflush(stderr);
        // At once, as below: not even a leak check's thread can start now.
        std::_Exit(3);
    }
    f.show();
    QCoreApplication::processEvents();
    auto* view = binding.widgetOf(f)->findChild<pelora::qt::TextView*>(QStringLiteral("RichTB"));
    PaintWatch watch;
    watch.view = view;
    view->viewport()->installEventFilter(&watch);
    const long emptyKb = peakKb();
    const long emptyVmKb = statusKb("VmSize:");

    if (wait) {
        std::printf("ready threads=%ld paint_threads=%d\n", statusKb("Threads:"), paintThreads);
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin)) return 2;
    }
    QElapsedTimer t;
    t.start();
    watch.clock = &t;
    program.module().CurrentPath = QString::fromLocal8Bit(path);
    program.module().OpenSelectedFile();
    const qint64 loaded = t.nsecsElapsed();
    watch.painted = false;
    view->viewport()->repaint();
    const qint64 painted = t.nsecsElapsed();
    const qint64 firstScreen = watch.firstScreen >= 0 ? watch.firstScreen : painted;
    const bool ok = f.La5_Load.caption() == QStringLiteral("OK !") && watch.painted;
    const bool error = f.La5_Load.caption() == QStringLiteral("エラー") &&
                       f.La5_Load.backColor() == 0x8080FF && f.RichTB.text().isEmpty() &&
                       view->text().isEmpty();
    std::printf(
        "status=%s beeps=%d chars=%lld load_ms=%.1f first_paint_ms=%.1f first_screen_ms=%.1f "
        "peak_kb=%ld "
        "empty_window_peak_kb=%ld empty_window_vm_kb=%ld\n",
        ok      ? "ok"
        : error ? "error"
                : "failed",
        beeper.beeps, static_cast<long long>(f.RichTB.text().size()), loaded / 1e6, painted / 1e6,
        firstScreen / 1e6, peakKb(), emptyKb, emptyVmKb);
    std::fflush(stdout);
    if (ok && actions) {
        QWidget* vp = view->viewport();
        view->setFocus();
        const double ctrlEnd = timed(vp, [&] { press(view, Qt::Key_End, Qt::ControlModifier); });
        const double ctrlHome = timed(vp, [&] { press(view, Qt::Key_Home, Qt::ControlModifier); });
        const double pageDown = timed(vp, [&] { press(view, Qt::Key_PageDown); });
        const double selectAll = timed(vp, [&] { press(view, Qt::Key_A, Qt::ControlModifier); });
        const double wrapOn = timed(vp, [&] { f.mnuMouse_Return.userPick(); });
        const double wrappedEnd = timed(vp, [&] { press(view, Qt::Key_End, Qt::ControlModifier); });
        const double wrapOff = timed(vp, [&] { f.mnuMouse_Return.userPick(); });
        // The keys above moved the caret, which leaves nothing selected: select all again.
        const long beforeCopyKb = statusKb("VmRSS:");
        const bool peakReset = resetPeak();
        const double copy = timed(vp, [&] {
            press(view, Qt::Key_A, Qt::ControlModifier);
            press(view, Qt::Key_C, Qt::ControlModifier);
        });
        const long copyPeakKb = peakReset ? peakKb() : -1;
        const long long copied = QApplication::clipboard()->text().size();
        // The copy's own peak beyond what was resident before it, in bytes per copied character
        // (the copied text itself, held as UTF-16, is 2).
        const double copyRatio = peakReset && copied > 0
                                     ? double(copyPeakKb - beforeCopyKb) * 1024 / double(copied)
                                     : -1;
        // Ctrl+G to the middle line.
        const double goToLine = timed(vp, [&] {
            press(view, Qt::Key_G, Qt::ControlModifier);
            auto* field = view->findChild<QLineEdit*>(QStringLiteral("GoToLineField"));
            if (!field) return;
            field->setText(QString::number(view->lines().lineCount() / 2));
            press(field, Qt::Key_Return);
        });
        std::printf(
            "ctrl_end_ms=%.1f ctrl_home_ms=%.1f page_down_ms=%.1f select_all_ms=%.1f "
            "wrap_on_ms=%.1f "
            "wrapped_ctrl_end_ms=%.1f wrap_off_ms=%.1f select_all_copy_ms=%.1f goto_line_ms=%.1f "
            "copied=%lld before_copy_kb=%ld copy_peak_kb=%ld copy_extra_bytes_per_char=%.2f\n",
            ctrlEnd, ctrlHome, pageDown, selectAll, wrapOn, wrappedEnd, wrapOff, copy, goToLine,
            copied, beforeCopyKb, copyPeakKb, copyRatio);
        std::fflush(stdout);
    }
    // Leave at once, as a person's exit would: the measured part is the open.
    std::_Exit(ok ? 0 : 1);
}
