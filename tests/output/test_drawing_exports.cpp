// The drawing formats: the metafile read back record by record with
// libuemf's reader, the PDF pages checked with poppler's tools, the SVG read
// as XML and drawn beside the rendered picture.
#include "base/ThreadBudget.h"
#include "core/DiagnosticLog.h"
#include "output/DrawingExport.h"
#include "output/Exporter.h"
#include "output/MetafileWriter.h"
#include "output/PdfTiles.h"
#include "output/SvgWriter.h"
#include "render/toolkit/GlyphCache.h"
#include "render/toolkit/PlacedCharacterList.h"
#include "render/toolkit/RotatedText.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <uemf.h>
#include <uemf_safe.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <sys/stat.h>

using namespace gm;

namespace {

constexpr WinColor kRed = 0x0000FF;   // 0x00BBGGRR
constexpr WinColor kBlue = 0xFF0000;

ExportSource drawingSource(const PlacedCharacterList &placed, ArtCode art, QSize size, int fontSize)
{
    ExportSource s;
    s.placed = &placed;
    s.drawing.art = art;
    s.drawing.placedArt = art;
    s.drawing.resultSize = size;
    s.drawing.fontSize = fontSize;
    s.drawing.font.name = QStringLiteral("Arial");
    s.drawing.background = qRgb(0x12, 0x34, 0x56);
    s.drawing.transparent = false;
    return s;
}

// One text record of a metafile as libuemf reads it.
struct EmfText {
    QString text;
    QPoint at;
    QRgb colour = 0;
    int escapement = 0;
    int height = 0;
};

struct EmfContents {
    bool ok = false;
    // The header's totals and what the file holds.
    uint32_t headerBytes = 0, headerRecords = 0, headerHandles = 0;
    size_t length = 0;
    uint32_t highestHandle = 0;
    QRect bounds;
    QString description;
    int records = 0;
    int rectangles = 0;
    QList<EmfText> texts;
};

// Reads a metafile with libuemf: every record checked for safety, the
// header, the fill rectangles and the text records with the font and colour
// in force.
EmfContents readEmf(const QString &path)
{
    EmfContents out;
    char *contents = nullptr;
    size_t length = 0;
    if (emf_readdata(QFile::encodeName(path).constData(), &contents, &length) != 0)
        return out;
    QRgb colour = 0;
    std::map<uint32_t, U_LOGFONT> fonts;
    U_LOGFONT current{};
    size_t off = 0;
    bool sawEof = false;
    while (off + sizeof(U_EMR) <= length) {
        const char *rec = contents + off;
        const auto *emr = reinterpret_cast<const U_EMR *>(rec);
        if (emr->nSize < sizeof(U_EMR) || off + emr->nSize > length || !U_emf_record_safe(rec))
            break;
        ++out.records;
        switch (emr->iType) {
        case U_EMR_HEADER: {
            const auto *h = reinterpret_cast<const U_EMRHEADER *>(rec);
            out.headerBytes = h->nBytes;
            out.headerRecords = h->nRecords;
            out.headerHandles = h->nHandles;
            out.bounds = QRect(QPoint(h->rclBounds.left, h->rclBounds.top),
                               QPoint(h->rclBounds.right, h->rclBounds.bottom));
            const auto *desc = reinterpret_cast<const char16_t *>(rec + h->offDescription);
            out.description = QString::fromUtf16(desc, h->nDescription);
            break;
        }
        case U_EMR_SETTEXTCOLOR: {
            const U_COLORREF c = reinterpret_cast<const U_EMRSETTEXTCOLOR *>(rec)->crColor;
            colour = qRgb(c.Red, c.Green, c.Blue);
            break;
        }
        case U_EMR_EXTCREATEFONTINDIRECTW: {
            const auto *f = reinterpret_cast<const U_EMREXTCREATEFONTINDIRECTW *>(rec);
            fonts[f->ihFont] = f->elfw.elfLogFont;
            out.highestHandle = std::max(out.highestHandle, f->ihFont);
            break;
        }
        case U_EMR_SELECTOBJECT: {
            const uint32_t ih = reinterpret_cast<const U_EMRSELECTOBJECT *>(rec)->ihObject;
            if (auto it = fonts.find(ih); it != fonts.end())
                current = it->second;
            break;
        }
        case U_EMR_RECTANGLE:
            ++out.rectangles;
            break;
        case U_EMR_EXTTEXTOUTW: {
            const auto *t = reinterpret_cast<const U_EMREXTTEXTOUTW *>(rec);
            EmfText e;
            e.text = QString::fromUtf16(reinterpret_cast<const char16_t *>(rec + t->emrtext.offString),
                                        t->emrtext.nChars);
            e.at = QPoint(t->emrtext.ptlReference.x, t->emrtext.ptlReference.y);
            e.colour = colour;
            e.escapement = current.lfEscapement;
            e.height = current.lfHeight;
            out.texts.append(e);
            break;
        }
        case U_EMR_EOF:
            sawEof = true;
            break;
        }
        off += emr->nSize;
    }
    out.ok = sawEof && off == length;
    out.length = length;
    std::free(contents);
    return out;
}

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromLocal8Bit(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString infoEntry(const QString &info, const QString &key)
{
    const QRegularExpression re(QStringLiteral("^%1:\\s*(.*)$").arg(key), QRegularExpression::MultilineOption);
    return re.match(info).captured(1).trimmed();
}

QString pageText(const QString &pdf, int page)
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                             QString::number(page), pdf, QStringLiteral("-")})
        .simplified();
}

} // namespace

