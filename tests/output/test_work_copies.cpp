// The work copies of the results are 32-bit bitmaps that keep every pixel's
// opacity.

#include "support/TestHome.h"

#include "output/ResultFiles.h"

#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace gm;

TEST(WorkCopy, IsA32BitBitmapWithItsAlpha)
{
    gmtest::TestHome home;
    QImage picture(5, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            picture.setPixel(x, y, qRgba(40 * x, 90 * y, 200, x == 0 ? 0 : 60 * x));
    QString error;
    ASSERT_TRUE(writeWorkCopy(picture, home.path(), kAsciiWorkCopy, &error)) << error.toStdString();
    const QString path = home.path() + QStringLiteral("/asci32~.bmp");

    const QByteArray bytes = gmtest::readFile(path);
    ASSERT_GE(bytes.size(), 54);
    EXPECT_TRUE(bytes.startsWith("BM"));
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 28), 32); // bits per pixel
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 2), quint32(bytes.size()));

    const QImage back(path);
    ASSERT_FALSE(back.isNull());
    EXPECT_TRUE(back.hasAlphaChannel());
    const QImage straight = back.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 1; x < 5; ++x) // a fully transparent pixel has no colour to compare
            EXPECT_EQ(straight.pixel(x, y), picture.pixel(x, y)) << x << "," << y;
    EXPECT_EQ(qAlpha(straight.pixel(0, 1)), 0);
}
