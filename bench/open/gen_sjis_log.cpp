// Writes a realistic Shift-JIS log of a given size: "ascii" is mostly ASCII log lines with some
// Japanese words, "japanese" mostly Japanese sentences. With "utf8", "eucjp" or "iso2022jp" after
// the file name the same lines are written in UTF-8, EUC-JP or ISO-2022-JP instead (in EUC-JP, the
// few NEC and IBM symbols it lacks as "?"; in ISO-2022-JP half-width katakana too, and each piece
// back in ASCII at its end). Deterministic for a given seed.
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::string convert(const char* to, const std::string& utf8) {
    iconv_t cd = iconv_open(to, "UTF-8");
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size(), outLeft = out.size();
    char* o = out.data();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv(cd, nullptr, nullptr, &o, &outLeft);  // a stateful encoding's way back to ASCII
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

const char* kWords[] = {"接続",     "切断",         "完了",     "失敗",     "再試行",
                        "ユーザー", "設定",         "読み込み", "書き込み", "タイムアウト",
                        "サーバー", "データベース", "ファイル", "処理中",   "警告",
                        "エラー",   "開始",         "終了",     "認証",     "ｶﾀｶﾅ",
                        "①",        "㈱",           "髙"};
const char* kSentences[] = {
    "本日のバッチ処理は正常に終了しました。", "ネットワークの応答が遅延しています。",
    "設定ファイルを読み込んでいます…",        "利用者「山田」がログインしました。",
    "月次集計：売上は前月比１０５％です。",   "ディスクの空き容量が少なくなっています！",
    "再起動後に変更が反映されます。",         "半角ｶﾀｶﾅと全角カタカナが混在する行です。",
};
const char* kLevels[] = {"INFO ", "WARN ", "ERROR", "DEBUG"};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ascii|japanese BYTES OUT [utf8|eucjp|iso2022jp]\n",
                     argv[0]);
        return 2;
    }
    const bool japanese = std::strcmp(argv[1], "japanese") == 0;
    const bool utf8 = argc > 4 && std::strcmp(argv[4], "utf8") == 0;
    const bool eucjp = argc > 4 && std::strcmp(argv[4], "eucjp") == 0;
    const bool iso2022jp = argc > 4 && std::strcmp(argv[4], "iso2022jp") == 0;
    const auto encoded = [utf8, eucjp, iso2022jp](const char* text) {
        return utf8        ? std::string(text)
               : eucjp     ? convert("EUC-JP//TRANSLIT", text)
               : iso2022jp ? convert("ISO-2022-JP//TRANSLIT", text)
                           : convert("CP932", text);
    };
    const size_t target = std::strtoull(argv[2], nullptr, 10);
    FILE* out = std::fopen(argv[3], "wb");
    if (!out) return 1;
    std::vector<std::string> words, sentences;
    for (const char* w : kWords) words.push_back(encoded(w));
    for (const char* s : kSentences) sentences.push_back(encoded(s));
    std::mt19937 rng(42);
    size_t written = 0;
    std::string line;
    char head[96];
    for (unsigned n = 0; written < target; ++n) {
        std::snprintf(head, sizeof head, "2024-01-05 %02u:%02u:%02u.%03u [%s] worker-%02u ",
                      (n / 3600000) % 24, (n / 60000) % 60, (n / 1000) % 60, n % 1000,
                      kLevels[rng() % 4], static_cast<unsigned>(rng() % 16));
        line = head;
        if (japanese) {
            for (int k = 0, m = 2 + static_cast<int>(rng() % 3); k < m; ++k)
                line += sentences[rng() % sentences.size()];
        } else {
            line += "request id=" + std::to_string(rng()) + " path=/api/v1/items status=200 ";
            line += words[rng() % words.size()];
            line += " elapsed=" + std::to_string(rng() % 5000) + "ms";
        }
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), out);
        written += line.size();
    }
    std::fclose(out);
    return 0;
}
