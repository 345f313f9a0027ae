#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/pelora.h"
#include "fakes.h"
#include "manual_scheduler.h"
#include "platform/files/drives.h"
#include "shell/form1.h"
#include "shell/splash.h"
#include "temp_dir.h"

namespace pelora::test {

// A whole program on fakes and the real file system, started in a temporary folder.
class ProgramTest : public ::testing::Test {
  protected:
    ProgramTest();
    ~ProgramTest() override;

    // Runs the start-up: the splash, then its timer's one tick shows Form1.
    Form1& startToMainWindow();
    // A new program over made-up drives (the real mount table when empty).
    void remake(platform::DriveSource drives = {});
    // The main window shown on folder (through its list, as a person opens it).
    Form1& startIn(const QString& folder);

    TempDir dir;
    CurrentFolder cwd{dir.path()};
    ManualScheduler scheduler;
    std::unique_ptr<platform::FileSystem> files;
    FakeScreen screen;
    RecordingBeeper beeper;
    RecordingMessageBoxes messages;
    RecordingClipboard clipboard;
    FakeClock clock;
    FakeLocation location;
    // What following watches and reads with; null: the real file system.
    platform::FileWatching* watching = nullptr;
    std::unique_ptr<Program> program;
};

}  // namespace pelora::test
