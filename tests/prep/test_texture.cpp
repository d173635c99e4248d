/*
 * Tests how a texture is laid over a finished result. A texture is found by its file name, loaded
 * in colour or grey, scaled to a tile by the zoom and repeated from the top left corner, and then
 * mixed with the result by a transparency where 255 keeps the result and 0 shows just the texture.
 * applyTexture takes zoom and transparency together, either as numbers or from the project
 * parameters. The last tests cover the helpers for allocating and resampling pictures, which
 * answer a size they cannot serve with a null image.
 */
#include "support/TestHome.h"

#include "core/ProjectParameters.h"
#include "prep/PrepImage.h"
#include "prep/Texture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

using namespace gm;

namespace {

// A tile whose pixel colours encode their position, so a tiling mistake shows.
QImage positionTile(int w, int h)
{
    // Red and green hold the low byte of x and y, and blue holds the rest, so no colour repeats
    // while both sides stay below 4096. For example (299, 39) gives red 43, green 39 and blue 16.
    QImage t(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + (y / 256)));
    return t;
}

QImage flat(int w, int h, QRgb c, QImage::Format format = QImage::Format_ARGB32)
{
    QImage img(w, h, format);
    img.fill(c);
    return img;
}

// An empty file is enough for the listing tests, which go by name. The ASSERT leaves only this
// helper: the test is marked as failed but carries on.
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST(Texture, TransparencyEndsGiveResultOrTexture)
{
    QImage result = flat(40, 30, qRgba(10, 200, 90, 17)); // its own alpha is ignored
    // 40 is not a multiple of 7, so the last column of tiles is cut off after 5 pixels.
    const QImage tile = positionTile(7, 5);

    const QImage keep = blendTextureOverResult(result, tile, 255);
    const QImage texture = blendTextureOverResult(result, tile, 0);
    ASSERT_EQ(keep.size(), result.size());
    ASSERT_EQ(texture.size(), result.size());
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(keep.pixel(x, y), qRgb(10, 200, 90));
            ASSERT_EQ(texture.pixel(x, y), tile.pixel(x % 7, y % 5));
        }
}

TEST(Texture, BlendRoundsEachSide)
{
    // a = 166: round(166*200/255) + round(89*100/255) = round(130.196) + round(34.902) = 165
    //          round(166*1/255) + round(89*255/255) = 1 + 89 = 90
    //          round(166*255/255) + round(89*0/255) = 166
    const QImage out = blendTextureOverResult(flat(3, 3, qRgb(200, 1, 255)),
                                              flat(2, 2, qRgb(100, 255, 0)), 166);
    EXPECT_EQ(out.pixel(1, 1), qRgb(165, 90, 166));
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 255);
}

TEST(Texture, TilesFromTopLeftAndClipsTheLastColumn)
{
    // A result 1000 wide with a tile 300 wide: 4 columns, the last 100 pixels.
    const QImage tile = positionTile(300, 40);
    const QImage out = blendTextureOverResult(flat(1000, 90, qRgb(0, 0, 0)), tile, 0);
    // The points lie on both sides of the first seams, 299 and 300 across and 39 and 40 down, and
    // in the clipped tiles at the right and bottom borders.
    for (int x : {0, 299, 300, 650, 900, 950, 999})
        for (int y : {0, 39, 40, 89})
            EXPECT_EQ(out.pixel(x, y), tile.pixel(x % 300, y % 40)) << x << "," << y;
}