TEST(MetafileExport, ReadBackRecordByRecord)
{
    gmtest::TestHome home;
    PlacedCharacterList placed;
    placed.append(10, 20, 0, kRed, 12, QStringLiteral("Arial"), u"A");
    placed.append(400, 300, 900, kBlue, 16, QStringLiteral("Arial"), u"Wo");
    ExportSource src = drawingSource(placed, ArtMosaic, QSize(800, 600), 16);
    const QString path = home.file(QStringLiteral("art.emf"));
    QString error;
    ASSERT_TRUE(writeMetafile(src, path, &error)) << error.toStdString();

    const EmfContents emf = readEmf(path);
    ASSERT_TRUE(emf.ok);
    // 800 x 600 at font 16: 832 x 632, the margin to the right and below.
    EXPECT_EQ(emf.bounds, QRect(0, 0, 832, 632));
    EXPECT_EQ(emf.description, QStringLiteral("Created with Glyphmesh 7") + QChar(0) + QStringLiteral("Text Mosaic")
                                   + QChar(0) + QChar(0));
    EXPECT_EQ(emf.rectangles, 1); // the background fill
    ASSERT_EQ(emf.texts.size(), 2);

    // Angle 0: upright, top-left corner at (X, Y), its own size and colour.
    EXPECT_EQ(emf.texts[0].text, QStringLiteral("A"));
    EXPECT_EQ(emf.texts[0].at, QPoint(10, 20));
    EXPECT_EQ(emf.texts[0].colour, qRgb(255, 0, 0));
    EXPECT_EQ(emf.texts[0].escapement, 0);
    EXPECT_EQ(emf.texts[0].height, -pointsToPixels(12));

    // Angle 900: drawn at 90.1 degrees clockwise, centred on (X, Y).
    const GlyphFace *face = GlyphCache::instance().face(FontKey{QStringLiteral("Arial"), 16});
    const RotatedPlacement at = rotatedPlacement(900, 400, 300, face->textWidth(u"Wo"), face->lineHeight(),
                                                 RotateRounding::Round);
    EXPECT_EQ(at.angle, 901);
    EXPECT_EQ(emf.texts[1].text, QStringLiteral("Wo"));
    EXPECT_EQ(emf.texts[1].escapement, -901);
    EXPECT_EQ(emf.texts[1].at, QPoint(at.x, at.y));
    EXPECT_EQ(emf.texts[1].colour, qRgb(0, 0, 255));
    // The box turns about its corner, so the corner lies right of and above the centre.
    EXPECT_GT(at.x, 400);
    EXPECT_LT(at.y, 300);
}

TEST(MetafileExport, CrazyCharactersAreAlwaysTurnedAndTheTickedBackgroundIsNotFilled)
{
    gmtest::TestHome home;
    PlacedCharacterList placed;
    placed.append(50, 60, 0, kRed, 20, QStringLiteral("Arial"), u"X");
    ExportSource src = drawingSource(placed, ArtCrazy, QSize(200, 100), 10);
    src.drawing.transparent = true;
    const QString path = home.file(QStringLiteral("crazy.emf"));
    QString error;
    ASSERT_TRUE(writeMetafile(src, path, &error)) << error.toStdString();
    const EmfContents emf = readEmf(path);
    ASSERT_TRUE(emf.ok);
    EXPECT_EQ(emf.rectangles, 0);
    ASSERT_EQ(emf.texts.size(), 1);
    EXPECT_EQ(emf.texts[0].escapement, -1); // 0.1 degree, centred
    EXPECT_NE(emf.texts[0].at, QPoint(50, 60));
}

// The outer rings of a spiral turn the characters by many whole turns; the
// escapement keeps the angle within one turn, which readers draw correctly.
TEST(MetafileExport, AnglesOfManyTurnsAreWrittenWithinOneTurn)
{
    gmtest::TestHome home;
    PlacedCharacterList placed;
    const int angles[] = {-5000, -12345, 7201};
    for (int a : angles)
        placed.append(100, 100, a, kRed, 12, QStringLiteral("Arial"), u"R");
    const QString path = home.file(QStringLiteral("spiral.emf"));
    QString error;
    ASSERT_TRUE(writeMetafile(drawingSource(placed, ArtMosaic, QSize(200, 200), 12), path, &error))
        << error.toStdString();
    const EmfContents emf = readEmf(path);
    ASSERT_TRUE(emf.ok);
    ASSERT_EQ(emf.texts.size(), 3);
    const int expected[] = {1400, 1545, -2}; // -(angle mod 3600); 7201 is 720 degrees, moved off the axis to 7202
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(emf.texts[k].escapement, expected[k]) << angles[k];
}

