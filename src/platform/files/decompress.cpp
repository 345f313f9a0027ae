#include "platform/files/decompress.h"

#include <bzlib.h>
#include <libdeflate.h>
#include <lzma.h>
#include <zlib.h>
// For the decoder's option to write into the caller's buffer in place.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/files/memory_room.h"
#include "platform/threads/parallel.h"

namespace pelora::platform {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
// The least the output grows by when the stream does not say how long it is.
constexpr std::size_t kLeastGrowth = 4 * kMiB;
// A first guess at a stream's text, per compressed byte, when nothing says: logs shrink more.
constexpr std::uint64_t kGuessedRatio = 6;
// No deflate stream gives more than about 1032 bytes per byte (258-byte matches of one bit
// each), so a gzip trailer claiming more is a lie and is not taken at its word.
constexpr std::uint64_t kDeflateMostRatio = 1032;
// zlib and libbz2 count bytes in 32 bits: one call takes at most this much.
constexpr std::size_t kLargestCall = std::size_t{1} << 30;
// The xz decoder may take this much for its dictionary; xz's own presets need at most 65 MB.
constexpr std::uint64_t kXzMemoryLimit = std::uint64_t{1} << 30;

unsigned workThreads() { return std::min(hardwareThreads(), 16u); }

bool allZero(const unsigned char* p, std::size_t n) {
    return std::all_of(p, p + n, [](unsigned char b) { return b == 0; });
}

std::uint32_t littleEndian32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

bool isGzip(const unsigned char* p, std::size_t n) {
    // Deflate is the one method; the top three flag bits are reserved and zero.
    return n >= 4 && p[0] == 0x1f && p[1] == 0x8b && p[2] == 8 && (p[3] & 0xe0) == 0;
}

bool isBzip2(const unsigned char* p, std::size_t n) {
    // "BZh", the block size, then a block's magic or, for an empty stream, the end's.
    return n >= 10 && std::memcmp(p, "BZh", 3) == 0 && p[3] >= '1' && p[3] <= '9' &&
           (std::memcmp(p + 4, "\x31\x41\x59\x26\x53\x59", 6) == 0 ||
            std::memcmp(p + 4, "\x17\x72\x45\x38\x50\x90", 6) == 0);
}

// The decompressed bytes, in a buffer that grows only as far as the memory check allows.
class Output {
  public:
    explicit Output(const MemoryCheck& fits) : fits_(fits) {}

    // Room for at least total bytes in all.
    bool reserve(std::uint64_t total, Prefault prefault = Prefault::No) {
        if (buffer_ && total <= capacity_) return true;
        if (total > SIZE_MAX / 2) return false;
        // What is held already is counted in the room as it stands.
        const std::uint64_t need = memoryForText(static_cast<std::size_t>(total));
        if (!fits_(need - std::min<std::uint64_t>(need, capacity_),
                   reservedForText(static_cast<std::size_t>(total))))
            return false;
        const auto size = static_cast<std::size_t>(total);
        if (!buffer_) {
            buffer_ = allocateBuffer(size, prefault);
            if (!buffer_) return false;
        } else if (!resizeBuffer(buffer_, used_, size)) {
            return false;
        }
        capacity_ = size;
        return true;
    }
    // More room when the stream does not say how much it holds: a quarter more, or the least
    // step when that much no longer fits.
    bool grow() {
        const std::uint64_t step = std::max<std::uint64_t>(capacity_ / 4, kLeastGrowth);
        return reserve(capacity_ + step) || reserve(capacity_ + kLeastGrowth);
    }
    unsigned char* data() { return reinterpret_cast<unsigned char*>(buffer_.get()); }
    unsigned char* end() { return data() + used_; }
    std::size_t space() const { return capacity_ - used_; }
    std::size_t used() const { return used_; }
    void advance(std::size_t n) { used_ += n; }
    void setUsed(std::size_t n) { used_ = n; }

    // The bytes, with no room left over.
    FileBytes take() {
        if (!buffer_ && !reserve(0)) return {};
        if (capacity_ > used_ && resizeBuffer(buffer_, used_, used_)) capacity_ = used_;
        FileBytes bytes;
        bytes.data = std::move(buffer_);
        bytes.size = used_;
        return bytes;
    }

  private:
    const MemoryCheck& fits_;
    Buffer buffer_{nullptr, BufferRelease{}};
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
};

// --- handing the text on as it comes ---------------------------------------------------------

// The input goes back behind a decoder in steps: few calls, yet little of it held at the end.
std::size_t giveBackStep(std::size_t input) {
    return std::clamp<std::size_t>(input / 16, kMiB, 8 * kMiB);
}
// Pieces of the text go to the observer as soon as all their bytes are in.
constexpr std::size_t kPiece = std::size_t{1} << 20;
// A decoder writing front to back has the pages ahead of it faulted in meanwhile, in steps and
// no further ahead than this, so that the text is not resident long before the compressed bytes
// it comes from are given back.
constexpr std::size_t kPopulateStep = 2 * kMiB;
constexpr std::size_t kPopulateLead = 16 * kMiB;
// One thread faulting pages in measured slower than a decoder writes them.
constexpr std::size_t kPopulators = 2;

// An output of known size written by decoders on some threads while, on others, the observer
// takes the pieces that are whole (its line index over them, as over a plain file's bytes
// arriving from the disk) and threads fault in the pages a single decoder comes to next.
class Handover {
  public:
    Handover(unsigned char* data, std::size_t total, ReadObserver* observer)
        : data_(data),
          total_(total),
          observer_(observer),
          filled_(observer ? (total + kPiece - 1) / kPiece : 0, 0) {}

