#include "find/line_filter.h"

#include <QMetaObject>
#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "platform/threads/parallel.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pelora::find {
namespace {

// Lines are shared out to the threads in parts of about this many units; more than a few threads
// only share the same memory bandwidth.
constexpr qsizetype kUnitsPerPart = qsizetype(4) << 20;
constexpr unsigned kMostThreads = 8;
// The first lines are looked for on one thread in this much of the text at most.
constexpr qsizetype kUnitsAlone = qsizetype(2) << 20;

// The threads' pieces of decoded text, freed, stay in their heaps otherwise: a filter of many
// lines would leave tens of megabytes behind, more than the lines it shows take.
void giveBackFreedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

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

std::vector<qsizetype> LineFilter::lines() const {
    std::vector<qsizetype> out(static_cast<std::size_t>(count()));
    for (qsizetype i = 0; i < count(); ++i) out[std::size_t(i)] = line(i);
    return out;
}

void LineFilter::start(const text::Text& text, const Query& query) {
    cancel();
    text_ = text;
    query_ = query;
    shown_ = text::Text();
    ranAway_ = false;
    whole_ = false;
    builder_.reset();
    if (text_.model()) builder_ = std::make_unique<text::LineViewBuilder>(text_.sharedModel());
    run(job_, text_, query_, 0, From::Start);
}

void LineFilter::textAppended(const text::Text& grown) {
    const bool wasBusy = busy_;
    cancel();
    const text::Text old = text_;
    text_ = grown;
    if (wasBusy || ranAway_ || !whole_ || !builder_ || !old.model() || !grown.model()) {
        // The filter had not got to the end: it starts again over the grown text.
        start(grown, query_);
        return;
    }
    // The lines found stay; the old last line may have grown into a match or out of one, so it
    // is filtered again with the new ones.
    const qsizetype oldLast = old.model()->lineCount() - 1;
    const bool hadLast = builder_->size() > 0 && builder_->line(builder_->size() - 1) == oldLast;
    builder_->sourceGrown(grown.sharedModel());
    whole_ = false;
    run(job_, text_, query_, hadLast ? oldLast + 1 : oldLast,
        hadLast ? From::LastLineAgain : From::NewLines);
}

namespace {

// The lines one thread found in its part, as distances from the part's first line, each with its
// length as the view's builder takes it, found on that thread: 8 bytes a line, in pieces that are
// never copied, handed on and let go one at a time.
class FoundLines {
  public:
    void push(qsizetype distance, text::LineViewBuilder::Length length) {
        if (distance > qsizetype(std::numeric_limits<quint32>::max()))
            throw std::length_error("a part of too many lines");
        if (size_ % kPiece == 0) pieces_.emplace_back(new Entry[kPiece]);
        // A line too long to note is looked up again when it joins.
        const bool fits = length.units < qsizetype(kTooLong >> 2) && length.end < 4;
        pieces_.back()[size_ % kPiece] = {
            quint32(distance), fits ? quint32(length.units << 2 | length.end) : kTooLong};
        ++size_;
    }
    // f(distance, length) for each, in order, each piece freed once read; a length of nullopt
    // for a line too long to have been noted.
    template <typename F>
    void drain(F f) {
        for (std::size_t p = 0; p < pieces_.size(); ++p) {
            const std::size_t n = std::min(kPiece, size_ - p * kPiece);
            for (std::size_t i = 0; i < n; ++i) {
                const Entry e = pieces_[p][i];
                f(qsizetype(e.distance),
                  e.length == kTooLong ? std::nullopt
                                       : std::optional(text::LineViewBuilder::Length{
                                             qsizetype(e.length >> 2), qsizetype(e.length & 3)}));
            }
            pieces_[p].reset();
        }
        pieces_.clear();
        size_ = 0;
    }

