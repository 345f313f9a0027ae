// Throughput of the code page 932 and UTF-8 decoders on ~100 MB logs. See README.md.

#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/encodings/cp932.h"
#include "platform/encodings/encoding.h"

namespace {

using pelora::platform::decodeCp932;
using pelora::platform::decodeCp932Into;
using pelora::platform::decodeText;
using pelora::platform::decodeUtf8Into;

// A minimum: the generators finish the line that crosses it, so a log is slightly over 104,857,600
// bytes.
constexpr std::size_t kTargetSize = std::size_t{100} << 20;
// An odd number gives the median a true middle run.
constexpr int kRuns = 7;

std::string toCp932(const std::string& utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "iconv has no CP932\n");
        std::exit(1);
    }
    // The UTF-8 length is always enough: ASCII stays at one byte, and other characters take at
    // least two bytes in UTF-8 but at most two in CP932.
    std::string out(utf8.size(), '\0');
    // iconv takes a non-const pointer but does not modify the input.
    char* in = const_cast<char*>(utf8.data());
    char* op = out.data();
    std::size_t inLeft = utf8.size();
    std::size_t outLeft = out.size();
    if (iconv(cd, &in, &inLeft, &op, &outLeft) == static_cast<std::size_t>(-1)) {
        std::fprintf(stderr, "cannot encode \"%s\" in CP932\n", utf8.c_str());
        std::exit(1);
    }
    iconv_close(cd);
    // Drops the unused tail: 処理 is 6 bytes in UTF-8 and 4 in CP932, so outLeft is 2 and the string
    // shrinks to 4.
    out.resize(out.size() - outLeft);
    return out;
}

// Keeps the order of the words, so an index picks the same word in either encoding.
std::vector<std::string> toCp932(const std::vector<const char*>& words) {
    std::vector<std::string> out;
    for (const char* w : words) {
        out.push_back(toCp932(w));
    }
    return out;
}

// A linear congruential generator whose arithmetic wraps modulo 2^64. Its output depends only on
// the seed and the number of draws, so it has to be passed by reference for the sequence to
// advance.
struct Rng {
    std::uint64_t state;
    unsigned operator()(unsigned n) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The low bits of such a generator repeat quickly, so the top 31 are used. n must not be
        // zero, and values of 2^31 or more are never returned.
        return static_cast<unsigned>((state >> 33) % n);
    }
};

std::string timestamp(Rng& rng) {
    char buf[64];
    // Days stop at 28, and each field has a fixed width, so a stamp is always 24 characters.
    std::snprintf(buf, sizeof buf, "2024-05-%02u %02u:%02u:%02u.%03u ", 1 + rng(28), rng(24),
                  rng(60), rng(60), rng(1000));
    return buf;
}

const std::vector<const char*> kLevels = {"INFO ", "DEBUG", "WARN ", "ERROR", "TRACE"};
const std::vector<const char*> kEnglish = {
    "request", "completed", "connection", "opened",  "closed", "user",   "session", "timeout",
    "retry",   "cache",     "miss",       "hit",     "worker", "queue",  "flush",   "bytes",
    "read",    "write",     "file",       "config",  "loaded", "server", "client",  "status",
    "ok",      "failed",    "handler",    "payload", "id",     "latency"};
// Every entry must exist in CP932, or toCp932 ends the program. The half-width ｶﾀｶﾅ takes one byte
// per character there, which mixes single-byte characters into the double-byte text.
const std::vector<const char*> kJapanese = {
    "処理",   "完了",     "しました", "接続",        "開始", "終了",         "ファイル",
    "設定",   "読み込み", "書き込み", "エラー",      "警告", "ユーザー",     "サーバー",
    "応答",   "待機中",   "再試行",   "失敗",        "成功", "データベース", "更新",
    "削除",   "検索",     "結果",     "件",          "東京", "大阪",         "株式会社",
    "①",      "ｶﾀｶﾅ",     "～",       "－",          "＼",   "、",           "。",
    "「",     "」",       "（",       "）",          "ログ", "時間",         "秒",
    "日本語", "文字化け", "確認",     "してください"};

enum class Encoding { Cp932, Utf8 };

