#include "form3.h"

#include "shell/design_fonts.h"
#include "shell/program.h"

namespace pelora {

using namespace design;

namespace {

// What the instructions picture says, a paragraph a line: the picture's generator writes the same
// text beside the picture (assets/help.txt).
const QString kInstructions = QStringLiteral(
    "操作説明\n"
    "■ ファイルを開く\n"
    "1. ファイルが入っているドライブとフォルダを選びます。\n"
    "2. 一覧から、開きたいファイルを選びます。\n"
    "3. 選んだファイルをダブルクリックするか、「開く」ボタンを押します。\n"
    "別のファイルを開くときは、もう一度 1. から操作してください。\n"
    "※ ファイル一覧には、"
    "拡張子が TXT・LOG・LG・DOC の 4 種類のファイルが表示されます。\n"
    "※ DOC ファイルは、中身がプレーンテキストのときだけ読めます。"
    "ワープロで作った文書は表示できません。\n"
    "■ すべてのファイルを表示する\n"
    "メインウィンドウ右下の「(*.*)」ボタンを押すと、"
    "すべてのファイルが一覧に表示されます。もう一度押すと元に戻ります。\n"
    "■ 文字の大きさを変える\n"
    "使いたい大きさをクリックします。　10［極小］　11［小］　12［標準］\n"
    "※ ファイルを開く前に大きさを選ぶと、"
    "読み込み状況の欄に「エラー」と表示されますが、"
    "そのあとファイルを開けば通常どおり使えます。\n"
    "■ 探す・行へ移る・追跡する（本文で）\n"
    "Ctrl+F（または /）で検索バーが開き、入力した文字を探します。"
    "Enter か F3 で次、Shift+Enter か Shift+F3 で前へ移ります。"
    "Alt+C で英字の大文字と小文字を区別し、Esc でバーを閉じます。\n"
    "Ctrl+G で行番号を入れると、その行へ移ります。\n"
    "F を押すと、"
    "ファイルに書き足された行を続けて表示します（右下に「追跡中」）。"
    "もう一度 F を押すと追跡をやめます。\n"
    "■ キーボードで操作する\n"
    "Tab と矢印キーで移って選び、Enter でフォルダを開き、"
    "Space でボタンを押します。"
    "メニューはアプリケーションキーか Shift+F10 で。\n"
    "詳しい説明は「man pelora」をご覧ください。");

}  // namespace

Form3::Form3(Program& program)
    : tk::Window(program, {.name = u"Form3"_s,
                           .caption = u" Pelora 操作説明"_s,
                           .border = tk::BorderStyle::FixedToolWindow,
                           .minButton = false,
                           .owner = u"Form1"_s,
                           // Modeless and independent: the main window may cover it.
                           .keptAboveOwner = false,
                           .icon = kIcon,
                           // Drawn unscaled: the client area shows all of it but the last two
                           // columns and row.
                           .picture = u":/help.png"_s,
                           .pictureText = kInstructions,
                           .back = 0xFFFFFF,
                           .font = gothic(9),
                           .clientWidth = 7170,
                           .clientHeight = 9255}),
      program_(program) {
    Load = [this] { Form3_Load(); };
    Command1.Click = [this] { Command1_Click(); };
}

void Form3::Form3_Load() { program_.CenterOnScreen(*this); }

void Form3::Command1_Click() { close(); }

}  // namespace pelora
