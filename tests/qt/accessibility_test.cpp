// What a screen reader is told of the three windows, read in-process through Qt's accessibility
// interfaces of the real widgets: every control with its role, name, description and state, and
// the keys that reach everything.
#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "dialogs/form2.h"
#include "dialogs/form3.h"
#include "program_fixture.h"
#include "qt/textview/text_view.h"
#include "shell/version.h"
#include "shown_program.h"

namespace pelora::test {
namespace {

// A window's children by the names of their widgets, which are the controls' names (a screen
// reader is told none of them).
std::map<QString, QAccessibleInterface*> children(QAccessibleInterface* window) {
    std::map<QString, QAccessibleInterface*> out;
    for (int i = 0; i < window->childCount(); ++i)
        if (QAccessibleInterface* c = window->child(i))
            out[c->object() ? c->object()->objectName() : c->text(QAccessible::Name)] = c;
    return out;
}

class AccessibilityTest : public ShownProgramTest {
  protected:
    QAccessibleInterface* windowInterface(const QString& name) const {
        QWidget* w = binding->widgetOf(name);
        return w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    }
    QWidget* focused() const { return QApplication::focusWidget(); }
};

struct Expected {
    const char* control;
    QAccessible::Role role;
    QString name;
};

const Expected kMain[] = {
    {"Drive1", QAccessible::ComboBox, u"ドライブ"_qs},
    {"Dir1", QAccessible::List, u"フォルダ"_qs},
    {"File1", QAccessible::List, u"ファイル"_qs},
    {"Picture1", QAccessible::Pane, u"ファイル一覧"_qs},
    {"RichTB", QAccessible::EditableText, u"テキスト"_qs},
    {"VScroll1", QAccessible::ScrollBar, u"ファイル一覧の縦スクロール"_qs},
    {"HScroll1", QAccessible::ScrollBar, u"ファイル一覧の横スクロール"_qs},
    {"HScroll2", QAccessible::ScrollBar, u"フォルダ一覧の幅"_qs},
    {"Command1", QAccessible::Button, u"終了"_qs},
    {"Command2", QAccessible::Button, u"開く"_qs},
    {"Command3", QAccessible::Button, u"(*.*)"_qs},
    {"Command4", QAccessible::Button, u"ヘルプ"_qs},
    {"Command5", QAccessible::Button, u"バージョン情報"_qs},
    {"Op_Fon(0)", QAccessible::RadioButton, u" 10［極小］"_qs},
    {"Op_Fon(1)", QAccessible::RadioButton, u" 11 ［小］"_qs},
    {"Op_Fon(2)", QAccessible::RadioButton, u" 12［標準］"_qs},
    {"La1_Tai", QAccessible::StaticText,
     QString(28, u' ') + u"Ｐｅｌｏｒａ   Version " PELORA_VERSION ""_qs},
    {"La2_Sun", QAccessible::StaticText, QString()},  // blank until the clock's first tick
    {"La3_Time", QAccessible::StaticText, QString()},
    {"La4_Saizu", QAccessible::StaticText, u"ファイルサイズ"_qs},
    {"La5_Load", QAccessible::StaticText, u"Open"_qs},
    {"La6_Fonsiz", QAccessible::StaticText, u"フォントサイズ"_qs},
    {"La7_zen", QAccessible::StaticText, u"全ファイル表示"_qs},
};
const char* const kMainDecoration[] = {"Frame1",  "Shape1",  "Shape2",  "Shape3", "Line1", "La_999",
                                       "Li1_999", "Li2_999", "Li3_999", "Time1",  "Time2"};

const Expected kAbout[] = {
    {"Picture1", QAccessible::Graphic, u"猫の写真"_qs},
    {"Label1", QAccessible::StaticText, u"Ｐｅｌｏｒａ"_qs},
    {"Label2", QAccessible::StaticText, u"Version " PELORA_VERSION ""_qs},
    {"Label3", QAccessible::StaticText, u"Copyright © 2026 Pelora project"_qs},
    {"Label4", QAccessible::StaticText,
     u"Issues : the Pelora project's issue tracker\nMail : pelora@example.org"_qs},
    {"Command1", QAccessible::Button, u"OK"_qs},
};

const Expected kHelp[] = {
    {"Command1", QAccessible::Button, u"閉じる"_qs},
};

void expectWindow(QAccessibleInterface* window, const Expected* rows, size_t count,
                  bool sensitive) {
    ASSERT_NE(window, nullptr);
    const auto kids = children(window);
    for (size_t i = 0; i < count; ++i) {
        const Expected& e = rows[i];
        SCOPED_TRACE(e.control);
        const auto it = kids.find(QString::fromLatin1(e.control));
        ASSERT_NE(it, kids.end()) << "not offered";
        QAccessibleInterface* a = it->second;
        EXPECT_EQ(a->role(), e.role);
        EXPECT_EQ(a->text(QAccessible::Name), e.name);
        // A description is for people: none of these needs one.
        EXPECT_EQ(a->text(QAccessible::Description), QString());
        EXPECT_EQ(a->parent(), window);
        // A control disabled by the program (VScroll1 over a short list) is insensitive anyway.
        const bool enabled = static_cast<QWidget*>(a->object())->isEnabled();
        EXPECT_EQ(a->state().disabled, !sensitive || !enabled);
    }
}

TEST_F(AccessibilityTest,
       EveryControlIsToldByRoleNameAndDescriptionAndADisabledWindowsAreInsensitive) {
    Form1& f = shown();
    QAccessibleInterface* mainWindow = windowInterface(u"Form1"_qs);
    ASSERT_NE(mainWindow, nullptr);
    EXPECT_EQ(mainWindow->role(), QAccessible::Window);
    EXPECT_EQ(mainWindow->text(QAccessible::Name), u"Pelora  ( 強制改行 → OFF )"_qs);
    EXPECT_EQ(mainWindow->text(QAccessible::Description), QString());
    EXPECT_FALSE(mainWindow->state().modal);
    expectWindow(mainWindow, kMain, std::size(kMain), true);
    // Decoration is not in the tree, and only the rows above are.
    const auto kids = children(mainWindow);
    for (const char* name : kMainDecoration)
        EXPECT_EQ(kids.count(QString::fromLatin1(name)), 0u) << name;
    EXPECT_EQ(kids.size(), std::size(kMain));

    f.Command4.userClick();  // the help window, shown
    QAccessibleInterface* help = windowInterface(u"Form3"_qs);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->role(), QAccessible::Dialog);
    EXPECT_EQ(help->text(QAccessible::Name), u" Pelora 操作説明"_qs);
    expectWindow(help, kHelp, std::size(kHelp), true);
    // Its picture says the instructions in words.
    QAccessibleInterface* picture = help->child(help->childCount() - 1);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->role(), QAccessible::Graphic);
    EXPECT_TRUE(picture->text(QAccessible::Description).contains(u"■ ファイルを開く"_qs));
    EXPECT_TRUE(picture->text(QAccessible::Description).contains(u"「(*.*)」ボタン"_qs));

