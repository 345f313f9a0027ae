// Follows FILE while another process appends to it: opens FILE through the program's own open
// command with the real text area under the offscreen platform, goes to its end, presses F, then
// a child process appends MB megabytes of log lines once a second, COUNT times. Prints, per append,
// the delay from the write to the text area holding it, and over the whole run the viewer's CPU
// share of one core, how much its memory grew against the bytes appended, and the longest the
// window went without answering (between two ticks of a 5 ms timer).
// Usage: pelora-bench-follow FILE [COUNT=10] [MB=1]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/desktop.h"
#include "app/pelora.h"
#include "pelora_assets.h"
#include "platform/files/file_system.h"
#include "qt/binding.h"
#include "qt/services.h"
#include "qt/textview/text_view.h"
#include "shell/form1.h"

namespace {

double nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

long statusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith(key))
            return l.mid(int(std::strlen(key))).trimmed().split(' ').front().toLong();
    return -1;
}

class SilentBoxes final : public pelora::platform::MessageBoxes {
  public:
    int show(const QString&, int, const QString&) override { return 1; }
};

// ASCII log lines, so that bytes and characters agree.
std::string chunk(int index, std::size_t bytes) {
    std::string out;
    out.reserve(bytes);
    for (int line = 0; out.size() < bytes; ++line) {
        char buf[128];
        std::snprintf(buf, sizeof buf,
                      "2024/01/05 15:07:09 append %04d line %06d: request served in 12 ms\r\n",
                      index, line);
        out += buf;
    }
    out.resize(bytes - 2);
    out += "\r\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [COUNT] [MB]\n", argv[0]);
        return 2;
    }
    const int count = argc > 2 ? std::atoi(argv[2]) : 10;
    const std::size_t bytes = std::size_t(argc > 3 ? std::atof(argv[3]) * 1e6 : 1e6);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    peloraInitAssets();
    pelora::DesktopServices desktop;
    SilentBoxes messages;
    pelora::Pelora program(desktop.services(nullptr, &messages));
    pelora::qt::Binding binding(program);
    pelora::Form1& f = program.form1();
    f.show();
    QCoreApplication::processEvents();
    auto* view = binding.widgetOf(f)->findChild<pelora::qt::TextView*>(QStringLiteral("RichTB"));

    program.module().CurrentPath = QString::fromLocal8Bit(argv[1]);
    program.module().OpenSelectedFile();
    if (f.La5_Load.caption() != QStringLiteral("OK !")) {
        std::printf("status=failed (the open)\n");
        return 1;
    }
    view->setFocus();
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(view, &end);
    QKeyEvent fKey(QEvent::KeyPress, Qt::Key_F, Qt::NoModifier, QStringLiteral("f"));
    QApplication::sendEvent(view, &fKey);
    if (program.follow().state() != pelora::Follow::State::On) {
        std::printf("status=failed (following did not start)\n");
        return 1;
    }
    QCoreApplication::processEvents();

    // The appender: one write of `bytes` a second, each write's time sent back through a pipe.
    int times[2];
    if (pipe(times) != 0) return 1;
    const qsizetype start = f.RichTB.text().size();
    const long rssBefore = statusKb("VmRSS:");
    const double t0 = nowMs() + 200;
    const pid_t child = fork();
    if (child == 0) {
        ::close(times[0]);
        const int fd = ::open(argv[1], O_WRONLY | O_APPEND | O_CLOEXEC);
        for (int i = 0; i < count && fd >= 0; ++i) {
            const std::string data = chunk(i, bytes);
            const double due = t0 + 1000.0 * i;
            while (nowMs() < due) ::usleep(1000);
            const double at = nowMs();
            if (::write(fd, data.data(), data.size()) != ssize_t(data.size())) break;
            if (::write(times[1], &at, sizeof at) != sizeof at) break;
        }
        std::_Exit(0);
    }
    ::close(times[1]);
    ::fcntl(times[0], F_SETFL, O_NONBLOCK);

    std::vector<double> written, shown;
    const double cpu0 = cpuMs(), wall0 = nowMs();
    // The probe: a look at the model's text every 5 ms (its own cost is in the CPU figure).
    // The longest time between two of its ticks is the longest the window went unanswered.
    QTimer probe;
    probe.setInterval(5);
    double lastTick = nowMs(), longestGap = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double tick = nowMs();
        longestGap = std::max(longestGap, tick - lastTick);
        lastTick = tick;
        double at;
        while (::read(times[0], &at, sizeof at) == sizeof at) written.push_back(at);
        const qsizetype have = f.RichTB.text().size() - start;
        while (shown.size() < written.size() && have >= qsizetype(bytes * (shown.size() + 1)))
            shown.push_back(nowMs());
        if (int(shown.size()) == count || nowMs() - wall0 > 1000.0 * count + 5000)
            QCoreApplication::quit();
    });
    probe.start();
    QApplication::exec();
    const double cpu = cpuMs() - cpu0, wall = nowMs() - wall0;
    const long rssAfter = statusKb("VmRSS:");
    waitpid(child, nullptr, 0);

    std::vector<double> delays;
    for (std::size_t i = 0; i < shown.size(); ++i) delays.push_back(shown[i] - written[i]);
    for (std::size_t i = 0; i < delays.size(); ++i)
        std::printf("append %zu: shown after %.1f ms\n", i + 1, delays[i]);
    std::sort(delays.begin(), delays.end());
    const bool ok =
        int(delays.size()) == count && program.follow().state() == pelora::Follow::State::On;
    std::printf(
        "status=%s appends=%zu delay_median_ms=%.1f delay_max_ms=%.1f cpu_percent=%.2f "
        "rss_growth_kb=%ld appended_kb=%zu chars=%lld longest_stall_ms=%.1f\n",
        ok ? "ok" : "failed", delays.size(), delays.empty() ? 0.0 : delays[delays.size() / 2],
        delays.empty() ? 0.0 : delays.back(), 100.0 * cpu / wall, rssAfter - rssBefore,
        bytes * std::size_t(count) / 1024, static_cast<long long>(f.RichTB.text().size()),
        longestGap);
    std::fflush(stdout);
    std::_Exit(ok ? 0 : 1);
}