// A poster's records are formatted in pieces side by side: each piece must
// start from the font, colour and handles the record before it left, and
// the header must count the whole file.
TEST(MetafileExport, ManyRecordsReadBackInOrderAndTheSameOnAnyThreadCount)
{
    gmtest::TestHome home;
    PlacedCharacterList placed;
    const WinColor colours[] = {kRed, kBlue, 0x00FF00};
    struct Expected {
        QString text;
        QRgb colour;
        int height;
        bool turned;
    };
    std::vector<Expected> expected;
    for (int n = 0; n < 30000; ++n) {
        // Runs of one colour and size, a turned record now and then, an empty
        // one (written as nothing) and a character outside the first plane.
        const WinColor colour = colours[(n / 7) % 3];
        const int size = 8 + (n / 1000) % 3 * 4;
        const int angle = n % 997 == 0 ? 450 : 0;
        const QString text = n % 1301 == 0   ? QString()
                             : n % 409 == 0  ? QString::fromUcs4(U"\U0001F600", 1)
                             : n % 13 == 0   ? QStringLiteral("ab")
                                             : QString(QChar(u'A' + n % 26));
        placed.append(n % 900, n / 30 % 700, angle, colour, size, QStringLiteral("Arial"), text);
        if (!text.isEmpty())
            expected.push_back({text, qRgb(qRed(WinColorToColor32(colour)), qGreen(WinColorToColor32(colour)),
                                           qBlue(WinColorToColor32(colour))),
                                -pointsToPixels(size), angle != 0});
    }
    const ExportSource src = drawingSource(placed, ArtMosaic, QSize(900, 700), 12);
    QByteArray bytes[2];
    const int threads[2] = {1, 8};
    for (int k = 0; k < 2; ++k) {
        setThreadBudget(threads[k]);
        const QString path = home.file(QStringLiteral("many-%1.emf").arg(threads[k]));
        QString error;
        ASSERT_TRUE(writeMetafile(src, path, &error)) << error.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes[k] = f.readAll();
    }
    // Through a pipe, where the header cannot be written again at the end,
    // the whole walk comes first: the same bytes.
    const QString fifo = home.file(QStringLiteral("many.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray piped;
    std::thread reader([&] {
        QFile in(fifo);
        if (in.open(QIODevice::ReadOnly))
            piped = in.readAll();
    });
    QString pipeError;
    const bool pipeWritten = writeMetafile(src, fifo, &pipeError);
    reader.join();
    setThreadBudget(0);
    EXPECT_TRUE(pipeWritten) << pipeError.toStdString();
    EXPECT_TRUE(bytes[0] == bytes[1]) << "the metafile differs between 1 and 8 threads";
    EXPECT_TRUE(piped == bytes[0]) << "the metafile differs through a pipe";

    const EmfContents emf = readEmf(home.file(QStringLiteral("many-8.emf")));
    ASSERT_TRUE(emf.ok);
    EXPECT_EQ(emf.headerBytes, emf.length);
    EXPECT_EQ(emf.headerRecords, uint32_t(emf.records));
    EXPECT_EQ(emf.headerHandles, emf.highestHandle + 1);
    EXPECT_EQ(emf.rectangles, 1);
    ASSERT_EQ(emf.texts.size(), qsizetype(expected.size()));
    int wrong = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const EmfText &t = emf.texts[qsizetype(i)];
        const Expected &e = expected[i];
        if (t.text != e.text || t.colour != e.colour || t.height != e.height || (t.escapement != 0) != e.turned) {
            ADD_FAILURE() << "record " << i << " reads back as " << t.text.toStdString() << " " << std::hex
                          << t.colour << std::dec << " " << t.height << " " << t.escapement;
            if (++wrong == 5)
                break;
        }
    }
}

TEST(DrawingExport, ExtensionsAreReplacedAndNothingIsWrittenWithoutAResult)
{
    gmtest::TestHome home;
    PlacedCharacterList placed;
    placed.append(5, 5, 0, kRed, 12, QStringLiteral("Arial"), u"A");
    const ExportSource good = drawingSource(placed, ArtWord, QSize(100, 80), 16);
    for (const char *name : {"emf", "pdf", "svg"}) {
        const Exporter *e = ExporterRegistry::instance().find(QString::fromLatin1(name));
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->kind(), ExportKind::Drawing);
        const QString ext = e->extension();
        QString error;
        // The save dialog saves art.wmf as art.<ext>; a name without
        // extension gets it. The writer itself writes the name it is given.
        EXPECT_EQ(e->targetPath(home.file(QStringLiteral("art.wmf"))), home.file(QStringLiteral("art") + ext));
        EXPECT_EQ(e->targetPath(home.file(QStringLiteral("plain"))), home.file(QStringLiteral("plain") + ext));
        ASSERT_TRUE(e->write(good, e->targetPath(home.file(QStringLiteral("art.wmf"))), &error)) << error.toStdString();
        EXPECT_TRUE(QFileInfo::exists(home.file(QStringLiteral("art") + ext)));
        EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("art.wmf"))));
        ASSERT_TRUE(e->write(good, home.file(QStringLiteral("exact.name")), &error));
        EXPECT_TRUE(QFileInfo::exists(home.file(QStringLiteral("exact.name"))));

        // Before any result there is nothing to export: an error, no file.
        ExportSource none = good;
        none.drawing.art = ArtNone;
        none.drawing.resultSize = QSize();
        error.clear();
        EXPECT_FALSE(e->write(none, home.file(QStringLiteral("none")), &error));
        EXPECT_TRUE(error.contains(QStringLiteral("no result"))) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("none") + ext)));

        // A file that cannot be written is an error, not a success.
        EXPECT_FALSE(e->write(good, home.file(QStringLiteral("missing/folder/x")), &error));
        EXPECT_TRUE(error.contains(QStringLiteral("Could not write"))) << error.toStdString();
    }
}

TEST(DrawingExport, CharactersOfAnotherArtKindDoNotLeak)
{
    gmtest::TestHome home;
    PlacedCharacterList placed;
    placed.append(5, 5, 0, kRed, 12, QStringLiteral("Arial"), u"Z");
    ExportSource src = drawingSource(placed, ArtASCII, QSize(100, 80), 16);
    src.drawing.placedArt = ArtMosaic; // left over from a mosaic render
    for (const char *name : {"emf", "pdf", "svg"}) {
        const Exporter *e = ExporterRegistry::instance().find(QString::fromLatin1(name));
        QString error;
        EXPECT_FALSE(e->write(src, home.file(QStringLiteral("leak")), &error)) << name;
        EXPECT_TRUE(error.contains(QStringLiteral("another art kind"))) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("leak") + e->extension())));
    }
    // An empty list of another kind is no leak: the result is drawn with its background alone.
    PlacedCharacterList empty;
    src.placed = &empty;
    QString error;
    const QString path = home.file(QStringLiteral("empty.emf"));
    ASSERT_TRUE(writeMetafile(src, path, &error)) << error.toStdString();
    EXPECT_EQ(readEmf(path).texts.size(), 0);
}

TEST(DrawingExport, AListThatMissedCharactersIsRefusedByEveryFormat)
{
    gmtest::TestHome home;
    PlacedCharacterList placed;
    placed.setLimit(2);
    for (int i = 0; i < 5; ++i)
        placed.append(5 + i, 5, 0, kRed, 12, QStringLiteral("Arial"), u"A");
    const ExportSource src = drawingSource(placed, ArtMosaic, QSize(100, 80), 16);
    for (const char *name : {"emf", "pdf", "svg"}) {
        const Exporter *e = ExporterRegistry::instance().find(QString::fromLatin1(name));
        const QString path = home.file(QStringLiteral("cut") + e->extension());
        QString error;
        EXPECT_FALSE(e->write(src, path, &error)) << name;
        EXPECT_TRUE(error.contains(QStringLiteral("list of placed characters is full: it holds 2 of the 5")))
            << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path)) << name;
    }
}

