// The loader's own JPEG decoder against Qt's reader: the same pixels, in the
// same form, for every kind of JPEG, whole or in strips.
#include "base/ThreadBudget.h"
#include "core/JpegRows.h"
#include "core/SourcePicture.h"
#include "support/TestHome.h"

#include <QFile>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

using namespace gm;

namespace {

struct JpegOptions {
    int quality = 90;
    int h0 = 2, v0 = 2; // the luma's sampling; the chroma's is 1 x 1
    bool grey = false;
    bool rgb = false;  // colours stored as RGB (Adobe transform 0)
    bool cmyk = false;
    bool progressive = false;
    int restartRows = 0;
    int restartMcus = 0;
    bool arithmetic = false;
    int orientation = 0; // an EXIF orientation tag when 1-8
};

// A photograph stand-in: smooth gradients, edges and noise, so every
// coefficient and the upsampling's context rows matter.
QImage photograph(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 27) - 16;
            const int r = (x * 255 / w + noise) & 255;
            const int g = ((x / 7 + y / 5) % 2 ? 200 : 40) + noise / 2;
            const int b = (y * 255 / h + (x * y) % 61) & 255;
            row[x] = qRgb(r, std::clamp(g, 0, 255), b);
        }
    }
    return img;
}

QByteArray exifBlock(int orientation)
{
    // "Exif\0\0", a little-endian TIFF header and one directory of one entry.
    const unsigned char tiff[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                  0x12, 0x01, 3, 0, 1, 0, 0, 0, (unsigned char)orientation, 0, 0, 0, 0, 0, 0, 0};
    return QByteArray(reinterpret_cast<const char *>(tiff), sizeof tiff);
}

bool writeJpeg(const QString &path, const QImage &picture, const JpegOptions &o)
{
    FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(picture.width());
    c.image_height = JDIMENSION(picture.height());
    c.input_components = o.grey ? 1 : o.cmyk ? 4 : 3;
    c.in_color_space = o.grey ? JCS_GRAYSCALE : o.cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    if (o.rgb)
        jpeg_set_colorspace(&c, JCS_RGB);
    jpeg_set_quality(&c, o.quality, TRUE);
    if (!o.grey) {
        c.comp_info[0].h_samp_factor = o.h0;
        c.comp_info[0].v_samp_factor = o.v0;
    }
    if (o.progressive)
        jpeg_simple_progression(&c);
    c.restart_in_rows = o.restartRows;
    c.restart_interval = unsigned(o.restartMcus);
    c.arith_code = o.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    if (o.orientation > 0) {
        const QByteArray exif = exifBlock(o.orientation);
        jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(exif.constData()),
                          unsigned(exif.size()));
    }
    std::vector<unsigned char> row(size_t(picture.width()) * 4);
    while (c.next_scanline < c.image_height) {
        const auto *p = reinterpret_cast<const QRgb *>(picture.constScanLine(int(c.next_scanline)));
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb q = p[x];
            if (o.grey) {
                row[size_t(x)] = uchar(qGray(q));
            } else if (o.cmyk) {
                const int k = std::max({qRed(q), qGreen(q), qBlue(q)});
                row[size_t(4 * x)] = uchar(qRed(q));
                row[size_t(4 * x + 1)] = uchar(qGreen(q));
                row[size_t(4 * x + 2)] = uchar(qBlue(q));
                row[size_t(4 * x + 3)] = uchar(k);
            } else {
                row[size_t(3 * x)] = uchar(qRed(q));
                row[size_t(3 * x + 1)] = uchar(qGreen(q));
                row[size_t(3 * x + 2)] = uchar(qBlue(q));
            }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

// What Qt's reader gives for the file, as the loader asks for it.
QImage readWithQt(const QString &path)
{
    QImageReader reader(path, "jpeg");
    reader.setAutoTransform(true);
    return reader.read();
}

// Pixel for pixel, every byte of every row.
::testing::AssertionResult sameRows(const QImage &a, const QImage &b)
{
    if (a.format() != b.format() || a.size() != b.size())
        return ::testing::AssertionFailure() << "format " << a.format() << " / " << b.format() << ", size "
                                             << a.width() << "x" << a.height() << " / " << b.width() << "x"
                                             << b.height();
    const size_t bytes = size_t(a.width()) * size_t(a.depth() / 8);
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), bytes) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    return ::testing::AssertionSuccess();
}

class Budget
{
public:
    explicit Budget(int n) { setThreadBudget(n); }
    ~Budget() { setThreadBudget(0); }
};

} // namespace

