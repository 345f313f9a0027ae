/*
 * Reduces a picture to a colour table and then maps its pixels onto that table. The first step
 * counts the distinct colours, keeps splitting the group with the largest error at its weighted
 * median, and averages each group into one entry. The second step looks up the nearest entry for
 * each pixel and can spread the error to its neighbours. The steps share no state, so a caller may
 * add a transparent entry to the table in between.
 */
#include "palette.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace assetgen {
namespace {

struct Entry {
    std::array<int, 3> c;
    std::int64_t count;
};

// Boxes are half-open ranges that never overlap and together cover the whole entry list, so
// sorting inside one leaves the others intact.
struct Box {
    int begin, end;  // range into the entry list
    double error;    // summed squared distance to the box mean
    int axis;        // channel with the largest error
};

// Finds each channel's error without a second pass, as sum(n*c*c) - sum(n*c)^2 / n. Three pixels
// of 10 and one of 20 give 700 - 50 * 50 / 4 = 75. The range must hold at least one entry, as its
// pixel count is the divisor.
Box makeBox(const std::vector<Entry>& e, int begin, int end) {
    std::array<double, 3> err{};
    for (int ch = 0; ch < 3; ++ch) {
        std::int64_t n = 0, sum = 0, sq = 0;
        for (int i = begin; i < end; ++i) {
            n += e[i].count;
            sum += e[i].count * e[i].c[ch];
            sq += e[i].count * e[i].c[ch] * e[i].c[ch];
        }
        err[ch] = static_cast<double>(sq) -
                  static_cast<double>(sum) * static_cast<double>(sum) / static_cast<double>(n);
    }
    const int axis = static_cast<int>(std::max_element(err.begin(), err.end()) - err.begin());
    return {begin, end, err[0] + err[1] + err[2], axis};
}

int distance(int r, int g, int b, QRgb c) {
    // Green weighs most, blue least, as the eye does.
    const int dr = r - qRed(c), dg = g - qGreen(c), db = b - qBlue(c);
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// Brightness times 1000, kept in integers; used only to order the table.
int luma(QRgb c) { return 299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c); }

}  // namespace

QList<QRgb> medianCutPalette(const QImage& image, int maxColours) {
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, std::int64_t> histogram;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) ++histogram[line[x] & 0xFFFFFF];
    }
    std::vector<Entry> entries;
    entries.reserve(histogram.size());
    for (const auto& [rgb, n] : histogram)
        entries.push_back({{qRed(rgb), qGreen(rgb), qBlue(rgb)}, n});

    std::vector<Box> boxes{makeBox(entries, 0, static_cast<int>(entries.size()))};
    while (static_cast<int>(boxes.size()) < maxColours) {
        int pick = -1;
        for (int i = 0; i < static_cast<int>(boxes.size()); ++i)
            if (boxes[i].end - boxes[i].begin > 1 &&
                (pick < 0 || boxes[i].error > boxes[pick].error))
                pick = i;
        if (pick < 0) break;  // every box holds a single colour already
        // A copy, because boxes[pick] is overwritten with the first half before box.end is needed
        // for the second.
        const Box box = boxes[pick];
        const int ax = box.axis;
        std::sort(entries.begin() + box.begin, entries.begin() + box.end,
                  [ax](const Entry& a, const Entry& b) {
                      if (a.c[ax] != b.c[ax]) return a.c[ax] < b.c[ax];
                      // Entries are distinct colours, so comparing all channels settles every tie
                      // and the order does not depend on how std::sort treats equals.
                      return a.c < b.c;
                  });
        std::int64_t total = 0;
        for (int i = box.begin; i < box.end; ++i) total += entries[i].count;
        std::int64_t run = 0;
        int split = box.begin + 1;
        // Cut where half of the pixels, not half of the colours, are passed. Stopping before the
        // last entry leaves both halves non-empty: counts 5, 1, 1, 1 split after the first entry,
        // and 1, 1, 1, 9 after the third.
        for (int i = box.begin; i < box.end - 1; ++i) {
            run += entries[i].count;
            split = i + 1;
            if (2 * run >= total) break;
        }
        boxes[pick] = makeBox(entries, box.begin, split);
        boxes.push_back(makeBox(entries, split, box.end));
    }

    QList<QRgb> table;
    for (const Box& b : boxes) {
        std::int64_t n = 0;
        std::array<std::int64_t, 3> sum{};
        for (int i = b.begin; i < b.end; ++i) {
            n += entries[i].count;
            for (int ch = 0; ch < 3; ++ch) sum[ch] += entries[i].count * entries[i].c[ch];
        }
        // Adding n / 2 rounds to nearest: a sum of 50 over 4 pixels gives 13.
        table.append(qRgb(static_cast<int>((sum[0] + n / 2) / n),
                          static_cast<int>((sum[1] + n / 2) / n),
                          static_cast<int>((sum[2] + n / 2) / n)));
    }
    std::sort(table.begin(), table.end(), [](QRgb a, QRgb b) {
        if (luma(a) != luma(b)) return luma(a) < luma(b);
        return a < b;
    });
    // Different boxes can round to the same mean. The sort has put equal colours side by side, as
    // unique needs, and the table may end up shorter than maxColours.
    table.erase(std::unique(table.begin(), table.end()), table.end());
    return table;
}