TEST(PdfPages, GridGeometry)
{
    DrawingSettings d;
    d.resultSize = QSize(1000, 800);
    d.fontSize = 20;
    PdfPageGrid g = pdfPageGrid(d);
    // One page of 1040 x 860 pixels: 780 x 645 points at 96 pixels per inch.
    EXPECT_EQ(g.pagePixels, QSize(1040, 860));
    EXPECT_EQ(g.pagePoints, QSize(780, 645));

    d.pagesAcross = 2;
    d.pagesDown = 3;
    g = pdfPageGrid(d);
    EXPECT_EQ(g.pageCount(), 6);
    const double tw = g.tileWidth;
    EXPECT_DOUBLE_EQ(tw, 500.0);
    const struct {
        int i, j, x, y;
        bool on;
    } cases[] = {
        {2, 1, 500, 10, true},    // X = tw: column 2
        {1, 1, 500, 10, true},    // ... and, in the margin, column 1
        {1, 1, 539, 10, true},    // last pixel of the 2F margin
        {1, 1, 540, 10, false},
        {1, 1, -1, 10, false},    // a negative X is on no page
        {1, 2, 10, 267, true},    // just past th (266.67): row 2 and row 1's 3F margin
        {1, 1, 10, 267, true},
        {1, 2, 10, 266, false},
        {1, 1, 10, 327, false},
        {2, 3, 999, 799, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(g.contains(c.i, c.j, c.x, c.y), c.on) << c.i << "," << c.j << " " << c.x << "," << c.y;
    EXPECT_EQ(g.pageX(2, 500), 0);
    EXPECT_EQ(g.pageY(2, 300), 33); // 300 - 266.67, rounded

    // Out of range divisions are kept within 1..25.
    d.pagesAcross = 0;
    d.pagesDown = 99;
    g = pdfPageGrid(d);
    EXPECT_EQ(g.across, 1);
    EXPECT_EQ(g.down, 25);
}

TEST(PdfPages, SixPagesColumnByColumnWithInformationAndEmbeddedFonts)
{
    gmtest::TestHome home;
    PlacedCharacterList placed;
    // One marker word in the middle of every tile of a 600 x 600 result cut 2 x 3
    // (tiles of 300 x 200), in two faces.
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 3; ++j)
            placed.append(300 * (i - 1) + 100, 200 * (j - 1) + 80, 0, kBlue, 14,
                          i == 1 ? QStringLiteral("Arial") : QStringLiteral("Times New Roman"),
                          QStringLiteral("tile%1%2").arg(i).arg(j));
    placed.append(300, 500, 0, kRed, 14, QStringLiteral("Arial"), u"Q");   // X = tw: both columns
    placed.append(-5, 100, 0, kRed, 14, QStringLiteral("Arial"), u"outside"); // on no page
    placed.append(150, 300, 900, kRed, 14, QStringLiteral("Arial"), u"turned");
    ExportSource src = drawingSource(placed, ArtMosaic, QSize(600, 600), 10);
    src.drawing.pagesAcross = 2;
    src.drawing.pagesDown = 3;
    const QString path = home.file(QStringLiteral("tiles.pdf"));
    QString error;
    QStringList pageErrors;
    ASSERT_TRUE(writePdfTiles(src, path, &error, &pageErrors)) << error.toStdString();
    EXPECT_TRUE(pageErrors.isEmpty()) << pageErrors.join(QLatin1Char('\n')).toStdString();

    const QString info = run(QStringLiteral("pdfinfo"), {path});
    EXPECT_EQ(infoEntry(info, QStringLiteral("Pages")), QStringLiteral("6"));
    EXPECT_EQ(infoEntry(info, QStringLiteral("Title")), QStringLiteral("Glyphmesh 7 document page 1/6"));
    EXPECT_EQ(infoEntry(info, QStringLiteral("Subject")), QString::fromLatin1(kPdfSubject));
    EXPECT_EQ(infoEntry(info, QStringLiteral("Keywords")), QString::fromLatin1(kPdfKeywords));
    EXPECT_EQ(infoEntry(info, QStringLiteral("Author")), QString::fromLatin1(kPdfAuthor));
    EXPECT_FALSE(infoEntry(info, QStringLiteral("CreationDate")).isEmpty());
    // (300 + 20) x (200 + 30) pixels at 0.75 point per pixel, halves to even.
    EXPECT_TRUE(infoEntry(info, QStringLiteral("Page size")).startsWith(QStringLiteral("240 x 172 pts")))
        << infoEntry(info, QStringLiteral("Page size")).toStdString();

    const QStringList fonts = run(QStringLiteral("pdffonts"), {path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    EXPECT_GE(fonts.size(), 2);
    for (const QString &line : fonts) {
        const QStringList cols = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_GE(cols.size(), 5);
        EXPECT_EQ(cols.at(cols.size() - 5), QStringLiteral("yes")) << line.toStdString(); // emb
    }

    // Pages run down the first column, then down the second.
    const char *order[] = {"tile11", "tile12", "tile13", "tile21", "tile22", "tile23"};
    for (int page = 1; page <= 6; ++page) {
        const QString text = pageText(path, page);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(text.contains(QLatin1String(order[k])), k == page - 1) << page << " " << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("outside")));
        // The character at X = tw is on column 1 (in its margin) and column 2, in row 3.
        EXPECT_EQ(text.contains(QStringLiteral("Q")), page == 3 || page == 6) << page;
    }
    EXPECT_TRUE(pageText(path, 2).contains(QStringLiteral("turned")));
}

// Characters the chosen face lacks come from the font the picture drew them
// with, each run in its own embedded font; the Latin letters keep theirs.
// One glyph shown by a page's content: where its origin is, in which fill
// colour and at which size.
struct ShownGlyph {
    QPoint at;
    QRgb fill = 0;
    int size = 0;
    bool operator==(const ShownGlyph &) const = default;
};

// The first page's content stream of a PDF, inflated.
QByteArray firstPageContent(const QByteArray &pdf)
{
    const QRegularExpression contents(QStringLiteral("/Type /Page /Contents (\\d+) 0 R"));
    const QRegularExpressionMatch m = contents.match(QString::fromLatin1(pdf));
    if (!m.hasMatch())
        return {};
    const QByteArray head = m.captured(1).toLatin1() + " 0 obj\n";
    qsizetype at = pdf.indexOf("\n" + head);
    if (at < 0)
        return {};
    at = pdf.indexOf(">>\nstream\n", at);
    const qsizetype end = pdf.indexOf("\nendstream", at);
    if (at < 0 || end < 0)
        return {};
    at += 10;
    QByteArray out;
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(pdf.constData() + at));
    z.avail_in = uInt(end - at);
    char buf[65536];
    int r = Z_OK;
    while (r == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(buf);
        z.avail_out = sizeof buf;
        r = inflate(&z, Z_NO_FLUSH);
        out.append(buf, qsizetype(sizeof buf - z.avail_out));
    }
    inflateEnd(&z);
    return r == Z_STREAM_END ? out : QByteArray();
}

// Follows the text state of upright glyphs through a content stream: the
// fill colour, the font size, the absolute text matrix and the short moves.
std::vector<ShownGlyph> shownGlyphs(const QByteArray &content)
{
    std::vector<ShownGlyph> out;
    std::vector<double> operands;
    QRgb fill = 0;
    int size = 0;
    double x = 0, y = 0;
    for (const QByteArray &token : content.simplified().split(' ')) {
        if (token.isEmpty())
            continue;
        bool number = false;
        const double v = token.toDouble(&number);
        if (number) {
            operands.push_back(v);
            continue;
        }
        if (token == "rg" && operands.size() >= 3) {
            auto level = [&](size_t k) { return int(std::lround(operands[operands.size() - 3 + k] * 255)); };
            fill = qRgb(level(0), level(1), level(2));
        } else if (token == "Tf" && !operands.empty()) {
            size = int(operands.back());
        } else if (token == "Tm" && operands.size() >= 6) {
            x = operands[operands.size() - 2];
            y = operands[operands.size() - 1];
        } else if (token == "Td" && operands.size() >= 2) {
            x += operands[operands.size() - 2];
            y -= operands[operands.size() - 1]; // the text matrix turns y down
        } else if (token.startsWith('<') && token.endsWith('>')) {
            continue; // the operand of Tj
        } else if (token == "Tj") {
            out.push_back({QPoint(int(x), int(y)), fill, size});
        }
        operands.clear();
    }
    return out;
}

