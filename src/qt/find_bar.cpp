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
#include <algorithm>
#include <limits>

#include "qt/textview/text_view.h"
#include "style.h"
#include "view.h"
#include "window_widget.h"

namespace pelora::qt {
namespace {

constexpr qsizetype kLongestSelectionTaken = 256;
// The field holds no more than this (Qt's own limit for a line edit); a longer paste is cut
// there, and the bar says so.
constexpr int kLongestQuery = 32767;

}  // namespace

// The bar's widgets. They take the focus only by click or from the bar itself (never by Tab from
// the window), and Tab cycles inside the bar, so the window's own focus order is untouched.
class FindBar::Bar final : public QFrame {
  public:
    explicit Bar(QWidget* parent) : QFrame(parent) {
        setObjectName(QStringLiteral("FindBar"));
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setAutoFillBackground(true);
        setFont(toQFont(tk::Font{QStringLiteral("ＭＳ Ｐゴシック"), 9}));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 2, 4, 2);
        row->setSpacing(6);

        findLabel = new QLabel(QStringLiteral("検索:"), this);
        field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("FindField"));
        field->setAccessibleName(QStringLiteral("検索する文字列"));
        field->setMaxLength(kLongestQuery);
        findLabel->setBuddy(field);
        caseButton = new QToolButton(this);
        caseButton->setObjectName(QStringLiteral("FindCase"));
        caseButton->setText(QStringLiteral("Aa"));
        caseButton->setCheckable(true);
        caseButton->setAccessibleName(QStringLiteral("大文字と小文字を区別"));
        caseButton->setToolTip(QStringLiteral("大文字と小文字を区別 (Alt+C)"));
        count = new QLabel(this);
        count->setObjectName(QStringLiteral("FindCount"));
        count->setAccessibleName(QStringLiteral("検索結果"));
        count->setMinimumWidth(
            QFontMetrics(font()).horizontalAdvance(QStringLiteral("000000 / 000000")));
        note = new QLabel(this);
        note->setObjectName(QStringLiteral("FindNote"));
        note->setAccessibleName(QStringLiteral("検索の折り返し"));

        lineLabel = new QLabel(QStringLiteral("行番号:"), this);
        lineField = new QLineEdit(this);
        lineField->setObjectName(QStringLiteral("GoToLineField"));
        lineField->setAccessibleName(QStringLiteral("行番号"));
        lineField->setValidator(new QIntValidator(1, std::numeric_limits<int>::max(), lineField));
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
        row->addWidget(count);
        row->addWidget(note);
        row->addWidget(lineLabel);
        row->addWidget(lineField);
        row->addWidget(lineTotal);
        row->addStretch(0);
        row->addWidget(closeButton);
        for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(caseButton),
                           static_cast<QWidget*>(lineField), static_cast<QWidget*>(closeButton)})
            w->setFocusPolicy(Qt::ClickFocus);
    }

    void setMode(Mode m) {
        mode = m;
        const bool find = m == Mode::Find;
        for (QWidget* w : {static_cast<QWidget*>(findLabel), static_cast<QWidget*>(field),
                           static_cast<QWidget*>(caseButton), static_cast<QWidget*>(count),
                           static_cast<QWidget*>(note)})
            w->setVisible(find);
        for (QWidget* w : {static_cast<QWidget*>(lineLabel), static_cast<QWidget*>(lineField),
                           static_cast<QWidget*>(lineTotal)})
            w->setVisible(!find);
    }

    QLineEdit* activeField() const { return mode == Mode::Find ? field : lineField; }

    Mode mode = Mode::Find;
    QLabel* findLabel;
    QLineEdit* field;
    QToolButton* caseButton;
    QLabel* count;
    QLabel* note;
    QLabel* lineLabel;
    QLineEdit* lineField;
    QLabel* lineTotal;
    QToolButton* closeButton;

  protected:
    bool focusNextPrevChild(bool next) override {
        QList<QWidget*> stops;
        for (QWidget* w : {static_cast<QWidget*>(activeField()), static_cast<QWidget*>(caseButton),
                           static_cast<QWidget*>(closeButton)})
            if (w->isVisible()) stops.append(w);
        const qsizetype at = stops.indexOf(focusWidget());
        const qsizetype n = stops.size();
        if (n == 0 || !isVisible()) return QFrame::focusNextPrevChild(next);
        stops.at(((at < 0 ? 0 : at) + (next ? 1 : n - 1)) % n)
            ->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
};

