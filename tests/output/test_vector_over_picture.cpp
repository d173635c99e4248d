// A drawing output laid over the picture of the same run, as a user
// compares them: the SVG drawn by rsvg, the PDF drawn by poppler and the
// metafile's text records drawn as a metafile reader places them. Every
// colour of characters has its ink where the picture has it, in the same
// extent (so the font size is the one recorded), upright and turned.
#include "support/TestHome.h"

#include "core/ProjectParameters.h"
#include "core/Random.h"
#include "output/DrawingExport.h"
#include "output/Exporter.h"
#include "output/MetafileWriter.h"
#include "output/PdfTiles.h"
#include "output/SvgWriter.h"
#include "render/CrazyCharacters.h"
#include "render/TextMosaic.h"
#include "render/toolkit/GlyphMetrics.h"

#include <QFile>
#include <QPainter>
#include <QProcess>

#include <gtest/gtest.h>

#include <map>

#include <uemf.h>
#include <uemf_safe.h>

using namespace gm;

namespace {

// Six blocks of colour: each character takes the colour of the block it
// stands on, so a colour names the characters of one part of the picture.
const QRgb kBlocks[] = {qRgb(220, 0, 0), qRgb(0, 150, 0), qRgb(0, 0, 230),
                        qRgb(200, 0, 200), qRgb(0, 140, 160), qRgb(150, 110, 0)};

QImage blockPicture(QSize size)
{
    QImage picture(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, kBlocks[(y * 2 / size.height()) * 3 + x * 3 / size.width()]);
    return picture;
}

// Where the ink of one colour lies: its count, centre and extent.
struct Ink {
    long long count = 0;
    double x = 0, y = 0;
    QRect box;
};

Ink inkOf(const QImage &image, QRgb colour)
{
    Ink ink;
    long long sx = 0, sy = 0;
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour))
                    + std::abs(qBlue(p) - qBlue(colour))
                >= 60)
                continue;
            ++ink.count;
            sx += x;
            sy += y;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    if (ink.count > 0) {
        ink.x = double(sx) / ink.count;
        ink.y = double(sy) / ink.count;
        ink.box = QRect(QPoint(left, top), QPoint(right, bottom));
    }
    return ink;
}

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// The metafile's text records drawn as a reader places them: the reference
// point is the top left of the text, turned by the escapement, in a font of
// the record's height, in the text colour in force.
QImage drawMetafileTexts(const QString &path, QSize size, QRgb background)
{
    QImage out(size, QImage::Format_RGB32);
    out.fill(background);
    char *contents = nullptr;
    size_t length = 0;
    if (emf_readdata(QFile::encodeName(path).constData(), &contents, &length) != 0)
        return {};
    QPainter painter(&out);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    std::map<uint32_t, U_LOGFONT> fonts;
    U_LOGFONT font{};
    QColor colour(Qt::black);
    for (size_t off = 0; off + sizeof(U_EMR) <= length;) {
        const char *rec = contents + off;
        const auto *emr = reinterpret_cast<const U_EMR *>(rec);
        if (emr->nSize < sizeof(U_EMR) || off + emr->nSize > length || !U_emf_record_safe(rec))
            break;
        switch (emr->iType) {
        case U_EMR_SETTEXTCOLOR: {
            const U_COLORREF c = reinterpret_cast<const U_EMRSETTEXTCOLOR *>(rec)->crColor;
            colour = QColor(c.Red, c.Green, c.Blue);
            break;
        }
        case U_EMR_EXTCREATEFONTINDIRECTW: {
            const auto *f = reinterpret_cast<const U_EMREXTCREATEFONTINDIRECTW *>(rec);
            fonts[f->ihFont] = f->elfw.elfLogFont;
            break;
        }
        case U_EMR_SELECTOBJECT:
            if (auto it = fonts.find(reinterpret_cast<const U_EMRSELECTOBJECT *>(rec)->ihObject); it != fonts.end())
                font = it->second;
            break;
        case U_EMR_EXTTEXTOUTW: {
            const auto *t = reinterpret_cast<const U_EMREXTTEXTOUTW *>(rec);
            const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(rec + t->emrtext.offString),
                                                    t->emrtext.nChars);
            QFont f(QString::fromUtf16(reinterpret_cast<const char16_t *>(font.lfFaceName)));
            f.setPixelSize(std::abs(font.lfHeight));
            f.setWeight(font.lfWeight >= 700 ? QFont::Bold : QFont::Normal);
            f.setItalic(font.lfItalic != 0);
            painter.save();
            painter.setFont(f);
            painter.setPen(colour);
            painter.translate(t->emrtext.ptlReference.x, t->emrtext.ptlReference.y);
            painter.rotate(-font.lfEscapement / 10.0);
            painter.drawText(QPointF(0, QFontMetricsF(f).ascent()), text);
            painter.restore();
            break;
        }
        }
        off += emr->nSize;
    }
    std::free(contents);
    return out;
}

// One run of an art with its picture and its placed characters.
struct ArtRun {
    const char *name;
    ArtCode art;
    QImage picture;
    PlacedCharacterList placed;
    ProjectParameters params;
};

