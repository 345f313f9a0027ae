#pragma once

// Finding a literal string in the text as the user sees it. The engine reads the decoded text
// (UTF-16 units) through Haystack in pieces, so it works the same whether the text is held
// decoded or decoded on demand; every offset it takes and gives is a unit offset in that text.
//
// A match is one line: a query holding CR or LF matches nothing. A match starts and ends on
// character boundaries (never inside a surrogate pair). Matches may overlap: "aa" is found twice
// in "aaa", and the next match after one starting at s is the first starting after s.
// Qt Core only.

#include <QString>
#include <QStringView>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

#include "platform/text/text.h"

namespace pelora::find {

enum class CaseMode {
    IgnoreLatin,  // A-Z and full-width Ａ-Ｚ match their lower-case forms
    Exact,
};

enum class Direction { Forward, Backward };

// The query as the text it finds, or as a regular expression (see regex_search.h).
enum class Syntax { Literal, Regex };

// A regular expression ran into the engine's limits (catastrophic backtracking): the search or
// count it was part of has no result.
class RunawayMatch : public std::runtime_error {
  public:
    RunawayMatch();
};

namespace detail {
class Regex;
}

// The text searched: size() units, read in pieces. Implementations must be safe to read from
// several threads at once (the counter reads on worker threads).
class Haystack {
  public:
    virtual ~Haystack() = default;
    virtual qsizetype size() const = 0;
    // Exactly the units [from, from + min(max, size() - from)), as a view into the text's own
    // storage or into scratch.
    virtual QStringView piece(qsizetype from, qsizetype max, std::u16string& scratch) const = 0;
    // The text model behind the text, when it has one: where the encoding spells a query one way
    // only, its stored bytes are searched instead of the decoded pieces.
    virtual const text::TextModel* model() const { return nullptr; }
};

// A text held decoded in one QString (implicitly shared, so holding it costs no copy).
class StringHaystack final : public Haystack {
  public:
    explicit StringHaystack(QString text) : text_(std::move(text)) {}
    qsizetype size() const override { return text_.size(); }
    QStringView piece(qsizetype from, qsizetype max, std::u16string&) const override {
        return QStringView(text_).mid(from, std::min(max, text_.size() - from));
    }

  private:
    const QString text_;
};

// A text of the text model, decoded a piece at a time into the caller's scratch.
class TextHaystack final : public Haystack {
  public:
    explicit TextHaystack(text::Text text) : text_(std::move(text)) {}
    qsizetype size() const override { return text_.size(); }
    QStringView piece(qsizetype from, qsizetype max, std::u16string& scratch) const override {
        const qsizetype n =
            std::clamp<qsizetype>(std::min(max, text_.size() - from), 0, text_.size());
        scratch.resize(std::size_t(n));
        if (n > 0) text_.model()->decode(from, from + n, scratch.data());
        return QStringView(scratch.data(), n);
    }
    const text::TextModel* model() const override { return text_.model(); }

  private:
    const text::Text text_;
};

// A query prepared once for scanning: folded for the case mode, with the two units the scan
// looks for first (chosen as the least common ones); or a regular expression, compiled.
class Query {
  public:
    Query() = default;
    Query(QStringView text, CaseMode mode, Syntax syntax = Syntax::Literal);

    // Whether any text can match: false when empty, holding a line break (a literal), or not a
    // valid expression.
    bool matchable() const { return matchable_; }
    Syntax syntax() const { return syntax_; }
    // Why the expression is not valid, as people read it; empty when it is.
    const QString& error() const { return error_; }
    const detail::Regex* regex() const { return regex_.get(); }
    qsizetype length() const { return qsizetype(units_.size()); }
    CaseMode mode() const { return mode_; }
    const std::u16string& units() const { return units_; }
    // Whether text[0, length()) equals the query under its case mode.
    bool matchesAt(const char16_t* text) const;

    struct Anchor {
        qsizetype offset = 0;
        char16_t a = 0;
        char16_t b = 0;  // the other case of a letter, else a
    };
    Anchor first() const { return first_; }
    Anchor second() const { return second_; }

  private:
    std::u16string units_;
    CaseMode mode_ = CaseMode::IgnoreLatin;
    bool matchable_ = false;
    Syntax syntax_ = Syntax::Literal;
    std::shared_ptr<const detail::Regex> regex_;
    QString error_;
    Anchor first_;
    Anchor second_;
};

struct Match {
    qsizetype start = 0;
    qsizetype length = 0;
    friend bool operator==(const Match&, const Match&) = default;
};

// Forward: the first match starting in [from, to); Backward: the last. The match itself may
// reach past to. A regular expression throws RunawayMatch when it runs into the engine's limits.
std::optional<Match> findIn(const Haystack& text, const Query& query, qsizetype from, qsizetype to,
                            Direction dir);

struct Found {
    Match match;
    bool wrapped = false;  // the search went past the end (or the start) and came round
};

// Forward: the first match starting at or after from, else the first from the text's start.
// Backward: the last match starting before from, else the last in the text.
std::optional<Found> findWrapping(const Haystack& text, const Query& query, qsizetype from,
                                  Direction dir);

// The lines of text in [fromLine, toLine) that hold a match, in order: found(line) for each until
// it returns false. False when stop was requested first. A regular expression throws RunawayMatch
// when it runs into the engine's limits.
bool matchingLines(const text::Text& text, const Query& query, qsizetype fromLine, qsizetype toLine,
                   const std::stop_token& stop, const std::function<bool(qsizetype line)>& found);

// As matchingLines, with each line's length: found(line, units, end), its units with its end and
// its end's units (0 for the text's last line). Where the stored bytes are searched, the lengths
// are counted from the line's bytes on the way, else looked up in the text's index.
using MeasuredLine = std::function<bool(qsizetype line, qsizetype units, qsizetype end)>;
bool measuredLines(const text::Text& text, const Query& query, qsizetype fromLine, qsizetype toLine,
                   const std::stop_token& stop, const MeasuredLine& found);

// The number of matches starting in [from, to), counted on up to `threads` threads (0: chosen
// from the size and the machine); nullopt when stop was requested first.
std::optional<qint64> countIn(const Haystack& text, const Query& query, qsizetype from,
                              qsizetype to, std::stop_token stop = {}, int threads = 0);

}  // namespace pelora::find
