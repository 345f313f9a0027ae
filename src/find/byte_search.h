#pragma once

// Searching a text model's stored bytes instead of its decoded units, for the encodings where a
// query is spelt in bytes one way only: code page 932 and UTF-8, where every character a query can
// hold has one byte sequence (else the decoded search stands in). A byte match counts only where it
// starts on a character boundary, so "\" (5C) never matches the trail byte of 表 (95 5C) and "A"
// (41) never that of ア (83 41); a match that starts on one is whole characters, since the bytes
// decide each character's length from its first byte.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include "find/search.h"

namespace pelora::text {
class TextModel;
}

namespace pelora::find::detail {

struct BytePattern {
    // Per byte of the query: the values it may have (two for the other case of a letter).
    std::vector<std::array<unsigned char, 2>> bytes;
    qsizetype units = 0;  // the query's length in UTF-16 units
    struct Anchor {
        std::size_t offset = 0;
        unsigned char a = 0, b = 0;
    };
    Anchor first, second;
};

// The query in the model's encoding, or nullopt when the bytes cannot stand in for the units.
std::optional<BytePattern> bytePattern(const Query& query, const text::TextModel& model);

std::optional<Match> findInBytes(const text::TextModel& model, const BytePattern& p, qsizetype from,
                                 qsizetype to, Direction dir);

std::optional<qint64> countInBytes(const text::TextModel& model, const BytePattern& p,
                                   qsizetype from, qsizetype to, const std::stop_token& stop,
                                   int threads);

// The byte where the character holding unit u starts, or the next one when u is inside it.
std::size_t byteOfUnit(const text::TextModel& model, qsizetype u);

// Whether a line's bytes [start, end) (without its end) count as holding a match.
using LineCheck = std::function<bool(std::size_t start, std::size_t end)>;

// As matchingLines, over the stored bytes [lo, hi): lo is where line firstLine starts, hi where a
// line starts or the end of the bytes. The lines holding a match of p are numbered by counting
// the line breaks on the way, in bytes, which every encoding searched so spells as ASCII CR and LF
// alone. With check, only the lines it passes are found.
bool matchingLinesInBytes(const text::TextModel& model, const BytePattern& p, std::size_t lo,
                          std::size_t hi, qsizetype firstLine, const std::stop_token& stop,
                          const LineCheck& check, const std::function<bool(qsizetype line)>& found);

// The same without a check, each line found with its length as measuredLines gives it, counted
// from its bytes.
bool measuredLinesInBytes(const text::TextModel& model, const BytePattern& p, std::size_t lo,
                          std::size_t hi, qsizetype firstLine, const std::stop_token& stop,
                          const MeasuredLine& found);

}  // namespace pelora::find::detail
