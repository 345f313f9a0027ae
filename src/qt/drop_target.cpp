#include "drop_target.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "platform/files/file_system.h"

namespace pelora::qt {

DropTarget::DropTarget(tk::Application& app, const tk::Window& window, QWidget* widget)
    : QObject(widget), app_(app), window_(window.name()) {
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

QString DropTarget::firstLocalPath(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
#ifdef _WIN32
        // Windows names are UTF-16, which the URL holds as UTF-8 without loss, and a share's
        // server is part of its path ("//server/share/a.log").
        if (QString path = url.toLocalFile(); !path.isEmpty()) return path;
        continue;
#endif
        const QString host = url.host();
        if (!host.isEmpty() && host != QStringLiteral("localhost")) continue;
        // toLocalFile() reads the name as UTF-8 and loses any other bytes; the encoded path
        // keeps them.
        const QByteArray bytes =
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (bytes.isEmpty()) continue;
        return platform::decodeFileName(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    return {};
}

bool DropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* e = static_cast<QDragMoveEvent*>(event);
            const tk::Window* w = app_.find(window_);
            if (!w || !w->enabled() || firstLocalPath(e->mimeData()).isEmpty()) {
                e->ignore();
            } else {
                e->setDropAction(Qt::CopyAction);
                e->accept();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            const QString path = firstLocalPath(e->mimeData());
            if (path.isEmpty()) {
                e->ignore();
                return true;
            }
            // The source keeps its file: this is a copy, never a move.
            e->setDropAction(Qt::CopyAction);
            e->accept();
            if (tk::Window* w = app_.find(window_)) w->userDropFile(path);
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}

}  // namespace pelora::qt