    f.Command5.userClick();  // the about window: the only one taking input
    QAccessibleInterface* about = windowInterface(u"Form2"_qs);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->role(), QAccessible::Dialog);
    EXPECT_EQ(about->text(QAccessible::Name), u" Pelora バージョン情報"_qs);
    EXPECT_TRUE(about->state().modal);
    expectWindow(about, kAbout, std::size(kAbout), true);
    expectWindow(mainWindow, kMain, std::size(kMain), false);
    expectWindow(help, kHelp, std::size(kHelp), false);
    // Insensitive, but drawn as before.
    EXPECT_TRUE(main->findChild<QWidget*>(u"Command1"_qs)->isEnabled());

    program->find(u"Form2"_qs)->close();
    expectWindow(mainWindow, kMain, std::size(kMain), true);
    expectWindow(help, kHelp, std::size(kHelp), true);
    EXPECT_FALSE(help->state().modal);
}

// A closed window's widgets stay until the event loop deletes them, while its model (every
// control with it) is gone at the end of the step that closed it. A screen reader that asks in
// between, as Orca does while the splash gives way to the main window, is told nothing, and no
// answer reads the gone window: in the sanitizer build such a read is a use after free.
TEST_F(AccessibilityTest, AClosedWindowsWidgetsTellNothingWhileTheyWaitToBeDeleted) {
    struct Case {
        const char* what;
        QString window;
        std::function<void()> open, close;
    };
    const Case cases[] = {
        {"the splash, closed by its timer", u"Splash"_qs,
         [&] {
             binding = std::make_unique<qt::Binding>(*program);
             program->start();
         },
         [&] { scheduler.advance(500); }},
        {"the about window, closed by its button", u"Form2"_qs,
         [&] { program->form1().Command5.userClick(); },
         [&] { program->form2().Command1.userClick(); }},
        // Its picture's words are an interface of their own, with no widget.
        {"the help window, closed by its button", u"Form3"_qs,
         [&] { program->form1().Command4.userClick(); },
         [&] { program->form3().Command1.userClick(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        const QPointer<qt::WindowWidget> widget = binding->widgetOf(c.window);
        ASSERT_TRUE(widget);
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(window, nullptr);
        // What a screen reader was handed while the window was open.
        std::vector<QAccessibleInterface*> told;
        for (int i = 0; i < window->childCount(); ++i) told.push_back(window->child(i));
        ASSERT_FALSE(told.empty());
        for (QAccessibleInterface* a : told) {
            EXPECT_TRUE(a->isValid());
            EXPECT_FALSE(a->text(QAccessible::Name).isEmpty());
        }

        c.close();
        ASSERT_EQ(program->find(c.window), nullptr);
        ASSERT_TRUE(widget);  // waiting to be deleted
        for (QAccessibleInterface* a : told) {
            EXPECT_FALSE(a->isValid());
            EXPECT_EQ(a->text(QAccessible::Name), QString());
            EXPECT_EQ(a->text(QAccessible::Description), QString());
        }
        // The window's own interface made only now offers no control.
        qt::refreshAccessible(widget);
        QAccessibleInterface* again = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->childCount(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(widget);
    }
}

TEST_F(AccessibilityTest, ListsAreReadEntryByEntryAndOptionsTellTheirCheck) {
    for (const char* name : {"b.log", "a.log", "c.txt"})
        dir.write(QStringLiteral("logs/%1").arg(QLatin1String(name)), "x");
    Form1& f = shown(dir.file(u"logs"_qs));
    const auto kids = children(windowInterface(u"Form1"_qs));
    QAccessibleInterface* files = kids.at(u"File1"_qs);
    ASSERT_EQ(files->childCount(), 3);
    EXPECT_EQ(files->child(0)->role(), QAccessible::ListItem);
    EXPECT_EQ(files->child(0)->text(QAccessible::Name), u"a.log"_qs);
    EXPECT_EQ(files->child(2)->text(QAccessible::Name), u"c.txt"_qs);
    EXPECT_EQ(files->indexOfChild(files->child(1)), 1);
    f.File1.userSelect(1);
    EXPECT_TRUE(files->child(1)->state().selected);
    EXPECT_FALSE(files->child(0)->state().selected);
    QAccessibleInterface* folders = kids.at(u"Dir1"_qs);
    ASSERT_GT(folders->childCount(), 0);
    EXPECT_EQ(folders->child(f.Dir1.listIndex())->text(QAccessible::Name), u"logs"_qs);
    // The path's folders tell their level; the subfolders below the last say what they are.
    for (int i = 0; i < folders->childCount(); ++i) {
        const auto& entry = f.Dir1.entries()[static_cast<size_t>(i)];
        SCOPED_TRACE(entry.name.toStdString());
        EXPECT_EQ(
            folders->child(i)->text(QAccessible::Description),
            entry.open ? QStringLiteral("%1 階層目").arg(entry.level + 1) : u"サブフォルダ"_qs);
    }
    // File1 is far wider than Picture1, which clips it: the list and its entries are told by the
    // part that shows.
    const QRect box = kids.at(u"Picture1"_qs)->rect();
    for (QAccessibleInterface* shown : {files, files->child(0)}) {
        const QRect r = shown->rect();
        EXPECT_FALSE(r.isEmpty());
        EXPECT_TRUE(box.contains(r))
            << r.x() << "," << r.width() << " in " << box.x() << "," << box.width();
    }
    EXPECT_TRUE(kids.at(u"Op_Fon(2)"_qs)->state().checked);
    EXPECT_FALSE(kids.at(u"Op_Fon(0)"_qs)->state().checked);
    QAccessibleValueInterface* bar = kids.at(u"HScroll2"_qs)->valueInterface();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->currentValue().toInt(), 3045);
    EXPECT_EQ(bar->maximumValue().toInt(), 6500);
}

TEST_F(AccessibilityTest, FromStartUpToCopyingTheFourthLineWithKeysOnly) {
    dir.write(u"logs/a.log"_qs,
              "line 1\r\nline 2\r\nline 3\r\nline 4 \x93\xfa\x96\x7b\r\nline 5\r\n");
    dir.write(u"logs/b.log"_qs, "other");
    shown(dir.file(u"logs"_qs));
    ASSERT_EQ(focused()->objectName(), u"Drive1"_qs);
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    ASSERT_EQ(focused()->objectName(), u"File1"_qs);
    key(Qt::Key_Down);    // the first file, a.log
    key(Qt::Key_Return);  // opened as a double click opens it
    ASSERT_EQ(program->form1().La5_Load.caption(), u"OK !"_qs);
    // File1, HScroll2, HScroll1, Command2, Command4, Command5, the options, Command3, Command1,
    // then the text.
    for (int i = 0; i < 9; ++i) key(Qt::Key_Tab);
    ASSERT_EQ(focused()->objectName(), u"RichTB"_qs);
    for (int i = 0; i < 3; ++i) key(Qt::Key_Down);
    key(Qt::Key_End, Qt::ShiftModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard.texts, QStringList{u"line 4 日本"_qs});
    EXPECT_EQ(program->form1().RichTB.selText(), u"line 4 日本"_qs);
}

TEST_F(AccessibilityTest, TheCaretMovesWithTheKeysAndShiftExtendsFromIt) {
    dir.write(u"logs/a.log"_qs, "abc\r\ndefgh\r\nij\r\n");
    Form1& f = shown(dir.file(u"logs"_qs));
    f.File1.userDoubleClick(0);
    auto* text = main->findChild<qt::TextView*>(u"RichTB"_qs);
    text->setFocus();
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        qsizetype start, length;
    };
    const Case steps[] = {
        {"Right", Qt::Key_Right, {}, 1, 0},
        {"Down keeps the column", Qt::Key_Down, {}, 6, 0},
        {"End", Qt::Key_End, {}, 10, 0},
        {"Shift+Home selects back to the line's start", Qt::Key_Home, Qt::ShiftModifier, 5, 5},
        {"Home", Qt::Key_Home, {}, 5, 0},
        {"Shift+Down", Qt::Key_Down, Qt::ShiftModifier, 5, 7},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, 16, 0},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, 0, 0},
        {"Page Down", Qt::Key_PageDown, {}, 16, 0},
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, 0, 16},
    };
    for (const Case& c : steps) {
        SCOPED_TRACE(c.what);
        QTest::keyClick(text, c.key, c.modifiers);
        EXPECT_EQ(f.RichTB.selStart(), c.start);
        EXPECT_EQ(f.RichTB.selLength(), c.length);
    }
    EXPECT_EQ(f.RichTB.text().size(), 16);  // the text stays as it was read
}

