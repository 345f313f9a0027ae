/*
 * Presents the text view to assistive technology as a read-only multi-line text. Qt reaches the
 * adapter through a factory installed once; the adapter then reads text, caret and selection
 * straight from the view and routes changes back through the view's own selection code. The view
 * counts UTF-16 units while some platforms count characters, so toOffset() and toUnits() convert
 * between the two, sharing an index of surrogate pairs that is built on first need and extended as
 * the text grows. Text is decoded in the ranges asked for, and whole only when it is small.
 */
#include "qt/textview/text_view_accessible.h"

#include <QAccessible>
#include <algorithm>
#include <climits>

#include "qt/textview/cells.h"
#include "qt/textview/text_view.h"

namespace pelora::qt {

namespace {

// Qt offers the factory a class name and the object; a null return leaves the object to other
// factories or Qt's default.
QAccessibleInterface* textViewFactory(const QString& key, QObject* object) {
    if (key == QLatin1String("pelora::qt::TextView")) {
        if (auto* view = qobject_cast<TextView*>(object)) return new TextViewAccessible(view);
    }
    return nullptr;
}

// Qt's accessibility interface counts in int, so a position past INT_MAX is reported as INT_MAX
// instead of wrapping to a negative number.
int toInt(qsizetype v) { return int(std::clamp<qsizetype>(v, INT_MIN, INT_MAX)); }

// The whole text as one value only while it is small; a screen reader reads a large one through
// the text interface, range by range, instead of having the whole file decoded at once.
constexpr qsizetype kWholeValueUnits = qsizetype(1) << 20;

// Units per block of the index of surrogate pairs.
constexpr qsizetype kBlock = 4096;

// Low halves of surrogate pairs at [from, to) of units, where units starts at from - 1 (or at 0).
qsizetype pairEnds(const QString& units, qsizetype first) {
    // Starting at 1 at the earliest keeps at(i - 1) valid; the first unit of a text cannot
    // complete a pair.
    qsizetype n = 0;
    for (qsizetype i = std::max<qsizetype>(first, 1); i < units.size(); ++i)
        if (units.at(i).isLowSurrogate() && units.at(i - 1).isHighSurrogate()) ++n;
    return n;
}

#ifdef Q_OS_WIN
constexpr bool kCountsCharacters = false;  // UI Automation counts UTF-16 units, as Qt does
#else
constexpr bool kCountsCharacters = true;  // AT-SPI counts characters
#endif

}  // namespace

// One unit replaces one unit, so lengths and offsets still match the view's text. A NUL would end
// the string early for a consumer that expects NUL-terminated text.
QString accessibleText(QString units) {
    units.replace(QChar(u'\0'), QChar(0xFFFD));
    return units;
}

// Falls back to plain units when the view's interface is not this adapter.
int accessibleOffset(const TextView* view, qsizetype units) {
    auto* a = dynamic_cast<TextViewAccessible*>(
        QAccessible::queryAccessibleInterface(const_cast<TextView*>(view)));
    return a ? a->toOffset(units) : toInt(units);
}

// Entry b of pairsBefore_ is the number of pairs whose low half lies before unit b * kBlock;
// pairs_ is the total. With 10000 units there are entries for 0, 4096 and 8192, and the rest,
// [8192, 10000), is counted only into pairs_. Has to run before either member is read.
void TextViewAccessible::index() const {
    const TextView* v = view();
    const qsizetype n = v->size();
    // Growing a text keeps its generation, so the counts made so far stay valid; a newly set or
    // shorter text starts over.
    if (indexedGeneration_ != v->m_textGeneration || n < indexedUnits_) {
        pairsBefore_.assign(1, 0);
        indexedGeneration_ = v->m_textGeneration;
        indexedUnits_ = 0;
    }
    if (n == indexedUnits_) return;
    // The last block may have grown: counted again from its start.
    const qsizetype blocks = n / kBlock + 1;
    // Growing from 10000 to 13000 units keeps 10000 / 4096 + 1 = 3 entries, since the blocks
    // before 8192 were already full. The loop then counts [8192, 12288) for the fourth.
    pairsBefore_.resize(std::min<size_t>(pairsBefore_.size(), size_t(indexedUnits_ / kBlock) + 1));
    for (auto b = qsizetype(pairsBefore_.size()); b < blocks; ++b) {
        const qsizetype start = (b - 1) * kBlock;
        // Reading one unit early lets a pair split across the block edge be seen; it counts in the
        // block that holds its low half.
        const QString units = v->unitsIn(start - 1, start + kBlock);
        pairsBefore_.push_back(pairsBefore_.back() + pairEnds(units, start > 0 ? 1 : 0));
    }
    const qsizetype last = (blocks - 1) * kBlock;
    pairs_ = pairsBefore_.back() + pairEnds(v->unitsIn(last - 1, n), last > 0 ? 1 : 0);
    indexedUnits_ = n;
}

// Subtracts one for each pair whose low half lies before the position. For an "a", a pair and a
// "b", unit 3 gives 3 - 1 = 2. Unit 2, inside the pair, also gives 2, the offset just after it.
int TextViewAccessible::toOffset(qsizetype units) const {
    units = std::clamp<qsizetype>(units, 0, view()->size());
    if (!kCountsCharacters) return toInt(units);
    index();
    if (pairs_ == 0) return toInt(units);
    const qsizetype b = units / kBlock, start = b * kBlock;
    const qsizetype inBlock = pairEnds(view()->unitsIn(start - 1, units), start > 0 ? 1 : 0);
    return toInt(units - pairsBefore_[size_t(b)] - inBlock);
}

// The inverse of toOffset(): a binary search finds the block, then a walk steps over whole
// characters, so the result never falls inside a pair. With "a", a pair and "b", offset 2 walks
// units 0, 1, 3 and returns 3. Offsets outside the text end up at 0 or its end.
qsizetype TextViewAccessible::toUnits(int offset) const {
    const TextView* v = view();
    const qsizetype n = v->size();
    if (!kCountsCharacters || offset <= 0) return std::clamp<qsizetype>(offset, 0, n);
    index();
    if (pairs_ == 0) return std::min<qsizetype>(offset, n);
    // The last block whose first character is at or before offset.
    auto charsBefore = [&](size_t b) { return qsizetype(b) * kBlock - pairsBefore_[b]; };
    size_t lo = 0, hi = pairsBefore_.size() - 1;
    while (lo < hi) {
        // Rounding up makes lo = mid always advance; rounding down would loop forever once hi is
        // lo + 1.
        const size_t mid = (lo + hi + 1) / 2;
        if (charsBefore(mid) <= offset)
            lo = mid;
        else
            hi = mid - 1;
    }
    qsizetype u = qsizetype(lo) * kBlock, chars = charsBefore(lo);
    // A character takes at most two units, so two blocks are enough for the up to kBlock
    // characters still to walk.
    const QString units = v->unitsIn(u - 1, std::min(n, u + 2 * kBlock));
    qsizetype i = u > 0 ? 1 : 0;  // units.at(i) is unit u
    // A block that starts inside a pair: its low half belongs to the character before.
    if (i == 1 && i < units.size() && units.at(1).isLowSurrogate() &&
        units.at(0).isHighSurrogate()) {
        // The high half before the block already counted as this character in charsBefore(), so
        // chars stays as it is.
        ++i;
        ++u;
    }
    while (chars < offset && u < n && i < units.size()) {
        const bool pair = units.at(i).isHighSurrogate() && i + 1 < units.size() &&
                          units.at(i + 1).isLowSurrogate();
        u += pair ? 2 : 1;
        i += pair ? 2 : 1;
        ++chars;
    }
    return std::min(u, n);
}

// The static's initializer runs once, so repeated calls do not install the factory again.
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
    // The cast adjusts the pointer to the text interface's base; returning this directly as void*
    // would lose that adjustment.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

// The role is that of an editable text, so the state has to say that this one cannot be edited.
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
        return view()->size() <= kWholeValueUnits ? accessibleText(view()->text().toString())
                                                  : QString();
    return QAccessibleWidget::text(t);
}

