/*
 * Checks how a picture, from a file or from memory, becomes an ARGB32 source composited onto
 * white, with its transparency kept twice: as a grey alpha picture and in the source's alpha byte.
 * The loading tests write their files into a TestHome or take them from the test data, call
 * loadSourcePicture(), then compare single pixels, or the message in err when no picture comes
 * back. The intensity formula tested first is what makes the two forms of alpha agree. Size
 * limits, preview geometry and name filters are checked by direct calls that need no files.
 */
#include "core/SourcePicture.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>

#include <gtest/gtest.h>

using namespace gm;

namespace {

// A small opaque picture with distinct colours in its corners.
QImage opaquePicture()
{
    // RGB32 has no alpha channel, which the checks for hadAlpha being false and a null alpha
    // picture depend on.
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(qRgb(40, 90, 200));
    // The two marked pixels sit in opposite corners, so a mirrored or upside-down result fails the
    // pixel comparison.
    img.setPixel(0, 0, qRgb(255, 0, 0));
    img.setPixel(7, 5, qRgb(0, 255, 0));
    return img;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    // The file is closed when f goes out of scope, so the bytes are written out before a caller
    // hands the path to the loader.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

TEST(SourcePicture, IntensityFormula)
{
    struct Case { QRgb c; int expected; };
    // The weights 61, 174 and 21 add up to 256, so a grey keeps its value: 128 * 256 >> 8 = 128.
    // The shift rounds down: pure red gives 255 * 61 = 15555, and 15555 >> 8 = 60.
    const Case cases[] = {
        {qRgb(255, 255, 255), 255}, {qRgb(0, 0, 0), 0},      {qRgb(128, 128, 128), 128},
        {qRgb(255, 0, 0), 60},      {qRgb(0, 255, 0), 173},  {qRgb(0, 0, 255), 20},
        {qRgb(10, 20, 30), 18}, // (610 + 3480 + 630) >> 8 = 4720 >> 8
    };
    for (const Case &c : cases)
        EXPECT_EQ(alphaIntensity(c.c), c.expected) << std::hex << c.c;
}

TEST(SourcePicture, OpaquePictureInEveryWritableFormat)
{
    gmtest::TestHome home;
    const QImage img = opaquePicture();
    struct Case { const char *format; bool lossy; };
    const Case cases[] = {{"png", false}, {"bmp", false}, {"ppm", false}, {"tiff", false},
                          {"jpg", true},  {"webp", true}, {"gif", false}};
    for (const Case &c : cases) {
        // Which formats can be written depends on the installed Qt image plugins, so one that is
        // absent is skipped and does not fail the test.
        if (!QImageWriter::supportedImageFormats().contains(c.format))
            continue;
        SCOPED_TRACE(c.format);
        // The name's suffix lies: the format must come from the content.
        const QString suffix = qstrcmp(c.format, "jpg") == 0 ? QStringLiteral("png") : QStringLiteral("jpg");
        const QString path = home.file(QStringLiteral("picture_%1.%2").arg(QLatin1String(c.format), suffix));
        ASSERT_TRUE(img.save(path, c.format));

        QString err;
        const auto pic = loadSourcePicture(path, &err);
        ASSERT_TRUE(pic) << err.toStdString();
        EXPECT_FALSE(pic->hadAlpha);
        EXPECT_EQ(pic->path, QFileInfo(path).absoluteFilePath());
        ASSERT_EQ(pic->source.size(), img.size());
        EXPECT_EQ(pic->source.format(), QImage::Format_ARGB32);
        // No alpha picture: white everywhere, as its readers take it.
        EXPECT_TRUE(pic->alpha.isNull());
        EXPECT_EQ(pic->sample, pic->source);
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const QRgb s = pic->source.pixel(x, y);
                ASSERT_EQ(qAlpha(s), 255);
                // The alpha byte was checked just above, so the mask leaves the colours to
                // compare. They must match exactly, also for GIF, whose palette easily holds the
                // picture's three colours.
                if (!c.lossy) {
                    ASSERT_EQ(s & 0xFFFFFFu, img.pixel(x, y) & 0xFFFFFFu) << x << "," << y;
                }
            }
        }
        if (c.lossy) {
            // Lossy formats are judged by one pixel of the blue area, away from the marked corners
            // whose colours may bleed into their neighbours. The tolerance is wide: red may be
            // anything from 0 to 80.
            const QRgb mid = pic->source.pixel(4, 3);
            EXPECT_NEAR(qRed(mid), 40, 40);
            EXPECT_NEAR(qGreen(mid), 90, 40);
            EXPECT_NEAR(qBlue(mid), 200, 40);
        }
    }
}

