// Rotated text on painter canvases and in pictures, and Lanczos resizing.

#include "support/TestHome.h"

#include "render/toolkit/Resample.h"
#include "render/toolkit/RotatedText.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

using namespace gm;

namespace {

// Centre of the ink (non-white pixels weighted by darkness).
QPointF inkCentre(const QImage &img)
{
    double sx = 0, sy = 0, sw = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // White weighs 0 and black 255. Alpha is ignored, so callers fill the picture with
            // opaque white first.
            const double w = 255 - qGray(img.pixel(x, y));
            sx += w * x;
            sy += w * y;
            sw += w;
        }
    // An all-white picture has no weight to divide by and yields (-1, -1), a point outside the
    // picture.
    return sw > 0 ? QPointF(sx / sw, sy / sw) : QPointF(-1, -1);
}

// Angle of the ink's main axis in degrees (clockwise on screen), 0..180.
double inkAxis(const QImage &img)
{
    const QPointF c = inkCentre(img);
    // Second moments about the ink's centre. They stay undivided by the total weight because atan2
    // depends only on their ratio.
    double sxx = 0, syy = 0, sxy = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const double w = 255 - qGray(img.pixel(x, y));
            sxx += w * (x - c.x()) * (x - c.x());
            syy += w * (y - c.y()) * (y - c.y());
            sxy += w * (x - c.x()) * (y - c.y());
        }
    // Half the atan2 result lies within -90..90 degrees, and y grows downward, so positive means
    // clockwise. An axis has no direction, so -45 is the same as 135.
    double a = 0.5 * std::atan2(2 * sxy, sxx - syy) * 180 / M_PI;
    return a < 0 ? a + 180 : a;
}

} // namespace

TEST(RotatedText, AxisAdjustment)
{
    // Angles are tenths of a degree. An angle whose whole degrees, truncated or rounded, are a
    // multiple of 90 is drawn one tenth further. Rounding takes halves to the even number: 905 is
    // 90.5, becomes 90 and gives 906, while 915 becomes 92 and stays. Truncating 899 gives 89, so
    // it stays too.
    struct {
        int angle;
        RotateRounding rounding;
        int drawn;
    } rows[] = {
        {0, RotateRounding::Truncate, 1},      {0, RotateRounding::Round, 1},
        {900, RotateRounding::Truncate, 901},  {-900, RotateRounding::Truncate, -899},
        {905, RotateRounding::Truncate, 906},  {905, RotateRounding::Round, 906},
        {915, RotateRounding::Round, 915},     {895, RotateRounding::Round, 896}, // round(89.5) = 90
        {896, RotateRounding::Round, 897},     {899, RotateRounding::Truncate, 899},
        {1800, RotateRounding::Round, 1801},   {450, RotateRounding::Truncate, 450},
        {5, RotateRounding::Round, 6},         {5, RotateRounding::Truncate, 6},
    };
    for (const auto &r : rows)
        EXPECT_EQ(adjustedRotationAngle(r.angle, r.rounding), r.drawn) << r.angle;
}

