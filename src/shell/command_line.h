#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/text/encoding.h"

namespace pelora {

// What the command line asks for: `pelora [--encoding NAME] [FILE | FOLDER]`, --help,
// --version.
struct CommandLine {
    enum class Action { Run, Help, Version, BadUsage };
    Action action = Action::Run;
    // The file or folder to open after start-up, as given (relative paths included).
    std::optional<QString> path;
    // The encoding to read the file opened in, by one of the names the status label's menu
    // offers (in any case); none: told from its bytes.
    std::optional<text::Choice> encoding;
    // A line for standard error: the unknown option, or the arguments left unused.
    QString note;
};

// Reads the arguments after the program's name. Names keep their bytes (see decodeFileName), so
// a file name that is not UTF-8 still opens.
CommandLine parseCommandLine(const QStringList& arguments);

// text as it may go to a terminal: every control character but the line break (C0, DEL, C1) and
// every byte of a name that is not UTF-8 (kept as U+DC80..U+DCFF) written as \xHH, so that a
// file named with an escape sequence cannot drive the terminal that shows the message.
QString terminalSafe(const QString& text);

// The usage, in Japanese and English, ending in a newline.
QString usageText();
// Two lines, in Japanese and English, saying that no graphical display is there to show the window
// on; empty when Qt's platform (QT_QPA_PLATFORM) needs none or DISPLAY or WAYLAND_DISPLAY names
// one.
QString missingDisplayNote(const QString& platform, const QString& display,
                           const QString& waylandDisplay);
// "pelora " and the project's version.
QString versionText();
QString programVersion();

}  // namespace pelora
