#include "output/PdfTiles.h"
#include "lang/LanguageTable.h"
#include "output/vector/VectorWriters.h"

#include "base/SafeFile.h"
#include "core/DiagnosticLog.h"
#include "core/Numeric.h"
#include "output/Exporter.h"
#include "output/vector/PdfDocument.h"
#include "output/vector/PdfFontSet.h"
#include "render/toolkit/PlacedCharacterList.h"
#include "render/toolkit/RotatedText.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace gm {

namespace {

constexpr double kPi = 3.14159265358979323846;
// zlib's level for the streams: on a poster's page level 3 takes 40 % of
// the time of level 6 for a file 20 % larger; level 1 saves a third more
// time for another 13 %.
constexpr int kCompression = 3;

QString fileError(const QString &path, const QString &why)
{
    return langMessage(234).arg(path, why);
}

// "D:20261215113000+01'00'", the date form of the document information.
std::string documentDate(const QDateTime &when)
{
    const int offset = when.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return (QStringLiteral("D:") + when.toString(QStringLiteral("yyyyMMddHHmmss"))
            + QString::asprintf("%c%02d'%02d'", offset < 0 ? '-' : '+', minutes / 60, minutes % 60))
        .toStdString();
}

// A text string of the document information: literal when plain ASCII,
// otherwise UTF-16 with its byte order mark.
void pdfText(std::string &out, const QString &text)
{
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 32 && c.unicode() < 127; })) {
        pdfLiteral(out, text.toStdString());
        return;
    }
    out += "<FEFF";
    for (QChar c : text)
        pdfHex4(out, c.unicode());
    out += '>';
}

// The fill operands of the 256 levels of a channel: "0.502" for 128.
const std::array<std::string, 256> &channelOperands()
{
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> t;
        for (int v = 0; v < 256; ++v)
            pdfDecimal(t[size_t(v)], v / 255.0, 3);
        return t;
    }();
    return table;
}

void appendColour(std::string &out, QRgb c, const char *op)
{
    const auto &levels = channelOperands();
    out += levels[size_t(qRed(c))];
    out += ' ';
    out += levels[size_t(qGreen(c))];
    out += ' ';
    out += levels[size_t(qBlue(c))];
    out += op;
}

// The shear of a face drawn oblique from an upright one, as the glyph cache
// draws it (12 degrees).
constexpr double kObliqueShear = 0x0366A / 65536.0;

// One page's content stream, with the state it has set, so that an operator
// is written only when what it sets changes: one text object for the page
// (the underline interrupts it), the font, the fill colour and the rendering
// mode when they change, and a short relative move between upright glyphs.
class PageContent
{
public:
    PageContent(PdfDocument &doc, PdfFontSet &fonts) : m_doc(doc), m_fonts(fonts) { m_out.reserve(kChunk + 4096); }

    void put(std::string_view s) { m_out += s; }
    void beginText()
    {
        m_out += "BT\n";
        m_lineKnown = false;
    }
    void endText() { m_out += "ET\n"; }
    void fill(QRgb c)
    {
        if (m_haveFill && c == m_fill)
            return;
        appendColour(m_out, c, " rg\n");
        m_fill = c;
        m_haveFill = true;
    }

