// Find and go to line as a model, with no widgets: the keys it takes, the match it selects, the
// count that follows from the background, the wrap notes, the case switch, the line asked for, and
// what a new or a grown text does to them.
#include "find/find_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>
#include <vector>

namespace pelora::find {
namespace {

using Place = FindModel::Place;

// A text area for the model: its selection, whether it takes input, and what the model asked of
// it.
class FindModelTest : public ::testing::Test {
  protected:
    // A new text, with the caret at its start, as the text area shows it.
    void show(const QString& s) {
        shown = s;
        caret(0);
        model.textReplaced(text::Text::fromString(s));
    }
    void show(const char16_t* s) { show(QString::fromUtf16(s)); }
    void caret(qsizetype at, qsizetype length = 0) {
        start = at;
        length_ = length;
    }
    QString selected() const { return shown.mid(start, length_); }
    // The total is counted on a worker thread; it arrives through the event loop.
    bool countBecomes(const QString& text) {
        QSignalSpy spy(&model, &FindModel::statusChanged);
        while (model.countText() != text)
            if (!spy.wait(5000)) return false;
        return true;
    }
    bool press(Place place, int key, Qt::KeyboardModifiers mods = {}, QChar typed = {}) {
        return model.keyPressed(place, key, mods, typed);
    }

