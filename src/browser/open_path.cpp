// Opening a file or folder named from outside the lists: the command line and a drop.
#include "open_path.h"

#include "shell/form1.h"
#include "shell/program.h"
#include "toolkit/errors.h"

namespace pelora::browser {
namespace {

// The file system's own test for an absolute path: Qt's also takes ":name" (its resources) for
// one. Not cleaned as text: "lnk/.." is where the system's walk through the link leads.
QString absolute(platform::FileSystem& files, const QString& path) {
    const QString p =
        files.isAbsolute(path) ? path : files.currentFolder() + files.separator() + path;
    return files.resolvePath(p);
}

}  // namespace

void openPath(Program& program, const QString& given) {
    if (given.isEmpty()) return;
    Form1& f = program.form1();
    platform::FileSystem& fs = program.files();
    const QString path = absolute(fs, given);
    const bool isFolder = fs.isReadableFolder(path);
    const QString folder = isFolder ? path : fs.folderOf(path);

    if (fs.isReadableFolder(folder)) {
        const QString before = f.Dir1.path();
        // A drive's root set as Path stands for the folder last shown on that drive, so the
        // folder becomes that first; the drive list's change then moves the folder list there.
        fs.setCurrentFolderOf(fs.driveOf(folder), folder);
        f.Drive1.setDrive(folder);
        try {
            f.Dir1.setPath(folder);
        } catch (const tk::RuntimeError&) {
            // Gone since it was looked at: the lists stay where the drive put them.
        }
        if (f.Dir1.path() == before && f.File1.path() == folder) {
            // Shown already, perhaps long ago: read it again as a move there would, so a file
            // made since is listed (and not taken for one the filter hides).
            f.File1.refresh();
            f.Dir1_Change();
        }
    }
    if (isFolder) return;

    const QString name = path.mid(folder.size() + (folder.endsWith(fs.separator()) ? 0 : 1));
    const bool listed = f.File1.path() == folder;
    auto indexOf = [&] { return listed ? static_cast<int>(f.File1.entries().indexOf(name)) : -1; };
    int index = indexOf();
    // A file the text filter hides: all files, as the (*.*) button shows them.
    if (index < 0 && listed && f.showsTextFilesOnly() && fs.fileLength(path)) {
        f.Command3_Click();
        index = indexOf();
    }
    bool opened = false;
    if (index >= 0) {
        // Selecting raises the list's Click; the entry already selected is clicked again.
        if (index == f.File1.listIndex())
            f.File1_Click();
        else
            f.File1.setListIndex(index);
        // In click mode that Click has opened the file already.
        opened = f.mnuMouse_OneClick.checked();
    } else {
        // Missing, or in a folder that cannot be listed: shown and opened as a file that has
        // vanished since it was selected would be.
        program.module().SelectPath(path);
    }
    if (!opened) f.Command2_Click();
}

}  // namespace pelora::browser