// A page's records are drawn in pieces side by side: each piece must start
// from the fill, font and position the glyph before it left, so that every
// short move, colour and size comes out as drawn one after the other.
TEST(PdfPages, ManyCharactersDrawnInPiecesEachWhereAndHowTheyWereAsked)
{
    gmtest::TestHome home;
    PlacedCharacterList placed;
    const WinColor colours[] = {kRed, kBlue, 0x00FF00};
    std::vector<ShownGlyph> expected;
    GlyphCache &glyphs = GlyphCache::instance();
    ProjectFont style;
    style.name = QStringLiteral("Arial");
    for (int n = 0; n < 30000; ++n) {
        // Runs of one colour and of one size, rows of 150, now and then an
        // empty record (drawn as nothing) or one of two characters.
        const WinColor colour = colours[(n / 7) % 3];
        const int size = 8 + (n / 1000) % 3 * 4;
        const int x = n % 150 * 6, y = n / 150 * 4;
        const QString text = n % 1301 == 0 ? QString() : n % 13 == 0 ? QStringLiteral("ab") : QString(QChar(u'A' + n % 26));
        placed.append(x, y, 0, colour, size, QStringLiteral("Arial"), text);
        const GlyphFace *face = glyphs.face(recordFontKey(QStringLiteral("Arial"), size, style));
        const QRgb c = WinColorToColor32(colour);
        int penX = 0;
        for (QChar ch : text) {
            expected.push_back({QPoint(x + penX, y + face->ascent()), qRgb(qRed(c), qGreen(c), qBlue(c)),
                                face->pixelSize()});
            penX += face->advance(ch.unicode());
        }
    }
    ExportSource src = drawingSource(placed, ArtMosaic, QSize(900, 800), 12);
    const QString path = home.file(QStringLiteral("many.pdf"));
    setThreadBudget(8);
    QString error;
    const bool written = writePdfTiles(src, path, &error);
    setThreadBudget(0);
    ASSERT_TRUE(written) << error.toStdString();
    const std::vector<ShownGlyph> shown = shownGlyphs(firstPageContent(gmtest::readFile(path)));
    ASSERT_EQ(shown.size(), expected.size());
    int wrong = 0;
    for (size_t i = 0; i < expected.size() && wrong < 5; ++i) {
        if (shown[i] == expected[i])
            continue;
        ++wrong;
        ADD_FAILURE() << "glyph " << i << " at " << shown[i].at.x() << "," << shown[i].at.y() << " fill " << std::hex
                      << shown[i].fill << std::dec << " size " << shown[i].size << "; asked for "
                      << expected[i].at.x() << "," << expected[i].at.y() << " fill " << std::hex << expected[i].fill
                      << std::dec << " size " << expected[i].size;
    }
}