    QString shown;
    qsizetype start = 0, length_ = 0;
    bool input = true;
    std::vector<std::pair<qsizetype, qsizetype>> revealed;
    FindModel model{{[this] { return start; }, [this] { return length_; },
                     [this](qsizetype s, qsizetype l) {
                         start = s;
                         length_ = l;
                     },
                     [this] { return input; }}};
    int opened = 0, closed = 0;
    // What the model says once the filter (or the count) has had its say.
    bool becomes(const std::function<bool()>& done) {
        QSignalSpy spy(&model, &FindModel::statusChanged);
        while (!done())
            if (!spy.wait(5000)) return false;
        return true;
    }
    void SetUp() override {
        // The text area shows what the model says it shows, its caret at the start as a new text
        // puts it.
        auto follow = [this] {
            shown = model.shownText().toString();
            caret(0);
        };
        QObject::connect(&model, &FindModel::filterChanged, follow);
        QObject::connect(&model, &FindModel::shownTextChanged, follow);
        // Lines added at the end leave the selection where it was.
        QObject::connect(&model, &FindModel::shownTextGrew,
                         [this] { shown = model.shownText().toString(); });
        QObject::connect(&model, &FindModel::opened, [this] { ++opened; });
        QObject::connect(&model, &FindModel::closed, [this] { ++closed; });
        QObject::connect(&model, &FindModel::revealed,
                         [this](qsizetype s, qsizetype l) { revealed.emplace_back(s, l); });
    }
};

TEST_F(FindModelTest, TheKeysItTakesAndTheOnesItLeaves) {
    show(u"abc");
    struct Case {
        const char* name;
        Place place;
        int key;
        Qt::KeyboardModifiers mods;
        QChar typed;
        bool taken;
        bool opens;
    };
    const Case cases[] = {
        {"Ctrl+F anywhere in the window",
         Place::Window,
         Qt::Key_F,
         Qt::ControlModifier,
         {},
         true,
         true},
        {"Ctrl+G", Place::Window, Qt::Key_G, Qt::ControlModifier, {}, true, true},
        {"a slash typed in the text", Place::Text, Qt::Key_Slash, {}, u'/', true, true},
        {"a slash typed on the keypad", Place::Text, Qt::Key_Slash, Qt::KeypadModifier, u'/', true,
         true},
        {"F in the text is not find's", Place::Text, Qt::Key_F, {}, u'f', false, false},
        {"Ctrl+Shift+F in the text is not find's",
         Place::Text,
         Qt::Key_F,
         Qt::ControlModifier | Qt::ShiftModifier,
         {},
         false,
         false},
        {"a letter typed in the query field is the field's",
         Place::QueryField,
         Qt::Key_A,
         {},
         u'a',
         false,
         false},
        {"Tab in the line field is the field's",
         Place::LineField,
         Qt::Key_Tab,
         {},
         {},
         false,
         false},
        {"Alt+C is the bar's only", Place::Window, Qt::Key_C, Qt::AltModifier, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.close();
        opened = 0;
        EXPECT_EQ(press(c.place, c.key, c.mods, c.typed), c.taken);
        EXPECT_EQ(opened, c.opens ? 1 : 0);
        EXPECT_EQ(model.isOpen(), c.opens);
    }
    // Every shortcut a view registers is one the model takes.
    for (const FindModel::Key& k : FindModel::shortcuts()) {
        model.close();
        EXPECT_TRUE(press(k.place, k.key, k.modifiers)) << k.key;
    }
}

TEST_F(FindModelTest, TypingSelectsTheFirstMatchFromTheCaretAndTheCountFollows) {
    show(u"ERROR one\r\nerror two\r\nnone\r\nError three\r\n");
    caret(12);  // inside the second line
    ASSERT_TRUE(press(Place::Window, Qt::Key_F, Qt::ControlModifier));
    EXPECT_EQ(model.mode(), FindModel::Mode::Find);
    model.setQuery(u"err"_qs);
    EXPECT_EQ(start, 28);  // "Error" of the fourth line
    EXPECT_EQ(length_, 3);
    EXPECT_EQ(revealed.back(), (std::pair<qsizetype, qsizetype>{28, 3}));
    EXPECT_TRUE(countBecomes(u"3 / 3"_qs));
    model.setQuery(u"error t"_qs);  // from the same place on: the fourth line still
    EXPECT_EQ(selected(), u"Error t"_qs);
    EXPECT_TRUE(countBecomes(u"2 / 2"_qs));
    model.setQuery(u"error tx"_qs);
    EXPECT_EQ(model.countText(), u"見つかりません"_qs);
    EXPECT_EQ(selected(), u"Error t"_qs);  // nothing found moves nothing
    model.setQuery(QString());
    EXPECT_EQ(model.countText(), QString());
    // A line break is searched for and, a match being one line, found nowhere.
    model.setQuery(u"one\r\nerror"_qs);
    EXPECT_EQ(model.countText(), u"見つかりません"_qs);
    // A query as long as the field holds may have been cut from a longer paste: the bar says so.
    model.setQuery(QString(FindModel::kLongestQuery, u'e'));
    EXPECT_EQ(model.countText(), u"見つかりません"_qs);
    EXPECT_EQ(model.noteText(), u"検索文字列は 32767 文字までです"_qs);
    model.setQuery(QString(FindModel::kLongestQuery - 1, u'e'));
    EXPECT_EQ(model.noteText(), QString());
}

TEST_F(FindModelTest, EnterAndF3StepThroughTheMatchesAndSayWhenTheyWrap) {
    show(u"a1 A2 a3");
    press(Place::Window, Qt::Key_F, Qt::ControlModifier);
    model.setQuery(u"a"_qs);
    ASSERT_TRUE(countBecomes(u"1 / 3"_qs));
    struct Step {
        const char* name;
        Place place;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        qsizetype start;
        const char16_t* count;
        const char16_t* note;
    };
    const Step steps[] = {
        {"Enter", Place::QueryField, Qt::Key_Return, {}, 3, u"2 / 3", u""},
        {"F3", Place::Window, Qt::Key_F3, {}, 6, u"3 / 3", u""},
        {"F3 past the end", Place::Window, Qt::Key_F3, {}, 0, u"1 / 3", u"先頭に戻りました"},
        {"Shift+Enter before the start", Place::QueryField, Qt::Key_Return, Qt::ShiftModifier, 6,
         u"3 / 3", u"末尾に戻りました"},
        {"Shift+F3", Place::Window, Qt::Key_F3, Qt::ShiftModifier, 3, u"2 / 3", u""},
        {"keypad Enter", Place::QueryField, Qt::Key_Enter, Qt::KeypadModifier, 6, u"3 / 3", u""},
        {"Ctrl+Shift+Enter steps back too", Place::QueryField, Qt::Key_Return,
         Qt::ControlModifier | Qt::ShiftModifier, 3, u"2 / 3", u""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_TRUE(press(s.place, s.key, s.mods));
        EXPECT_EQ(start, s.start);
        EXPECT_EQ(length_, 1);
        EXPECT_EQ(model.countText(), QString::fromUtf16(s.count));  // known at once, no recount
        EXPECT_EQ(model.noteText(), QString::fromUtf16(s.note));
        const QString status =
            s.note[0] ? QString::fromUtf16(s.count) + u"、"_qs + QString::fromUtf16(s.note)
                      : QString::fromUtf16(s.count);
        EXPECT_EQ(model.statusText(), status);
        EXPECT_EQ(model.property("status").toString(), status);
    }
    // A selection the person moved elsewhere is searched from, and counted again.
    caret(1);
    press(Place::Window, Qt::Key_F3);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(model.countText(), u"検索中…"_qs);
    EXPECT_TRUE(countBecomes(u"2 / 3"_qs));
}

TEST_F(FindModelTest, F3RepeatsTheLastSearchWithTheBarClosed) {
    show(u"x=1\r\nx=2\r\nx=3");
    press(Place::Window, Qt::Key_F3);  // no search yet: the bar opens to ask for one
    ASSERT_TRUE(model.isOpen());
    model.setQuery(u"x="_qs);
    EXPECT_TRUE(press(Place::QueryField, Qt::Key_Escape));
    ASSERT_FALSE(model.isOpen());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(start, 0);
    for (const qsizetype at : {5, 10}) {
        press(Place::Window, Qt::Key_F3);
        EXPECT_EQ(start, at);
    }
    press(Place::Window, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(start, 5);
    EXPECT_FALSE(model.isOpen());
    EXPECT_EQ(opened, 1);
}

TEST_F(FindModelTest, AltCTogglesExactCaseFromTheMatchShown) {
    show(u"Tokyo tokyo TOKYO");
    QSignalSpy switched(&model, &FindModel::caseChanged);
    press(Place::Window, Qt::Key_F, Qt::ControlModifier);
    model.setQuery(u"tokyo"_qs);
    EXPECT_EQ(start, 0);
    ASSERT_TRUE(countBecomes(u"1 / 3"_qs));
    EXPECT_FALSE(model.exactCase());
    EXPECT_TRUE(press(Place::Bar, Qt::Key_C, Qt::AltModifier));
    EXPECT_TRUE(model.exactCase());
    EXPECT_EQ(switched.size(), 1);
    EXPECT_EQ(start, 6);
    EXPECT_TRUE(countBecomes(u"1 / 1"_qs));
    // The view's switch set to what the model holds already changes nothing.
    model.setExactCase(true);
    EXPECT_EQ(switched.size(), 1);
    EXPECT_EQ(model.countText(), u"1 / 1"_qs);
    model.setExactCase(false);  // as a click on the switch
    EXPECT_EQ(switched.size(), 2);
    EXPECT_EQ(start, 6);
    EXPECT_TRUE(countBecomes(u"2 / 3"_qs));
}

TEST_F(FindModelTest, OpeningTakesAShortOneLineSelectionAsTheQuery) {
    const QString longWord(257, u'w');
    show(u"key one key two\r\nkey"_qs + longWord);
    struct Case {
        const char* name;
        qsizetype start, length;
        const char16_t* query;  // what the field holds after
        qsizetype selected;     // where the selection is after
    };
    const Case cases[] = {
        {"a word: searched from its own start", 8, 3, u"key", 8},
        {"no selection: the query stays", 4, 0, u"key", 4},
        {"over a line end: not taken", 12, 8, u"key", 12},
        {"longer than a query is: not taken", 20, 257, u"key", 20},
        {"another word", 4, 3, u"one", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        caret(c.start, c.length);
        model.openFind();
        EXPECT_EQ(model.query(), QString::fromUtf16(c.query));
        EXPECT_EQ(start, c.selected);
    }
}

TEST_F(FindModelTest, GoToLineSelectsTheStartOfTheLineAskedFor) {
    show(u"first\r\nsecond\nthird\rfourth\r\n");
    struct Case {
        const char* name;
        const char16_t* typed;
        qsizetype start;  // -1: nothing happens
    };
    const Case cases[] = {
        {"line 1", u"1", 0},
        {"after CR LF", u"2", 7},
        {"after LF", u"3", 14},
        {"after CR, the last line", u"4", 20},
        {"past the end goes to the last line", u"99999999", 20},
        {"0 goes to the first", u"0", 0},
        {"nothing typed", u"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        caret(9, 2);
        revealed.clear();
        ASSERT_TRUE(press(Place::Window, Qt::Key_G, Qt::ControlModifier));
        EXPECT_EQ(model.mode(), FindModel::Mode::Line);
        EXPECT_EQ(model.lineText(), u"2"_qs);         // where the caret is
        EXPECT_EQ(model.lineTotalText(), u"/ 4"_qs);  // the break at the end starts no line
        model.setLineText(QString::fromUtf16(c.typed));
        EXPECT_TRUE(press(Place::LineField, Qt::Key_Return));
        if (c.start < 0) {
            EXPECT_TRUE(model.isOpen());
            EXPECT_EQ(start, 9);
            EXPECT_TRUE(revealed.empty());
            continue;
        }
        EXPECT_FALSE(model.isOpen());
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(length_, 0);
        EXPECT_EQ(revealed, (std::vector<std::pair<qsizetype, qsizetype>>{{c.start, 0}}));
    }
}

TEST_F(FindModelTest, NothingHappensWhileTheTextAreaTakesNoInput) {
    show(u"abc abc");
    input = false;
    EXPECT_TRUE(press(Place::Window, Qt::Key_F, Qt::ControlModifier));  // taken, and dropped
    EXPECT_TRUE(press(Place::Window, Qt::Key_G, Qt::ControlModifier));
    EXPECT_TRUE(press(Place::Window, Qt::Key_F3));
    EXPECT_FALSE(model.isOpen());
    EXPECT_EQ(opened, 0);
    input = true;
    press(Place::Window, Qt::Key_F, Qt::ControlModifier);
    model.setQuery(u"abc"_qs);
    input = false;
    model.setQuery(u"c"_qs);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length_, 3);
    input = true;
    EXPECT_TRUE(press(Place::Window, Qt::Key_F3));  // the query typed meanwhile is the one searched
    EXPECT_EQ(start, 2);
}

TEST_F(FindModelTest, ANewTextClearsTheCountAndAGrownOneCountsItsNewMatches) {
    show(u"zz zz");
    press(Place::Window, Qt::Key_F, Qt::ControlModifier);
    model.setQuery(u"zz"_qs);
    ASSERT_TRUE(countBecomes(u"1 / 2"_qs));
    QSignalSpy totals(&model, &FindModel::lineTotalChanged);
    show(u"y zz zz zz");
    EXPECT_EQ(model.countText(), QString());
    EXPECT_EQ(totals.size(), 1);
    press(Place::QueryField, Qt::Key_Return);
    EXPECT_EQ(start, 2);
    EXPECT_TRUE(countBecomes(u"1 / 3"_qs));

    // A match split over two appends counts once it is whole; the match shown stays.
    const QString base = u"y zz zz zz\r\n"_qs;
    model.textAppended(text::Text::fromString(base + u"z"_qs), base.size());
    EXPECT_EQ(model.countText(), u"1 / 3"_qs);
    model.textAppended(text::Text::fromString(base + u"zz zz\r\n"_qs), base.size() + 1);
    EXPECT_EQ(model.countText(), u"1 / 5"_qs);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(totals.size(), 3);  // the bar is open: its total follows
    EXPECT_EQ(model.lineTotalText(), u"/ 2"_qs);
    press(Place::Window, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(start, base.size() + 3);
    EXPECT_EQ(model.countText(), u"5 / 5"_qs);
}

TEST_F(FindModelTest, AGrownTextWhileTheCountRunsIsCountedAgain) {
    show(u"ab");
    press(Place::Window, Qt::Key_F, Qt::ControlModifier);
    model.setQuery(u"b"_qs);
    // Before the first count arrives, the text grows: the count is made again over all of it.
    model.textAppended(text::Text::fromString(u"abab"_qs), 2);
    EXPECT_EQ(model.countText(), u"検索中…"_qs);
    EXPECT_TRUE(countBecomes(u"1 / 2"_qs));
}

TEST_F(FindModelTest, ClosingStopsACountAndTheMarksAreTheMatchesInTheRange) {
    show(u"key one key two key");
    press(Place::Window, Qt::Key_F, Qt::ControlModifier);
    model.setQuery(u"KEY"_qs);
    std::vector<std::pair<qsizetype, qsizetype>> marks;
    model.marks(2, 17, marks);  // a match starting before the range but reaching into it counts
    EXPECT_EQ(marks, (std::vector<std::pair<qsizetype, qsizetype>>{{0, 3}, {8, 11}, {16, 19}}));
    marks.clear();
    model.marks(3, 8, marks);
    EXPECT_TRUE(marks.empty());
    model.close();
    EXPECT_EQ(model.countText(), u"検索中…"_qs);  // the count stopped before it came
    model.openFind();
    model.findNext();
    EXPECT_TRUE(countBecomes(u"2 / 3"_qs));
}

TEST_F(FindModelTest, AltRMakesTheQueryAnExpressionAndAnInvalidOneSaysWhyAndRunsNothing) {
    show(u"a(b) a(b)");
    press(Place::Window, Qt::Key_F, Qt::ControlModifier);
    model.setQuery(u"a("_qs);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length_, 2);
    EXPECT_FALSE(model.queryInvalid());
    QSignalSpy switched(&model, &FindModel::regexChanged);
    EXPECT_TRUE(press(Place::Bar, Qt::Key_R, Qt::AltModifier));
    EXPECT_TRUE(model.regex());
    EXPECT_EQ(switched.size(), 1);
    EXPECT_TRUE(model.queryInvalid());
    EXPECT_EQ(model.countText(), u"正規表現の誤り: 「)」がありません"_qs);
    EXPECT_EQ(model.statusText(), model.countText());
    EXPECT_EQ(start, 0);  // nothing ran: the selection stays
    EXPECT_EQ(length_, 2);

    struct Case {
        const char16_t* pattern;
        const char16_t* said;  // after "正規表現の誤り: "; null: the engine's own words
    };
    const Case cases[] = {
        {u"a)", u"「(」のない「)」があります"},
        {u"[ab", u"「]」がありません"},
        {u"*a", u"繰り返す対象がありません"},
        {u"a{3,1}", u"繰り返しの回数が逆順です"},
        {u"[z-a]", u"文字の範囲が逆順です"},
        {u"a\\", u"末尾が「\\」です"},
        {u"(?<n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.pattern).toStdString());
        caret(3);
        model.setQuery(QString::fromUtf16(c.pattern));
        EXPECT_TRUE(model.queryInvalid());
        const QString prefix = u"正規表現の誤り: "_qs;
        ASSERT_TRUE(model.countText().startsWith(prefix));
        if (c.said)
            EXPECT_EQ(model.countText().mid(prefix.size()), QString::fromUtf16(c.said));
        else
            EXPECT_GT(model.countText().size(), prefix.size());
        EXPECT_EQ(start, 3);
    }
    model.setQuery(u"a\\(b\\)"_qs);
    EXPECT_FALSE(model.queryInvalid());
    EXPECT_EQ(start, 0);  // from where typing started when the bar opened
    EXPECT_EQ(length_, 4);
    EXPECT_TRUE(countBecomes(u"1 / 2"_qs));
    press(Place::QueryField, Qt::Key_Return);
    EXPECT_EQ(start, 5);
    // Off again, the same text is a literal query.
    model.setQuery(u"a("_qs);
    EXPECT_TRUE(model.queryInvalid());
    model.setRegex(false);
    EXPECT_FALSE(model.queryInvalid());
    EXPECT_EQ(switched.size(), 2);
    EXPECT_EQ(start, 5);
    EXPECT_EQ(length_, 2);
    EXPECT_TRUE(countBecomes(u"2 / 2"_qs));
}

TEST_F(FindModelTest, ARunawayExpressionIsStoppedByTheEnginesLimitsAndSaidSo) {
    const QString runaway = u"正規表現の誤り: 照合が上限を超えました"_qs;
    const QString line = QString(40, u'a') + u"b"_qs;
    struct Case {
        const char* name;
        QString text;
        const char16_t* pattern;
        qsizetype selected;  // -1: nothing is selected
    };
    const Case cases[] = {
        {"while finding", line + u"\r\nok"_qs, u"(a+)+$", -1},
        {"while counting, after the match is shown", u"ok\r\n"_qs + line, u"(a+)+$|ok", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.text);
        model.setRegex(true);
        press(Place::Window, Qt::Key_F, Qt::ControlModifier);
        model.setQuery(QString::fromUtf16(c.pattern));
        EXPECT_EQ(start, std::max<qsizetype>(0, c.selected));
        EXPECT_EQ(length_, c.selected < 0 ? 0 : 2);
        EXPECT_TRUE(countBecomes(runaway));
        std::vector<std::pair<qsizetype, qsizetype>> marks;
        model.marks(0, c.text.size(), marks);  // marking stops there too
        // A query that does not run away works as before.
        model.setQuery(u"ok$"_qs);
        EXPECT_EQ(selected(), u"ok"_qs);
        EXPECT_TRUE(countBecomes(u"1 / 1"_qs));
    }
}

TEST_F(FindModelTest, AnExpressionIsCountedAgainOverAGrownText) {
    show(u"x1\r\nx2");
    model.setRegex(true);
    press(Place::Window, Qt::Key_F, Qt::ControlModifier);
    model.setQuery(u"x\\d$"_qs);
    ASSERT_TRUE(countBecomes(u"1 / 2"_qs));
    // The last line grew: "x23" no longer ends in one digit after x, and two lines came.
    model.textAppended(text::Text::fromString(u"x1\r\nx23\r\nx4\r\nx5"_qs), 6);
    EXPECT_TRUE(countBecomes(u"1 / 3"_qs));
    press(Place::QueryField, Qt::Key_Return);
    EXPECT_EQ(start, 9);
    EXPECT_EQ(model.countText(), u"2 / 3"_qs);
    std::vector<std::pair<qsizetype, qsizetype>> marks;
    model.marks(1, 14, marks);  // a match begun before the range is marked
    EXPECT_EQ(marks, (std::vector<std::pair<qsizetype, qsizetype>>{{0, 2}, {9, 11}, {13, 15}}));
}

TEST_F(FindModelTest, AltLShowsOnlyTheLinesThatMatchAndFindWorksOnThem) {
    show(u"a1\r\nb\r\na2 a3\r\nc\na4");
    caret(6);
    press(Place::Window, Qt::Key_F, Qt::ControlModifier);
    model.setQuery(u"A"_qs);
    QSignalSpy switched(&model, &FindModel::filterChanged);
    EXPECT_TRUE(press(Place::Bar, Qt::Key_L, Qt::AltModifier));
    EXPECT_TRUE(model.filtered());
    EXPECT_EQ(switched.size(), 1);
    ASSERT_TRUE(becomes([&] { return model.countText() == u"1 / 4"_qs; }));
    EXPECT_EQ(shown, u"a1\r\na2 a3\r\na4"_qs);  // each with its own end, the last without
    EXPECT_EQ(model.filterCountText(), u"3 行"_qs);
    EXPECT_EQ(model.statusText(), u"1 / 4、3 行"_qs);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length_, 1);
    for (const auto& [line, number] : {std::pair{0, 1}, {1, 3}, {2, 5}})
        EXPECT_EQ(model.fileLineNumber(line), number);
    struct Step {
        Place place;
        int key;
        Qt::KeyboardModifiers mods;
        qsizetype start;
        const char16_t* count;
    };
    const Step steps[] = {
        {Place::Window, Qt::Key_F3, {}, 4, u"2 / 4"},
        {Place::QueryField, Qt::Key_Return, {}, 7, u"3 / 4"},
        {Place::QueryField, Qt::Key_Return, {}, 11, u"4 / 4"},
        {Place::Window, Qt::Key_F3, Qt::ShiftModifier, 7, u"3 / 4"},
    };
    for (const Step& st : steps) {
        press(st.place, st.key, st.mods);
        EXPECT_EQ(start, st.start);
        EXPECT_EQ(model.countText(), QString::fromUtf16(st.count));
    }
    // Go to line counts the shown lines.
    press(Place::Window, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(model.lineTotalText(), u"/ 3"_qs);
    press(Place::LineField, Qt::Key_Escape);
}

TEST_F(FindModelTest, EnterADoubleClickOrTurningTheFilterOffReturnToTheLineInTheWholeText) {
    const QString whole = u"a1\r\nb\r\na2 a3\r\nc\na4"_qs;
    struct Case {
        const char* name;
        qsizetype caret;  // in the shown lines "a1\r\na2 a3\r\na4"
        std::function<void()> back;
        qsizetype start;  // in the whole text
    };
    const Case cases[] = {
        {"Enter on the second shown line", 6,
         [this] { EXPECT_TRUE(press(Place::Text, Qt::Key_Return)); }, 7},
        {"keypad Enter on the last", 12,
         [this] { EXPECT_TRUE(press(Place::Text, Qt::Key_Enter, Qt::KeypadModifier)); }, 16},
        {"a double click on the first", 1, [this] { model.returnTo(1); }, 0},
        {"Alt+L off, the caret on the third", 13,
         [this] { press(Place::Bar, Qt::Key_L, Qt::AltModifier); }, 16},
        {"the switch off, the caret on a line end", 2, [this] { model.setFiltered(false); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(whole);
        press(Place::Window, Qt::Key_F, Qt::ControlModifier);
        model.setQuery(u"a"_qs);
        model.setFiltered(true);
        ASSERT_TRUE(becomes([&] { return model.filterCountText() == u"3 行"_qs; }));
        caret(c.caret);
        revealed.clear();
        c.back();
        EXPECT_FALSE(model.filtered());
        EXPECT_EQ(shown, whole);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(length_, 0);
        EXPECT_EQ(revealed, (std::vector<std::pair<qsizetype, qsizetype>>{{c.start, 0}}));
        EXPECT_EQ(model.filterCountText(), QString());
    }
    // Enter in the whole text is not the model's.
    EXPECT_FALSE(press(Place::Text, Qt::Key_Return));
}

TEST_F(FindModelTest, AFilterThatFindsNothingShowsNothingAndOffRestoresTheSelection) {
    show(u"abc\r\ndef\r\n");
    caret(5, 2);
    press(Place::Window, Qt::Key_F, Qt::ControlModifier);
    model.setFiltered(true);  // no query yet: nothing to show
    EXPECT_TRUE(shown.isEmpty());
    model.setQuery(u"zz"_qs);
    ASSERT_TRUE(becomes([&] { return model.countText() == u"見つかりません"_qs; }));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(model.filterCountText(), QString());
    // Typing starts it over: the lines of the new query.
    model.setQuery(u"E"_qs);
    ASSERT_TRUE(becomes([&] { return model.filterCountText() == u"1 行"_qs; }));
    EXPECT_EQ(shown, u"def"_qs);
    model.setQuery(u"zz"_qs);
    ASSERT_TRUE(becomes([&] { return model.countText() == u"見つかりません"_qs; }));
    model.setFiltered(false);
    EXPECT_EQ(shown, u"abc\r\ndef\r\n"_qs);
    EXPECT_EQ(start, 5);  // as it was
    EXPECT_EQ(length_, 2);
}

TEST_F(FindModelTest, AFollowedFileAddsItsNewMatchingLinesToTheFilter) {
    show(u"err 1\r\nok\r\n");
    press(Place::Window, Qt::Key_F, Qt::ControlModifier);
    model.setQuery(u"err"_qs);
    model.setFiltered(true);
    ASSERT_TRUE(becomes([&] { return model.filterCountText() == u"1 行"_qs; }));
    caret(1, 2);
    model.textAppended(text::Text::fromString(u"err 1\r\nok\r\nerr 2\r\nok\r\nerr 3"_qs), 11);
    ASSERT_TRUE(becomes([&] { return model.filterCountText() == u"3 行"_qs; }));
    EXPECT_EQ(shown, u"err 1\r\nerr 2\r\nerr 3"_qs);
    EXPECT_EQ(model.fileLineNumber(2), 5);
    EXPECT_TRUE(becomes([&] { return model.countText() == u"1 / 3"_qs; }));
}

TEST_F(FindModelTest, AnInvalidOrRunawayExpressionInTheFilterSaysSoAndShowsNothing) {
    show(u"ok 1\r\n"_qs + QString(40, u'a') + u"b\r\nok 2"_qs);
    press(Place::Window, Qt::Key_F, Qt::ControlModifier);
    model.setRegex(true);
    model.setFiltered(true);
    model.setQuery(u"ok("_qs);
    EXPECT_EQ(model.countText(), u"正規表現の誤り: 「)」がありません"_qs);
    EXPECT_TRUE(shown.isEmpty());
    model.setQuery(u"(a+)+$|ok"_qs);
    ASSERT_TRUE(
        becomes([&] { return model.countText() == u"正規表現の誤り: 照合が上限を超えました"_qs; }));
    model.setQuery(u"ok \\d$"_qs);
    ASSERT_TRUE(becomes([&] { return model.filterCountText() == u"2 行"_qs; }));
    EXPECT_EQ(shown, u"ok 1\r\nok 2"_qs);
}

TEST_F(FindModelTest, AQueryFarFromTheCaretIsLookedForInTheBackground) {
    QString big;
    const QString line = u"an ordinary line of a log\n"_qs;
    // Longer than a literal query is looked for near the caret (and an expression, much sooner).
    while (big.size() < (qsizetype(66) << 20)) big += line;
    const qsizetype far = big.size();
    big += u"needle 42\n"_qs;
    show(big);
    model.setRegex(true);
    press(Place::Window, Qt::Key_F, Qt::ControlModifier);
    model.setQuery(u"needle \\d+"_qs);
    // Typing does not wait for the search: nothing moves yet.
    EXPECT_EQ(model.countText(), u"検索中…"_qs);
    EXPECT_EQ(start, 0);
    ASSERT_TRUE(becomes([&] { return model.countText() == u"1 / 1"_qs; }));
    EXPECT_EQ(start, far);
    EXPECT_EQ(length_, 9);
    EXPECT_EQ(revealed.back(), (std::pair<qsizetype, qsizetype>{far, 9}));
    // A step round the end comes back to it, and says so.
    press(Place::Window, Qt::Key_F3);
    ASSERT_TRUE(becomes([&] { return model.noteText() == u"先頭に戻りました"_qs; }));
    EXPECT_EQ(start, far);
    EXPECT_EQ(model.countText(), u"1 / 1"_qs);
    // Typing again drops the search still looking: only the last query's match is selected.
    caret(0);
    model.setQuery(u"needle \\d{3}"_qs);
    model.setQuery(u"needle 4"_qs);
    ASSERT_TRUE(becomes([&] { return model.countText() == u"1 / 1"_qs; }));
    EXPECT_EQ(start, far);
    EXPECT_EQ(length_, 8);
    // Closing the bar while it looks selects nothing after: from the needle on, the only line
    // that starts so is round the end.
    model.setQuery(u"^an ord"_qs);
    EXPECT_EQ(model.countText(), u"検索中…"_qs);
    model.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(start, far);
    EXPECT_EQ(model.countText(), QString());

    // A literal query far away is looked for so too, backward round the start as well.
    model.setRegex(false);
    caret(10);
    model.openFind();
    model.setQuery(u"needle 4"_qs);
    EXPECT_EQ(model.countText(), u"検索中…"_qs);
    EXPECT_EQ(start, 10);  // not found near: nothing selected yet
    ASSERT_TRUE(becomes([&] { return model.countText() == u"1 / 1"_qs; }));
    EXPECT_EQ(start, far);
    caret(10);
    press(Place::Window, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(start, 10);
    ASSERT_TRUE(becomes([&] { return model.noteText() == u"末尾に戻りました"_qs; }));
    EXPECT_EQ(start, far);
}

}  // namespace
}  // namespace pelora::find
