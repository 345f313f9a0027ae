// Files dropped on the real main window, under the offscreen platform: the drag and the drop go
// to the window's QWindow, which finds the widget that takes them as it does for a person's drag.
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWindow>

#include "qt/drop_target.h"
#include "shell/version.h"
#include "shown_program.h"

namespace pelora::test {
namespace {

class DropTest : public ShownProgramTest {
  protected:
    DropTest() {
        logs = dir.mkdir(u"logs"_qs);
        dir.write(u"logs/a.log"_qs, "text of a");
        dir.write(u"logs/b.log"_qs, "text of b");
        dir.write(u"logs/data.bin"_qs, "binary");
        dir.mkdir(u"logs/sub"_qs);
    }
    // Drags data over point in the window, then drops it there; true when the drop was taken.
    static bool drop(QWidget* window, QMimeData* data, QPoint at) {
        QWindow* handle = window->windowHandle();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &enter);
        if (!enter.isAccepted()) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(handle, &leave);
            return false;
        }
        QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                           Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &dropped);
        return dropped.isAccepted() && dropped.dropAction() == Qt::CopyAction;
    }
    static QMimeData* files(const QList<QUrl>& urls) {
        auto* data = new QMimeData;
        data->setUrls(urls);
        return data;
    }
    QUrl url(const QString& path) const { return QUrl::fromLocalFile(path); }

    QString logs;
};

// Over the text area, over the file list, over the frame's bare face.
const QPoint kPlaces[] = {{300, 150}, {245, 330}, {700, 420}};

TEST_F(DropTest, AFileDroppedAnywhereOnTheMainWindowOpensThroughTheLists) {
    Form1& f = shown();
    for (const QPoint at : kPlaces) {
        SCOPED_TRACE(at.x());
        std::unique_ptr<QMimeData> data(
            files({url(logs + u"/b.log"_qs), url(logs + u"/a.log"_qs)}));
        ASSERT_TRUE(drop(main, data.get(), at));
        // The first of several.
        EXPECT_EQ(f.File1.path(), logs);
        EXPECT_EQ(f.File1.fileName(), u"b.log"_qs);
        EXPECT_EQ(f.La1_Tai.caption(), logs + u"/b.log"_qs);
        EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
        EXPECT_EQ(f.RichTB.text(), u"text of b"_qs);
        f.RichTB.setText({});
    }
    // A filtered-out file switches to all files, as the command line does.
    std::unique_ptr<QMimeData> data(files({url(logs + u"/data.bin"_qs)}));
    ASSERT_TRUE(drop(main, data.get(), kPlaces[0]));
    EXPECT_EQ(f.La7_zen.backColor(), 0xC0C0FFu);
    EXPECT_EQ(f.RichTB.text(), u"binary"_qs);
    EXPECT_EQ(beeper.beeps, 0);
}

TEST_F(DropTest, AFolderIsShownAndANameThatIsNotUtf8KeepsItsBytes) {
    Form1& f = shown();
    std::unique_ptr<QMimeData> folder(files({url(logs + u"/sub"_qs)}));
    ASSERT_TRUE(drop(main, folder.get(), kPlaces[0]));
    EXPECT_EQ(f.Dir1.path(), logs + u"/sub"_qs);
    EXPECT_EQ(f.La5_Load.caption(), u"Open"_qs);

    // A file manager sends such a name percent-encoded, byte by byte.
    const QString raw = platform::decodeFileName(std::string("\xe9t\xe9.log"));
    dir.write(u"logs/"_qs + raw, "latin-1 name");
    const QByteArray encoded =
        QUrl::toPercentEncoding(QString(logs).toUtf8(), "/") + "/%E9t%E9.log";
    std::unique_ptr<QMimeData> odd(
        files({QUrl(QStringLiteral("file://") + QString::fromLatin1(encoded))}));
    EXPECT_EQ(qt::DropTarget::firstLocalPath(odd.get()), logs + u'/' + raw);
    ASSERT_TRUE(drop(main, odd.get(), kPlaces[0]));
    EXPECT_EQ(f.File1.fileName(), raw);
    EXPECT_EQ(f.RichTB.text(), u"latin-1 name"_qs);
}

TEST_F(DropTest, WhatIsNotALocalFileIsRefused) {
    Form1& f = shown();
    struct Case {
        const char* name;
        std::function<QMimeData*()> make;
    };
    const Case cases[] = {
        {"plain text",
         [] {
             auto* d = new QMimeData;
             d->setText(u"/etc/passwd"_qs);
             return d;
         }},
        {"a web address", [] { return files({QUrl(u"https://example.org/a.log"_qs)}); }},
        {"another host's file", [] { return files({QUrl(u"file://elsewhere/tmp/a.log"_qs)}); }},
        {"no URLs", [] { return files({}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QMimeData> data(c.make());
        EXPECT_FALSE(drop(main, data.get(), kPlaces[0]));
    }
    EXPECT_EQ(f.La5_Load.caption(), u"Open"_qs);
    EXPECT_EQ(f.La1_Tai.caption(),
              QString(28, u' ') + u"Ｐｅｌｏｒａ   Version " PELORA_VERSION ""_qs);
}

TEST_F(DropTest, OnlyTheMainWindowTakesDropsAndNotWhileItIsDisabled) {
    Form1& f = shown();
    // Qt gives a drag to the innermost widget that accepts drops: none but the window itself.
    for (QWidget* child : main->findChildren<QWidget*>()) {
        EXPECT_FALSE(child->acceptDrops()) << child->objectName().toStdString();
    }
    f.Command5.userClick();  // the about window disables the main window
    QWidget* about = binding->widgetOf(u"Form2"_qs);
    ASSERT_NE(about, nullptr);
    std::unique_ptr<QMimeData> data(files({url(logs + u"/a.log"_qs)}));
    EXPECT_FALSE(about->acceptDrops());
    EXPECT_FALSE(drop(about, data.get(), {20, 20}));
    EXPECT_FALSE(drop(main, data.get(), kPlaces[0]));
    EXPECT_TRUE(f.RichTB.text().isEmpty());
    EXPECT_EQ(f.La5_Load.caption(), u"Open"_qs);
}

}  // namespace
}  // namespace pelora::test
