// Opens FILE through the program's own open command with the real text area under the offscreen
// platform, waits for the first painted screen, prints timings and the peak memory, and exits.
// With --actions it then times what a person does next on the text (each until the window has
// painted again) and prints a second line.
#include "pelora_assets.h"

#include "shell/form1.h"
#include "shell/platform/fs/file_system.h"
#include "shell/program.h"
#include "shell/qt/binding.h"
#include "shell/qt/services.h"
#include "shell/qt/textview/text_view.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTextStream>

#include <cstdio>
#include <string>

namespace {

long peakKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:")) return l.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted = true;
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
    const bool actions = argc >= 3 && std::string(argv[1]) == "--actions";
    if (actions) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s [--actions] FILE\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    peloraInitAssets();
    auto scheduler = pelora::tk::makeEventLoopScheduler();
    auto files = pelora::platform::makeRealFileSystem();
    pelora::qt::QtScreen screen;
    pelora::qt::QtBeeper beeper;
    SilentBoxes messages;
    pelora::qt::QtClipboard clipboard;
    pelora::platform::SystemClock clock;
    pelora::platform::RunningProgramLocation location;
    pelora::Program program({*scheduler, *files, screen, beeper, messages, clipboard, clock, location});
    pelora::qt::Binding binding(program);
    pelora::Form1& f = program.form1();
    f.show();
    QCoreApplication::processEvents();
    auto* view = binding.widgetOf(f)->findChild<pelora::qt::TextView*>(QStringLiteral("RichTB"));
    PaintWatch watch;
    view->viewport()->installEventFilter(&watch);
    const long emptyKb = peakKb();

    QElapsedTimer t;
    t.start();
    program.module().CurrentPath = QString::fromLocal8Bit(argv[1]);
    program.module().OpenSelectedFile();
    const qint64 loaded = t.nsecsElapsed();
    watch.painted = false;
    view->viewport()->repaint();
    const qint64 painted = t.nsecsElapsed();
    const bool ok = f.La5_Load.caption() == QStringLiteral("OK !") && watch.painted;
    std::printf("status=%s chars=%lld load_ms=%.1f first_paint_ms=%.1f peak_kb=%ld empty_window_peak_kb=%ld\n",
                ok ? "ok" : "failed", static_cast<long long>(f.RichTB.text().size()), loaded / 1e6,
                painted / 1e6, peakKb(), emptyKb);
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
        const double copy = timed(vp, [&] { press(view, Qt::Key_C, Qt::ControlModifier); });
        std::printf("ctrl_end_ms=%.1f ctrl_home_ms=%.1f page_down_ms=%.1f select_all_ms=%.1f wrap_on_ms=%.1f "
                    "wrapped_ctrl_end_ms=%.1f wrap_off_ms=%.1f select_all_copy_ms=%.1f copied=%lld\n",
                    ctrlEnd, ctrlHome, pageDown, selectAll, wrapOn, wrappedEnd, wrapOff, selectAll + copy,
                    static_cast<long long>(QApplication::clipboard()->text().size()));
        std::fflush(stdout);
    }
    // Leave at once, as a person's exit would: the measured part is the open.
    std::_Exit(ok ? 0 : 1);
}