    // Decoders call this as [from, to) of the text becomes final; no two give the same bytes.
    void produced(std::size_t from, std::size_t to) {
        if (from >= to) return;
        bool news = false;  // a piece whole, or the front past a step
        {
            const std::lock_guard lock(mutex_);
            for (std::size_t k = from / kPiece; k < filled_.size() && k * kPiece < to; ++k) {
                const std::size_t end = pieceEnd(k);
                filled_[k] += std::min(to, end) - std::max(from, k * kPiece);
                news = news || filled_[k] == end - k * kPiece;
            }
            news = news || to / kPopulateStep != front_ / kPopulateStep;
            front_ = std::max(front_, to);
        }
        if (news) changed_.notify_all();
    }

    // Runs decode(k) for each of producers decoders, each calling produced as it goes, and the
    // pieces and the faulting on the other threads; returns when all of them are done. The
    // decoders come first, so that nothing waits on a decoder no thread has taken.
    template <typename Decode>
    void run(std::size_t producers, const Decode& decode) {
        const std::size_t helpers = producers == 1 ? kPopulators : 0;
        producers_ = producers;
        runChunks(
            producers + helpers + filled_.size(),
            [&](std::size_t k) {
                try {
                    if (k < producers) {
                        struct Ended {
                            Handover& h;
                            ~Ended() { h.ended(); }
                        } ended{*this};
                        decode(k);
                    } else if (k < producers + helpers) {
                        populateAhead();
                    } else {
                        handOn(k - producers - helpers);
                    }
                } catch (...) {
                    // The chunks not yet begun are dropped, decoders among them: nothing waits
                    // for them.
                    ended(producers);
                    throw;
                }
            },
            // The decoders set the read's pace: one thread more than they and their helpers keeps
            // up with the pieces, and more only took processor time from them (measured on a busy
            // machine); all of them take what is left once the decoders are done.
            static_cast<unsigned>(std::min<std::size_t>(workThreads(), producers + helpers + 1)));
    }

  private:
    void ended(std::size_t all = 0) {
        {
            const std::lock_guard lock(mutex_);
            ended_ = all > 0 ? all : ended_ + 1;
        }
        changed_.notify_all();
    }

    std::size_t pieceEnd(std::size_t k) const { return std::min(total_, (k + 1) * kPiece); }

    void handOn(std::size_t k) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] {
                return ended_ >= producers_ || filled_[k] == pieceEnd(k) - k * kPiece;
            });
            if (filled_[k] != pieceEnd(k) - k * kPiece) return;  // a decoder stopped short
        }
        observer_->arrived(k * kPiece, pieceEnd(k));
    }

    // Each takes the next step not yet taken, once it lies within the lead of the decoder.
    void populateAhead() {
        const auto base = reinterpret_cast<std::uintptr_t>(data_);
        for (;;) {
            std::size_t at = 0;
            std::size_t next = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] {
                    return ended_ >= producers_ || populated_ >= total_ ||
                           populated_ < front_ + kPopulateLead;
                });
                if (ended_ >= producers_ || populated_ >= total_) return;
                at = std::max(populated_, front_);
                next = std::min(total_, at + (kPopulateStep - (base + at) % kPopulateStep));
                populated_ = next;
            }
            populateBuffer(reinterpret_cast<char*>(data_ + at), next - at);
        }
    }

    unsigned char* const data_;
    const std::size_t total_;
    ReadObserver* const observer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::size_t> filled_;  // bytes in, per piece
    std::size_t front_ = 0;            // the furthest byte in
    std::size_t populated_ = 0;        // faulted in, or being, up to here
    std::size_t producers_ = 0;
    std::size_t ended_ = 0;
};

// --- gzip -------------------------------------------------------------------------------------

// One member through zlib, which streams: for a member whose size was not known or that is
// damaged, since libdeflate tells neither how much it wrote nor where it stopped.
ReadError inflateMember(const unsigned char* in, std::size_t size, std::size_t* consumed,
                        Output& out) {
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return ReadError::NoMemory;
    std::size_t pos = 0;
    ReadError error = ReadError::None;
    for (;;) {
        if (out.space() == 0 && !out.grow()) {
            error = ReadError::NoMemory;
            break;
        }
        const std::size_t inChunk = std::min(size - pos, kLargestCall);
        const std::size_t outChunk = std::min(out.space(), kLargestCall);
        z.next_in = const_cast<Bytef*>(in + pos);
        z.avail_in = static_cast<uInt>(inChunk);
        z.next_out = out.end();
        z.avail_out = static_cast<uInt>(outChunk);
        const int r = inflate(&z, Z_NO_FLUSH);
        pos += inChunk - z.avail_in;
        out.advance(outChunk - z.avail_out);
        if (r == Z_STREAM_END) break;
        // Z_BUF_ERROR with room to spare: the input ended inside the member.
        if (r == Z_OK || (r == Z_BUF_ERROR && z.avail_out == 0)) continue;
        error = r == Z_MEM_ERROR ? ReadError::NoMemory : ReadError::Damaged;
        break;
    }
    inflateEnd(&z);
    *consumed = pos;
    return error;
}

struct DeflateFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

