/*
 * Tests the colour correction from its parts up to whole pictures: the tone table built from
 * brightness and contrast, the saturation applied to a single pixel, and then correctColours and
 * applyColourCorrection on complete images. The small tests compare with values worked out by
 * hand. The picture tests run over repeatable noise and compare the result with the untouched
 * picture or with the same picture corrected in strips. Bar values go through
 * colourCorrectionFromBars before they reach the pixel operation, so the tests that start from
 * bars cover that step too.
 */
#include "support/TestHome.h"

#include "core/ProjectParameters.h"
#include "prep/ColourCorrection.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace gm;

namespace {

// The seed is fixed, so two calls with the same size and format give the same pixels and a failure
// can be repeated.
QImage noisePicture(int w, int h, QImage::Format format)
{
    QImage img(w, h, QImage::Format_ARGB32);
    uint32_t s = 12345;
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            // Only ARGB32 keeps the random alpha byte. The other formats get alpha 255, so
            // converting to the premultiplied format loses no colour bits.
            line[x] = s | (format == QImage::Format_ARGB32 ? 0u : 0xFF000000u);
        }
    }
    return img.convertToFormat(format);
}

} // namespace

TEST(ColourCorrection, AllZeroLeavesPictureUntouchedAlphaIncluded)
{
    const QImage original = noisePicture(37, 23, QImage::Format_ARGB32);
    // The copy shares its pixels with the original until the first write, which detaches it, so
    // the original stays available for comparison.
    QImage img = original;
    applyColourCorrection(img, 0, 0, 0);
    EXPECT_EQ(img, original);

    ProjectParameters params; // factory values are all 0
    applyColourCorrection(img, params);
    EXPECT_EQ(img, original);
}

TEST(ColourCorrection, NeutralOperationKeepsColoursButDropsAlpha)
{
    // The operation itself with neutral values must keep every colour exactly
    // (k = 256 and a = 256 are identities) and make the picture opaque.
    const QImage original = noisePicture(16, 16, QImage::Format_ARGB32);
    QImage img = original;
    // Calls the operation directly, because applyColourCorrection with all bars at 0 keeps the
    // alpha and would not show this.
    correctColours(img, {});
    ASSERT_EQ(img.format(), QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(img.pixel(x, y), original.pixel(x, y) | 0xFF000000u);
        }
}

TEST(ColourCorrection, ToneTableValuesByHand)
{
    struct Case {
        int brightness, contrast, in, out;
    };
    // Contrast turns around the value 170: at -80 the input 255 gives round(0.30902*85 + 170) =
    // round(196.27) = 196, and at 50 the input 200 gives round(1.41421*30 + 170) = 212.
    const Case cases[] = {
        // a = 384: (384*100 - 384 + 256) div 256 = 149 (149.5 truncated)
        {50, 0, 100, 149},
        {50, 0, 0, 0},     // -128 div 256 = 0
        {50, 0, 255, 255}, // 382 clamped
        // a = trunc(0.36*256) = 92: (18400 - 92 + 256) div 256 = 72
        {-64, 0, 200, 72},
        // m = cos(-80*0.015708) = 0.30902: round(0.30902*(-170) + 170) = 117
        {0, -80, 0, 117},
        {0, -80, 255, 196},
        // m = 1/cos(pi/4) = 1.41421
        {0, 50, 200, 212},
        {0, 50, 100, 71},
        // 100 acts as 99: m = 63.66
        {0, 100, 171, 234},
        {0, 100, 169, 106},
        {0, 100, 0, 0},
        // both: a = trunc(1.1*256) = 281 -> 140, then m = 1.051462 -> 138
        {10, 20, 128, 138},
    };
    for (const Case &c : cases) {
        const auto table = toneTable(c.brightness, c.contrast);
        EXPECT_EQ(table[c.in], c.out) << "B=" << c.brightness << " C=" << c.contrast << " v=" << c.in;
    }
    // At 100 the angle would be pi/2, where 1/cos has no finite value, hence the stop at 99.
    EXPECT_EQ(toneTable(0, 100), toneTable(0, 99));
    const auto identity = toneTable(0, 0);
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(identity[v], v);
}

TEST(ColourCorrection, SaturationByHand)
{
    // grey = (200 + 100 + 50) div 3 = 116
    struct Case {
        int saturationBar;
        QRgb out;
    };
    // Each channel moves from grey by (channel - grey) * k / 256. With k = 128 red is 116 + 84/2 =
    // 158; with k = 512 red is 116 + 168 = 284, clamped to 255, and blue is 116 - 132 = -16,
    // clamped to 0.
    const Case cases[] = {
        {-100, qRgb(116, 116, 116)},
        {-50, qRgb(158, 108, 83)}, // k = 128
        {20, qRgb(255, 84, 0)},    // applied as 100: k = 512
        {0, qRgb(200, 100, 50)},
    };
    for (const Case &c : cases) {
        const ColourCorrection cc = colourCorrectionFromBars(0, 0, c.saturationBar);
        EXPECT_EQ(correctPixel(qRgb(200, 100, 50), cc), c.out) << "S bar " << c.saturationBar;
    }
    EXPECT_EQ(effectiveSaturation(20), 100);
    EXPECT_EQ(effectiveSaturation(-20), -20);
}

TEST(ColourCorrection, SaturationMinus100TurnsPictureGreyAndOpaque)
{
    QImage img = noisePicture(64, 48, QImage::Format_ARGB32);
    // At -100 the factor k is 0, which leaves just the grey mean in all three channels.
    applyColourCorrection(img, 0, 0, -100);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            ASSERT_EQ(qAlpha(p), 255);
            ASSERT_EQ(qRed(p), qGreen(p));
            ASSERT_EQ(qGreen(p), qBlue(p));
        }
}

TEST(ColourCorrection, LargePictureSplitOverThreadsMatchesStripByStrip)
{
    // Strips of 100 rows stay below the size that is split over threads, so
    // they are corrected on one thread; the whole picture must match them.
    const ColourCorrection cc = colourCorrectionFromBars(37, -25, 13);
    for (QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
        const QImage original = noisePicture(701, 513, format);
        QImage whole = original;
        correctColours(whole, cc);
        ASSERT_EQ(whole.format(), format);
        for (int y0 = 0; y0 < original.height(); y0 += 100) {
            // 513 rows leave a last strip of 13. Without the min the copy would reach below the
            // picture and be padded with rows that the whole picture does not have.
            QImage strip = original.copy(0, y0, original.width(), std::min(100, original.height() - y0));
            correctColours(strip, cc);
            ASSERT_EQ(strip, whole.copy(0, y0, strip.width(), strip.height())) << "rows from " << y0;
        }
        // And one pixel against the single-pixel form.
        EXPECT_EQ(whole.pixel(700, 512),
                  correctPixel(original.convertToFormat(QImage::Format_ARGB32).pixel(700, 512), cc));
    }
}

TEST(ColourCorrection, OtherFormatsAreConverted)
{
    QImage grey(5, 5, QImage::Format_Grayscale8);
    grey.fill(100);
    applyColourCorrection(grey, 50, 0, 0);
    EXPECT_EQ(grey.format(), QImage::Format_ARGB32);
    // Same row as in the tone table test: brightness 50 turns 100 into 149. qRgb also demands
    // alpha 255.
    EXPECT_EQ(grey.pixel(2, 2), qRgb(149, 149, 149));

    QImage null;
    applyColourCorrection(null, 50, 50, 50); // must not crash
    EXPECT_TRUE(null.isNull());
}
