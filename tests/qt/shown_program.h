#pragma once

#include <QApplication>
#include <QTest>
#include <memory>

#include "program_fixture.h"
#include "qt/binding.h"
#include "qt/textview/text_view.h"

namespace pelora::test {

// The whole program on fakes with its windows shown as real widgets.
class ShownProgramTest : public ProgramTest {
  protected:
    ~ShownProgramTest() override {
        binding.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The main window after start-up, on folder when one is given.
    Form1& shown(const QString& folder = {}) {
        binding = std::make_unique<qt::Binding>(*program);
        Form1& f = folder.isEmpty() ? startToMainWindow() : startIn(folder);
        main = binding->widgetOf(f);
        // Offscreen windows get the keyboard only once active; make it so without waiting.
        QApplication::setActiveWindow(main);
        return f;
    }
    // The main window with logs/a.log (bytes in code page 932) opened by a double click, the
    // text area holding the focus.
    Form1& opened(const QByteArray& bytes) {
        written(dir.write(QStringLiteral("logs/a.log"), bytes), bytes);
        Form1& f = shown(dir.file(QStringLiteral("logs")));
        f.File1.userDoubleClick(0);
        EXPECT_EQ(f.La5_Load.caption(), QStringLiteral("OK !"));
        view = main->findChild<qt::TextView*>(QStringLiteral("RichTB"));
        view->setFocus();
        return f;
    }
    // A test that reads through fakes puts the file there too.
    virtual void written(const QString& /*path*/, const QByteArray& /*bytes*/) {}

    void key(Qt::Key k, Qt::KeyboardModifiers m = {}) {
        QTest::keyClick(QApplication::focusWidget(), k, m);
    }
    template <class W = QWidget>
    W* widget(const QString& name) const {
        return main ? main->findChild<W*>(name) : nullptr;
    }

    std::unique_ptr<qt::Binding> binding;
    qt::WindowWidget* main = nullptr;
    qt::TextView* view = nullptr;
};

}  // namespace pelora::test
