/*
 * Maps a code point to a font and a glyph index, resolving it once and keeping the answer until
 * reset() empties the stores. Code points up to U+FFFF use a flat table, the rest a hash. reset()
 * must run before glyph(), which indexes the table that reset() sizes.
 */
#include "qt/textview/glyph_cache.h"

#include <QGlyphRun>
#include <QTextLayout>

namespace pelora::qt {

void GlyphCache::reset(const QFont& font) {
    m_font = font;
    m_fonts.clear();
    m_fonts.push_back(QRawFont::fromFont(font));
    m_bmp.assign(0x10000, 0);
    m_astral.clear();
}

GlyphCache::Glyph GlyphCache::glyph(char32_t c) {
    if (c <= 0xFFFF) {
        quint32& slot = m_bmp[c];
        // pack() stores font + 1, so even a missing glyph, {0, 0}, becomes 0x01000000 and is not
        // looked up again.
        if (!slot) slot = pack(resolve(c));
        return unpack(slot);
    }
    auto it = m_astral.find(c);
    if (it == m_astral.end()) it = m_astral.insert(c, pack(resolve(c)));
    return unpack(*it);
}

GlyphCache::Glyph GlyphCache::resolve(char32_t c) {
    const QString s = QString::fromUcs4(&c, 1);
    quint32 index[2] = {0, 0};
    int count = 2;
    // The primary font first, then the fallback fonts met so far (cheap), and only then Qt's
    // font matching, the way drawText would find one (slow: a layout per character).
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        count = 2;
        if (m_fonts[i].glyphIndexesForChars(s.constData(), int(s.size()), index, &count) &&
            count >= 1 && index[0])
            return {int(i), index[0]};
    }
    QTextLayout layout(s, m_font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        if (glyphs.isEmpty() || !glyphs.first()) continue;
        const QRawFont raw = run.rawFont();
        for (size_t i = 0; i < m_fonts.size(); ++i) {
            if (m_fonts[i] == raw) return {int(i), glyphs.first()};
        }
        // font + 1 has to fit in the top eight bits of a packed value, hence the limit; past it a
        // character needing another font gets {0, 0}.
        if (m_fonts.size() >= 250) break;
        m_fonts.push_back(raw);
        return {int(m_fonts.size() - 1), glyphs.first()};
    }
    return {0, 0};
}

}  // namespace pelora::qt
