#pragma once

// glibc iconv as the reference encoder of the tests: UTF-16 text in any encoding it knows.
// Header-only, as iconv_cp932.h.

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace pelora::test {

// text in the encoding iconv calls `to` ("UTF-8", "CP932//TRANSLIT", ...).
inline std::string iconvEncode(const char* to, std::u16string_view text) {
    const iconv_t cd = iconv_open(to, "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv knows no " << to;
        return {};
    }
    std::string in(text.size() * 2, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        in[2 * i] = static_cast<char>(text[i] & 0xFF);
        in[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    std::string out(in.size() * 3 + 16, '\0');
    char* ip = in.data();
    char* op = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    const std::size_t r = iconv(cd, &ip, &inLeft, &op, &outLeft);
    iconv_close(cd);
    EXPECT_NE(r, static_cast<std::size_t>(-1)) << "cannot encode in " << to;
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace pelora::test
