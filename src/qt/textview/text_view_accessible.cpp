#include "qt/textview/text_view_accessible.h"

#include <QAccessible>
#include <algorithm>
#include <climits>

#include "qt/textview/cells.h"
#include "qt/textview/text_view.h"

namespace pelora::qt {

namespace {

QAccessibleInterface* textViewFactory(const QString& key, QObject* object) {
    if (key == QLatin1String("pelora::qt::TextView")) {
        if (auto* view = qobject_cast<TextView*>(object)) return new TextViewAccessible(view);
    }
    return nullptr;
}

int toInt(qsizetype v) { return int(std::clamp<qsizetype>(v, INT_MIN, INT_MAX)); }

// The whole text as one value only while it is small; a screen reader reads a large one through
// the text interface, range by range, instead of having the whole file decoded at once.
constexpr qsizetype kWholeValueUnits = qsizetype(1) << 20;

}  // namespace

void installTextViewAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(textViewFactory);
        return true;
    }();
    (void)installed;
}

TextViewAccessible::TextViewAccessible(TextView* view)
    : QAccessibleWidget(view, QAccessible::EditableText) {}

TextView* TextViewAccessible::view() const { return static_cast<TextView*>(widget()); }

void* TextViewAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TextViewAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.editable = false;
    s.multiLine = true;
    s.selectableText = true;
    s.focusable = true;
    return s;
}

QString TextViewAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value)
        return view()->size() <= kWholeValueUnits ? view()->text().toString() : QString();
    return QAccessibleWidget::text(t);
}

void TextViewAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || view()->selectionLength() == 0) return;
    *startOffset = toInt(view()->selectionStart());
    *endOffset = toInt(view()->selectionStart() + view()->selectionLength());
}

int TextViewAccessible::selectionCount() const { return view()->selectionLength() > 0 ? 1 : 0; }

void TextViewAccessible::addSelection(int startOffset, int endOffset) {
    view()->setSelectionByUser(startOffset, endOffset);
}

void TextViewAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0) view()->setSelectionByUser(view()->m_active, view()->m_active);
}

void TextViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex == 0) view()->setSelectionByUser(startOffset, endOffset);
}

int TextViewAccessible::cursorPosition() const { return toInt(view()->m_active); }

void TextViewAccessible::setCursorPosition(int position) {
    view()->setSelectionByUser(position, position);
    view()->ensureVisible(view()->m_active);
}

QString TextViewAccessible::text(int startOffset, int endOffset) const {
    const qsizetype n = view()->text().size();
    const qsizetype a = std::clamp<qsizetype>(startOffset, 0, n);
    const qsizetype b = std::clamp<qsizetype>(endOffset, a, n);
    return view()->text().mid(a, b - a);
}

std::pair<qsizetype, qsizetype> TextViewAccessible::unitAt(
    qsizetype offset, QAccessible::TextBoundaryType type) const {
    const TextView* v = view();
    const qsizetype n = v->size();
    offset = std::clamp<qsizetype>(offset, 0, n);
    const text::TextModel& index = v->m_layout.index();
    switch (type) {
        case QAccessible::CharBoundary: {
            if (offset >= n) return {n, n};
            int units = 1;
            const QString two = v->unitsIn(offset, offset + 2);
            codePointAt(reinterpret_cast<const char16_t*>(two.constData()), 0, two.size(), &units);
            return {offset, offset + units};
        }
        case QAccessible::WordBoundary:
            return v->wordAt(offset);
        case QAccessible::SentenceBoundary:
        case QAccessible::ParagraphBoundary:
        case QAccessible::LineBoundary: {
            const qsizetype line = index.lineOf(offset);
            return {index.lineStart(line), index.lineNext(line)};
        }
        case QAccessible::NoBoundary:
            break;
    }
    return {0, n};
}

QString TextViewAccessible::range(qsizetype start, qsizetype end, int* startOffset,
                                  int* endOffset) const {
    *startOffset = toInt(start);
    *endOffset = toInt(end);
    return text(*startOffset, *endOffset);
}

QString TextViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType type,
                                         int* startOffset, int* endOffset) const {
    const auto [a, b] = unitAt(offset, type);
    return range(a, b, startOffset, endOffset);
}

QString TextViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType type,
                                             int* startOffset, int* endOffset) const {
    const auto [a, b] = unitAt(offset, type);
    (void)b;
    if (a <= 0 || type == QAccessible::NoBoundary) return range(0, 0, startOffset, endOffset);
    const auto [pa, pb] = unitAt(a - 1, type);
    return range(pa, std::min(pb, a), startOffset, endOffset);
}

QString TextViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType type,
                                            int* startOffset, int* endOffset) const {
    const qsizetype n = view()->size();
    const auto [a, b] = unitAt(offset, type);
    (void)a;
    if (b >= n || type == QAccessible::NoBoundary) return range(n, n, startOffset, endOffset);
    const auto [na, nb] = unitAt(b, type);
    return range(std::max(na, b), nb, startOffset, endOffset);
}

int TextViewAccessible::characterCount() const { return toInt(view()->size()); }

QRect TextViewAccessible::characterRect(int offset) const {
    const QRectF r = view()->cellRect(offset);
    if (r.isEmpty()) return {};
    const QWidget* vp = view()->viewport();
    return QRect(vp->mapToGlobal(r.topLeft().toPoint()), r.size().toSize());
}

int TextViewAccessible::offsetAtPoint(const QPoint& point) const {
    const TextView* v = view();
    const QPointF p = v->viewport()->mapFromGlobal(QPointF(point));
    if (!v->viewport()->rect().contains(p.toPoint())) return -1;
    return toInt(v->charAtPoint(p));
}

void TextViewAccessible::scrollToSubstring(int startIndex, int endIndex) {
    (void)endIndex;
    view()->ensureVisible(std::clamp<qsizetype>(startIndex, 0, view()->size()));
}

QString TextViewAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    const TextView* v = view();
    if (!v->m_lineNumbers) {
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }
    // With the gutter, each line carries its number in the file (the gutter itself is drawn, not
    // text), so a screen reader can say it with the line.
    const text::TextModel& lines = v->lines();
    const qsizetype line = lines.lineOf(std::clamp<qsizetype>(offset, 0, v->size()));
    *startOffset = toInt(lines.lineStart(line));
    *endOffset = toInt(lines.lineNext(line));
    return QStringLiteral("line-number:%1;").arg(v->m_lineNumbers(line));
}

}  // namespace pelora::qt
