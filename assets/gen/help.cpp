// The help window's picture: Japanese instructions, 1 bit per pixel. Text is
// rendered without antialiasing so every glyph pixel is already black or white.
#include <QPainter>
#include <cstdio>
#include <cstdlib>

#include "drawings.h"

namespace assetgen {
namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 618;
constexpr int kLeft = 20;
constexpr int kRight = kWidth - 20;
// Covered by the close button at run time.
const QRect kCloseButton(400, 10, 80, 31);
// Between the sections.
constexpr int kGap = 7;

// One line of the text form for each paragraph drawn: its marker, a space, and its lines joined,
// with a space where a line break falls beside a Latin letter, digit or sign, as the text spaces
// them within a line, but none after Japanese punctuation.
QString joined(const QString& text) {
    QString out;
    for (const QString& line : text.split('\n')) {
        if (!out.isEmpty()) {
            const QChar before = out.back(), after = line.front();
            const bool punctuation = QStringLiteral("。、」）").contains(before);
            if (before.unicode() < 0x80 || (after.unicode() < 0x80 && !punctuation)) out += u' ';
        }
        out += line;
    }
    return out;
}

class Page {
  public:
    explicit Page(QPainter& p) : p_(p) {}

    // Draws the '\n'-separated lines of `text` from `left`, after `marker` at
    // `markerX` on the first line, and returns the y below them. Lines are broken
    // by hand, where Japanese reads well; one too wide for the page is an error.
    int paragraph(int y, const QFont& font, const QString& text, int left,
                  const QString& marker = {}, int markerX = 0) {
        p_.setFont(font);
        const QFontMetrics fm(font);
        if (!marker.isEmpty()) p_.drawText(QPoint(markerX, y + fm.ascent()), marker);
        said << (marker.isEmpty() ? QString() : marker + u' ') + joined(text);
        for (const QString& line : text.split('\n')) {
            if (left + fm.horizontalAdvance(line) > kRight) {
                std::fprintf(stderr, "help: line too wide: %s\n", qPrintable(line));
                std::exit(1);
            }
            p_.drawText(QPoint(left, y + fm.ascent()), line);
            y += lineHeight;
        }
        return y;
    }

    int lineHeight = 15;
    // What was drawn, a paragraph a line.
    QStringList said;

  private:
    QPainter& p_;
};

}  // namespace

