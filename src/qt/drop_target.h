#pragma once

#include <QObject>
#include <QString>

#include "toolkit/application.h"

class QMimeData;
class QWidget;

namespace pelora::qt {

// Lets a window whose model takes dropped files (a FileDrop handler) accept them: a drag of
// local files is accepted anywhere over it, and a drop hands the first file's path to the model.
// Everything else is refused, so other windows and other kinds of data take no drops.
class DropTarget final : public QObject {
  public:
    DropTarget(tk::Application& app, const tk::Window& window, QWidget* widget);

    // The first local file or folder among the data's URLs, its name's bytes kept; empty if none.
    static QString firstLocalPath(const QMimeData* data);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    tk::Application& app_;
    QString window_;  // looked up on each drop: the model's window may be gone before its widget
};

}  // namespace pelora::qt
