// Opens FILE through the program's own open command, then searches its text for QUERY as the find
// bar does: the first match from the start (on the calling thread, as typing does) and the count
// of every match (as the background count does). With --filter, filters it instead as the find
// bar's filter does: the lines holding a match, the first screen of them reported before the rest;
// scan_ms is the scan alone (the lines' numbers, nothing shown), shared out as the filter shares
// it. With --regex the query is a regular expression. With --typing, opens the find bar in the real
// window with Ctrl+F and types QUERY one key at a time, 100 ms apart, reporting the longest time
// the event loop was held from the first key until the count settles (or 5 s after the last key).
// With --filter it also gives the memory the filter took above the open text, per line shown: at
// its peak and once done (Linux: the resident memory, its peak reset as the filter starts).
// --typing with --regex or --filter turns the expression (Alt+R) or the filter (Alt+L) on first,
// and with the filter waits for every line.
// Prints the figures and exits.
// Usage: pelora-bench-find [--exact] [--regex] [--filter] [--typing] FILE QUERY
//        (QUERY in the locale's encoding, UTF-8 here)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/desktop.h"
#include "app/pelora.h"
#include "find/line_filter.h"
#include "find/search.h"
#include "pelora_assets.h"
#include "platform/files/file_system.h"
#include "platform/text/text_model.h"
#include "platform/threads/parallel.h"
#include "qt/application.h"
#include "qt/binding.h"
#include "qt/paint_threads.h"
#include "qt/services.h"
#include "qt/textview/text_view.h"
#include "shell/form1.h"

