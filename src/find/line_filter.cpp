#include "find/line_filter.h"

#include <QMetaObject>
#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>

#include "platform/threads/parallel.h"

namespace pelora::find {
namespace {

// Lines are shared out to the threads in parts of about this many units; more than a few threads
// only share the same memory bandwidth.
constexpr qsizetype kUnitsPerPart = qsizetype(4) << 20;
constexpr unsigned kMostThreads = 8;
// The first lines are looked for on one thread in this much of the text at most.
constexpr qsizetype kUnitsAlone = qsizetype(2) << 20;

}  // namespace

LineFilter::LineFilter(QObject* parent) : QObject(parent) {}

LineFilter::~LineFilter() { cancel(); }

void LineFilter::cancel() {
    ++job_;
    busy_ = false;
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
}

void LineFilter::start(const text::Text& text, const Query& query) {
    cancel();
    text_ = text;
    query_ = query;
    lines_.clear();
    shown_ = text::Text();
    ranAway_ = false;
    run(job_, text_, query_, 0, {});
}

void LineFilter::textAppended(const text::Text& grown) {
    const text::TextModel* old = text_.model();
    const qsizetype oldLast = old ? old->lineCount() - 1 : 0;
    const bool wasBusy = busy_;
    cancel();
    text_ = grown;
    if (wasBusy || ranAway_) {
        // The filter had not got to the end: it starts again over the grown text.
        lines_.clear();
        ranAway_ = false;
        run(job_, text_, query_, 0, {});
        return;
    }
    // The old last line may have grown: it is filtered again with the new ones.
    while (!lines_.empty() && lines_.back() >= oldLast) lines_.pop_back();
    run(job_, text_, query_, oldLast, lines_);
}

void LineFilter::run(quint64 job, text::Text text, Query query, qsizetype fromLine,
                     std::vector<qsizetype> kept) {
    busy_ = true;
    auto filter = [this, job, text = std::move(text), query = std::move(query), fromLine,
                   all = std::move(kept)](std::stop_token stop) mutable {
        // Every line found so far, and their text, made here.
        auto shownWith = [&](const std::vector<qsizetype>& more) {
            all.insert(all.end(), more.begin(), more.end());
            const QString units = shownText(text, all, 0, qsizetype(all.size()), stop);
            // Stopped part way, the units are not all there; nobody takes them then.
            return stop.stop_requested() ? text::Text() : text::Text::fromString(units);
        };
        const text::TextModel* m = text.model();
        const qsizetype lineCount = m ? m->lineCount() : 0;
        std::vector<qsizetype> first;
        qsizetype next = fromLine;
        try {
            // The first lines on this thread alone, so that they show at once; where matches are
            // rare, only the start of the text so, the rest on all threads.
            const qsizetype alone =
                m ? std::min(
                        lineCount,
                        m->lineOf(std::min(m->size(), m->lineStart(fromLine) + kUnitsAlone)) + 1)
                  : 0;
            bool full = false;
            next = alone;
            const bool whole = matchingLines(text, query, fromLine, alone, stop, [&](qsizetype l) {
                first.push_back(l);
                full = qsizetype(first.size()) >= kFirstLines;
                if (full) next = l + 1;
                return !full;
            });
            if (!whole) return;
            if (next >= lineCount) {
                auto shown = shownWith(first);
                post(job, std::move(first), std::move(shown), true, false);
                return;
            }
            auto shown = shownWith(first);
            post(job, std::move(first), std::move(shown), false, false);
            first.clear();
            // The rest in parts of whole lines, on several threads, joined in order.
            const qsizetype units = m->size() - m->lineStart(next);
            const unsigned machine =
                std::max(1u, std::min(kMostThreads, platform::hardwareThreads()));
            const std::size_t parts = std::size_t(
                std::clamp<qsizetype>(units / kUnitsPerPart, 1, 4 * qsizetype(machine)));
            std::vector<qsizetype> bounds{next};
            for (std::size_t p = 1; p < parts; ++p) {
                const qsizetype at = m->lineStart(next) + qsizetype(p) * (units / qsizetype(parts));
                bounds.push_back(std::max(bounds.back(), m->lineOf(at)));
            }
            bounds.push_back(lineCount);
            std::vector<std::vector<qsizetype>> found(parts);
            std::vector<char> stopped(parts, 0);
            platform::runChunks(
                parts,
                [&](std::size_t p) {
                    stopped[p] = !matchingLines(text, query, bounds[p], bounds[p + 1], stop,
                                                [&](qsizetype l) {
                                                    found[p].push_back(l);
                                                    return true;
                                                });
                },
                std::min<unsigned>(machine, unsigned(parts)));
            if (std::find(stopped.begin(), stopped.end(), 1) != stopped.end()) return;
            std::vector<qsizetype> rest;
            std::size_t total = 0;
            for (const auto& f : found) total += f.size();
            rest.reserve(total);
            for (const auto& f : found) rest.insert(rest.end(), f.begin(), f.end());
            found.clear();
            if (stop.stop_requested()) return;
            auto shownAll = shownWith(rest);
            post(job, std::move(rest), std::move(shownAll), true, false);
        } catch (const RunawayMatch&) {
            std::optional<text::Text> shown;
            try {
                shown = shownWith(first);
            } catch (const std::exception&) {
            }
            post(job, std::move(first), std::move(shown), true, true);
        } catch (const std::exception&) {
            // No memory or no thread: what was shown stands, and the filter ends there.
            post(job, {}, std::nullopt, true, false);
        }
    };
    try {
        worker_ = std::jthread(std::move(filter));
    } catch (const std::system_error&) {
        post(job, {}, std::nullopt, true, false);
    }
}

void LineFilter::post(quint64 job, std::vector<qsizetype> lines, std::optional<text::Text> shown,
                      bool last, bool ranAway) {
    // Delivered on the owner's thread; dropped if the filter is gone or has moved on.
    QMetaObject::invokeMethod(
        this,
        [this, job, lines = std::move(lines), shown = std::move(shown), last, ranAway]() mutable {
            if (job != job_) return;
            if (shown) {
                lines_.insert(lines_.end(), lines.begin(), lines.end());
                shown_ = std::move(*shown);
            }
            if (last) {
                busy_ = false;
                ranAway_ = ranAway;
            }
            if (!lines.empty()) emit found();
            if (last) emit finished();
        },
        Qt::QueuedConnection);
}

QString LineFilter::shownText(const text::Text& text, const std::vector<qsizetype>& lines,
                              qsizetype first, qsizetype count, const std::stop_token& stop) {
    const text::TextModel* m = text.model();
    if (!m) return {};
    first = std::clamp<qsizetype>(first, 0, qsizetype(lines.size()));
    count = std::clamp<qsizetype>(count, 0, qsizetype(lines.size()) - first);
    // Where each line goes in the result, then the lines decoded straight into it, in parts on
    // several threads.
    std::vector<qsizetype> at(std::size_t(count) + 1, 0);
    auto range = [&](qsizetype i) {
        const qsizetype l = lines[std::size_t(first + i)];
        return std::pair{m->lineStart(l), i + 1 < count ? m->lineNext(l) : m->lineEnd(l)};
    };
    for (qsizetype i = 0; i < count; ++i) {
        const auto [from, to] = range(i);
        at[std::size_t(i) + 1] = at[std::size_t(i)] + (to - from);
    }
    QString out(at.back(), Qt::Uninitialized);
    auto* d = reinterpret_cast<char16_t*>(out.data());
    constexpr qsizetype kLinesPerPart = 4096;
    const std::size_t parts = std::size_t((count + kLinesPerPart - 1) / kLinesPerPart);
    platform::runChunks(
        parts,
        [&](std::size_t p) {
            if (stop.stop_requested()) return;
            const qsizetype lo = qsizetype(p) * kLinesPerPart;
            for (qsizetype i = lo; i < std::min(count, lo + kLinesPerPart); ++i) {
                const auto [from, to] = range(i);
                if (to > from) m->decode(from, to, d + at[std::size_t(i)]);
            }
        },
        std::max(1u, std::min(kMostThreads, platform::hardwareThreads())));
    return out;
}

}  // namespace pelora::find