// The table needs an opaque entry for any pixel that does not go to the transparent one, and at
// most 256 entries, since an index is stored in one byte.
QImage toIndexed(const QImage& image, const QList<QRgb>& table, bool dither) {
    const QImage src = image.convertToFormat(QImage::Format_ARGB32);
    const int w = src.width(), h = src.height();
    QImage out(w, h, QImage::Format_Indexed8);
    out.setColorTable(table);

    int transparent = -1;
    for (int i = 0; i < table.size() && transparent < 0; ++i)
        if (qAlpha(table[i]) == 0) transparent = i;

    // Error terms in 1/16 units, two rows: current and next.
    std::vector<std::array<int, 3>> cur(w + 2), next(w + 2);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        uchar* dst = out.scanLine(y);
        const bool leftToRight = (y % 2) == 0;
        for (int step = 0; step < w; ++step) {
            const int x = leftToRight ? step : w - 1 - step;
            const QRgb p = line[x];
            if (qAlpha(p) < 128 && transparent >= 0) {
                dst[x] = static_cast<uchar>(transparent);
                continue;
            }
            std::array<int, 3> want{qRed(p), qGreen(p), qBlue(p)};
            if (dither)
                for (int ch = 0; ch < 3; ++ch)
                    want[ch] = std::clamp(want[ch] + cur[x + 1][ch] / 16, 0, 255);
            int best = -1, bestDist = 0;
            for (int i = 0; i < table.size(); ++i) {
                // Keeps a transparent entry, whose colour may be black, from attracting dark
                // opaque pixels.
                if (qAlpha(table[i]) != 255) continue;
                const int d = distance(want[0], want[1], want[2], table[i]);
                if (best < 0 || d < bestDist) {
                    best = i;
                    bestDist = d;
                }
            }
            dst[x] = static_cast<uchar>(best);
            if (!dither) continue;
            const std::array<int, 3> got{qRed(table[best]), qGreen(table[best]),
                                         qBlue(table[best])};
            const int ahead = leftToRight ? 1 : -1;
            // The weights 7, 3, 5 and 1 add up to 16, matching the division on reading. An error
            // of 8 stores 56 for the pixel ahead, which then shifts by 3.
            for (int ch = 0; ch < 3; ++ch) {
                const int e = want[ch] - got[ch];
                cur[x + 1 + ahead][ch] += 7 * e;
                next[x + 1 - ahead][ch] += 3 * e;
                next[x + 1][ch] += 5 * e;
                next[x + 1 + ahead][ch] += e;
            }
        }
        cur.swap(next);
        std::fill(next.begin(), next.end(), std::array<int, 3>{});
    }
    return out;
}

}  // namespace assetgen
