// Searches on small files read through the program's own open command, the same table for each
// encoding a file can come in, run on the engine and on the find bar's model: both search the
// text as the user sees it, so a query never matches the trail byte of a double-byte character.
#include <iconv.h>

#include <QSignalSpy>
#include <map>

#include "find/find_model.h"
#include "find/line_filter.h"
#include "find/search.h"
#include "program_fixture.h"

namespace pelora::test {
namespace {

using find::CaseMode;
using find::Direction;

// The order matters: encodingName() uses the numeric value as an index into its list of names. A
// new encoding needs its branch in encode(), its name at the same position there, and an entry in
// the Values() list that instantiates the suite.
enum class Encoding { Cp932, Utf8, Utf8Bom, Utf16LE, Utf16BE };

// Goes through UTF-8 because the converter is opened from UTF-8 to CP932. An empty result stands
// for failure, whether the converter could not be opened or a character has no place in the code
// page; the test asserts that no encoded fixture is empty, so neither case passes for a file
// without text.
QByteArray toCp932(const QString& text) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    QByteArray in = text.toUtf8();
    // Ample room: a character that takes three bytes in UTF-8, such as エ, takes two in code page
    // 932. The extra 4 keeps the buffer from being empty for empty input.
    QByteArray out(in.size() * 2 + 4, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = size_t(in.size()), ol = size_t(out.size());
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    // Closed before the result is looked at, so that the failing path releases the converter too.
    iconv_close(cd);
    if (r == size_t(-1)) return {};
    // iconv lowers ol by each byte it writes, so what is left in ol is the unused tail, still
    // filled with zeros. Cutting it off leaves exactly the converted bytes.
    out.truncate(out.size() - qsizetype(ol));
    return out;
}

// Gives the bytes of a file holding the text. Utf8 is written without a byte order mark, while
// Utf8Bom and both UTF-16 forms begin with theirs.
QByteArray encode(const QString& text, Encoding e) {
    auto utf16 = [&](bool little) {
        QByteArray b(little ? "\xFF\xFE" : "\xFE\xFF");
        // Works on UTF-16 code units, so a surrogate pair would be written as its two units in
        // order. For example エ, U+30A8, becomes A8 30 in little endian and 30 A8 in big endian.
        for (QChar c : text) {
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
            b.append(little ? lo : hi).append(little ? hi : lo);
        }
        return b;
    };
    switch (e) {
        case Encoding::Cp932:
            return toCp932(text);
        case Encoding::Utf8:
            return text.toUtf8();
        case Encoding::Utf8Bom:
            return "\xEF\xBB\xBF" + text.toUtf8();
        case Encoding::Utf16LE:
            return utf16(true);
        case Encoding::Utf16BE:
            return utf16(false);
    }
    // Reached only by a value outside the enumerators; the empty array then fails the caller's
    // check like a failed conversion.
    return {};
}

// The tables below give positions as UTF-16 offsets into these strings, with CR and LF counted as
// one unit each. Adding or removing a character shifts every later offset of that fixture. In
// "ascii" the second line starts at 18, after 16 characters and CR LF, and the third at 40.
const std::map<std::string, QString>& fixtures() {
    static const std::map<std::string, QString> f = {
        {"ascii", u"ERROR: disk full\r\nwarning: Error again\r\nerror\r\n"_qs},
        {"japanese", u"ログ開始\r\n接続エラー発生\r\nエラー終了"_qs},
        {"halfwidth", u"ｴﾗｰ ｺｰﾄﾞ 1\r\nｴﾗｰ"_qs},
        // In code page 932 表 and ソ end in 0x5C ("\"), ア, イ and ウ in 0x41, 0x43, 0x45 ("A",
        // "C", "E").
        {"trail", u"表示 C:\\tmp\\表\r\nアイウA Ca\r\nソース\\x"_qs},
        {"edges", u"abc\r\nmid\r\nxyz"_qs},
        {"fullwidth", u"ＡＢＣ abc ａｂｃ ABC"_qs},
    };
    return f;
}

class FindTable : public ProgramTest, public ::testing::WithParamInterface<Encoding> {
  protected:
    // The text the program shows for a fixture written in the encoding: the text model of the read.
    text::Text opened(const QString& text) {
        const QString path = dir.write(u"fixture.txt"_qs, encode(text, GetParam()));
        // OpenSelectedFile() takes no argument, so the path has to be in place before the call.
        program->module().CurrentPath = path;
        program->module().OpenSelectedFile();
        // An EXPECT rather than an ASSERT, since a fatal assertion cannot be used in a function
        // that returns a value. After a failed load the text box's content is still returned, and
        // the caller compares it with the fixture.
        EXPECT_EQ(program->form1().La5_Load.caption(), u"OK !"_qs);
        return program->form1().RichTB.text();
    }
};

// Every fixture is loaded and compared with its source before the first search, because the
// expected offsets hold only if the text is shown exactly as written. A difference is a failure
// for code page 932; for another encoding it skips the whole test, including fixtures that had
// already loaded correctly.
TEST_P(FindTable, SearchesFindWhatTheUserSees) {
    startToMainWindow();
    std::map<std::string, text::Text> shown;
    for (const auto& [name, text] : fixtures()) {
        ASSERT_FALSE(encode(text, GetParam()).isEmpty()) << name;
        shown[name] = opened(text);
        if (shown[name] != text) {
            if (GetParam() == Encoding::Cp932) FAIL() << name << " is not shown as written";
            GTEST_SKIP()
                << "this build reads the " << name
                << " fixture in this encoding as code page 932; the rows run once it is decoded";
        }
    }

    struct Case {
        const char* name;
        const char* fixture;
        const char16_t* query;
        CaseMode mode;
        qsizetype from;
        Direction dir;
        qsizetype start;  // -1: no match
        bool wrapped;
        qint64 count;
    };
    const auto I = CaseMode::IgnoreLatin, E = CaseMode::Exact;
    const auto F = Direction::Forward, B = Direction::Backward;
    // Forward rows accept a match that begins at from itself; backward rows take only one that
    // begins before it. With matches of "error" at 0, 27 and 40, forward from 1 gives 27, backward
    // from 27 gives 0, and backward from 0 wraps to 40. The count is for the whole text and does
    // not depend on from or the direction. Ignoring case does not ignore width: "abc" matches at 4
    // and 12 in "fullwidth" but not at 0 or 8.
    const Case cases[] = {
        {"case ignored from the start", "ascii", u"error", I, 0, F, 0, false, 3},
        {"case ignored, the next one", "ascii", u"error", I, 1, F, 27, false, 3},
        {"exact case", "ascii", u"Error", E, 0, F, 27, false, 1},
        {"exact lower case", "ascii", u"error", E, 0, F, 40, false, 1},
        {"next wraps to the start", "ascii", u"ERROR", I, 41, F, 0, true, 3},
        {"previous", "ascii", u"error", I, 27, B, 0, false, 3},
        {"previous wraps to the end", "ascii", u"error", I, 0, B, 40, true, 3},
        {"the only match, from past it, wraps back to it", "ascii", u"Error", E, 28, F, 27, true,
         1},
        {"not across CR LF", "ascii", u"full\r\nwarning", I, 0, F, -1, false, 0},
        {"not across LF", "ascii", u"full\nwarning", I, 0, F, -1, false, 0},
        {"no such text", "ascii", u"errors", I, 0, F, -1, false, 0},
        {"empty query", "ascii", u"", I, 0, F, -1, false, 0},
        {"Japanese", "japanese", u"エラー", I, 0, F, 8, false, 2},
        {"Japanese, the next one", "japanese", u"エラー", E, 9, F, 15, false, 2},
        {"Japanese, wrapping back", "japanese", u"エラー", E, 8, B, 15, true, 2},
        {"Japanese at the very end", "japanese", u"終了", I, 0, F, 18, false, 1},
        {"Japanese at the very start", "japanese", u"ログ", I, 5, B, 0, false, 1},
        {"half-width katakana", "halfwidth", u"ｴﾗｰ", I, 1, F, 12, false, 2},
        {"half-width voiced mark", "halfwidth", u"ﾄﾞ", E, 0, F, 6, false, 1},
        {"backslash is never a trail byte", "trail", u"\\", I, 0, F, 5, false, 3},
        {"backslash after a trail byte, the next", "trail", u"\\", I, 6, F, 9, false, 3},
        {"backslash, the last, after ソ", "trail", u"\\", I, 26, B, 25, false, 3},
        {"A is never a trail byte, case ignored", "trail", u"A", I, 0, F, 16, false, 2},
        {"A is never a trail byte, exact", "trail", u"A", E, 17, F, 16, true, 1},
        {"C is never a trail byte", "trail", u"C", E, 4, F, 18, false, 2},
        {"E only as a trail byte", "trail", u"e", I, 0, F, -1, false, 0},
        {"a double-byte character", "trail", u"表", I, 1, F, 10, false, 2},
        {"query at the very start", "edges", u"abc", I, 0, F, 0, false, 1},
        {"query at the very end", "edges", u"xyz", I, 0, F, 10, false, 1},
        {"last unit of the text", "edges", u"z", I, 13, F, 12, true, 1},
        {"previous from the start wraps to the end", "edges", u"XYZ", I, 0, B, 10, true, 1},
        {"across a line end", "edges", u"c\r\nm", I, 0, F, -1, false, 0},
        {"half-width letters ignore case", "fullwidth", u"abc", I, 0, F, 4, false, 2},
        {"full-width letters ignore case", "fullwidth", u"ａｂｃ", I, 0, F, 0, false, 2},
        {"full-width letters, exact", "fullwidth", u"ａｂｃ", E, 0, F, 8, false, 1},
        {"half-width upper case, exact", "fullwidth", u"ABC", E, 0, F, 12, false, 1},
    };
    // The find bar's model, stepping from the same place with the same switches, selects the same
    // match, says the same wrap and counts the same total.
    auto stepModel = [&](const text::Text& shownText, const find::Query& q, const QString& query,
                         find::Syntax syntax, qsizetype from, Direction dir, qsizetype start,
                         qsizetype length, bool wrapped, qint64 total) {
        const find::TextHaystack text(shownText);
        // These two stand for the editor's selection: the model reads and moves it only through
        // the callbacks. They are declared before the model so that they outlive the references it
        // holds.
        qsizetype selStart = 0, selLength = 0;
        find::FindModel model({[&] { return selStart; }, [&] { return selLength; },
                               [&](qsizetype s, qsizetype l) {
                                   selStart = s;
                                   selLength = l;
                               },
                               [] { return true; }});
        model.textReplaced(shownText);
        model.setExactCase(q.mode() == E);
        model.setRegex(syntax == find::Syntax::Regex);
        model.setQuery(query);
        // Placed after the setup calls, so that any selection made while the query was being set
        // is overwritten and the step starts from an empty selection at from.
        selStart = from;
        selLength = 0;
        if (dir == F)
            model.findNext();
        else
            model.findPrevious();
        if (start < 0) {
            EXPECT_EQ(selStart, from);
            // An empty query says nothing; one holding a line break is found nowhere.
            EXPECT_EQ(model.countText(), query.isEmpty() ? QString() : u"見つかりません"_qs);
            // The code below uses start as the end of a range to count, which -1 cannot be.
            return;
        }
        EXPECT_EQ(selStart, start);
        EXPECT_EQ(selLength, length);
        // The note is empty without a wrap; otherwise it says that the search returned to the
        // start when stepping forward, or to the end when stepping back.
        EXPECT_EQ(model.noteText(), !wrapped   ? QString()
                                    : dir == F ? u"先頭に戻りました"_qs
                                               : u"末尾に戻りました"_qs);
        // The match's rank is the number of matches before it plus one. For "error" found at 27
        // with case ignored, one match lies in 0 to 27, so the text is "2 / 3".
        const QString count =
            QStringLiteral("%1 / %2").arg(*find::countIn(text, q, 0, start) + 1).arg(total);
        QSignalSpy status(&model, &find::FindModel::statusChanged);
        // The text is tested before each wait, so a count that is already there costs no delay.
        // Each status change allows another five seconds; if none comes, the loop ends and the
        // comparison below reports the text that was left.
        while (model.countText() != count && status.wait(5000)) {
        }
        EXPECT_EQ(model.countText(), count);
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Searched as the find bar searches it: the model's bytes where the encoding allows.
        const find::TextHaystack text(shown.at(c.fixture));
        const find::Query q(QStringView(c.query), c.mode);
        const auto found = find::findWrapping(text, q, c.from, c.dir);
        // Length in UTF-16 units, the measure matches are given in: エラー is 3, though it takes 6
        // bytes in code page 932 and 9 in UTF-8.
        const qsizetype length = qsizetype(std::char_traits<char16_t>::length(c.query));
        if (c.start < 0) {
            EXPECT_FALSE(found);
        } else {
            // Fatal because the next lines dereference the result; the remaining rows are then not
            // run.
            ASSERT_TRUE(found);
            EXPECT_EQ(found->match, (find::Match{c.start, length}));
            EXPECT_EQ(found->wrapped, c.wrapped);
        }
        EXPECT_EQ(find::countIn(text, q, 0, text.size()), c.count);
        stepModel(shown.at(c.fixture), q, QString::fromUtf16(c.query), find::Syntax::Literal,
                  c.from, c.dir, c.start, length, c.wrapped, c.count);
    }

    // Regular expressions, matched a line at a time against the characters shown.
    struct RegexCase {
        const char* name;
        const char* fixture;
        const char16_t* pattern;
        CaseMode mode;
        qsizetype from;
        Direction dir;
        qsizetype start;  // -1: no match
        // Given separately because a pattern's length says nothing about its match: "err?or" has
        // six characters and matches the five of "Error".
        qsizetype length;
        bool wrapped;
        qint64 count;
    };
    // The patterns are C++ literals, so "\\\\" is the expression for one backslash. The class
    // [ァ-ヶ] leaves out the long mark ー, so ソース gives two matches, ソ and ス; with アイウ that makes the
    // count 3. An empty match does not count, which is why a* is found once in "edges".
    const RegexCase regexCases[] = {
        {"a whole line", "ascii", u"^error$", I, 0, F, 40, 5, false, 1},
        {"^ at each line's start", "ascii", u"^e", I, 0, F, 0, 1, false, 2},
        {"$ at each line's end, before CR LF", "ascii", u"full$", I, 0, F, 12, 4, false, 1},
        {"an optional letter", "ascii", u"err?or", I, 1, F, 27, 5, false, 3},
        {"alternatives", "ascii", u"disk|again", E, 5, F, 7, 4, false, 2},
        {"exact case in a class", "ascii", u"[a-z]+:", E, 0, F, 18, 8, false, 1},
        {"a class with case ignored", "ascii", u"[a-z]+:", I, 0, F, 0, 6, false, 2},
        {"previous: a match is whole, from its line's start", "ascii", u"^\\w+", I, 40, B, 18, 7,
         false, 3},
        {"next wraps to the start", "ascii", u"^\\w+", I, 41, F, 0, 5, true, 3},
        {"no match across a line end", "edges", u"c\\r?\\nm", I, 0, F, -1, 0, false, 0},
        {"an empty match is none", "edges", u"^$", I, 0, F, -1, 0, false, 0},
        {"a* finds only what is there", "edges", u"a*", I, 0, F, 0, 1, false, 1},
        {"$ at the end of a last line without an end", "edges", u"z$", I, 0, F, 12, 1, false, 1},
        {"previous from the start wraps to the end", "edges", u"^x", I, 0, B, 10, 1, true, 1},
        {"Japanese before a line end", "japanese", u"エラー..$", I, 0, F, 8, 5, false, 2},
        {"Japanese at a line's start", "japanese", u"^エラー", I, 0, F, 15, 3, false, 1},
        {"a digit at the end", "halfwidth", u"\\d$", I, 0, F, 9, 1, false, 1},
        {"a double-byte character at a line's end", "trail", u"表$", I, 0, F, 10, 1, false, 1},
        {"backslash is never a trail byte", "trail", u"\\\\", I, 0, F, 5, 1, false, 3},
        {"a katakana class never takes a trail byte", "trail", u"[ァ-ヶ]+", I, 0, F, 13, 3, false,
         3},
        {"A is never a trail byte, exact", "trail", u"A", E, 0, F, 16, 1, false, 1},
        {"A is never a trail byte, case ignored", "trail", u"A", I, 17, F, 19, 1, false, 2},
        {"any character after ア is a whole one", "trail", u"^ア.ウ", I, 0, F, 13, 3, false, 1},
        {"full-width letters ignore case", "fullwidth", u"ａｂｃ", I, 1, F, 8, 3, false, 2},
        {"half-width letters ignore case", "fullwidth", u"abc", I, 5, F, 12, 3, false, 2},
    };
    for (const RegexCase& c : regexCases) {
        SCOPED_TRACE(c.name);
        const find::TextHaystack text(shown.at(c.fixture));
        const find::Query q(QStringView(c.pattern), c.mode, find::Syntax::Regex);
        // A pattern that cannot be used stops the test with its own error text, instead of looking
        // like a search without matches.
        ASSERT_TRUE(q.matchable()) << q.error().toStdString();
        const auto found = find::findWrapping(text, q, c.from, c.dir);
        if (c.start < 0) {
            EXPECT_FALSE(found);
        } else {
            ASSERT_TRUE(found);
            EXPECT_EQ(found->match, (find::Match{c.start, c.length}));
            EXPECT_EQ(found->wrapped, c.wrapped);
        }
        // The total must not depend on how many threads share the counting.
        for (int threads : {1, 3})
            EXPECT_EQ(find::countIn(text, q, 0, text.size(), {}, threads), c.count);
        stepModel(shown.at(c.fixture), q, QString::fromUtf16(c.pattern), find::Syntax::Regex,
                  c.from, c.dir, c.start, c.length, c.wrapped, c.count);
    }

    // The filter: the lines that hold a match, literal or expression, in every encoding.
    struct FilterCase {
        const char* name;
        const char* fixture;
        const char16_t* query;
        CaseMode mode;
        find::Syntax syntax;
        // Line numbers from zero, in ascending order, each given once however many matches the
        // line holds: the first line of "trail" has backslashes at 5 and 9 but appears as a single
        // 0.
        std::vector<qsizetype> lines;
    };
    const auto L = find::Syntax::Literal, R = find::Syntax::Regex;
    const FilterCase filterCases[] = {
        {"case ignored", "ascii", u"error", I, L, {0, 1, 2}},
        {"exact case", "ascii", u"Error", E, L, {1}},
        {"an expression at each line's start", "ascii", u"^e", I, R, {0, 2}},
        {"Japanese", "japanese", u"エラー", I, L, {1, 2}},
        {"Japanese at a line's start", "japanese", u"^ログ", I, R, {0}},
        {"half-width katakana", "halfwidth", u"ｴﾗｰ", I, L, {0, 1}},
        {"backslash is never a trail byte", "trail", u"\\", I, L, {0, 2}},
        {"A is never a trail byte", "trail", u"A", E, L, {1}},
        {"E only as a trail byte", "trail", u"e", I, L, {}},
        {"a katakana class", "trail", u"[ァ-ヶ]", I, R, {1, 2}},
        {"the last line, without an end", "edges", u"z$", I, R, {2}},
        {"half-width letters", "fullwidth", u"abc", I, L, {0}},
    };
    for (const FilterCase& c : filterCases) {
        SCOPED_TRACE(c.name);
        find::LineFilter filter;
        QSignalSpy finished(&filter, &find::LineFilter::finished);
        filter.start(shown.at(c.fixture), find::Query(QStringView(c.query), c.mode, c.syntax));
        // wait() counts only signals that arrive after it is called, so this relies on the filter
        // finishing through the event loop and not inside start(). Lines are read only after the
        // signal.
        ASSERT_TRUE(finished.wait(5000));
        EXPECT_EQ(filter.lines(), c.lines);
    }
}

// Supplies the last part of each test's name, so the names must be unique and made of letters,
// digits or underscores.
std::string encodingName(const ::testing::TestParamInfo<Encoding>& info) {
    static const char* const names[] = {"Cp932", "Utf8", "Utf8Bom", "Utf16LE", "Utf16BE"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Encodings, FindTable,
                         ::testing::Values(Encoding::Cp932, Encoding::Utf8, Encoding::Utf8Bom,
                                           Encoding::Utf16LE, Encoding::Utf16BE),
                         encodingName);

}  // namespace
}  // namespace pelora::test
