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

    int lineHeight = 18;

  private:
    QPainter& p_;
};

}  // namespace

QImage drawHelp() {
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

    int y = 46;  // below the close button
    y = slashes(y) + 6;
    {
        p.setFont(title);
        const QFontMetrics fm(title);
        const QString text = QStringLiteral("操　作　説　明");
        p.drawText(QPoint((kWidth - fm.horizontalAdvance(text)) / 2, y + fm.ascent()), text);
        y += fm.height() + 6;
    }
    y = slashes(y) + 22;

    const int indent = kLeft + 8;
    const int hang = indent + 16;
    auto head = [&](const QString& text) {
        y = page.paragraph(y, heading, text, kLeft + 18, QStringLiteral("■"), kLeft) + 6;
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
    y += 6;
    plain(QStringLiteral("別のファイルを開くときは、もう一度 1. から操作してください。"));
    y += 6;
    note(
        QStringLiteral("ファイル一覧には、拡張子が TXT・LOG・LG・DOC の\n"
                       "4 種類のファイルが表示されます。"));
    y += 3;
    note(
        QStringLiteral("DOC ファイルは、中身がプレーンテキストのときだけ読めます。\n"
                       "ワープロで作った文書は表示できません。"));
    y += 16;

    head(QStringLiteral("すべてのファイルを表示する"));
    plain(
        QStringLiteral("メインウィンドウ右下の「(*.*)」ボタンを押すと、\n"
                       "すべてのファイルが一覧に表示されます。\n"
                       "もう一度押すと、元の表示に戻ります。"));
    y += 16;

    head(QStringLiteral("文字の大きさを変える"));
    plain(QStringLiteral("使いたい大きさをクリックします。"));
    y += 4;
    plain(QStringLiteral("　　10［極小］　　11［小］　　12［標準］"));
    y += 6;
    note(
        QStringLiteral("ファイルを開く前に大きさを選ぶと、読み込み状況の欄に「エラー」と\n"
                       "表示されますが、そのあとファイルを開けば通常どおり使えます。"));
    y += 18;

    {
        p.setFont(body);
        const QFontMetrics fm(body);
        const QString text = QStringLiteral("詳しい説明は README をご覧ください。");
        const int w = fm.horizontalAdvance(text);
        const QRect box((kWidth - w) / 2 - 20, y, w + 40, fm.height() + 16);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.drawText(QPoint(box.left() + 20, box.top() + 8 + fm.ascent()), text);
        y = box.bottom() + 1 + 14;
    }
    y = slashes(y);
    p.end();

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
