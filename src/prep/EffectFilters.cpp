/*
 * Changes a picture in place through one chosen effect: palette reduction with ordered dithering,
 * black-and-white dithering with speck removal, a photocopy look, or a 3 x 3 convolution.
 * applyEffectFilter() limits the strength and runs the steps in the order the effect depends on; a
 * step receives the picture as the one before left it. The filters first bring the picture to
 * ARGB32, then work on its rows as QRgb values. Those that read neighbouring pixels while writing
 * take a copy of the input first. No state is kept between calls.
 */
#include "prep/EffectFilters.h"

#include "core/PictureMemory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace gm {

namespace {

// The scan lines are cast to QRgb further down, which only holds for a 32-bit layout with plain,
// not premultiplied, channels. A picture already in ARGB32 is left alone, so chained filters
// convert once.
void toArgb(QImage &picture)
{
    if (picture.format() != QImage::Format_ARGB32)
        picture = convertImage(picture, QImage::Format_ARGB32);
}

int clamp255(int v) { return std::clamp(v, 0, 255); }

struct Box {
    std::vector<QRgb> colours;
};

// Median cut: the palette of `count` colours that splits the picture's
// colours (a sample of them) along their widest channel.
std::vector<QRgb> medianCutPalette(const QImage &picture, int count)
{
    std::vector<QRgb> sample;
    const long long pixels = 1LL * picture.width() * picture.height();
    // Limits the sample that is sorted again and again below. A 1000 x 1000 picture gives step
    // 1000000 / 65536 = 15 and about 66,667 samples; under 131,072 pixels the step is 1 and the
    // whole picture is used.
    const long long step = std::max<long long>(1, pixels / 65536);
    for (long long i = 0; i < pixels; i += step)
        sample.push_back(picture.pixel(int(i % picture.width()), int(i / picture.width())));
    std::vector<std::vector<QRgb>> boxes{std::move(sample)};
    auto range = [](const std::vector<QRgb> &b, int channel) {
        int lo = 255, hi = 0;
        for (QRgb c : b) {
            const int v = channel == 0 ? qRed(c) : channel == 1 ? qGreen(c) : qBlue(c);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        return hi - lo;
    };
    // One box is split per round: the one with the widest range in a single channel. bestRange
    // starts at 0, so a box of one repeated colour is never chosen; when only such boxes remain
    // the loop stops and the palette has fewer than `count` colours.
    while (int(boxes.size()) < count) {
        int best = -1, bestRange = 0, bestChannel = 0;
        for (int i = 0; i < int(boxes.size()); ++i) {
            if (boxes[i].size() < 2)
                continue;
            for (int ch = 0; ch < 3; ++ch) {
                const int r = range(boxes[i], ch);
                if (r > bestRange) {
                    bestRange = r;
                    best = i;
                    bestChannel = ch;
                }
            }
        }
        if (best < 0)
            break;
        std::vector<QRgb> &b = boxes[size_t(best)];
        auto key = [bestChannel](QRgb c) { return bestChannel == 0 ? qRed(c) : bestChannel == 1 ? qGreen(c) : qBlue(c); };
        std::sort(b.begin(), b.end(), [&](QRgb x, QRgb y) { return key(x) < key(y); });
        // Splits by number of samples, not by value, so both halves are non-empty (5 samples
        // become 2 and 3) and equal colours may land in both. The reference b must not be used
        // after the push_back below, which can move the boxes in memory.
        std::vector<QRgb> upper(b.begin() + long(b.size() / 2), b.end());
        b.resize(b.size() / 2);
        boxes.push_back(std::move(upper));
    }
    std::vector<QRgb> palette;
    for (const auto &b : boxes) {
        if (b.empty())
            continue;
        long long r = 0, g = 0, bl = 0;
        for (QRgb c : b) {
            r += qRed(c);
            g += qGreen(c);
            bl += qBlue(c);
        }
        const long long n = static_cast<long long>(b.size());
        // Adding n / 2 rounds the average to the nearest level instead of cutting it down.
        palette.push_back(qRgb(int((r + n / 2) / n), int((g + n / 2) / n), int((bl + n / 2) / n)));
    }
    // An empty sample would leave no entry, and posterizeOrdered() reads palette.front() without a
    // check.
    if (palette.empty())
        palette.push_back(qRgb(0, 0, 0));
    return palette;
}

} // namespace

void posterizeOrdered(QImage &picture, int colours)
{
    toArgb(picture);
    if (picture.isNull())
        return;
    colours = std::max(colours, 2);
    const std::vector<QRgb> palette = medianCutPalette(picture, colours);
    // The dither spreads a pixel by up to about half the palette's spacing.
    const int spread = std::max(8, 128 / colours);
    static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 0; y < picture.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // Matrix values 0..15 become the odd numbers -15..15, balanced around zero so the
            // average brightness is kept. With spread 64 the offset runs from -30 to 30, with
            // spread 16 from -7 to 7.
            const int offset = (kBayer[y & 3][x & 3] * 2 - 15) * spread / 32;
            const int r = clamp255(qRed(row[x]) + offset);
            const int g = clamp255(qGreen(row[x]) + offset);
            const int b = clamp255(qBlue(row[x]) + offset);
            QRgb best = palette.front();
            int bestDistance = INT32_MAX;
            for (QRgb c : palette) {
                const int dr = qRed(c) - r, dg = qGreen(c) - g, db = qBlue(c) - b;
                const int d = dr * dr + dg * dg + db * db;
                // Strictly smaller, so the earlier palette entry wins a tie.
                if (d < bestDistance) {
                    bestDistance = d;
                    best = c;
                }
            }
            row[x] = best | 0xFF000000u;
        }
    }
}

