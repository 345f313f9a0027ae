/*
 * Fills a drive list, a folder list and a file list from the application's file system and keeps
 * each one's position and selection. Setters that can fail read the file system before they touch
 * a member, then notify and run the handler, so a throw from the read leaves the old list in
 * place. Input goes through the application's dispatch, and selecting, opening or clicking counts
 * only while the control takes input. The lists don't refer to each other: passing a new drive or
 * folder on is left to handlers such as Change.
 */
#include "lists.h"

#include "application.h"
#include "errors.h"
#include "window.h"

namespace pelora::tk {
namespace {

platform::FileSystem& fs(const Control& c) { return c.window().app().files(); }

// A relative path is taken from the current folder: with "/home/a" current and "/" as separator,
// "docs" becomes "/home/a/docs" before it is cleaned.
QString cleanFolder(platform::FileSystem& files, const QString& path) {
    QString p = path;
    if (!files.isAbsolute(p)) p = files.currentFolder() + files.separator() + p;
    return files.cleanPath(p);
}

}  // namespace

DriveList::DriveList(Window& w, Design d) : Control(w, ControlKind::DriveList, std::move(d)) {
    for (const auto& d : fs(*this).drives()) add(d);
    // Set directly, so construction raises no Change. A current drive that is not among the drives
    // read leaves listIndex() at -1.
    drive_ = fs(*this).currentDrive();
}

// Both lists grow together because shown_ is matched to drives_ by index.
void DriveList::add(const platform::Drive& d) {
    drives_ << d.root;
    shown_ << (d.shown.isEmpty() ? d.root : d.shown);
}

void DriveList::setDrive(const QString& path) {
    const QString root = fs(*this).driveOf(path);
    // An unlisted root is added without a label, so listIndex() can find it once it is selected.
    if (!drives_.contains(root)) add(platform::Drive{root, {}});
    if (assign(drive_, root, Prop::Drive) && Change) Change();
}

void DriveList::userRefresh() {
    window().app().dispatch([this] {
        QStringList now;
        QStringList shown;
        for (const auto& d : fs(*this).drives()) {
            now << d.root;
            shown << (d.shown.isEmpty() ? d.root : d.shown);
        }
        // The selected drive stays listed even when the system no longer reports it; otherwise
        // listIndex() would drop to -1.
        if (!now.contains(drive_)) {
            now << drive_;
            shown << drive_;
        }
        // A label changes with the medium while the roots stay the same.
        const bool relabelled = shown != shown_;
        // Replaced before drives_ is assigned, so an observer told of the new entries finds labels
        // that match them.
        shown_ = shown;
        // At most one Entries goes out: from assign when the roots differ, from notify when only
        // the labels do.
        if (!assign(drives_, now, Prop::Entries) && relabelled) notify(Prop::Entries);
    });
}

void DriveList::userPick(int index) {
    window().app().dispatch([=, this] {
        if (takesInput() && index >= 0 && index < drives_.size()) setDrive(drives_.at(index));
    });
}

DirList::DirList(Window& w, Design d) : Control(w, ControlKind::DirList, std::move(d)) {
    // Throws when the current folder cannot be listed, so constructing the list can fail.
    show(fs(*this).currentFolder());
}

// Builds the new list aside and swaps it in at the end. For "/home/a" with root "/" and subfolders
// x and y, the entries are "/" at level 0, "home" at 1, "a" at 2, then x and y at 3, and the
// current entry is index 2. It notifies nobody; moveTo and userOpen do that.
void DirList::show(const QString& folder) {
    auto& files = fs(*this);
    const platform::Listing sub = files.listFolders(folder, false);
    if (!sub.ok) throw RuntimeError(RuntimeError::Code::PathNotFound, "path not found");
    const QString root = files.driveOf(folder);
    std::vector<Entry> entries;
    entries.push_back({root, root, 0, true});
    const QChar sep = files.separator();
    QString at = root;
    int level = 0;
    const QString rest = folder.mid(root.size());
    for (const QString& part : rest.split(sep, Qt::SkipEmptyParts)) {
        // A root such as "/" already ends in the separator, while "/home" needs one before the
        // next part.
        at = at.endsWith(sep) ? at + part : at + sep + part;
        entries.push_back({part, at, ++level, true});
    }
    // Taken before the subfolders are appended, while the last entry is still the folder itself.
    const int current = static_cast<int>(entries.size()) - 1;
    for (const QString& name : sub.names)
        entries.push_back(
            {name, folder.endsWith(sep) ? folder + name : folder + sep + name, level + 1, false});
    path_ = folder;
    entries_ = std::move(entries);
    listIndex_ = current_ = current;
}

void DirList::setPath(const QString& path) {
    auto& files = fs(*this);
    QString target = path;
    for (const auto& d : files.drives()) {
        // Compared before cleaning, so only the exact root text stands for the drive's current
        // folder. userOpen hands the root entry straight to moveTo, and there the root itself
        // opens.
        if (d.root == path) {
            // A bare drive stands for its current folder, and needs the drive to be ready.
            if (!files.isReadableFolder(d.root))
                throw RuntimeError(RuntimeError::Code::DeviceUnavailable, "device unavailable");
            target = files.currentFolderOf(d.root);
            // The folder last shown there may be gone since: the drive then opens at its root,
            // as changeDrive does, instead of a ready drive being called not ready.
            if (!files.isReadableFolder(target)) target = d.root;
            break;
        }
    }
    target = cleanFolder(files, target);
    if (!files.isReadableFolder(target))
        throw RuntimeError(RuntimeError::Code::DeviceUnavailable, "device unavailable");
    // Setting the folder already shown neither reads it again nor raises Change.
    if (target == path_) return;
    moveTo(target);
}

// show comes first because it can throw: a folder is remembered for its drive only once it has
// been listed. Change comes last, so an error from its handler arrives when the list has already
// moved.
void DirList::moveTo(const QString& folder) {
    show(folder);
    auto& files = fs(*this);
    files.setCurrentFolderOf(files.driveOf(folder), folder);
    notify(Prop::Path);
    if (Change) Change();
}

void DirList::userSelect(int index) {
    window().app().dispatch([=, this] {
        if (!takesInput() || index < 0 || index >= static_cast<int>(entries_.size())) return;
        // Only the highlight moves; path_ stays until the entry is opened.
        assign(listIndex_, index, Prop::ListIndex);
    });
}

void DirList::userOpen(int index) {
    window().app().dispatch([=, this] {
        if (!takesInput() || index < 0 || index >= static_cast<int>(entries_.size())) return;
        // A copy, not a reference: show replaces entries_, and moveTo still uses the path
        // afterwards.
        const QString target = entries_[static_cast<size_t>(index)].path;
        if (target == path_) return;
        const QString was = path_;
        try {
            moveTo(target);
        } catch (const RuntimeError&) {
            // A folder that vanished or refuses listing is not entered: the list stays on the
            // folder it showed, the file list with it, and beeps. Had the folder list moved before
            // the file list refused the folder, it goes back without a Change of its own.
            if (path_ != was) {
                try {
                    // This reads the old folder again instead of restoring a saved list, so it can
                    // throw as well; path_ and entries_ then still hold the new folder.
                    show(was);
                    fs(*this).setCurrentFolderOf(fs(*this).driveOf(was), was);
                    notify(Prop::Path);
                } catch (const RuntimeError&) {
                    // Gone as well: the list shows the folder it could read.
                }
            } else {
                // The list never moved, but an earlier click may have left the highlight on the
                // refused entry.
                assign(listIndex_, current_, Prop::ListIndex);
            }
            window().app().beeper().beep();
        }
    });
}

void DirList::userMouseDown(MouseButton b, int shift, float x, float y) {
    window().app().dispatch([=, this] {
        if (takesInput()) raiseMouseDown(static_cast<int>(b), shift, x, y);
    });
}

FileList::FileList(Window& w, Design d) : Control(w, ControlKind::FileList, std::move(d)) {
    if (design().back) backColor = *design().back;
    if (design().fore) foreColor_ = *design().fore;
    if (!design().pattern.isEmpty()) pattern_ = design().pattern;
    path_ = fs(*this).currentFolder();
    // Unlike setPath, refresh doesn't throw on an unreadable folder; the list just starts empty.
    refresh();
}

// Drops the selection and scrolls to the top even when the files are the same. The index is set
// directly, so Click doesn't run.
void FileList::refresh() {
    const platform::Listing l = fs(*this).listFiles(path_, pattern_, attributes_);
    entries_ = l.ok ? l.names : QStringList{};
    listIndex_ = -1;
    topIndex_ = 0;
    notify(Prop::Entries);
}

void FileList::setPath(const QString& path) {
    const QString target = cleanFolder(fs(*this), path);
    if (target == path_) return;
    const platform::Listing l = fs(*this).listFiles(target, pattern_, attributes_);
    if (!l.ok) throw RuntimeError(RuntimeError::Code::PathNotFound, "path not found");
    path_ = target;
    entries_ = l.names;
    listIndex_ = -1;
    topIndex_ = 0;
    // Path and entries are both in place before the first notification, so an observer of either
    // sees a matching pair.
    notify(Prop::Path);
    notify(Prop::Entries);
}

void FileList::setPattern(const QString& pattern) {
    if (assign(pattern_, pattern, Prop::Pattern)) refresh();
}

void FileList::setAttributes(const platform::FileAttributes& a) {
    if (assign(attributes_, a, Prop::Attributes)) refresh();
}

void FileList::setSwitch(bool platform::FileAttributes::*which, bool on) {
    // Changed in a copy so that setAttributes can compare it with the old set and skip the read
    // when nothing differs.
    platform::FileAttributes a = attributes_;
    a.*which = on;
    setAttributes(a);
}

void FileList::setListIndex(int index) {
    // With 3 entries, 7 becomes 2 and -5 becomes -1; in an empty list every index becomes -1.
    // Clearing an existing selection with -1 raises Click too.
    index = std::clamp(index, -1, listCount() - 1);
    if (assign(listIndex_, index, Prop::ListIndex) && Click) Click();
}

QString FileList::fileName() const {
    return listIndex_ >= 0 && listIndex_ < listCount() ? entries_.at(listIndex_) : QString();
}

void FileList::setTopIndex(int index) {
    // With 4 entries, 9 becomes 3. The inner max keeps the upper bound at 0 for an empty list, as
    // clamp needs bounds in order.
    assign(topIndex_, std::clamp(index, 0, std::max(0, listCount() - 1)), Prop::TopIndex);
}

void FileList::userSelect(int index) {
    window().app().dispatch([=, this] {
        if (!takesInput() || index < 0 || index >= listCount()) return;
        // Focus moves first, so the focus handlers run before Click.
        window().moveFocus(this);
        // A click on the entry already selected is still a click.
        if (index == listIndex_) {
            if (Click) Click();
        } else {
            setListIndex(index);
        }
    });
}

void FileList::userDoubleClick(int index) {
    window().app().dispatch([=, this] {
        if (!takesInput() || index < 0 || index >= listCount()) return;
        userSelect(index);
        // Asked again because the Click handler may have changed whether the list takes input.
        if (takesInput() && DblClick) DblClick();
    });
}

void FileList::userDoubleClickSecondPress(int index) {
    window().app().dispatch([=, this] {
        if (!takesInput() || index < 0 || index >= listCount()) return;
        // No second Click when the first press already selected this entry.
        if (index != listIndex_) setListIndex(index);
        if (takesInput() && DblClick) DblClick();
    });
}

void FileList::userMouseDown(MouseButton b, int shift, float x, float y) {
    window().app().dispatch([=, this] {
        if (takesInput()) raiseMouseDown(static_cast<int>(b), shift, x, y);
    });
}

}  // namespace pelora::tk
