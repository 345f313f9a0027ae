/*
 * Joins the find model to a one-line bar laid over the text view. Edits, button toggles and keys
 * go into the model through the connections made in ensureBar, the shortcuts and eventFilter; what
 * the model then decides comes back as signals, connected in the constructor, that open, fill,
 * colour and close the bar. The bar is built on first need and belongs to the view, so code that
 * may run before then tests bar_ or calls ensureBar. Filtered text, line numbers and highlights go
 * to the view itself or through the hooks, not through the bar.
 */
#include "find_bar.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>
#include <limits>

#include "qt/textview/text_view.h"
#include "style.h"
#include "view.h"
#include "window_widget.h"

namespace pelora::qt {

// The bar's widgets. They take the focus only by click or from the bar itself (never by Tab from
// the window), and Tab cycles inside the bar, so the window's own focus order is untouched.
class FindBar::Bar final : public QFrame {
  public:
    // Builds the widgets of both modes at once; setMode later picks which of them are seen.
    explicit Bar(QWidget* parent) : QFrame(parent) {
        setObjectName(QStringLiteral("FindBar"));
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setAutoFillBackground(true);
        // The font is set before the widths below are measured, since they are taken from font().
        setFont(toQFont(tk::Font{QStringLiteral("ＭＳ Ｐゴシック"), 9}));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 2, 4, 2);
        row->setSpacing(6);

        findLabel = new QLabel(QStringLiteral("検索:"), this);
        field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("FindField"));
        field->setAccessibleName(QStringLiteral("検索する文字列"));
        field->setMaxLength(find::FindModel::kLongestQuery);
        findLabel->setBuddy(field);
        caseButton = new QToolButton(this);
        caseButton->setObjectName(QStringLiteral("FindCase"));
        caseButton->setText(QStringLiteral("Aa"));
        caseButton->setCheckable(true);
        caseButton->setAccessibleName(QStringLiteral("大文字と小文字を区別"));
        caseButton->setToolTip(QStringLiteral("大文字と小文字を区別 (Alt+C)"));
        filterButton = new QToolButton(this);
        filterButton->setObjectName(QStringLiteral("FindFilter"));
        filterButton->setText(QStringLiteral("絞り込み"));
        filterButton->setCheckable(true);
        filterButton->setAccessibleName(QStringLiteral("絞り込み"));
        filterButton->setToolTip(QStringLiteral("絞り込み (Alt+L)"));
        regexButton = new QToolButton(this);
        regexButton->setObjectName(QStringLiteral("FindRegex"));
        regexButton->setText(QStringLiteral(".*"));
        regexButton->setCheckable(true);
        regexButton->setAccessibleName(QStringLiteral("正規表現"));
        regexButton->setToolTip(QStringLiteral("正規表現 (Alt+R)"));
        count = new QLabel(this);
        count->setObjectName(QStringLiteral("FindCount"));
        count->setAccessibleName(QStringLiteral("検索結果"));
        // Room for two six-digit numbers, so the row does not shift as the count changes; a longer
        // count can still widen the label.
        count->setMinimumWidth(
            QFontMetrics(font()).horizontalAdvance(QStringLiteral("000000 / 000000")));
        lines = new QLabel(this);
        lines->setObjectName(QStringLiteral("FindLines"));
        lines->setAccessibleName(QStringLiteral("絞り込みの行数"));
        note = new QLabel(this);
        note->setObjectName(QStringLiteral("FindNote"));
        note->setAccessibleName(QStringLiteral("検索の折り返し"));

        lineLabel = new QLabel(QStringLiteral("行番号:"), this);
        lineField = new QLineEdit(this);
        lineField->setObjectName(QStringLiteral("GoToLineField"));
        lineField->setAccessibleName(QStringLiteral("行番号"));
        // An empty field is still let through while typing, so the model can be handed text that
        // is not yet a number.
        lineField->setValidator(new QIntValidator(1, std::numeric_limits<int>::max(), lineField));
        // Ten digits fit the largest int, 2147483647; the 12 pixels are for the field's own edges.
        lineField->setMaximumWidth(
            QFontMetrics(font()).horizontalAdvance(QStringLiteral("0000000000")) + 12);
        lineLabel->setBuddy(lineField);
        lineTotal = new QLabel(this);
        lineTotal->setObjectName(QStringLiteral("GoToLineTotal"));

