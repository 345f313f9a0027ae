#pragma once

// Large buffers are handed back to the system on a thread of their own, so the window does not
// wait for the release. Until that is done their memory still counts against every limit, so
// whatever measures the room left waits for it first: the text being replaced is then counted
// as freed, because it is.

namespace pelora::platform::detail {

// Returns once every buffer released before the call has been given back.
void awaitReleasedMemory();

}  // namespace pelora::platform::detail