ReadError gunzip(const unsigned char* in, std::size_t size, Output& out) {
    // A single member's trailer gives its size modulo 2^32: the output is sized by it, and a
    // member that does not fit (a larger file, or several members) goes through zlib instead.
    std::uint64_t hint = size >= 18 ? littleEndian32(in + size - 4) : 0;
    hint = std::min<std::uint64_t>(hint, std::uint64_t{size} * kDeflateMostRatio);
    if (!out.reserve(hint, Prefault::Yes)) return ReadError::NoMemory;
    // libdeflate measured three times as fast as zlib on logs: 0.19 s against 0.6 s for 100 MB.
    const std::unique_ptr<libdeflate_decompressor, DeflateFree> d(libdeflate_alloc_decompressor());
    if (!d) return ReadError::NoMemory;
    std::size_t pos = 0;
    while (pos < size) {
        if (pos > 0) {
            if (allZero(in + pos, size - pos)) break;  // padding after the last member
            if (!isGzip(in + pos, size - pos)) return ReadError::Damaged;
        }
        std::size_t inUsed = 0;
        std::size_t outUsed = 0;
        if (out.space() > 0 &&
            libdeflate_gzip_decompress_ex(d.get(), in + pos, size - pos, out.end(), out.space(),
                                          &inUsed, &outUsed) == LIBDEFLATE_SUCCESS) {
            pos += inUsed;
            out.advance(outUsed);
            continue;
        }
        std::size_t consumed = 0;
        const ReadError error = inflateMember(in + pos, size - pos, &consumed, out);
        if (error != ReadError::None) return error;
        pos += consumed;
    }
    return ReadError::None;
}

// --- xz ---------------------------------------------------------------------------------------

struct IndexFree {
    void operator()(lzma_index* i) const { lzma_index_end(i, nullptr); }
};
using XzIndex = std::unique_ptr<lzma_index, IndexFree>;

// The index of every stream in the file, read back from its end; null when the file does not
// end in whole streams (cut short) or an index is damaged.
XzIndex xzIndex(const unsigned char* in, std::size_t size) {
    XzIndex all;
    std::size_t pos = size;
    lzma_vli padding = 0;
    while (pos > 0) {
        if (pos % 4 != 0 || pos < 2 * LZMA_STREAM_HEADER_SIZE) return nullptr;
        if (allZero(in + pos - 4, 4)) {  // stream padding, in fours
            pos -= 4;
            padding += 4;
            continue;
        }
        lzma_stream_flags footer{};
        if (lzma_stream_footer_decode(&footer, in + pos - LZMA_STREAM_HEADER_SIZE) != LZMA_OK)
            return nullptr;
        if (footer.backward_size > pos - 2 * LZMA_STREAM_HEADER_SIZE) return nullptr;
        const std::size_t indexAt = pos - LZMA_STREAM_HEADER_SIZE - footer.backward_size;
        lzma_index* raw = nullptr;
        // No more records than two bytes each: a count that claims more is damage, and must not
        // become an allocation of that many.
        std::uint64_t limit = lzma_index_memusage(1, footer.backward_size / 2 + 1);
        std::size_t indexPos = 0;
        if (lzma_index_buffer_decode(&raw, &limit, nullptr, in + indexAt, &indexPos,
                                     footer.backward_size) != LZMA_OK)
            return nullptr;
        XzIndex index(raw);
        const lzma_vli blocks = lzma_index_total_size(raw);
        if (indexPos != footer.backward_size || indexAt < LZMA_STREAM_HEADER_SIZE + blocks)
            return nullptr;
        const std::size_t start = indexAt - blocks - LZMA_STREAM_HEADER_SIZE;
        lzma_stream_flags header{};
        if (lzma_stream_header_decode(&header, in + start) != LZMA_OK ||
            lzma_stream_flags_compare(&header, &footer) != LZMA_OK ||
            lzma_index_stream_flags(raw, &footer) != LZMA_OK ||
            lzma_index_stream_padding(raw, padding) != LZMA_OK)
            return nullptr;
        padding = 0;
        if (all) {
            lzma_index* later = all.release();
            if (lzma_index_cat(raw, later, nullptr) != LZMA_OK) {
                lzma_index_end(later, nullptr);
                return nullptr;
            }
        }
        all = std::move(index);
        pos = start;
    }
    return all;
}

struct XzBlock {
    std::size_t in = 0;      // where its header starts
    std::size_t inSize = 0;  // header, data, padding and check
    std::size_t unpadded = 0;
    std::size_t out = 0;
    std::size_t outSize = 0;
    lzma_check check = LZMA_CHECK_NONE;
};

// One block decoded into its place in steps of at most step bytes, each step's text told to
// produced(from, to) and the input it has used so far to consumed(upTo).
template <typename Produced, typename Consumed>
bool decodeXzBlock(const unsigned char* in, const XzBlock& b, unsigned char* out, std::size_t step,
                   const Produced& produced, const Consumed& consumed) {
    lzma_filter filters[LZMA_FILTERS_MAX + 1];
    lzma_block block{};
    block.version = 1;
    block.check = b.check;
    block.filters = filters;
    const unsigned char* at = in + b.in;
    block.header_size = lzma_block_header_size_decode(at[0]);
    if (block.header_size > b.inSize) return false;
    if (lzma_block_header_decode(&block, nullptr, at) != LZMA_OK) return false;
    lzma_stream s = LZMA_STREAM_INIT;
    bool ok = lzma_block_compressed_size(&block, b.unpadded) == LZMA_OK &&
              lzma_block_decoder(&s, &block) == LZMA_OK;
    s.next_in = at + block.header_size;
    s.avail_in = b.inSize - block.header_size;
    std::size_t done = 0;
    while (ok) {
        s.next_out = out + b.out + done;
        s.avail_out = std::min(b.outSize - done, step);
        const lzma_ret r = lzma_code(&s, LZMA_RUN);
        const auto now = static_cast<std::size_t>(s.next_out - (out + b.out));
        produced(b.out + done, b.out + now);
        consumed(static_cast<std::size_t>(s.next_in - in));
        done = now;
        if (r == LZMA_STREAM_END) break;
        ok = r == LZMA_OK;
    }
    lzma_end(&s);
    lzma_filters_free(filters, nullptr);
    return ok && done == b.outSize;
}