        closeButton = new QToolButton(this);
        closeButton->setObjectName(QStringLiteral("FindClose"));
        closeButton->setText(QStringLiteral("×"));
        closeButton->setAccessibleName(QStringLiteral("閉じる"));
        closeButton->setAutoRaise(true);

        row->addWidget(findLabel);
        row->addWidget(field, 1);
        row->addWidget(caseButton);
        row->addWidget(filterButton);
        row->addWidget(regexButton);
        row->addWidget(count);
        row->addWidget(lines);
        row->addWidget(note);
        row->addWidget(lineLabel);
        row->addWidget(lineField);
        row->addWidget(lineTotal);
        // In line mode the stretching query field is hidden, and this spacer takes the spare width
        // so the close button stays at the right end.
        row->addStretch(0);
        row->addWidget(closeButton);
        // The policy limits only what the person's Tab and clicks do: setFocus called from code
        // still works, and focusNextPrevChild depends on that.
        for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(caseButton),
                           static_cast<QWidget*>(filterButton), static_cast<QWidget*>(regexButton),
                           static_cast<QWidget*>(lineField), static_cast<QWidget*>(closeButton)})
            w->setFocusPolicy(Qt::ClickFocus);
    }

    // Shows one mode's widgets and hides the other's. The close button is in neither list because
    // both modes keep it. Call this before activeField, which reads the mode set here.
    void setMode(Mode m) {
        mode = m;
        const bool find = m == Mode::Find;
        for (QWidget* w : {static_cast<QWidget*>(findLabel), static_cast<QWidget*>(field),
                           static_cast<QWidget*>(caseButton), static_cast<QWidget*>(filterButton),
                           static_cast<QWidget*>(regexButton), static_cast<QWidget*>(count),
                           static_cast<QWidget*>(lines), static_cast<QWidget*>(note)})
            w->setVisible(find);
        for (QWidget* w : {static_cast<QWidget*>(lineLabel), static_cast<QWidget*>(lineField),
                           static_cast<QWidget*>(lineTotal)})
            w->setVisible(!find);
    }

    QLineEdit* activeField() const { return mode == Mode::Find ? field : lineField; }

    Mode mode = Mode::Find;
    // The widgets are children of the bar and are deleted with it; FindBar reads and fills them
    // directly.
    QLabel* findLabel;
    QLineEdit* field;
    QToolButton* caseButton;
    QToolButton* filterButton;
    QToolButton* regexButton;
    QLabel* count;
    QLabel* lines;
    QLabel* note;
    QLabel* lineLabel;
    QLineEdit* lineField;
    QLabel* lineTotal;
    QToolButton* closeButton;

  protected:
    // A child's Tab is passed up to its parent by Qt, so it arrives here and goes round the
    // visible widgets instead of on to the window. Returning true tells Qt that the focus has been
    // moved.
    bool focusNextPrevChild(bool next) override {
        QList<QWidget*> stops;
        for (QWidget* w : {static_cast<QWidget*>(activeField()), static_cast<QWidget*>(caseButton),
                           static_cast<QWidget*>(filterButton), static_cast<QWidget*>(regexButton),
                           static_cast<QWidget*>(closeButton)})
            if (w->isVisible()) stops.append(w);
        // This is -1 when the bar's last focused widget is not one of the stops; the step below
        // then counts from the first stop.
        const qsizetype at = stops.indexOf(focusWidget());
        const qsizetype n = stops.size();
        if (n == 0 || !isVisible()) return QFrame::focusNextPrevChild(next);
        // Adding n - 1 steps back without going negative. With five stops, Tab from the last gives
        // (4 + 1) % 5 = 0, and Shift+Tab from the first gives (0 + 4) % 5 = 4.
        stops.at(((at < 0 ? 0 : at) + (next ? 1 : n - 1)) % n)
            ->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
};