TEST(RotatedText, CanvasTextIsCentredAndTurnedClockwise)
{
    for (int angle : {0, 300, 900, 1350, -450}) {
        QImage img(300, 300, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setFont(canvasFont({QStringLiteral("Arial"), 24}));
        p.setPen(Qt::black);
        DrawRotatedText(p, angle, 150, 140, true, false, QStringLiteral("HHHHHHHH"));
        // Painting has to be finished before the pixels are measured.
        p.end();
        const QPointF c = inkCentre(img);
        EXPECT_NEAR(c.x(), 150, 3) << angle;
        EXPECT_NEAR(c.y(), 140, 3) << angle;
        // Brings the angle into the 0..180 range of inkAxis: -450 is -45 degrees, plus 360 is 315,
        // modulo 180 is 135.
        double want = std::fmod(angle / 10.0 + 360.0, 180.0);
        double got = inkAxis(img);
        double diff = std::fabs(got - want);
        // Axes wrap at 180, so 179 measured against 0 wanted is 1 degree off, not 179.
        EXPECT_LT(std::min(diff, 180 - diff), 4) << angle << " drawn along " << got;
    }
}

TEST(RotatedText, BitmapTextCentredOrCornered)
{
    const FontKey font{QStringLiteral("Arial"), 20};
    // Both quality settings must agree on position and direction; 600 tenths is the 60 degrees
    // expected below.
    for (bool hq : {false, true}) {
        QImage img(300, 300, QImage::Format_ARGB32);
        img.fill(Qt::white);
        ASSERT_TRUE(DrawRotatedTextOnBitmap(img, font, 0xFF000000, 600, 150, 150, false, false,
                                            QStringLiteral("MMMMMM"), hq, true));
        const QPointF c = inkCentre(img);
        EXPECT_NEAR(c.x(), 150, 3) << hq;
        EXPECT_NEAR(c.y(), 150, 3) << hq;
        EXPECT_NEAR(inkAxis(img), 60, 4) << hq;
    }
    // Not centred: the text ends at the point, so its ink lies up and left
    // of it when unturned.
    QImage img(300, 300, QImage::Format_ARGB32);
    img.fill(Qt::white);
    DrawRotatedTextOnBitmap(img, font, 0xFF000000, 0, 200, 200, false, false,
                            QStringLiteral("MMMM"), false, false);
    const QPointF c = inkCentre(img);
    EXPECT_LT(c.x(), 200);
    EXPECT_LT(c.y(), 200);
    // The lower bounds keep the ink near the point, so text drawn far off would fail as well.
    EXPECT_GT(c.x(), 100);
    EXPECT_GT(c.y(), 170);

    // A one-bit picture is turned down with false.
    QImage mono(10, 10, QImage::Format_Mono);
    EXPECT_FALSE(DrawRotatedTextOnBitmap(mono, font, 0xFF000000, 0, 5, 5, false, false,
                                         QStringLiteral("x"), false, true));
}

TEST(Resample, ConstantPicturesStayConstant)
{
    for (QRgb colour : {0xFF3080C0u, 0x80402010u}) {
        QImage src(37, 23, QImage::Format_ARGB32);
        src.fill(colour);
        // Covers enlarging, shrinking, the unchanged size and a single pixel.
        for (auto size : {QSize(100, 61), QSize(9, 5), QSize(37, 23), QSize(1, 1)}) {
            QString err;
            const QImage out = ResampleBitmap(src, size.width(), size.height(), &err);
            ASSERT_FALSE(out.isNull()) << err.toStdString();
            ASSERT_EQ(out.size(), size);
            const QRgb first = out.pixel(0, 0);
            // Opaque colours must survive exactly; at alpha 128, premultiplying and back in 8 bits
            // may shift a channel by a step.
            if (qAlpha(colour) == 255)
                EXPECT_EQ(first, colour);
            else
                EXPECT_NEAR(qRed(first), qRed(colour), 1);
            // Filter weights must add up to the same total at the borders as in the middle, or the
            // edge pixels would differ from the rest.
            for (int y = 0; y < out.height(); ++y)
                for (int x = 0; x < out.width(); ++x)
                    ASSERT_EQ(out.pixel(x, y), first) << x << "," << y;
        }
    }
}

TEST(Resample, ThreadsDoNotChangeTheResultAndTransparentPixelsDoNotBleed)
{
    // Left half opaque blue-green, right half transparent red.
    QImage src(50, 40, QImage::Format_ARGB32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            src.setPixel(x, y, x < 25 ? qRgba(0, 100 + y, 200, 255) : qRgba(255, 0, 0, 0));
    // Neither scale is whole (173/50 = 3.46, 121/40 = 3.025), so the sampling position shifts from
    // pixel to pixel.
    const QImage one = ResampleBitmap(src, 173, 121, nullptr, 1);
    const QImage two = ResampleBitmap(src, 173, 121, nullptr, 2);
    EXPECT_TRUE(one == two);
    // Straight pixels are premultiplied row by row; the result is that of the
    // premultiplied picture, in every format the picture may come in.
    for (const QImage::Format f : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888})
        EXPECT_TRUE(ResampleBitmap(src.convertToFormat(f), 173, 121, nullptr, 2) == one) << int(f);
    // None of the hidden red shows in the visible pixels, edges included.
    int edgePixels = 0;
    for (int y = 0; y < 121; ++y)
        for (int x = 0; x < 173; ++x) {
            const QRgb p = one.pixel(x, y);
            // Fainter pixels are skipped because undoing the premultiplication magnifies rounding:
            // at alpha 33 one step of red reads as 255/33, about 7.7, which still fits the limit
            // of 8.
            if (qAlpha(p) > 32) {
                ASSERT_LE(qRed(p), 8) << x << "," << y;
                edgePixels += qAlpha(p) < 250;
            }
        }
    // Without partly transparent pixels along the boundary, the check for red would have proved
    // nothing about edges.
    EXPECT_GT(edgePixels, 0);

    QString err;
    // A zero width, an enormous target (10 billion pixels) and a null source each give a null
    // picture.
    EXPECT_TRUE(ResampleBitmap(src, 0, 10, &err).isNull());
    EXPECT_FALSE(err.isEmpty());
    EXPECT_TRUE(ResampleBitmap(src, 100000, 100000, &err).isNull());
    EXPECT_TRUE(ResampleBitmap(QImage(), 10, 10, &err).isNull());
}