// The whole file through one streaming decoder, growing the output as it comes: for a file
// without a readable index, and to keep what came before the damage in a damaged one.
ReadError unxzStreaming(const unsigned char* in, std::size_t size, Output& out) {
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&s, kXzMemoryLimit, LZMA_CONCATENATED) != LZMA_OK)
        return ReadError::NoMemory;
    s.next_in = in;
    s.avail_in = size;
    ReadError error = ReadError::None;
    for (;;) {
        if (out.space() == 0 && !out.grow()) {
            error = ReadError::NoMemory;
            break;
        }
        s.next_out = out.end();
        s.avail_out = out.space();
        const std::size_t room = s.avail_out;
        const lzma_ret r = lzma_code(&s, LZMA_FINISH);
        out.advance(room - s.avail_out);
        if (r == LZMA_STREAM_END) break;
        if (r == LZMA_OK) continue;
        error = r == LZMA_MEM_ERROR ? ReadError::NoMemory : ReadError::Damaged;
        break;
    }
    lzma_end(&s);
    return error;
}

ReadError unxz(const unsigned char* in, std::size_t size, Output& out, const InputDone& inputDone,
               ReadObserver* observer) {
    const XzIndex index = xzIndex(in, size);
    if (!index) {
        // No index to size the output by: in steps from a guess.
        static_cast<void>(out.reserve(std::uint64_t{size} * kGuessedRatio));
        return unxzStreaming(in, size, out);
    }
    const lzma_vli total = lzma_index_uncompressed_size(index.get());
    if (!out.reserve(total)) return ReadError::NoMemory;
    // The index tells where each block lies in the file and in the text, so each is decoded
    // straight into its place, on as many threads as there are blocks.
    std::vector<XzBlock> blocks;
    lzma_index_iter iter;
    lzma_index_iter_init(&iter, index.get());
    while (!lzma_index_iter_next(&iter, LZMA_INDEX_ITER_NONEMPTY_BLOCK)) {
        XzBlock b;
        b.in = static_cast<std::size_t>(iter.block.compressed_file_offset);
        b.inSize = static_cast<std::size_t>(iter.block.total_size);
        b.unpadded = static_cast<std::size_t>(iter.block.unpadded_size);
        b.out = static_cast<std::size_t>(iter.block.uncompressed_file_offset);
        b.outSize = static_cast<std::size_t>(iter.block.uncompressed_size);
        b.check = iter.stream.flags->check;
        if (b.in > size || b.inSize > size - b.in || b.out > total || b.outSize > total - b.out)
            return unxzStreaming(in, size, out);
        blocks.push_back(b);
    }
    // The input before the first block not yet done is given back as the blocks are done, and
    // a single block's as it goes.
    std::mutex mutex;
    std::vector<char> done(blocks.size(), 0);
    std::size_t whole = 0;  // the blocks before it are done
    std::atomic<bool> failed{false};
    std::size_t singleEnd = 0;  // a single block's text so far
    // Blocks decoded side by side are the pace already, and each holds a dictionary besides: the
    // text is handed on as it comes only from a single block, and otherwise indexed after, when
    // the dictionaries are gone (handing it on measured no faster and held more at once).
    ReadObserver* const handedTo = blocks.size() == 1 ? observer : nullptr;
    if (handedTo) handedTo->begin(reinterpret_cast<const char*>(out.data()), total);
    Handover handover(out.data(), static_cast<std::size_t>(total), handedTo);
    handover.run(blocks.size(), [&](std::size_t k) {
        if (failed.load()) return;
        const auto produced = [&](std::size_t from, std::size_t to) {
            handover.produced(from, to);
            if (blocks.size() == 1) singleEnd = to;
        };
        std::size_t given = 0;
        const auto consumed = [&](std::size_t upTo) {
            if (!inputDone || blocks.size() != 1 || upTo - given < giveBackStep(size)) return;
            inputDone(upTo);
            given = upTo;
        };
        if (!decodeXzBlock(in, blocks[k], out.data(), handedTo ? kPiece : SIZE_MAX, produced,
                           consumed)) {
            failed.store(true);
            return;
        }
        const std::lock_guard lock(mutex);
        done[k] = 1;
        const std::size_t before = whole;
        while (whole < blocks.size() && done[whole]) ++whole;
        if (inputDone && whole > before) inputDone(whole < blocks.size() ? blocks[whole].in : size);
    });
    if (!failed.load()) {
        out.setUsed(static_cast<std::size_t>(total));
        return ReadError::None;
    }
    if (blocks.size() == 1) {
        // Its input went back as it was used: the text is what it gave before the damage.
        out.setUsed(singleEnd);
        return ReadError::Damaged;
    }
    if (inputDone && whole > 0) {
        // Part of the input is gone: the text is the blocks before the first one not done.
        out.setUsed(blocks[whole].out);
        return ReadError::Damaged;
    }
    out.setUsed(0);
    return unxzStreaming(in, size, out);
}

// --- zstd -------------------------------------------------------------------------------------

struct DctxFree {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};
using Dctx = std::unique_ptr<ZSTD_DCtx, DctxFree>;