QImage drawHelp(QString* text) {
    QImage canvas(kWidth, kHeight, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setPen(Qt::black);

    const QFont body = requireFont("IPAGothic", 13, false);
    const QFont heading = requireFont("IPAGothic", 14, false);
    const QFont title = requireFont("IPAGothic", 18, false);
    Page page(p);

    auto slashes = [&](int y) {
        p.setFont(body);
        const QFontMetrics fm(body);
        const int n = (kRight - kLeft) / fm.horizontalAdvance('/');
        const QString row(n, '/');
        p.drawText(QPoint((kWidth - fm.horizontalAdvance(row)) / 2, y + fm.ascent()), row);
        return y + fm.height();
    };

    int y = 44;  // below the close button
    y = slashes(y) + 6;
    {
        p.setFont(title);
        const QFontMetrics fm(title);
        const QString text = QStringLiteral("操　作　説　明");
        page.said << QString(text).remove(QChar(0x3000));
        p.drawText(QPoint((kWidth - fm.horizontalAdvance(text)) / 2, y + fm.ascent()), text);
        y += fm.height() + 6;
    }
    y = slashes(y) + 8;

    const int indent = kLeft + 8;
    const int hang = indent + 16;
    auto head = [&](const QString& text) {
        y = page.paragraph(y, heading, text, kLeft + 18, QStringLiteral("■"), kLeft) + 3;
    };
    auto step = [&](const QString& n, const QString& text) {
        y = page.paragraph(y, body, text, hang, n, indent);
    };
    auto note = [&](const QString& text) {
        y = page.paragraph(y, body, text, hang, QStringLiteral("※"), indent);
    };
    auto plain = [&](const QString& text) { y = page.paragraph(y, body, text, indent); };

    head(QStringLiteral("ファイルを開く"));
    step(QStringLiteral("1."),
         QStringLiteral("ファイルが入っているドライブとフォルダを選びます。"));
    step(QStringLiteral("2."), QStringLiteral("一覧から、開きたいファイルを選びます。"));
    step(QStringLiteral("3."),
         QStringLiteral("選んだファイルをダブルクリックするか、「開く」ボタンを押します。"));
    y += 3;
    plain(QStringLiteral("別のファイルを開くときは、もう一度 1. から操作してください。"));
    y += 3;
    note(
        QStringLiteral("ファイル一覧には、拡張子が TXT・LOG・LG・DOC の\n"
                       "4 種類のファイルが表示されます。"));
    note(
        QStringLiteral("DOC ファイルは、中身がプレーンテキストのときだけ読めます。\n"
                       "ワープロで作った文書は表示できません。"));
    y += kGap;

    head(QStringLiteral("すべてのファイルを表示する"));
    plain(
        QStringLiteral("メインウィンドウ右下の「(*.*)」ボタンを押すと、すべての\n"
                       "ファイルが一覧に表示されます。もう一度押すと元に戻ります。"));
    y += kGap;

    head(QStringLiteral("文字の大きさを変える"));
    plain(QStringLiteral("使いたい大きさをクリックします。　10［極小］　11［小］　12［標準］"));
    y += 3;
    note(
        QStringLiteral("ファイルを開く前に大きさを選ぶと、読み込み状況の欄に「エラー」と\n"
                       "表示されますが、そのあとファイルを開けば通常どおり使えます。"));
    y += kGap;

    head(QStringLiteral("探す・行へ移る・追跡する（本文で）"));
    plain(
        QStringLiteral("Ctrl+F（または /）で検索バーが開き、入力した文字を探します。\n"
                       "Enter か F3 で次、Shift+Enter か Shift+F3 で前へ移ります。\n"
                       "Alt+C で英字の大文字と小文字を区別し、Esc でバーを閉じます。"));
    plain(QStringLiteral("Ctrl+G で行番号を入れると、その行へ移ります。"));
    plain(
        QStringLiteral("F を押すと、ファイルに書き足された行を続けて表示します（右下に\n"
                       "「追跡中」）。もう一度 F を押すと追跡をやめます。"));
    y += kGap;

    head(QStringLiteral("キーボードで操作する"));
    plain(
        QStringLiteral("Tab と矢印キーで移って選び、Enter でフォルダを開き、Space で\n"
                       "ボタンを押します。メニューはアプリケーションキーか Shift+F10 で。"));
    y += kGap;

    {
        p.setFont(body);
        const QFontMetrics fm(body);
        const QString text = QStringLiteral("詳しい説明は「man pelora」をご覧ください。");
        page.said << text;
        const int w = fm.horizontalAdvance(text);
        const QRect box((kWidth - w) / 2 - 20, y, w + 40, fm.height() + 12);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.drawText(QPoint(box.left() + 20, box.top() + 6 + fm.ascent()), text);
        y = box.bottom() + 1 + 8;
    }
    y = slashes(y);
    p.end();

    if (text) *text = page.said.join(u'\n') + u'\n';
    if (y > kHeight - 8) {
        std::fprintf(stderr, "help: content runs to y=%d, past the bottom margin\n", y);
        std::exit(1);
    }

    QImage mono(kWidth, kHeight, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int py = 0; py < kHeight; ++py)
        for (int px = 0; px < kWidth; ++px)
            mono.setPixel(px, py, qGray(canvas.pixel(px, py)) < 128 ? 1 : 0);
    for (int py = kCloseButton.top(); py <= kCloseButton.bottom(); ++py)
        for (int px = kCloseButton.left(); px <= kCloseButton.right(); ++px)
            if (mono.pixelIndex(px, py) != 0) {
                std::fprintf(stderr, "help: drawing under the close button at %d,%d\n", px, py);
                std::exit(1);
            }
    return mono;
}

}  // namespace assetgen
