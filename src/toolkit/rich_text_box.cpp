/*
 * Holds the text area's whole text, an optional set of filtered lines shown in its place, and the
 * state of a file being read. Selection offsets count in whichever text is shown, so replacing
 * that text resets them, while growing it at the end keeps them. Each real change is notified with
 * its own Prop, which lets an observer tell an append from a replacement.
 */
#include "rich_text_box.h"

#include <algorithm>

#include "application.h"
#include "window.h"

namespace pelora::tk {

RichTextBox::RichTextBox(Window& w, Design d) : Control(w, ControlKind::RichTextBox, std::move(d)) {
    if (design().back) backColor = *design().back;
    setRightMargin(design().rightMargin);
}

void RichTextBox::setText(const text::Text& t) {
    // The same read, or two empty texts: nothing changes.
    if (text_.isSharedWith(t) || (text_.isEmpty() && t.isEmpty())) return;
    text_ = t;
    shown_.reset();  // lines of the old text
    selStart_ = 0;
    selLength_ = 0;
    notify(Prop::Text);
}

void RichTextBox::setGrownText(const text::Text& grown) {
    // Only the sizes are compared, so the caller must pass the old text with more at its end.
    // Filtered lines are left alone and grow through setGrownShownText.
    if (grown.isSharedWith(text_) || grown.size() < text_.size()) return;
    text_ = grown;
    notify(Prop::TextAppended);
}

void RichTextBox::showReading(const text::Text& firstPart) {
    reading_.active = true;
    reading_.firstPart = firstPart;
    notify(Prop::Reading);
}

void RichTextBox::setReadProgress(double fraction) {
    if (!reading_.active || fraction == reading_.progress) return;
    reading_.progress = fraction;
    notify(Prop::Reading);
}

void RichTextBox::endReading() {
    if (!reading_.active) return;
    // A fresh Reading also lets go of the first part and puts progress back to -1.
    reading_ = Reading{};
    notify(Prop::Reading);
}

void RichTextBox::setShownText(std::optional<text::Text> lines) {
    if (!lines && !shown_) return;
    shown_ = std::move(lines);
    selStart_ = 0;
    selLength_ = 0;
    notify(Prop::Shown);
}

void RichTextBox::setGrownShownText(const text::Text& grown) {
    if (!shown_ || grown.isSharedWith(*shown_) || grown.size() < shown_->size()) return;
    shown_ = grown;
    notify(Prop::ShownAppended);
}

bool RichTextBox::userKeyDown(int keyCode, int shift) {
    int code = keyCode;
    // The handler changes code through the reference and it is read right after, which relies on
    // dispatch running the function before it returns.
    window().app().dispatch([&code, shift, this] {
        if (takesInput() && KeyDown) KeyDown(code, shift);
    });
    return code == 0;
}

void RichTextBox::setSelStart(qsizetype start) {
    // Moving the caret clears the selection, as the text box does.
    start = std::clamp<qsizetype>(start, 0, shownText().size());
    if (start == selStart_ && selLength_ == 0) return;
    selStart_ = start;
    selLength_ = 0;
    notify(Prop::Selection);
}

void RichTextBox::setSelLength(qsizetype length) {
    // With 10 characters shown and the caret at 7, a length of 5 becomes 3.
    length = std::clamp<qsizetype>(length, 0, shownText().size() - selStart_);
    if (length == selLength_) return;
    selLength_ = length;
    notify(Prop::Selection);
}

void RichTextBox::userSelect(qsizetype start, qsizetype length) {
    window().app().dispatch([=, this] {
        if (!takesInput()) return;
        // Both values are settled before either is stored, so one selection gives one
        // notification.
        const qsizetype s = std::clamp<qsizetype>(start, 0, shownText().size());
        const qsizetype l = std::clamp<qsizetype>(length, 0, shownText().size() - s);
        if (s == selStart_ && l == selLength_) return;
        selStart_ = s;
        selLength_ = l;
        notify(Prop::Selection);
    });
}

void RichTextBox::userMouseDown(MouseButton b, int shift, float x, float y) {
    window().app().dispatch([=, this] {
        if (takesInput()) raiseMouseDown(static_cast<int>(b), shift, x, y);
    });
}

}  // namespace pelora::tk
