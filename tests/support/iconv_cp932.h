#pragma once

// glibc iconv's "CP932", the reference mapping, as a check of decoded text that holds whatever
// the decoder does with bytes iconv refuses: line by line (an LF never trails a double byte, so
// every decoder starts afresh after one), a line's units must begin with what iconv makes of the
// line's bytes up to the first byte it refuses. Header-only, for the tests and the fuzz targets.

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

namespace pelora::test {

struct IconvComparison {
    bool ok = true;
    bool available = true;  // false: this C library has no CP932
    std::size_t lines = 0;  // lines compared
    std::size_t bytes = 0;  // bytes iconv converted and the text matched
    std::string problem;    // the first difference
};

namespace iconv_detail {

class Converter {
  public:
    Converter() : cd_(iconv_open("UTF-16LE", "CP932")) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The units of bytes up to the first one iconv refuses; *used is how many bytes that is.
    std::u16string prefix(std::string_view bytes, std::size_t* used) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::u16string units;
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        char out[512];
        for (;;) {
            char* op = out;
            std::size_t outLeft = sizeof out;
            const std::size_t r = iconv(cd_, &in, &inLeft, &op, &outLeft);
            const int error = r == static_cast<std::size_t>(-1) ? errno : 0;
            for (char* p = out; p + 1 < op; p += 2)
                units.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                                      static_cast<unsigned char>(p[1]) << 8));
            if (error != E2BIG || inLeft == 0) break;
        }
        *used = bytes.size() - inLeft;
        return units;
    }

  private:
    iconv_t cd_;
};

inline std::string hex(std::u16string_view s) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char16_t u : s.substr(0, 24)) {
        out += ' ';
        for (int shift = 12; shift >= 0; shift -= 4) out += digits[(u >> shift) & 0xF];
    }
    return out;
}

}  // namespace iconv_detail

inline IconvComparison compareWithIconv(std::string_view bytes, std::u16string_view decoded) {
    thread_local iconv_detail::Converter converter;
    IconvComparison result;
    if (!converter.ok()) {
        result.available = false;
        return result;
    }
    std::size_t b = 0;
    std::size_t d = 0;
    for (std::size_t line = 0;; ++line) {
        const std::size_t bEnd = bytes.find('\n', b);
        const std::size_t dEnd = decoded.find(u'\n', d);
        if ((bEnd == std::string_view::npos) != (dEnd == std::u16string_view::npos)) {
            result.ok = false;
            result.problem =
                "line " + std::to_string(line) + ": the text and the bytes differ in lines";
            return result;
        }
        const std::string_view lineBytes =
            bytes.substr(b, bEnd == std::string_view::npos ? std::string_view::npos : bEnd - b);
        const std::u16string_view lineText = decoded.substr(
            d, dEnd == std::u16string_view::npos ? std::u16string_view::npos : dEnd - d);
        std::size_t used = 0;
        const std::u16string expected = converter.prefix(lineBytes, &used);
        if (lineText.substr(0, expected.size()) != expected) {
            result.ok = false;
            result.problem = "line " + std::to_string(line) + ": iconv gives" +
                             iconv_detail::hex(expected) + ", the text has" +
                             iconv_detail::hex(lineText);
            return result;
        }
        ++result.lines;
        result.bytes += used;
        if (bEnd == std::string_view::npos) return result;
        b = bEnd + 1;
        d = dEnd + 1;
    }
}

}  // namespace pelora::test