FindBar::FindBar(TextView& view, Hooks hooks)
    : QObject(&view), view_(view), hooks_(std::move(hooks)) {
    auto key = [this](QKeySequence seq, void (FindBar::*action)()) {
        auto* s = new QShortcut(seq, &view_);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, [this, action] {
            if (hooks_.takesInput()) (this->*action)();
        });
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_F), &FindBar::openFind);
    key(QKeySequence(Qt::CTRL | Qt::Key_G), &FindBar::openGoToLine);
    key(QKeySequence(Qt::Key_F3), &FindBar::findNext);
    key(QKeySequence(Qt::SHIFT | Qt::Key_F3), &FindBar::findPrevious);
    connect(&counter_, &find::MatchCounter::counted, this, &FindBar::counted);
    connect(&counter_, &find::MatchCounter::gaveUp, this, [this](quint64 job) {
        if (job != job_) return;
        uncounted_ = true;
        showStatus();
    });
    view_.installEventFilter(this);
}

FindBar::~FindBar() = default;

bool FindBar::isOpen() const { return bar_ && bar_->isVisible(); }

void FindBar::ensureBar() {
    if (bar_) return;
    bar_ = new Bar(&view_);
    bar_->hide();
    connect(bar_->field, &QLineEdit::textEdited, this, &FindBar::queryEdited);
    connect(bar_->caseButton, &QToolButton::toggled, this, &FindBar::caseToggled);
    connect(bar_->closeButton, &QToolButton::clicked, this, &FindBar::close);
    auto* alt = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_C), bar_);
    alt->setContext(Qt::WidgetWithChildrenShortcut);
    connect(alt, &QShortcut::activated, bar_->caseButton, &QToolButton::toggle);
    for (QWidget* w : bar_->findChildren<QWidget*>()) w->installEventFilter(this);
}

void FindBar::show(Mode mode) {
    ensureBar();
    bar_->setMode(mode);
    place();
    bar_->show();
    bar_->raise();
    place();
    view_.setHighlighter(mode == Mode::Find ? [this](qsizetype from, qsizetype to,
                                                     std::vector<std::pair<qsizetype, qsizetype>>& out) {
        if (!query_.matchable()) return;
        const auto text = haystack();
        for (qsizetype at = std::max<qsizetype>(0, from - query_.length() + 1);;) {
            const auto m = find::findIn(*text, query_, at, to, find::Direction::Forward);
            if (!m) break;
            out.emplace_back(m->start, m->start + m->length);
            at = m->start + 1;
        }
    } : TextView::Highlighter());
    QLineEdit* f = bar_->activeField();
    f->setFocus(Qt::ShortcutFocusReason);
    f->selectAll();
}

void FindBar::place() {
    if (!bar_) return;
    const QRect vp = view_.viewport()->geometry();
    const int h = bar_->sizeHint().height();
    bar_->setGeometry(vp.left(), vp.bottom() + 1 - h, vp.width(), h);
    view_.setBottomInset(bar_->isVisible() ? h : 0);
}

