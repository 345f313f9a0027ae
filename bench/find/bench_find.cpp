// Opens FILE through the program's own open command, then searches its text for QUERY as the find
// bar does: the first match from the start (on the calling thread, as typing does) and the count
// of every match (as the background count does). Prints the figures and exits.
// Usage: pelora-bench-find [--exact] FILE QUERY   (QUERY in the locale's encoding, UTF-8 here)
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>

#include "app/desktop.h"
#include "app/pelora.h"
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
    const bool exact = argc > 1 && std::strcmp(argv[1], "--exact") == 0;
    if (argc != (exact ? 4 : 3)) {
        std::fprintf(stderr, "usage: %s [--exact] FILE QUERY\n", argv[0]);
        return 2;
    }
    const char* file = argv[exact ? 2 : 1];
    const QString queryText = QString::fromLocal8Bit(argv[exact ? 3 : 2]);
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

    const pelora::find::TextHaystack text(f.RichTB.text());
    const pelora::find::Query query(
        queryText, exact ? pelora::find::CaseMode::Exact : pelora::find::CaseMode::IgnoreLatin);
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
