#pragma once

// The lines of a text that hold a match, found in the background: the filter of the find bar. A
// new start (the query changed) stops the one running at once. The first lines found are reported
// as soon as they are, so the first screen shows before the whole text has been read; then the
// rest, read on several threads, in file order. A text that grew has its new lines filtered too.
// Each line found costs one number (8 bytes), and its text in the shown lines' text, which is made
// on the worker thread too, so that the window never waits for it.
// Qt Core only.

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "find/search.h"
#include "platform/text/text.h"

namespace pelora::find {

class LineFilter : public QObject {
    Q_OBJECT
  public:
    // The lines reported before the rest: more than a screen holds.
    static constexpr qsizetype kFirstLines = 256;

    explicit LineFilter(QObject* parent = nullptr);
    ~LineFilter() override;

    // Filters the text by the query, stopping the filter in progress; the lines found so far are
    // forgotten.
    void start(const text::Text& text, const Query& query);
    void cancel();
    // The text grew at its end: its new lines, and the old last one (which may have grown into a
    // match), are filtered too.
    void textAppended(const text::Text& grown);

    // The numbers of the lines found, in the text, in order.
    const std::vector<qsizetype>& lines() const { return lines_; }
    // Their text, as shownText() gives it, made on the worker thread with them.
    const text::Text& shown() const { return shown_; }
    bool busy() const { return busy_; }
    // The expression ran into the engine's limits: the lines found stop there.
    bool ranAway() const { return ranAway_; }

    // The lines' text, each but the last followed by its own line end, as copying takes it.
    static QString shownText(const text::Text& text, const std::vector<qsizetype>& lines,
                             qsizetype first, qsizetype count, const std::stop_token& stop = {});

  signals:
    // More lines were found (at the end of lines()).
    void found();
    // Every line of the text was filtered, or the expression ran away.
    void finished();

  private:
    // Filters the lines from fromLine on; kept: the lines found before it.
    void run(quint64 job, text::Text text, Query query, qsizetype fromLine,
             std::vector<qsizetype> kept);
    void post(quint64 job, std::vector<qsizetype> lines, std::optional<text::Text> shown, bool last,
              bool ranAway);

    std::jthread worker_;
    quint64 job_ = 0;
    bool busy_ = false;
    bool ranAway_ = false;
    text::Text text_;
    Query query_;
    std::vector<qsizetype> lines_;
    text::Text shown_;
};

}  // namespace pelora::find