// The view has at most one selection, so any index but 0, or an empty selection, yields 0, 0.
void TextViewAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || view()->selectionLength() == 0) return;
    *startOffset = toOffset(view()->selectionStart());
    *endOffset = toOffset(view()->selectionStart() + view()->selectionLength());
}

int TextViewAccessible::selectionCount() const { return view()->selectionLength() > 0 ? 1 : 0; }

// Replaces the present selection, as the view holds only one. The start becomes the anchor and the
// end the caret.
void TextViewAccessible::addSelection(int startOffset, int endOffset) {
    view()->setSelectionByUser(toUnits(startOffset), toUnits(endOffset));
}

// Collapses the selection to the caret, which stays where it is.
void TextViewAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0) view()->setSelectionByUser(view()->m_active, view()->m_active);
}

void TextViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex == 0) view()->setSelectionByUser(toUnits(startOffset), toUnits(endOffset));
}

int TextViewAccessible::cursorPosition() const { return toOffset(view()->m_active); }

void TextViewAccessible::setCursorPosition(int position) {
    const qsizetype at = toUnits(position);
    view()->setSelectionByUser(at, at);
    view()->ensureVisible(view()->m_active);
}

QString TextViewAccessible::text(int startOffset, int endOffset) const {
    // -1 for the end, as AT-SPI asks for the rest of the text.
    const qsizetype n = view()->text().size();
    // An end before the start is raised to it, giving an empty string.
    const qsizetype a = toUnits(startOffset);
    const qsizetype b = endOffset < 0 ? n : std::max(a, toUnits(endOffset));
    return accessibleText(view()->text().mid(a, b - a));
}