// Frame by frame through the streaming decoder, growing the output as it comes.
ReadError unzstdStreaming(const unsigned char* in, std::size_t size, Output& out) {
    const Dctx d(ZSTD_createDCtx());
    if (!d) return ReadError::NoMemory;
    // In steps: given a whole frame and room for all its text, the decoder takes it in one go,
    // and then gives nothing of a damaged one.
    constexpr std::size_t kStep = 64 << 10;
    std::size_t pos = 0;
    std::size_t last = 1;  // what the decoder still wants; 0 at the end of a frame
    for (;;) {
        if (pos == size && last == 0) return ReadError::None;
        if (out.space() == 0 && !out.grow()) return ReadError::NoMemory;
        ZSTD_outBuffer output{out.end(), std::min(out.space(), kStep), 0};
        ZSTD_inBuffer input{in + pos, std::min(size - pos, kStep), 0};
        last = ZSTD_decompressStream(d.get(), &output, &input);
        pos += input.pos;
        out.advance(output.pos);
        if (ZSTD_isError(last)) {
            return ZSTD_getErrorCode(last) == ZSTD_error_memory_allocation ? ReadError::NoMemory
                                                                           : ReadError::Damaged;
        }
        // Room left and nothing taken or given: the input ended inside a frame.
        if (input.pos == 0 && output.pos == 0 && last != 0) return ReadError::Damaged;
    }
}

ReadError zstdError(std::size_t code) {
    return ZSTD_getErrorCode(code) == ZSTD_error_memory_allocation ? ReadError::NoMemory
                                                                   : ReadError::Damaged;
}

// One frame of known size, as zstd writes a file, cannot be split: it is decompressed front to
// back straight into the output, whose pages are faulted in ahead of it and whose pieces are
// handed on as they come, and the input is given back behind it.
ReadError unzstdFrame(const unsigned char* in, std::size_t size, std::size_t total, Output& out,
                      const InputDone& inputDone, ReadObserver* observer) {
    const Dctx d(ZSTD_createDCtx());
    if (!d) return ReadError::NoMemory;
    // The output stays put between calls, so the decoder writes the text in place rather than
    // through a window of its own and a copy; a library without the option decodes the same.
    static_cast<void>(ZSTD_DCtx_setParameter(d.get(), ZSTD_d_stableOutBuffer, 1));
    if (observer) observer->begin(reinterpret_cast<const char*>(out.data()), total);
    Handover handover(out.data(), total, observer);
    ReadError error = ReadError::None;
    ZSTD_outBuffer output{out.data(), total, 0};
    handover.run(1, [&](std::size_t) {
        // In small steps: the text goes on and the input goes back as it is decompressed, and
        // a call that meets damage gives nothing of what it decoded before it.
        constexpr std::size_t kStep = 32 << 10;
        ZSTD_inBuffer input{in, 0, 0};
        std::size_t given = 0;
        for (;;) {
            input.size = std::min(size, input.pos + kStep);
            const std::size_t outBefore = output.pos;
            const std::size_t inBefore = input.pos;
            const std::size_t r = ZSTD_decompressStream(d.get(), &output, &input);
            if (ZSTD_isError(r)) {
                error = zstdError(r);
                return;
            }
            handover.produced(outBefore, output.pos);
            // Given back in large steps: each is a call that stops every thread of the process.
            if (inputDone && (input.pos - given >= giveBackStep(size) || input.pos == size)) {
                inputDone(input.pos);
                given = input.pos;
            }
            if (r == 0) return;
            // Nothing taken or given with all the input there: it ended inside the frame.
            if (input.pos == size && inBefore == input.pos && outBefore == output.pos) {
                error = ReadError::Damaged;
                return;
            }
        }
    });
    out.setUsed(output.pos);
    if (error == ReadError::None && output.pos != total) error = ReadError::Damaged;
    return error;
}

ReadError unzstd(const unsigned char* in, std::size_t size, Output& out, const InputDone& inputDone,
                 ReadObserver* observer) {
    struct Frame {
        std::size_t in = 0;
        std::size_t inSize = 0;
        std::size_t out = 0;
        std::size_t outSize = 0;
    };
    // Each frame's header may say how much it holds; when all do, every frame is decompressed
    // in one call straight into its place, frames on threads of their own.
    std::vector<Frame> frames;
    std::uint64_t total = 0;
    bool sized = true;
    for (std::size_t pos = 0; pos < size && sized;) {
        const std::size_t n = ZSTD_findFrameCompressedSize(in + pos, size - pos);
        const unsigned long long content =
            ZSTD_isError(n) ? ZSTD_CONTENTSIZE_ERROR : ZSTD_getFrameContentSize(in + pos, n);
        sized = content != ZSTD_CONTENTSIZE_ERROR && content != ZSTD_CONTENTSIZE_UNKNOWN &&
                content <= SIZE_MAX / 2 - total;
        if (sized) {
            frames.push_back(
                {pos, n, static_cast<std::size_t>(total), static_cast<std::size_t>(content)});
            total += content;
            pos += n;
        }
    }
    if (!sized) {
        static_cast<void>(out.reserve(std::uint64_t{size} * kGuessedRatio));
        return unzstdStreaming(in, size, out);
    }
    if (!out.reserve(total, Prefault::No)) return ReadError::NoMemory;
    if (frames.size() == 1 && frames[0].inSize == size)
        return unzstdFrame(in, size, static_cast<std::size_t>(total), out, inputDone, observer);
    std::atomic<bool> failed{false};
    runChunks(
        frames.size(),
        [&](std::size_t k) {
            if (failed.load()) return;
            const Frame& f = frames[k];
            const Dctx d(ZSTD_createDCtx());
            const std::size_t got =
                d ? ZSTD_decompressDCtx(d.get(), out.data() + f.out, f.outSize, in + f.in, f.inSize)
                  : 0;
            if (!d || ZSTD_isError(got) || got != f.outSize) failed.store(true);
        },
        workThreads());
    if (!failed.load()) {
        out.setUsed(static_cast<std::size_t>(total));
        return ReadError::None;
    }
    out.setUsed(0);
    return unzstdStreaming(in, size, out);
}

