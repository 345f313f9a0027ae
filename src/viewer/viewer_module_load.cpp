// Reading the selected file into the text area.
#include <QDateTime>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>

#include "platform/files/decompress.h"
#include "platform/services.h"
#include "platform/text/text.h"
#include "shell/form1.h"
#include "shell/program.h"
#include "shell/viewer_module.h"
#include "viewer/follow.h"
#include "viewer/shown_text.h"

namespace pelora {
namespace {

struct ReadFailed {};
struct ReadCancelled {};

// A read shows its progress once it has taken this long, and then at most this often: each
// showing is a paint on the reading thread, whose own part waits meanwhile.
constexpr qint64 kProgressAfterMs = 300;
constexpr qint64 kProgressEveryMs = 100;

// The read's parts go to the builder; on the reading handler's own thread, between its pieces,
// the text area paints the file's first part as soon as it is in, then the progress, and Escape
// is looked for.
class ShowingRead final : public platform::ReadObserver {
  public:
    // chosen: the encoding the person chose, or null to detect it from the bytes.
    ShowingRead(Program& program, text::TextModelBuilder& builder, const text::Encoding* chosen)
        : program_(program), builder_(builder), chosen_(chosen), escape_(program.escapeWatch()) {}
    ~ShowingRead() override {
        // Whatever way the read ended, the text area shows its own text again.
        try {
            program_.form1().RichTB.endReading();
        } catch (const std::exception&) {
        }
        if (escape_) escape_->stop(cancelled_);
    }
    ShowingRead(const ShowingRead&) = delete;
    ShowingRead& operator=(const ShowingRead&) = delete;

    bool cancelled() const { return cancelled_; }

    void begin(const char* data, std::size_t size) override {
        builder_.begin(data, size);
        data_ = data;
        size_ = size;
        started_ = program_.clock().now();
        if (escape_) escape_->start();
    }

    void arrived(std::size_t from, std::size_t to) override {
        builder_.arrived(from, to);
        if (from == 0) firstEnd_.store(to, std::memory_order_release);
    }

    bool progress(std::size_t arrived) override {
        if (escape_ && escape_->pressed()) {
            cancelled_ = true;
            return false;
        }
        // All in: the whole text is shown next.
        if (arrived >= size_) return true;
        tk::RichTextBox& box = program_.form1().RichTB;
        if (!shown_) {
            const std::size_t first = firstEnd_.load(std::memory_order_acquire);
            if (first == 0) return true;
            shown_ = true;
            // Only where its copy fits: what the read asked for is the text's alone.
            text::Text part;
            try {
                part = firstPart(first);
            } catch (const std::bad_alloc&) {
            }
            if (!part.isEmpty()) box.showReading(part);
        }
        const qint64 ms = started_.msecsTo(program_.clock().now());
        if (ms >= kProgressAfterMs && (lastShownMs_ < 0 || ms - lastShownMs_ >= kProgressEveryMs)) {
            lastShownMs_ = ms;
            box.setReadProgress(double(arrived) / double(size_));
        }
        return true;
    }

  private:
    // The text of the file's first bytes, up to a place no later byte changes: after its last
    // LF, or where a UTF-8 sequence or a UTF-16 unit is whole.
    text::Text firstPart(std::size_t n) const {
        // More than any screen shows, however long its lines.
        n = std::min(n, platform::kFirstPartBytes);
        const auto* bytes = reinterpret_cast<const unsigned char*>(data_);
        const bool utf16 = chosen_ ? chosen_->name().startsWith(u"UTF-16")
                                   : n >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) ||
                                                (bytes[0] == 0xFE && bytes[1] == 0xFF));
        std::size_t cut = n;
        if (utf16) {
            cut = n & ~std::size_t{1};
        } else if (const std::size_t lf = std::string_view(data_, n).rfind('\n');
                   lf != std::string_view::npos) {
            cut = lf + 1;
        } else {
            cut = completeLength(data_, n, chosen_ ? *chosen_ : text::utf8());
        }
        platform::FileBytes copy{platform::allocateBuffer(cut), cut};
        if (!copy.data) throw std::bad_alloc();
        std::memcpy(copy.data.get(), data_, cut);
        if (chosen_) return text::Text(text::TextModel::fromBytes(std::move(copy), *chosen_));
        text::TextModelBuilder first(text::TextModelBuilder::DetectEncoding{});
        return text::Text(first.finish(std::move(copy)));
    }