TEST(SourcePicture, AlphaBecomesGreyPictureAndAlphaByte)
{
    gmtest::TestHome home;
    QImage img(3, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(255, 0, 0, 255)); // opaque red
    img.setPixel(1, 0, qRgba(255, 0, 0, 128)); // half-transparent red
    img.setPixel(2, 0, qRgba(0, 0, 255, 0));   // fully transparent blue
    const QString path = home.file(QStringLiteral("alpha.png"));
    ASSERT_TRUE(img.save(path));

    QString err;
    const auto pic = loadSourcePicture(path, &err);
    ASSERT_TRUE(pic) << err.toStdString();
    EXPECT_TRUE(pic->hadAlpha);
    EXPECT_EQ(pic->alpha.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(pic->alpha.pixel(1, 0), qRgb(128, 128, 128));
    EXPECT_EQ(pic->alpha.pixel(2, 0), qRgb(0, 0, 0));
    // Colours composited onto white; the alpha byte is the grey's intensity.
    EXPECT_EQ(pic->source.pixel(0, 0), qRgba(255, 0, 0, 255));
    // Half-transparent red over white: green and blue become 255 * (255 - 128) / 255 = 127, while
    // red stays 255 because both layers have it.
    EXPECT_EQ(pic->source.pixel(1, 0), qRgba(255, 127, 127, 128));
    // At alpha 0 nothing of the blue is left: the colour is the white behind it, and the zero
    // alpha byte alone tells it from an opaque white pixel.
    EXPECT_EQ(pic->source.pixel(2, 0), qRgba(255, 255, 255, 0));

    // The same split of a picture in memory leaves the caller's picture alone.
    const auto fromMemory = sourcePictureFromImage(img, &err);
    ASSERT_TRUE(fromMemory) << err.toStdString();
    EXPECT_EQ(fromMemory->source, pic->source);
    EXPECT_EQ(fromMemory->alpha, pic->alpha);
    // Still the uncomposited red with its alpha of 128; compositing in place would have left (255,
    // 127, 127) here.
    EXPECT_EQ(img.pixel(1, 0), qRgba(255, 0, 0, 128));
}

TEST(SourcePicture, OtherReadableFormats)
{
    gmtest::TestHome home;
    // An uncompressed 2 x 1 true-colour TGA (bottom-up, BGR): blue, red. It has
    // no signature, so only its suffix tells what it is.
    QByteArray tga(18, '\0');
    // The 18-byte header is zero except for the image type, the low bytes of width and height, and
    // the 24 bits per pixel.
    tga[2] = 2;
    tga[12] = 2;
    tga[14] = 1;
    tga[16] = 24;
    // The length is passed because the pixel bytes contain zeros, at which a plain C string would
    // end. In BGR order FF 00 00 is blue and 00 00 FF is red.
    tga.append("\xFF\x00\x00\x00\x00\xFF", 6);
    tga.append(QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18)); // version 2 footer
    const QString tgaPath = home.file(QStringLiteral("tiny.tga"));
    ASSERT_TRUE(writeBytes(tgaPath, tga));
    QString err;
    auto pic = loadSourcePicture(tgaPath, &err);
    ASSERT_TRUE(pic) << err.toStdString();
    EXPECT_EQ(pic->source.pixel(0, 0), qRgba(0, 0, 255, 255));
    EXPECT_EQ(pic->source.pixel(1, 0), qRgba(255, 0, 0, 255));

    // A photograph taken sideways: its orientation tag turns it upright.
    const QString turned = home.file(QStringLiteral("turned.jpg"));
    QImageWriter writer(turned, "jpg");
    // Without support for this option the writer could not store the orientation, so the case is
    // left out.
    if (writer.supportsOption(QImageIOHandler::ImageTransformation)) {
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        ASSERT_TRUE(writer.write(opaquePicture()));
        pic = loadSourcePicture(turned, &err);
        ASSERT_TRUE(pic) << err.toStdString();
        // The 8 x 6 picture must come back as 6 x 8; a loader that ignored the orientation would
        // return 8 x 6.
        EXPECT_EQ(pic->source.size(), QSize(6, 8));
    }

    // A vector picture: its transparent page is composited onto white.
    const QString svgPath = home.file(QStringLiteral("drawing.svg"));
    ASSERT_TRUE(writeBytes(svgPath, "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                                    "<rect x='0' y='0' width='10' height='10' fill='black'/></svg>"));
    pic = loadSourcePicture(svgPath, &err);
    ASSERT_TRUE(pic) << err.toStdString();
    EXPECT_EQ(pic->source.size(), QSize(20, 10));
    EXPECT_TRUE(pic->hadAlpha);
    // The rectangle covers x 0 to 9, so x = 2 is opaque black and x = 17 lies on the bare page,
    // which comes out white with alpha 0.
    EXPECT_EQ(pic->source.pixel(2, 5), qRgba(0, 0, 0, 255));
    EXPECT_EQ(pic->source.pixel(17, 5), qRgba(255, 255, 255, 0));
    EXPECT_EQ(pic->alpha.pixel(17, 5), qRgb(0, 0, 0));
}

TEST(SourcePicture, BadFilesGiveMessagesNamingTheFile)
{
    // Every picture of the folders of pictures that cannot be read or are too
    // large to read; a new one there is tested without being listed here.
    const QDir unreadable(gmtest::dataFile(QStringLiteral("bad/picture-unreadable")));
    const QDir tooLarge(gmtest::dataFile(QStringLiteral("bad/picture-too-large")));
    QStringList files;
    for (const QDir &dir : {unreadable, tooLarge})
        for (const QString &name : dir.entryList(QDir::Files))
            files << dir.filePath(name);
    // Guards the loop below: if the folders were missing or empty, it would run over nothing and
    // the test would pass without checking a file.
    ASSERT_GE(files.size(), 7);
    for (const QString &path : files) {
        const QString name = QFileInfo(path).fileName();
        SCOPED_TRACE(name.toStdString());
        // A fresh string for each file, so a message left by the previous one cannot satisfy the
        // check for the name.
        QString err;
        EXPECT_FALSE(loadSourcePicture(path, &err));
        EXPECT_TRUE(err.contains(name)) << err.toStdString();
    }

    QString err;
    EXPECT_FALSE(loadSourcePicture(tooLarge.filePath(QStringLiteral("png-header-40000x40000.png")), &err));
    EXPECT_TRUE(err.contains(QLatin1String("40000 x 40000"))) << err.toStdString();
    // 20000 is within the side limit of 30000, but the product is 400 million pixels, so here the
    // message has to speak of the pixel count.
    EXPECT_FALSE(loadSourcePicture(tooLarge.filePath(QStringLiteral("png-header-20000x20000.png")), &err));
    EXPECT_TRUE(err.contains(QLatin1String("million"))) << err.toStdString();
    EXPECT_FALSE(loadSourcePicture(tooLarge.filePath(QStringLiteral("png-header-60-megapixels-16bit.png")), &err));
    EXPECT_TRUE(err.contains(QLatin1String("64 bits per pixel"))) << err.toStdString();

    EXPECT_FALSE(loadSourcePicture(unreadable.filePath(QStringLiteral("no_such_file.png")), &err));
    EXPECT_TRUE(err.contains(QLatin1String("does not exist")));
    // A folder and an empty path are refused as well, not just files with bad content.
    EXPECT_FALSE(loadSourcePicture(unreadable.path(), &err));
    EXPECT_FALSE(loadSourcePicture(QString(), &err));
}

TEST(SourcePicture, SizeLimits)
{
    struct Case { QSize size; bool allowed; };
    // Both limits are inclusive: a side may be 30000 long and the area may be 100 million pixels.
    // 10001 x 10000 has sides well within range but is 10000 pixels too many, and a zero side is
    // refused too.
    const Case cases[] = {
        {{30000, 3000}, true},  {{30001, 10}, false},   {{10, 30001}, false},
        {{10000, 10000}, true}, {{10001, 10000}, false}, {{0, 10}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pictureSizeAllowed(c.size, nullptr), c.allowed) << c.size.width() << "x" << c.size.height();

    QString err;
    EXPECT_FALSE(sourcePictureFromImage(QImage(), &err));
    EXPECT_FALSE(err.isEmpty());
}

TEST(SourcePicture, PreviewGeometry)
{
    // The box is where the picture is shown in the panel; resample is the size of the copy made
    // for it, which can be larger than the box.
    struct Case {
        QSize panel; double scale; QSize picture;
        QRect box; QSize resample;
    };
    // At scale 1 the box may be 300 - 2 * 22 = 256 wide and 250 - 50 = 200 high. The copy takes
    // the full width whatever its height: 600 x 1200 gives 256 x 512, while its box is cut to 100
    // x 200 and starts at (300 - 100) / 2 = 100. The top stays at 3 even when the scale is 1.5.
    const Case cases[] = {
        // Wide picture: the height shrinks, the box keeps the full width.
        {{300, 250}, 1.0, {800, 600}, {22, 3, 256, 192}, {256, 192}},
        // Tall picture: the width shrinks and the box is centred.
        {{300, 250}, 1.0, {600, 1200}, {100, 3, 100, 200}, {256, 512}},
        // Scaled margins: s(22) = 33, s(50) = 75; (400 - 225) div 2 = 87.
        {{400, 300}, 1.5, {100, 100}, {87, 3, 225, 225}, {334, 334}},
        // 62.5 rounds to the even 62.
        {{294, 150}, 1.0, {4, 1}, {22, 3, 250, 62}, {250, 62}},
        // A panel smaller than its margins still gives a box of one pixel.
        {{20, 20}, 1.0, {10, 10}, {9, 3, 1, 1}, {1, 1}},
    };
    for (const Case &c : cases) {
        const PreviewGeometry g = previewGeometry(c.panel, c.scale, c.picture);
        EXPECT_EQ(g.box, c.box) << c.picture.width() << "x" << c.picture.height();
        EXPECT_EQ(g.resampleSize, c.resample) << c.picture.width() << "x" << c.picture.height();
    }
    EXPECT_TRUE(previewGeometry({300, 250}, 1.0, QSize()).resampleSize.isEmpty());

    const QImage copy = resamplePreview(opaquePicture(), {4, 3});
    EXPECT_EQ(copy.size(), QSize(4, 3));
    // An empty target size or a null picture gives a null image, so a caller can pass on the empty
    // size that previewGeometry() returns for an empty picture.
    EXPECT_TRUE(resamplePreview(opaquePicture(), {0, 3}).isNull());
    EXPECT_TRUE(resamplePreview(QImage(), {4, 3}).isNull());
}

TEST(SourcePicture, NameFiltersListReadableFormats)
{
    const QStringList f = sourcePictureNameFilters();
    // Fatal on purpose, since f[0] is read next and must exist.
    ASSERT_EQ(f.size(), 2);
    for (const char *p : {"*.png", "*.jpg", "*.jpeg", "*.bmp", "*.gif"})
        EXPECT_TRUE(f[0].contains(QLatin1String(p))) << p;
}
