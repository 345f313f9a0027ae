#include "find/match_counter.h"

#include <QMetaObject>
#include <exception>
#include <optional>
#include <system_error>

namespace pelora::find {

MatchCounter::MatchCounter(QObject* parent) : QObject(parent) {}

MatchCounter::~MatchCounter() { cancel(); }

quint64 MatchCounter::start(std::shared_ptr<const Haystack> text, const Query& query,
                            qsizetype at) {
    cancel();
    const quint64 job = ++job_;
    busy_ = true;
    auto count = [this, job, text = std::move(text), query, at](std::stop_token stop) {
        std::optional<qint64> before, after;
        try {
            before = countIn(*text, query, 0, at, stop);
            after = before ? countIn(*text, query, at, text->size(), stop) : std::nullopt;
        } catch (const RunawayMatch&) {
            QMetaObject::invokeMethod(
                this,
                [this, job] {
                    if (job != job_) return;
                    busy_ = false;
                    emit ranAway(job);
                },
                Qt::QueuedConnection);
            return;
        } catch (const std::exception&) {
            // Out of memory or threads: no total, as when the count is cancelled.
            QMetaObject::invokeMethod(
                this,
                [this, job] {
                    if (job != job_) return;
                    busy_ = false;
                    emit gaveUp(job);
                },
                Qt::QueuedConnection);
            return;
        }
        if (!after) return;
        const qint64 b = *before, total = *before + *after;
        // Delivered on the owner's thread; dropped if the counter is gone or has moved on.
        QMetaObject::invokeMethod(
            this,
            [this, job, total, b] {
                if (job != job_) return;
                busy_ = false;
                emit counted(job, total, b);
            },
            Qt::QueuedConnection);
    };
    try {
        worker_ = std::jthread(std::move(count));
    } catch (const std::system_error&) {
        // No thread to count on: the total is not shown. Told once the caller has the job's id.
        QMetaObject::invokeMethod(
            this,
            [this, job] {
                if (job != job_) return;
                busy_ = false;
                emit gaveUp(job);
            },
            Qt::QueuedConnection);
    }
    return job;
}

void MatchCounter::cancel() {
    ++job_;
    busy_ = false;
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
}

}  // namespace pelora::find
