// Manual benchmark of the text view on a 100 MB log and on a 100 MB text without line breaks,
// and a demo picture. Not a test: run it by hand.
//
//   textview-bench [log|binary]     timings (both halves by default)
//   textview-bench --demo out.png   render a sample and save it

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "platform/text/text_model.h"
#include "qt/textview/text_view.h"

using pelora::qt::TextView;

namespace {

// A list rather than one name, so that Qt can go on to the next family where an earlier one is not
// installed.
const QStringList kFamilies{QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"),
                            QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace")};

// A log of about `bytes` bytes as CP932 would store it (one byte per ASCII character, two per
// Japanese one), with CR LF breaks, tabs, and now and then a long line.
QString makeLog(qint64 bytes) {
    // The mix is chosen to vary cell widths within a line: full-width, half-width katakana, ASCII,
    // and a tab whose width depends on the column it starts at.
    const QString words[] = {QStringLiteral("処理を開始しました"),
                             QStringLiteral("接続"),
                             QStringLiteral("ユーザー"),
                             QStringLiteral("ﾃﾞｰﾀ"),
                             QStringLiteral("request"),
                             QStringLiteral("id="),
                             QStringLiteral("status=OK"),
                             QStringLiteral("path=/var/log/app"),
                             QStringLiteral("警告：応答がありません"),
                             QStringLiteral("\t"),
                             QStringLiteral("value=")};
    // A fixed seed, with plain % instead of a library distribution, gives the same text on each
    // run, so timings from different runs compare like with like.
    std::mt19937 rng(42);
    QString s;
    // One reservation is nearly enough: a UTF-16 unit counts for at least one byte in `used`, so
    // only the last line can go past it.
    s.reserve(bytes);
    qint64 used = 0;
    qint64 n = 0;
    while (used < bytes) {
        // The line number drives the clock: n = 3725 gives 12:02:05.725, from 3725 / 60 % 60 = 2,
        // 3725 % 60 = 5 and 3725 % 1000 = 725.
        QString line = QStringLiteral("2024-05-01 12:%1:%2.%3 [INFO ] ")
                           .arg(n / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(n % 60, 2, 10, QLatin1Char('0'))
                           .arg(n % 1000, 3, 10, QLatin1Char('0'));
        // About one line in 50 gets 200 parts; the others get 3 to 10, since rng() % 8 is 0 to 7.
        const int parts = (rng() % 50 == 0) ? 200 : int(3 + rng() % 8);
        for (int k = 0; k < parts; ++k) {
            line += words[rng() % std::size(words)];
            line += QString::number(rng() % 100000);
            line += QLatin1Char(' ');
        }
        line += QStringLiteral("\r\n");
        for (QChar c : line)
            used +=
                (c.unicode() < 0x80 || (c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F)) ? 1 : 2;
        s += line;
        ++n;
    }
    return s;
}

// `units` characters of what a binary file decodes to: no line breaks, NULs, controls,
// half-width katakana and kanji.
QString makeBinary(qsizetype units) {
    std::mt19937 rng(7);
    // Left unfilled to save a pass over the buffer; the loop below must therefore write each unit.
    QString s(units, Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(s.data());
    for (qsizetype i = 0; i < units; ++i) {
        // One draw picks the class of character. Values for LF and CR turn into NUL, which keeps
        // the text a single line. Values 0xE0 to 0xFF give 0xDCE0 to 0xDCFF, low surrogates; no
        // branch yields a high surrogate, so they stay unpaired and each unit is one character.
        const unsigned r = rng() % 256;
        char16_t c;
        if (r == 0x0A || r == 0x0D)
            c = 0;
        else if (r < 0x80)
            c = char16_t(r);
        else if (r < 0xA1)
            c = char16_t(0x4E00 + rng() % 0x5000);
        else if (r < 0xE0)
            c = char16_t(0xFF61 + (r - 0xA1) % 0x3F);
        else
            c = char16_t(0xDC80 + r - 0x80);  // an undecodable byte
        d[i] = c;
    }
    return s;
}

// sendEvent delivers directly and returns once the widget has handled the key, so the work falls
// inside the timed operation, and the event can live on the stack.
void send(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
}

struct Bench {
    TextView& view;
    // Runs op `repeat` times, which must be at least 1, and prints the median and the slowest run.
    // With an even count the median is the upper of the two middle values: index 3 of 6.
    double time(const char* what, const std::function<void()>& op, int repeat = 5) {
        std::vector<double> ms;
        for (int i = 0; i < repeat; ++i) {
            QElapsedTimer t;
            t.start();
            op();
            // repaint() draws before it returns, where update() would only queue the drawing and
            // leave it out of the time. It draws nothing on a hidden widget, so the view must be
            // shown first.
            view.viewport()->repaint();
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::sort(ms.begin(), ms.end());
        std::printf("  %-46s median %8.2f ms   max %8.2f ms\n", what, ms[ms.size() / 2], ms.back());
        return ms[ms.size() / 2];
    }
};

// The steps share one view and run in order, each starting from the state the one before it left.
// Steps that need a known start set it inside the timed operation, so that reset is part of their
// figure.
void runOn(TextView& view, const QString& text, const char* name, double margin) {
    std::printf("%s (%lld UTF-16 units), margin %.1f twips:\n", name, (long long)text.size(),
                margin);
    Bench b{view};
    view.setRightMargin(margin);
    b.time(
        "setText + first paint", [&] { view.setText(text); }, 3);
    // Going to the top first makes each repeat cover the whole distance; otherwise the second
    // Ctrl+End would start at the end already.
    b.time("Ctrl+End + paint", [&] {
        send(&view, Qt::Key_Home, Qt::ControlModifier);
        send(&view, Qt::Key_End, Qt::ControlModifier);
    });
    b.time("Page Down from the top + paint", [&] {
        send(&view, Qt::Key_Home, Qt::ControlModifier);
        send(&view, Qt::Key_PageDown);
    });
    b.time("scroll bar to the middle + paint", [&] {
        view.verticalScrollBar()->setValue(0);
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    });
    // No reset here: the repeats are successive Page Downs, going on from wherever the earlier
    // steps left the view.
    b.time("Page Down in the middle + paint", [&] { send(&view, Qt::Key_PageDown); });
    // Dropping the selection first makes each repeat select the whole text anew instead of finding
    // it selected.
    b.time("Ctrl+A (select all) + paint", [&] {
        view.setSelection(0, 0);
        send(&view, Qt::Key_A, Qt::ControlModifier);
    });
    b.time("Shift+Ctrl+End from the top + paint", [&] {
        send(&view, Qt::Key_Home, Qt::ControlModifier);
        view.setSelection(0, 0);
        send(&view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    });
    b.time("End (horizontal end) + paint", [&] {
        send(&view, Qt::Key_Home);
        send(&view, Qt::Key_End);
    });
    // Each run switches to the other margin, so none of them sets the value already in force.
    b.time(
        "toggle margin 40320 <-> 10005.2 + paint",
        [&] { view.setRightMargin(view.rightMargin() == 40320 ? 10005.2 : 40320); }, 6);
    // Not a timing: the last character can be brought on screen.
    view.setRightMargin(margin);
    // The toggling and the earlier steps moved things about, so the check starts again from the
    // top with nothing selected.
    send(&view, Qt::Key_Home, Qt::ControlModifier);
    view.setSelection(0, 0);
    send(&view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    QAccessibleTextInterface* t = QAccessible::queryAccessibleInterface(&view)->textInterface();
    qsizetype lastChar = text.size() - 1;
    while (lastChar > 0 && (text[lastChar] == u'\n' || text[lastChar] == u'\r')) --lastChar;
    // The log ends in CR LF, so the search above steps back two units to a character that has a
    // visible place.
    const QRect last = t->characterRect(int(lastChar));
    // characterRect answers in screen coordinates, so the viewport's rectangle is mapped to the
    // screen before the two are compared.
    const QRect inside(view.viewport()->mapToGlobal(QPoint(0, 0)), view.viewport()->size());
    // Only the vertical extent counts here; the printed line reports separately whether the
    // character also fits across. An empty rectangle counts as not shown.
    const bool rowShown =
        !last.isEmpty() && last.top() >= inside.top() && last.bottom() <= inside.bottom();
    std::printf(
        "  after Shift+Ctrl+End: last character's row on screen: %s, the character itself: %s"
        " (horizontal bar range %d)\n",
        rowShown ? "yes" : "NO", inside.contains(last) ? "yes" : "no, beyond the right edge",
        view.horizontalScrollBar()->maximum());
}

// Renders one small sample with the special cases together: control characters, tabs, mixed
// widths, a surrogate pair, a long line and a selection. Returns the process exit code, 1 if the
// picture could not be saved.
int demo(const QString& path) {
    TextView view;
    QFont f;
    f.setFamilies(kFamilies);
    view.setFont(f);
    view.setPointSize(12);
    view.setRightMargin(10005.2);
    view.resize(720, 300);
    QString text = QStringLiteral(
        "2024-05-01 12:00:00 [INFO ] 処理を開始しました。ｶﾀｶﾅ と ASCII\r\n"
        "col\ttab\tstops\tat 8\r\n"
        "NUL:");
    text += QChar(0);
    text += QStringLiteral(" ESC:");
    text += QChar(0x1B);
    text += QStringLiteral(" DEL:");
    text += QChar(0x7F);
    text += QStringLiteral(" 全角ＡＢＣ　記号○×※ 😀\n");
    // Six copies without a break between them form one long line, to show wrapping.
    for (int i = 0; i < 6; ++i)
        text += QStringLiteral("長い行は折り返されます long line wraps by cells %1 ").arg(i);
    text += QStringLiteral("\r\n最後の行");
    view.setText(text);
    view.setSelection(text.indexOf(QStringLiteral("tab")), 20);
    view.show();
    // Lets the pending show and layout events run before the picture is taken.
    QApplication::processEvents();
    const bool ok = view.grab().save(path);
    std::printf("%s %s\n", ok ? "saved" : "could not save", qPrintable(path));
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication is built, as its constructor loads the platform plugin. A
    // value already set by the caller wins, so the benchmark can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("--demo")) return demo(args[2]);

    // Optional argument: "log" or "binary" runs only that half.
    const QString only = args.size() >= 2 ? args[1] : QString();
    TextView view;
    QFont f;
    f.setFamilies(kFamilies);
    view.setFont(f);
    view.setPointSize(12);
    view.resize(1280, 800);
    view.show();
    QApplication::processEvents();

    if (only.isEmpty() || only == QLatin1String("log")) {
        const QString log = makeLog(qint64(100) << 20);
        QElapsedTimer t;
        t.start();
        // Times building the text model without any widget, as a baseline for the "setText + first
        // paint" figure.
        const auto index = pelora::text::TextModel::fromString(log);
        std::printf("line index alone: %lld lines in %.2f ms\n", (long long)index->lineCount(),
                    double(t.nsecsElapsed()) / 1e6);
        // The same log at two margins, since the wrap width changes how many rows a long line
        // makes.
        runOn(view, log, "100 MB log", 40320);
        runOn(view, log, "100 MB log", 10005.2);
    }
    if (only.isEmpty() || only == QLatin1String("binary")) {
        const QString binary = makeBinary(qsizetype(100) << 20);
        runOn(view, binary, "100 MB without line breaks", 40320);
        runOn(view, binary, "100 MB without line breaks", 0);
    }
    return 0;
}
