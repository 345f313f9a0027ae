#pragma once

// Helpers for driving a real TextView with synthetic events.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <string>
#include <utility>
#include <vector>

#include "qt/textview/text_view.h"

namespace pelora::qt::test {

// The font the program sets on the text area.
inline QFont programFont(int points) {
    QFont f;
    f.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"),
                   QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace")});
    f.setPointSize(points);
    return f;
}

inline bool haveIpaGothic() {
    return QFontDatabase::families().contains(QStringLiteral("IPAGothic"));
}

class ViewTest : public testing::Test {
  protected:
    void SetUp() override {
        view.setFont(programFont(12));
        view.resize(640, 320);
        view.show();
        QApplication::processEvents();
        QObject::connect(&view, &TextView::selectionChanged, &view,
                         [this](qsizetype s, qsizetype l) { changes.emplace_back(s, l); });
    }

    QAccessibleTextInterface* a11y() {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&view);
        return iface ? iface->textInterface() : nullptr;
    }

    // The cell of the character at pos (in UTF-16 units), in viewport coordinates (empty when off
    // screen). The accessible interface counts characters.
    QRectF cell(qsizetype pos) {
        const QRect global = a11y()->characterRect(int(view.text().left(pos).toUcs4().size()));
        if (global.isEmpty()) return {};
        return QRectF(view.viewport()->mapFromGlobal(global.topLeft()), global.size());
    }

    // A point in row `row` (from the top of the view) at fractional column col, while the view
    // is scrolled to the top left.
    QPointF at(int row, double col) {
        const QPointF origin = cell(0).topLeft();
        return origin + QPointF(col * view.cellWidth(), (row + 0.5) * view.rowHeight());
    }

    void mouse(QEvent::Type type, QPointF p, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                      : type == QEvent::MouseMove ? Qt::MouseButtons(Qt::LeftButton)
                                                                  : Qt::MouseButtons(button);
        QMouseEvent ev(type, p, view.viewport()->mapToGlobal(p),
                       type == QEvent::MouseMove ? Qt::NoButton : button, held, mods);
        QApplication::sendEvent(view.viewport(), &ev);
    }
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
        mouse(QEvent::MouseMove, (from + to) / 2);
        mouse(QEvent::MouseMove, to);
        mouse(QEvent::MouseButtonRelease, to);
    }
    void click(QPointF p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, mods);
        mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, mods);
    }
    bool key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
        QKeyEvent ev(QEvent::KeyPress, k, mods, text);
        QApplication::sendEvent(&view, &ev);
        return ev.isAccepted();
    }

    std::pair<qsizetype, qsizetype> selection() const {
        return {view.selectionStart(), view.selectionLength()};
    }

    TextView view;
    std::vector<std::pair<qsizetype, qsizetype>> changes;  // selectionChanged, in order
};

}  // namespace pelora::qt::test
