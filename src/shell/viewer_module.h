#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "platform/files/file_system.h"
#include "platform/text/text.h"

namespace pelora {

class Form1;
class Program;

// The program's one code module: the file selection, filter and load procedures and the
// variables they share. Each subsystem defines its procedures in its own folder, as it does the
// main window's handlers.
class ViewerModule {
  public:
    explicit ViewerModule(Program& program) : program_(program) {}

    // The selected file's full path; empty before the first selection.
    QString CurrentPath;
    // File1's entry count after the last filter change.
    std::int16_t FileCount = 0;
    // The last read's text: the file's bytes, indexed; the text area shares this one copy.
    text::Text FileText;
    // Beyond the design: the encoding a person chose to read the file in (from the status label's
    // menu or the command line), until another file is opened; none: told from the bytes.
    std::optional<text::Choice> ChosenEncoding;
    QString ChosenFor;  // the file it was chosen for; empty: the next one read
    // Beyond the design: how the file shown was stored (a compressed log reads as its text).
    platform::Compression FileCompression = platform::Compression::None;

    // File selection and the filter modes (browser/viewer_module_browser.cpp).
    void SelectFileShowTimestamp();
    void SelectFileShowSize();
    // The same selection steps for a path the file list does not show (one given from outside
    // that is missing, or whose folder cannot be listed), by ShowTimestamp.
    void SelectPath(const QString& fullPath);
    void ToggleAllFilesMode();

    // Loading (viewer/viewer_module_load.cpp).
    void ReloadFile();
    void OpenSelectedFile();
    // Reads the shown file again, in the encoding chosen (none: told from its bytes).
    void ReadShownFileAs(std::optional<text::Choice> choice);

  private:
    // The selection's status line (browser).
    void showTimestamp(Form1& f);
    void showSize(Form1& f);
    Program& program_;
};

}  // namespace pelora