    // The glyphs of `text`, the first at pen position 0 on the baseline of a
    // record at (x, y): upright when `turned` is null, else along its angle.
    void showText(const GlyphFace &metrics, QStringView text, int x, int y, const RotatedPlacement *turned)
    {
        const double radians = turned ? turned->angle * kPi / 1800.0 : 0.0;
        const double cosA = std::cos(radians), sinA = std::sin(radians);
        int penX = 0;
        forEachChar(text, [&](char32_t c) {
            GlyphFontFile file;
            unsigned index = 0;
            PdfGlyph glyph;
            QString why;
            const int advance = metrics.advance(c);
            if (!metrics.fontFileFor(c, &file, &index)) {
                penX += advance; // no font has it: blank, as in the picture
                return;
            }
            if (!m_fonts.glyph(file, index, c, &glyph, &why)) {
                LeftOut &l = m_leftOut[file.path];
                l.why = why;
                ++l.count;
                penX += advance;
                return;
            }
            selectFont(glyph.font, metrics.pixelSize());
            setMode(file.embolden, metrics.pixelSize());
            const double shear = file.oblique ? kObliqueShear : 0.0;
            if (!turned && !file.oblique) {
                const int gx = x + penX, gy = y + metrics.ascent();
                if (m_lineKnown) {
                    pdfIntegers(m_out, {gx - m_lineX, m_lineY - gy}, " Td ");
                } else {
                    pdfIntegers(m_out, {1, 0, 0, -1, gx, gy}, " Tm ");
                }
                m_lineKnown = true;
                m_lineX = gx;
                m_lineY = gy;
            } else {
                // In pixels, y down: the baseline runs along (cos, sin), the
                // glyph's up along (sin, -cos), sheared along the baseline.
                double ox = x + penX, oy = y + metrics.ascent();
                if (turned) {
                    ox = turned->x + penX * cosA - metrics.ascent() * sinA;
                    oy = turned->y + penX * sinA + metrics.ascent() * cosA;
                }
                const double m[6] = {cosA, sinA, sinA + shear * cosA, -cosA + shear * sinA, ox, oy};
                for (int k = 0; k < 6; ++k) {
                    pdfDecimal(m_out, m[k], k < 4 ? 4 : 2);
                    m_out += ' ';
                }
                m_out += "Tm ";
                m_lineKnown = false;
            }
            m_out += '<';
            if (glyph.twoBytes)
                pdfHex4(m_out, glyph.code);
            else
                pdfHex2(m_out, glyph.code);
            m_out += "> Tj\n";
            penX += advance;
        });
        if (m_out.size() >= kChunk)
            flush();
    }

    void flush()
    {
        m_doc.streamData(m_out);
        m_out.clear();
    }

    // Characters whose font could not be embedded, by font file.
    struct LeftOut {
        QString why;
        int count = 0;
    };
    const std::map<QString, LeftOut> &leftOut() const { return m_leftOut; }

private:
    static constexpr size_t kChunk = 1 << 18;

    void selectFont(int font, int size)
    {
        if (font == m_font && size == m_size)
            return;
        m_out += "/F";
        pdfIntegers(m_out, {font, size}, " Tf ");
        m_font = font;
        m_size = size;
    }

    // Bold drawn from a regular face: the outline stroked as well, as wide
    // as the glyph cache thickens it (1/24 of the size).
    void setMode(bool embolden, int size)
    {
        if (embolden) {
            if (m_mode != 2) {
                m_out += "2 Tr ";
                m_mode = 2;
            }
            if (size != m_strokeSize) {
                pdfDecimal(m_out, size / 24.0, 3);
                m_out += " w ";
                m_strokeSize = size;
            }
            if (!m_haveStroke || m_stroke != m_fill) {
                appendColour(m_out, m_fill, " RG ");
                m_stroke = m_fill;
                m_haveStroke = true;
            }
        } else if (m_mode != 0) {
            m_out += "0 Tr ";
            m_mode = 0;
        }
    }

    PdfDocument &m_doc;
    PdfFontSet &m_fonts;
    std::string m_out;
    int m_font = -1, m_size = -1, m_mode = 0, m_strokeSize = -1;
    QRgb m_fill = 0, m_stroke = 0;
    bool m_haveFill = false, m_haveStroke = false;
    bool m_lineKnown = false;
    int m_lineX = 0, m_lineY = 0;
    std::map<QString, LeftOut> m_leftOut;
};