TEST(Texture, TileSizeFollowsZoomWithHalfEvenRounding)
{
    const QImage texture = flat(301, 200, qRgb(120, 60, 30));
    struct Case {
        int zoom;
        QSize size;
    };
    // A zoom of 10 is the original size, so each side is side * zoom / 10. Rounding halves up
    // would give 151 in the first row, which sets the two rules apart.
    const Case cases[] = {
        {5, {150, 100}}, // 150.5 rounds to the even 150
        {10, {301, 200}},
        {15, {452, 300}}, // 451.5 -> 452
        {30, {903, 600}},
    };
    for (const Case &c : cases) {
        const QImage tile = scaledTextureTile(texture, c.zoom);
        EXPECT_EQ(tile.size(), c.size) << "zoom " << c.zoom;
        // A flat texture stays flat through the filter (weights sum to 1).
        EXPECT_EQ(tile.pixel(0, 0) & 0xFFFFFF, 0x783C1Eu);
        // 0x783C1E is 120, 60, 30, and the mask leaves the alpha out. In the bottom row the filter
        // reaches past the picture, so its weights must still sum to 1 there.
        EXPECT_EQ(tile.pixel(tile.width() / 2, tile.height() - 1) & 0xFFFFFF, 0x783C1Eu);
    }
}

TEST(Texture, ApplyTwiceDependsOnlyOnTheLastSettings)
{
    // Apply always starts from the untextured result; the operation is a pure
    // function of it, so the second setting alone decides the picture.
    const QImage result = positionTile(50, 40);
    const QImage texture = flat(9, 9, qRgb(250, 240, 200));
    ProjectParameters params;
    params.setValue(P::TextureSizeBar, 20);
    params.setValue(P::TextureTransBar, 100);
    const QImage first = applyTexture(result, texture, 10, 200);
    const QImage second = applyTexture(result, texture, params);
    // Makes sure that the two settings give different pictures, without which the next check would
    // prove little.
    EXPECT_NE(first, second);
    EXPECT_EQ(second, applyTexture(result, texture, 20, 100));
}

