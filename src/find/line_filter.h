#pragma once

// The lines of a text that hold a match, found in the background: the filter of the find bar. A
// new start (the query changed) stops the one running at once. The first lines found are reported
// as soon as they are, so the first screen shows before the whole text has been read; then the
// rest, read on several threads, in file order. A text that grew has its new lines filtered too,
// and only they. The lines shown are a view of the text's own (text::LineViewBuilder): a line
// found costs a little over 4 bytes, however long it is, and none of its text is copied.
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
#include "platform/text/text_model.h"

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

    // The lines found, one after another, each with its own line end but the last: a view of the
    // text's lines (empty when none was found).
    const text::Text& shown() const { return shown_; }
    qsizetype count() const { return shown_.model() ? shown_.model()->lineCount() : 0; }
    // The number in the text of the i-th line found.
    qsizetype line(qsizetype i) const { return shown_.model()->sourceLine(i); }
    // The numbers of the lines found, in order (a copy).
    std::vector<qsizetype> lines() const;
    bool busy() const { return busy_; }
    // The lines found last were a grown text's new lines, after those shown before, which are
    // still the start of shown() as they were (the last one perhaps longer, the text having
    // grown in it).
    bool appended() const { return appended_; }
    // The expression ran into the engine's limits: the lines found stop there.
    bool ranAway() const { return ranAway_; }

  signals:
    // More lines were found (at the end of lines()).
    void found();
    // Every line of the text was filtered, or the expression ran away.
    void finished();

  private:
    // How a run goes on from the lines the builder holds: from the text's start, after them in a
    // grown text, or after them with the last one filtered again (the text grew in it).
    enum class From { Start, NewLines, LastLineAgain };
    // Filters the lines from fromLine on into the builder.
    void run(quint64 job, text::Text text, Query query, qsizetype fromLine, From from);
    // shown: the lines found so far (nullopt: what is shown stays, the filter having failed);
    // appended: they are those shown before and more after them.
    void post(quint64 job, std::optional<text::Text> shown, bool last, bool ranAway, bool appended);

    std::jthread worker_;
    quint64 job_ = 0;
    bool busy_ = false;
    bool ranAway_ = false;
    bool whole_ = false;
    bool appended_ = false;  // the last run got to the text's end, all it found shown
    text::Text text_;
    Query query_;
    // The lines found, which only the worker touches while it runs; shared with the views.
    std::unique_ptr<text::LineViewBuilder> builder_;
    text::Text shown_;
};

}  // namespace pelora::find