std::vector<std::string> words(const std::vector<const char*>& utf8, Encoding encoding) {
    return encoding == Encoding::Cp932 ? toCp932(utf8)
                                       : std::vector<std::string>(utf8.begin(), utf8.end());
}

// ASCII log lines; about half of them carry a few Japanese words.
std::string mostlyAsciiLog(Encoding encoding) {
    // Converted once up front, so the loop only appends ready bytes.
    const std::vector<std::string> japanese = words(kJapanese, encoding);
    Rng rng{1};
    std::string log;
    // The longest possible line is about 260 bytes, so the last one fits in the extra 512 without
    // a reallocation.
    log.reserve(kTargetSize + 512);
    char buf[64];
    while (log.size() < kTargetSize) {
        log += timestamp(rng);
        log += kLevels[rng(kLevels.size())];
        std::snprintf(buf, sizeof buf, " [worker-%u] ", rng(16));
        log += buf;
        for (unsigned n = 4 + rng(8); n > 0; --n) {
            log += kEnglish[rng(kEnglish.size())];
            log += ' ';
        }
        if (rng(2) == 0) {
            for (unsigned n = 1 + rng(4); n > 0; --n) {
                log += japanese[rng(japanese.size())];
            }
        }
        // 2^31 is the full range of the generator, so the id is at most 7fffffff.
        std::snprintf(buf, sizeof buf, " id=%08x took=%ums\n", rng(1u << 31), rng(5000));
        log += buf;
    }
    return log;
}

// A timestamp, then a Japanese sentence with the odd number in it.
std::string mostlyJapaneseLog(Encoding encoding) {
    const std::vector<std::string> japanese = words(kJapanese, encoding);
    // Both encodings start from the same seed and draw the same words, but the UTF-8 log reaches
    // the target size in fewer lines because its words are longer.
    Rng rng{2};
    std::string log;
    log.reserve(kTargetSize + 512);
    while (log.size() < kTargetSize) {
        log += timestamp(rng);
        // 20 to 49 words, and about one in 16 is followed by a number below 1000.
        for (unsigned n = 20 + rng(30); n > 0; --n) {
            log += japanese[rng(japanese.size())];
            if (rng(16) == 0) {
                log += std::to_string(rng(1000));
            }
        }
        log += "\r\n";
    }
    return log;
}

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Rates in units of 10^9 bytes per second, so the best is the largest.
struct Figures {
    double best;
    double median;
};

// Times run() alone: what it returns (a fresh buffer, a string) is freed after the clock stops,
// as a viewer keeps the text it decodes.
template <typename Run>
Figures measure(std::size_t bytes, Run run) {
    { [[maybe_unused]] const auto warmUp = run(); }
    // The discarded run above takes first-use costs out of the figures.
    std::vector<double> rates;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        [[maybe_unused]] const auto result = run();
        // The rate is taken while result is still alive. For example, 104,857,600 bytes in 0.05 s
        // give 2.10.
        rates.push_back(static_cast<double>(bytes) / seconds(start) / 1e9);
    }
    std::sort(rates.begin(), rates.end());
    // After the ascending sort the fastest run is last and the median of seven is at index 3.
    return {rates.back(), rates[rates.size() / 2]};
}

std::size_t sink = 0;  // keeps the results observable

