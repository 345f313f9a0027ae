/*
 * Counts a query's matches on a worker thread, one job at a time, and emits the total with the
 * count before a given position.
 */
#include "shell/find/match_counter.h"

#include <QMetaObject>

namespace pelora::find {

MatchCounter::MatchCounter(QObject* parent) : QObject(parent) {}

MatchCounter::~MatchCounter() { cancel(); }

quint64 MatchCounter::start(std::shared_ptr<const Haystack> text, const Query& query, qsizetype at) {
    cancel();
    const quint64 job = ++job_;
    busy_ = true;
    worker_ = std::jthread([this, job, text = std::move(text), query, at](std::stop_token stop) {
        const auto before = countIn(*text, query, 0, at, stop);
        // A stopped first half skips the second, and a stopped job reports nothing.
        const auto after = before ? countIn(*text, query, at, text->size(), stop) : std::nullopt;
        if (!after) return;
        const qint64 b = *before, total = *before + *after;
        // Delivered on the owner's thread; dropped if the counter is gone or has moved on.
        QMetaObject::invokeMethod(this, [this, job, total, b] {
            if (job != job_) return;
            busy_ = false;
            emit counted(job, total, b);
        }, Qt::QueuedConnection);
    });
    return job;
}

void MatchCounter::cancel() {
    // Joining ends the thread but not a result already queued; the new number makes that one
    // stale. The join holds the caller until countIn returns.
    ++job_;
    busy_ = false;
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
}

}  // namespace pelora::find