TEST(Texture, ListFindsTextureJpegsSortedAndCapped)
{
    gmtest::TestHome home;
    const QString dir = home.file(QStringLiteral("textures"));
    ASSERT_TRUE(QDir().mkpath(dir));
    // Only names that start with t_ and end in .jpg, in upper or lower case, belong in the list;
    // the other three each break one of these rules.
    for (const char *name : {"t_wood.jpg", "t_Canvas.JPG", "x_paper.jpg", "t_marble.png", "t_.txt"})
        touch(dir + QLatin1Char('/') + QLatin1String(name));
    EXPECT_EQ(textureList(dir), (QStringList{QStringLiteral("t_Canvas.JPG"), QStringLiteral("t_wood.jpg")}));
    EXPECT_EQ(textureDisplayName(QStringLiteral("t_paper.jpg")), QStringLiteral("t_paper"));

    // Two digits with a leading zero make name order equal number order. With the two files from
    // above there are 62 candidates, and t_00 sorts before the names with letters.
    for (int i = 0; i < 60; ++i)
        touch(dir + QStringLiteral("/t_%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
    const QStringList many = textureList(dir);
    EXPECT_EQ(many.size(), kMaxTextures);
    EXPECT_EQ(many.first(), QStringLiteral("t_00.jpg"));

    EXPECT_TRUE(textureList(home.file(QStringLiteral("missing"))).isEmpty());
}

TEST(Texture, LoadsTexturesAndRefusesBadFiles)
{
    gmtest::TestHome home;
    // PNG keeps colours exactly, so the pixel checks below need no margin. The loader does not ask
    // for the .jpg ending that the list demands.
    const QString good = home.file(QStringLiteral("t_good.png"));
    ASSERT_TRUE(flat(8, 6, qRgb(200, 100, 50)).save(good));

    const auto colour = loadTexture(good, false, nullptr);
    ASSERT_TRUE(colour.has_value());
    EXPECT_EQ(colour->pixel(3, 3), qRgb(200, 100, 50));
    const auto grey = loadTexture(good, true, nullptr);
    ASSERT_TRUE(grey.has_value());
    EXPECT_EQ(grey->pixel(3, 3), qRgb(124, 124, 124)); // (59800 + 58700 + 5700) / 1000

    const QString garbage = home.file(QStringLiteral("t_bad.jpg"));
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The name and the first bytes look like a JPEG, so the refusal has to come from decoding the
    // content.
    f.write("\xFF\xD8\xFF\xE0 not really a jpeg");
    // Closing writes the buffered bytes out before loadTexture reads the file.
    f.close();
    for (const QString &bad : {garbage, home.file(QStringLiteral("t_missing.jpg"))}) {
        QString error;
        EXPECT_FALSE(loadTexture(bad, false, &error).has_value()) << qPrintable(bad);
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(Texture, ResultFileNamesByArtKind)
{
    EXPECT_EQ(textureResultFileName(1), QStringLiteral("mosa32~.bmp"));
    EXPECT_EQ(textureResultFileName(5), QStringLiteral("crazyimg~.bmp"));
    EXPECT_EQ(textureResultFileName(6), QStringLiteral("drawimg~.bmp"));
    // 7 and 0 are no known kinds and give an empty name instead of some default file.
    EXPECT_TRUE(textureResultFileName(7).isEmpty());
    EXPECT_TRUE(textureResultFileName(0).isEmpty());
}

TEST(Texture, ShippedTexturesAreSmallReadableJpegs)
{
    // Reads the folder directly and not through textureList, which would silently skip a file with
    // a wrong name.
    const QStringList names = QDir(QStringLiteral(":/textures")).entryList(QDir::Files);
    ASSERT_GE(names.size(), 6);
    for (const QString &name : names) {
        EXPECT_TRUE(name.startsWith(QLatin1String("t_")) && name.endsWith(QLatin1String(".jpg"))) << qPrintable(name);
        const QString path = QStringLiteral(":/textures/") + name;
        EXPECT_LT(QFile(path).size(), 100 * 1024) << qPrintable(name);
        QString error;
        const auto texture = loadTexture(path, false, &error);
        ASSERT_TRUE(texture.has_value()) << qPrintable(error);
        EXPECT_GE(texture->width(), 256);
    }
}

TEST(PrepImage, RefusesOversizedAndEmptyPictures)
{
    QString error;
    // Just 700,000 pixels, so it is the long side that is refused. The 20000x20000 picture below
    // has shorter sides but would need 1.6 GB at 4 bytes per pixel.
    EXPECT_TRUE(allocateImage(QSize(70000, 10), QImage::Format_RGB32, &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    // Cleared so that the next message can only come from the second call.
    error.clear();
    EXPECT_TRUE(allocateImage(QSize(20000, 20000), QImage::Format_RGB32, &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(allocateImage(QSize(0, 5), QImage::Format_RGB32).isNull());
    EXPECT_TRUE(resampleLanczos(flat(4, 4, 0xFF000000), QSize(70000, 70000)).isNull());
    EXPECT_TRUE(scaledTextureTile(QImage(), 10).isNull());
}

TEST(PrepImage, ResamplersKeepOpaqueFormatAndEdges)
{
    // Half black, half white: both filters keep the far edges pure and the
    // opaque format; Lanczos shrinking by 4 must not ring past the range.
    QImage img(64, 8, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            img.setPixel(x, y, qRgb(0, 0, 0));
    for (QImage out : {resampleLanczos(img, QSize(16, 2)), resampleBilinear(img, QSize(128, 16))}) {
        ASSERT_EQ(out.format(), QImage::Format_RGB32);
        EXPECT_EQ(out.pixel(0, 0), qRgb(0, 0, 0));
        EXPECT_EQ(out.pixel(out.width() - 1, out.height() - 1), qRgb(255, 255, 255));
        // This is the first column on the white side, 8 of 16 or 64 of 128. A filter that mixes
        // across the edge gives a grey here, while copying the nearest pixel would give pure
        // white.
        const int mid = qRed(out.pixel(out.width() / 2, 0));
        EXPECT_GT(mid, 0);
        EXPECT_LT(mid, 255);
    }
}
