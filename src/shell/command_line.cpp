/*
 * Turns the program's arguments into a CommandLine value and builds the texts shown around
 * start-up. Parsing prints nothing: the outcome travels back as an action and a note, and the
 * first case that settles the matter returns at once. A note can repeat an argument just as it was
 * typed, so terminalSafe is a separate step between these texts and a terminal.
 */
#include "command_line.h"

#include <QCommandLineParser>

#include "shell/version.h"

namespace pelora {

// The order of the checks is the order of precedence: bad usage, help, version, then the encoding
// and path. `-hV` therefore gives Help, and `--help --encoding x` never looks at the encoding
// name.
CommandLine parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Letters after a single dash are separate options: `-hV` is h and V, while `-help` fails on
    // e, the first letter not known.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("V"), QStringLiteral("version")});
    const QCommandLineOption encoding(QStringList{QStringLiteral("encoding")}, QString(),
                                      QStringLiteral("NAME"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(encoding);

    CommandLine out;
    // The parser takes the program's name first and skips it.
    if (!parser.parse(QStringList{QStringLiteral("pelora")} + arguments)) {
        out.action = CommandLine::Action::BadUsage;
        const QStringList unknown = parser.unknownOptionNames();
        // Parsing can fail with every option known, as when --encoding comes last without its
        // value; only the parser's own text tells the reason then.
        if (unknown.isEmpty()) {
            out.note = QStringLiteral("pelora: オプションの指定が正しくありません / ") +
                       parser.errorText();
        } else {
            // The parser gives the name without its dashes: one letter was a short option.
            const QString& name = unknown.first();
            const QString shown =
                (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
            // arg() fills both %1 marks with the one name.
            out.note = QStringLiteral("pelora: %1 というオプションはありません / unknown option %1")
                           .arg(shown);
        }
        return out;
    }
    if (parser.isSet(help)) {
        out.action = CommandLine::Action::Help;
        return out;
    }
    if (parser.isSet(version)) {
        out.action = CommandLine::Action::Version;
        return out;
    }
    if (parser.isSet(encoding)) {
        // With --encoding given twice, value() returns the last one.
        const QString name = parser.value(encoding);
        out.encoding = text::choiceNamed(name);
        if (!out.encoding) {
            out.action = CommandLine::Action::BadUsage;
            out.note = QStringLiteral("pelora: 知らない文字コードです / unknown encoding: ") + name;
            return out;
        }
    }
    // Extra arguments are no error: `a b c` opens a, the action stays Run and the note counts 2
    // more.
    const QStringList given = parser.positionalArguments();
    if (!given.isEmpty()) out.path = given.first();
    if (given.size() > 1)
        out.note = QStringLiteral(
                       "pelora: 最初の引数だけを開きます / only the first argument is "
                       "opened; %1 more ignored")
                       .arg(given.size() - 1);
    return out;
}

QString terminalSafe(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Tab and carriage return are escaped too; only the line feed passes.
        const bool control = (u < 0x20 && u != u'\n') || (u >= 0x7F && u <= 0x9F);
        const bool rawByte = u >= 0xDC80 && u <= 0xDCFF;
        // A kept byte first loses its 0xDC00 offset, so 0xDC9B becomes \x9B. Padding keeps two
        // digits: 0x07 becomes \x07, not \x7.
        if (control || rawByte)
            out += QStringLiteral("\\x") +
                   QString::number(rawByte ? u - 0xDC00 : u, 16).rightJustified(2, u'0').toUpper();
        else
            out += c;
    }
    return out;
}

// The encoding names are typed out here, not taken from text::choiceNamed, so the two have to be
// changed together.
QString usageText() {
    return QStringLiteral(
        "使い方: pelora [--encoding 文字コード] [ファイル | フォルダー]\n"
        "Usage: pelora [--encoding NAME] [FILE | FOLDER]\n"
        "\n"
        "ファイルを指定すると、一覧をそのフォルダーに移してファイルを開きます。\n"
        "フォルダーを指定すると、そのフォルダーを一覧に表示します。\n"
        "Opens FILE, with the lists moved to its folder; with FOLDER, lists that folder.\n"
        "\n"
        "  --encoding NAME  ファイルをこの文字コードで読みます / read FILE in this encoding:\n"
        "                   Shift_JIS, UTF-8, UTF-16LE, UTF-16BE, EUC-JP, ISO-2022-JP\n"
        "  -h, --help       この説明を表示して終了します / show this help and exit\n"
        "  -V, --version    バージョンを表示して終了します / show the version and exit\n");
}

QString missingDisplayNote(const QString& platform, const QString& display,
                           const QString& waylandDisplay) {
    // Only Qt's X11 and Wayland platforms (the ones it picks by itself) need a display server;
    // one named otherwise (offscreen, vnc, a framebuffer) finds its own way.
    const QString first = platform.section(u';', 0, 0).trimmed();
    // Only the first entry of a list counts: "offscreen;xcb" ends here, "wayland;xcb" goes on to
    // the display check, and so does an empty platform.
    if (!first.isEmpty() && first != u"xcb" && !first.startsWith(u"wayland")) return {};
    if (!display.isEmpty() || !waylandDisplay.isEmpty()) return {};
    return QStringLiteral(
        "pelora: ウィンドウを表示するにはグラフィカル ディスプレイが必要です。"
        "DISPLAY も WAYLAND_DISPLAY も設定されていません。\n"
        "pelora: needs a graphical display to show its window; neither DISPLAY nor "
        "WAYLAND_DISPLAY is set.\n");
}

// PELORA_VERSION has to be a string literal, since QStringLiteral works on literals only.
QString programVersion() { return QStringLiteral(PELORA_VERSION); }

QString versionText() { return QStringLiteral("pelora ") + programVersion(); }

}  // namespace pelora