    Program& program_;
    text::TextModelBuilder& builder_;
    const text::Encoding* chosen_;
    platform::EscapeWatch* escape_;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    QDateTime started_;
    std::atomic<std::size_t> firstEnd_{0};
    bool shown_ = false;
    qint64 lastShownMs_ = -1;
    bool cancelled_ = false;
};

void fail(Program& program, Form1& f, ViewerModule& m, bool beep = true) {
    // A failure while the text was being shown may have left part of it behind.
    try {
        m.FileText = text::Text();
        m.FileCompression = platform::Compression::None;
        f.RichTB.setText(text::Text());
    } catch (const std::exception&) {
    }
    f.La5_Load.setBackColor(0x8080FF);
    f.La5_Load.setCaption(QStringLiteral("エラー"));
    if (beep) program.beeper().beep();
}

// The load steps; any failure goes to the one failure path.
void load(Program& program, ViewerModule& m) {
    Form1& f = program.form1();
    // Every read ends following; a read that shows the file tells where its text ends.
    program.follow().readStarting();
    tk::Application::BusyScope busy(program);
    std::uint64_t shownBytes = 0;
    bool damaged = false;
    platform::Compression compression = platform::Compression::None;
    // A person's choice of encoding lasts until another file is opened.
    if (m.ChosenEncoding && !m.ChosenFor.isEmpty() && m.ChosenFor != m.CurrentPath)
        m.ChosenEncoding.reset();
    if (m.ChosenEncoding) m.ChosenFor = m.CurrentPath;
    try {
        f.RichTB.setText(text::Text());
        m.FileText = text::Text();
        m.FileCompression = platform::Compression::None;
        f.La5_Load.setToolTip(QString());
        {
            // The bytes are read whole in one go and the file is closed before this returns; they
            // stay as the text's storage, decoded only where the text is looked at.
            // Each part read is indexed on the thread that read it, and the encoding is chosen
            // from the bytes as they are indexed, unless the person chose one.
            const text::Encoding* chosen =
                m.ChosenEncoding ? &text::encodingOf(*m.ChosenEncoding) : nullptr;
            text::TextModelBuilder builder =
                chosen ? text::TextModelBuilder(*chosen)
                       : text::TextModelBuilder(text::TextModelBuilder::DetectEncoding{});
            platform::ReadResult read;
            {
                ShowingRead showing(program, builder, chosen);
                read = program.files().readWhole(m.CurrentPath, &showing);
                if (showing.cancelled()) throw ReadCancelled{};
            }
            // A damaged compressed file shows what decompressed before the damage, as an error.
            damaged = read.error == platform::ReadError::Damaged;
            if (!read.ok() && !damaged) throw ReadFailed{};
            shownBytes = read.bytes.size;
            compression = read.compression;
            m.FileText = text::Text(builder.finish(std::move(read.bytes)));
        }
        f.RichTB.setText(m.FileText);
        m.FileCompression = compression;
        // A compressed file's text is not its bytes on disk, so it cannot be followed.
        if (compression == platform::Compression::None)
            program.follow().shown(m.CurrentPath, shownBytes);
        else
            program.follow().shownCompressed();
        if (damaged) {
            f.La5_Load.setBackColor(0x8080FF);
            f.La5_Load.setCaption(QStringLiteral("エラー"));
            program.beeper().beep();
        } else {
            f.La5_Load.setBackColor(0xFFFFFF);
            f.La5_Load.setCaption(QStringLiteral("OK !"));
        }
        // Beyond the designed status: the encoding the text was read in, on hover and for
        // assistive technology, and the format a compressed file was stored in.
        f.La5_Load.setToolTip(encodingToolTip(m));
    } catch (const ReadCancelled&) {
        // Escape stopped it: the person knows, so no beep.
        fail(program, f, m, false);
    } catch (const ReadFailed&) {
        fail(program, f, m);
    } catch (const std::exception&) {
        // Out of memory or threads anywhere in the read, the decode or the text area's layout.
        fail(program, f, m);
    }
}

}  // namespace

void ViewerModule::ReloadFile() { load(program_, *this); }

void ViewerModule::ReadShownFileAs(std::optional<text::Choice> choice) {
    ChosenEncoding = choice;
    ChosenFor = CurrentPath;
    load(program_, *this);
}

void ViewerModule::OpenSelectedFile() {
    // Selecting the 12-point option reads the file through its Click when it was not selected.
    program_.form1().Op_Fon(2).setValue(true);
    load(program_, *this);
}

}  // namespace pelora
