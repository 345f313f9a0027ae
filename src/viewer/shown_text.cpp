#include "viewer/shown_text.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/encodings/cp932.h"
#include "platform/files/file_system.h"
#include "platform/text/text.h"
#include "shell/form1.h"
#include "shell/viewer_module.h"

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
        const std::size_t need = b >= 0xF0 && b <= 0xF4   ? 4
                                 : b >= 0xE0 && b <= 0xEF ? 3
                                 : b >= 0xC2 && b <= 0xDF ? 2
                                                          : 1;
        return need > back ? size - back : size;
    }
    return size;
}

std::size_t utf16Complete(const unsigned char* data, std::size_t size, bool little) {
    std::size_t whole = size & ~std::size_t{1};
    if (whole >= 2) {
        const unsigned unit = little ? data[whole - 2] | data[whole - 1] << 8
                                     : data[whole - 2] << 8 | data[whole - 1];
        if (unit >= 0xD800 && unit <= 0xDBFF) whole -= 2;  // its low half is to come
    }
    return whole;
}

}  // namespace

std::size_t completeLength(const char* data, std::size_t size, TextEncoding encoding) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::size_t whole = size;
    switch (encoding) {
        case TextEncoding::Cp932:
            whole = cp932Complete(bytes, size);
            break;
        case TextEncoding::Utf8:
            whole = utf8Complete(bytes, size);
            break;
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE: {
            whole = utf16Complete(bytes, size, encoding == TextEncoding::Utf16LE);
            const bool little = encoding == TextEncoding::Utf16LE;
            if (whole >= 2 && bytes[whole - 2 + (little ? 0 : 1)] == '\r' &&
                bytes[whole - 2 + (little ? 1 : 0)] == 0)
                whole -= 2;
            return whole;
        }
    }
    if (whole > 0 && bytes[whole - 1] == '\r') --whole;
    return whole;
}

TextEncoding shownEncoding(const ViewerModule& m) {
    const text::TextModel* model = m.FileText.model();
    if (!model) return TextEncoding::Cp932;
    const QString name = model->encoding().name();
    if (name == u"UTF-8") return TextEncoding::Utf8;
    if (name == u"UTF-16BE") return TextEncoding::Utf16BE;
    if (name.startsWith(u"UTF-16")) return TextEncoding::Utf16LE;
    return TextEncoding::Cp932;
}

std::uint64_t memoryToAppend(const ViewerModule& m, std::size_t bytes) {
    if (const text::TextModel* model = m.FileText.model()) return model->memoryToAppend(bytes);
    return memoryToShow(bytes);
}

std::uint64_t memoryToShow(std::size_t bytes) {
    const double need = static_cast<double>(bytes) * platform::kTextModelMemoryFactor;
    return need >= 0x1p63 ? UINT64_MAX : static_cast<std::uint64_t>(need);
}

namespace {

const text::Encoding& encodingShown(const ViewerModule& m) {
    return m.FileText.model() ? m.FileText.model()->encoding() : text::shiftJis();
}

platform::FileBytes copyOf(const unsigned char* a, std::size_t na, const char* b, std::size_t nb) {
    // With room to grow, as the open's own bytes have: the text goes on growing in place.
    platform::FileBytes out{
        platform::allocateBuffer(na + nb, platform::Prefault::Yes, platform::Room::ToGrow),
        na + nb};
    if (!out.data) throw std::bad_alloc();
    if (na > 0) std::memcpy(out.data.get(), a, na);
    if (nb > 0) std::memcpy(out.data.get() + na, b, nb);
    return out;
}

}  // namespace

void appendToShownText(Form1& f, ViewerModule& m, const char* bytes, std::size_t size,
                       ShownEnd end) {
    if (size == 0) return;
    const std::shared_ptr<const text::TextModel> shown = m.FileText.sharedModel();
    const text::Bytes held = shown ? shown->bytes() : text::Bytes{};
    // The loader read the file whole, so it may have ended inside a character or on a CR that an
    // LF now follows: the new bytes then belong with the old ones, and the text is indexed again
    // over all of them, as a read of the whole file would show it. Following's own appends always
    // end on a whole character, so this happens once at most.
    const bool openEnded = end == ShownEnd::AsRead && held.size > 0 &&
                           completeLength(reinterpret_cast<const char*>(held.data), held.size,
                                          shownEncoding(m)) != held.size;
    if (!shown || openEnded)
        m.FileText = text::Text(text::TextModel::fromBytes(
            copyOf(held.data, held.size, bytes, size), encodingShown(m)));
    else
        m.FileText = text::Text(text::TextModel::appended(shown, bytes, size));
    f.RichTB.setGrownText(m.FileText);
}

void showTextAnew(Form1& f, ViewerModule& m, platform::FileBytes bytes) {
    m.FileText = text::Text();
    f.RichTB.setText(text::Text());
    // The encoding is chosen again, as an open chooses it.
    m.FileText = text::Text(
        text::TextModelBuilder(text::TextModelBuilder::DetectEncoding{}).finish(std::move(bytes)));
    f.RichTB.setGrownText(m.FileText);
}

}  // namespace pelora
