#pragma once

// Regular expressions for find, on PCRE2 (its 16-bit library, with its JIT where the machine has
// one): the expression is matched against each line of the decoded text alone, without its line
// end, so "^" and "$" hold at every line's start and end and no match crosses a line. A text of
// any encoding is matched as the characters people see. An empty match is no match. A line's
// matches are the ones found from its start, each after the end of the one before (so they do not
// overlap, unlike a literal query's); find, count and marks all pick from these same matches. A
// match that would run away is stopped by the engine's limits and throws RunawayMatch.

#include <QString>
#include <QStringView>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "find/search.h"

namespace pelora::text {
class TextModel;
}

namespace pelora::find::detail {

class Regex {
  public:
    // The expression compiled, or null with why in error (as people read it).
    static std::shared_ptr<const Regex> compile(QStringView pattern, CaseMode mode, QString& error);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // The engine's compiled form, for the matching functions below.
    struct Impl;
    const Impl& impl() const { return *impl_; }

  private:
    explicit Regex(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// As findIn and countIn, for an expression: matches starting in [from, to).
// nullopt too when stop was requested first.
std::optional<Match> findRegexIn(const Haystack& text, const Regex& re, qsizetype from,
                                 qsizetype to, Direction dir, const std::stop_token& stop = {});
std::optional<qint64> countRegexIn(const Haystack& text, const Regex& re, qsizetype from,
                                   qsizetype to, const std::stop_token& stop);

// As matchingLines, for an expression, over the lines in [from, to) (from a line's start, to the
// next line's or the end), the first of them numbered firstLine.
bool matchingLinesRegex(const Haystack& text, const Regex& re, qsizetype from, qsizetype to,
                        qsizetype firstLine, const std::stop_token& stop,
                        const std::function<bool(qsizetype line)>& found);

// The same over a text model's lines [fromLine, toLine), looking first in the stored bytes for a
// run of characters that every match holds and matching the expression only on the lines that
// hold it. nullopt when the expression has no such run that the bytes can stand in for (see
// bytePattern); the caller then scans every line.
std::optional<bool> matchingLinesRegexInBytes(const text::TextModel& model, const Regex& re,
                                              qsizetype fromLine, qsizetype toLine,
                                              const std::stop_token& stop,
                                              const std::function<bool(qsizetype line)>& found);

// Runs of characters that every match of the expression holds, each found as a literal query of
// the same case mode finds it, the likeliest to be rare first; empty when none is known.
std::vector<QString> requiredRuns(QStringView pattern, CaseMode mode);

// Where the line holding pos starts (pos itself when it starts one).
qsizetype lineStartBefore(const Haystack& text, qsizetype pos);

}  // namespace pelora::find::detail