namespace {

class SilentBoxes final : public pelora::platform::MessageBoxes {
  public:
    int show(const QString&, int, const QString&) override { return 1; }
};

// A figure in kB of /proc/self/status ("VmRSS", "VmHWM"), in bytes; -1 where there is none.
long long statusBytes(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char row[256];
    long long kb = -1;
    const std::size_t n = std::strlen(key);
    while (std::fgets(row, sizeof row, f))
        if (std::strncmp(row, key, n) == 0 && row[n] == ':') kb = std::atoll(row + n + 1);
    std::fclose(f);
    return kb < 0 ? -1 : kb * 1024;
}

// The peak resident memory starts again from what is resident now.
void resetPeak() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

void press(QWidget* w, int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(w, &up);
}

// The real window: Ctrl+F on the text area, then QUERY typed into the focused field a key at a
// time while a 1 ms timer on the same thread measures the longest gap between its ticks.
int typing(const char* file, const QString& queryText, bool regex, bool filter, int argc,
           char** argv) {
    pelora::qt::Application app(argc, argv);
    peloraInitAssets();
    pelora::DesktopServices desktop;
    SilentBoxes messages;
    pelora::Pelora program(desktop.services(nullptr, &messages));
    pelora::qt::Binding binding(program);
    pelora::Form1& f = program.form1();
    if (pelora::qt::startPaintThreads() == 0) {
        std::fprintf(stderr, "no thread can be started to draw the window\n");
        std::_Exit(3);
    }
    f.show();
    QCoreApplication::processEvents();
    auto* view = binding.widgetOf(f)->findChild<pelora::qt::TextView*>(QStringLiteral("RichTB"));
    program.module().CurrentPath = QString::fromLocal8Bit(file);
    program.module().OpenSelectedFile();
    if (f.La5_Load.caption() != QStringLiteral("OK !")) {
        std::printf("status=failed\n");
        std::_Exit(1);
    }
    view->viewport()->repaint();
    view->setFocus();
    QCoreApplication::processEvents();
    press(view, Qt::Key_F, Qt::ControlModifier);
    QCoreApplication::processEvents();
    if (regex && QApplication::focusWidget()) {
        press(QApplication::focusWidget(), Qt::Key_R, Qt::AltModifier);
        QCoreApplication::processEvents();
    }
    if (filter && QApplication::focusWidget()) {
        press(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier);
        QCoreApplication::processEvents();
    }
    auto* count = view->findChild<QLabel*>(QStringLiteral("FindCount"));
    if (!count || !QApplication::focusWidget()) {
        std::printf("status=no_find_bar\n");
        std::_Exit(1);
    }

    QElapsedTimer clock;
    qint64 lastTick = -1, longest = 0, lastKeyAt = -1, settledAt = -1, changedAt = 0;
    QString lastCount;
    int typed = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QTimer keys;
    keys.setTimerType(Qt::PreciseTimer);
    keys.setInterval(100);
    QEventLoop loop;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick >= 0) longest = std::max(longest, now - lastTick);
        lastTick = now;
        if (typed < queryText.size()) return;
        const QString c = count->text();
        if (filter) {
            // The filter shows its first lines, then the rest: settled once the count has stayed
            // the same for 12 s.
            if (c != lastCount) {
                lastCount = c;
                changedAt = now;
            }
            if (!c.isEmpty() && c != QStringLiteral("検索中…") &&
                now - changedAt > 12'000'000'000LL) {
                settledAt = changedAt;
                loop.quit();
            } else if (now - lastKeyAt > 60'000'000'000LL) {
                loop.quit();
            }
        } else if (!c.isEmpty() && c != QStringLiteral("検索中…")) {
            settledAt = now;
            loop.quit();
        } else if (now - lastKeyAt > 5'000'000'000LL) {
            loop.quit();
        }
    });
    const auto typeNext = [&] {
        const QChar c = queryText.at(typed);
        const int key = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : Qt::Key_unknown;
        press(QApplication::focusWidget(), key, Qt::NoModifier, QString(c));
        lastKeyAt = clock.nsecsElapsed();
        if (++typed == queryText.size()) keys.stop();
    };
    QObject::connect(&keys, &QTimer::timeout, typeNext);
    clock.start();
    ticker.start();
    // The first key at once, so the measure runs from it.
    QTimer::singleShot(0, [&] {
        keys.start();
        typeNext();
    });
    loop.exec();
    std::printf("typing_stall_ms=%.1f settled_ms=%.1f count=%s\n", longest / 1e6,
                settledAt >= 0 ? (settledAt - lastKeyAt) / 1e6 : -1.0,
                count->text().toUtf8().constData());
    std::fflush(stdout);
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    bool exact = false, regex = false, filter = false, typingMode = false;
    int arg = 1;
    for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
        if (std::strcmp(argv[arg], "--exact") == 0)
            exact = true;
        else if (std::strcmp(argv[arg], "--regex") == 0)
            regex = true;
        else if (std::strcmp(argv[arg], "--filter") == 0)
            filter = true;
        else if (std::strcmp(argv[arg], "--typing") == 0)
            typingMode = true;
        else
            break;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: %s [--exact] [--regex] [--filter] [--typing] FILE QUERY\n",
                     argv[0]);
        return 2;
    }
    const char* file = argv[arg];
    const QString queryText = QString::fromLocal8Bit(argv[arg + 1]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (typingMode) return typing(file, queryText, regex, filter, argc, argv);
    // The program's own application, so that memory is handed out as in the program.
    pelora::qt::Application app(argc, argv);
    peloraInitAssets();
    pelora::DesktopServices desktop;
    SilentBoxes messages;
    pelora::Pelora program(desktop.services(nullptr, &messages));
    pelora::Form1& f = program.form1();
    program.module().CurrentPath = QString::fromLocal8Bit(file);
    program.module().OpenSelectedFile();
    if (f.La5_Load.caption() != QStringLiteral("OK !")) {
        std::printf("status=failed\n");
        std::_Exit(1);
    }

    const pelora::find::Query query(
        queryText, exact ? pelora::find::CaseMode::Exact : pelora::find::CaseMode::IgnoreLatin,
        regex ? pelora::find::Syntax::Regex : pelora::find::Syntax::Literal);
    if (!query.error().isEmpty()) {
        std::printf("status=invalid error=%s\n", query.error().toLocal8Bit().constData());
        std::_Exit(1);
    }
    if (filter) {
        pelora::find::LineFilter lines;
        QEventLoop loop;
        QElapsedTimer t;
        qint64 firstNs = -1, allNs = -1;
        QObject::connect(&lines, &pelora::find::LineFilter::found, [&] {
            if (firstNs < 0) firstNs = t.nsecsElapsed();
        });
        QObject::connect(&lines, &pelora::find::LineFilter::finished, [&] {
            allNs = t.nsecsElapsed();
            if (firstNs < 0) firstNs = allNs;
            loop.quit();
        });
        resetPeak();
        const long long before = statusBytes("VmRSS");
        t.start();
        lines.start(f.RichTB.text(), query);
        loop.exec();
        const long long peak = statusBytes("VmHWM"), held = statusBytes("VmRSS");
        const long long shown = lines.count();
        std::printf("lines=%lld first_screen_ms=%.1f filter_ms=%.1f%s", shown, firstNs / 1e6,
                    allNs / 1e6, lines.ranAway() ? " ran_away=1" : "");
        if (before >= 0 && peak >= 0 && shown > 0)
            std::printf(" peak_bytes_per_line=%.1f held_bytes_per_line=%.1f",
                        double(peak - before) / double(shown),
                        double(held - before) / double(shown));
        // Then what the find bar does on the lines shown: the count of their matches, and a copy
        // of them all (Ctrl+A, Ctrl+C).
        const pelora::find::TextHaystack shownText(lines.shown());
        t.restart();
        const auto matches = pelora::find::countIn(shownText, query, 0, shownText.size());
        const qint64 countNs = t.nsecsElapsed();
        t.restart();
        const qsizetype copied = lines.shown().toString().size();
        const qint64 copyNs = t.nsecsElapsed();
        std::printf(" shown_matches=%lld shown_count_ms=%.1f copy_all_ms=%.1f units=%lld",
                    static_cast<long long>(matches.value_or(-1)), countNs / 1e6, copyNs / 1e6,
                    static_cast<long long>(copied));
        // The scan alone (the lines' numbers, nothing shown), shared out as the filter shares
        // it: parts of 4 Mi units on up to 8 threads.
        const bool ranAway = lines.ranAway();
        lines.cancel();
        const pelora::text::Text& text = f.RichTB.text();
        const pelora::text::TextModel* m = text.model();
        long long scanned = 0;
        t.restart();
        if (m && !ranAway) {
            const unsigned threads =
                std::max(1u, std::min(8u, pelora::platform::hardwareThreads()));
            const qsizetype parts =
                std::clamp<qsizetype>(m->size() >> 22, 1, 4 * qsizetype(threads));
            std::vector<qsizetype> bounds{0};
            for (qsizetype p = 1; p < parts; ++p)
                bounds.push_back(std::max(bounds.back(), m->lineOf(p * (m->size() / parts))));
            bounds.push_back(m->lineCount());
            std::vector<long long> counts(std::size_t(parts), 0);
            pelora::platform::runChunks(
                std::size_t(parts),
                [&](std::size_t p) {
                    pelora::find::matchingLines(text, query, bounds[p], bounds[p + 1], {},
                                                [&](qsizetype) {
                                                    ++counts[p];
                                                    return true;
                                                });
                },
                std::min<unsigned>(threads, unsigned(parts)));
            for (long long c : counts) scanned += c;
        }
        std::printf(" scan_ms=%.1f\n", t.nsecsElapsed() / 1e6);
        if (!ranAway && scanned != shown) {
            std::printf("status=scan_disagrees scanned=%lld\n", scanned);
            std::_Exit(1);
        }
        std::fflush(stdout);
        std::_Exit(0);
    }

    const pelora::find::TextHaystack text(f.RichTB.text());
    QElapsedTimer t;
    t.start();
    const auto first = pelora::find::findWrapping(text, query, 0, pelora::find::Direction::Forward);
    const qint64 firstNs = t.nsecsElapsed();
    t.restart();
    const auto count = pelora::find::countIn(text, query, 0, text.size());
    const qint64 countNs = t.nsecsElapsed();
    std::printf("matches=%lld search_ms=%.1f first_match_ms=%.1f first_match_at=%lld\n",
                static_cast<long long>(count.value_or(-1)), countNs / 1e6, firstNs / 1e6,
                static_cast<long long>(first ? first->match.start : -1));
    std::fflush(stdout);
    std::_Exit(0);
}