TEST_F(AccessibilityTest, TypingInAListMovesToTheNextEntryStartingWithIt) {
    for (const char* name : {"apple.log", "banana.log", "blue.log", "cherry.log"})
        dir.write(QStringLiteral("logs/%1").arg(QLatin1String(name)), "x");
    dir.write(u"logs/bin/x.txt"_qs, "x");
    dir.write(u"logs/cache/x.txt"_qs, "x");
    Form1& f = shown(dir.file(u"logs"_qs));
    QWidget* files = main->findChild<QWidget*>(u"File1"_qs);
    files->setFocus();
    struct Case {
        const char* typed;
        int row;
    };
    const Case steps[] = {{"b", 1}, {"b", 2}, {"B", 1}, {"c", 3}, {"z", 3}, {"a", 0}};
    for (const Case& c : steps) {
        SCOPED_TRACE(c.typed);
        QTest::keyClicks(files, QString::fromLatin1(c.typed));
        EXPECT_EQ(f.File1.listIndex(), c.row);
    }
    EXPECT_EQ(f.La1_Tai.caption(), dir.file(u"logs/apple.log"_qs));  // each move raised Click
    QWidget* folders = main->findChild<QWidget*>(u"Dir1"_qs);
    folders->setFocus();
    QTest::keyClicks(folders, u"c"_qs);
    ASSERT_GE(f.Dir1.listIndex(), 0);
    EXPECT_EQ(f.Dir1.entries()[static_cast<size_t>(f.Dir1.listIndex())].name, u"cache"_qs);
}

