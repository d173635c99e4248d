// The JPEG writer: a picture taller than a band is written band by band, each
// a restart interval, and decodes to the very pixels of its bands encoded
// alone away from its edges; the same bytes for any number of threads.
#include "output/JpegEncoder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <vector>

namespace {

QImage noise(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            img.setPixel(x, y, qRgb((x * 3 + int(seed >> 28)) & 255, (y * 5) & 255, (x ^ y) & 255));
        }
    return img;
}

QByteArray jpeg(const QImage &picture, int threads)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString error;
    EXPECT_TRUE(gm::writeJpeg(picture, buffer, 90, 300, &error, {}, threads)) << error.toStdString();
    return bytes;
}

TEST(JpegEncoder, BandsDecodeToTheirOwnPixelsOnAnyThreads)
{
    // 2000 pixels across: bands of 256 rows. Heights of one band, of bands
    // and a part, and of a last band shorter than a row of blocks.
    for (QSize size : {QSize(2000, 200), QSize(2000, 700), QSize(2001, 1029)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const QImage picture = noise(size.width(), size.height());
        const QByteArray one = jpeg(picture, 1);
        for (int threads : {2, 3, 8})
            EXPECT_EQ(jpeg(picture, threads), one) << threads << " threads";
        QImage back;
        ASSERT_TRUE(back.loadFromData(one, "jpg"));
        ASSERT_EQ(back.size(), size);
        EXPECT_EQ(back.dotsPerMeterX(), qRound(300 / 0.0254));
        back = back.convertToFormat(QImage::Format_RGB32);
        // Away from the edges of a band (where the decoder smooths the
        // colour samples with the next band's), each band decodes as it does
        // encoded alone: in its place, predictions started again.
        const int bandRows = 256, edge = 4;
        for (int first = 0; first < size.height(); first += bandRows) {
            const int rows = std::min(bandRows, size.height() - first);
            QImage alone;
            ASSERT_TRUE(alone.loadFromData(jpeg(picture.copy(0, first, size.width(), rows), 1), "jpg"));
            alone = alone.convertToFormat(QImage::Format_RGB32);
            const int inner = rows - 2 * edge;
            if (inner > 0) {
                EXPECT_EQ(back.copy(0, first + edge, size.width(), inner), alone.copy(0, edge, size.width(), inner))
                    << "band from row " << first;
            }
        }
    }
}

TEST(JpegEncoder, StopsWhenToldAndFailsOnADeviceThatTakesNothing)
{
    const QImage picture = noise(2000, 1100);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    std::vector<long long> told;
    QString error;
    EXPECT_FALSE(gm::writeJpeg(picture, buffer, 90, 300, &error, [&](long long done, long long total) {
        EXPECT_EQ(total, 1100);
        told.push_back(done);
        return told.size() < 2;
    }, 4));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], 256);
    EXPECT_EQ(told[1], 512);

    QByteArray none;
    QBuffer readOnly(&none);
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_FALSE(gm::writeJpeg(picture, readOnly, 90, 300, &error, {}, 4));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
