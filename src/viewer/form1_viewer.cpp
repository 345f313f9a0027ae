// File loading, display settings and the pop-up menu over the text area.
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "shell/form1.h"
#include "shell/program.h"
#include "viewer/follow.h"

namespace pelora {

void Form1::Command2_Click() { program_.module().OpenSelectedFile(); }

void Form1::Op_Fon_Click(int index) {
    static constexpr int kSizes[] = {10, 11, 12};
    if (index < 0 || index > 2) return;
    RichTB.setFontSize(kSizes[index]);
    program_.module().ReloadFile();
}

void Form1::mnuMouse_Return_Click() {
    if (!mnuMouse_Return.checked()) {
        mnuMouse_Return.setChecked(true);
        RichTB.setRightMargin(10005.2);
        setCaption(captionFor(tk::WindowState::Normal, true));
    } else {
        mnuMouse_Return.setChecked(false);
        RichTB.setRightMargin(40320);
        setCaption(captionFor(tk::WindowState::Normal, false));
    }
}

void Form1::RichTB_MouseDown(int button, int, float, float) {
    // Flag 2: the right button can choose the items too.
    if (button == static_cast<int>(tk::MouseButton::Right)) popupMenu(mnuMouse, 2);
}

void Form1::La5_Load_MouseDown(int button, int, float, float) {
    ViewerModule& m = program_.module();
    if (button != static_cast<int>(tk::MouseButton::Right) || !m.FileText.model()) return;
    // "自動判別", then each encoding by its own name.
    std::vector<std::optional<text::Choice>> offered{std::nullopt};
    for (const text::Choice c : text::kChoices) offered.push_back(c);
    if (mnuEncoding.empty()) {
        mnuEncoding.push_back(std::make_unique<tk::Menu>(
            *this, tk::MenuDesign{
                       .name = u"mnuEncoding"_s, .caption = u"文字コード"_s, .visible = false}));
        for (const std::optional<text::Choice>& choice : offered) {
            const QString caption = choice ? text::choiceName(*choice) : u"自動判別"_s;
            auto item = std::make_unique<tk::Menu>(
                *this, tk::MenuDesign{.name = u"mnuEncoding_"_s + caption,
                                      .caption = caption,
                                      .parent = mnuEncoding.front().get()});
            item->Click = [this, choice] { program_.module().ReadShownFileAs(choice); };
            mnuEncoding.push_back(std::move(item));
        }
    }
    for (std::size_t i = 0; i < offered.size(); ++i)
        mnuEncoding[i + 1]->setChecked(offered[i] == m.ChosenEncoding);
    popupMenu(*mnuEncoding.front(), 2);
}

void Form1::mnuMouse_Click() {
    if (showsTextFilesOnly()) {
        mnuMouse_AllFile.setChecked(false);
        mnuMouse_AllFile.setCaption(QStringLiteral("全ファイル表示"));
    } else {
        mnuMouse_AllFile.setChecked(true);
        mnuMouse_AllFile.setCaption(QStringLiteral("全ファイル表示中"));
    }
    mnuMouse_Copy.setEnabled(RichTB.selLength() != 0);
}

void Form1::RichTB_KeyDown(int& keyCode, int shift) {
    // F, as in a pager (with or without Shift), or Ctrl+Shift+F: following on or off.
    constexpr int kKeyF = 0x46;
    if (keyCode == kKeyF && (shift == 0 || shift == 1 || shift == 3)) {
        keyCode = 0;
        program_.follow().toggle();
    }
    // Ctrl+C copies as the pop-up's copy does, when that item would be enabled.
    constexpr int kKeyC = 0x43;
    if (keyCode == kKeyC && shift == 2 && RichTB.selLength() != 0) {
        keyCode = 0;
        mnuMouse_Copy_Click();
    }
}

void Form1::mnuMouse_Copy_Click() {
    // A selection too large to copy leaves the clipboard as it was, with a beep. Asked before
    // the text is made: under a memory cgroup, running out means the OOM killer, not bad_alloc.
    if (!program_.clipboard().roomFor(RichTB.selLength())) {
        program_.beeper().beep();
        return;
    }
    try {
        program_.clipboard().setText(RichTB.selText());
    } catch (const std::bad_alloc&) {
        program_.beeper().beep();
    }
}

}  // namespace pelora