TEST(PdfPages, CharactersTheFaceLacksComeFromTheFallbackFont)
{
    gmtest::TestHome home;
    PlacedCharacterList placed;
    placed.append(20, 20, 0, kBlue, 20, QStringLiteral("Arial"), QStringLiteral("ab\u4e2d\u6587cd"));
    placed.append(20, 80, 450, kRed, 20, QStringLiteral("Arial"), QStringLiteral("\u0e2a\u0e27\u0e31\u0e2a"));
    const QString path = home.file(QStringLiteral("fallback.pdf"));
    QString error;
    ASSERT_TRUE(writePdfTiles(drawingSource(placed, ArtMosaic, QSize(300, 200), 20), path, &error))
        << error.toStdString();
    const QString fonts = run(QStringLiteral("pdffonts"), {path});
    EXPECT_GE(fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size() - 2, 3) << fonts.toStdString();
    const QString text = pageText(path, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("\u4e2d\u6587"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ab"))) << text.toStdString();
}

// Every kind of font file the font list can pick, turned text and styles
// drawn from a regular face: poppler finds each font embedded (cut down to
// a subset where the format allows), extracts the text, and draws each
// record in its colour where the picture has it; bold made from a regular
// face is drawn thicker.
TEST(PdfPages, EveryKindOfFontIsEmbeddedAndDrawnWhereThePictureHasIt)
{
    gmtest::TestHome home;
    struct Record {
        const char *face;
        QString text;
        int angle;
        QRgb colour;
        const char *fontType; // as pdffonts names it
        bool subset;
    };
    const Record records[] = {
        {"Arial", QStringLiteral("Upright"), 0, qRgb(255, 0, 0), "CID TrueType", true},
        {"Nimbus Roman", QStringLiteral("Roman"), 0, qRgb(0, 160, 0), "CID Type 0C (OT)", true},
        {"Nimbus Sans Narrow", QStringLiteral("Narrow"), 0, qRgb(0, 0, 255), "Type 1", false},
        // From a member of a TrueType collection, through the fallback.
        {"Arial", QStringLiteral("\u4e2d\u6587\u5b57"), 0, qRgb(255, 0, 255), "CID TrueType", true},
        {"Arial", QStringLiteral("Turned"), 450, qRgb(0, 200, 200), "CID TrueType", true},
    };
    const GlyphFace *narrow = GlyphCache::instance().face(FontKey{QStringLiteral("Nimbus Sans Narrow"), 30});
    GlyphFontFile narrowFile;
    ASSERT_TRUE(narrow->fontFileFor(U'N', &narrowFile));
    ASSERT_TRUE(narrowFile.path.endsWith(QLatin1String(".pfb")) || narrowFile.path.endsWith(QLatin1String(".t1")))
        << "no Type 1 face to try: " << narrowFile.path.toStdString();

    PlacedCharacterList placed;
    for (size_t k = 0; k < std::size(records); ++k) {
        const QRgb c = records[k].colour;
        placed.append(120, 20 + 70 * int(k), records[k].angle, WinColor(qRed(c) | qGreen(c) << 8 | qBlue(c) << 16), 30,
                      QString::fromLatin1(records[k].face), records[k].text);
    }
    ExportSource src = drawingSource(placed, ArtMosaic, QSize(400, 380), 20);
    src.drawing.background = qRgb(255, 255, 255);
    const QString path = home.file(QStringLiteral("kinds.pdf"));
    QString error;
    QStringList pageErrors;
    ASSERT_TRUE(writePdfTiles(src, path, &error, &pageErrors)) << error.toStdString();
    EXPECT_TRUE(pageErrors.isEmpty()) << pageErrors.join(QLatin1Char('\n')).toStdString();

    const QString fonts = run(QStringLiteral("pdffonts"), {path});
    const QStringList rows = fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    for (const Record &r : records) {
        const bool found = std::any_of(rows.begin(), rows.end(), [&](const QString &row) {
            const QStringList cols = row.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            return row.contains(QLatin1String(r.fontType)) && cols.size() >= 5
                   && cols.at(cols.size() - 5) == QLatin1String("yes")
                   && cols.at(cols.size() - 4) == QLatin1String(r.subset ? "yes" : "no");
        });
        EXPECT_TRUE(found) << r.face << " " << r.fontType << "\n" << fonts.toStdString();
    }
    const QString text = pageText(path, 1);
    for (const Record &r : records) {
        if (r.angle != 0)
            continue;
        EXPECT_TRUE(text.contains(r.text)) << r.text.toStdString() << " in " << text.toStdString();
    }

    // At 96 dots per inch a page pixel is a result pixel.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), path, home.file(QStringLiteral("kinds"))});
    const QImage page(home.file(QStringLiteral("kinds.png")));
    ASSERT_FALSE(page.isNull());
    // Each record's colour: enough ink, centred where the picture has the record.
    for (size_t k = 0; k < std::size(records); ++k) {
        const QRgb colour = records[k].colour;
        long long ink = 0, sumX = 0, sumY = 0, sumXY = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QRgb p = page.pixel(x, y);
                if (std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour))
                        + std::abs(qBlue(p) - qBlue(colour))
                    < 90) {
                    ++ink;
                    sumX += x;
                    sumY += y;
                    sumXY += (long long)x * y;
                }
            }
        const GlyphFace *face = GlyphCache::instance().face(FontKey{QString::fromLatin1(records[k].face), 30});
        const int width = face->textWidth(records[k].text), height = face->lineHeight();
        const int y = 20 + 70 * int(k);
        // Upright: the box from the record's corner; turned: about the record's point.
        const QPointF centre = records[k].angle == 0 ? QPointF(120 + width / 2.0, y + height / 2.0) : QPointF(120, y);
        ASSERT_GT(ink, width * height / 20) << records[k].text.toStdString();
        EXPECT_NEAR(double(sumX) / ink, centre.x(), height / 4.0) << records[k].text.toStdString();
        EXPECT_NEAR(double(sumY) / ink, centre.y(), height / 4.0) << records[k].text.toStdString();
        // Turned clockwise, as the picture turns it: the word runs down to the right.
        if (records[k].angle != 0) {
            EXPECT_GT(double(sumXY) / ink - double(sumX) / ink * double(sumY) / ink, 100.0);
        }
    }

    // Bold from a face that has no bold: thicker strokes, same text.
    int ink[2] = {0, 0};
    for (bool bold : {false, true}) {
        PlacedCharacterList one;
        one.append(20, 20, 0, kBlue, 30, QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("\u4e2d\u6587"));
        ExportSource s = drawingSource(one, ArtMosaic, QSize(200, 100), 20);
        s.drawing.background = qRgb(255, 255, 255);
        s.drawing.font.bold = bold;
        const QString name = bold ? QStringLiteral("bold") : QStringLiteral("regular");
        ASSERT_TRUE(writePdfTiles(s, home.file(name + QStringLiteral(".pdf")), &error)) << error.toStdString();
        EXPECT_TRUE(pageText(home.file(name + QStringLiteral(".pdf")), 1).contains(QStringLiteral("\u4e2d\u6587")));
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), home.file(name + QStringLiteral(".pdf")),
                                         home.file(name)});
        const QImage drawn(home.file(name + QStringLiteral(".png")));
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                ink[bold] += qBlue(drawn.pixel(x, y)) > 150 && qRed(drawn.pixel(x, y)) < 150;
    }
    EXPECT_GT(ink[0], 100);
    EXPECT_GT(ink[1], ink[0] * 6 / 5) << ink[0] << " " << ink[1];
}

