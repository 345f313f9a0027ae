#pragma once

// One widget kind per control kind. Each paints from the model's design values; user actions go
// back to the model, and writes from the model never echo back as user actions.

#include "shell/toolkit/controls.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QListView>
#include <QListWidget>
#include <QPixmap>
#include <QWidget>

namespace pelora::qt {

// A widget that pulls a changed property from its control itself.
class Syncable {
public:
    virtual ~Syncable() = default;
    virtual void sync(tk::Prop p) = 0;
};

class LabelWidget : public QWidget {
public:
    LabelWidget(tk::Label& label, QWidget* parent);
    void sync();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    tk::Label& label_;
};

// Lines and shapes draw over what lies behind them and let the mouse through.
class LineWidget : public QWidget {
public:
    LineWidget(tk::Line& line, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    tk::Line& line_;
};

class ShapeWidget : public QWidget {
public:
    ShapeWidget(tk::Shape& shape, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    tk::Shape& shape_;
};

class Panel3DWidget : public QWidget {
public:
    Panel3DWidget(tk::Panel3D& panel, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    tk::Panel3D& panel_;
};

// A box with a sunken two-pixel border; its children sit in the client area inside the border,
// which clips them.
class PictureBoxWidget : public QWidget {
public:
    PictureBoxWidget(tk::PictureBox& box, QWidget* parent);
    QWidget* client() const { return client_; }
    static constexpr int kBorder = 2;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    tk::PictureBox& box_;
    QWidget* client_;
    QPixmap pixmap_;
};

class FrameWidget : public QWidget {
public:
    FrameWidget(tk::Frame& frame, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};

class DriveCombo : public QComboBox {
public:
    DriveCombo(tk::DriveList& list, QWidget* parent);
    void sync();

protected:
    void showPopup() override;
    void focusInEvent(QFocusEvent* e) override;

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

class FileListView : public QListView {
public:
    FileListView(tk::FileList& list, QWidget* parent);
    void sync(tk::Prop p);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void selectRow(int row);
    int rowHeight() const;
    tk::FileList& list_;
    EntriesModel* model_;
};

class DirListView : public QListWidget {
public:
    DirListView(tk::DirList& list, QWidget* parent);
    void sync();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    tk::DirList& list_;
};

}  // namespace pelora::qt
