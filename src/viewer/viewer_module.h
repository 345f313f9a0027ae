#pragma once

#include "shell/platform/text/text.h"

#include <QString>

#include <cstdint>

namespace pelora {

class Form1;
class Program;

// The program's one code module: the file selection, filter and load procedures and the
// variables they share.
class ViewerModule {
public:
    explicit ViewerModule(Program& program) : program_(program) {}

    // The selected file's full path; empty before the first selection.
    QString CurrentPath;
    // File1's entry count after the last filter change.
    std::int16_t FileCount = 0;
    // The last read's text: the file's bytes, indexed; the text area shares this one copy.
    text::Text FileText;

    void SelectFileShowTimestamp();
    void SelectFileShowSize();
    // The same selection steps for a path the file list does not show (one given from outside
    // that is missing, or whose folder cannot be listed), by ShowTimestamp.
    void SelectPath(const QString& fullPath);
    void ToggleAllFilesMode();
    void ReloadFile();
    void OpenSelectedFile();

private:
    void showTimestamp(Form1& f);
    void showSize(Form1& f);
    Program& program_;
};

}  // namespace pelora