// --- bzip2 ------------------------------------------------------------------------------------

constexpr std::uint64_t kBlockMagic = 0x314159265359;
constexpr std::uint64_t kEndMagic = 0x177245385090;
constexpr std::uint64_t kMagicMask = (std::uint64_t{1} << 48) - 1;
// Below this a stream holds too few blocks to share out.
constexpr std::size_t kParallelBzip2From = std::size_t{1} << 20;

// Bits read from any bit offset, the first bit the highest of its byte, as bzip2 writes them.
std::uint64_t bitsAt(const unsigned char* in, std::size_t size, std::uint64_t bit, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i, ++bit) {
        const std::size_t byte = static_cast<std::size_t>(bit >> 3);
        v = v << 1 | (byte < size ? (in[byte] >> (7 - (bit & 7))) & 1u : 0u);
    }
    return v;
}

class BitWriter {
  public:
    void put(std::uint64_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (bits_ % 8 == 0) bytes_.push_back(0);
            bytes_.back() =
                static_cast<char>(bytes_.back() | ((value >> i) & 1u) << (7 - bits_ % 8));
            ++bits_;
        }
    }
    // n bits of in from bit `from`; the writer is on a byte boundary.
    void copy(const unsigned char* in, std::size_t size, std::uint64_t from, std::uint64_t n) {
        const std::size_t first = static_cast<std::size_t>(from >> 3);
        const unsigned shift = static_cast<unsigned>(from & 7);
        const std::size_t whole = static_cast<std::size_t>(n >> 3);
        const std::size_t at = bytes_.size();
        bytes_.resize(at + whole);
        for (std::size_t i = 0; i < whole; ++i) {
            const unsigned hi = in[first + i];
            const unsigned lo = first + i + 1 < size ? in[first + i + 1] : 0u;
            bytes_[at + i] = static_cast<char>((hi << shift | lo >> (8 - shift)) & 0xff);
        }
        bits_ += whole * 8;
        put(bitsAt(in, size, from + whole * 8, static_cast<int>(n & 7)), static_cast<int>(n & 7));
    }
    std::string& bytes() { return bytes_; }

  private:
    std::string bytes_;
    std::uint64_t bits_ = 0;
};

// The bit offsets of every block's and end's magic in the stream, by a scan of all of it.
void findMagics(const unsigned char* in, std::size_t size, std::vector<std::uint64_t>& blocks,
                std::vector<std::uint64_t>& ends) {
    const std::size_t pieces = std::clamp<std::size_t>(size / kParallelBzip2From, 1, workThreads());
    std::vector<std::vector<std::uint64_t>> found(pieces * 2);
    runChunks(
        pieces,
        [&](std::size_t k) {
            const std::size_t from = size / pieces * k;
            const std::size_t to = k + 1 == pieces ? size : size / pieces * (k + 1);
            // A window of the 8 bytes from p holds every 48 bits that begin in byte p.
            std::uint64_t w = 0;
            for (std::size_t i = from; i < from + 8; ++i) w = w << 8 | (i < size ? in[i] : 0u);
            for (std::size_t p = from; p < to; ++p) {
                for (unsigned s = 0; s < 8; ++s) {
                    const std::uint64_t v = (w >> (16 - s)) & kMagicMask;
                    if (v == kBlockMagic) found[2 * k].push_back(std::uint64_t{p} * 8 + s);
                    if (v == kEndMagic) found[2 * k + 1].push_back(std::uint64_t{p} * 8 + s);
                }
                w = w << 8 | (p + 8 < size ? in[p + 8] : 0u);
            }
        },
        workThreads());
    for (std::size_t k = 0; k < pieces; ++k) {
        blocks.insert(blocks.end(), found[2 * k].begin(), found[2 * k].end());
        ends.insert(ends.end(), found[2 * k + 1].begin(), found[2 * k + 1].end());
    }
}

// One block made a stream of its own (its header, the block, the end, whose combined CRC is the
// block's own) and decompressed.
// What one decoder of the shared ones keeps from block to block: its own memory, whichever
// thread runs it, so that each thread's allocator does not keep a decoder's worth of its own.
struct BlockDecoder {
    struct Piece {
        Buffer bytes{nullptr, BufferRelease{}};
        std::size_t size = 0;
        bool used = false;
    };
    std::vector<Piece> pieces;
    // The last block's text, mapped as the pieces are.
    class Text {
      public:
        char* data() { return bytes_.get(); }
        std::size_t size() const { return size_; }
        // n bytes, the first size() of them kept. Throws std::bad_alloc.
        void resize(std::size_t n) {
            if (n > room_) {
                Buffer more = reserveBuffer(n);
                if (!more) throw std::bad_alloc();
                if (size_ > 0) std::memcpy(more.get(), bytes_.get(), size_);
                bytes_ = std::move(more);
                room_ = n;
            }
            size_ = n;
        }

      private:
        Buffer bytes_{nullptr, BufferRelease{}};
        std::size_t room_ = 0;
        std::size_t size_ = 0;
    } text;