  private:
    struct Entry {
        quint32 distance;
        quint32 length;  // units with the end << 2 | the end's units
    };
    static constexpr std::size_t kPiece = 16384;
    static constexpr quint32 kTooLong = std::numeric_limits<quint32>::max();
    std::vector<std::unique_ptr<Entry[]>> pieces_;
    std::size_t size_ = 0;
};

}  // namespace

void LineFilter::run(quint64 job, text::Text text, Query query, qsizetype fromLine, From from) {
    busy_ = true;
    text::LineViewBuilder* const builder = builder_.get();
    auto filter = [this, job, builder, text = std::move(text), query = std::move(query), fromLine,
                   from](std::stop_token stop) {
        auto shown = [&] { return text::Text(builder ? builder->view() : nullptr); };
        // Lines found in a grown text go after those shown, unless the old last one was dropped.
        bool appended = from != From::Start;
        const text::TextModel* m = text.model();
        const qsizetype lineCount = m ? m->lineCount() : 0;
        try {
            if (from == From::LastLineAgain) {
                bool holds = false;
                if (!matchingLines(text, query, fromLine - 1, fromLine, stop, [&](qsizetype) {
                        holds = true;
                        return false;
                    }))
                    return;
                if (!holds) {
                    builder->truncate(builder->size() - 1);
                    appended = false;
                }
            }
            // The first lines on this thread alone, so that they show at once; where matches are
            // rare, only the start of the text so, the rest on all threads.
            const qsizetype alone =
                m ? std::min(
                        lineCount,
                        m->lineOf(std::min(m->size(), m->lineStart(fromLine) + kUnitsAlone)) + 1)
                  : 0;
            qsizetype next = alone;
            qsizetype first = 0;
            const bool whole = measuredLines(text, query, fromLine, alone, stop,
                                             [&](qsizetype l, qsizetype units, qsizetype end) {
                                                 builder->add(l, {units, end});
                                                 const bool full = ++first >= kFirstLines;
                                                 if (full) next = l + 1;
                                                 return !full;
                                             });
            if (!whole) return;
            if (next >= lineCount) {
                post(job, shown(), true, false, appended);
                return;
            }
            post(job, shown(), false, false, appended);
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
            // Each part's lines join the view as soon as every part before it has joined, so
            // that only the parts done early wait, a few at a time.
            std::vector<FoundLines> found(parts);
            std::vector<char> done(parts, 0);
            std::mutex joining;
            std::size_t joined = 0;
            bool stopped = false;
            platform::runChunks(
                parts,
                [&](std::size_t p) {
                    // Each line's length is found here, on the part's thread, as its bytes are
                    // searched: joined, a line costs the builder no look-up.
                    const bool whole =
                        measuredLines(text, query, bounds[p], bounds[p + 1], stop,
                                      [&](qsizetype l, qsizetype units, qsizetype end) {
                                          found[p].push(l - bounds[p], {units, end});
                                          return true;
                                      });
                    const std::lock_guard lock(joining);
                    stopped = stopped || !whole;
                    done[p] = 1;
                    for (; !stopped && !stop.stop_requested() && joined < parts && done[joined];
                         ++joined) {
                        const qsizetype base = bounds[joined];
                        // A drain is long where lines are many: stopped, it only empties.
                        found[joined].drain(
                            [&](qsizetype d, std::optional<text::LineViewBuilder::Length> length) {
                                if (stop.stop_requested()) return;
                                if (length)
                                    builder->add(base + d, *length);
                                else
                                    builder->add(base + d);
                            });
                    }
                },
                std::min<unsigned>(machine, unsigned(parts)));
            if (stopped || stop.stop_requested()) return;
            giveBackFreedMemory();
            post(job, shown(), true, false, appended);
        } catch (const RunawayMatch&) {
            // What was found before it stays.
            post(job, shown(), true, true, appended);
        } catch (const std::exception&) {
            // No memory or no thread: what was shown stands, and the filter ends there.
            post(job, std::nullopt, true, false, false);
        }
    };
    try {
        worker_ = std::jthread(std::move(filter));
    } catch (const std::system_error&) {
        post(job, std::nullopt, true, false, false);
    }
}

void LineFilter::post(quint64 job, std::optional<text::Text> shown, bool last, bool ranAway,
                      bool appended) {
    // Delivered on the owner's thread; dropped if the filter is gone or has moved on.
    QMetaObject::invokeMethod(
        this,
        [this, job, shown = std::move(shown), last, ranAway, appended]() mutable {
            if (job != job_) return;
            const bool changed = shown && !shown->isSharedWith(shown_);
            if (shown) {
                // A view of no lines after lines shown is no addition to them.
                appended_ = appended && shown->model() && shown_.model();
                shown_ = std::move(*shown);
            }
            if (last) {
                busy_ = false;
                ranAway_ = ranAway;
                whole_ = shown && !ranAway;
            }
            if (changed) emit found();
            if (last) emit finished();
        },
        Qt::QueuedConnection);
}

}  // namespace pelora::find
