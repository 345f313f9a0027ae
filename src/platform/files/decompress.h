#pragma once

// Compressed files read as their text: a rotated log (gzip, xz, zstd, bzip2) is told by its
// first bytes, whatever its name, and decompressed whole into one buffer that becomes the text's
// storage, as a plain file's bytes do. The same on every system: each system's read hands over
// the compressed bytes.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/files/file_system.h"

namespace pelora::platform {

// The bytes a stream's kind is told from.
inline constexpr std::size_t kCompressionMagicBytes = 10;

// What the first bytes of a file say it is; Compression::None for a plain file (or one too short
// to tell).
Compression compressionOf(const unsigned char* head, std::size_t size);

// The format's usual name ("gzip", "xz", "zstd", "bzip2"), empty for a plain file.
constexpr const char* compressionName(Compression compression) {
    switch (compression) {
        case Compression::Gzip:
            return "gzip";
        case Compression::Xz:
            return "xz";
        case Compression::Zstd:
            return "zstd";
        case Compression::Bzip2:
            return "bzip2";
        case Compression::None:
            break;
    }
    return "";
}

// Whether `resident` bytes more may be taken now, and `reserved` bytes of address space besides
// (mapped but never touched), asked before each step of the output's growth.
using MemoryCheck = std::function<bool(std::uint64_t resident, std::uint64_t reserved)>;
// Told, with a growing offset, that the input before it will not be read again: the caller may
// give its memory back while the rest decompresses.
using InputDone = std::function<void(std::size_t upTo)>;

// The text of a whole compressed stream (gzip members one after another, xz and zstd streams and
// frames, bzip2 streams). The output is sized at once where the format records its size (zstd's
// frame sizes, xz's index, a single gzip member's trailer) and otherwise grows in steps; each
// allocation first asks fits for what the text will need (memoryForText, and reservedForText of
// address space).
// - None: bytes hold the whole text.
// - NoMemory: the text would not fit; bytes are empty.
// - Damaged: the stream is corrupt or cut short; bytes hold what decompressed before the damage.
// Blocks and frames whose places the stream records are decompressed on several threads.
// Where one decoder writes a text whose size is known first (one zstd frame, one xz block),
// observer (if any) is begun on the output and given its parts as they come, on other threads
// while the rest decompresses, as a read gives a plain file's; otherwise it is not begun, and
// when the read fails the bytes it began on may not be the result's.
ReadResult decompress(Compression compression, const unsigned char* data, std::size_t size,
                      const MemoryCheck& fits, const InputDone& inputDone = {},
                      ReadObserver* observer = nullptr);
// The same, with the process's own memory room as the check.
ReadResult decompress(Compression compression, const unsigned char* data, std::size_t size);

}  // namespace pelora::platform
