#pragma once

// The store behind a view of some of a model's lines (TextModel's second kind). Private to the
// text model.

#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pelora::text {
class TextModel;
}

namespace pelora::text::detail {

inline constexpr std::size_t kViewStride = 64;
inline constexpr std::size_t kBlocksPerChunk = 256;

// kViewStride lines of a view: the first one's number in the source and the view's units before
// it, and each one's number as its distance from the first.
struct ViewBlock {
    std::uint64_t firstLine;
    std::uint64_t unitsBefore;
    std::uint32_t delta[kViewStride];
};

// Blocks are set aside a chunk at a time and never move, so a view reads them while the builder
// writes the next ones.
struct ViewChunk {
    ViewBlock blocks[kBlocksPerChunk];
};

// Where the chunks lie, in order. The builder puts a new chunk in the first free slot (past what
// every view reads), and copies the entries to a larger table when they are all taken; a view reads
// the table it was made with.
struct ChunkTable {
    std::unique_ptr<ViewChunk*[]> entries;
    std::size_t capacity = 0;
};

// Owns the chunks for every view made from it; only the builder touches it.
struct LineStore {
    std::vector<std::unique_ptr<ViewChunk>> chunks;
    std::shared_ptr<ChunkTable> table;
};

struct LineView {
    std::shared_ptr<const TextModel> source;
    std::shared_ptr<const LineStore> store;  // keeps the chunks
    std::shared_ptr<const ChunkTable> table;
    qsizetype lines = 0;
    std::size_t chunks = 0;  // in use when the view was made

    std::size_t blockCount() const { return (std::size_t(lines) + kViewStride - 1) / kViewStride; }
    const ViewBlock& block(std::size_t b) const {
        return table->entries[b / kBlocksPerChunk]->blocks[b % kBlocksPerChunk];
    }
};

}  // namespace pelora::text::detail