void FindBar::openFind() {
    if (!hooks_.takesInput()) return;
    const qsizetype s = view_.selectionStart(), l = view_.selectionLength();
    origin_ = s;
    const QString selected =
        l > 0 && l <= kLongestSelectionTaken ? view_.selectedText() : QString();
    const bool take = !selected.isEmpty() && !selected.contains(u'\r') && !selected.contains(u'\n');
    show(Mode::Find);
    if (take && selected != bar_->field->text()) {
        bar_->field->setText(selected);
        bar_->field->selectAll();
        lastQuery_ = selected;
        query_ = query();
        search(origin_, find::Direction::Forward, false);
    }
    showStatus();
}

void FindBar::openGoToLine() {
    if (!hooks_.takesInput()) return;
    ensureBar();
    const auto& lines = view_.lines();
    bar_->lineField->setText(QString::number(lines.lineOf(view_.selectionStart()) + 1));
    bar_->lineTotal->setText(QStringLiteral("/ %1").arg(lineCount()));
    show(Mode::Line);
}

void FindBar::close() {
    if (!isOpen()) return;
    // The focus goes back first, so that hiding the bar does not send it along the window's chain.
    view_.setFocus(Qt::OtherFocusReason);
    bar_->hide();
    view_.setBottomInset(0);
    view_.setHighlighter({});
    if (counter_.busy()) {
        counter_.cancel();
        total_.reset();
        rank_.reset();
    }
}

void FindBar::textReplaced() {
    counter_.cancel();
    haystack_.reset();
    current_.reset();
    total_.reset();
    rank_.reset();
    notFound_ = false;
    note_.clear();
    origin_ = 0;
    showStatus();
    if (bar_) bar_->lineTotal->setText(QStringLiteral("/ %1").arg(lineCount()));
}

void FindBar::textAppended(qsizetype before) {
    haystack_.reset();
    if (isOpen()) bar_->lineTotal->setText(QStringLiteral("/ %1").arg(lineCount()));
    if (!current_ || !query_.matchable()) return;
    if (total_ && rank_) {
        // Only matches that reach past the old end are new; they are counted here, at once.
        const qsizetype from = std::max<qsizetype>(0, before - query_.length() + 1);
        if (const auto more = find::countIn(*haystack(), query_, from, haystack()->size(), {}, 1))
            *total_ += *more;
    } else {
        job_ = counter_.start(haystack(), query_, current_->start);
    }
    showStatus();
}

qsizetype FindBar::lineCount() const {
    // A break at the very end does not start another line for the person reading.
    const auto& lines = view_.lines();
    qsizetype n = lines.lineCount();
    if (n > 1 && lines.lineStart(n - 1) == view_.text().size()) --n;
    return n;
}

find::Query FindBar::query() const { return find::Query(lastQuery_, caseMode_); }

std::shared_ptr<const find::Haystack> FindBar::haystack() {
    if (!haystack_) haystack_ = std::make_shared<find::TextHaystack>(view_.text());
    return haystack_;
}

void FindBar::queryEdited() {
    lastQuery_ = bar_->field->text();
    query_ = query();
    total_.reset();
    rank_.reset();
    search(origin_, find::Direction::Forward, false);
    if (lastQuery_.size() >= kLongestQuery) {
        // What was pasted may have been longer: the search is for what the field kept.
        note_ = QStringLiteral("検索文字列は %1 文字までです").arg(kLongestQuery);
        showStatus();
    }
}

void FindBar::caseToggled() {
    caseMode_ = bar_->caseButton->isChecked() ? find::CaseMode::Exact : find::CaseMode::IgnoreLatin;
    query_ = query();
    total_.reset();
    rank_.reset();
    search(current_ ? current_->start : origin_, find::Direction::Forward, false);
}

void FindBar::step(find::Direction dir) {
    if (!hooks_.takesInput()) return;
    if (lastQuery_.isEmpty()) {
        openFind();
        return;
    }
    const qsizetype s = view_.selectionStart(), l = view_.selectionLength();
    const bool onCurrent = current_ && current_->start == s && current_->length == l;
    const qsizetype from = onCurrent && dir == find::Direction::Forward ? s + 1 : s;
    search(from, dir, onCurrent);
    if (current_) origin_ = current_->start;
}