std::vector<ArtRun> artRuns()
{
    std::vector<ArtRun> out;
    const QImage source = blockPicture(QSize(300, 200));
    {
        // Upright characters in rows: a text mosaic.
        ProjectParameters p;
        p.setValue(P::FontSizeBar, 28);
        p.setValue(P::LineDistBar, 40);
        p.setValue(P::SizeBar, 10);
        p.font.name = QStringLiteral("Liberation Sans");
        MosaicInput in{source, {QStringLiteral("Glyphs WM")}, p};
        Random random(3);
        MosaicResult r = renderMosaic(in, random, {});
        out.push_back({"text mosaic, upright", ArtMosaic, r.image, std::move(r.placed), p});
    }
    {
        // Characters turned every way: crazy characters.
        ProjectParameters p;
        p.font.name = QStringLiteral("Liberation Sans");
        p.setValue(P::AngleVariationBar, 100);
        p.setValue(P::FontSizeBar4, 30);
        p.setValue(P::AmountBar, 40);
        Random random(7);
        CrazyRunResult r = renderCrazyArt(source, QImage(), p, random, {});
        out.push_back({"crazy characters, turned", ArtCrazy, r.layer.convertToFormat(QImage::Format_RGB32),
                       std::move(r.placed), p});
    }
    return out;
}

// Each colour's ink in the drawn output against the picture: the same
// centre within a few pixels, the same extent within a pixel or two a side.
void expectSameInk(const QImage &picture, const QImage &drawn, const char *what)
{
    ASSERT_EQ(drawn.size(), picture.size()) << what;
    int compared = 0;
    for (const QRgb colour : kBlocks) {
        const Ink a = inkOf(picture, colour), b = inkOf(drawn, colour);
        if (a.count < 50)
            continue; // the run put no character of this colour down
        ++compared;
        SCOPED_TRACE(testing::Message() << what << ", colour " << std::hex << colour);
        ASSERT_GT(b.count, a.count / 2);
        EXPECT_LT(b.count, a.count * 2);
        EXPECT_NEAR(b.x, a.x, 3.0);
        EXPECT_NEAR(b.y, a.y, 3.0);
        EXPECT_NEAR(b.box.left(), a.box.left(), 3);
        EXPECT_NEAR(b.box.right(), a.box.right(), 3);
        EXPECT_NEAR(b.box.top(), a.box.top(), 3);
        EXPECT_NEAR(b.box.bottom(), a.box.bottom(), 3);
    }
    EXPECT_GE(compared, 4) << what;
}

ExportSource sourceFor(const ArtRun &r)
{
    ExportSource s;
    s.placed = &r.placed;
    s.drawing = drawingSettingsFrom(r.params, r.art, r.picture.size());
    s.drawing.placedArt = r.art;
    s.drawing.background = 0xFFFFFFFFu;
    s.drawing.transparent = false;
    return s;
}

} // namespace

TEST(VectorOverPicture, Svg)
{
    gmtest::TestHome home;
    for (const ArtRun &r : artRuns()) {
        SCOPED_TRACE(r.name);
        ASSERT_GT(r.placed.count(), 10);
        const QString svg = home.file(QStringLiteral("art.svg")), png = home.file(QStringLiteral("svg.png"));
        QString error;
        ASSERT_TRUE(writeSvg(sourceFor(r), svg, &error)) << error.toStdString();
        ASSERT_TRUE(run(QStringLiteral("rsvg-convert"), {QStringLiteral("-b"), QStringLiteral("white"),
                                                         QStringLiteral("-o"), png, svg}));
        expectSameInk(r.picture, QImage(png).convertToFormat(QImage::Format_RGB32), "SVG");
    }
}

TEST(VectorOverPicture, Pdf)
{
    gmtest::TestHome home;
    for (const ArtRun &r : artRuns()) {
        SCOPED_TRACE(r.name);
        const QString pdf = home.file(QStringLiteral("art.pdf"));
        QString error;
        ASSERT_TRUE(writePdfTiles(sourceFor(r), pdf, &error)) << error.toStdString();
        // At 96 dots per inch a page pixel is a result pixel.
        ASSERT_TRUE(run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                                                     QStringLiteral("-singlefile"), pdf, home.file(QStringLiteral("pdf"))}));
        const QImage page = QImage(home.file(QStringLiteral("pdf.png"))).convertToFormat(QImage::Format_RGB32);
        expectSameInk(r.picture, page.copy(QRect(QPoint(0, 0), r.picture.size())), "PDF");
    }
}

TEST(VectorOverPicture, Metafile)
{
    gmtest::TestHome home;
    for (const ArtRun &r : artRuns()) {
        SCOPED_TRACE(r.name);
        const QString emf = home.file(QStringLiteral("art.emf"));
        QString error;
        ASSERT_TRUE(writeMetafile(sourceFor(r), emf, &error)) << error.toStdString();
        const QImage drawn = drawMetafileTexts(emf, r.picture.size(), 0xFFFFFFFFu);
        ASSERT_FALSE(drawn.isNull());
        expectSameInk(r.picture, drawn, "metafile");
    }
}
