#pragma once

// Find and go to line over a text area, as a model: the query and its case switch, the match last
// selected, its number in the count made in the background, the note of a wrap, and the line asked
// for. A view shows the bar while the model says it is open and hands it the person's keys; the
// model selects through its hooks as the person would, so a match is the text area's selection and
// copying takes it. Qt Core only.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "find/line_filter.h"
#include "find/match_counter.h"
#include "find/search.h"
#include "platform/text/text.h"

namespace pelora::find {

class FindModel : public QObject {
    Q_OBJECT
    // What the count and the note say together, as a screen reader reads it out.
    Q_PROPERTY(QString status READ statusText NOTIFY statusChanged)
  public:
    struct Hooks {
        // The text area's selection now.
        std::function<qsizetype()> selectionStart;
        std::function<qsizetype()> selectionLength;
        // Selects [start, start + length) as the person would.
        std::function<void(qsizetype start, qsizetype length)> select;
        // Whether the text area takes input now (not while another window holds the program).
        std::function<bool()> takesInput;
    };

    // The query field holds no more than this (Qt's own limit for a line edit); a longer paste is
    // cut there, and the bar says so.
    static constexpr int kLongestQuery = 32767;

    enum class Mode { Find, Line };
    // Where a key was pressed: anywhere in the window, in the open bar, in the text itself, or in
    // one of the bar's two fields.
    enum class Place { Window, Bar, Text, QueryField, LineField };
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Place place;  // Window or Bar: where it works as a shortcut
    };
    // The keys a view registers as shortcuts and hands back to keyPressed() with their place.
    static const std::vector<Key>& shortcuts();

    explicit FindModel(Hooks hooks, QObject* parent = nullptr);
    ~FindModel() override;

    // A key the person pressed (typed: the character it types, if any); whether the model took it.
    bool keyPressed(Place place, int key, Qt::KeyboardModifiers modifiers, QChar typed = {});

    void openFind();
    void openGoToLine();
    // Closes the bar, leaving the selection as it is (the filter off first: the bar shows it).
    void close();
    bool isOpen() const { return open_; }
    Mode mode() const { return mode_; }
    // The next or previous match of the last search, whether the bar is open or not.
    void findNext() { step(Direction::Forward); }
    void findPrevious() { step(Direction::Backward); }
    // The person edited the query or set the case or the expression switch.
    void setQuery(const QString& text);
    void setExactCase(bool exact);
    void setRegex(bool regex);
    // The filter on: the text area shows only the lines that hold a match (shownText()), and
    // find, count and go to line work on them. Off: the whole text again, the caret at the start
    // of the line it was on (or the selection from before, when no line was shown).
    void setFiltered(bool filtered);
    // While filtered: back to the whole text at the start of the shown line holding pos (Enter on
    // it, or a double click).
    void returnTo(qsizetype pos);
    // The person edited the line number.
    void setLineText(const QString& text) { lineText_ = text; }
    // Goes to the start of the line asked for and closes the bar.
    void goToLine();

    // The text area shows another text: counts stop and the last match is forgotten.
    void textReplaced(const text::Text& text);
    // The text grew at its end (before: its size until now): the matches found stay, the count
    // takes in the new text too.
    void textAppended(const text::Text& grown, qsizetype before);

    const QString& query() const { return queryText_; }
    bool exactCase() const { return caseMode_ == CaseMode::Exact; }
    bool regex() const { return syntax_ == Syntax::Regex; }
    bool filtered() const { return filtered_; }
    // What the text area shows: the lines found while filtered, else the whole text.
    const text::Text& shownText() const { return filtered_ ? shown_ : text_; }
    // While filtered, the number in the file (from 1) of the shown line; the most digits one has.
    qsizetype fileLineNumber(qsizetype shownLine) const;
    int lineNumberDigits() const;
    // "N 行": how many lines the filter shows, empty when none or not filtered.
    QString filterCountText() const;
    // The query is an expression that is not valid (the view colours the field).
    bool queryInvalid() const { return !query_.error().isEmpty(); }
    const QString& lineText() const { return lineText_; }
    // "/ N": the text's number of lines.
    QString lineTotalText() const;
    // "N / M", "見つかりません", "検索中…", why an expression cannot be used, or empty before a
    // search.
    QString countText() const;
    // That the last step came round past the end or the start, else empty.
    const QString& noteText() const { return note_; }
    QString statusText() const;
    // The other matches in [from, to) to mark on the screen, while the bar is open to find.
    void marks(qsizetype from, qsizetype to,
               std::vector<std::pair<qsizetype, qsizetype>>& out) const;

  signals:
    // The view shows the bar in the mode, the mode's field taking the focus with its text
    // selected; or hides it, giving the focus back to the text.
    void opened(pelora::find::FindModel::Mode mode);
    void closed();
    // The model set the query (from the selection), the case switch, the line field's text or
    // the line total; the view shows them.
    void queryChanged();
    void caseChanged();
    void regexChanged();
    // The filter went on or off, or its lines grew: the text area shows shownText() now (the
    // selection set again after).
    void filterChanged();
    void shownTextChanged();
    // The lines shown grew at their end, a followed file's new ones: what was shown stays the
    // start of shownText(), and the selection stays where it was.
    void shownTextGrew();
    void lineTextChanged();
    void lineTotalChanged();
    // Scrolls [start, start + length) into view.
    void revealed(qsizetype start, qsizetype length);
    void statusChanged();
    // The marks on the screen may have changed.
    void marksChanged();

  private:
    void search(qsizetype from, Direction dir, bool stepping);
    // The search's outcome: the match selected and counted, or why there is none.
    void searched(const std::optional<Found>& found, bool ranAway, Direction dir, bool stepping,
                  bool wasCounted);
    // A query not found near from goes on looking on a worker thread, so that typing never
    // waits for a search through a big text.
    void searchInBackground(qsizetype from, Direction dir, bool stepping, bool wasCounted);
    void cancelSearch();
    void step(Direction dir);
    void counted(quint64 job, qint64 total, qint64 before);
    // The query rebuilt from its text and switches; the count starts again, and the filter.
    void remakeQuery();
    void restartFilter();
    void linesFound();
    // The search starts over on another shown text.
    void forgetMatch();
    std::shared_ptr<const Haystack> haystack() const;
    qsizetype lineCount() const;
    bool takesInput() const { return hooks_.takesInput(); }

    Hooks hooks_;
    MatchCounter counter_;
    text::Text text_;
    mutable std::shared_ptr<const Haystack> haystack_;

    bool open_ = false;
    Mode mode_ = Mode::Find;
    QString queryText_;
    QString lineText_;
    CaseMode caseMode_ = CaseMode::IgnoreLatin;
    Syntax syntax_ = Syntax::Literal;
    Query query_;
    bool filtered_ = false;
    LineFilter filter_;
    text::Text shown_;  // the lines found, each with its own end but the last
    qsizetype shownLines_ = 0;
    qsizetype savedStart_ = 0, savedLength_ = 0;  // the selection when the filter went on
    qsizetype origin_ = 0;                        // where typing searches from
    std::optional<Match> current_;                // the match last selected
    bool notFound_ = false;
    std::optional<qint64> total_;
    std::optional<qint64> rank_;  // 1-based, of current_
    bool uncounted_ = false;      // the count of the last search could not be made
    bool ranAway_ = false;        // the expression ran into the engine's limits
    std::jthread searcher_;
    quint64 searchJob_ = 0;
    bool searching_ = false;  // the search goes on in the background
    bool stepped_ = false;    // and was a step: where typing searches from follows it
    quint64 job_ = 0;
    QString note_;
};

}  // namespace pelora::find
