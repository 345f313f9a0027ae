// Reading the selected file into the text area.
#include <cstdint>
#include <exception>

#include "platform/files/decompress.h"
#include "platform/text/text.h"
#include "shell/form1.h"
#include "shell/program.h"
#include "shell/viewer_module.h"
#include "viewer/follow.h"
#include "viewer/shown_text.h"

namespace pelora {
namespace {

struct ReadFailed {};

void fail(Program& program, Form1& f, ViewerModule& m) {
    // A failure while the text was being shown may have left part of it behind.
    try {
        m.FileText = text::Text();
        m.FileCompression = platform::Compression::None;
        f.RichTB.setText(text::Text());
    } catch (const std::exception&) {
    }
    f.La5_Load.setBackColor(0x8080FF);
    f.La5_Load.setCaption(QStringLiteral("エラー"));
    program.beeper().beep();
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
        if (m.ChosenEncoding) {
            platform::ReadResult read = program.files().readWhole(m.CurrentPath);
            damaged = read.error == platform::ReadError::Damaged;
            if (!read.ok() && !damaged) throw ReadFailed{};
            shownBytes = read.bytes.size;
            compression = read.compression;
            m.FileText = text::Text(text::TextModel::fromBytes(
                std::move(read.bytes), text::encodingOf(*m.ChosenEncoding)));
        } else {
            // The bytes are read whole in one go and the file is closed before this returns; they
            // stay as the text's storage, decoded only where the text is looked at.
            // Each part read is indexed on the thread that read it, and the encoding is chosen
            // from the bytes as they are indexed.
            text::TextModelBuilder builder(text::TextModelBuilder::DetectEncoding{});
            platform::ReadResult read = program.files().readWhole(m.CurrentPath, &builder);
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
