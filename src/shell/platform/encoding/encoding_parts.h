#pragma once

// Pieces the decoders share with the whole-file decode; not for other code.

#include <cstddef>
#include <functional>

namespace pelora::platform::detail {

// decodeUtf8Into with the output's end given: nothing is stored at or past oLimit, which must
// leave room for the units the range decodes to. Returns the end of the output.
char16_t* decodeUtf8Range(const char* data, std::size_t size, char16_t* out, const char16_t* oLimit);

// Units decodeUtf8Into writes for the range, ill-formed or not.
std::size_t countUtf8Units(const char* data, std::size_t size);

// Runs work(0..n-1), work(0) on this thread. A thread that cannot be started leaves its share
// to this thread.
void runParallel(unsigned n, const std::function<void(unsigned)>& work);

}  // namespace pelora::platform::detail