TEST(JpegRows, SamePixelsAsQtForEveryKindOfJpeg)
{
    gmtest::TestHome home;
    struct Case {
        const char *name;
        JpegOptions options;
    };
    const Case cases[] = {
        {"4:2:0", {}},
        {"4:4:4", {.h0 = 1, .v0 = 1}},
        {"4:2:2", {.h0 = 2, .v0 = 1}},
        {"4:4:0", {.h0 = 1, .v0 = 2}},
        {"4:1:1", {.h0 = 4, .v0 = 1}},
        {"quality 100", {.quality = 100}},
        {"quality 20", {.quality = 20}},
        {"grey", {.grey = true}},
        {"RGB", {.h0 = 1, .v0 = 1, .rgb = true}},
        {"progressive", {.progressive = true}},
        {"restart markers", {.restartRows = 1}},
        {"restart markers 4:4:4 every 2 rows", {.h0 = 1, .v0 = 1, .restartRows = 2}},
        {"restart markers grey", {.grey = true, .restartRows = 1}},
        {"restart markers off the rows", {.restartMcus = 7}},
        {"restart markers never at a row", {.restartMcus = 41}},
        {"arithmetic", {.arithmetic = true}},
        {"CMYK", {.h0 = 1, .v0 = 1, .cmyk = true}},
    };
    // Odd sides, so the last row of blocks and column are partial; tall
    // enough for several strips.
    const QImage picture = photograph(301, 613);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = home.file(QStringLiteral("%1.jpg").arg(QLatin1String(c.name)).replace(':', '-'));
        ASSERT_TRUE(writeJpeg(path, picture, c.options));
        const QImage qt = readWithQt(path);
        ASSERT_FALSE(qt.isNull());
        for (int threads : {1, 3, 8}) {
            SCOPED_TRACE(threads);
            Budget budget(threads);
            QString why;
            const auto decoded = decodePicture(path, &why);
            ASSERT_TRUE(decoded) << why.toStdString();
            EXPECT_TRUE(sameRows(decoded->image, qt));
            // The loader's source: the same colours as straight ARGB, alpha 255.
            const auto loaded = loadSourcePicture(path, &why);
            ASSERT_TRUE(loaded) << why.toStdString();
            EXPECT_FALSE(loaded->hadAlpha);
            EXPECT_TRUE(sameRows(loaded->source, qt.convertToFormat(QImage::Format_ARGB32)));
        }
    }
}

TEST(JpegRows, RestartIntervalsAtRowsSplitTheDataItself)
{
    gmtest::TestHome home;
    const QImage picture = photograph(301, 613);
    struct Case {
        const char *name;
        JpegOptions options;
        bool fromRestarts;
    };
    const Case cases[] = {
        {"every row", {.restartRows = 1}, true},
        {"4:4:4 every 2 rows", {.h0 = 1, .v0 = 1, .restartRows = 2}, true},
        {"grey every row", {.grey = true, .restartRows = 1}, true},
        // Intervals across rows: every 7th row of 19 MCUs begins one; with
        // 41 MCUs none of the 39 rows does.
        {"every 7 MCUs", {.restartMcus = 7}, true},
        {"every 41 MCUs", {.restartMcus = 41}, false},
        {"none", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = home.file(QStringLiteral("restart.jpg"));
        ASSERT_TRUE(writeJpeg(path, picture, c.options));
        const QByteArray bytes = gmtest::readFile(path);
        const QImage qt = readWithQt(path);
        Budget budget(8);
        JpegSplit split;
        const auto rows = decodeJpegRows(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size(),
                                         JpegGrey::Grey8, &split);
        ASSERT_TRUE(rows);
        EXPECT_TRUE(sameRows(*rows, qt));
        EXPECT_EQ(split.fromRestarts, c.fromRestarts);
        EXPECT_GT(split.strips, 1);
    }
}

TEST(JpegRows, RestartStripsStartWhereAnIntervalBeginsARow)
{
    using S = JpegRestartStrip;
    // Every row an interval: even strips, each from the row before it.
    EXPECT_EQ(jpegRestartStrips(40, 20, 20, 39, 5), (std::vector<S>{{0, 0}, {8, 7}, {16, 15}, {24, 23}, {32, 31}}));
    // Every two rows.
    EXPECT_EQ(jpegRestartStrips(40, 20, 40, 19, 2), (std::vector<S>{{0, 0}, {20, 18}}));
    // Intervals of 7 MCUs across rows of 20 begin rows 7, 14, 21, ...
    EXPECT_EQ(jpegRestartStrips(40, 20, 7, 114, 3), (std::vector<S>{{0, 0}, {14, 7}, {28, 21}}));
    // Of 97 across rows of 19: none begins one of these 40 rows.
    EXPECT_EQ(jpegRestartStrips(40, 19, 97, 7, 8), (std::vector<S>{{0, 0}}));
    // A marker the file lacks is not started after; one thread, one strip.
    EXPECT_EQ(jpegRestartStrips(40, 20, 20, 10, 4), (std::vector<S>{{0, 0}, {10, 9}}));
    EXPECT_EQ(jpegRestartStrips(40, 20, 20, 0, 4), (std::vector<S>{{0, 0}}));
    EXPECT_EQ(jpegRestartStrips(40, 20, 20, 39, 1), (std::vector<S>{{0, 0}}));
    // More threads than rows: each row once.
    std::vector<S> everyRow{{0, 0}};
    for (int k = 1; k < 20; ++k)
        everyRow.push_back({k, k - 1});
    EXPECT_EQ(jpegRestartStrips(20, 20, 20, 19, 64), everyRow);
}

TEST(JpegRows, LargePictureInItsOwnMemoryOutlivesItsFirstHolder)
{
    // Over 4 MiB of rows: the decoder's own buffer, handed back with the
    // last copy of the picture.
    gmtest::TestHome home;
    const QString path = home.file(QStringLiteral("large.jpg"));
    ASSERT_TRUE(writeJpeg(path, photograph(1100, 1030), {}));
    const QImage qt = readWithQt(path);
    Budget budget(4);
    QString why;
    auto loaded = loadSourcePicture(path, &why);
    ASSERT_TRUE(loaded) << why.toStdString();
    const QImage kept = loaded->sample;
    loaded.reset();
    EXPECT_TRUE(sameRows(kept, qt.convertToFormat(QImage::Format_ARGB32)));
}

TEST(JpegRows, OrientationTagsTurnThePictureAsQtDoes)
{
    gmtest::TestHome home;
    const QImage picture = photograph(57, 131);
    Budget budget(4);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QString path = home.file(QStringLiteral("turned-%1.jpg").arg(orientation));
        ASSERT_TRUE(writeJpeg(path, picture, {.orientation = orientation}));
        const QImage qt = readWithQt(path);
        ASSERT_EQ(qt.size(), orientation >= 5 ? QSize(131, 57) : QSize(57, 131));
        QString why;
        const auto loaded = loadSourcePicture(path, &why);
        ASSERT_TRUE(loaded) << why.toStdString();
        EXPECT_TRUE(sameRows(loaded->source, qt.convertToFormat(QImage::Format_ARGB32)));
    }
    QString why;
    const auto turned = loadSourcePicture(gmtest::dataFile(QStringLiteral("formats/turned.jpg")), &why);
    ASSERT_TRUE(turned) << why.toStdString();
    EXPECT_TRUE(sameRows(turned->source, readWithQt(gmtest::dataFile(QStringLiteral("formats/turned.jpg")))
                                             .convertToFormat(QImage::Format_ARGB32)));
}