// Writes one page's content stream; the texts of its failures (characters
// left out), or none.
QStringList writePage(PdfDocument &doc, int content, PdfFontSet &fonts, const ExportSource &source,
                      const PdfPageGrid &grid, int i, int j, ExportProgress &progress, long long &visited,
                      bool &cancelled)
{
    const DrawingSettings &d = source.drawing;
    const PlacedCharacterList *placed = drawablePlaced(source);
    doc.beginStream(content, doc.reserve());
    PageContent page(doc, fonts);
    // The page is drawn in result pixels, y down.
    const double scale = 72.0 / d.pixelsPerInch;
    std::string head = "q ";
    pdfDecimal(head, scale, 6);
    head += " 0 0 ";
    pdfDecimal(head, -scale, 6);
    head += ' ';
    pdfIntegers(head, {0, grid.pagePoints.height()}, " cm\n");
    page.put(head);
    if (!d.transparent) {
        page.fill(d.background);
        std::string box;
        pdfIntegers(box, {0, 0, grid.pagePixels.width(), grid.pagePixels.height()}, " re f\n");
        page.put(box);
    }
    page.beginText();
    const bool allTurned = d.art == ArtCrazy;
    GlyphCache &glyphs = GlyphCache::instance();
    const int count = placed ? placed->count() : 0;
    const QString *lastFace = nullptr;
    int lastSize = 0;
    const GlyphFace *metrics = nullptr;
    for (int n = 1; n <= count; ++n) {
        if (!progress.step(++visited)) {
            cancelled = true;
            return {};
        }
        const int X = placed->x(n), Y = placed->y(n);
        if (!grid.contains(i, j, X, Y))
            continue;
        const QString text = placed->text(n);
        if (text.isEmpty())
            continue;
        // Records mostly repeat the face and size of the one before.
        const QString &face = placed->font(n);
        if (&face != lastFace || placed->size(n) != lastSize) {
            metrics = glyphs.face(recordFontKey(face, placed->size(n), d.font));
            lastFace = &face;
            lastSize = placed->size(n);
        }
        page.fill(WinColorToColor32(placed->color(n)));
        const int x = grid.pageX(i, X), y = grid.pageY(j, Y);
        if (allTurned || placed->angle(n) != 0) {
            const RotatedPlacement at = rotatedPlacement(placed->angle(n), x, y, metrics->textWidth(text),
                                                         metrics->lineHeight(), RotateRounding::Truncate);
            page.showText(*metrics, text, x, y, &at);
            if (d.font.underline) {
                const double radians = at.angle * kPi / 1800.0;
                std::string bar = "ET q ";
                for (double v : {std::cos(radians), std::sin(radians), -std::sin(radians), std::cos(radians)}) {
                    pdfDecimal(bar, v, 4);
                    bar += ' ';
                }
                pdfIntegers(bar, {at.x, at.y}, " cm ");
                pdfIntegers(bar,
                            {0, metrics->ascent() + metrics->underlinePosition(), metrics->textWidth(text),
                             metrics->underlineThickness()},
                            " re f Q\n");
                page.put(bar);
                page.beginText();
            }
        } else {
            page.showText(*metrics, text, x, y, nullptr);
            if (d.font.underline && metrics->textWidth(text) > 0) {
                std::string bar = "ET ";
                pdfIntegers(bar,
                            {x, y + metrics->ascent() + metrics->underlinePosition(), metrics->textWidth(text),
                             metrics->underlineThickness()},
                            " re f\n");
                page.put(bar);
                page.beginText();
            }
        }
    }
    page.endText();
    page.put("Q\n");
    page.flush();
    doc.endStream();
    QStringList errors;
    for (const auto &[path, l] : page.leftOut())
        errors.append(langMessage(262)
                          .arg(path, l.why)
                          .arg(l.count));
    return errors;
}
} // namespace