// Returns the unit range [start, end) of the piece around offset. Sentences and paragraphs are
// treated as file lines, and lines come from the line index, so wrapping does not split them.
std::pair<qsizetype, qsizetype> TextViewAccessible::unitAt(
    qsizetype offset, QAccessible::TextBoundaryType type) const {
    const TextView* v = view();
    const qsizetype n = v->size();
    offset = std::clamp<qsizetype>(offset, 0, n);
    const text::TextModel& index = v->m_layout.index();
    switch (type) {
        case QAccessible::CharBoundary: {
            if (offset >= n) return {n, n};
            // Inside a pair: the character is the whole pair.
            if (offset > 0) {
                const QString two = v->unitsIn(offset - 1, offset + 1);
                if (two.size() == 2 && two.at(0).isHighSurrogate() && two.at(1).isLowSurrogate())
                    --offset;
            }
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
    *startOffset = toOffset(start);
    *endOffset = toOffset(end);
    return accessibleText(view()->text().mid(start, std::max<qsizetype>(0, end - start)));
}

QString TextViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType type,
                                         int* startOffset, int* endOffset) const {
    const auto [a, b] = unitAt(toUnits(offset), type);
    return range(a, b, startOffset, endOffset);
}

QString TextViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType type,
                                             int* startOffset, int* endOffset) const {
    // The piece before is the one holding the unit just before this piece's start. It is cut at
    // that start so the two cannot overlap.
    const auto [a, b] = unitAt(toUnits(offset), type);
    (void)b;
    if (a <= 0 || type == QAccessible::NoBoundary) return range(0, 0, startOffset, endOffset);
    const auto [pa, pb] = unitAt(a - 1, type);
    return range(pa, std::min(pb, a), startOffset, endOffset);
}

QString TextViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType type,
                                            int* startOffset, int* endOffset) const {
    const qsizetype n = view()->size();
    const auto [a, b] = unitAt(toUnits(offset), type);
    (void)a;
    if (b >= n || type == QAccessible::NoBoundary) return range(n, n, startOffset, endOffset);
    const auto [na, nb] = unitAt(b, type);
    // Starting no earlier than b keeps the piece from repeating text of the current one.
    return range(std::max(na, b), nb, startOffset, endOffset);
}

int TextViewAccessible::characterCount() const { return toOffset(view()->size()); }

QRect TextViewAccessible::characterRect(int offset) const {
    const QRectF r = view()->cellRect(toUnits(offset));
    // A character that is off screen has no cell rectangle, so an empty one is returned instead of
    // a made-up place.
    if (r.isEmpty()) return {};
    const QWidget* vp = view()->viewport();
    return QRect(vp->mapToGlobal(r.topLeft().toPoint()), r.size().toSize());
}

// Takes screen coordinates; -1 means the point is outside the viewport or on no character.
int TextViewAccessible::offsetAtPoint(const QPoint& point) const {
    const TextView* v = view();
    const QPointF p = v->viewport()->mapFromGlobal(QPointF(point));
    if (!v->viewport()->rect().contains(p.toPoint())) return -1;
    const qsizetype at = v->charAtPoint(p);
    return at < 0 ? -1 : toOffset(at);
}

// Only the start is sure to be brought into view; a long range may run past the bottom.
void TextViewAccessible::scrollToSubstring(int startIndex, int endIndex) {
    (void)endIndex;
    view()->ensureVisible(toUnits(startIndex));
}

QString TextViewAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    const TextView* v = view();
    // With no gutter there is nothing to report, so one run without attributes spans the whole
    // text.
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
