// The module's selection and filter procedures.
#include <algorithm>

#include "list_scroll_range.h"
#include "platform/time/datetime.h"
#include "shell/form1.h"
#include "shell/program.h"
#include "shell/viewer_module.h"

namespace pelora {
namespace {

const QString kTextFilePattern = QStringLiteral("*.log;*.txt;*.lg;*.doc");

// Steps common to both selections: the path in the title, CurrentPath, "Open?".
void selectionSteps(Form1& f, ViewerModule& m, const QString& fullPath) {
    f.La1_Tai.setCaption(fullPath);
    m.CurrentPath = f.La1_Tai.caption();
    f.La5_Load.setBackColor(0xFFFFFF);
    f.La5_Load.setCaption(QStringLiteral("Open?"));
}

// The selected entry's full path. A separator is added only when the folder path does not
// already end in one.
QString selectedPath(const Form1& f, QChar separator) {
    const QString p = f.File1.path();
    if (!p.endsWith(separator)) return p + separator + f.File1.fileName();
    return p + f.File1.fileName();
}

// What the size label shows for a file that is gone since the list was read.
const QString kGone = QStringLiteral("見つかりません");

}  // namespace

void ViewerModule::SelectFileShowTimestamp() {
    Form1& f = program_.form1();
    selectionSteps(f, *this, selectedPath(f, program_.files().separator()));
    showTimestamp(f);
}

void ViewerModule::SelectFileShowSize() {
    Form1& f = program_.form1();
    selectionSteps(f, *this, selectedPath(f, program_.files().separator()));
    showSize(f);
}

void ViewerModule::SelectPath(const QString& fullPath) {
    Form1& f = program_.form1();
    selectionSteps(f, *this, fullPath);
    if (f.ShowTimestamp)
        showTimestamp(f);
    else
        showSize(f);
}

void ViewerModule::showTimestamp(Form1& f) {
    const auto when = program_.files().lastModified(CurrentPath);
    f.La4_Saizu.setCaption(when ? platform::defaultDateTimeText(*when) : kGone);
}

void ViewerModule::showSize(Form1& f) {
    const auto length = program_.files().fileLength(CurrentPath);
    f.La4_Saizu.setCaption(length ? QString::number(*length) + QStringLiteral(" ﾊﾞｲﾄ ") : kGone);
}

void ViewerModule::ToggleAllFilesMode() {
    Form1& f = program_.form1();
    if (f.showsTextFilesOnly()) {
        f.File1.setPattern(QStringLiteral("*.*"));
        f.File1.setHidden(true);
        f.File1.setSystem(true);
        f.La7_zen.setCaption(QStringLiteral("全ファイル表示中"));
        f.La7_zen.setBackColor(0xC0C0FF);
    } else {
        f.File1.setPattern(kTextFilePattern);
        f.File1.setHidden(false);
        f.File1.setSystem(false);
        f.La7_zen.setCaption(QStringLiteral("全ファイル表示"));
        f.La7_zen.setBackColor(0xFFFFFF);
    }
    FileCount = static_cast<std::int16_t>(std::min(f.File1.listCount(), 32767));
    browser::updateListScrollRange(f, FileCount);
}

}  // namespace pelora