bool drawPdfTiles(const ExportSource &source, const QString &path, QString *errorMessage, QStringList *pageErrors)
{
    auto fail = [&](const QString &why) {
        if (errorMessage)
            *errorMessage = why;
        return false;
    };
    if (const QString problem = drawingProblem(source); !problem.isEmpty())
        return fail(problem);
    DrawingSettings settings = source.drawing;
    if (settings.pixelsPerInch <= 0)
        settings.pixelsPerInch = 96.0;
    ExportSource src = source;
    src.drawing = settings;
    const PdfPageGrid grid = pdfPageGrid(settings);

    const PlacedCharacterList *drawable = drawablePlaced(src);
    const long long total = (drawable ? drawable->count() : 0) * qint64(grid.pageCount()) + 1;
    ExportProgress progress(source.progress, total);
    AtomicFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorMessage());
    PdfDocument doc(&file, kCompression);
    const int catalog = doc.reserve(), pages = doc.reserve(), resources = doc.reserve(), info = doc.reserve();
    PdfFontSet fonts;
    std::vector<int> pageObjects;
    long long visited = 0;
    bool cancelled = false;
    std::string pageEntries = " /Resources ";
    pdfIntegers(pageEntries, {resources}, " 0 R /MediaBox [ ");
    pdfIntegers(pageEntries, {0, 0, grid.pagePoints.width(), grid.pagePoints.height()}, " ] /Parent ");
    pdfIntegers(pageEntries, {pages}, " 0 R >>");
    // Column by column: down the first column, then down the second.
    for (int i = 1; i <= grid.across && !cancelled && !doc.failed(); ++i) {
        for (int j = 1; j <= grid.down && !cancelled && !doc.failed(); ++j) {
            const int page = doc.reserve(), content = doc.reserve();
            const QStringList errors = writePage(doc, content, fonts, src, grid, i, j, progress, visited, cancelled);
            if (cancelled)
                break;
            for (const QString &error : errors) {
                const QString line = langMessage(263).arg(i).arg(j).arg(error);
                logLine(line);
                if (pageErrors)
                    pageErrors->append(line);
            }
            std::string s = "<< /Type /Page /Contents ";
            pdfIntegers(s, {content}, " 0 R");
            doc.object(page, s + pageEntries);
            pageObjects.push_back(page);
        }
    }
    if (cancelled || !progress.step(total)) {
        file.discard();
        return fail(exportCancelledMessage());
    }

    QStringList notes;
    std::string s = "<< /ProcSet [ /PDF /Text ] /Font << " + fonts.write(doc, &notes) + ">> >>";
    for (const QString &note : std::as_const(notes))
        logLine(note);
    doc.object(resources, s);
    s = "<< /Type /Pages /Count ";
    pdfInteger(s, (long long)pageObjects.size());
    s += " /Kids [ ";
    for (int page : pageObjects)
        pdfIntegers(s, {page}, " 0 R ");
    s += "] >>";
    doc.object(pages, s);
    s = "<< /Type /Catalog /Pages ";
    pdfIntegers(s, {pages}, " 0 R >>");
    doc.object(catalog, s);
    const std::string now = documentDate(QDateTime::currentDateTime());
    s = "<< /Title ";
    pdfText(s, pdfTitle(grid.pageCount()));
    s += " /Subject ";
    pdfText(s, QString::fromLatin1(kPdfSubject));
    s += " /Keywords ";
    pdfText(s, QString::fromLatin1(kPdfKeywords));
    s += " /Author ";
    pdfText(s, QString::fromLatin1(kPdfAuthor));
    s += " /Creator ";
    pdfText(s, QString::fromLatin1(kPdfCreator));
    s += " /Producer ";
    pdfText(s, QString::fromLatin1(kPdfCreator));
    s += " /CreationDate ";
    pdfLiteral(s, now);
    s += " /ModDate ";
    pdfLiteral(s, now);
    s += " >>";
    doc.object(info, s);
    if (!doc.finish(catalog, info)) {
        const QString why = file.failed() ? file.errorMessage() : fileError(path, langMessage(264));
        file.discard();
        return fail(why);
    }
    if (!file.commit())
        return fail(file.errorMessage());
    return true;
}

} // namespace gm