void ditherBlackWhite(QImage &picture)
{
    toArgb(picture);
    const int w = picture.width(), h = picture.height();
    if (w == 0 || h == 0)
        return;
    // Error carried to the current and the next row, in sixteenths of a grey level. Pixel x has
    // its cell at x + 1; the spare cell at either end takes what falls outside the row, so the
    // border pixels need no special case.
    std::vector<int> cur(size_t(w) + 2, 0), next(size_t(w) + 2, 0);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        // After the swap this buffer still holds the errors of the row just finished, which must
        // not be added twice.
        std::fill(next.begin(), next.end(), 0);
        for (int x = 0; x < w; ++x) {
            const int grey = qGray(row[x]) * 16 + cur[size_t(x) + 1];
            const int out = grey >= 128 * 16 ? 255 : 0;
            // The error goes 7/16 right, 3/16 below left, 5/16 below and 1/16 below right. Grey
            // 100 without carried error is 1600, under 2048, so it turns black and passes on 700,
            // 300, 500 and 100.
            const int err = grey - out * 16;
            cur[size_t(x) + 2] += err * 7 / 16;
            next[size_t(x)] += err * 3 / 16;
            next[size_t(x) + 1] += err * 5 / 16;
            next[size_t(x) + 2] += err / 16;
            row[x] = qRgb(out, out, out);
        }
        std::swap(cur, next);
    }
}

// Collects each black area with a flood fill on an explicit stack, so a large area cannot exhaust
// the call stack, and whitens it once its full pixel count is known.
void removeIsolatedBlack(QImage &picture, int size)
{
    toArgb(picture);
    const int w = picture.width(), h = picture.height();
    if (w == 0 || h == 0 || size <= 0)
        return;
    std::vector<uint8_t> seen(size_t(w) * size_t(h), 0);
    std::vector<int> area, stack;
    // Only exact black counts, whatever the alpha; a nearly black pixel separates areas like a
    // white one.
    auto black = [&](int x, int y) { return (picture.pixel(x, y) & 0xFFFFFF) == 0; };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            if (seen[i] || !black(x, y))
                continue;
            area.clear();
            stack.assign(1, int(i));
            seen[i] = 1;
            while (!stack.empty()) {
                const int at = stack.back();
                stack.pop_back();
                area.push_back(at);
                const int ax = at % w, ay = at / w;
                for (int ny = std::max(ay - 1, 0); ny <= std::min(ay + 1, h - 1); ++ny)
                    for (int nx = std::max(ax - 1, 0); nx <= std::min(ax + 1, w - 1); ++nx) {
                        const size_t n = size_t(ny) * size_t(w) + size_t(nx);
                        if (!seen[n] && black(nx, ny)) {
                            // Marked when pushed, not when popped, so a pixel with several black
                            // neighbours enters the stack and the count once.
                            seen[n] = 1;
                            stack.push_back(int(n));
                        }
                    }
            }
            // The limit is inclusive: with size 3 an area of 3 pixels disappears and one of 4
            // stays.
            if (int(area.size()) <= size)
                for (int at : area)
                    picture.setPixel(at % w, at / w, qRgb(255, 255, 255));
        }
    }
}

