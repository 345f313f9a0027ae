#pragma once

// The program's QApplication. No event is ever dropped: a failure is handled by the code where
// it arises, and one that reaches the event loop means the program cannot go on in a known
// state (Qt's own classes are left half-updated by an exception through them). Such a failure
// ends the program at once with exit status 1 and a message on standard error written from
// text prepared in advance, since the failure is most often that no memory is left.

#include <QApplication>

namespace pelora::qt {

class Application final : public QApplication {
  public:
    Application(int& argc, char** argv);
};

// Every thread that allocates would get a malloc arena of its own, each reserving 64 MiB of
// address space that is never given back: with the drawing threads and the read's workers that
// is hundreds of megabytes, which under an address-space limit is the room a file's text needed,
// growing with each thread a read or a release starts. Two arenas keep it at one; under an
// address-space limit that one too would come late and take a dropped text's room, so there the
// threads share the first. Called before any thread starts (the application's constructor calls
// it too).
void limitMallocArenas();

// The same end, for a failure outside the event loop (the start-up before it runs): the message
// for the exception in flight, exit status 1.
[[noreturn]] void endForFailure() noexcept;

}  // namespace pelora::qt
