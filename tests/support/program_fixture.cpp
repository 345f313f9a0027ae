#include "program_fixture.h"

namespace pelora::test {

ProgramTest::ProgramTest() : files(platform::makeRealFileSystem()) {
    location.folder = dir.path();
    program = std::make_unique<Program>(Program::Services{scheduler, *files, screen, beeper, messages,
                                                          clipboard, clock, location});
}

ProgramTest::~ProgramTest() { program.reset(); }

Form1& ProgramTest::startToMainWindow() {
    program->start();
    scheduler.advance(500);
    return program->form1();
}

}  // namespace pelora::test
