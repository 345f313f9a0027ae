#pragma once

// The views of the control kinds. Each paints from the model's design values, passes a person's
// actions to the model, and writes from the model never echo back as actions.

#include <QAbstractListModel>
#include <QComboBox>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QWidget>

#include "style.h"
#include "view.h"

namespace pelora::qt {

// A list a screen reader reads entry by entry.
class ListSource {
  public:
    virtual ~ListSource() = default;
    virtual int itemCount() const = 0;
    virtual QString itemText(int row) const = 0;
    virtual int currentItem() const = 0;
    // In global coordinates; empty when the entry is out of sight.
    virtual QRect itemRect(int row) const = 0;
};

class LabelView final : public QWidget, public ControlView {
  public:
    LabelView(tk::Label& label, QWidget* parent, ViewHost& host);
    QAccessible::Role role() const override;
    QString accessibleName() const override;
    // A label with a tool tip (the load status tells the text's encoding) is described by it.
    QString accessibleDescription() const override;

  protected:
    void sync(tk::Prop p) override;
    void place() override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

  private:
    tk::Label& label_;
};

class ButtonView final : public QPushButton, public ControlView {
  public:
    ButtonView(tk::CommandButton& button, QWidget* parent, ViewHost& host);
    QAccessible::Role role() const override { return QAccessible::Button; }

  protected:
    void sync(tk::Prop p) override {
        if (p == tk::Prop::Caption) setText(shownText(button_.caption()));
    }
    // Return presses the focused button, as Space does.
    void keyPressEvent(QKeyEvent* e) override;

  private:
    tk::CommandButton& button_;
};

class OptionView final : public QRadioButton, public ControlView {
  public:
    OptionView(tk::OptionButton& option, QWidget* parent, ViewHost& host);
    QAccessible::Role role() const override { return QAccessible::RadioButton; }
    void addState(QAccessible::State& s) const override;

  protected:
    void sync(tk::Prop p) override;
    bool hitButton(const QPoint& p) const override { return rect().contains(p); }
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void moveInGroup(int step);
    tk::OptionButton& option_;
};

// A box with a sunken two-pixel border; its children sit in the client area inside the border,
// which clips them.
class PictureBoxView final : public QWidget, public ControlView {
  public:
    PictureBoxView(tk::PictureBox& box, QWidget* parent, ViewHost& host);
    // Positions in a picture box count from inside its border.
    QWidget* childArea() const override { return client_; }
    QAccessible::Role role() const override;
    static constexpr int kBorder = 2;

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

  private:
    tk::PictureBox& box_;
    QWidget* client_;
    QPixmap pixmap_;
};

class ScrollBarView final : public QScrollBar, public ControlView {
  public:
    ScrollBarView(tk::ScrollBar& bar, QWidget* parent, ViewHost& host);
    QAccessible::Role role() const override { return QAccessible::ScrollBar; }
    tk::ScrollBar& bar() const { return bar_; }

  protected:
    void sync(tk::Prop p) override;

  private:
    tk::ScrollBar& bar_;
};

// Drawn decoration: frames, lines, shapes and 3-D panels. Not offered to screen readers.
class DecorationView final : public QWidget, public ControlView {
  public:
    DecorationView(tk::Control& control, QWidget* parent, ViewHost& host);
    QAccessible::Role role() const override { return QAccessible::NoRole; }

  protected:
    void place() override;
    void paintEvent(QPaintEvent*) override;
};

class DriveView final : public QComboBox, public ControlView, public ListSource {
  public:
    DriveView(tk::DriveList& list, QWidget* parent, ViewHost& host);
    QAccessible::Role role() const override { return QAccessible::ComboBox; }
    int itemCount() const override { return count(); }
    QString itemText(int row) const override { return QComboBox::itemText(row); }
    int currentItem() const override { return currentIndex(); }
    QRect itemRect(int) const override { return {}; }

  protected:
    void sync(tk::Prop p) override;
    void showPopup() override;

  private:
    tk::DriveList& list_;
};

// Rows of a list in the model, without copying them into items.
class EntriesModel : public QAbstractListModel {
  public:
    explicit EntriesModel(QObject* parent) : QAbstractListModel(parent) {}
    void setEntries(QStringList entries);
    void setRowHeight(int h);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    QStringList entries_;
    int rowHeight_ = 16;
};

// The file and folder lists: the shared part of a list a screen reader reads and a person types
// into, a letter moving to the next entry that starts with it.
class EntryListView : public QListView, public ControlView, public ListSource {
  public:
    EntryListView(tk::Control& control, QWidget* parent, ViewHost& host);
    QAccessible::Role role() const override { return QAccessible::List; }
    int itemCount() const override;
    QString itemText(int row) const override;
    QRect itemRect(int row) const override;

  protected:
    // The row a typed text moves to (after the current one, wrapping), or -1.
    int rowStartingWith(const QString& typed) const;
    // Tells a screen reader the current entry moved.
    void announceCurrent();
};

class FileView final : public EntryListView {
  public:
    FileView(tk::FileList& list, QWidget* parent, ViewHost& host);
    int currentItem() const override { return list_.listIndex(); }

  protected:
    void sync(tk::Prop p) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void selectRow(int row);
    int rowHeight() const;
    tk::FileList& list_;
    EntriesModel* model_;
};

class DirView final : public EntryListView {
  public:
    DirView(tk::DirList& list, QWidget* parent, ViewHost& host);
    int currentItem() const override { return list_.listIndex(); }

  protected:
    void sync(tk::Prop p) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    tk::DirList& list_;
    QStandardItemModel* model_;
};

// The text area (text_area.cpp).
ControlView* makeTextArea(tk::RichTextBox& box, QWidget* parent, ViewHost& host);

}  // namespace pelora::qt
