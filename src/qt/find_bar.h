#pragma once

// Find and go to line, over the text area. Ctrl+F (or "/" in the text area) opens a one-line bar
// along the bottom of the text, over it; Ctrl+G opens the same bar for a line number. The bar is
// made only when first asked for and covers part of the text only while it is open, so the window
// is otherwise exactly as designed. A match found becomes the text area's selection through
// select(), the person's own selection in the model, so copying takes it.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "find/match_counter.h"
#include "find/search.h"

class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

namespace pelora::qt {

class TextView;

class FindBar : public QObject {
    Q_OBJECT
  public:
    struct Hooks {
        // Selects [start, start + length) as the person would.
        std::function<void(qsizetype start, qsizetype length)> select;
        // Whether the text area takes input now (not while another window holds the program).
        std::function<bool()> takesInput;
    };

    FindBar(TextView& view, Hooks hooks);
    ~FindBar() override;

    void openFind();
    void openGoToLine();
    // Closes the bar and gives the focus back to the text, leaving the selection as it is.
    void close();
    bool isOpen() const;
    // The next or previous match of the last search, whether the bar is open or not.
    void findNext() { step(find::Direction::Forward); }
    void findPrevious() { step(find::Direction::Backward); }
    // The text area shows another text: counts stop and the last match is forgotten.
    void textReplaced();
    // The text grew at its end: the matches found stay, the count takes in the new text too.
    void textAppended(qsizetype before);

    // What the count shows: "N / M", "見つかりません", or empty before a search.
    QString countText() const;
    QString noteText() const;

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    enum class Mode { Find, Line };
    class Bar;

    void ensureBar();
    void show(Mode mode);
    // Along the bottom of the text, over it.
    void place();
    void queryEdited();
    void caseToggled();
    // stepping: from the match last selected, so its number follows from the last one.
    void search(qsizetype from, find::Direction dir, bool stepping);
    void step(find::Direction dir);
    void goToLine();
    void counted(quint64 job, qint64 total, qint64 before);
    void showStatus();
    std::shared_ptr<const find::Haystack> haystack();
    find::Query query() const;
    qsizetype lineCount() const;

    TextView& view_;
    Hooks hooks_;
    QPointer<Bar> bar_;
    find::MatchCounter counter_;
    std::shared_ptr<const find::Haystack> haystack_;

    QString lastQuery_;
    find::CaseMode caseMode_ = find::CaseMode::IgnoreLatin;
    find::Query query_;
    qsizetype origin_ = 0;                // where typing searches from
    std::optional<find::Match> current_;  // the match last selected
    bool notFound_ = false;
    std::optional<qint64> total_;
    std::optional<qint64> rank_;  // 1-based, of current_
    bool uncounted_ = false;      // the count of the last search could not be made
    quint64 job_ = 0;
    QString note_;
};

}  // namespace pelora::qt