TEST(JpegRows, DamagedDataGivesWhatQtGives)
{
    gmtest::TestHome home;
    const QString path = home.file(QStringLiteral("whole.jpg"));
    ASSERT_TRUE(writeJpeg(path, photograph(200, 300), {}));
    const QByteArray whole = gmtest::readFile(path);
    // Bytes of the coded data changed in the middle of the picture: the
    // library warns and goes on, so Qt's reader gives a picture.
    QByteArray damaged = whole;
    for (int i = 0; i < 40; ++i)
        damaged[int(damaged.size() * 0.6) + i] = char(0x5A ^ i);
    // Within the library's own refusals: not a JPEG frame it can decode.
    QByteArray noDecoder = whole;
    noDecoder[int(noDecoder.indexOf(QByteArray("\xFF\xC0", 2))) + 1] = char(0xC3);
    for (const QByteArray &bytes : {damaged, noDecoder}) {
        const QString file = home.file(QStringLiteral("damaged.jpg"));
        ASSERT_TRUE(gmtest::writeFile(file, bytes));
        Budget budget(8);
        const QImage qt = readWithQt(file);
        QString why;
        const auto decoded = decodePicture(file, &why);
        ASSERT_EQ(bool(decoded), !qt.isNull()) << why.toStdString();
        if (decoded)
            EXPECT_TRUE(sameRows(decoded->image, qt));
        else
            EXPECT_TRUE(why.contains(QLatin1String("damaged.jpg"))) << why.toStdString();
        // The decoder itself leaves such files to the general reader.
        EXPECT_FALSE(decodeJpegRows(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size()));
    }
}

TEST(JpegRows, StripsShrinkDownThePictureOnWholeBlockRows)
{
    EXPECT_EQ(jpegStripStarts(3200, 16, 1, 0.4), std::vector<int>{0});
    EXPECT_EQ(jpegStripStarts(16, 16, 8, 0.4), std::vector<int>{0});
    for (double share : {0.1, 0.4, 0.7}) {
        SCOPED_TRACE(share);
        const std::vector<int> starts = jpegStripStarts(3200, 16, 8, share);
        ASSERT_GE(starts.size(), 2u);
        ASSERT_EQ(starts[0], 0);
        int previous = 3200 + 1;
        for (size_t k = 0; k < starts.size(); ++k) {
            EXPECT_EQ(starts[k] % 16, 0);
            const int length = (k + 1 < starts.size() ? starts[k + 1] : 3200) - starts[k];
            EXPECT_GT(length, 0);
            // Each strip reads the coded data of all above it, so it is shorter.
            EXPECT_LE(length, previous);
            previous = length;
        }
    }
}
