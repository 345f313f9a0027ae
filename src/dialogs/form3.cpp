#include "form3.h"

#include "shell/design_fonts.h"
#include "shell/program.h"

namespace pelora {

using namespace design;

Form3::Form3(Program& program)
    : tk::Window(
          program,
          {.name = u"Form3"_s,
           .caption = u" Pelora 操作説明"_s,
           .border = tk::BorderStyle::FixedToolWindow,
           .minButton = false,
           .owner = u"Form1"_s,
           .icon = kIcon,
           // Drawn unscaled: the client area shows all of it but the last two columns and
           // row.
           .picture = u":/help.png"_s,
           .pictureText =
               u"操作説明\n"
               u"■ ファイルを開く\n"
               u"1. ファイルが入っているドライブとフォルダを選びます。\n"
               u"2. 一覧から、開きたいファイルを選びます。\n"
               u"3. 選んだファイルをダブルクリックするか、「開く」ボタンを押します。\n"
               u"別のファイルを開くときは、もう一度 1. から操作してください。\n"
               u"※ ファイル一覧には、拡張子が TXT・LOG・LG・DOC の 4 "
               u"種類のファイルが表示されます。\n"
               u"※ DOC ファイルは、中身がプレーンテキストのときだけ読めます。"
               u"ワープロで作った文書は表示できません。\n"
               u"■ すべてのファイルを表示する\n"
               u"メインウィンドウ右下の「(*.*)"
               u"」ボタンを押すと、すべてのファイルが一覧に表示されます。"
               u"もう一度押すと、元の表示に戻ります。\n"
               u"■ 文字の大きさを変える\n"
               u"使いたい大きさをクリックします。　10［極小］　11［小］　12［標準］\n"
               u"※ ファイルを開く前に大きさを選ぶと、読み込み状況の欄に「エラー」と表示されますが、"
               u"そのあとファイルを開けば通常どおり使えます。\n"
               u"詳しい説明は README をご覧ください。"_s,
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
