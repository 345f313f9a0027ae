#pragma once

// The one way following changes the text shown: bytes of whole characters added at its end, or
// the whole text put anew after the file was truncated or replaced. The loader and the text area
// keep sharing one copy throughout: the bytes held once, their index extended by the new bytes.

#include <QString>
#include <cstddef>
#include <cstdint>

#include "platform/files/file_system.h"
#include "platform/text/encoding.h"

namespace pelora {

class Form1;
class ViewerModule;

// The longest prefix of data that ends on a character boundary no later byte can move: a
// character still unfinished at the very end waits for the bytes after it, and so does a CR
// there (with an LF after it, the two are one break). data starts on a character boundary.
std::size_t completeLength(const char* data, std::size_t size, const text::Encoding& encoding);
// The same for bytes that come after the text shown (on a boundary there), as read in encoding.
std::size_t completeLengthAfter(const ViewerModule& m, const char* data, std::size_t size,
                                const text::Encoding& encoding);

// The encoding of the text shown now (text::undecided() while it is all ASCII and its encoding
// is to be told from the bytes).
const text::Encoding& shownEncoding(const ViewerModule& m);

// The status label's tool tip: "文字コード: " and the shown text's encoding, with "（指定）" when
// a person chose it; empty when no text is shown.
QString encodingToolTip(const ViewerModule& m);

// The memory that adding this many bytes to the shown text takes at its peak.
std::uint64_t memoryToAppend(const ViewerModule& m, std::size_t bytes);
// The memory that showing this many bytes afresh takes.
std::uint64_t memoryToShow(std::size_t bytes);

// How the shown text ends: as the loader read it (perhaps inside a character, or on a CR that an
// LF may follow), or on a whole character, as following leaves it.
enum class ShownEnd { AsRead, Whole };

// Adds whole characters at the end of FileText and of the text area's text.
void appendToShownText(Form1& f, ViewerModule& m, const char* bytes, std::size_t size,
                       ShownEnd end);
// Replaces the shown text with these bytes' text, its encoding chosen from them as an open
// chooses it (the area emptied first, so that it shows the end).
void showTextAnew(Form1& f, ViewerModule& m, platform::FileBytes bytes);

}  // namespace pelora