    static void* allocate(void* self, int n, int m) {
        auto& pieces = static_cast<BlockDecoder*>(self)->pieces;
        const std::size_t need = static_cast<std::size_t>(n) * static_cast<std::size_t>(m);
        for (Piece& p : pieces) {
            if (!p.used && p.size >= need) {
                p.used = true;
                return p.bytes.get();
            }
        }
        // The large ones mapped, so that a decoder let go gives them back to the system rather
        // than to an allocator that keeps them.
        Piece p;
        p.bytes = need >= kMiB ? reserveBuffer(need) : allocateBuffer(need, Prefault::No);
        if (!p.bytes) return nullptr;
        p.size = need;
        p.used = true;
        pieces.push_back(std::move(p));
        return pieces.back().bytes.get();
    }
    static void release(void* self, void* at) {
        for (Piece& p : static_cast<BlockDecoder*>(self)->pieces)
            if (p.bytes.get() == at) p.used = false;
    }
};

// One block made a stream of its own: the stream's header, the block, and the end, whose
// combined CRC is the block's own.
std::string bzip2BlockStream(const unsigned char* header, const unsigned char* in, std::size_t size,
                             std::uint64_t from, std::uint64_t to) {
    BitWriter w;
    w.put(std::uint64_t{header[0]} << 24 | std::uint64_t{header[1]} << 16 |
              std::uint64_t{header[2]} << 8 | header[3],
          32);
    w.copy(in, size, from, to - from);
    w.put(kEndMagic, 48);
    w.put(bitsAt(in, size, from + 48, 32), 32);
    return std::move(w.bytes());
}

enum class Block { Whole, TooLong, Damaged };

Block decodeBzip2Block(const unsigned char* header, const unsigned char* in, std::size_t size,
                       std::uint64_t from, std::uint64_t to, BlockDecoder& decoder) {
    BlockDecoder::Text& text = decoder.text;
    std::string stream = bzip2BlockStream(header, in, size, from, to);
    bz_stream s{};
    s.bzalloc = BlockDecoder::allocate;
    s.bzfree = BlockDecoder::release;
    s.opaque = &decoder;
    if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK) return Block::Damaged;
    s.next_in = stream.data();
    s.avail_in = static_cast<unsigned>(stream.size());
    // A block holds at most its size in runs of bytes already shortened once; one that gives far
    // more (long runs of one byte) is decompressed again straight into the output, under its
    // memory check.
    const std::size_t blockSize = static_cast<std::size_t>(header[3] - '0') * 100000;
    text.resize(blockSize + 4096);
    std::size_t done = 0;
    int r = BZ_OK;
    bool tooLong = false;
    while (r == BZ_OK) {
        if (done == text.size()) {
            if (text.size() >= 4 * blockSize) {
                tooLong = true;
                break;
            }
            text.resize(text.size() * 2);
        }
        s.next_out = text.data() + done;
        s.avail_out = static_cast<unsigned>(text.size() - done);
        const unsigned room = s.avail_out;
        const unsigned before = s.avail_in;
        r = BZ2_bzDecompress(&s);
        done += room - s.avail_out;
        if (r == BZ_OK && before == s.avail_in && room == s.avail_out) r = BZ_DATA_ERROR;
    }
    BZ2_bzDecompressEnd(&s);
    text.resize(done);
    return tooLong ? Block::TooLong : r == BZ_STREAM_END ? Block::Whole : Block::Damaged;
}

ReadError bunzip2Streams(const unsigned char* in, std::size_t size, Output& out);

enum class Shared { Done, NotShared, NoMemory, Damaged };

// A single stream's blocks on several threads. The blocks are found by their magic, which lies
// on any bit; the stream's combined CRC over the blocks' own proves that the magics found are
// the blocks, not bits inside one. Anything else is left to the one decoder.
Shared bunzip2Shared(const unsigned char* in, std::size_t size, Output& out,
                     const InputDone& inputDone) {
    if (size < kParallelBzip2From || workThreads() < 2) return Shared::NotShared;
    std::vector<std::uint64_t> blocks;
    std::vector<std::uint64_t> ends;
    findMagics(in, size, blocks, ends);
    // One end, after every block, followed by its CRC and at most a byte's padding.
    if (ends.size() != 1 || blocks.empty() || blocks.front() != 32 || blocks.back() >= ends[0] ||
        std::uint64_t{size} * 8 - ends[0] < 80 || std::uint64_t{size} * 8 - ends[0] >= 88)
        return Shared::NotShared;
    std::uint32_t combined = 0;
    for (std::uint64_t b : blocks)
        combined = (combined << 1 | combined >> 31) ^
                   static_cast<std::uint32_t>(bitsAt(in, size, b + 48, 32));
    if (combined != bitsAt(in, size, ends[0] + 48, 32)) return Shared::NotShared;
    blocks.push_back(ends[0]);
    // In rounds of a block a thread, so that little text waits outside the output. Each decoder
    // holds about five times its block. Two always share the work; more join while the room the
    // output has been allowed and not yet filled holds them, and while the blocks still to come
    // will make text enough to outweigh them (each but the last is filled before the next begins,
    // and its runs only lengthen it): so the decoders never take what the text was not allowed,
    // and the peak stays what two of them and the whole text make.
    const std::size_t blockSize = static_cast<std::size_t>(in[3] - '0') * 100000;
    const std::size_t decoderBytes = 5 * blockSize;
    const std::size_t most = std::max<std::size_t>(2, workThreads());
    std::vector<BlockDecoder> decoders(most);
    std::vector<Block> results(most);
    // Each block's stream starts with the stream's header, kept here: the input before the blocks
    // still to come may be given back.
    const unsigned char header[4] = {in[0], in[1], in[2], in[3]};
    for (std::size_t first = 0, n = 0; first + 1 < blocks.size(); first += n) {
        const std::size_t left = blocks.size() - 1 - first;
        const std::size_t more = std::min((left - 1) * 4 / 5 / 5, out.space() / decoderBytes);
        const std::size_t round = std::min(2 + more, most);
        n = std::min(round, left);
        // Decoders left out of this round give their memory back.
        for (std::size_t k = round; k < decoders.size(); ++k) decoders[k] = BlockDecoder{};
        runChunks(
            n,
            [&](std::size_t k) {
                results[k] = decodeBzip2Block(header, in, size, blocks[first + k],
                                              blocks[first + k + 1], decoders[k]);
            },
            static_cast<unsigned>(round));
        // In order, up to a damaged block: the text before it is whole.
        for (std::size_t k = 0; k < n; ++k) {
            if (results[k] == Block::Damaged) return Shared::Damaged;
            if (results[k] == Block::TooLong) {
                const std::string stream =
                    bzip2BlockStream(header, in, size, blocks[first + k], blocks[first + k + 1]);
                const ReadError e = bunzip2Streams(
                    reinterpret_cast<const unsigned char*>(stream.data()), stream.size(), out);
                if (e == ReadError::NoMemory) return Shared::NoMemory;
                if (e != ReadError::None) return Shared::Damaged;
                continue;
            }
            BlockDecoder::Text& text = decoders[k].text;
            while (out.space() < text.size())
                if (!out.grow()) return Shared::NoMemory;
            std::memcpy(out.end(), text.data(), text.size());
            out.advance(text.size());
        }
        if (inputDone) inputDone(static_cast<std::size_t>(blocks[first + n] / 8));
    }
    return Shared::Done;
}

