/*
 * In-memory fakes of the screen and the platform services: a test sets their public fields to
 * choose the answers, and reads back the calls that the recording ones keep.
 */
#pragma once

#include <QStringList>
#include <limits>
#include <vector>

#include "platform/services.h"
#include "toolkit/application.h"

namespace pelora::test {

class FakeScreen final : public tk::Application::ScreenInfo {
  public:
    // In twips, 15 to a pixel: 1024 * 15 = 15360 across, 768 * 15 = 11520 down.
    tk::Twips w = 1024 * 15, h = 768 * 15;
    tk::Application::Frame bordered{8 * 15, 31 * 15};
    tk::Application::Frame tool{8 * 15, 24 * 15};
    tk::Twips width() override { return w; }
    tk::Twips height() override { return h; }
    // A style without a case of its own gets the bordered frame.
    tk::Application::Frame frame(tk::BorderStyle b) override {
        switch (b) {
            case tk::BorderStyle::None:
                return {};
            case tk::BorderStyle::FixedToolWindow:
                return tool;
            default:
                return bordered;
        }
    }
};

class RecordingBeeper final : public platform::Beeper {
  public:
    int beeps = 0;
    void beep() override { ++beeps; }
};

class RecordingMessageBoxes final : public platform::MessageBoxes {
  public:
    struct Shown {
        QString text;
        int style;
        QString title;
    };
    std::vector<Shown> shown;
    int show(const QString& text, int style, const QString& title) override {
        shown.push_back({text, style, title});
        // Returns at once with the same answer, whatever style asks for.
        return 1;
    }
};

class RecordingClipboard final : public platform::Clipboard {
  public:
    QStringList texts;
    qsizetype roomUnits = std::numeric_limits<qsizetype>::max();  // the longest text that fits
    std::vector<qsizetype> asked;                                 // roomFor's questions
    bool roomFor(qsizetype units) override {
        asked.push_back(units);
        // The limit is inclusive: with roomUnits at 10, 10 units fit and 11 do not. setText
        // doesn't consult it, so a longer text is still recorded.
        return units <= roomUnits;
    }
    void setText(const QString& t) override { texts << t; }
};

class FakeClock final : public platform::Clock {
  public:
    // Stands still until a test assigns it, so repeated calls to now() agree.
    QDateTime at = QDateTime(QDate(2024, 1, 5), QTime(15, 7, 9));
    QDateTime now() override { return at; }
};

class FakeLocation final : public platform::ProgramLocation {
  public:
    QString folder = QStringLiteral("/");
    QString programFolder() override { return folder; }
};

}  // namespace pelora::test
