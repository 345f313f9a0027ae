// Compressed files read as their text: each format through the real read, damaged and cut
// streams, and streams that would decompress past the memory room.
#include "platform/files/decompress.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system.h"
#if defined(_WIN32)
#include "temp_dir.h"
#else
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "temp_folder.h"
#endif

namespace pelora::platform {
namespace {

#if defined(_WIN32)
// The Windows tests' folder, named as the table names its files.
class TempFolder {
  public:
    bool valid() const { return !dir_.path().isEmpty(); }
    std::filesystem::path bytes(std::string_view name) const { return path(name).toStdWString(); }
    QString path(std::string_view name) const {
        return dir_.file(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }

  private:
    test::TempDir dir_;
};
#else
using fstest::TempFolder;
#endif
using Bytes = std::string;

// A log of about size bytes whose every line is told apart by its number.
Bytes logText(std::size_t size) {
    Bytes out;
    out.reserve(size + 100);
    for (unsigned n = 0; out.size() < size; ++n) {
        char line[128];
        std::snprintf(line, sizeof line,
                      "2026-12-20 14:%02u:%02u [INFO] request %u served in %u ms\n", n / 60 % 60,
                      n % 60, n, n * 7 % 1000);
        out += line;
    }
    out.resize(size);
    return out;
}

// Lines with random numbers, which shrink less: a bzip2 stream of many blocks from a few MB.
Bytes noisyLog(std::size_t size) {
    Bytes out;
    out.reserve(size + 100);
    std::uint32_t x = 12345;
    while (out.size() < size) {
        x = x * 1103515245u + 12345u;
        out += "2026-12-20 id=" + std::to_string(x) + " took " + std::to_string(x >> 20) + " us\n";
    }
    out.resize(size);
    return out;
}

Bytes gzipped(const Bytes& text, int level = 6) {
    z_stream z{};
    EXPECT_EQ(Z_OK, deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY));
    Bytes out(deflateBound(&z, text.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(Z_STREAM_END, deflate(&z, Z_FINISH));
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// blockSize 0: one block; otherwise blocks of that many bytes, each recorded in the index.
Bytes xzed(const Bytes& text, std::uint64_t blockSize = 0) {
    lzma_stream s = LZMA_STREAM_INIT;
    if (blockSize == 0) {
        EXPECT_EQ(LZMA_OK, lzma_easy_encoder(&s, 1, LZMA_CHECK_CRC64));
    } else {
        lzma_mt mt{};
        mt.threads = 4;
        mt.block_size = blockSize;
        mt.preset = 1;
        mt.check = LZMA_CHECK_CRC64;
        EXPECT_EQ(LZMA_OK, lzma_stream_encoder_mt(&s, &mt));
    }
    Bytes out(text.size() + text.size() / 2 + 4096, '\0');
    s.next_in = reinterpret_cast<const uint8_t*>(text.data());
    s.avail_in = text.size();
    s.next_out = reinterpret_cast<uint8_t*>(out.data());
    s.avail_out = out.size();
    lzma_ret r;
    while ((r = lzma_code(&s, LZMA_FINISH)) == LZMA_OK) {
    }
    EXPECT_EQ(LZMA_STREAM_END, r);
    out.resize(s.total_out);
    lzma_end(&s);
    return out;
}

// knownSize false: streamed with no size in the frame header.
Bytes zstded(const Bytes& text, bool knownSize = true) {
    Bytes out(ZSTD_compressBound(text.size()), '\0');
    if (knownSize) {
        const std::size_t n = ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3);
        EXPECT_FALSE(ZSTD_isError(n));
        out.resize(n);
        return out;
    }
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_inBuffer in{text.data(), text.size(), 0};
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    // A first call with nothing to end leaves the size unknown.
    EXPECT_FALSE(ZSTD_isError(ZSTD_compressStream2(c, &o, &in, ZSTD_e_continue)));
    while (ZSTD_compressStream2(c, &o, &in, ZSTD_e_end) != 0) {
    }
    ZSTD_freeCCtx(c);
    out.resize(o.pos);
    EXPECT_EQ(ZSTD_CONTENTSIZE_UNKNOWN, ZSTD_getFrameContentSize(out.data(), out.size()));
    return out;
}

Bytes bzipped(const Bytes& text, int blocks100k = 1) {
    Bytes out(text.size() + text.size() / 100 + 1024, '\0');
    unsigned n = static_cast<unsigned>(out.size());
    EXPECT_EQ(BZ_OK,
              BZ2_bzBuffToBuffCompress(out.data(), &n, const_cast<char*>(text.data()),
                                       static_cast<unsigned>(text.size()), blocks100k, 0, 0));
    out.resize(n);
    return out;
}

Bytes cutInHalf(Bytes b) {
    b.resize(b.size() / 2);
    return b;
}

// Some bytes three quarters in turned over.
Bytes corrupted(Bytes b) {
    for (std::size_t i = b.size() * 3 / 4; i < b.size() * 3 / 4 + 16; ++i) b[i] = char(~b[i]);
    return b;
}

// gzip's trailer: the CRC, then the size modulo 2^32.
Bytes claimingSize(Bytes b, std::uint32_t size) {
    for (int i = 0; i < 4; ++i) b[b.size() - 4 + i] = char(size >> (8 * i) & 0xff);
    return b;
}

std::size_t commonPrefix(const char* a, std::size_t an, const Bytes& b) {
    std::size_t n = 0;
    while (n < an && n < b.size() && a[n] == b[n]) ++n;
    return n;
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

const Bytes kText = logText(3 << 20);
const Bytes kSmall = logText(300);
const Bytes kNoisy = noisyLog(6 << 20);
const Bytes kLong = noisyLog(12 << 20) + Bytes(30 << 20, '\0') + noisyLog(12 << 20);

TEST(Decompress, EachFormatReadsAsItsTextAndDamageKeepsWhatCameBefore) {
    enum class Expect { Whole, Prefix };
    struct Case {
        const char* name;
        Bytes file;
        Compression compression;
        ReadError error;
        Bytes text;     // the whole text, or the one the damaged stream held
        Expect expect;  // Prefix: at least minPrefix bytes of text, none past it wrong
        std::size_t minPrefix = 0;
    };
    const Bytes half = kText.substr(0, kText.size() / 2);
    const std::size_t quarter = kText.size() / 4;
    const Case cases[] = {
        {"gzip", gzipped(kText), Compression::Gzip, ReadError::None, kText, Expect::Whole},
        {"gzip members one after another", gzipped(half) + gzipped(kSmall) + gzipped(half),
         Compression::Gzip, ReadError::None, half + kSmall + half, Expect::Whole},
        {"gzip padded with zeros", gzipped(kSmall) + Bytes(512, '\0'), Compression::Gzip,
         ReadError::None, kSmall, Expect::Whole},
        {"gzip, a small last member after a large one (its trailer tells the small size)",
         gzipped(kText) + gzipped(kSmall), Compression::Gzip, ReadError::None, kText + kSmall,
         Expect::Whole},
        {"gzip whose trailer claims 10 bytes and holds megabytes", claimingSize(gzipped(kText), 10),
         Compression::Gzip, ReadError::Damaged, kText, Expect::Prefix, kText.size()},
        {"gzip, empty", gzipped(""), Compression::Gzip, ReadError::None, "", Expect::Whole},
        {"gzip cut in half", cutInHalf(gzipped(kText)), Compression::Gzip, ReadError::Damaged,
         kText, Expect::Prefix, quarter},
        {"gzip with a corrupt block", corrupted(gzipped(kText)), Compression::Gzip,
         ReadError::Damaged, kText, Expect::Prefix, quarter},
        {"gzip then bytes that are not a member", gzipped(kSmall) + "trailing words",
         Compression::Gzip, ReadError::Damaged, kSmall, Expect::Prefix, kSmall.size()},

        {"xz, one block", xzed(kText), Compression::Xz, ReadError::None, kText, Expect::Whole},
        {"xz, one block, corrupt", corrupted(xzed(kText)), Compression::Xz, ReadError::Damaged,
         kText, Expect::Prefix, quarter},
        {"xz, blocks in its index", xzed(kText, 256 << 10), Compression::Xz, ReadError::None, kText,
         Expect::Whole},
        // Large enough that the read gives the compressed bytes back as the blocks are done.
        {"xz, many blocks", xzed(kLong, 2 << 20), Compression::Xz, ReadError::None, kLong,
         Expect::Whole},
        {"xz, many blocks, one corrupt", corrupted(xzed(kLong, 2 << 20)), Compression::Xz,
         ReadError::Damaged, kLong, Expect::Prefix, kLong.size() / 2},
        {"xz streams one after another, padded", xzed(half, 64 << 10) + Bytes(8, '\0') + xzed(half),
         Compression::Xz, ReadError::None, half + half, Expect::Whole},
        {"xz, empty", xzed(""), Compression::Xz, ReadError::None, "", Expect::Whole},
        {"xz cut in half", cutInHalf(xzed(kText, 256 << 10)), Compression::Xz, ReadError::Damaged,
         kText, Expect::Prefix, quarter},
        {"xz with a corrupt block", corrupted(xzed(kText, 256 << 10)), Compression::Xz,
         ReadError::Damaged, kText, Expect::Prefix, quarter},

        {"zstd", zstded(kText), Compression::Zstd, ReadError::None, kText, Expect::Whole},
        {"zstd frames one after another", zstded(half) + zstded(kSmall) + zstded(half),
         Compression::Zstd, ReadError::None, half + kSmall + half, Expect::Whole},
        {"zstd with no size in its header", zstded(kText, false), Compression::Zstd,
         ReadError::None, kText, Expect::Whole},
        {"zstd, empty", zstded(""), Compression::Zstd, ReadError::None, "", Expect::Whole},
        {"zstd cut in half", cutInHalf(zstded(kText)), Compression::Zstd, ReadError::Damaged, kText,
         Expect::Prefix, quarter},
        {"zstd with a corrupt block", corrupted(zstded(kText)), Compression::Zstd,
         ReadError::Damaged, kText, Expect::Prefix, quarter},

        {"bzip2", bzipped(kText), Compression::Bzip2, ReadError::None, kText, Expect::Whole},
        {"bzip2 of many blocks", bzipped(kNoisy), Compression::Bzip2, ReadError::None, kNoisy,
         Expect::Whole},
        {"bzip2 of many blocks cut in half", cutInHalf(bzipped(kNoisy)), Compression::Bzip2,
         ReadError::Damaged, kNoisy, Expect::Prefix, kNoisy.size() / 4},
        {"bzip2 of many blocks, one corrupt", corrupted(bzipped(kNoisy)), Compression::Bzip2,
         ReadError::Damaged, kNoisy, Expect::Prefix, kNoisy.size() / 2},
        // Large enough that the read gives the compressed bytes back as the blocks are done, with
        // a run of zeros in the middle whose blocks each hold tens of megabytes.
        {"bzip2 of many blocks and long runs", bzipped(kLong), Compression::Bzip2, ReadError::None,
         kLong, Expect::Whole},
        {"bzip2 streams one after another", bzipped(half) + bzipped(half, 9), Compression::Bzip2,
         ReadError::None, half + half, Expect::Whole},
        {"bzip2, empty", bzipped(""), Compression::Bzip2, ReadError::None, "", Expect::Whole},
        {"bzip2 cut in half", cutInHalf(bzipped(kText)), Compression::Bzip2, ReadError::Damaged,
         kText, Expect::Prefix, quarter},
        {"bzip2 with a corrupt block", corrupted(bzipped(kText)), Compression::Bzip2,
         ReadError::Damaged, kText, Expect::Prefix, quarter},

        // Looks like a magic number at first glance, but the rest does not follow.
        {"text that begins like bzip2", "BZh9 is not a stream\n", Compression::None,
         ReadError::None, "BZh9 is not a stream\n", Expect::Whole},
    };
    TempFolder temp;
    ASSERT_TRUE(temp.valid());
    const auto fs = makeRealFileSystem();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Named as plain logs: the first bytes decide, never the name.
        writeFile(temp.bytes("rotated.log"), c.file);
        const ReadResult read = fs->readWhole(temp.path("rotated.log"));
        EXPECT_EQ(c.error, read.error);
        EXPECT_EQ(c.compression, read.compression);
        ASSERT_NE(nullptr, read.bytes.data.get());
        const char* got = read.bytes.data.get();
        if (c.expect == Expect::Whole) {
            ASSERT_EQ(c.text.size(), read.bytes.size);
            EXPECT_TRUE(std::memcmp(got, c.text.data(), c.text.size()) == 0);
        } else {
            // What came before the damage is the text's own; what the damage garbled may follow.
            EXPECT_GE(commonPrefix(got, read.bytes.size, c.text), c.minPrefix);
        }
    }
}

// Takes what a read hands on as it decompresses, as the text's index does, and checks it there:
// every piece is final when it arrives, no two overlap, all inside what begin gave.
class CheckingObserver final : public ReadObserver {
  public:
    explicit CheckingObserver(const Bytes& text) : text_(text) {}
    void begin(const char* data, std::size_t size) override {
        const std::lock_guard lock(mutex_);
        data_ = data;
        size_ = size;
        ++begun_;
        covered_.assign(size, 0);
        arrived_ = 0;
    }
    void arrived(std::size_t from, std::size_t to) override {
        const std::lock_guard lock(mutex_);
        ASSERT_LT(from, to);
        ASSERT_LE(to, size_);
        for (std::size_t i = from; i < to; ++i) ASSERT_EQ(0, covered_[i]++) << "at " << i;
        arrived_ += to - from;
        EXPECT_LE(to, text_.size());
        EXPECT_TRUE(std::memcmp(data_ + from, text_.data() + from, to - from) == 0)
            << "the piece at " << from << " is not the text";
    }
    int begun() const { return begun_; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t arrivedBytes() const { return arrived_; }

  private:
    const Bytes& text_;
    std::mutex mutex_;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    int begun_ = 0;
    std::vector<char> covered_;
    std::size_t arrived_ = 0;
};

// Where a single decoder writes a text whose size is known first, the read hands the observer
// its pieces as they come, each already the text; a damaged stream hands on only text from
// before the damage, and any other stream leaves the observer to the bytes the read returns.
TEST(Decompress, TheTextGoesToTheObserverAsItDecompresses) {
    enum class Expect { AllOfIt, SomeOfIt, NotBegun };
    struct Case {
        const char* name;
        Bytes file;
        Compression compression;
        ReadError error;
        const Bytes& text;
        Expect expect;
    };
    const Case cases[] = {
        {"zstd, one frame", zstded(kLong), Compression::Zstd, ReadError::None, kLong,
         Expect::AllOfIt},
        {"xz, one block", xzed(kText), Compression::Xz, ReadError::None, kText, Expect::AllOfIt},

        // Damage the decoder sees: with no checksum in the frame, garbled literals would not be.
        {"zstd, one frame, corrupt", corrupted(zstded(kText)), Compression::Zstd,
         ReadError::Damaged, kText, Expect::SomeOfIt},
        {"xz, one block, corrupt", corrupted(xzed(kText)), Compression::Xz, ReadError::Damaged,
         kText, Expect::SomeOfIt},

        {"zstd with no size", zstded(kLong, false), Compression::Zstd, ReadError::None, kLong,
         Expect::NotBegun},
        // Blocks side by side are indexed after: their dictionaries would be held meanwhile.
        {"xz, many blocks", xzed(kLong, 2 << 20), Compression::Xz, ReadError::None, kLong,
         Expect::NotBegun},
        {"bzip2", bzipped(kNoisy), Compression::Bzip2, ReadError::None, kNoisy, Expect::NotBegun},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckingObserver observer(c.text);
        const ReadResult read = decompress(
            c.compression, reinterpret_cast<const unsigned char*>(c.file.data()), c.file.size(),
            [](std::uint64_t, std::uint64_t) { return true; }, {}, &observer);
        EXPECT_EQ(c.error, read.error);
        switch (c.expect) {
            case Expect::AllOfIt:
                EXPECT_EQ(1, observer.begun());
                EXPECT_EQ(read.bytes.data.get(), observer.data());
                EXPECT_EQ(c.text.size(), observer.size());
                EXPECT_EQ(c.text.size(), observer.arrivedBytes());
                ASSERT_EQ(c.text.size(), read.bytes.size);
                EXPECT_TRUE(std::memcmp(read.bytes.data.get(), c.text.data(), c.text.size()) == 0);
                break;
            case Expect::SomeOfIt:
                EXPECT_EQ(1, observer.begun());
                EXPECT_LT(observer.arrivedBytes(), c.text.size());
                EXPECT_LT(read.bytes.size, c.text.size());
                break;
            case Expect::NotBegun:
                EXPECT_EQ(0, observer.begun());
                break;
        }
    }
}

TEST(Decompress, TheFormatIsToldByTheFirstBytesAlone) {
    struct Case {
        const char* name;
        Bytes head;
        Compression expect;
    };
    const Case cases[] = {
        {"gzip", gzipped("x"), Compression::Gzip},
        {"xz", xzed("x"), Compression::Xz},
        {"zstd", zstded("x"), Compression::Zstd},
        {"bzip2", bzipped("x"), Compression::Bzip2},
        {"an empty bzip2 stream", bzipped(""), Compression::Bzip2},
        {"gzip's magic with another method", Bytes("\x1f\x8b\x07\x00", 4), Compression::None},
        {"gzip's magic cut short", Bytes("\x1f\x8b", 2), Compression::None},
        {"plain text", "2026-12-20 log line\n", Compression::None},
        {"bzip2's letters with no block after them", "BZh91AY&SX trailing", Compression::None},
        {"nothing", "", Compression::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expect, compressionOf(reinterpret_cast<const unsigned char*>(c.head.data()),
                                          std::min(c.head.size(), kCompressionMagicBytes)));
    }
    EXPECT_STREQ("gzip", compressionName(Compression::Gzip));
    EXPECT_STREQ("xz", compressionName(Compression::Xz));
    EXPECT_STREQ("zstd", compressionName(Compression::Zstd));
    EXPECT_STREQ("bzip2", compressionName(Compression::Bzip2));
    EXPECT_STREQ("", compressionName(Compression::None));
}

// Streams of 96 MiB of one byte that a room of 32 MiB cannot hold: whether the size is known
// before (it is refused at once) or only as the output grows, the end is NoMemory with nothing
// held, and no allocation ever got past the room.
TEST(Decompress, AStreamPastTheRoomEndsInNoMemoryWithNothingHeld) {
    const Bytes zeros(96 << 20, '0');
    struct Case {
        const char* name;
        Bytes file;
        Compression compression;
    };
    const Case cases[] = {
        {"gzip (its trailer tells the size)", gzipped(zeros, 1), Compression::Gzip},
        {"gzip whose trailer claims a small size", claimingSize(gzipped(zeros, 1), 1000),
         Compression::Gzip},
        {"xz with an index", xzed(zeros, 8 << 20), Compression::Xz},
        {"xz cut short of its index", cutInHalf(xzed(zeros)), Compression::Xz},
        {"zstd with its size in the header", zstded(zeros), Compression::Zstd},
        {"zstd with no size", zstded(zeros, false), Compression::Zstd},
        {"bzip2", bzipped(zeros, 9), Compression::Bzip2},
    };
    constexpr std::uint64_t kRoom = 32 << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The room shrinks by what each step was allowed to take, as the process's own does; the
        // address space is not limited.
        std::uint64_t asked = 0;
        std::uint64_t taken = 0;
        const MemoryCheck fits = [&](std::uint64_t bytes, std::uint64_t) {
            ++asked;
            if (taken + bytes > kRoom) return false;
            taken += bytes;
            return true;
        };
        const ReadResult read =
            decompress(c.compression, reinterpret_cast<const unsigned char*>(c.file.data()),
                       c.file.size(), fits);
        EXPECT_EQ(ReadError::NoMemory, read.error);
        EXPECT_EQ(nullptr, read.bytes.data.get());
        EXPECT_GT(asked, 0u);
    }
}

// A zstd frame whose header claims a terabyte, through the real read: the size is checked against
// the process's own memory room before anything is allocated for it (where the system overcommits,
// as under wine, such an allocation can succeed and then be faulted in).
TEST(Decompress, AFrameClaimingMoreThanTheMachineHoldsEndsInNoMemory) {
    // The frame header: one byte of flags (an eight-byte content size, a single segment), the
    // size, then one raw last block holding "x".
    Bytes frame("\x28\xb5\x2f\xfd\xe0", 5);
    const std::uint64_t claimed = std::uint64_t{1} << 40;
    for (int i = 0; i < 8; ++i) frame += char(claimed >> (8 * i) & 0xff);
    frame += Bytes("\x09\x00\x00x", 4);
    ASSERT_EQ(claimed, ZSTD_getFrameContentSize(frame.data(), frame.size()));
    ASSERT_EQ(frame.size(), ZSTD_findFrameCompressedSize(frame.data(), frame.size()));
    TempFolder temp;
    ASSERT_TRUE(temp.valid());
    writeFile(temp.bytes("claims.zst"), frame);
    const ReadResult read = makeRealFileSystem()->readWhole(temp.path("claims.zst"));
    EXPECT_EQ(ReadError::NoMemory, read.error);
    EXPECT_EQ(Compression::Zstd, read.compression);
    EXPECT_EQ(nullptr, read.bytes.data.get());
}

#if !defined(_WIN32)
// The real read of a bomb under an address-space limit, in a child process: the room the read
// asks about is the limit's, and the read ends in NoMemory instead of the allocation failing deep
// in a decoder or the process being killed.
TEST(Decompress, ABombUnderAnAddressSpaceLimitEndsInNoMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no limit leaves it room";
#endif
    TempFolder temp;
    ASSERT_TRUE(temp.valid());
    // 1 GiB of text in about a megabyte, with a trailer that tells the size and one that lies.
    const Bytes member = gzipped(Bytes(64 << 20, 'A'), 9);
    Bytes bomb;
    for (int i = 0; i < 16; ++i) bomb += member;
    writeFile(temp.bytes("bomb.log.gz"), bomb);
    writeFile(temp.bytes("bomb.zst"), zstded(Bytes(1 << 30, 'A')));
    const auto fs = makeRealFileSystem();
    for (const char* name : {"bomb.log.gz", "bomb.zst"}) {
        SCOPED_TRACE(name);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // What the process holds now, and 256 MiB more.
            std::ifstream status("/proc/self/status");
            std::uint64_t vmKb = 0;
            for (std::string line; std::getline(status, line);)
                if (line.rfind("VmSize:", 0) == 0) vmKb = std::stoull(line.substr(7));
            const rlim_t limit = static_cast<rlim_t>(vmKb * 1024 + (std::uint64_t{256} << 20));
            const rlimit l{limit, limit};
            if (::setrlimit(RLIMIT_AS, &l) != 0) ::_exit(3);
            const ReadResult read = fs->readWhole(temp.path(name));
            ::_exit(read.error == ReadError::NoMemory && !read.bytes.data ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(0, WEXITSTATUS(status));
    }
}
#endif

}  // namespace
}  // namespace pelora::platform
