// Opens FILE through the program's own open command, then searches its text for QUERY as the find
// bar does: the first match from the start (on the calling thread, as typing does) and the count
// of every match (as the background count does). With --filter, filters it instead as the find
// bar's filter does: the lines holding a match, the first screen of them reported before the rest.
// With --regex the query is a regular expression. Prints the figures and exits.
// Usage: pelora-bench-find [--exact] [--regex] [--filter] FILE QUERY
//        (QUERY in the locale's encoding, UTF-8 here)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <cstdio>
#include <cstring>

#include "app/desktop.h"
#include "app/pelora.h"
#include "find/line_filter.h"
#include "find/search.h"
#include "pelora_assets.h"
#include "platform/files/file_system.h"
#include "qt/services.h"
#include "shell/form1.h"

namespace {

class SilentBoxes final : public pelora::platform::MessageBoxes {
  public:
    int show(const QString&, int, const QString&) override { return 1; }
};

}  // namespace

int main(int argc, char** argv) {
    bool exact = false, regex = false, filter = false;
    int arg = 1;
    for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
        if (std::strcmp(argv[arg], "--exact") == 0)
            exact = true;
        else if (std::strcmp(argv[arg], "--regex") == 0)
            regex = true;
        else if (std::strcmp(argv[arg], "--filter") == 0)
            filter = true;
        else
            break;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: %s [--exact] [--regex] [--filter] FILE QUERY\n", argv[0]);
        return 2;
    }
    const char* file = argv[arg];
    const QString queryText = QString::fromLocal8Bit(argv[arg + 1]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
        t.start();
        lines.start(f.RichTB.text(), query);
        loop.exec();
        std::printf("lines=%lld first_screen_ms=%.1f filter_ms=%.1f%s\n",
                    static_cast<long long>(lines.lines().size()), firstNs / 1e6, allNs / 1e6,
                    lines.ranAway() ? " ran_away=1" : "");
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
