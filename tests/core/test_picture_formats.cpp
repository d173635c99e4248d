// Every picture format the open dialog offers, from the folder data/formats:
// each file beside the result it must give (<file>.expected, written by
// make-fixtures.sh): "picture <reference> <tolerance>" or "refused".
#include "core/PictureDecoders.h"
#include "core/PictureFormats.h"
#include "core/SourcePicture.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

using namespace gm;

namespace {

QDir formatsDir()
{
    return QDir(gmtest::dataFile(QStringLiteral("formats")));
}

// The largest difference of one channel between two pictures of one size,
// over the colours and the opacity picture.
int largestDifference(const SourcePicture &a, const SourcePicture &b)
{
    int worst = 0;
    // A null alpha picture is white everywhere.
    auto opacity = [](const SourcePicture &p, int x, int y) { return p.alpha.isNull() ? 0xFFFFFFFFu : p.alpha.pixel(x, y); };
    // The bounds come from a alone, so b must have the same size; the caller compares the sizes
    // first and skips the file when they differ. The worst single channel counts, not a sum: red
    // off by 3 and opacity off by 5 give 5.
    for (int y = 0; y < a.source.height(); ++y) {
        for (int x = 0; x < a.source.width(); ++x) {
            for (const auto &[p, q] : {std::pair{a.source.pixel(x, y), b.source.pixel(x, y)},
                                       std::pair{opacity(a, x, y), opacity(b, x, y)}}) {
                worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                  std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            }
        }
    }
    return worst;
}

} // namespace

TEST(PictureFormats, EachFileGivesItsExpectedResult)
{
    const QDir dir = formatsDir();
    const QStringList expectations = dir.entryList({QStringLiteral("*.expected")}, QDir::Files);
    ASSERT_FALSE(expectations.isEmpty());
    for (const QString &expectation : expectations) {
        // "a.png.expected" loses its last 9 characters and leaves "a.png", the picture to load.
        const QString name = expectation.chopped(int(qstrlen(".expected")));
        SCOPED_TRACE(name.toStdString());
        QFile f(dir.filePath(expectation));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // simplified() drops the line end and folds runs of blanks, so the split gives just the
        // words. An empty file still gives one empty word, so words[0] can be read; it then fails
        // the count of three.
        const QStringList words = QString::fromUtf8(f.readAll()).simplified().split(QLatin1Char(' '));
        QString err;
        const auto pic = loadSourcePicture(dir.filePath(name), &err);
        if (words[0] == QLatin1String("refused")) {
            EXPECT_FALSE(pic);
            EXPECT_TRUE(err.contains(name)) << err.toStdString();
            continue;
        }
        // Checked before words[1] and words[2] are read. ASSERT leaves the whole test, so one
        // malformed .expected file also ends the run for those after it.
        ASSERT_EQ(words.size(), 3);
        EXPECT_TRUE(pic) << err.toStdString();
        // "-" as the reference asks only that the file loads; no pixels are compared.
        if (!pic || words[1] == QLatin1String("-"))
            continue;
        const auto reference = loadSourcePicture(dir.filePath(QStringLiteral("reference/") + words[1]), &err);
        ASSERT_TRUE(reference) << err.toStdString();
        EXPECT_EQ(pic->source.size(), reference->source.size());
        // The EXPECT above records a wrong size but goes on, so this keeps largestDifference from
        // reading outside the smaller picture.
        if (pic->source.size() != reference->source.size())
            continue;
        // The tolerance is inclusive: with 2, a difference of 2 passes and 3 fails. A third word
        // that is no number reads as 0 and demands equal pixels.
        EXPECT_LE(largestDifference(*pic, *reference), words[2].toInt());
    }
}

TEST(PictureFormats, EveryDialogSuffixHasAGoodFile)
{
    // No reader in Debian: Image Eye's and the ALL format, and enhanced
    // metafiles. Camera raws: one DNG stands for the library that reads
    // them all (no tool here writes the others). Vector and icon formats of
    // Qt are read by its own readers, tested with the other sources.
    const QSet<QString> without = {
        QStringLiteral("iev"), QStringLiteral("all"), QStringLiteral("emf"), QStringLiteral("crw"),
        QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("nef"), QStringLiteral("arw"),
        QStringLiteral("orf"), QStringLiteral("rw2"), QStringLiteral("raf"), QStringLiteral("pef"),
        QStringLiteral("srw"), QStringLiteral("svg"), QStringLiteral("svgz"), QStringLiteral("icns"),
    };
    const QDir dir = formatsDir();
    // The suffixes come from the dialog's own list, so one added there fails here until it has a
    // good file or a place in the set above.
    for (const QString &suffix : pictureDialogSuffixes()) {
        if (without.contains(suffix))
            continue;
        bool found = false;
        // For "png" the pattern is "*.png.expected". One expectation that starts with "picture" is
        // enough; a "refused" one does not count.
        for (const QString &e : dir.entryList({QStringLiteral("*.") + suffix + QStringLiteral(".expected")})) {
            QFile f(dir.filePath(e));
            found = found || (f.open(QIODevice::ReadOnly) && f.readAll().startsWith("picture"));
        }
        EXPECT_TRUE(found) << "no good ." << suffix.toStdString() << " file";
    }
}

