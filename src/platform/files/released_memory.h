#pragma once

// Large buffers are handed back to the system on a thread of their own, so the window does not
// wait for the release. Until that is done their memory still counts against every limit, so
// whatever measures the room left waits for it first: the text being replaced is then counted
// as freed, because it is.

#include <cstddef>
#include <functional>

namespace pelora::platform::detail {

// Runs giveBack on a thread of its own, counted until it has run.
void releaseDetached(std::function<void()> giveBack);

// Returns once every buffer released before the call has been given back.
void awaitReleasedMemory();

// A fresh mapping faults on every page as it is first written, and one thread faulting 25,000
// pages costs more than the read itself: the first size bytes are faulted in on several threads.
void prefaultPages(char* bytes, std::size_t size, std::size_t page);

}  // namespace pelora::platform::detail
