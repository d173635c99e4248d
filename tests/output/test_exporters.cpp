/*
 * Runs the registered exporters on small sources and reads back what they leave on disk. A test
 * takes an exporter from the registry, fills an ExportSource with a picture or lines, and calls
 * write() with a path in its own TestHome. Pictures are checked for size, resolution and colours,
 * text byte for byte, and failures for a message and an untouched earlier file. The lookups by
 * name, path and filter need no files at all.
 */
#include "output/Exporter.h"
#include "support/TestHome.h"

#include <QImageReader>

#include <gtest/gtest.h>

using namespace gm;

namespace {

// A small picture with a transparent red corner, to see that the alpha is
// dropped without changing the colour.
QImage samplePicture()
{
    // The format must not be premultiplied: with alpha 0 that would store the red corner as 0 and
    // lose the colour the export test looks for.
    QImage img(40, 30, QImage::Format_ARGB32);
    img.fill(qRgba(20, 120, 220, 255));
    img.setPixel(0, 0, qRgba(255, 0, 0, 0));
    return img;
}

} // namespace

TEST(ReplaceExtension, OnlyTheLastExtensionOfTheFileNameChanges)
{
    // A dot counts as the start of an extension when it is the last one in the file name and not
    // its first character. So the dot in "/p.dir/name" and the one in ".hidden" stay, and ".tiff"
    // is appended.
    const struct { const char *in, *out; } cases[] = {
        {"/p/a.b.jpg", "/p/a.b.tiff"},
        {"/p/a.png", "/p/a.tiff"},
        {"/p/name", "/p/name.tiff"},
        {"/p.dir/name", "/p.dir/name.tiff"},
        {"/p/.hidden", "/p/.hidden.tiff"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(replaceExtension(QString::fromLatin1(c.in), QStringLiteral(".tiff")), QString::fromLatin1(c.out)) << c.in;
}

TEST(PictureExport, EveryFormatWritesItsExtensionAt300DotsPerInchWithoutAlpha)
{
    gmtest::TestHome home;
    const auto pictures = ExporterRegistry::instance().ofKind(ExportKind::Picture);
    // The loop indexes both lists up to 3, so a different count has to stop the test here. The
    // order matters too, as each entry is compared with the one at the same place in expected.
    ASSERT_EQ(pictures.size(), 4);
    const char *expected[] = {".jpg", ".bmp", ".png", ".tiff"};
    for (int i = 0; i < 4; ++i) {
        const Exporter *e = pictures[i];
        EXPECT_EQ(e->extension(), QString::fromLatin1(expected[i]));
        ExportSource src;
        src.picture = samplePicture();
        QString error;
        // The save dialog replaces the extension the user typed by the chosen format's.
        ASSERT_TRUE(e->write(src, e->targetPath(home.file(QStringLiteral("a.b.png"))), &error))
            << error.toStdString();
        // The path given was "a.b.png", so the ".b" must survive: the jpg exporter leaves
        // "a.b.jpg".
        const QString written = home.file(QStringLiteral("a.b") + e->extension());
        QImageReader reader(written);
        // Qt calls the format "jpeg" while the exporter is named "jpg"; the other names agree.
        EXPECT_EQ(QString::fromLatin1(reader.format()), e->name() == u"jpg" ? QStringLiteral("jpeg") : e->name());
        const QImage back = reader.read();
        ASSERT_FALSE(back.isNull()) << written.toStdString();
        EXPECT_EQ(back.size(), QSize(40, 30));
        EXPECT_FALSE(back.hasAlphaChannel()) << e->name().toStdString();
        // The tolerance admits rounding to whole dots per metre (299.9994) but not to whole dots
        // per centimetre, where 118 would give 299.72.
        EXPECT_NEAR(back.dotsPerMeterX() * 0.0254, 300.0, 0.1) << e->name().toStdString();
        EXPECT_NEAR(back.dotsPerMeterY() * 0.0254, 300.0, 0.1) << e->name().toStdString();
        // JPEG is lossy, so exact colours are expected of the other formats. Opaque red in the
        // corner shows that the alpha was dropped and the pixel not blended with a background.
        if (e->name() != u"jpg") {
            EXPECT_EQ(back.pixel(0, 0), qRgb(255, 0, 0)) << e->name().toStdString();
            EXPECT_EQ(back.pixel(10, 10), qRgb(20, 120, 220)) << e->name().toStdString();
        }
    }
}

TEST(PictureExport, JpegUsesQuality60)
{
    gmtest::TestHome home;
    // Sharp changes from pixel to pixel make the result depend strongly on the quality, so another
    // setting would show in the size and the pixels.
    QImage noisy(200, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            noisy.setPixel(x, y, qRgb((x * 7 + y * 13) & 255, (x * x + y) & 255, (x ^ y) & 255));
    const QString expected = home.file(QStringLiteral("expected.jpg"));
    ASSERT_TRUE(noisy.convertToFormat(QImage::Format_RGB888).save(expected, "jpg", 60));
    // The encoder reads 32-bit rows as they are: with alpha (dropped, the
    // colours kept) or without, and other formats through a conversion;
    // the picture is the general encoder's at quality 60 every time.
    QImage translucent = noisy.convertToFormat(QImage::Format_ARGB32);
    // Each column gets its own alpha, from 0 at the left to 199 at the right, over unchanged
    // colours. Blending or premultiplying anywhere in the encoder would therefore change the
    // picture.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            translucent.setPixel(x, y, (translucent.pixel(x, y) & 0xFFFFFFu) | (uint(x) << 24));
    for (const QImage &picture : {noisy, translucent, noisy.convertToFormat(QImage::Format_RGB888)}) {
        ExportSource src;
        src.picture = picture;
        ASSERT_TRUE(ExporterRegistry::instance().find(u"jpg")->write(src, home.file(QStringLiteral("q.jpg")), nullptr));
        EXPECT_EQ(gmtest::readFile(home.file(QStringLiteral("q.jpg"))).size(), gmtest::readFile(expected).size())
            << picture.format();
        // The decoded pixels must match exactly, though both files are lossy: equal input at equal
        // quality gives equal output.
        EXPECT_EQ(QImage(home.file(QStringLiteral("q.jpg"))), QImage(expected)) << picture.format();
    }
}

TEST(PictureExport, FailureKeepsTheEarlierFileAndSaysWhy)
{
    gmtest::TestHome home;
    const QString path = home.file(QStringLiteral("keep.png"));
    ASSERT_TRUE(gmtest::writeFile(path, "earlier"));
    const Exporter *png = ExporterRegistry::instance().find(u"png");

    ExportSource empty;
    QString error;
    // A source without a picture is refused, and the refusal must come before the existing file is
    // touched.
    EXPECT_FALSE(png->write(empty, path, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(gmtest::readFile(path), QByteArray("earlier"));

    // A folder where a file is expected.
    ExportSource src;
    src.picture = samplePicture();
    error.clear();
    // Here keep.png is a plain file, so nothing can be created beneath it. The message has to name
    // the target that failed.
    EXPECT_FALSE(png->write(src, home.file(QStringLiteral("keep.png/inner.png")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("inner.png"))) << error.toStdString();
    EXPECT_EQ(gmtest::readFile(path), QByteArray("earlier"));

    // Too wide for a bitmap file: refused before anything is written.
    ASSERT_TRUE(gmtest::writeFile(home.file(QStringLiteral("wide.bmp")), "earlier"));
    // One row of 40000 pixels is little data, so it is the width that causes the refusal and not
    // the size of the file.
    src.picture = QImage(40000, 1, QImage::Format_RGB32);
    src.picture.fill(Qt::white);
    error.clear();
    EXPECT_FALSE(ExporterRegistry::instance().find(u"bmp")->write(src, home.file(QStringLiteral("wide.bmp")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(gmtest::readFile(home.file(QStringLiteral("wide.bmp"))), QByteArray("earlier"));
}

TEST(TextExport, LinesEndInCrLfAndAnEmptyListGivesAnEmptyFile)
{
    gmtest::TestHome home;
    ExportSource src;
    // The empty string must come out as a line of its own and the leading space must be kept.
    src.text = {QStringLiteral("ab"), QString(), QStringLiteral(" c")};
    src.html = {QStringLiteral("<pre>"), QStringLiteral("</pre>")};
    const Exporter *txt = ExporterRegistry::instance().find(u"txt");
    const Exporter *html = ExporterRegistry::instance().find(u"htm");
    ASSERT_TRUE(txt && html);
    ASSERT_TRUE(txt->write(src, txt->targetPath(home.file(QStringLiteral("r"))), nullptr));
    EXPECT_EQ(gmtest::readFile(home.file(QStringLiteral("r.txt"))), QByteArray("ab\r\n\r\n c\r\n"));
    // write() uses the path as given, so ".html" stays although the exporter was found as "htm";
    // targetPath() is what changes extensions.
    ASSERT_TRUE(html->write(src, home.file(QStringLiteral("page.html")), nullptr));
    EXPECT_EQ(gmtest::readFile(home.file(QStringLiteral("page.html"))),
              QByteArray("<pre>\r\n</pre>\r\n"));

    ASSERT_TRUE(gmtest::writeFile(home.file(QStringLiteral("old.txt")), "old"));
    // No lines means zero bytes, not a single line end, and the earlier content must go. This
    // counts as success.
    ASSERT_TRUE(txt->write(ExportSource{}, home.file(QStringLiteral("old.txt")), nullptr));
    EXPECT_TRUE(gmtest::readFile(home.file(QStringLiteral("old.txt"))).isEmpty());
}

TEST(ExporterRegistry, FindsFormatsByNameExtensionAndFilter)
{
    const auto &r = ExporterRegistry::instance();
    // Lookup ignores case and a leading dot, and accepts "html", "jpeg" and "tif" as second names.
    EXPECT_EQ(r.find(u".TIFF"), r.find(u"tiff"));
    EXPECT_EQ(r.find(u"html"), r.find(u"htm"));
    EXPECT_EQ(r.find(u"gif"), nullptr);
    EXPECT_EQ(r.find(u"jpeg"), r.find(u"jpg"));
    EXPECT_EQ(r.find(u"TIF"), r.find(u"tiff"));
    // The command line's rule: the extension of the name, any case, names the format.
    const struct { const char *path; const char *format; } byPath[] = {
        {"/p/R.PNG", "png"}, {"/p/r.jpeg", "jpg"}, {"/p/r.JPG", "jpg"}, {"/p/r.tif", "tiff"},
        {"/p/r.Tiff", "tiff"}, {"/p/a.b.bmp", "bmp"}, {"/p/r.gif", nullptr}, {"/p/r", nullptr},
        {"/p.png/r", nullptr}, {"/p/.png", nullptr}, {"/p/r.txt", nullptr},
    };
    // The kind limits the search: "/p/r.txt" gives null for pictures although a text exporter
    // exists. "/p/.png" is a hidden file without an extension, and in "/p.png/r" the dot belongs
    // to the folder.
    for (const auto &c : byPath)
        EXPECT_EQ(r.forPath(QString::fromLatin1(c.path), ExportKind::Picture), c.format ? r.find(QString::fromLatin1(c.format)) : nullptr)
            << c.path;
    EXPECT_EQ(r.forPath(QStringLiteral("/p/r.HTML"), ExportKind::Html), r.find(u"htm"));
    EXPECT_EQ(r.byNameFilter(u"Bitmaps (*.bmp)"), r.find(u"bmp"));
    // The filters follow the registry's order and are joined by ";;", the separator Qt's file
    // dialogs expect.
    EXPECT_EQ(r.nameFilters(ExportKind::Picture),
              QStringLiteral("Jpg files (*.jpg);;Bitmaps (*.bmp);;Portable Network Graphics (*.png);;"
                             "Tagged Image File Format (*.tiff)"));
}