void FindBar::search(qsizetype from, find::Direction dir, bool stepping) {
    if (!hooks_.takesInput()) return;
    const bool wasCounted = rank_ && total_;
    note_.clear();
    notFound_ = false;
    // Only an empty query asks nothing; one that holds a line break is searched and, a match
    // being one line, found nowhere.
    if (query_.length() == 0) {
        counter_.cancel();
        current_.reset();
        total_.reset();
        rank_.reset();
        showStatus();
        view_.viewport()->update();
        return;
    }
    const auto text = haystack();
    const auto found = find::findWrapping(*text, query_, from, dir);
    if (!found) {
        // Searching round the whole text found nothing: the count is known.
        counter_.cancel();
        current_.reset();
        notFound_ = true;
        total_ = 0;
        rank_.reset();
        showStatus();
        view_.viewport()->update();
        return;
    }
    const find::Match m = found->match;
    current_ = m;
    if (found->wrapped)
        note_ = dir == find::Direction::Forward ? QStringLiteral("先頭に戻りました")
                                                : QStringLiteral("末尾に戻りました");
    if (stepping && wasCounted) {
        const bool forward = dir == find::Direction::Forward;
        rank_ = found->wrapped ? (forward ? 1 : *total_) : *rank_ + (forward ? 1 : -1);
    } else {
        rank_.reset();
        total_.reset();
        uncounted_ = false;
        job_ = counter_.start(text, query_, m.start);
    }
    hooks_.select(m.start, m.length);
    view_.revealRange(m.start, m.length);
    showStatus();
    view_.viewport()->update();
}

void FindBar::counted(quint64 job, qint64 total, qint64 before) {
    if (job != job_) return;
    total_ = total;
    rank_ = current_ ? std::optional<qint64>(before + 1) : std::nullopt;
    showStatus();
}

QString FindBar::countText() const {
    if (notFound_) return QStringLiteral("見つかりません");
    if (!current_ || (uncounted_ && (!rank_ || !total_))) return {};
    if (!rank_ || !total_) return QStringLiteral("検索中…");
    return QStringLiteral("%1 / %2").arg(*rank_).arg(*total_);
}

QString FindBar::noteText() const { return note_; }

void FindBar::showStatus() {
    if (!bar_) return;
    const QString count = countText();
    const bool news = bar_->count->text() != count || bar_->note->text() != note_;
    bar_->count->setText(count);
    bar_->note->setText(note_);
    // Heard at once while the focus stays in the field: each new count, with the wrap note.
    if (news && count != QStringLiteral("検索中…"))
        announce(bar_->count, note_.isEmpty() ? count : count + QStringLiteral("、") + note_);
}

void FindBar::goToLine() {
    if (!hooks_.takesInput()) return;
    bool ok = false;
    const qlonglong n = bar_->lineField->text().toLongLong(&ok);
    if (!ok) return;
    const qsizetype line = std::clamp<qsizetype>(qsizetype(n), 1, lineCount()) - 1;
    const qsizetype at = view_.lines().lineStart(line);
    hooks_.select(at, 0);
    view_.revealRange(at, 0);
    close();
}

bool FindBar::eventFilter(QObject* o, QEvent* e) {
    if (o == &view_) {
        if (e->type() == QEvent::Resize) place();
        return false;
    }
    if (isUserInput(e->type()) && !hooks_.takesInput()) return true;
    if (e->type() == QEvent::KeyPress && bar_ && (o == bar_->field || o == bar_->lineField)) {
        auto* k = static_cast<QKeyEvent*>(e);
        switch (k->key()) {
            case Qt::Key_Escape:
                close();
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (o == bar_->lineField)
                    goToLine();
                else if (k->modifiers() & Qt::ShiftModifier)
                    findPrevious();
                else
                    findNext();
                return true;
            default:
                break;
        }
    }
    return false;
}

}  // namespace pelora::qt
