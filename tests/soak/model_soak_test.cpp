// Twenty thousand random actions of a person on the whole program, over files that other
// programs change meanwhile; every invariant is checked after every action.
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QSet>
#include <iostream>

#include "dialogs/form2.h"
#include "dialogs/form3.h"
#include "soak_support.h"
#include "window_observer_base.h"

namespace pelora::test::soak {
namespace {

// Counts the pop-up menus the main window opens.
class PopupWatcher final : public IgnoringWindowObserver {
  public:
    // The tests compare this count before and after a press to learn whether the pop-up came up,
    // so it must not be reset between actions.
    int popups = 0;
    void popupMenu(tk::Window&, tk::Menu&, int) override { ++popups; }
};

class ModelSoak : public SoakProgramTest {};

// Tries to open the path as a folder, which tells whether this process may list it now. Links are
// followed, so a link to a folder counts as one. A file, an empty path, a missing path or a folder
// without read permission gives false.
bool readableFolder(const QString& path) {
    const int fd =
        ::open(platform::encodeFileName(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Builds a table of weighted actions, lets Runner draw from it, then leaves the program by one of
// three exits. An action reads what it needs first, acts, then reports into p. The lambdas hold f
// by reference, so the main window has to outlive the run; this is why the exit is kept out of the
// table.
TEST_F(ModelSoak, TwentyThousandRandomActionsKeepEveryInvariant) {
    Form1& f = startIn(tree.root() + u"/logs"_qs);
    PopupWatcher popups;
    f.setObserver(&popups);
    World w = world();
    Runner r(w, seedOr(20240105));
    // Taken with the program up and compared again after it has ended, so a descriptor opened
    // during the run and kept open shows up in the last check.
    const int baseline = openDescriptors();

    auto normal = [&] { return mainWindowNormal(*program); };
    auto aboutOpen = [&] { return soak::aboutOpen(*program); };
    // Now and then an index beside the list, which the lists must ignore.
    auto index = [&](qsizetype n) { return r.uniform(-1, static_cast<int>(n)); };
    auto button = [&] {
        // Right stands twice among the four, so about half of the presses use the button that the
        // lists, the size label and the text area react to.
        static const tk::MouseButton b[] = {tk::MouseButton::Left, tk::MouseButton::Right,
                                            tk::MouseButton::Right, tk::MouseButton::Middle};
        return b[r.uniform(0, 3)];
    };
    // The pop-up's items a person can choose; exit only while it must be refused.
    auto menuItems = [&] {
        std::vector<tk::Menu*> items;
        // Lists an item before the items below it. It is a std::function rather than auto because
        // the lambda calls itself.
        std::function<void(tk::Menu&)> walk = [&](tk::Menu& m) {
            for (tk::Menu* i : m.items()) {
                // Choosing exit with the about window closed would end the program in the middle
                // of the run, and later actions would use a window that is gone.
                if (i == &f.mnuMouse_Command_End && !aboutOpen()) continue;
                items.push_back(i);  // separators and the sub-menu too: choosing them does nothing
                walk(*i);
            }
        };
        walk(f.mnuMouse);
        return items;
    };
    auto selectionCheck = [&](bool live, int i, Problems& p) {
        // The index runs from -1 to the count, so both ends lie outside the list: with 5 files, -1
        // and 5 select nothing and there is no selection to check.
        if (live && i >= 0 && i < f.File1.listCount()) checkSelection(w, p);
    };
    std::vector<Action> actions = {
        {"pick a drive", 4, On::Form1, normal,
         [&](Problems& p) {
             // Whether the control takes input is read before acting, here and in the other
             // actions, because the action itself can change the answer.
             const bool live = f.Drive1.takesInput();
             const int i = index(f.Drive1.drives().size());
             // For an index beside the list, value gives an empty string, and the checks below are
             // then skipped.
             const QString target = f.Drive1.drives().value(i);
             // A copy from before the pick; a drive that is not ready must leave the folder list
             // here or, if this folder has gone, on the same drive.
             const QString folder = f.Dir1.path();
             const size_t shown = messages.shown.size();
             f.Drive1.userPick(i);
             if (!live || target.isEmpty()) return;
             if (target == tree.missing()) {
                 expect(p, messages.shown.size() > shown,
                        "no message for the drive that is not ready");
                 // Putting the drive list back may move the folder list to the folder the bare
                 // drive stands for, when the one it showed is gone.
                 expect(p,
                        f.Dir1.path() == folder ||
                            (!readableFolder(folder) &&
                             watched->driveOf(f.Dir1.path()) == watched->driveOf(folder)),
                        "the folder list moved off its drive");
             } else {
                 expect(p, messages.shown.size() == shown,
                        "'not ready' for the ready drive " + target.toStdString());
                 // Asks for the drive alone, since the pick does not promise a certain folder on
                 // it.
                 expect(p, watched->driveOf(f.Dir1.path()) == target,
                        "the folder list is not on the drive picked");
             }
         }},
        {"open the drive list", 1, On::Form1, normal, [&](Problems&) { f.Drive1.userRefresh(); }},
        {"select a folder", 2, On::Form1, normal,
         [&](Problems&) { f.Dir1.userSelect(index(f.Dir1.entries().size())); }},
        {"open a folder", 8, On::Form1, normal,
         [&](Problems& p) {
             const bool live = f.Dir1.takesInput();
             const int i = index(f.Dir1.entries().size());
             // The path is copied out before the open, because opening a folder can refill the
             // entries it comes from.
             const QString target = i >= 0 && i < static_cast<int>(f.Dir1.entries().size())
                                        ? f.Dir1.entries()[static_cast<size_t>(i)].path
                                        : QString();
             // Asked before the open. A folder that cannot be read makes no promise about where
             // the list ends up, so that case goes without a check here.
             const bool readable = !target.isEmpty() && readableFolder(target);
             f.Dir1.userOpen(i);
             if (live && readable)
                 expect(p, f.Dir1.path() == target,
                        "the folder list did not open " + target.toStdString());
         }},
        {"press on the folders", 1, On::Form1, normal,
         [&](Problems& p) {
             const bool live = f.Dir1.takesInput();
             const tk::MouseButton b = button();
             f.Dir1.userMouseDown(b);
             // A right press must bring the scroll value, and by the invariant the list's width
             // too, to 3045, whatever it was before.
             if (live && b == tk::MouseButton::Right)
                 expect(p, f.HScroll2.value() == 3045, "a right press left Dir1 wide");
         }},
        {"click a file", 10, On::Form1, normal,
         [&](Problems& p) {
             const bool live = f.File1.takesInput();
             const int i = index(f.File1.listCount());
             const int reads = watched->reads;
             // Both switches are read before the click, since the open itself sets 12 points. With
             // click mode off 0 reads are due; with it on, 1 read at 12 points and 2 at 10 or 11.
             const bool opens = f.mnuMouse_OneClick.checked(), twelve = f.Op_Fon(2).value();
             f.File1.userSelect(i);
             selectionCheck(live, i, p);
             if (live && i >= 0 && i < f.File1.listCount())
                 expect(p,
                        watched->reads - reads == (!opens   ? 0
                                                   : twelve ? 1
                                                            : 2),
                        std::to_string(watched->reads - reads) + " reads for one click");
         }},
        {"double-click a file", 6, On::Form1, normal,
         [&](Problems& p) {
             const bool live = f.File1.takesInput();
             const int i = index(f.File1.listCount());
             const int reads = watched->reads;
             const bool twelve = f.Op_Fon(2).value();
             f.File1.userDoubleClick(i);
             selectionCheck(live, i, p);
             // One open, by the Click in click mode, else by the double click; choosing 12 points
             // first reads once more.
             if (live && i >= 0 && i < f.File1.listCount())
                 expect(p, watched->reads - reads == (twelve ? 1 : 2),
                        std::to_string(watched->reads - reads) + " reads for one double click");
         }},
        {"second press of a double click", 2, On::Form1, normal,
         [&](Problems& p) {
             const bool live = f.File1.takesInput();
             const int i = index(f.File1.listCount());
             // Kept from before the press, because afterwards listIndex may already be the new
             // entry and the comparison would say nothing.
             const int selected = f.File1.listIndex();
             f.File1.userDoubleClickSecondPress(i);
             // Its first press selected the entry already; only a different one is selected anew.
             selectionCheck(live && i != selected, i, p);
         }},
        {"press on the files", 1, On::Form1, normal,
         [&](Problems& p) {
             const bool live = f.File1.takesInput();
             const int selected = f.File1.listIndex();
             const tk::MouseButton b = button();
             f.File1.userMouseDown(b);
             if (live && b == tk::MouseButton::Right)
                 expect(p, f.HScroll1.value() == 30, "a right press left the list slid");
             // Holds for every button and also when the list takes no input, so it stands outside
             // the live test.
             expect(p, f.File1.listIndex() == selected, "a press on the list moved its selection");
         }},
        {"press on the size label", 2, On::Form1, normal,
         [&](Problems& p) {
             const bool live = f.La4_Saizu.takesInput();
             // The label is a toggle, so the check needs the earlier mode: from time stamp back to
             // size the caption must be the size name, and the reverse.
             const bool stamp = f.ShowTimestamp;
             const tk::MouseButton b = button();
             f.La4_Saizu.userMouseDown(b);
             if (!live) return;
             if (b != tk::MouseButton::Right)
                 expect(p, f.ShowTimestamp == stamp, "a left press switched the size label");
             else
                 expect(p,
                        f.ShowTimestamp != stamp &&
                            f.La4_Saizu.caption() ==
                                (stamp ? u"ファイルサイズ"_qs : u"タイムスタンプ"_qs),
                        "a right press did not switch the size label");
         }},
        {"select text", 4, On::Form1, normal,
         [&](Problems&) {
             // The cap keeps n + 3 inside an int even for a huge text.
             const auto n = static_cast<int>(std::min<qsizetype>(f.RichTB.text().size(), 1 << 30));
             // Start and length reach three beyond either end, and the length may be negative, so
             // the text area has to cope with ranges it cannot hold. About half of the lengths
             // stay at 40 or less.
             f.RichTB.userSelect(r.uniform(-3, n + 3), r.uniform(-3, r.chance(0.5) ? 40 : n + 3));
         }},
        {"right press on the text and choose", 8, On::Form1, normal,
         [&](Problems& p) {
             const bool live = f.RichTB.takesInput();
             // The pop-up gives no return value here, so a rise in the observer's count is what
             // shows that this press opened it.
             const int opened = popups.popups;
             const tk::MouseButton b = button();
             f.RichTB.userMouseDown(b);
             const bool popped = popups.popups > opened;
             expect(p, popped == (live && b == tk::MouseButton::Right),
                    "the pop-up opened on the wrong press");
             // The two checks below look at the items as they stand on opening, before a choice
             // can change the modes they show.
             if (popped) {
                 const bool all = !f.showsTextFilesOnly();
                 expect(p,
                        f.mnuMouse_AllFile.checked() == all &&
                            f.mnuMouse_AllFile.caption() ==
                                (all ? u"全ファイル表示中"_qs : u"全ファイル表示"_qs),
                        "the pop-up's all-files item does not show the mode");
                 expect(p, f.mnuMouse_Copy.enabled() == (f.RichTB.selLength() != 0),
                        "the pop-up's copy item does not follow the selection");
             }
             // While the about window is open no pop-up comes, and choosing must change nothing.
             if ((popped || aboutOpen()) && r.uniform(0, 7) != 0) {
                 // Reached about seven times in eight; the other time the pop-up is left without a
                 // choice. The list is collected afresh because the exit item belongs in it only
                 // while the about window is open.
                 const auto items = menuItems();
                 items[static_cast<size_t>(r.uniform(0, static_cast<int>(items.size()) - 1))]
                     ->userPick();
             }
         }},
        {"copy a selection", 3, On::Form1, normal,
         [&](Problems& p) {
             const auto n = static_cast<int>(std::min<qsizetype>(f.RichTB.text().size(), 1 << 30));
             // Start and length stay at 0 or above here, unlike in the plain selection action, so
             // that a selection worth copying is likely. A length of 0 still occurs.
             f.RichTB.userSelect(r.uniform(0, n), r.uniform(0, 60));
             const int opened = popups.popups;
             const qsizetype clips = clipboard.texts.size();
             f.RichTB.userMouseDown(tk::MouseButton::Right);
             if (popups.popups == opened) return;
             // Taken before the pick, like the number of clips, so the check compares the
             // clipboard with what was selected at the time of the choice.
             const QString selection = f.RichTB.selText();
             f.mnuMouse_Copy.userPick();
             expectCopied(p, clipboard, clips, selection);
         }},
        {"move a scroll bar", 5, On::Form1, normal,
         [&](Problems& p) {
             // VScroll1 stands twice, so about half of the moves go to the bar that is tied to the
             // file list.
             tk::ScrollBar* bars[] = {&f.VScroll1, &f.VScroll1, &f.HScroll1, &f.HScroll2};
             tk::ScrollBar& bar = *bars[r.uniform(0, 3)];
             const bool live = bar.takesInput();
             // Aims up to 100 beyond either end. On a bar from 0 to 13 a move to 80 must stop at
             // 13 and one to -40 at 0.
             const int v = r.uniform(bar.min() - 100, bar.max() + 100);
             bar.userScroll(v);
             if (live)
                 expect(p, bar.value() == std::clamp(v, bar.min(), bar.max()),
                        "the scroll bar is not where it was moved");
         }},
        {"focus a control", 4, On::Form1, normal,
         [&](Problems& p) {
             // Takes the controls that have a tab index of 0 or more. VScroll1 is then added six
             // times because Time2 must run exactly while that bar has the focus, which one entry
             // among many would seldom try.
             std::vector<tk::Control*> focusable;
             for (tk::Control* c : f.controls())
                 if (c->tabIndex() >= 0) focusable.push_back(c);
             for (int i = 0; i < 6; ++i) focusable.push_back(&f.VScroll1);  // the one that matters
             tk::Control& c = *focusable[static_cast<size_t>(
                 r.uniform(0, static_cast<int>(focusable.size()) - 1))];
             // Asked before userFocus. A control that refuses the focus is still tried, and then
             // the invariants are the check.
             const bool take = c.takesInput() && c.canTakeFocus();
             c.userFocus();
             if (take)
                 expect(p, f.focused() == &c,
                        "the focus did not move to " + c.name().toStdString());
         }},
        {"click 開く", 5, On::Form1, normal,
         [&](Problems& p) {
             const bool live = f.Command2.takesInput();
             // An open switches to 12 points and that switch reads once by itself, so 2 reads are
             // due from 10 or 11 points and 1 from 12.
             const bool twelve = f.Op_Fon(2).value();
             const int reads = watched->reads;
             f.Command2.userClick();
             if (!live) return;
             expect(p, f.Op_Fon(2).value(), "the open did not select 12 points");
             expect(p, watched->reads - reads == (twelve ? 1 : 2),
                    std::to_string(watched->reads - reads) + " reads for one open");
         }},
        {"drop a file or folder", 3, On::Form1, normal,
         [&](Problems& p) {
             // A file of the folder shown, a folder of the folder list, or a name not there.
             auto in = [](const QString& folder, const QString& name) {
                 return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
             };
             QString target;
             switch (r.uniform(0, 2)) {
                 case 0:
                     // An index beside the list gives an empty name, and the target is then the
                     // folder itself with a slash at its end. The folder branch below handles it.
                     target =
                         in(f.File1.path(), f.File1.entries().value(index(f.File1.listCount())));
                     break;
                 case 1: {
                     const int i = index(f.Dir1.entries().size());
                     // An index beside the list falls back to the folder already shown, so
                     // dropping the current folder is tried too.
                     target = i >= 0 && i < static_cast<int>(f.Dir1.entries().size())
                                  ? f.Dir1.entries()[static_cast<size_t>(i)].path
                                  : f.Dir1.path();
                     break;
                 }
                 default:
                     target = in(f.Dir1.path(), u"not-there.log"_qs);
                     break;
             }
             const bool live = f.enabled();
             // Settled before the drop, since it decides which outcome is due. A missing name, or
             // a folder that cannot be opened, counts as a file here: it must become CurrentPath
             // and be read, though the read fails.
             const bool folder = readableFolder(target);
             const bool twelve = f.Op_Fon(2).value();
             const int reads = watched->reads;
             f.userDropFile(target);
             if (!live) return;
             // Takes off the trailing slash that an empty name leaves: "/x/logs/" becomes
             // "/x/logs", the form in which the program holds its paths.
             const QString clean = QDir::cleanPath(target);
             if (folder) {
                 expect(p, f.Dir1.path() == clean,
                        "a dropped folder is not shown: " + clean.toStdString());
                 expect(p, watched->reads == reads, "a dropped folder was read");
             } else {
                 expect(p, program->module().CurrentPath == clean,
                        "a dropped file is not the one selected: " + clean.toStdString());
                 expect(p, watched->reads - reads == (twelve ? 1 : 2),
                        std::to_string(watched->reads - reads) + " reads for one dropped file");
             }
         }},
        {"click (*.*)", 3, On::Form1, normal,
         [&](Problems& p) {
             const bool live = f.Command3.takesInput();
             // The colour is where the filter mode is kept, so a changed colour means a changed
             // mode. The pattern and captions that go with it are left to checkInvariants.
             const tk::Color colour = f.La7_zen.backColor();
             f.Command3.userClick();
             if (live) expect(p, f.La7_zen.backColor() != colour, "the filter did not switch");
         }},
        {"click ヘルプ", 2, On::Form1, normal,
         [&](Problems& p) {
             const bool live = f.Command4.takesInput();
             f.Command4.userClick();
             if (live)
                 expect(p, program->form3IfLoaded() && program->form3IfLoaded()->visible(),
                        "no help window");
         }},
        {"click バージョン情報", 2, On::Form1, normal,
         [&](Problems& p) {
             const bool live = f.Command5.takesInput();
             f.Command5.userClick();
             if (live) expect(p, aboutOpen(), "no about window");
         }},
        {"choose a font size", 4, On::Form1, normal,
         [&](Problems& p) {
             const int i = r.uniform(0, 2);
             const bool live = f.Op_Fon(i).takesInput();
             const bool chosen = f.Op_Fon(i).value();
             const int reads = watched->reads;
             f.Op_Fon(i).userClick();
             if (!live) return;
             // The options are numbered 0 to 2 and stand for 10, 11 and 12 points.
             expect(p, f.RichTB.fontSize() == 10 + i, "the size did not change");
             // Choosing the size already set must not read the file again; another size reads it
             // once.
             expect(p, watched->reads - reads == (chosen ? 0 : 1),
                    "a size choice read " + std::to_string(watched->reads - reads) + " times");
         }},
        {"minimise", 2, On::Form1, normal,
         [&](Problems& p) {
             // The guard looks at the window's state and not at whether it is enabled, so this
             // also runs under the about window, where the minimise has to be refused.
             const bool live = f.enabled();
             f.userMinimize();
             if (live)
                 expect(p, f.windowState() == tk::WindowState::Minimized,
                        "the window did not minimise");
         }},
        {"restore", 3, On::Form1, always,
         [&](Problems& p) {
             // Has no guard, so restoring a window that is already normal is tried as well and
             // must leave it normal.
             f.userRestore();
             expect(p, f.windowState() == tk::WindowState::Normal, "the window did not restore");
         }},
        {"try to exit while the about window is open", 2, On::Form1, aboutOpen,
         [&](Problems&) {
             // Nothing is checked here because Runner::step does it: for an action on Form1 with
             // the about window open, it compares the whole described state before and after, and
             // each of these four must leave it as it was.
             switch (r.uniform(0, 3)) {
                 case 0:
                     f.Command1.userClick();
                     break;
                 case 1:
                     f.userClose();
                     break;
                 case 2:
                     f.mnuMouse_Command_End.userPick();
                     break;
                 default:
                     f.mnuMouse_Command_Small.userPick();
                     break;
             }
         }},
        {"OK on the about window", 10, On::Form2, aboutOpen,
         [&](Problems& p) {
             // The guard aboutOpen makes the pointer valid for this call. It must be asked for
             // again afterwards, as the window goes with the click.
             program->form2IfLoaded()->Command1.userClick();
             expect(p, !aboutOpen(), "the about window stayed open");
         }},
        {"close box of the about window", 1, On::Form2, aboutOpen,
         [&](Problems& p) {
             program->form2IfLoaded()->userClose();  // it has none: nothing happens
             expect(p, aboutOpen(), "the about window closed without its OK button");
         }},
        {"close the help window", 2, On::Form3,
         [&] {
             return normal() && program->form3IfLoaded() && program->form3IfLoaded()->visible();
         },
         [&](Problems& p) {
             Form3& help = *program->form3IfLoaded();
             // Read before the close, because help refers to a window that is gone afterwards. The
             // check below asks the program again for the same reason.
             const bool live = help.enabled();
             if (r.chance(0.5))
                 help.Command1.userClick();
             else
                 help.userClose();
             if (live) expect(p, !program->form3IfLoaded(), "the help window stayed");
         }},
        {"time passes", 6, On::Time, always,
         [&](Problems&) {
             // The clock moves before the scheduler, so a timer that fires during the advance
             // reads the time at the end of the step. Both move by the same amount, or the shown
             // time and the timers would drift apart.
             const int ms = r.uniform(1, 2000);
             clock.at = clock.at.addMSecs(ms);
             scheduler.advance(ms);
         }},
    };

    // How widely the run went, for the summary.
    QSet<QString> folders;
    int withAbout = 0, minimised = 0, allFiles = 0;
    // Passed to the runner as its extra check, so it runs once after every action. It adds no
    // problems and stops early if the program has ended, because f would then be gone.
    auto tally = [&](Problems&) {
        if (program->ended()) return;
        folders.insert(f.Dir1.path());
        withAbout += aboutOpen() ? 1 : 0;
        minimised += normal() ? 0 : 1;
        allFiles += !f.showsTextFilesOnly() ? 1 : 0;
    };
    const int count = countOr(20000);
    // The run stops at the first action with a problem, and the seed printed here brings the same
    // sequence back.
    ASSERT_TRUE(r.run(actions, count, tally)) << "reproduce with PELORA_SOAK_SEED=" << r.seed();

    // Back to where a person can exit, then out by the button, the menu or the close box.
    ASSERT_TRUE(backToWhereAPersonCanExit(r, actions, {}));
    // The last field, true, marks an action that ends the program. Without it step would run
    // checkInvariants, which reports an ended program as a problem.
    Action exit{"exit",
                1,
                On::Form1,
                always,
                [&](Problems& p) {
                    switch (r.uniform(0, 2)) {
                        case 0:
                            f.Command1.userClick();
                            break;
                        case 1:
                            // Opens the pop-up first, as a person has to before choosing its exit
                            // item.
                            f.RichTB.userMouseDown(tk::MouseButton::Right);
                            f.mnuMouse_Command_End.userPick();
                            break;
                        default:
                            f.userClose();
                            break;
                    }
                    expect(p, program->ended() && program->windows().empty(),
                           "the program did not end");
                },
                true};
    ASSERT_TRUE(r.step(exit, {}));
    EXPECT_EQ(openDescriptors(), baseline);

    // A run that never got to something it claims to try proves nothing about it.
    for (const Action& a : actions) EXPECT_GT(r.ran().count(a.name), 0u) << "never ran: " << a.name;
    // The lower bounds from here on suit a long run. With PELORA_SOAK_ACTIONS set to a handful,
    // some of them fail although no action went wrong.
    EXPECT_GT(r.mutations(), 0);
    // The difference is the number of reads that succeeded; the next line asks for failed ones
    // too, so both outcomes are known to have been tried.
    EXPECT_GT(watched->reads - watched->failedReads, 0) << "no file was ever shown";
    EXPECT_GT(watched->failedReads, 0) << "no read ever failed";
    // The folder shown at the start counts as one, so at least two others have to have been
    // visited.
    EXPECT_GT(folders.size(), 2) << "the folder list hardly moved";
    EXPECT_GT(popups.popups, 0);
    EXPECT_GT(messages.shown.size(), 0u) << "the drive that is not ready was never picked";
    EXPECT_GT(clipboard.texts.size(), 0u) << "nothing was ever copied";
    EXPECT_GT(withAbout, 0);
    EXPECT_GT(minimised, 0);
    EXPECT_GT(allFiles, 0);
    EXPECT_GT(iconvChecks().reads, 0) << "no text was compared with iconv";
    EXPECT_GT(iconvChecks().bytes, 0u);
    std::cout << "soak: " << r.done() << " actions from seed " << r.seed() << ", " << r.mutations()
              << " changes to the files, " << watched->reads << " reads (" << watched->failedReads
              << " failed), " << popups.popups << " pop-ups, " << messages.shown.size()
              << " messages, " << clipboard.texts.size() << " copies; " << folders.size()
              << " folders shown, " << withAbout << " actions with the about window open, "
              << minimised << " minimised, " << allFiles << " in the all-files mode; "
              << iconvChecks().reads << " texts (" << iconvChecks().bytes
              << " bytes) compared with iconv\n";
}

}  // namespace
}  // namespace pelora::test::soak
