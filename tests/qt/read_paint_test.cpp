// The text area while a file is read in pieces: its first screen painted from inside the read,
// the progress bar along its bottom edge, and nothing of it left once the read ends.
#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>

#include "shown_program.h"
#include "stepped_read.h"

namespace pelora::test {
namespace {

class ReadPaintTest : public ShownProgramTest {
  protected:
    ReadPaintTest() {
        program.reset();
        auto stepped = std::make_unique<SteppedRead>(platform::makeRealFileSystem());
        read = stepped.get();
        files = std::move(stepped);
        program = std::make_unique<Pelora>(Program::Services{scheduler, *files, screen, beeper,
                                                             messages, clipboard, clock, location,
                                                             watching, &escape});
    }

    // Counts the text area's paints while it shows a file being read.
    class Paints : public QObject {
      public:
        explicit Paints(const qt::TextView* v) : view(v) {}
        const qt::TextView* view;
        int whileReading = 0;
        bool grabbing = false;  // the test's own look at the pixels is no paint of the read
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint && view->isReading() && !grabbing) ++whileReading;
            return false;
        }
    };

    SteppedRead* read = nullptr;
    FakeEscape escape;
};

QByteArray numberedLines(int count) {
    QByteArray b;
    for (int i = 0; i < count; ++i) b += "line " + QByteArray::number(i) + "\r\n";
    return b;
}

bool hasInk(const QImage& image, int rows) {
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100) return true;
    return false;
}

TEST_F(ReadPaintTest, TheFirstScreenAndTheBarArePaintedFromInsideTheRead) {
    const QByteArray bytes = numberedLines(400);
    dir.write(u"logs/a.log"_qs, bytes);
    Form1& f = shown(dir.file(u"logs"_qs));
    f.File1.userSelect(0);
    view = main->findChild<qt::TextView*>(u"RichTB"_qs);
    // Painting needs the window on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    Paints paints(view);
    view->viewport()->installEventFilter(&paints);
    const int barMaximum = view->verticalScrollBar()->maximum();
    read->piece = 512;
    read->beforeProgress = [this](std::size_t, std::size_t) { clock.at = clock.at.addMSecs(100); };
    struct Seen {
        int paints;
        bool reading;
        QRect bar;
        QImage image;
        int barMaximum;
    };
    std::vector<Seen> seen;
    read->afterProgress = [&](std::size_t, bool) {
        const int painted = paints.whileReading;
        paints.grabbing = true;
        QImage image = view->viewport()->grab().toImage();
        paints.grabbing = false;
        seen.push_back({painted, view->isReading(), view->readBarRect(), std::move(image),
                        view->verticalScrollBar()->maximum()});
    };
    f.Command2.userClick();
    ASSERT_EQ(f.La5_Load.caption(), u"OK !"_qs);
    ASSERT_GE(seen.size(), 4u);
    // The first piece in: painted before the loader went on reading, with no event let through.
    EXPECT_TRUE(seen[0].reading);
    EXPECT_GE(seen[0].paints, 1);
    EXPECT_TRUE(hasInk(seen[0].image, view->rowHeight())) << "the first line is drawn";
    EXPECT_TRUE(seen[0].bar.isEmpty()) << "no bar in the first 0.3 s";
    EXPECT_TRUE(seen[1].bar.isEmpty());
    for (std::size_t k = 2; k + 1 < seen.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "piece " << k);
        const Seen& s = seen[k];
        EXPECT_GT(s.paints, seen[k - 1].paints) << "each step is painted";
        const QRect& bar = s.bar;
        ASSERT_FALSE(bar.isEmpty());
        EXPECT_EQ(bar.bottom(), view->viewport()->height() - 1) << "along the bottom edge";
        EXPECT_LE(bar.height(), 4) << "thin";
        const double share =
            double(std::min<std::size_t>(bytes.size(), (k + 1) * 512)) / double(bytes.size());
        EXPECT_NEAR(bar.width(), share * view->viewport()->width(), 1.0);
        // Drawn as the bar says: its colour inside it, the text's white past its end.
        const QImage& image = s.image;
        const double dpr = image.devicePixelRatio();
        EXPECT_EQ(image.pixelColor(int(1 * dpr), int(bar.bottom() * dpr)), QColor(0, 120, 215));
        EXPECT_EQ(image.pixelColor(int((bar.right() + 3) * dpr), int(bar.bottom() * dpr)),
                  QColor(255, 255, 255));
    }
    // The scroll bars stayed as they were until the whole text was in.
    for (const Seen& s : seen) EXPECT_EQ(s.barMaximum, barMaximum);
    EXPECT_FALSE(view->isReading());
    EXPECT_TRUE(view->readBarRect().isEmpty());
    EXPECT_EQ(view->text().size(), bytes.size());
    const QImage after = view->viewport()->grab().toImage();
    EXPECT_NE(after.pixelColor(1, after.height() - 1), QColor(0, 120, 215)) << "the bar is gone";
}

TEST_F(ReadPaintTest, EscapeLeavesTheTextAreaEmptyAndBarless) {
    dir.write(u"logs/a.log"_qs, numberedLines(400));
    Form1& f = shown(dir.file(u"logs"_qs));
    f.File1.userSelect(0);
    view = main->findChild<qt::TextView*>(u"RichTB"_qs);
    read->piece = 512;
    int given = 0;
    read->beforeProgress = [&](std::size_t, std::size_t) {
        clock.at = clock.at.addMSecs(200);
        escape.down = ++given == 4;
    };
    f.Command2.userClick();
    EXPECT_EQ(f.La5_Load.caption(), u"エラー"_qs);
    EXPECT_EQ(beeper.beeps, 0);
    EXPECT_FALSE(view->isReading());
    EXPECT_TRUE(view->readBarRect().isEmpty());
    EXPECT_TRUE(view->text().isEmpty());
    const QImage after = view->viewport()->grab().toImage();
    EXPECT_FALSE(hasInk(after, after.height())) << "nothing of the first part is left";
}

}  // namespace
}  // namespace pelora::test
