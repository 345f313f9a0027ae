#pragma once

// The one way following changes the text shown: bytes of whole characters added at its end, or
// the whole text put anew after the file was truncated or replaced. The loader and the text area
// keep sharing one copy throughout: the bytes held once, their index extended by the new bytes.

#include <QString>
#include <cstddef>
#include <cstdint>

#include "platform/encodings/encoding.h"
#include "platform/files/file_system.h"

namespace pelora {

class Form1;
class ViewerModule;

using platform::TextEncoding;

// The longest prefix of data that ends on a character boundary no later byte can move: a lead
// byte at the very end (half a double-byte character, part of a UTF-8 sequence, an odd byte or
// the high half of a surrogate pair in UTF-16) waits for the bytes after it. data starts on a
// character boundary. A CR at the very end waits too: with an LF after it, the two are one break.
std::size_t completeLength(const char* data, std::size_t size, TextEncoding encoding);

// The encoding of the text shown now.
TextEncoding shownEncoding(const ViewerModule& m);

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
