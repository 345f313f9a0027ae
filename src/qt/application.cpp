#include "qt/application.h"

#include <exception>

namespace pelora::qt {

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        qWarning("pelora: an event was dropped: %s", e.what());
        return false;
    }
}

}  // namespace pelora::qt
