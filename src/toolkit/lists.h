#pragma once

#include "control.h"
#include "platform/files/file_system.h"

namespace pelora::tk {

// The drive list: mounted volumes, each shown as its root path or as its system shows it.
class DriveList : public Control {
  public:
    DriveList(Window& w, Design d);
    const QStringList& drives() const { return drives_; }
    // What the list shows for each of drives(), in the same order.
    const QStringList& shown() const { return shown_; }
    const QString& drive() const { return drive_; }
    // Set to a path, selects the volume with the longest root that starts it.
    void setDrive(const QString& path);
    int listIndex() const { return static_cast<int>(drives_.indexOf(drive_)); }
    std::function<void()> Change;

    // The person opens the list (it is read afresh) or picks an entry.
    void userRefresh();
    void userPick(int index);

  private:
    void add(const platform::Drive& d);

    QStringList drives_;
    QStringList shown_;
    QString drive_;
};

// The folder list in the classic style: the path from the root down to the folder shown, then its
// subfolders.
class DirList : public Control, public MouseDownSource {
  public:
    struct Entry {
        QString name;       // shown text
        QString path;       // the folder it opens
        int level = 0;      // indentation
        bool open = false;  // an ancestor or the folder shown itself
    };
    DirList(Window& w, Design d);
    const QString& path() const { return path_; }
    // A drive's root alone stands for that drive's current folder. Throws RuntimeError when the
    // folder cannot be read; the list then keeps its folder.
    void setPath(const QString& path);
    const std::vector<Entry>& entries() const { return entries_; }
    int listIndex() const { return listIndex_; }  // index into entries()
    std::function<void()> Change;

    void userSelect(int index);
    // Double click: opens that folder. One that cannot be read is not entered: the list stays on
    // its folder and beeps.
    void userOpen(int index);
    void userMouseDown(MouseButton b, int shift = 0, float x = 0, float y = 0);

  private:
    void show(const QString& folder);
    // Shows folder, remembers it for its drive and raises Change; throws when it cannot be read.
    void moveTo(const QString& folder);
    QString path_;
    std::vector<Entry> entries_;
    int listIndex_ = -1;
    int current_ = -1;  // the entry of the folder shown
};

class FileList : public Control, public MouseDownSource {
  public:
    FileList(Window& w, Design d);
    const QString& path() const { return path_; }
    // Setting Path, Pattern or a switch reads the folder again at once.
    void setPath(const QString& path);
    const QString& pattern() const { return pattern_; }
    void setPattern(const QString& pattern);
    const platform::FileAttributes& attributes() const { return attributes_; }
    void setHidden(bool on) { setSwitch(&platform::FileAttributes::hidden, on); }
    void setSystem(bool on) { setSwitch(&platform::FileAttributes::system, on); }
    void setArchive(bool on) { setSwitch(&platform::FileAttributes::archive, on); }
    void setNormal(bool on) { setSwitch(&platform::FileAttributes::normal, on); }
    void setReadOnly(bool on) { setSwitch(&platform::FileAttributes::readOnly, on); }

    const QStringList& entries() const { return entries_; }
    int listCount() const { return static_cast<int>(entries_.size()); }
    int listIndex() const { return listIndex_; }
    // Selecting an entry raises Click, whoever does it.
    void setListIndex(int index);
    QString fileName() const;
    int topIndex() const { return topIndex_; }
    void setTopIndex(int index);
    Color foreColor() const { return foreColor_; }
    void setForeColor(Color c) { assign(foreColor_, c, Prop::ForeColor); }
    Color backColor = 0xFFFFFF;

    std::function<void()> Click;
    std::function<void()> DblClick;

    void userSelect(int index);
    void userDoubleClick(int index);
    // The second press of a double click whose first press already selected (and clicked).
    void userDoubleClickSecondPress(int index);
    void userMouseDown(MouseButton b, int shift = 0, float x = 0, float y = 0);

    // Reads the folder again (the list does so itself when a property changes).
    void refresh();

  private:
    void setSwitch(bool platform::FileAttributes::*which, bool on);
    void setAttributes(const platform::FileAttributes& a);
    QString path_;
    QString pattern_ = QStringLiteral("*.*");
    platform::FileAttributes attributes_;
    QStringList entries_;
    int listIndex_ = -1;
    int topIndex_ = 0;
    Color foreColor_ = 0x000000;
};

}  // namespace pelora::tk