TEST_F(AccessibilityTest, UnderTheTextAreaAreItsScrollBarsNoteAndFindBarButNoInnerFillers) {
    dir.write(u"logs/a.log"_qs, "abc\r\n");
    Form1& f = shown(dir.file(u"logs"_qs));
    f.File1.userDoubleClick(0);
    auto* text = main->findChild<qt::TextView*>(u"RichTB"_qs);
    QAccessibleInterface* area = QAccessible::queryAccessibleInterface(text);
    ASSERT_NE(area, nullptr);
    // Everything under the text area by role and name; each child names the interface that lists
    // it as its parent, so the tree reads the same up and down.
    auto under = [&] {
        std::vector<std::pair<QAccessible::Role, QString>> out;
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* a) {
            for (int i = 0; i < a->childCount(); ++i) {
                QAccessibleInterface* c = a->child(i);
                EXPECT_EQ(c->parent(), a);
                EXPECT_EQ(a->indexOfChild(c), i);
                out.emplace_back(c->role(), c->text(QAccessible::Name));
                walk(c);
            }
        };
        walk(area);
        return out;
    };
    using Row = std::pair<QAccessible::Role, QString>;
    // Qt's viewport and the holders of the scroll bars would read as unnamed fillers.
    auto fillers = [](const std::vector<Row>& rows) {
        return std::count_if(rows.begin(), rows.end(), [](const Row& r) {
            return r.first == QAccessible::Client && r.second.isEmpty();
        });
    };
    const auto closed = under();
    EXPECT_EQ(fillers(closed), 0);
    for (const Row& bar : {Row(QAccessible::ScrollBar, u"テキストの縦スクロール"_qs),
                           Row(QAccessible::ScrollBar, u"テキストの横スクロール"_qs)})
        EXPECT_EQ(std::count(closed.begin(), closed.end(), bar), 1) << bar.second.toStdString();

    text->setFocus();
    QTest::keyClicks(text, u"/"_qs);  // the find bar, open over the text
    const auto open = under();
    EXPECT_EQ(fillers(open), 0);
    for (const Row& field :
         {Row(QAccessible::EditableText, u"検索する文字列"_qs),
          Row(QAccessible::CheckBox, u"大文字と小文字を区別"_qs),
          Row(QAccessible::StaticText, u"検索結果"_qs), Row(QAccessible::Button, u"閉じる"_qs)})
        EXPECT_NE(std::find(open.begin(), open.end(), field), open.end())
            << field.second.toStdString();
}

