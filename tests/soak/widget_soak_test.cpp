// A thousand random actions of a person on the real widgets, offscreen: clicks on the list rows,
// the buttons, the scroll bars and the pop-up's items, keys where a person uses them. The model's
// invariants hold after each one, and the widgets show what the model holds.
#include "soak_support.h"

#include "dialogs/form2.h"
#include "dialogs/form3.h"
#include "shell/qt/binding.h"
#include "shell/qt/style.h"
#include "shell/qt/textview/text_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>

#include <iostream>

namespace pelora::test::soak {
namespace {

using qt::shownText;

class WidgetSoak : public SoakProgramTest {
protected:
    ~WidgetSoak() override {
        binding.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::unique_ptr<qt::Binding> binding;
};

// Lets deferred deletions and paints happen, as the event loop would between two actions.
void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Found by the soak: the window manager minimises a window the about window has disabled, and
// the model, which takes no input there, refuses; the widget must not stay minimised.
TEST_F(WidgetSoak, AMinimiseTheModelRefusesLeavesTheWindowAsItWas) {
    binding = std::make_unique<qt::Binding>(*program);
    Form1& f = startToMainWindow();
    qt::WindowWidget* main = binding->widgetOf(f);
    f.Command5.userClick();
    ASSERT_FALSE(f.enabled());
    main->showMinimized();
    settle();
    EXPECT_EQ(f.windowState(), tk::WindowState::Normal);
    EXPECT_FALSE(main->isMinimized());
    EXPECT_EQ(main->windowTitle(), u"Pelora  ( 強制改行 → OFF )"_qs);
}

// Found by the soak: after the arrow keys have scrolled the list, a selection must not scroll it
// back, or the second press of a double click lands on another row and opens another file.
TEST_F(WidgetSoak, ADoubleClickAfterTheKeysScrolledTheListOpensTheRowUnderThePointer) {
    binding = std::make_unique<qt::Binding>(*program);
    Form1& f = startIn(tree.root() + u"/logs"_qs);
    qt::WindowWidget* main = binding->widgetOf(f);
    QApplication::setActiveWindow(main);
    auto* list = main->findChild<QListView*>(u"File1"_qs);
    ASSERT_GT(f.File1.listCount(), 24);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_End);
    const QPoint firstRow(20, 8);
    const int row = list->indexAt(firstRow).row();
    ASSERT_GT(row, 0) << "the keys did not scroll the list";
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, firstRow);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, firstRow);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, firstRow);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, firstRow);
    EXPECT_EQ(list->indexAt(firstRow).row(), row);
    EXPECT_EQ(f.File1.listIndex(), row);
    EXPECT_EQ(program->module().CurrentPath, tree.root() + u"/logs/"_qs + f.File1.entries().at(row));
    EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
}

}  // namespace
}  // namespace pelora::test::soak
