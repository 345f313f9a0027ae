/*
 * Keeps the state behind the find bar, the go-to-line field and the filtered view, and tells the
 * window through hooks and signals what to select, show and say. A changed query passes through
 * remakeQuery and then search, which looks near its start on this thread and leaves the rest of a
 * big text to a worker. Both ways end in searched, which selects the match and either steps the
 * rank or starts a new count. Late results of searches and counts are told apart by job number and
 * dropped. While the filter is on, matches and origin_ are positions in the shown lines, and
 * returnTo maps them back to the file.
 */
#include "find/find_model.h"

#include <QMetaObject>
#include <algorithm>
#include <system_error>

#include "find/regex_search.h"

namespace pelora::find {
namespace {

// A longer selection, or one over several lines, is not taken as the query.
constexpr qsizetype kLongestSelectionTaken = 256;
// A query is looked for this far from where the search starts before the rest of a big text is
// left to a worker thread (a few milliseconds' work: a literal query is scanned many times faster
// than an expression is matched); the worker looks a piece at a time.
constexpr qsizetype kNearUnits = qsizetype(4) << 20;
constexpr qsizetype kNearLiteralUnits = qsizetype(64) << 20;
// This also bounds how long cancelSearch may block in its join, since the worker looks at the stop
// request only between pieces.
constexpr qsizetype kPieceUnits = qsizetype(16) << 20;

}  // namespace

// Each key listed has its branch in keyPressed, under the same place and modifiers; the two must
// change together.
const std::vector<FindModel::Key>& FindModel::shortcuts() {
    static const std::vector<Key> keys = {
        {Qt::Key_F, Qt::ControlModifier, Place::Window},
        {Qt::Key_G, Qt::ControlModifier, Place::Window},
        {Qt::Key_F3, Qt::NoModifier, Place::Window},
        {Qt::Key_F3, Qt::ShiftModifier, Place::Window},
        {Qt::Key_C, Qt::AltModifier, Place::Bar},
        {Qt::Key_R, Qt::AltModifier, Place::Bar},
        {Qt::Key_L, Qt::AltModifier, Place::Bar},
    };
    return keys;
}

FindModel::FindModel(Hooks hooks, QObject* parent) : QObject(parent), hooks_(std::move(hooks)) {
    connect(&counter_, &MatchCounter::counted, this, &FindModel::counted);
    // A count that was replaced may still report, so its number is compared with the latest one
    // before anything is changed.
    connect(&counter_, &MatchCounter::gaveUp, this, [this](quint64 job) {
        if (job != job_) return;
        uncounted_ = true;
        emit statusChanged();
    });
    connect(&filter_, &LineFilter::found, this, &FindModel::linesFound);
    connect(&filter_, &LineFilter::finished, this, [this] {
        // Takes over lines that came after the last found signal, so that the view ends up with
        // the filter's final text.
        if (!shown_.isSharedWith(filter_.shown())) linesFound();
        // Searches while the filter was busy could not settle that there is no match; this one
        // can, as searched sets notFound_ only when the filter has finished.
        if (!current_) search(origin_, Direction::Forward, false);
        emit statusChanged();
    });
    connect(&counter_, &MatchCounter::ranAway, this, [this](quint64 job) {
        if (job != job_) return;
        ranAway_ = true;
        emit statusChanged();
    });
}

// The worker posts its result to this object, so it has to be joined before the members go.
FindModel::~FindModel() { cancelSearch(); }

void FindModel::cancelSearch() {
    // Joining cannot take back a result that is already queued for this thread; the new number
    // makes that result stale when it is delivered.
    ++searchJob_;
    searching_ = false;
    stepped_ = false;
    if (searcher_.joinable()) {
        searcher_.request_stop();
        searcher_.join();
    }
}

// Returns whether the key was used up. typed matters only in the text, where the character decides
// and not the key that makes it.
bool FindModel::keyPressed(Place place, int key, Qt::KeyboardModifiers modifiers, QChar typed) {
    switch (place) {
        // While no input is taken, a shortcut still counts as handled and does nothing.
        case Place::Window:
            // Shortcuts: each one is its own key, matched as registered.
            if (!takesInput()) return true;
            if (modifiers == Qt::ControlModifier && key == Qt::Key_F)
                openFind();
            else if (modifiers == Qt::ControlModifier && key == Qt::Key_G)
                openGoToLine();
            else if (key == Qt::Key_F3 && modifiers == Qt::NoModifier)
                findNext();
            else if (key == Qt::Key_F3 && modifiers == Qt::ShiftModifier)
                findPrevious();
            else
                return false;
            return true;
        case Place::Bar:
            if (modifiers != Qt::AltModifier) return false;
            if (key == Qt::Key_C)
                setExactCase(!exactCase());
            else if (key == Qt::Key_R)
                setRegex(!regex());
            else if (key == Qt::Key_L)
                setFiltered(!filtered());
            else
                return false;
            return true;
        case Place::Text:
            // Enter on a filtered line leaves the filter at that line of the file. The keypad's
            // Enter carries a modifier of its own, which is let through; any other modifier is
            // not.
            if (filtered_ && (key == Qt::Key_Return || key == Qt::Key_Enter) &&
                !(modifiers & ~Qt::KeypadModifier)) {
                returnTo(hooks_.selectionStart());
                return true;
            }
            if (typed != u'/') return false;
            openFind();
            return true;
        case Place::QueryField:
        case Place::LineField:
            switch (key) {
                case Qt::Key_Escape:
                    close();
                    return true;
                case Qt::Key_Return:
                case Qt::Key_Enter:
                    if (place == Place::LineField)
                        goToLine();
                    else if (modifiers & Qt::ShiftModifier)
                        findPrevious();
                    else
                        findNext();
                    return true;
                default:
                    return false;
            }
    }
    return false;
}

void FindModel::openFind() {
    if (!takesInput()) return;
    const qsizetype s = hooks_.selectionStart(), l = hooks_.selectionLength();
    // Typing in the bar searches from here each time, so a longer query does not drift away from
    // where the person was.
    origin_ = s;
    const QString selected =
        l > 0 && l <= kLongestSelectionTaken ? shownText().mid(s, l) : QString();
    const bool take = !selected.isEmpty() && !selected.contains(u'\r') && !selected.contains(u'\n');
    open_ = true;
    mode_ = Mode::Find;
    emit opened(Mode::Find);
    // A selection equal to the query starts no search, so the current match and its count stay.
    if (take && selected != queryText_) {
        queryText_ = selected;
        emit queryChanged();
        remakeQuery();
        search(origin_, Direction::Forward, false);
    }
    emit statusChanged();
}

void FindModel::openGoToLine() {
    if (!takesInput()) return;
    const text::TextModel* lines = shownText().model();
    // Lines are counted from 0 in the model and from 1 for the person; without a model the field
    // says 1.
    lineText_ = QString::number((lines ? lines->lineOf(hooks_.selectionStart()) : 0) + 1);
    emit lineTextChanged();
    emit lineTotalChanged();
    open_ = true;
    mode_ = Mode::Line;
    emit opened(Mode::Line);
}

void FindModel::close() {
    if (!open_) return;
    // Has to come while the selection still is a position in the shown lines, since returnTo
    // translates it to the file.
    if (filtered_) returnTo(hooks_.selectionStart());
    if (searching_) {
        // A search still looking selects nothing once the bar is gone.
        cancelSearch();
        emit statusChanged();
    }
    open_ = false;
    emit closed();
    // Drops an unfinished count together with its rank. current_ stays, and the next step finds no
    // count to go on from and starts one.
    if (counter_.busy()) {
        counter_.cancel();
        total_.reset();
        rank_.reset();
    }
}

void FindModel::textReplaced(const text::Text& text) {
    cancelSearch();
    // The new text must be in place before restartFilter, which starts the filter on text_. The
    // saved selection belonged to the old text and is cleared.
    text_ = text;
    savedStart_ = savedLength_ = 0;
    if (filtered_) {
        restartFilter();
        emit shownTextChanged();
    }
    counter_.cancel();
    haystack_.reset();
    current_.reset();
    total_.reset();
    rank_.reset();
    notFound_ = false;
    note_.clear();
    origin_ = 0;
    emit statusChanged();
    emit lineTotalChanged();
}

void FindModel::textAppended(const text::Text& grown, qsizetype before) {
    text_ = grown;
    if (filtered_) {
        // The shown lines grow as the filter finds the new ones.
        if (query_.matchable()) filter_.textAppended(grown);
        return;
    }
    // The cached haystack still wraps the shorter text, so it goes before anything below counts.
    haystack_.reset();
    if (open_) emit lineTotalChanged();
    if (!current_ || !query_.matchable()) return;
    // A grown last line may hold a new match of an expression, or lose one ("$"): count again.
    if (total_ && rank_ && !query_.regex()) {
        // Only matches that reach past the old end are new; they are counted here, at once.
        const qsizetype from = std::max<qsizetype>(0, before - query_.length() + 1);
        if (const auto more = countIn(*haystack(), query_, from, haystack()->size(), {}, 1))
            *total_ += *more;
    } else {
        job_ = counter_.start(haystack(), query_, current_->start);
    }
    emit statusChanged();
}

qsizetype FindModel::lineCount() const {
    const text::TextModel* lines = shownText().model();
    if (!lines) return 1;
    // A break at the very end does not start another line for the person reading.
    qsizetype n = lines->lineCount();
    // "a\nb\n" has three lines in the model, the last one empty and starting at the end, and
    // counts as two here. An empty text keeps its one line.
    if (n > 1 && lines->lineStart(n - 1) == lines->size()) --n;
    return n;
}

QString FindModel::lineTotalText() const { return QStringLiteral("/ %1").arg(lineCount()); }

// Built on first use and kept until the shown text changes, so each place that changes that text
// must reset haystack_. Workers hold their own share and may finish on the old one.
std::shared_ptr<const Haystack> FindModel::haystack() const {
    if (!haystack_) haystack_ = std::make_shared<TextHaystack>(shownText());
    return haystack_;
}

// Does not search; the callers do so next. Without the filter current_ survives, so that a change
// of case or syntax can search on from the match shown.
void FindModel::remakeQuery() {
    query_ = Query(queryText_, caseMode_, syntax_);
    total_.reset();
    rank_.reset();
    if (filtered_) {
        restartFilter();
        emit shownTextChanged();
    }
}

void FindModel::forgetMatch() {
    cancelSearch();
    counter_.cancel();
    haystack_.reset();
    current_.reset();
    total_.reset();
    rank_.reset();
    notFound_ = false;
    ranAway_ = false;
    note_.clear();
}

void FindModel::restartFilter() {
    // Typing starts the filter over at once; the old one stops.
    shown_ = text::Text();
    shownLines_ = 0;
    forgetMatch();
    // The old origin was a position in lines that are no longer shown.
    origin_ = 0;
    // A query that can match nothing shows no lines, so the running filter is only stopped.
    if (query_.matchable())
        filter_.start(text_, query_);
    else
        filter_.cancel();
}

void FindModel::linesFound() {
    // Read before the signals below, because the text area may lose its selection when it takes
    // the new text; it is put back if a match was shown.
    const qsizetype s = hooks_.selectionStart(), l = hooks_.selectionLength();
    const bool had = current_.has_value();
    const qsizetype before = shown_.size();
    // A followed file's new lines go after those shown, which the text area keeps as they are.
    const bool grew = filter_.appended() && !shown_.isEmpty();
    shown_ = filter_.shown();
    shownLines_ = filter_.count();
    haystack_.reset();
    if (grew)
        emit shownTextGrew();
    else
        emit shownTextChanged();
    // The shown text only grew at its end: the selection and the match shown stay where they were.
    if (had) {
        if (!grew) hooks_.select(s, l);
        // Starts where a match first reaches past the old end, as in textAppended. This runs on
        // the caller's thread, so a larger addition goes to the counter instead.
        const qsizetype from = std::max<qsizetype>(0, before - query_.length() + 1);
        if (grew && total_ && rank_ && !query_.regex() && haystack()->size() - from <= kNearUnits) {
            // A literal's matches in what was shown stay: only those that reach past its old
            // end are new, counted here at once.
            if (const auto more = countIn(*haystack(), query_, from, haystack()->size(), {}, 1))
                *total_ += *more;
            emit statusChanged();
            return;
        }
        total_.reset();
        rank_.reset();
        uncounted_ = false;
        job_ = counter_.start(haystack(), query_, current_->start);
        emit statusChanged();
    } else {
        // No match so far: look again from the origin, now with the new lines included.
        search(origin_, Direction::Forward, false);
    }
}

void FindModel::setFiltered(bool filtered) {
    if (filtered == filtered_) return;
    if (filtered) {
        // Kept in file positions, for returnTo to restore when the filter ends without a line to
        // go to.
        savedStart_ = hooks_.selectionStart();
        savedLength_ = hooks_.selectionLength();
        filtered_ = true;
        restartFilter();
        emit filterChanged();
        emit statusChanged();
        return;
    }
    returnTo(hooks_.selectionStart());
}

void FindModel::returnTo(qsizetype pos) {
    if (!filtered_) return;
    const text::TextModel* shown = shown_.model();
    qsizetype start = savedStart_, length = savedLength_;
    if (shown && shownLines_ > 0) {
        // The position may be behind the last break, on an empty line that is not one of the lines
        // found, so it is held to the last of them.
        const qsizetype line = std::min(shown->lineOf(pos), shownLines_ - 1);
        start = text_.model()->lineStart(shown->sourceLine(line));
        length = 0;
    }
    // The filter has to be off, and filterChanged sent, before the selection is set, because start
    // is a position in the whole text.
    filtered_ = false;
    filter_.cancel();
    shown_ = text::Text();
    shownLines_ = 0;
    forgetMatch();
    origin_ = start;
    emit filterChanged();
    hooks_.select(start, length);
    emit revealed(start, length);
    emit statusChanged();
    emit marksChanged();
}

qsizetype FindModel::fileLineNumber(qsizetype shownLine) const {
    if (!filtered_ || shownLine < 0 || shownLine >= shownLines_) return shownLine + 1;
    return shown_.model()->sourceLine(shownLine) + 1;
}

int FindModel::lineNumberDigits() const {
    // Measured on the whole file and not on the shown lines, so the width is the same with the
    // filter on and off: 1234 lines need 4 digits.
    return int(QString::number(text_.model() ? text_.model()->lineCount() : 1).size());
}

QString FindModel::filterCountText() const {
    if (!filtered_ || shownLines_ == 0) return {};
    return QStringLiteral("%1 行").arg(shownLines_);
}

void FindModel::setQuery(const QString& text) {
    queryText_ = text;
    remakeQuery();
    search(origin_, Direction::Forward, false);
    // Comes after the search, which clears note_ when it starts.
    if (queryText_.size() >= kLongestQuery) {
        // What was pasted may have been longer: the search is for what the field kept.
        note_ = QStringLiteral("検索文字列は %1 文字までです").arg(kLongestQuery);
        emit statusChanged();
    }
}

void FindModel::setExactCase(bool exact) {
    const CaseMode mode = exact ? CaseMode::Exact : CaseMode::IgnoreLatin;
    if (mode == caseMode_) return;
    caseMode_ = mode;
    emit caseChanged();
    remakeQuery();
    // Searching from the current match's own start keeps that match if it still fits, instead of
    // jumping to the next.
    search(current_ ? current_->start : origin_, Direction::Forward, false);
}

void FindModel::setRegex(bool regex) {
    const Syntax syntax = regex ? Syntax::Regex : Syntax::Literal;
    if (syntax == syntax_) return;
    syntax_ = syntax;
    emit regexChanged();
    remakeQuery();
    search(current_ ? current_->start : origin_, Direction::Forward, false);
}

void FindModel::step(Direction dir) {
    if (!takesInput()) return;
    if (queryText_.isEmpty()) {
        openFind();
        return;
    }
    const qsizetype s = hooks_.selectionStart(), l = hooks_.selectionLength();
    // The rank can be moved by one only from the match it belongs to. If the person has moved the
    // selection since, the search starts there and the matches are counted anew.
    const bool onCurrent = current_ && current_->start == s && current_->length == l;
    // Forward must skip the current start or it would find the same match again. Backward needs no
    // shift, as the range ends before from.
    const qsizetype from = onCurrent && dir == Direction::Forward ? s + 1 : s;
    search(from, dir, onCurrent);
    if (current_) origin_ = current_->start;
    // Set after search, which clears it through cancelSearch. It tells the worker's result to move
    // origin_, which could not be done here while the match was unknown.
    stepped_ = searching_;
}

void FindModel::search(qsizetype from, Direction dir, bool stepping) {
    if (!takesInput()) return;
    cancelSearch();
    // Read before the search changes anything; with it, searched knows whether there is a rank to
    // step from.
    const bool wasCounted = rank_ && total_;
    note_.clear();
    notFound_ = false;
    ranAway_ = false;
    // Only an empty query asks nothing, and an expression that is not valid runs nothing (the
    // count's place says why); a literal one that holds a line break is searched and, a match
    // being one line, found nowhere.
    if (query_.length() == 0 || queryInvalid()) {
        counter_.cancel();
        current_.reset();
        total_.reset();
        rank_.reset();
        emit statusChanged();
        emit marksChanged();
        return;
    }
    const auto text = haystack();
    std::optional<Found> found;
    bool ranAway = false;
    try {
        const qsizetype nearUnits = query_.regex() ? kNearUnits : kNearLiteralUnits;
        if (text->size() > nearUnits) {
            // Near from first, here; the rest of the text in the background.
            from = std::clamp<qsizetype>(from, 0, text->size());
            // The stretch bounds where matches start, so one that runs over its edge is still
            // found. For a literal query from 10 Mi units forward, starts up to 74 Mi are looked
            // at here.
            const auto near =
                dir == Direction::Forward
                    ? findIn(*text, query_, from, std::min(text->size(), from + nearUnits), dir)
                    : findIn(*text, query_, std::max<qsizetype>(0, from - nearUnits), from, dir);
            if (!near) {
                searchInBackground(from, dir, stepping, wasCounted);
                return;
            }
            found = Found{*near, false};
        } else {
            found = findWrapping(*text, query_, from, dir);
        }
    } catch (const RunawayMatch&) {
        ranAway = true;
    }
    searched(found, ranAway, dir, stepping, wasCounted);
}

void FindModel::searchInBackground(qsizetype from, Direction dir, bool stepping, bool wasCounted) {
    counter_.cancel();
    current_.reset();
    searching_ = true;
    // search has just raised the number through cancelSearch, so it belongs to this search alone
    // until the next cancel.
    const quint64 job = searchJob_;
    // The text and the query are copied into the worker, which reads no member of this object; it
    // uses this only to post the result back.
    auto look = [this, job, text = haystack(), query = query_, from, dir, stepping,
                 wasCounted](std::stop_token stop) {
        std::optional<Found> found;
        bool ranAway = false;
        try {
            // [lo, hi) a piece at a time in the direction, so that a stop is seen soon.
            auto scan = [&](qsizetype lo, qsizetype hi) -> std::optional<Match> {
                for (qsizetype a = lo, b = hi; a < b && !stop.stop_requested();) {
                    const bool forward = dir == Direction::Forward;
                    const qsizetype pieceLo = forward ? a : std::max(a, b - kPieceUnits);
                    const qsizetype pieceHi = forward ? std::min(b, a + kPieceUnits) : b;
                    // A piece limits the starts only, so a match over the border of two pieces is
                    // not lost.
                    if (auto m = findIn(*text, query, pieceLo, pieceHi, dir)) return m;
                    (forward ? a : b) = forward ? pieceHi : pieceLo;
                }
                return std::nullopt;
            };
            const qsizetype size = text->size();
            const bool forward = dir == Direction::Forward;
            // First from the start to the end of the text in the direction, then round to the
            // other part. A match in the second part is marked as wrapped, which sets the note and
            // the rank.
            if (auto m = forward ? scan(from, size) : scan(0, from))
                found = Found{*m, false};
            else if (auto w = forward ? scan(0, from) : scan(from, size))
                found = Found{*w, true};
        } catch (const RunawayMatch&) {
            ranAway = true;
        } catch (const std::exception&) {
            // No memory: nothing is found.
        }
        // A stopped scan comes back empty without having looked everywhere, so it must not be
        // reported as nothing found.
        if (stop.stop_requested()) return;
        QMetaObject::invokeMethod(
            this,
            [this, job, found, ranAway, dir, stepping, wasCounted] {
                // Runs on this object's thread, where the number may have moved on since the
                // result was posted.
                if (job != searchJob_) return;
                searching_ = false;
                searched(found, ranAway, dir, stepping, wasCounted);
                if (stepped_ && current_) origin_ = current_->start;
                stepped_ = false;
            },
            Qt::QueuedConnection);
    };
    try {
        searcher_ = std::jthread(std::move(look));
    } catch (const std::system_error&) {
        // Taken back because no worker will do it; the count's place would otherwise go on saying
        // that a search is running.
        searching_ = false;
        searched(std::nullopt, false, dir, stepping, wasCounted);
        return;
    }
    emit statusChanged();
    emit marksChanged();
}

void FindModel::searched(const std::optional<Found>& found, bool ranAway, Direction dir,
                         bool stepping, bool wasCounted) {
    const auto text = haystack();
    if (ranAway) {
        counter_.cancel();
        current_.reset();
        total_.reset();
        rank_.reset();
        // Set here, after search cleared it, and kept until a new search or query; countText then
        // shows the reason instead of a count.
        ranAway_ = true;
        emit statusChanged();
        emit marksChanged();
        return;
    }
    if (!found) {
        // Searching round the whole text found nothing: the count is known (once the filter has
        // found all the lines it shows).
        counter_.cancel();
        current_.reset();
        notFound_ = !filtered_ || !filter_.busy();
        total_ = 0;
        rank_.reset();
        emit statusChanged();
        emit marksChanged();
        return;
    }
    const Match m = found->match;
    current_ = m;
    if (found->wrapped)
        note_ = dir == Direction::Forward ? QStringLiteral("先頭に戻りました")
                                          : QStringLiteral("末尾に戻りました");
    if (stepping && wasCounted) {
        const bool forward = dir == Direction::Forward;
        // From match 3 of 10, forward gives 4 and backward 2. Wrapping forward gives 1, and
        // wrapping backward gives the total, 10, all without a new count.
        rank_ = found->wrapped ? (forward ? 1 : *total_) : *rank_ + (forward ? 1 : -1);
    } else {
        rank_.reset();
        total_.reset();
        uncounted_ = false;
        // The new job number makes any count still on its way stale; the rank follows from the
        // matches before m.start.
        job_ = counter_.start(text, query_, m.start);
    }
    hooks_.select(m.start, m.length);
    emit revealed(m.start, m.length);
    emit statusChanged();
    emit marksChanged();
}

void FindModel::counted(quint64 job, qint64 total, qint64 before) {
    if (job != job_) return;
    total_ = total;
    // before is the number of matches ahead of the current one, so 4 before it make it the fifth.
    rank_ = current_ ? std::optional<qint64>(before + 1) : std::nullopt;
    emit statusChanged();
}

QString FindModel::countText() const {
    // The order of the tests is the order of precedence: errors hide everything else, and numbers
    // appear only once both rank and total are known.
    if (queryInvalid()) return QStringLiteral("正規表現の誤り: ") + query_.error();
    if (ranAway_) return QStringLiteral("正規表現の誤り: 照合が上限を超えました");
    if (notFound_) return QStringLiteral("見つかりません");
    if (filtered_ && filter_.ranAway())
        return QStringLiteral("正規表現の誤り: 照合が上限を超えました");
    if ((filtered_ && filter_.busy() && !current_) || searching_) return QStringLiteral("検索中…");
    // Blank after the counter gave up, since the text for a running search would never go away.
    if (!current_ || (uncounted_ && (!rank_ || !total_))) return {};
    if (!rank_ || !total_) return QStringLiteral("検索中…");
    return QStringLiteral("%1 / %2").arg(*rank_).arg(*total_);
}

QString FindModel::statusText() const {
    QString said = countText();
    for (const QString& more : {filterCountText(), note_})
        if (!more.isEmpty()) said += QStringLiteral("、") + more;
    return said;
}

void FindModel::goToLine() {
    if (!takesInput()) return;
    bool ok = false;
    const qlonglong n = lineText_.toLongLong(&ok);
    if (!ok) return;
    // Clamped before turning it into an index: 0 goes to the first line, and 999 in a text of 10
    // lines to the last. Input that is no number has returned above and leaves the bar open.
    const qsizetype line = std::clamp<qsizetype>(qsizetype(n), 1, lineCount()) - 1;
    const text::TextModel* lines = shownText().model();
    const qsizetype at = lines ? lines->lineStart(line) : 0;
    hooks_.select(at, 0);
    emit revealed(at, 0);
    // Last, because with the filter on close reads the selection just set and carries it over to
    // the same line of the file.
    close();
}

void FindModel::marks(qsizetype from, qsizetype to,
                      std::vector<std::pair<qsizetype, qsizetype>>& out) const {
    if (!query_.matchable()) return;
    const auto text = haystack();
    // A match that starts before the range but reaches into it is marked too: a literal one is
    // at most its length before, an expression's is on the same line.
    qsizetype at = query_.regex() ? detail::lineStartBefore(*text, from)
                                  : std::max<qsizetype>(0, from - query_.length() + 1);
    try {
        for (;;) {
            const auto m = findIn(*text, query_, at, to, Direction::Forward);
            if (!m) break;
            // The search began early, so matches that end at or before from are passed over.
            if (m->start + m->length > from) out.emplace_back(m->start, m->start + m->length);
            // Goes on one unit after the start and not after the end, so overlapping matches are
            // each marked: "aa" in "aaa" gives 0 to 2 and 1 to 3. A match without length cannot
            // hold the loop either.
            at = m->start + 1;
        }
    } catch (const RunawayMatch&) {
        // Nothing more is marked; the count's place says why.
    }
}

}  // namespace pelora::find
