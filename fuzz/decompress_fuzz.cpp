// The decompressing read on random and mutated streams: whatever the bytes, it ends (no hang),
// holds nothing past its memory room, and says what it did: the whole text, what came before
// the damage, or no memory with nothing held. A gzip stream it reads whole is what zlib reads.
//
// Input: one mode byte, then the stream. Mode 0..3 puts the stream under that format's name
// whatever its first bytes; any other mode lets the first bytes tell, as the read does.

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "check.h"
#include "platform/files/decompress.h"

namespace {

using pelora::platform::Compression;
using pelora::platform::ReadError;

// Small, so that a stream that claims or makes gigabytes meets the room at once.
constexpr std::uint64_t kRoom = std::uint64_t{64} << 20;

// zlib's own reading of gzip members one after another; false when it finds them damaged.
bool zlibReads(const unsigned char* data, std::size_t size, std::vector<unsigned char>& text) {
    std::size_t pos = 0;
    while (pos < size) {
        z_stream z{};
        if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
        z.next_in = const_cast<Bytef*>(data + pos);
        z.avail_in = static_cast<uInt>(size - pos);
        int r = Z_OK;
        unsigned char chunk[16384];
        while (r == Z_OK) {
            z.next_out = chunk;
            z.avail_out = sizeof chunk;
            r = inflate(&z, Z_NO_FLUSH);
            text.insert(text.end(), chunk, chunk + (sizeof chunk - z.avail_out));
            if (text.size() > kRoom) r = Z_MEM_ERROR;
        }
        pos += z.total_in;
        inflateEnd(&z);
        if (r != Z_STREAM_END) return false;
        // Zeros after the last member are padding.
        bool zeros = true;
        for (std::size_t i = pos; i < size && zeros; ++i) zeros = data[i] == 0;
        if (zeros) return true;
    }
    return true;
}

std::uint64_t hashOf(const char* p, std::size_t n) {
    std::uint64_t h = 1469598103934665603u;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211u;
    return h;
}

// What the read hands on as it decompresses, each piece's bytes as they were when it came.
class Recorder final : public pelora::platform::ReadObserver {
  public:
    struct Piece {
        std::size_t from, to;
        std::uint64_t hash;
    };
    void begin(const char* data, std::size_t size) override {
        const std::lock_guard lock(mutex);
        FUZZ_CHECK(begun == nullptr);
        begun = data;
        begunSize = size;
    }
    void arrived(std::size_t from, std::size_t to) override {
        FUZZ_CHECK(begun != nullptr && from < to && to <= begunSize);
        const std::uint64_t h = hashOf(begun + from, to - from);
        const std::lock_guard lock(mutex);
        pieces.push_back({from, to, h});
    }
    std::mutex mutex;
    const char* begun = nullptr;
    std::size_t begunSize = 0;
    std::vector<Piece> pieces;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const unsigned mode = data[0];
    const unsigned char* stream = data + 1;
    const std::size_t n = size - 1;
    static constexpr Compression kNamed[] = {Compression::Gzip, Compression::Xz, Compression::Zstd,
                                             Compression::Bzip2};
    const Compression compression =
        mode < 4 ? kNamed[mode]
                 : pelora::platform::compressionOf(
                       stream, std::min(n, pelora::platform::kCompressionMagicBytes));
    if (compression == Compression::None) return 0;

    std::uint64_t taken = 0;
    Recorder recorder;
    const pelora::platform::ReadResult read = pelora::platform::decompress(
        compression, stream, n,
        [&](std::uint64_t bytes, std::uint64_t) {
            if (taken + bytes > kRoom) return false;
            taken += bytes;
            return true;
        },
        {}, &recorder);
    // The pieces never overlap; where the text is the buffer they came from, each one inside it
    // is the text there (it was final when it came), and a whole read came in whole.
    std::sort(recorder.pieces.begin(), recorder.pieces.end(),
              [](const Recorder::Piece& a, const Recorder::Piece& b) { return a.from < b.from; });
    std::size_t arrived = 0;
    for (std::size_t i = 0; i < recorder.pieces.size(); ++i) {
        const Recorder::Piece& p = recorder.pieces[i];
        FUZZ_CHECK(i == 0 || recorder.pieces[i - 1].to <= p.from);
        arrived += p.to - p.from;
        if (read.bytes.data && read.bytes.data.get() == recorder.begun && p.to <= read.bytes.size)
            FUZZ_CHECK(hashOf(read.bytes.data.get() + p.from, p.to - p.from) == p.hash);
    }
    if (read.error == ReadError::None && recorder.begun != nullptr &&
        read.bytes.data.get() == recorder.begun)
        FUZZ_CHECK(arrived == read.bytes.size);
    FUZZ_CHECK(read.compression == compression);
    FUZZ_CHECK(read.error == ReadError::None || read.error == ReadError::Damaged ||
               read.error == ReadError::NoMemory);
    if (read.error == ReadError::NoMemory) {
        FUZZ_CHECK(!read.bytes.data);
        return 0;
    }
    FUZZ_CHECK(read.bytes.data);
    FUZZ_CHECK(read.bytes.size <= kRoom);
    if (compression == Compression::Gzip && read.error == ReadError::None) {
        std::vector<unsigned char> reference;
        FUZZ_CHECK(zlibReads(stream, n, reference));
        FUZZ_CHECK(reference.size() == read.bytes.size);
        FUZZ_CHECK(reference.empty() ||
                   std::memcmp(reference.data(), read.bytes.data.get(), reference.size()) == 0);
    }
    return 0;
}
