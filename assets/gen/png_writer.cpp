/*
 * Encodes an image as a PNG file. The pixel format decides the route: indexed and mono images
 * become packed palette rows, ARGB32 images become filtered RGBA rows. Either way the rows, each
 * led by its filter byte, are gathered in one buffer, compressed, and wrapped in checksummed
 * chunks. The file is opened only once everything is encoded, so an image that is refused leaves
 * an existing file untouched. Failures are reported on stderr and by returning false.
 */
#include "png_writer.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace assetgen {
namespace {

// The table, built on the first call, holds the effect of shifting each possible byte through the
// polynomial, so the main loop handles a byte at a time instead of a bit.
std::uint32_t crc32(const QByteArray& bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (char ch : bytes) c = table[(c ^ static_cast<std::uint8_t>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Most significant byte first, as PNG requires: 480 becomes 00 00 01 E0.
void appendU32(QByteArray& out, std::uint32_t v) {
    out.append(static_cast<char>(v >> 24));
    out.append(static_cast<char>(v >> 16));
    out.append(static_cast<char>(v >> 8));
    out.append(static_cast<char>(v));
}

// The length counts the data alone, while the checksum covers the type and the data but not the
// length. The type must be four characters long.
void appendChunk(QByteArray& out, const char* type, const QByteArray& data) {
    appendU32(out, static_cast<std::uint32_t>(data.size()));
    QByteArray body(type, 4);
    body.append(data);
    out.append(body);
    appendU32(out, crc32(body));
}

// Picks whichever neighbour is closest to a + b - c. With a = 10, b = 20, c = 12 the estimate is
// 18 and b wins at distance 2. Ties go to a, then b, then c; a decoder repeats this choice, so the
// order must not change.
int paethPredictor(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Filters one RGBA row with every PNG filter and keeps the one with the smallest
// sum of absolute residuals, the usual heuristic.
QByteArray filterRow(const QByteArray& row, const QByteArray& prev, int bpp) {
    QByteArray best;
    // Negative means nothing kept yet, so type 0 is taken first; later types must score strictly
    // lower to replace it.
    long bestScore = -1;
    for (int type = 0; type <= 4; ++type) {
        QByteArray f(row.size() + 1, '\0');
        f[0] = static_cast<char>(type);
        long score = 0;
        for (int i = 0; i < row.size(); ++i) {
            const int x = static_cast<std::uint8_t>(row[i]);
            // The same channel one pixel to the left (a), above (b) and above left (c), with 0
            // outside the picture. They come from unfiltered bytes, which a decoder has already
            // restored when it needs them.
            const int a = i >= bpp ? static_cast<std::uint8_t>(row[i - bpp]) : 0;
            const int b = static_cast<std::uint8_t>(prev[i]);
            const int c = i >= bpp ? static_cast<std::uint8_t>(prev[i - bpp]) : 0;
            int pred = 0;
            switch (type) {
                case 1:
                    pred = a;
                    break;
                case 2:
                    pred = b;
                    break;
                case 3:
                    pred = (a + b) / 2;
                    break;
                case 4:
                    pred = paethPredictor(a, b, c);
                    break;
                default:
                    break;
            }
            // Wraps modulo 256, and decoding wraps back. For x = 5 and a prediction of 10 the
            // residual is 251, scored as 5 because it stands for -5.
            const auto r = static_cast<std::uint8_t>(x - pred);
            f[i + 1] = static_cast<char>(r);
            score += r < 128 ? r : 256 - r;
        }
        if (bestScore < 0 || score < bestScore) {
            bestScore = score;
            best = f;
        }
    }
    return best;
}

}  // namespace

bool writePng(const QImage& image, const QString& path) {
    const int w = image.width(), h = image.height();
    QByteArray raw;
    int bitDepth = 8, colourType = 0;
    QByteArray plte, trns;

    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono) {
        // Gives mono images one index per byte too, so the loop below serves both formats.
        const QImage img = image.convertToFormat(QImage::Format_Indexed8);
        const QList<QRgb> table = img.colorTable();
        if (table.isEmpty() || table.size() > 256) {
            std::fprintf(stderr, "%s: bad colour table size %lld\n", qPrintable(path),
                         static_cast<long long>(table.size()));
            return false;
        }
        colourType = 3;
        // The smallest depth that can hold every index: 2 colours take 1 bit, 16 take 4, and 17
        // already take 8.
        bitDepth = table.size() <= 2 ? 1 : table.size() <= 4 ? 2 : table.size() <= 16 ? 4 : 8;
        int lastOpaque = -1;
        for (int i = 0; i < table.size(); ++i) {
            plte.append(static_cast<char>(qRed(table[i])));
            plte.append(static_cast<char>(qGreen(table[i])));
            plte.append(static_cast<char>(qBlue(table[i])));
            // Ends as the last index that is not fully opaque. The tRNS data stops there, since
            // PNG treats palette entries beyond it as opaque; at -1 the chunk is left out.
            if (qAlpha(table[i]) != 255) lastOpaque = i;
        }
        for (int i = 0; i <= lastOpaque; ++i) trns.append(static_cast<char>(qAlpha(table[i])));
        const int perByte = 8 / bitDepth;
        const int rowBytes = (w + perByte - 1) / perByte;
        for (int y = 0; y < h; ++y) {
            raw.append('\0');  // filter "none": filters rarely help palette data
            const uchar* src = img.constScanLine(y);
            QByteArray row(rowBytes, '\0');
            for (int x = 0; x < w; ++x) {
                // The bit depth was chosen from the table size, so a larger index could also spill
                // into the neighbouring pixels' bits.
                if (src[x] >= table.size()) {
                    std::fprintf(stderr, "%s: pixel index out of range\n", qPrintable(path));
                    return false;
                }
                // The leftmost pixel goes in the highest bits: at 4 bits, even x shifts by 4 and
                // odd x by 0.
                const int shift = 8 - bitDepth * (x % perByte + 1);
                row[x / perByte] =
                    static_cast<char>(static_cast<uchar>(row[x / perByte]) | (src[x] << shift));
            }
            raw.append(row);
        }
    } else if (image.format() == QImage::Format_ARGB32) {
        colourType = 6;
        QByteArray prev(w * 4, '\0');
        for (int y = 0; y < h; ++y) {
            const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            QByteArray row(w * 4, '\0');
            for (int x = 0; x < w; ++x) {
                // PNG stores red, green, blue, alpha with colour not multiplied by alpha. ARGB32
                // holds it that way, so premultiplied images have to be converted by the caller.
                row[4 * x] = static_cast<char>(qRed(src[x]));
                row[4 * x + 1] = static_cast<char>(qGreen(src[x]));
                row[4 * x + 2] = static_cast<char>(qBlue(src[x]));
                row[4 * x + 3] = static_cast<char>(qAlpha(src[x]));
            }
            raw.append(filterRow(row, prev, 4));
            prev = row;
        }
    } else {
        std::fprintf(stderr, "%s: unsupported image format %d\n", qPrintable(path),
                     int(image.format()));
        return false;
    }

    QByteArray ihdr;
    appendU32(ihdr, static_cast<std::uint32_t>(w));
    appendU32(ihdr, static_cast<std::uint32_t>(h));
    ihdr.append(static_cast<char>(bitDepth));
    ihdr.append(static_cast<char>(colourType));
    ihdr.append(3, '\0');  // deflate, adaptive filtering, no interlace

    // qCompress yields a zlib stream behind a 4-byte length prefix; IDAT wants the stream.
    const QByteArray zlib = qCompress(raw, 9).mid(4);

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", ihdr);
    // The order matters: PLTE has to precede tRNS, and both have to precede IDAT.
    if (!plte.isEmpty()) appendChunk(png, "PLTE", plte);
    if (!trns.isEmpty()) appendChunk(png, "tRNS", trns);
    appendChunk(png, "IDAT", zlib);
    appendChunk(png, "IEND", QByteArray());

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(png) != png.size()) {
        std::fprintf(stderr, "%s: cannot write: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    return true;
}

}  // namespace assetgen
