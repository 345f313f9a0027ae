#pragma once

// The program's QApplication. Qt's event loop does not let an exception through: one thrown by an
// event handler (an allocation that failed while painting a huge text, say) would end the
// program. Here that event is dropped and the program goes on.

#include <QApplication>

namespace pelora::qt {

class Application final : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace pelora::qt
