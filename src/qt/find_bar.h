#pragma once

// Find and go to line, over the text area: the view of the find model. Ctrl+F (or "/" in the
// text area) opens a one-line bar along the bottom of the text, over it; Ctrl+G opens the same bar
// for a line number. The bar is made only when first asked for and covers part of the text only
// while it is open, so the window is otherwise exactly as designed. The bar shows what the model
// holds and hands it the person's keys and edits; the model decides what they do.

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "find/find_model.h"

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
        // Shows the filter's lines in the text area, or the whole text again (nullopt).
        std::function<void(std::optional<text::Text> lines)> showLines;
        // The filter's lines shown have more at their end (a followed file's new lines).
        std::function<void(const text::Text& grown)> growLines;
    };

    FindBar(TextView& view, Hooks hooks);
    ~FindBar() override;

    find::FindModel& model() { return model_; }

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    using Mode = find::FindModel::Mode;
    class Bar;

    void ensureBar();
    void show(Mode mode);
    void hide();
    // Along the bottom of the text, over it.
    void place();
    void showStatus();

    TextView& view_;
    Hooks hooks_;
    find::FindModel model_;
    QPointer<Bar> bar_;
};

}  // namespace pelora::qt
