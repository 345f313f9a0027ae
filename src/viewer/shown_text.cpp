#include "viewer/shown_text.h"

#include "shell/form1.h"
#include "shell/platform/cp932/cp932.h"
#include "shell/platform/fs/file_system.h"
#include "viewer/viewer_module.h"

namespace pelora {
namespace {

bool isCp932Lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Where a character ends that starts at data[at] (at < size), or size + 1 when its rest is
// still to come.
std::size_t cp932CharEnd(const unsigned char* data, std::size_t at, std::size_t size) {
    if (!isCp932Lead(data[at])) return at + 1;
    if (at + 1 == size) return size + 1;
    const unsigned char next = data[at + 1];
    if (next >= 0x80) return at + 2;
    // A lead and an ASCII byte are one character only when the pair is assigned: the decoder says.
    char16_t out[2];
    const char pair[2] = {static_cast<char>(data[at]), static_cast<char>(next)};
    return platform::decodeCp932Into(pair, 2, out) == 1 ? at + 2 : at + 1;
}

std::size_t cp932Complete(const unsigned char* data, std::size_t size) {
    // A byte below 0x40 never trails a lead byte, so characters start right after the last one;
    // only the bytes after it need walking.
    std::size_t at = size;
    while (at > 0 && data[at - 1] >= 0x40) --at;
    while (at < size) {
        const std::size_t end = cp932CharEnd(data, at, size);
        if (end > size) return at;
        at = end;
    }
    return size;
}

std::size_t utf8Complete(const unsigned char* data, std::size_t size) {
    // The last lead byte within a sequence's reach, and whether its continuation is all there.
    for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
        const unsigned char b = data[size - back];
        if ((b & 0xC0) == 0x80) continue;
        const std::size_t need = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 1;
        return need > back ? size - back : size;
    }
    return size;
}

std::size_t utf16Complete(const unsigned char* data, std::size_t size, bool little) {
    std::size_t whole = size & ~std::size_t{1};
    if (whole >= 2) {
        const unsigned unit = little ? data[whole - 2] | data[whole - 1] << 8 : data[whole - 2] << 8 | data[whole - 1];
        if (unit >= 0xD800 && unit <= 0xDBFF) whole -= 2;  // its low half is to come
    }
    return whole;
}

}  // namespace

std::size_t completeLength(const char* data, std::size_t size, TextEncoding encoding) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    switch (encoding) {
        case TextEncoding::Cp932: return cp932Complete(bytes, size);
        case TextEncoding::Utf8: return utf8Complete(bytes, size);
        case TextEncoding::Utf16LE: return utf16Complete(bytes, size, true);
        case TextEncoding::Utf16BE: return utf16Complete(bytes, size, false);
    }
    return size;
}

TextEncoding shownEncoding(const ViewerModule&) { return TextEncoding::Cp932; }

std::uint64_t memoryToAppend(const ViewerModule& m, std::size_t bytes) {
    // The text is one QString shared by the module and the text area: growing it copies the
    // whole text once, and the text area indexes its lines again.
    const std::uint64_t units = static_cast<std::uint64_t>(m.FileText.size()) + bytes;
    return units * 2 + units / 4;
}

std::uint64_t memoryToShow(std::size_t bytes) {
    const double need = static_cast<double>(bytes) * platform::kTextModelMemoryFactor;
    return need >= 0x1p63 ? UINT64_MAX : static_cast<std::uint64_t>(need);
}

void appendToShownText(Form1& f, ViewerModule& m, const char* bytes, std::size_t size) {
    if (size == 0) return;
    const QString more = platform::decodeCp932(bytes, size);
    // Let go of the module's copy first, so the area's text grows where it is whenever it can.
    m.FileText = QString();
    f.RichTB.appendText(more);
    m.FileText = f.RichTB.text();
}

void showTextAnew(Form1& f, ViewerModule& m, const char* bytes, std::size_t size) {
    m.FileText = QString();
    f.RichTB.setText(QString());
    if (size == 0) return;
    f.RichTB.appendText(platform::decodeCp932(bytes, size));
    m.FileText = f.RichTB.text();
}

}  // namespace pelora
