/*
 * Renders placed characters onto a transparent page and checks its pixels, then writes that page
 * to files and reads them back. The scale, the probed points and the expected resolution are plain
 * arithmetic, so a change of page size or view moves the probes too. Formats with alpha must keep
 * the transparency, those without it must show the page on white.
 */
#include "output/ExpanderPage.h"
#include "render/toolkit/PlacedCharacterList.h"
#include "support/TestHome.h"

#include <QImageReader>

#include <gtest/gtest.h>

#include <cmath>

using namespace gm;

TEST(ExpanderPage, SizesOfTheSeries)
{
    // Both sides grow by about the square root of 2 per step: 2480 to 3508 wide, 1748 to 2472
    // high.
    EXPECT_EQ(expanderPageSize(0), QSize(2480, 1748));
    EXPECT_EQ(expanderPageSize(1), QSize(3508, 2472));
    EXPECT_EQ(expanderPageSize(2), QSize(4961, 3496));
    EXPECT_EQ(expanderPageSize(3), QSize(7015, 4944));
    // An index outside 0 to 3 gives an empty size and is not clamped.
    EXPECT_TRUE(expanderPageSize(4).isEmpty());
    EXPECT_TRUE(expanderPageSize(-1).isEmpty());
}

TEST(ExpanderPage, BlackCharactersOnTransparencyScaledFromTheView)
{
    PlacedCharacterList placed;
    placed.append(0, 0, 0, 0, 40, QStringLiteral("DejaVu Sans"), u"M");      // the view's corner
    // With s = 2.923 the point (600, 400) lands at about (1754, 1169), the centre of the probes
    // below.
    placed.append(600, 400, 900, 0, 40, QStringLiteral("DejaVu Sans"), u"I"); // the middle, turned
    QString err;
    // A view of 1200 x 800 on A4: s = min(2472 / 800, 3508 / 1200) = 2.923.
    const QImage page = RenderExpanderPage(placed, QSize(1200, 800), 1, &err);
    ASSERT_FALSE(page.isNull()) << err.toStdString();
    EXPECT_EQ(page.size(), QSize(3508, 2472));
    EXPECT_TRUE(page.hasAlphaChannel());

    int opaque = 0, partial = 0;
    QRect ink;
    for (int y = 0; y < page.height(); y += 1) {
        const QRgb *line = reinterpret_cast<const QRgb *>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            const int a = qAlpha(line[x]);
            if (a == 0)
                continue;
            // Black has zero colour bits with premultiplied alpha and without, so the raw words
            // can be compared.
            EXPECT_EQ(line[x] & 0xFFFFFFu, 0u) << x << "," << y; // always black
            (a == 255 ? opaque : partial)++;
            ink |= QRect(x, y, 1, 1);
        }
    }
    EXPECT_GT(opaque, 1000);
    EXPECT_GT(partial, 100); // anti-aliased edges
    // The corner character is centred on (0, 0): only its lower right
    // quarter is on the page, touching the corner.
    EXPECT_GT(qAlpha(page.pixel(2, 2)) + qAlpha(page.pixel(10, 10)), 0);
    // The turned "I" in the middle lies along the page's horizontal.
    int midInkColumns = 0;
    // These columns reach 100 pixels to each side of the centre. Along one row an upright "I"
    // would cover little more than its stem.
    for (int x = 1654; x < 1854; ++x)
        midInkColumns += qAlpha(page.pixel(x, 1169)) > 0;
    EXPECT_GT(midInkColumns, 40);
    EXPECT_EQ(qAlpha(page.pixel(3000, 2000)), 0);

    gmtest::TestHome home;
    for (const char *name : {"page.png", "page.tif"}) {
        SCOPED_TRACE(name);
        const QString path = home.file(QString::fromLatin1(name));
        ASSERT_TRUE(writeExpanderPage(page, path, &err)) << err.toStdString();
        QImageReader reader(path);
        const QImage back = reader.read();
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.size(), page.size());
        EXPECT_TRUE(back.hasAlphaChannel());
        EXPECT_EQ(qAlpha(back.pixel(3000, 2000)), 0);
        // Files store whole dots per metre: 11811 * 0.0254 is 299.9994, hence the rounding.
        EXPECT_EQ(std::lround(back.dotsPerMeterX() * 0.0254), 300);
    }
    for (const char *name : {"page.jpg", "page.bmp"}) { // no alpha: the page on white
        SCOPED_TRACE(name);
        const QString path = home.file(QString::fromLatin1(name));
        ASSERT_TRUE(writeExpanderPage(page, path, &err)) << err.toStdString();
        const QImage back(path);
        // The mask compares the upper four bits per channel, so JPEG loss down to 240 still counts
        // as white.
        EXPECT_EQ(back.pixel(3000, 2000) & 0xF0F0F0u, 0xF0F0F0u);
        EXPECT_LT(qGray(back.pixel(1754, 1169)), 128);
    }
    EXPECT_FALSE(writeExpanderPage(page, home.file(QStringLiteral("page.gif")), &err));
    // A width of 0 leaves no scale to compute, as 3508 / 0 shows.
    EXPECT_TRUE(RenderExpanderPage(placed, QSize(0, 800), 1, &err).isNull());
    EXPECT_TRUE(RenderExpanderPage(placed, QSize(1200, 800), 4, &err).isNull());
}

TEST(ExpanderPage, LargestPageWithNothingPlacedIsAllTransparent)
{
    PlacedCharacterList none;
    QString err;
    const QImage page = RenderExpanderPage(none, QSize(1200, 800), 3, &err);
    ASSERT_FALSE(page.isNull()) << err.toStdString();
    EXPECT_EQ(page.size(), QSize(7015, 4944));
    EXPECT_EQ(page.pixel(0, 0), 0u);
    // The last pixel of the page; zero means that alpha and colour are both clear.
    EXPECT_EQ(page.pixel(7014, 4943), 0u);
}