// The model's callbacks use view_ and hooks_, so both must stay declared before model_ in the
// class. The hooks are read from hooks_ because the parameter has already been moved from.
FindBar::FindBar(TextView& view, Hooks hooks)
    : QObject(&view),
      view_(view),
      hooks_(std::move(hooks)),
      model_({[this] { return view_.selectionStart(); }, [this] { return view_.selectionLength(); },
              hooks_.select, hooks_.takesInput}) {
    for (const find::FindModel::Key& k : find::FindModel::shortcuts()) {
        // Only the window's keys are set up here. The bar's own keys wait for ensureBar, and keys
        // of the two fields come through eventFilter.
        if (k.place != find::FindModel::Place::Window) continue;
        auto* s = new QShortcut(QKeySequence(QKeyCombination(k.modifiers, k.key)), &view_);
        s->setContext(Qt::WindowShortcut);
        // The key is captured by value, as the loop's reference is gone by the time the shortcut
        // fires.
        connect(s, &QShortcut::activated, this,
                [this, k] { model_.keyPressed(k.place, k.key, k.modifiers); });
    }
    connect(&model_, &find::FindModel::opened, this, &FindBar::show);
    connect(&model_, &find::FindModel::closed, this, &FindBar::hide);
    connect(&model_, &find::FindModel::queryChanged, this, [this] {
        // setText does not emit textEdited, the signal setQuery listens to, so the query is not
        // sent back to the model.
        bar_->field->setText(model_.query());
        bar_->field->selectAll();
    });
    connect(&model_, &find::FindModel::caseChanged, this, [this] {
        // setChecked emits toggled only when the state changes, so the exchange between button and
        // model comes to rest.
        if (bar_) bar_->caseButton->setChecked(model_.exactCase());
    });
    connect(&model_, &find::FindModel::regexChanged, this, [this] {
        if (bar_) bar_->regexButton->setChecked(model_.regex());
    });
    // The filter's lines in the text area, numbered in a gutter by their lines in the file.
    auto showLines = [this] {
        if (bar_) bar_->filterButton->setChecked(model_.filtered());
        // Text and numbering are switched together: with the filter on, the view gets the filtered
        // lines and a function from shown line to file line; with it off, nullopt and an empty
        // function bring back the whole text without those numbers.
        hooks_.showLines(model_.filtered() ? std::optional(model_.shownText()) : std::nullopt);
        view_.setLineNumbers(model_.filtered() ? TextView::LineNumbers([this](qsizetype line) {
                                 return qint64(model_.fileLineNumber(line));
                             })
                                               : TextView::LineNumbers(),
                             model_.lineNumberDigits());
    };
    connect(&model_, &find::FindModel::filterChanged, this, showLines);
    connect(&model_, &find::FindModel::shownTextChanged, this, showLines);
    connect(&model_, &find::FindModel::shownTextGrew, this, [this] {
        hooks_.growLines(model_.shownText());
        // The numbering is set again because the added lines may have file line numbers with more
        // digits than the gutter was given.
        view_.setLineNumbers(TextView::LineNumbers([this](qsizetype line) {
                                 return qint64(model_.fileLineNumber(line));
                             }),
                             model_.lineNumberDigits());
    });
    connect(&model_, &find::FindModel::lineTextChanged, this, [this] {
        // The line text can change before the bar has been shown, so the bar is made here if
        // needed.
        ensureBar();
        bar_->lineField->setText(model_.lineText());
    });
    connect(&model_, &find::FindModel::lineTotalChanged, this, [this] {
        if (bar_) bar_->lineTotal->setText(model_.lineTotalText());
    });
    connect(&model_, &find::FindModel::revealed, this,
            [this](qsizetype start, qsizetype length) { view_.revealRange(start, length); });
    connect(&model_, &find::FindModel::statusChanged, this, &FindBar::showStatus);
    // The view asks for marks through the highlighter given in show, so new marks need only a
    // repaint.
    connect(&model_, &find::FindModel::marksChanged, this, [this] { view_.viewport()->update(); });
    view_.installEventFilter(this);
}

// The bar is not deleted here: it is the view's child, and bar_ turns null by itself when the bar
// goes.
FindBar::~FindBar() = default;

void FindBar::ensureBar() {
    if (bar_) return;
    bar_ = new Bar(&view_);
    // An explicit hide keeps Qt from showing the bar along with its parent.
    bar_->hide();
    connect(bar_->field, &QLineEdit::textEdited, &model_, &find::FindModel::setQuery);
    connect(bar_->caseButton, &QToolButton::toggled, &model_, &find::FindModel::setExactCase);
    connect(bar_->regexButton, &QToolButton::toggled, &model_, &find::FindModel::setRegex);
    connect(bar_->filterButton, &QToolButton::toggled, &model_, &find::FindModel::setFiltered);
    connect(bar_->closeButton, &QToolButton::clicked, &model_, &find::FindModel::close);
    // Unlike textEdited, textChanged also reports text set by code; setting the same text again
    // emits nothing, which ends the round trip with lineTextChanged.
    connect(bar_->lineField, &QLineEdit::textChanged, &model_, &find::FindModel::setLineText);
    for (const find::FindModel::Key& k : find::FindModel::shortcuts()) {
        if (k.place != find::FindModel::Place::Bar) continue;
        auto* s = new QShortcut(QKeySequence(QKeyCombination(k.modifiers, k.key)), bar_);
        // These keys work only while the focus is within the bar, so elsewhere in the window they
        // keep their usual meaning.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this,
                [this, k] { model_.keyPressed(k.place, k.key, k.modifiers); });
    }
    // This comes after the bar's widgets exist; a widget added later would need the filter
    // installed on it separately.
    for (QWidget* w : bar_->findChildren<QWidget*>()) w->installEventFilter(this);
}

