#include "viewer/shown_text.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/encodings/iso2022jp.h"
#include "platform/files/decompress.h"
#include "platform/files/file_system.h"
#include "platform/text/text.h"
#include "shell/form1.h"
#include "shell/viewer_module.h"

namespace pelora {

std::size_t completeLength(const char* data, std::size_t size, const text::Encoding& encoding) {
    return encoding.settledLength({reinterpret_cast<const unsigned char*>(data), size});
}

std::size_t completeLengthAfter(const ViewerModule& m, const char* data, std::size_t size,
                                const text::Encoding& encoding) {
    const text::TextModel* model = m.FileText.model();
    const text::Bytes b{reinterpret_cast<const unsigned char*>(data), size};
    return model ? encoding.settledLengthAfter(model->bytes(), b) : encoding.settledLength(b);
}

const text::Encoding& shownEncoding(const ViewerModule& m) {
    const text::TextModel* model = m.FileText.model();
    if (!model) return text::shiftJis();
    return model->undecided() ? text::undecided() : model->encoding();
}

QString encodingToolTip(const ViewerModule& m) {
    const text::TextModel* model = m.FileText.model();
    if (!model) return QString();
    QString tip = QStringLiteral("文字コード: ") + model->encoding().name() +
                  (m.ChosenEncoding ? QStringLiteral("（指定）") : QString());
    // A compressed log's format after the encoding.
    if (m.FileCompression != platform::Compression::None)
        tip += QStringLiteral("（%1）").arg(
            QLatin1String(platform::compressionName(m.FileCompression)));
    return tip;
}

std::uint64_t memoryToAppend(const ViewerModule& m, std::size_t bytes) {
    if (const text::TextModel* model = m.FileText.model()) return model->memoryToAppend(bytes);
    return memoryToShow(bytes);
}

std::uint64_t memoryToShow(std::size_t bytes) { return platform::memoryForText(bytes); }

namespace {

bool allAscii(const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
    return true;
}

// The text of bytes whose encoding is told from them.
std::shared_ptr<const text::TextModel> detected(platform::FileBytes bytes) {
    text::TextModelBuilder builder(text::TextModelBuilder::DetectEncoding{});
    return builder.finish(std::move(bytes));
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
    // Text all ASCII so far takes its encoding from the first bytes that are not (the text
    // shown, being ASCII, reads the same), and is indexed again over all of them once.
    const bool undecided = shown && shown->undecided();
    const bool decides = undecided && (!allAscii(bytes, size) ||
                                       platform::holdsIso2022JpShift(bytes, size, 0, size));
    if (!shown || openEnded || decides) {
        platform::FileBytes all = copyOf(held.data, held.size, bytes, size);
        m.FileText =
            text::Text(undecided ? detected(std::move(all))
                                 : text::TextModel::fromBytes(std::move(all), shownEncoding(m)));
    } else {
        m.FileText = text::Text(text::TextModel::appended(shown, bytes, size));
    }
    f.RichTB.setGrownText(m.FileText);
    if (decides) f.La5_Load.setToolTip(encodingToolTip(m));
}

void showTextAnew(Form1& f, ViewerModule& m, platform::FileBytes bytes) {
    m.FileText = text::Text();
    f.RichTB.setText(text::Text());
    // The encoding is chosen again, as an open chooses it, or is the one a person chose.
    m.FileText =
        text::Text(m.ChosenEncoding ? text::TextModel::fromBytes(
                                          std::move(bytes), text::encodingOf(*m.ChosenEncoding))
                                    : detected(std::move(bytes)));
    f.RichTB.setGrownText(m.FileText);
    f.La5_Load.setToolTip(encodingToolTip(m));
}

}  // namespace pelora