// While the about window holds the program, everything of the main window reads as insensitive,
// the text area's own scroll bars and its find bar too, and comes back after.
TEST_F(AccessibilityTest, TheTextAreasBarsAndFindBarGoInsensitiveWithTheirWindow) {
    dir.write(u"logs/a.log"_qs, "abc");
    Form1& f = shown(dir.file(u"logs"_qs));
    f.File1.userDoubleClick(0);
    auto* text = widget<qt::TextView>(u"RichTB"_qs);
    text->setFocus();
    key(Qt::Key_F, Qt::ControlModifier);
    auto parts = [&] {
        std::vector<QAccessibleInterface*> out;
        for (QWidget* w :
             {static_cast<QWidget*>(text->horizontalScrollBar()),
              static_cast<QWidget*>(text->verticalScrollBar()), widget(u"FindField"_qs),
              widget(u"FindCase"_qs), widget(u"FindClose"_qs)})
            out.push_back(w ? QAccessible::queryAccessibleInterface(w) : nullptr);
        return out;
    };
    for (QAccessibleInterface* a : parts()) {
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->state().disabled) << a->text(QAccessible::Name).toStdString();
    }
    const QPalette before = widget(u"FindField"_qs)->palette();
    f.Command5.userClick();
    for (QAccessibleInterface* a : parts())
        EXPECT_TRUE(a->state().disabled) << a->text(QAccessible::Name).toStdString();
    // Drawn as before.
    const QPalette held = widget(u"FindField"_qs)->palette();
    for (auto role : {QPalette::Base, QPalette::Text, QPalette::Window, QPalette::WindowText})
        EXPECT_EQ(held.color(QPalette::Disabled, role), before.color(QPalette::Active, role));
    program->find(u"Form2"_qs)->close();
    for (QAccessibleInterface* a : parts())
        EXPECT_FALSE(a->state().disabled) << a->text(QAccessible::Name).toStdString();
}

