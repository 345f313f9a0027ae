#pragma once

// Counts all matches of a query on a worker thread, so that a big file's total never holds up
// typing or scrolling. The worker reads only the Haystack it was given (kept alive by it) and
// reports back on the thread that owns the counter, through the event loop; it touches nothing
// else. A new start, cancel() or the counter's end stops the count in progress.
// Qt Core only.

#include <QObject>
#include <memory>
#include <thread>

#include "find/search.h"

namespace pelora::find {

class MatchCounter : public QObject {
    Q_OBJECT
  public:
    explicit MatchCounter(QObject* parent = nullptr);
    ~MatchCounter() override;

    // Counts the matches of query in text, and of them the ones starting before `at` (so a match
    // starting at `at` is number before + 1). Returns the job's id, given again in counted().
    quint64 start(std::shared_ptr<const Haystack> text, const Query& query, qsizetype at);
    void cancel();
    bool busy() const { return busy_; }

  signals:
    void counted(quint64 job, qint64 total, qint64 before);
    // The count could not be made (no thread, no memory): there is no total for this job.
    void gaveUp(quint64 job);
    // A regular expression ran into the engine's limits: there is no total for this job.
    void ranAway(quint64 job);

  private:
    std::jthread worker_;
    quint64 job_ = 0;
    bool busy_ = false;
};

}  // namespace pelora::find
