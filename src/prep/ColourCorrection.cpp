/*
 * Adjusts the colours of a picture in place, working on 8-bit channels with integer arithmetic per
 * pixel. The bars or project parameters first become a ColourCorrection, from which one Operation
 * is built holding the saturation factor and the finished tone table. Each pixel then passes
 * through saturation and the table, which leaves it opaque. The worker threads share that
 * Operation read-only and write to separate rows, so they need no locking.
 */
#include "prep/ColourCorrection.h"

#include "base/StartThread.h"
#include "base/ThreadBudget.h"
#include "core/Numeric.h"
#include "core/ProjectParameters.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace gm {

namespace {

inline int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Saturation factor in 1/256 units: 0 turns grey, 256 leaves the colour, more spreads.
int saturationFactor(int saturation)
{
    // Below -100 the factor would turn negative and invert the colours. As examples, -100 gives 0,
    // 0 gives 256 and 50 gives 384.
    const int s = std::max(saturation, -100);
    return static_cast<int>(std::trunc((s / 100.0 + 1.0) * 256.0));
}

// Everything that depends only on the settings is worked out once here, so that apply() is left
// with cheap integer steps and table lookups.
struct Operation {
    std::array<uint8_t, 256> table;
    int k;
    bool saturate;

    explicit Operation(const ColourCorrection &cc)
        : table(toneTable(cc.brightness, cc.contrast)), k(saturationFactor(cc.saturation)),
          saturate(k != 256)
    {
    }

    QRgb apply(QRgb px) const
    {
        int r = qRed(px), g = qGreen(px), b = qBlue(px);
        if (saturate) {
            // Each channel's distance from grey is scaled by k / 256. With k = 384, the pixel
            // (200, 100, 60) has grey 120 and base 120 - 181 = -61, and comes out as (240, 90,
            // 30). With k = 256 the formula returns its input, so skipping it changes nothing.
            const int grey = (r + g + b) / 3;
            const int base = grey - (((grey + 1) * k) >> 8);
            r = clamp255(base + (((r + 1) * k) >> 8));
            g = clamp255(base + (((g + 1) * k) >> 8));
            b = clamp255(base + (((b + 1) * k) >> 8));
        }
        return qRgb(table[r], table[g], table[b]);
    }
};

void correctRows(uchar *bits, qsizetype stride, int width, const Operation &op, int y0, int y1)
{
    for (int y = y0; y < y1; ++y) {
        auto *line = reinterpret_cast<QRgb *>(bits + y * stride);
        for (int x = 0; x < width; ++x)
            line[x] = op.apply(line[x]);
    }
}

} // namespace

ColourCorrection colourCorrectionFromBars(int brightnessBar, int contrastBar, int saturationBar)
{
    return {brightnessBar, contrastBar, effectiveSaturation(saturationBar)};
}

ColourCorrection colourCorrectionFrom(const ProjectParameters &params)
{
    return colourCorrectionFromBars(params.value(P::BrightnessBar), params.value(P::ContrastBar),
                                    params.value(P::SaturationBar));
}

std::array<uint8_t, 256> toneTable(int brightness, int contrast)
{
    // Brightness: v -> (a*v - a + 256) div 256, a in 1/256 units.
    const int a = static_cast<int>(std::trunc((brightness / 100.0 + 1.0) * 256.0));
    // Contrast: a tone curve around 170 whose slope is below 1 for negative
    // values and grows without bound towards 100 (held at 99).
    const int c = std::min(contrast, 99);
    // The slope m is 1 at contrast 0, about 0.31 at -80 and about 1.41 at 50. At 100 the cosine
    // would be practically zero, hence the limit of 99.
    const double m = c < 1 ? std::cos(c * 0.015708) : 1.0 / std::cos(c * M_PI / 200.0);

    std::array<uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        // With brightness 50, a is 384 and v = 100 becomes 38272 div 256 = 149. The clamp comes
        // before the contrast step, so values cut off here stay merged.
        const int bright = clamp255(idiv(a * v - a + 256, 256));
        const int contrasted = clamp255(roundHalfEven(m * (bright - 170) + 170.0));
        table[v] = static_cast<uint8_t>(contrasted);
    }
    return table;
}

QRgb correctPixel(QRgb pixel, const ColourCorrection &cc)
{
    // Builds a whole tone table for a single pixel, which is costly inside a loop.
    return Operation(cc).apply(pixel);
}

void correctColours(QImage &image, const ColourCorrection &cc)
{
    if (image.isNull())
        return;
    const QImage::Format original = image.format();
    if (original != QImage::Format_RGB32 && original != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32); // unpremultiplies, expands other formats
    // The conversion needs new memory and can leave a null image behind.
    if (image.isNull())
        return;

    const Operation op(cc);
    const int w = image.width(), h = image.height();
    uchar *bits = image.bits(); // detaches before any thread touches the pixels
    const qsizetype stride = image.bytesPerLine();
    // Split large pictures over threads by rows; every pixel is computed
    // alone, so the result does not depend on the split.
    const long long pixels = static_cast<long long>(w) * h;
    const int parts = threadsFor(h / 64);
    if (pixels < 256 * 1024 || parts < 2) {
        correctRows(bits, stride, w, op, 0, h);
    } else {
        std::vector<std::thread> workers;
        for (int i = 1; i < parts; ++i) {
            // The end of one part is the start of the next, so no row is missed or done twice:
            // 1000 rows in 3 parts split at 333 and 666. The product is taken in 64 bits to keep
            // it from overflowing.
            const int y0 = static_cast<int>(static_cast<long long>(h) * i / parts);
            const int y1 = static_cast<int>(static_cast<long long>(h) * (i + 1) / parts);
            const auto part = [=, &op] { correctRows(bits, stride, w, op, y0, y1); };
            // If no thread can be started, the calling thread does this part itself.
            if (!startThread(workers, part))
                part();
        }
        correctRows(bits, stride, w, op, 0, static_cast<int>(static_cast<long long>(h) / parts));
        // The workers use op and the pixel buffer by address, so they must finish before this
        // function goes on.
        for (std::thread &t : workers)
            t.join();
    }
    // Every pixel is opaque now, so the premultiplied form holds the same values.
    if (original == QImage::Format_ARGB32_Premultiplied)
        image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
}

void applyColourCorrection(QImage &image, const ColourCorrection &cc)
{
    if (cc.isIdentity())
        return;
    correctColours(image, cc);
}

void applyColourCorrection(QImage &image, int brightnessBar, int contrastBar, int saturationBar)
{
    applyColourCorrection(image, colourCorrectionFromBars(brightnessBar, contrastBar, saturationBar));
}

void applyColourCorrection(QImage &image, const ProjectParameters &params)
{
    applyColourCorrection(image, colourCorrectionFrom(params));
}

} // namespace gm
