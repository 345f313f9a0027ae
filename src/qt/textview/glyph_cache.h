#pragma once

// Glyphs for the text view, one per code point, looked up once per font: from the primary
// font when it has the character, else from whatever font Qt's own fallback picks for it.

#include <QFont>
#include <QHash>
#include <QRawFont>
#include <vector>

namespace pelora::qt {

class GlyphCache {
  public:
    struct Glyph {
        int font =
            0;  // index into fonts(); glyph 0 of font 0 is the primary font's missing-glyph box
        quint32 index = 0;
    };

    void reset(const QFont& font);
    Glyph glyph(char32_t c);
    const QRawFont& font(int i) const { return m_fonts[size_t(i)]; }
    int fontCount() const { return int(m_fonts.size()); }

  private:
    Glyph resolve(char32_t c);
    static quint32 pack(const Glyph& g) {
        return (quint32(g.font + 1) << 24) | (g.index & 0xFFFFFF);
    }
    static Glyph unpack(quint32 v) { return {int(v >> 24) - 1, v & 0xFFFFFF}; }

    QFont m_font;
    std::vector<QRawFont> m_fonts;
    std::vector<quint32> m_bmp;  // 0: not looked up yet
    QHash<char32_t, quint32> m_astral;
};

}  // namespace pelora::qt
