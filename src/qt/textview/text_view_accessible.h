#pragma once

// What screen readers see of a TextView: a read-only, multi-line text with its selection,
// served in ranges so that the text is never copied whole.

#include <QAccessibleWidget>
#include <vector>

namespace pelora::qt {

class TextView;

// Registers the factory for TextView's interface (once; called by TextView's constructor).
void installTextViewAccessibility();

// A text changed by at most this many units is told whole in its change events; a larger one is
// read by the screen reader through the text interface instead.
constexpr qsizetype kToldTextUnits = qsizetype(1) << 20;
// The text as a screen reader is given it: a NUL would end it on the way there (the bus carries
// strings that a NUL ends), so it is told as U+FFFD, one unit for one.
QString accessibleText(QString units);
// A position of the view's text (in UTF-16 units) as a screen reader counts it.
int accessibleOffset(const TextView* view, qsizetype units);

class TextViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit TextViewAccessible(TextView* view);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // Positions told to a screen reader count characters, as AT-SPI does; the view counts UTF-16
    // units. Identical while the text holds no character outside the Basic Multilingual Plane.
    int toOffset(qsizetype units) const;
    qsizetype toUnits(int offset) const;

  private:
    TextView* view() const;
    // Surrogate pairs before each block of units, made when first needed for the text shown.
    void index() const;
    // The unit of the given kind holding offset, as [start, end).
    std::pair<qsizetype, qsizetype> unitAt(qsizetype offset,
                                           QAccessible::TextBoundaryType type) const;
    QString range(qsizetype start, qsizetype end, int* startOffset, int* endOffset) const;

    mutable std::vector<qsizetype> pairsBefore_;  // [b]: pairs ending before block b
    mutable quint64 indexedGeneration_ = ~quint64(0);
    mutable qsizetype indexedUnits_ = 0;
    mutable qsizetype pairs_ = 0;  // in the whole text
};

}  // namespace pelora::qt