TEST(PictureFormats, ContentChoosesTheReader)
{
    struct Case {
        QByteArray head;
        const char *suffix;
        PictureDecoder decoder;
        const char *name;
    };
    // The length is given because the bytes hold zeros; without it the array would end at the
    // first one.
    const QByteArray tgaHeader("\0\0\x02\0\0\0\0\0\0\0\0\0\x18\0\x10\0\x18\0", 18);
    // Rows with equal bytes and different suffixes show when the suffix decides: the "II*" head
    // goes to Qt as "tif" but to the raw reader as "NEF", also in capitals. With "CR" further on,
    // the content wins even under "tif". The literals are split before "ftyp" because its f would
    // be taken as one more hex digit of \x18.
    const Case cases[] = {
        {QByteArray("BM\x36\x03\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18), "dib", PictureDecoder::Qt, "bmp"},
        {QByteArray("\x89PNG\r\n\x1A\n", 8), "jpg", PictureDecoder::Qt, "png"},
        {QByteArray("8BPS\0\x01", 6), "png", PictureDecoder::Magick, "PSD"},
        // A Targa header is told by its suffix only, and wins over an icon's look.
        {tgaHeader, "tga", PictureDecoder::Magick, "TGA"},
        {tgaHeader, "png", PictureDecoder::None, ""},
        {QByteArray("II*\0\x08\0\0\0", 8), "tif", PictureDecoder::Qt, "tiff"},
        {QByteArray("II*\0\x08\0\0\0", 8), "NEF", PictureDecoder::CameraRaw, "raw"},
        {QByteArray("II*\0\x10\0\0\0CR\x02\0", 12), "tif", PictureDecoder::CameraRaw, "raw"},
        {QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24), "jpg", PictureDecoder::Magick, "HEIC"},
        {QByteArray("\0\0\0\x18" "ftypisom\0\0\0\0isommp41", 24), "heic", PictureDecoder::None, ""},
        {QByteArray(128, '\0') + "DICM", "", PictureDecoder::Dicom, "dcm"},
        {QByteArray("%!PS-Adobe-3.0\n"), "psd", PictureDecoder::None, ""},
        {QByteArray("%PDF-1.4\n"), "png", PictureDecoder::None, ""},
        {QByteArray("<?xml version='1.0'?><svg xmlns='http://www.w3.org/2000/svg'/>"), "txt", PictureDecoder::Qt, "svg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.head.toHex().toStdString() + " ." + c.suffix);
        const PictureFormat f = detectPictureFormat(c.head, QLatin1String(c.suffix));
        EXPECT_EQ(f.decoder, c.decoder);
        EXPECT_EQ(f.name, QByteArray(c.name));
    }
}

TEST(PictureFormats, JpegCompleteness)
{
    const QDir dir = formatsDir();
    QFile whole(dir.filePath(QStringLiteral("picture.jpg")));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray jpeg = whole.readAll();
    auto complete = [](const QByteArray &b) {
        return jpegDataComplete(reinterpret_cast<const uchar *>(b.constData()), b.size());
    };
    EXPECT_TRUE(complete(jpeg));
    EXPECT_TRUE(complete(jpeg + QByteArray("trailing bytes after the end")));
    // Cut anywhere before its end marker, it is short.
    for (qsizetype cut = 0; cut < jpeg.size() - 1; ++cut)
        ASSERT_FALSE(complete(jpeg.left(cut))) << cut;
}

TEST(PictureFormats, ExifOrientationTurnsThePicture)
{
    // A little-endian EXIF block whose first directory holds only an orientation.
    auto exif = [](int orientation) {
        // The orientation is the low byte of a four-byte value, filled up by three zeros; the last
        // four zeros say that no further directory follows.
        QByteArray b("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 24);
        b.append(char(orientation)).append(QByteArray(3, '\0')).append(QByteArray(4, '\0'));
        return b;
    };
    QImage wide(4, 2, QImage::Format_RGB32);
    wide.fill(Qt::white);
    // One red pixel in a corner of a picture that is not square tells turns and mirrorings apart:
    // the size shows whether the sides were swapped, the corner where the pixel went.
    wide.setPixel(0, 0, qRgb(255, 0, 0));
    struct Case {
        int orientation;
        QSize size;
        QPoint red;
    };
    // Orientation 6 is a quarter turn clockwise: 4x2 becomes 2x4 and the top left pixel lands top
    // right, at (1, 0). Orientation 8 turns the other way and puts it bottom left, at (0, 3).
    for (const Case &c : {Case{1, {4, 2}, {0, 0}}, Case{2, {4, 2}, {3, 0}}, Case{3, {4, 2}, {3, 1}},
                          Case{6, {2, 4}, {1, 0}}, Case{8, {2, 4}, {0, 3}}, Case{5, {2, 4}, {0, 0}}}) {
        SCOPED_TRACE(c.orientation);
        EXPECT_EQ(exifOrientation(exif(c.orientation)), c.orientation);
        const QImage turned = applyExifOrientation(wide, c.orientation);
        ASSERT_EQ(turned.size(), c.size);
        EXPECT_EQ(turned.pixel(c.red), qRgb(255, 0, 0));
    }
    // Data without EXIF gives 1, the orientation that leaves a picture as it is, so the result can
    // be passed on without a check.
    EXPECT_EQ(exifOrientation(QByteArray("not exif")), 1);
}
