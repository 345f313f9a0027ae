/*
 * Builds a program over the fixture's fakes and drives its start-up by advancing the manual clock,
 * with no real waiting.
 */
#include "program_fixture.h"

namespace pelora::test {

ProgramTest::ProgramTest() {
    location.folder = dir.path();
    remake();
}

void ProgramTest::remake(platform::DriveSource drives) {
    // The program was handed *files by reference, so it goes before the file system is replaced.
    program.reset();
    files =
        drives ? platform::makeRealFileSystem(std::move(drives)) : platform::makeRealFileSystem();
    program = std::make_unique<Pelora>(Program::Services{
        scheduler, *files, screen, beeper, messages, clipboard, clock, location, watching});
}

Form1& ProgramTest::startIn(const QString& folder) {
    Form1& f = startToMainWindow();
    f.Dir1.setPath(folder);
    return f;
}

ProgramTest::~ProgramTest() { program.reset(); }

Form1& ProgramTest::startToMainWindow() {
    program->start();
    scheduler.advance(500);
    return program->form1();
}

}  // namespace pelora::test