void gammaCorrect(QImage &picture, double gamma)
{
    toArgb(picture);
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(gamma > 0))
        return;
    // The exponent is 1 / gamma, so a gamma above 1 brightens: with gamma 2, level 64 becomes 128.
    // Levels 0 and 255 stay fixed.
    std::array<uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v)
        table[size_t(v)] = uint8_t(clamp255(int(std::lround(255.0 * std::pow(v / 255.0, 1.0 / gamma)))));
    for (int y = 0; y < picture.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            row[x] = qRgb(table[size_t(qRed(row[x]))], table[size_t(qGreen(row[x]))], table[size_t(qBlue(row[x]))]);
    }
}

void sobelEdges(QImage &picture)
{
    toArgb(picture);
    const int w = picture.width(), h = picture.height();
    if (w == 0 || h == 0)
        return;
    // Results are written into `picture` while neighbours are still being read, so the reads must
    // come from an untouched copy.
    const QImage in = picture.copy();
    auto px = [&](int x, int y) { return in.pixel(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)); };
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int out[3];
            for (int ch = 0; ch < 3; ++ch) {
                auto c = [&](int dx, int dy) {
                    const QRgb p = px(x + dx, y + dy);
                    return ch == 0 ? qRed(p) : ch == 1 ? qGreen(p) : qBlue(p);
                };
                // Horizontal and vertical differences, taken per channel, so a change of colour
                // shows up even at equal brightness. The weights add up to 4 on either side: a
                // straight vertical step of 10 levels gives 40, and steps of 64 or more saturate
                // at 255.
                const int gx = -c(-1, -1) - 2 * c(-1, 0) - c(-1, 1) + c(1, -1) + 2 * c(1, 0) + c(1, 1);
                const int gy = -c(-1, -1) - 2 * c(0, -1) - c(1, -1) + c(-1, 1) + 2 * c(0, 1) + c(1, 1);
                out[ch] = clamp255(int(std::lround(std::sqrt(double(gx * gx + gy * gy)))));
            }
            row[x] = qRgb(out[0], out[1], out[2]);
        }
    }
}

void negative(QImage &picture)
{
    toArgb(picture);
    for (int y = 0; y < picture.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            row[x] = qRgb(255 - qRed(row[x]), 255 - qGreen(row[x]), 255 - qBlue(row[x]));
    }
}

void convolve3x3(QImage &picture, const Kernel3x3 &kernel)
{
    toArgb(picture);
    const int w = picture.width(), h = picture.height();
    if (w == 0 || h == 0)
        return;
    // A divisor of 0 counts as 1, which keeps the division below defined.
    const int divisor = kernel.divisor == 0 ? 1 : kernel.divisor;
    const QImage in = picture.copy();
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int sum[3] = {0, 0, 0};
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) {
                    const QRgb p = in.pixel(std::clamp(x + i - 1, 0, w - 1), std::clamp(y + j - 1, 0, h - 1));
                    // The kernel is laid over the picture without being flipped: k[0][0] weighs
                    // the upper left neighbour.
                    const int k = kernel.k[size_t(j)][size_t(i)];
                    sum[0] += k * qRed(p);
                    sum[1] += k * qGreen(p);
                    sum[2] += k * qBlue(p);
                }
            // The division drops the fraction before clamping, so negative sums end as 0 and large
            // ones as 255.
            row[x] = qRgb(clamp255(sum[0] / divisor), clamp255(sum[1] / divisor), clamp255(sum[2] / divisor));
        }
    }
}

void applyEffectFilter(QImage &picture, EffectFilter filter, int intensity, const Kernel3x3 &sharpenKernel)
{
    const int n = std::clamp(intensity, 1, 8);
    switch (filter) {
    case EffectFilter::None: toArgb(picture); break;
    case EffectFilter::Posterize: posterizeOrdered(picture, n); break;
    case EffectFilter::Dither:
        // Dithering has to come first, because removeIsolatedBlack() recognises exact black only,
        // and this step leaves nothing but pure black and white.
        ditherBlackWhite(picture);
        removeIsolatedBlack(picture, n);
        break;
    case EffectFilter::Photocopy:
        // Strength 3 gives gamma 1 and changes nothing; 1 and 2 darken, 4 to 8 brighten. The
        // division must stay in floating point, as 1 / 3 in integers would be 0, which
        // gammaCorrect() ignores. Sobel then leaves bright edges on black, and the negative turns
        // them into dark lines on white.
        gammaCorrect(picture, n / 3.0);
        sobelEdges(picture);
        negative(picture);
        break;
    case EffectFilter::Sharpen: convolve3x3(picture, sharpenKernel); break;
    }
}

} // namespace gm
