#pragma once

#include <optional>

#include "control.h"
#include "platform/text/text.h"

namespace pelora::tk {

// The large read-only text area. Its text is a shared text::Text, so the loader's buffer and the
// text area hold one copy of the file; the selection's text is decoded when it is asked for.
class RichTextBox : public Control, public MouseDownSource {
  public:
    RichTextBox(Window& w, Design d);

    const text::Text& text() const { return text_; }
    // Replaces the whole text and puts the caret at its start.
    void setText(const text::Text& t);
    // The same text with more at its end (a followed file grew): the selection stays.
    void setGrownText(const text::Text& grown);

    // While the find bar filters, the text area shows only the lines found: they, not the whole
    // text, are what is selected, copied and moved through. Null: the whole text is shown.
    const text::Text& shownText() const { return shown_ ? *shown_ : text_; }
    bool showsLines() const { return shown_.has_value(); }
    // Shows lines (or the whole text again, with nullopt), the caret at their start.
    void setShownText(std::optional<text::Text> lines);
    // The lines shown with more at their end (a followed file's new lines): the selection stays.
    void setGrownShownText(const text::Text& grown);

    qsizetype selStart() const { return selStart_; }
    qsizetype selLength() const { return selLength_; }
    QString selText() const { return shownText().mid(selStart_, selLength_); }
    void setSelStart(qsizetype start);
    void setSelLength(qsizetype length);

    double rightMargin() const { return rightMargin_; }
    void setRightMargin(double twips) { assign(rightMargin_, twips, Prop::RightMargin); }
    int fontSize() const { return fontSize_; }
    void setFontSize(int points) { assign(fontSize_, points, Prop::FontSize); }

    Color backColor = 0xFFFFFF;

    // A short note over the text's lower right corner, shown while it is not empty (that the
    // file is followed, or why following stopped).
    const QString& badge() const { return badge_; }
    void setBadge(const QString& b) { assign(badge_, b, Prop::Badge); }

    // While a file is read into the text: the first part of its text, painted at once over the
    // area's own (which stays as it is), and from 0 to 1 how much of the file has come in, or
    // below 0 while no progress is to be shown. Each change is painted before it returns.
    struct Reading {
        bool active = false;
        text::Text firstPart;
        double progress = -1;
    };
    const Reading& reading() const { return reading_; }
    void showReading(const text::Text& firstPart);
    void setReadProgress(double fraction);
    void endReading();

    // A key pressed in the text area (a Qt key code; Shift 1, Ctrl 2, Alt 4). The handler sets
    // keyCode to 0 when it acts on the key, so the text area does nothing more with it.
    std::function<void(int& keyCode, int shift)> KeyDown;
    // Whether the program took the key.
    bool userKeyDown(int keyCode, int shift);

    // The person selects with the mouse or the keyboard.
    void userSelect(qsizetype start, qsizetype length);
    void userMouseDown(MouseButton b, int shift = 0, float x = 0, float y = 0);

  private:
    text::Text text_;
    Reading reading_;
    std::optional<text::Text> shown_;
    QString badge_;
    qsizetype selStart_ = 0;
    qsizetype selLength_ = 0;
    double rightMargin_ = 0;
    int fontSize_ = 12;
};

}  // namespace pelora::tk