// Font files the glyph cache draws from that cannot be embedded as they
// are. One with a damaged table, which HarfBuzz will not cut down, is
// embedded whole with a note in the log. One replaced by something else since
// the picture was drawn has its characters left out with a page error naming
// it. Either way the rest is a sound document.
TEST(PdfPages, AFontThatCannotBeCutDownOrReadFallsBackWithAMessage)
{
    struct Case {
        const char *family; // of a copy of a system font renamed so
        bool damageTable;   // a layout table given length 0
        bool replaceFile;   // the file replaced after the picture was drawn
    };
    for (const Case &c : {Case{"DejaVu Sanx", true, false}, Case{"DejaVu Sany", false, true}}) {
        SCOPED_TRACE(c.family);
        gmtest::TestHome home;
        QFile system(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        ASSERT_TRUE(system.open(QIODevice::ReadOnly));
        QByteArray bytes = system.readAll();
        const QByteArray family("DejaVu Sans"), renamed(c.family);
        auto utf16 = [](const QByteArray &ascii) {
            QByteArray out;
            for (char ch : ascii)
                out.append('\0').append(ch);
            return out;
        };
        bytes.replace(family, renamed).replace(utf16(family), utf16(renamed));
        if (c.damageTable) {
            const int tables = uchar(bytes[4]) << 8 | uchar(bytes[5]);
            bool found = false;
            for (int t = 0; t < tables; ++t) {
                char *entry = bytes.data() + 12 + 16 * t;
                if (QByteArray(entry, 4) == "GDEF") {
                    std::fill(entry + 12, entry + 16, '\0');
                    found = true;
                }
            }
            ASSERT_TRUE(found);
        }
        const QString copy = home.file(QStringLiteral("own.ttf"));
        {
            QFile out(copy);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        ASSERT_TRUE(
            FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8 *>(QFile::encodeName(copy).constData())));

        PlacedCharacterList placed;
        placed.append(20, 20, 0, kBlue, 20, QString::fromLatin1(c.family), u"Copy");
        placed.append(20, 80, 0, kRed, 20, QStringLiteral("Arial"), u"Kept");
        const ExportSource src = drawingSource(placed, ArtMosaic, QSize(300, 150), 20);
        const GlyphFace *face = GlyphCache::instance().face(FontKey{QString::fromLatin1(c.family), 20});
        GlyphFontFile file;
        ASSERT_TRUE(face->fontFileFor(U'C', &file));
        ASSERT_EQ(file.path, copy);
        face->textWidth(u"Copy"); // the glyphs as the picture drew them
        if (c.replaceFile) {
            // The open face keeps the old file.
            QFile junk(copy + QStringLiteral(".new"));
            ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
            junk.write(QByteArray(4096, 'x'));
            junk.close();
            ASSERT_EQ(std::rename(QFile::encodeName(junk.fileName()).constData(), QFile::encodeName(copy).constData()),
                      0);
        }

        const QString path = home.file(QStringLiteral("fonts.pdf"));
        QString error;
        QStringList pageErrors;
        diagnosticLog().clear();
        diagnosticLog().setEnabled(true);
        const bool written = writePdfTiles(src, path, &error, &pageErrors);
        diagnosticLog().setEnabled(false);
        ASSERT_TRUE(written) << error.toStdString();
        EXPECT_EQ(infoEntry(run(QStringLiteral("pdfinfo"), {path}), QStringLiteral("Pages")), QStringLiteral("1"));
        const QStringList fonts =
            run(QStringLiteral("pdffonts"), {path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        if (c.replaceFile) {
            ASSERT_EQ(pageErrors.size(), 1);
            EXPECT_TRUE(pageErrors[0].startsWith(QStringLiteral("PDF writing error: page 1, 1: ")))
                << pageErrors[0].toStdString();
            EXPECT_TRUE(pageErrors[0].contains(copy)) << pageErrors[0].toStdString();
            EXPECT_TRUE(pageErrors[0].contains(QStringLiteral("4 characters left out"))) << pageErrors[0].toStdString();
            EXPECT_EQ(pageText(path, 1), QStringLiteral("Kept"));
            EXPECT_EQ(fonts.size(), 1);
        } else {
            EXPECT_TRUE(pageErrors.isEmpty()) << pageErrors.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(diagnosticLog().lines().contains(QStringLiteral(
                "PDF: the font \"%1\" could not be cut down to the characters used; it is embedded whole")
                                                             .arg(copy)))
                << diagnosticLog().lines().join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(pageText(path, 1), QStringLiteral("Copy Kept"));
            ASSERT_EQ(fonts.size(), 2);
            // Embedded, not a subset.
            const QString whole = fonts.filter(QStringLiteral("DejaVu")).value(0);
            const QStringList cols = whole.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            ASSERT_GE(cols.size(), 5) << whole.toStdString();
            EXPECT_EQ(cols.at(cols.size() - 5), QStringLiteral("yes")) << whole.toStdString();
            EXPECT_EQ(cols.at(cols.size() - 4), QStringLiteral("no")) << whole.toStdString();
        }
    }
}

TEST(SvgExport, TextElementsAndAPictureLikeTheResult)
{
    gmtest::TestHome home;
    PlacedCharacterList placed;
    // A block of large dark characters on a light background, and one turned.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 8; ++col)
            placed.append(col * 24, row * 30, 0, 0x202020, 22, QStringLiteral("Arial"), u"M");
    placed.append(100, 150, 900, kRed, 22, QStringLiteral("Arial"), u"<&>");
    ExportSource src = drawingSource(placed, ArtMosaic, QSize(200, 200), 16);
    src.drawing.background = qRgb(240, 240, 240);
    const QString path = home.file(QStringLiteral("art.svg"));
    QString error;
    ASSERT_TRUE(writeSvg(src, path, &error)) << error.toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    int texts = 0, rects = 0;
    QString turnedText, turnedTransform, family;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"rect") {
            ++rects;
            EXPECT_EQ(xml.attributes().value(QStringLiteral("fill")), u"#f0f0f0");
        } else if (xml.name() == u"g") {
            family = xml.attributes().value(QStringLiteral("font-family")).toString();
        } else if (xml.name() == u"text") {
            ++texts;
            const QString transform = xml.attributes().value(QStringLiteral("transform")).toString();
            const QString fill = xml.attributes().value(QStringLiteral("fill")).toString();
            const QString text = xml.readElementText();
            if (!transform.isEmpty()) {
                turnedText = text;
                turnedTransform = transform;
                EXPECT_EQ(fill, QStringLiteral("#ff0000"));
            }
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(rects, 1);
    EXPECT_EQ(texts, 33);
    EXPECT_TRUE(family.startsWith(QStringLiteral("'Arial'"))) << family.toStdString();
    EXPECT_EQ(turnedText, QStringLiteral("<&>"));
    EXPECT_TRUE(turnedTransform.endsWith(QStringLiteral("rotate(90.1)"))) << turnedTransform.toStdString();

    // Drawn, the block of characters is dark where it stands and the rest is
    // the background.
    QSvgRenderer renderer(path);
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.defaultSize(), QSize(200, 200));
    QImage drawn(200, 200, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    QPainter p(&drawn);
    renderer.render(&p);
    p.end();
    auto meanGrey = [&](QRect r) {
        long long sum = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                sum += qGray(drawn.pixel(x, y));
        return sum / (r.width() * r.height());
    };
    EXPECT_LT(meanGrey(QRect(0, 0, 190, 115)), 200);
    EXPECT_EQ(meanGrey(QRect(0, 180, 60, 20)), 240);
}

// Plain upright records and those the XML writer must escape or turn come
// out alike, in order, in their face's group, over many runs of records.
TEST(SvgExport, EveryRecordReadsBackWithItsTextPlaceAndColour)
{
    gmtest::TestHome home;
    PlacedCharacterList placed;
    const QString texts[] = {QStringLiteral("a"), QStringLiteral("<&>"), QStringLiteral("\"q\""),
                             QStringLiteral("\u00e9t\u00e9"), QStringLiteral("Wo"), QString::fromUcs4(U"\U0001F600", 1)};
    struct Expected {
        QString text, face;
        int x, y;
        QString fill;
        bool turned;
    };
    std::vector<Expected> expected;
    ProjectFont style;
    style.name = QStringLiteral("Arial");
    style.underline = true;
    for (int n = 0; n < 9000; ++n) {
        const QString face = n / 3000 == 1 ? QStringLiteral("Times New Roman") : QStringLiteral("Arial");
        const QString &text = texts[n % 37 == 0 ? 1 + n % 5 : 0];
        const int angle = n % 101 == 0 ? 450 : 0;
        const WinColor colour = WinColor(n * 2654435761u) & 0xFFFFFF;
        placed.append(n % 90 * 10, n / 90 * 8, angle, colour, 10, face, text);
        const GlyphFace *g = GlyphCache::instance().face(recordFontKey(face, 10, style));
        const QRgb c = WinColorToColor32(colour);
        expected.push_back({text, face, n % 90 * 10, n / 90 * 8 + g->ascent(),
                            QString::asprintf("#%02x%02x%02x", qRed(c), qGreen(c), qBlue(c)), angle != 0});
    }
    ExportSource src = drawingSource(placed, ArtMosaic, QSize(900, 800), 10);
    src.drawing.font = style;
    const QString path = home.file(QStringLiteral("many.svg"));
    QString error;
    ASSERT_TRUE(writeSvg(src, path, &error)) << error.toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString family;
    size_t i = 0;
    int wrong = 0;
    while (!xml.atEnd() && wrong < 5) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"g")
            family = xml.attributes().value(QStringLiteral("font-family")).toString();
        if (xml.name() != u"text")
            continue;
        ASSERT_LT(i, expected.size());
        const Expected &e = expected[i++];
        const QXmlStreamAttributes a = xml.attributes();
        const bool turned = !a.value(QStringLiteral("transform")).isEmpty();
        const bool placeRight = turned || (a.value(QStringLiteral("x")).toInt() == e.x
                                           && a.value(QStringLiteral("y")).toInt() == e.y);
        const QString fill = a.value(QStringLiteral("fill")).toString();
        const bool underlined = a.value(QStringLiteral("text-decoration")) == u"underline";
        const QString text = xml.readElementText();
        if (text != e.text || turned != e.turned || !placeRight || fill != e.fill || !underlined
            || !family.startsWith(QLatin1Char('\'') + e.face + QLatin1Char('\''))) {
            ++wrong;
            ADD_FAILURE() << "text " << i - 1 << ": " << text.toStdString() << " " << fill.toStdString() << " in "
                          << family.toStdString() << "; asked for " << e.text.toStdString() << " "
                          << e.fill.toStdString() << " in " << e.face.toStdString();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(i, expected.size());
}

// The render font's underline reaches the PDF and the SVG: a bar under the
// text in its colour, drawn as the picture draws it, in what both readers
// show (the SVG's underline is on each text, where readers draw it).
TEST(DrawingExport, UnderlineOfTheRenderFontReachesPdfAndSvg)
{
    gmtest::TestHome home;
    PlacedCharacterList placed;
    placed.append(20, 20, 0, kBlue, 40, QStringLiteral("Arial"), QStringLiteral("iiiiiiii"));
    // The longest horizontal run of blue ink: a stem of an "i" without the
    // underline, the width of the word with it.
    const auto longestRun = [](const QImage &page) {
        int longest = 0;
        for (int y = 0; y < page.height(); ++y) {
            int run = 0;
            for (int x = 0; x < page.width(); ++x) {
                const QRgb p = page.pixel(x, y);
                run = qAlpha(p) > 128 && qBlue(p) > 150 && qRed(p) < 120 ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        }
        return longest;
    };
    int pdfRun[2] = {0, 0}, svgRun[2] = {0, 0};
    for (bool underline : {false, true}) {
        ExportSource src = drawingSource(placed, ArtMosaic, QSize(300, 120), 40);
        src.drawing.transparent = true;
        src.drawing.font.underline = underline;
        const QString name = underline ? QStringLiteral("underlined") : QStringLiteral("plain");
        QString error;
        ASSERT_TRUE(writePdfTiles(src, home.file(name + QStringLiteral(".pdf")), &error)) << error.toStdString();
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), home.file(name + QStringLiteral(".pdf")),
                                         home.file(name)});
        const QImage page(home.file(name + QStringLiteral(".png")));
        ASSERT_FALSE(page.isNull());
        pdfRun[underline] = longestRun(page);

        ASSERT_TRUE(writeSvg(src, home.file(name + QStringLiteral(".svg")), &error)) << error.toStdString();
        run(QStringLiteral("rsvg-convert"), {QStringLiteral("-o"), home.file(name + QStringLiteral("-svg.png")),
                                             home.file(name + QStringLiteral(".svg"))});
        const QImage drawn(home.file(name + QStringLiteral("-svg.png")));
        ASSERT_FALSE(drawn.isNull());
        svgRun[underline] = longestRun(drawn);
    }
    for (const int *longest : {pdfRun, svgRun}) {
        EXPECT_GT(longest[0], 0);
        EXPECT_GT(longest[1], 4 * longest[0]) << longest[0] << " " << longest[1];
    }
}

// Every writer reports its progress up to the whole, and a write stopped by
// its progress callback fails as cancelled and leaves the earlier file.
TEST(ExportProgress, EveryFormatReportsToTheEndAndCanBeStopped)
{
    gmtest::TestHome home;
    PlacedCharacterList placed;
    for (int i = 0; i < 9000; ++i)
        placed.append((i % 100) * 6, (i / 100) * 9, 0, i % 2 ? kRed : kBlue, 8, QStringLiteral("Arial"), u"x");
    ExportSource source = drawingSource(placed, ArtMosaic, QSize(600, 820), 8);
    source.drawing.pagesAcross = 2;
    source.picture = QImage(600, 820, QImage::Format_ARGB32);
    source.picture.fill(qRgb(200, 100, 50));
    for (const char *format : {"pdf", "svg", "emf", "png", "jpg", "bmp"}) {
        SCOPED_TRACE(format);
        const Exporter *e = ExporterRegistry::instance().find(QString::fromLatin1(format));
        ASSERT_NE(e, nullptr);
        const QString path = home.file(QStringLiteral("out") + e->extension());
        long long last = -1, whole = 0;
        bool ordered = true;
        source.progress = [&](long long done, long long total) {
            ordered = ordered && done >= last && done <= total;
            last = done;
            whole = total;
            return true;
        };
        QString error;
        ASSERT_TRUE(e->write(source, path, &error)) << error.toStdString();
        EXPECT_TRUE(ordered);
        EXPECT_GT(whole, 0);
        EXPECT_EQ(last, whole) << "the last report is the whole";

        ASSERT_TRUE(gmtest::writeFile(path, "earlier"));
        int calls = 0;
        source.progress = [&](long long, long long) { return ++calls < 2; };
        EXPECT_FALSE(e->write(source, path, &error));
        EXPECT_EQ(error, exportCancelledMessage());
        EXPECT_EQ(gmtest::readFile(path), QByteArray("earlier"));
        EXPECT_EQ(QDir(home.path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".part")),
                  QStringList());
    }
}
