/*
 * Checks the size limits that pictures are held to and the conversions between QImage formats. The
 * limits are tried on bare sizes first and then through the allocation, which must refuse with a
 * null image and a message. The conversions are measured against Qt's own convertToFormat on
 * random pixels: one returns a new picture, the other changes its argument and may reuse its rows
 * only while no other QImage shares them.
 */
#include "core/PictureMemory.h"

#include <gtest/gtest.h>

#include <random>

using namespace gm;

TEST(PictureMemory, EveryKindIsHeldToItsRowOfTheTable)
{
    // The rows separate the limit on a side from the limit on the area. A Source of 30000x3000
    // fits, so 10001x10000 is not refused for its sides but for its 100,010,000 pixels. Resampled
    // takes a side of 400,000,000, far beyond what the other kinds allow, yet still refuses a side
    // of 0.
    struct Case {
        PictureKind kind;
        QSize size;
        bool fits;
    } cases[] = {
        {PictureKind::Source, {30000, 3000}, true},
        {PictureKind::Source, {30001, 10}, false},
        {PictureKind::Source, {10001, 10000}, false},
        {PictureKind::Working, {65535, 10}, true},
        {PictureKind::Working, {65536, 10}, false},
        {PictureKind::Working, {20000, 10001}, false},
        {PictureKind::Result, {20000, 20000}, true},
        {PictureKind::Result, {20001, 20000}, false},
        {PictureKind::Resampled, {400'000'000, 1}, true},
        {PictureKind::Resampled, {0, 5}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pictureFits(c.size, c.kind), c.fits) << int(c.kind) << " " << c.size.width() << "x" << c.size.height();

    // Refused before anything is allocated, with the limits in the message.
    QString error;
    // No kind is given here, and the bound named in the message, 65535, is the longest side the
    // Working rows accept.
    EXPECT_TRUE(allocateImage({65536, 10}, QImage::Format_RGB32, &error).isNull());
    EXPECT_TRUE(error.contains(QLatin1String("65535"))) << error.toStdString();
    EXPECT_TRUE(allocateImage({0, 10}, QImage::Format_RGB32, &error).isNull());
    EXPECT_TRUE(error.contains(QLatin1String("no pixels"))) << error.toStdString();
    const QImage made = allocateImage({30, 20}, QImage::Format_ARGB32, &error, PictureKind::Source);
    EXPECT_EQ(made.size(), QSize(30, 20));
    EXPECT_EQ(made.format(), QImage::Format_ARGB32);
}

TEST(PictureMemory, ConversionGivesQtsBytesBandByBand)
{
    // Wide and tall enough to take several bands, and odd sizes so that the
    // last band is short; formats with alpha, without, and with a colour table.
    std::mt19937 rng(5);
    // The seed is fixed, so a failure comes back with the same pixels. The random words fill the
    // alpha byte too, which makes the premultiplied cases meet many opacities.
    QImage argb(700, 451, QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            row[x] = rng();
    }
    argb.setDotsPerMeterX(5000);
    argb.setText(QStringLiteral("Note"), QStringLiteral("kept"));
    const QImage indexed = argb.convertToFormat(QImage::Format_Indexed8);
    struct Case {
        QImage from;
        QImage::Format to;
    } cases[] = {
        {argb, QImage::Format_RGB32},
        {argb, QImage::Format_ARGB32_Premultiplied},
        {argb, QImage::Format_RGB888},
        {argb.convertToFormat(QImage::Format_ARGB32_Premultiplied), QImage::Format_ARGB32},
        {argb.convertToFormat(QImage::Format_RGB16), QImage::Format_ARGB32},
        {indexed, QImage::Format_RGB32},
        {argb, QImage::Format_Grayscale8},
    };
    for (const Case &c : cases) {
        const QImage mine = convertImage(c.from, c.to);
        const QImage theirs = c.from.convertToFormat(c.to);
        // The format is settled first, since pictures of different formats never compare equal.
        // Resolution and text get checks of their own because == on QImage does not look at them.
        ASSERT_EQ(mine.format(), c.to);
        EXPECT_TRUE(mine == theirs) << int(c.from.format()) << " -> " << int(c.to);
        EXPECT_EQ(mine.dotsPerMeterX(), c.from.dotsPerMeterX());
        EXPECT_EQ(mine.text(QStringLiteral("Note")), c.from.text(QStringLiteral("Note")));
    }
    // A picture already in the format is the same picture, not a copy.
    EXPECT_EQ(convertImage(argb, QImage::Format_ARGB32).constBits(), argb.constBits());
}

TEST(PictureMemory, ConversionInPlaceKeepsTheRowsOfA32BitPicture)
{
    std::mt19937 rng(9);
    QImage argb(513, 300, QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            row[x] = rng();
    }
    const QImage sources[] = {argb.convertToFormat(QImage::Format_RGB32),
                              argb.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                              argb.convertToFormat(QImage::Format_RGB888),
                              argb.convertToFormat(QImage::Format_Indexed8)};
    for (const QImage &source : sources) {
        SCOPED_TRACE(int(source.format()));
        const QImage expected = source.convertToFormat(QImage::Format_ARGB32);
        QImage own = source.copy(); // held by nobody else
        // constBits() does not detach, unlike bits(), so taking the address leaves the picture's
        // rows where they are.
        const uchar *rows = own.constBits();
        ASSERT_TRUE(convertImageInPlace(own, QImage::Format_ARGB32));
        EXPECT_EQ(own.format(), QImage::Format_ARGB32);
        EXPECT_TRUE(own == expected);
        // Only the two 32-bit sources have rows as long as the target's. RGB888 has 24 bits a
        // pixel and Indexed8 has 8, so their results need larger rows and the address may change.
        if (source.depth() == 32) {
            EXPECT_EQ(own.constBits(), rows) << "converted in its own rows";
        }
        // A picture shared with another is converted into rows of its own;
        // the other keeps its own.
        const QImage kept = source.copy();
        // This copy shares its pixels with source, while kept is a deep copy made before the
        // conversion. Comparing source with kept afterwards shows whether the conversion wrote
        // through the shared rows.
        QImage shared = source;
        ASSERT_TRUE(convertImageInPlace(shared, QImage::Format_ARGB32));
        EXPECT_TRUE(shared == expected);
        EXPECT_TRUE(source == kept);
    }
}
