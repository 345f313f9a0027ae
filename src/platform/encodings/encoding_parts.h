#pragma once

// Pieces the decoders share with the whole-file decode; not for other code.

#include <cstddef>

namespace pelora::platform::detail {

// decodeUtf8Into with the output's end given: nothing is stored at or past oLimit, which must
// leave room for the units the range decodes to. Returns the end of the output.
char16_t* decodeUtf8Range(const char* data, std::size_t size, char16_t* out,
                          const char16_t* oLimit);

// The Encoding Standard's JIS X 0208 index, [row * 94 + cell] from 0, 0 where it has none:
// EUC-JP and ISO-2022-JP share it.
const char16_t* jis0208Index();

// Units decodeUtf8Into writes for the range, ill-formed or not.
std::size_t countUtf8Units(const char* data, std::size_t size);

}  // namespace pelora::platform::detail