ReadError bunzip2(const unsigned char* in, std::size_t size, Output& out,
                  const InputDone& inputDone) {
    // Nothing in the stream says how long its text is.
    static_cast<void>(out.reserve(std::uint64_t{size} * kGuessedRatio));
    switch (bunzip2Shared(in, size, out, inputDone)) {
        case Shared::Done:
            return ReadError::None;
        case Shared::NoMemory:
            return ReadError::NoMemory;
        case Shared::Damaged:
            return ReadError::Damaged;
        case Shared::NotShared:
            break;
    }
    return bunzip2Streams(in, size, out);
}

// Streams one after another through the one decoder, added to what out holds.
ReadError bunzip2Streams(const unsigned char* in, std::size_t size, Output& out) {
    std::size_t pos = 0;
    for (;;) {
        bz_stream s{};
        if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK) return ReadError::NoMemory;
        ReadError error = ReadError::None;
        for (;;) {
            if (out.space() == 0 && !out.grow()) {
                error = ReadError::NoMemory;
                break;
            }
            const std::size_t inChunk = std::min(size - pos, kLargestCall);
            const std::size_t outChunk = std::min(out.space(), kLargestCall);
            s.next_in = reinterpret_cast<char*>(const_cast<unsigned char*>(in + pos));
            s.avail_in = static_cast<unsigned>(inChunk);
            s.next_out = reinterpret_cast<char*>(out.end());
            s.avail_out = static_cast<unsigned>(outChunk);
            const int r = BZ2_bzDecompress(&s);
            const std::size_t taken = inChunk - s.avail_in;
            const std::size_t given = outChunk - s.avail_out;
            pos += taken;
            out.advance(given);
            if (r == BZ_STREAM_END) break;
            if (r != BZ_OK) {
                error = r == BZ_MEM_ERROR ? ReadError::NoMemory : ReadError::Damaged;
                break;
            }
            // Room left and nothing taken or given: the input ended inside the stream.
            if (taken == 0 && given == 0) {
                error = ReadError::Damaged;
                break;
            }
        }
        BZ2_bzDecompressEnd(&s);
        if (error != ReadError::None) return error;
        // Streams one after another (as parallel compressors write them) are one text.
        if (pos == size) return ReadError::None;
        if (!isBzip2(in + pos, size - pos)) return ReadError::Damaged;
    }
}

}  // namespace

Compression compressionOf(const unsigned char* head, std::size_t size) {
    if (isGzip(head, size)) return Compression::Gzip;
    if (size >= 6 && std::memcmp(head,
                                 "\xfd"
                                 "7zXZ\0",
                                 6) == 0)
        return Compression::Xz;
    if (size >= 4 && std::memcmp(head, "\x28\xb5\x2f\xfd", 4) == 0) return Compression::Zstd;
    if (isBzip2(head, size)) return Compression::Bzip2;
    return Compression::None;
}

ReadResult decompress(Compression compression, const unsigned char* data, std::size_t size,
                      const MemoryCheck& fits, const InputDone& inputDone, ReadObserver* observer) {
    ReadResult result;
    result.compression = compression;
    Output out(fits);
    try {
        switch (compression) {
            case Compression::Gzip:
                result.error = gunzip(data, size, out);
                break;
            case Compression::Xz:
                result.error = unxz(data, size, out, inputDone, observer);
                break;
            case Compression::Zstd:
                result.error = unzstd(data, size, out, inputDone, observer);
                break;
            case Compression::Bzip2:
                result.error = bunzip2(data, size, out, inputDone);
                break;
            case Compression::None:
                if (!out.reserve(size)) {
                    result.error = ReadError::NoMemory;
                    break;
                }
                if (size > 0) std::memcpy(out.data(), data, size);
                out.setUsed(size);
                break;
        }
    } catch (const std::bad_alloc&) {
        result.error = ReadError::NoMemory;
    }
    if (result.error == ReadError::NoMemory) return result;
    result.bytes = out.take();
    if (!result.bytes.data) result.error = ReadError::NoMemory;
    return result;
}

ReadResult decompress(Compression compression, const unsigned char* data, std::size_t size) {
    return decompress(compression, data, size, [](std::uint64_t resident, std::uint64_t reserved) {
        return memoryFits(resident, reserved);
    });
}

}  // namespace pelora::platform