// The pop-up's toggles are told as checkable, checked or not; the other items as plain ones.
TEST_F(AccessibilityTest, ThePopUpsTogglesAreCheckable) {
    dir.write(u"logs/a.log"_qs, "abc");
    Form1& f = shown(dir.file(u"logs"_qs));
    f.File1.userDoubleClick(0);
    f.mnuMouse_Return.setChecked(true);
    QTest::mousePress(widget<qt::TextView>(u"RichTB"_qs)->viewport(), Qt::RightButton, {},
                      QPoint(20, 20));
    QMenu* menu = main->openMenu();
    ASSERT_NE(menu, nullptr);
    QAccessibleInterface* pop = QAccessible::queryAccessibleInterface(menu);
    ASSERT_NE(pop, nullptr);
    std::map<QString, QAccessible::State> items;
    for (int i = 0; i < pop->childCount(); ++i)
        if (QAccessibleInterface* c = pop->child(i)) items[c->text(QAccessible::Name)] = c->state();
    struct Case {
        QString item;
        bool checkable, checked;
    };
    const Case cases[] = {
        {u"強制改行"_qs, true, true},        {u"クリックモード"_qs, true, false},
        {u"全ファイル表示"_qs, true, false}, {u"時計ストップ"_qs, true, false},
        {u"コピー"_qs, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        ASSERT_EQ(items.count(c.item), 1u);
        EXPECT_EQ(bool(items[c.item].checkable), c.checkable);
        EXPECT_EQ(bool(items[c.item].checked), c.checked);
    }
    menu->close();
}

// Left moves a sideways bar towards its minimum and Right towards its maximum, as its arrows do.
TEST_F(AccessibilityTest, LeftAndRightMoveTheSidewaysBarsTheirWay) {
    Form1& f = shown();
    struct Case {
        const char* bar;
        Qt::Key key;
        int step;
    };
    const Case cases[] = {
        {"HScroll2", Qt::Key_Right, 100},
        {"HScroll2", Qt::Key_Left, -100},
        {"HScroll1", Qt::Key_Right, 100},
        {"HScroll1", Qt::Key_Left, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bar) + (c.key == Qt::Key_Left ? " Left" : " Right"));
        auto* w = main->findChild<QWidget*>(QString::fromLatin1(c.bar));
        ASSERT_NE(w, nullptr);
        w->setFocus();
        tk::ScrollBar& model = c.bar == std::string("HScroll2") ? f.HScroll2 : f.HScroll1;
        if (c.key == Qt::Key_Left) key(Qt::Key_Right);  // off the minimum first
        const int before = model.value();
        key(c.key);
        EXPECT_EQ(model.value(), before + c.step);
    }
}

}  // namespace
}  // namespace pelora::test
