// The PNG encoder: every pixel reads back, in one band or several; the file is
// the same bytes for any number of threads and is written band by band.
#include "output/PngEncoder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <zlib.h>

#include <vector>

namespace {

// Builds the same picture on every run, since the seed is fixed. Where x + y is a multiple of 7
// the pixel is half transparent with a pseudo-random red, elsewhere it is opaque.
QImage noise(int w, int h, QImage::Format format)
{
    QImage img(w, h, format);
    quint32 seed = 99;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The unsigned product wraps at 32 bits, which is well defined. The top byte is used
            // below because the low bits of such a generator repeat after short periods.
            seed = seed * 1664525u + 1013904223u;
            img.setPixel(x, y, (x + y) % 7 == 0 ? qRgba(int(seed >> 24), 40, 200, 128) : qRgba(x & 255, y & 255, 77, 255));
        }
    return img;
}

TEST(PngEncoder, EveryPixelReadsBack)
{
    const struct {
        int w, h, threads;
        QImage::Format format;
    } cases[] = {
        {1, 1, 2, QImage::Format_RGB32},
        {3, 200, 2, QImage::Format_RGB32},   // odd width, two bands
        {257, 130, 1, QImage::Format_ARGB32}, // alpha is dropped, colours kept
        {100, 1000, 4, QImage::Format_RGB888},
        {64, 63, 2, QImage::Format_RGB32},  // too short to split
        {90, 333, 2, QImage::Format_ARGB32_Premultiplied}, // colours unpremultiplied
        {17, 40, 2, QImage::Format_RGB16},  // converted once
    };
    for (const auto &c : cases) {
        const QImage picture = noise(c.w, c.h, c.format);
        // 11811 dots per metre is 300 / 0.0254 rounded, that is 300 dots per inch.
        const QByteArray png = gm::encodePng(picture, 11811, c.threads);
        ASSERT_FALSE(png.isEmpty()) << c.w << "x" << c.h;
        QImage back;
        ASSERT_TRUE(back.loadFromData(png, "png")) << c.w << "x" << c.h;
        ASSERT_EQ(back.size(), picture.size());
        EXPECT_FALSE(back.hasAlphaChannel());
        EXPECT_EQ(back.dotsPerMeterX(), 11811);
        // Going through ARGB32 undoes the premultiplication, and the mask below then ignores the
        // alpha.
        const QImage want = picture.convertToFormat(QImage::Format_ARGB32);
        const QImage got = back.convertToFormat(QImage::Format_RGB32);
        int differing = 0;
        // Differences are counted so that a broken picture gives one failure and not thousands.
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x)
                differing += (want.pixel(x, y) & 0xFFFFFF) != (got.pixel(x, y) & 0xFFFFFF);
        EXPECT_EQ(differing, 0) << c.w << "x" << c.h << " threads " << c.threads;
    }
    EXPECT_TRUE(gm::encodePng(QImage(), 0).isEmpty());
}

TEST(PngEncoder, SameBytesOnAnyThreadsWrittenBandByBand)
{
    const QImage picture = noise(4000, 700, QImage::Format_ARGB32); // several bands of rows
    const QByteArray one = gm::encodePng(picture, 0, 1);
    ASSERT_FALSE(one.isEmpty());
    for (int threads : {2, 3, 8})
        EXPECT_EQ(gm::encodePng(picture, 0, threads), one) << threads << " threads";
    QImage back;
    ASSERT_TRUE(back.loadFromData(one, "png"));
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), picture.convertToFormat(QImage::Format_RGB32));

    // Every chunk's CRC is that of its type and data, the bands' chunks too
    // (their CRCs are put together from pieces).
    auto be32 = [&](qsizetype at) {
        const auto *b = reinterpret_cast<const uchar *>(one.constData() + at);
        return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3];
    };
    int idat = 0;
    for (qsizetype at = 8; at + 12 <= one.size();) {
        const quint32 length = be32(at);
        ASSERT_LE(at + 12 + qsizetype(length), one.size());
        const auto *typeAndData = reinterpret_cast<const Bytef *>(one.constData() + at + 4);
        EXPECT_EQ(crc32(0L, typeAndData, uInt(length + 4)), be32(at + 8 + length)) << "chunk at " << at;
        idat += one.mid(at + 4, 4) == "IDAT";
        at += 12 + length;
    }
    EXPECT_GT(idat, 2);

    // Rows are told as bands are written, in order; false stops the file.
    QByteArray partial;
    QBuffer buffer(&partial);
    buffer.open(QIODevice::WriteOnly);
    std::vector<long long> told;
    EXPECT_FALSE(gm::writePng(picture, 0, buffer, 4, [&](long long done, long long total) {
        EXPECT_EQ(total, 700);
        told.push_back(done);
        return told.size() < 2;
    }));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_LT(told[0], told[1]);
    EXPECT_LT(told[1], 700);
    EXPECT_LT(partial.size(), one.size());

    // A device that takes no bytes fails the file.
    QByteArray none;
    QBuffer readOnly(&none);
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_FALSE(gm::writePng(picture, 0, readOnly, 4));
}

} // namespace