void benchCp932(const char* name, const std::string& bytes) {
    // One unit per input byte: decodeCp932Into gets no output size, so the buffer must cover the
    // worst case.
    std::vector<char16_t> reused(bytes.size());
    const std::size_t units = decodeCp932Into(bytes.data(), bytes.size(), reused.data());
    // A double-byte character turns two bytes into one unit, so bytes minus units counts those
    // characters and twice that counts their bytes. With 100 bytes and 70 units there are 30 of
    // them, or 60%.
    std::printf(
        "%s: %.1f MB, %.0f%% of it in double-byte characters, %zu UTF-16 units\n", name,
        static_cast<double>(bytes.size()) / 1e6,
        200.0 * static_cast<double>(bytes.size() - units) / static_cast<double>(bytes.size()),
        units);

    // The buffer's memory has already been written, so this times decoding without allocation. The
    // returned 0 only gives measure something to hold.
    const Figures warm = measure(bytes.size(), [&] {
        sink += decodeCp932Into(bytes.data(), bytes.size(), reused.data());
        return 0;
    });
    const Figures fresh = measure(bytes.size(), [&] {
        // new without parentheses leaves the array uninitialised, so the timed run includes
        // allocation and first writes but no separate zeroing, which a vector would add.
        std::unique_ptr<char16_t[]> out(new char16_t[bytes.size()]);
        sink += decodeCp932Into(bytes.data(), bytes.size(), out.get());
        return out;
    });
    // Times the call that returns a QString, including the making of that string.
    const Figures parallel = measure(bytes.size(), [&] {
        QString text = decodeCp932(bytes.data(), bytes.size());
        sink += static_cast<std::size_t>(text.size());
        return text;
    });
    std::printf("  1 thread, reused buffer   %6.2f GB/s (median %.2f)\n", warm.best, warm.median);
    std::printf("  1 thread, fresh buffer    %6.2f GB/s (median %.2f)\n", fresh.best, fresh.median);
    std::printf("  decodeCp932, fresh string %6.2f GB/s (median %.2f)\n", parallel.best,
                parallel.median);
}

// The same for UTF-8; decodeText also checks the whole file is UTF-8 before decoding it.
void benchUtf8(const char* name, const std::string& bytes) {
    // UTF-8 never yields more units than bytes: sequences of one to three bytes give one unit, and
    // four bytes give a surrogate pair.
    std::vector<char16_t> reused(bytes.size());
    const std::size_t units = decodeUtf8Into(bytes.data(), bytes.size(), reused.data());
    std::printf("%s: %.1f MB, %zu UTF-16 units\n", name, static_cast<double>(bytes.size()) / 1e6,
                units);
    const Figures warm = measure(bytes.size(), [&] {
        sink += decodeUtf8Into(bytes.data(), bytes.size(), reused.data());
        return 0;
    });
    const Figures whole = measure(bytes.size(), [&] {
        QString text = decodeText(bytes.data(), bytes.size()).text;
        sink += static_cast<std::size_t>(text.size());
        return text;
    });
    std::printf("  1 thread, reused buffer   %6.2f GB/s (median %.2f)\n", warm.best, warm.median);
    std::printf("  decodeText, fresh string  %6.2f GB/s (median %.2f)\n", whole.best, whole.median);
}

// Picks the benchmark from the encoding that decodeText reports for the first 1 MiB at most. Any
// answer other than UTF-8 goes to the CP932 decoder.
void bench(const char* name, const std::string& bytes) {
    const pelora::platform::DecodedText probe =
        decodeText(bytes.data(), std::min<std::size_t>(bytes.size(), 1 << 20));
    if (probe.encoding == pelora::platform::TextEncoding::Utf8) {
        benchUtf8(name, bytes);
    } else {
        benchCp932(name, bytes);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("GB/s = 10^9 input bytes per second, best of %d runs; %u hardware threads\n", kRuns,
                std::thread::hardware_concurrency());
    if (argc > 1) {
        // The first file that cannot be opened ends the run with status 1, and the files after it
        // are not measured.
        for (int i = 1; i < argc; ++i) {
            std::ifstream in(argv[i], std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "cannot read %s\n", argv[i]);
                return 1;
            }
            // The whole file is in memory before any clock starts, so disk speed does not count.
            // The extra parentheses keep this from being parsed as a function declaration.
            const std::string bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
            bench(argv[i], bytes);
        }
    } else {
        // Each generated log is a temporary freed at the end of its statement, so only one is in
        // memory at a time.
        benchCp932("mostly-ASCII log", mostlyAsciiLog(Encoding::Cp932));
        benchCp932("mostly-Japanese log", mostlyJapaneseLog(Encoding::Cp932));
        benchUtf8("mostly-ASCII log, UTF-8", mostlyAsciiLog(Encoding::Utf8));
        benchUtf8("mostly-Japanese log, UTF-8", mostlyJapaneseLog(Encoding::Utf8));
    }
    // Using sink in the exit status makes the decoded lengths matter to the program. The status is
    // 1 if nothing was decoded, as when every given file is empty.
    return sink == 0 ? 1 : 0;
}