void FindBar::show(Mode mode) {
    ensureBar();
    bar_->setMode(mode);
    place();
    bar_->show();
    bar_->raise();
    // The first call gives the bar its geometry before it appears, but the inset stays 0 while it
    // is hidden. This second call sees it visible and reserves its height.
    place();
    view_.setHighlighter(mode == Mode::Find ? [this](qsizetype from, qsizetype to,
                                                     std::vector<std::pair<qsizetype, qsizetype>>&
                                                         out) { model_.marks(from, to, out); }
                                            : TextView::Highlighter());
    QLineEdit* f = bar_->activeField();
    // The focus is set after the bar is shown, and the old text is selected so that typing
    // replaces it.
    f->setFocus(Qt::ShortcutFocusReason);
    f->selectAll();
}

void FindBar::hide() {
    // The focus goes back first, so that hiding the bar does not send it along the window's chain.
    view_.setFocus(Qt::OtherFocusReason);
    bar_->hide();
    // The inset is cleared by hand, since place is not called on closing.
    view_.setBottomInset(0);
    view_.setHighlighter({});
}

void FindBar::place() {
    if (!bar_) return;
    const QRect vp = view_.viewport()->geometry();
    const int h = bar_->sizeHint().height();
    // QRect::bottom is the last row inside, hence the + 1. For a viewport from row 0 with 400 rows
    // and a bar 24 high, the top is 399 + 1 - 24 = 376.
    bar_->setGeometry(vp.left(), vp.bottom() + 1 - h, vp.width(), h);
    view_.setBottomInset(bar_->isVisible() ? h : 0);
}

void FindBar::showStatus() {
    if (!bar_) return;
    const QString count = model_.countText();
    const QString lines = model_.filterCountText();
    // Compared before the labels are overwritten; otherwise no change would ever be found and
    // nothing announced.
    const bool news = bar_->count->text() != count || bar_->note->text() != model_.noteText() ||
                      bar_->lines->text() != lines;
    bar_->count->setText(count);
    bar_->lines->setText(lines);
    bar_->note->setText(model_.noteText());
    // An expression that is not valid colours the field.
    if (model_.queryInvalid() != bar_->field->property("invalid").toBool()) {
        // The property remembers the last state, so the palette is set only on a change; before
        // the first it reads as false. Starting from the bar's palette restores the normal colour
        // once the expression is valid.
        bar_->field->setProperty("invalid", model_.queryInvalid());
        QPalette p = bar_->palette();
        if (model_.queryInvalid()) p.setColor(QPalette::Base, QColor(0xFF, 0xE0, 0xE0));
        bar_->field->setPalette(p);
    }
    // Heard at once while the focus stays in the field: each new count, with the filter's lines
    // and the wrap note (the model's status).
    if (news && count != QStringLiteral("検索中…")) announce(bar_->count, model_.statusText());
}

// Watches the view for resizing and the bar's widgets for input. View events are never held back.
bool FindBar::eventFilter(QObject* o, QEvent* e) {
    if (o == &view_) {
        if (e->type() == QEvent::Resize) place();
        return false;
    }
    // This test comes before the key handling, so while input is not taken neither the model nor
    // the widget sees the event.
    if (isUserInput(e->type()) && !hooks_.takesInput()) return true;
    if (e->type() == QEvent::KeyPress && bar_ && (o == bar_->field || o == bar_->lineField)) {
        auto* k = static_cast<QKeyEvent*>(e);
        // True means the model used the key and the field must not see it; false leaves it to the
        // field as ordinary typing.
        return model_.keyPressed(o == bar_->field ? find::FindModel::Place::QueryField
                                                  : find::FindModel::Place::LineField,
                                 k->key(), k->modifiers());
    }
    return false;
}

}  // namespace pelora::qt
