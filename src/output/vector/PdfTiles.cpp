#include "output/PdfTiles.h"
#include "output/vector/VectorWriters.h"

#include "base/SafeFile.h"
#include "core/DiagnosticLog.h"
#include "core/Numeric.h"
#include "output/Exporter.h"
#include "render/toolkit/FontList.h"
#include "render/toolkit/PlacedCharacterList.h"
#include "render/toolkit/RotatedText.h"

#include <QDateTime>
#include <QHash>

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace gm {

namespace {

constexpr double kPi = 3.14159265358979323846;

QString fileError(const QString &path, const QString &why)
{
    return QStringLiteral("Could not write \"%1\": %2").arg(path, why);
}

// The progress of a document: the records looked at while the pages are
// drawn, then the bytes cairo writes when it puts each page out (most of the
// time), counted against an estimate of the bytes a record takes. Both only
// grow, so the reports do too; the estimate is capped at its half.
struct PdfProgress {
    static constexpr long long kBytesPerRecord = 10;
    PdfProgress(const ProgressFn &fn, long long records) : records(records), report(fn, 2 * records + 1) {}
    long long records;
    ExportProgress report;
    long long visited = 0;
    long long bytes = 0;
    bool cancelled = false;
    bool update()
    {
        if (!cancelled && !report.step(visited + std::min(records, bytes / kBytesPerRecord)))
            cancelled = true;
        return !cancelled;
    }
    bool finish() { return !cancelled && report.step(2 * records + 1); }
};

struct PdfStream {
    AtomicFile *file;
    PdfProgress *progress;
};

cairo_status_t writeToFile(void *closure, const unsigned char *data, unsigned int length)
{
    auto *out = static_cast<PdfStream *>(closure);
    if (out->file->write(reinterpret_cast<const char *>(data), qint64(length)) != qint64(length))
        return CAIRO_STATUS_WRITE_ERROR;
    out->progress->bytes += length;
    // A stopped write makes cairo give up the rest of the document.
    return out->progress->update() ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// "2026-12-15T11:30:00+01:00", the date form of the document information.
QByteArray documentDate(const QDateTime &when)
{
    const int offset = when.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return (when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
            + QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60))
        .toUtf8();
}

// The cairo font faces of one document, made from the same font files the
// glyph cache draws with (the face's own or, per character, the fallback
// that has it), so the PDF shows what the picture shows.
class PdfFonts
{
public:
    ~PdfFonts()
    {
        for (cairo_font_face_t *f : std::as_const(m_faces))
            cairo_font_face_destroy(f);
    }

    cairo_font_face_t *face(const GlyphFontFile &file)
    {
        // Runs of characters mostly stay in one file: no key is built for them.
        if (m_haveLast && file == m_lastFile)
            return m_lastFace;
        m_lastFace = lookUp(file);
        m_lastFile = file;
        m_haveLast = true;
        return m_lastFace;
    }

private:
    cairo_font_face_t *lookUp(const GlyphFontFile &file)
    {
        const QString key = file.path + QLatin1Char('\n') + QString::number(file.index) + QLatin1Char('\n')
                            + QChar(u'0' + (file.embolden ? 1 : 0) + (file.oblique ? 2 : 0));
        if (auto it = m_faces.constFind(key); it != m_faces.constEnd())
            return *it;
        FcPattern *pattern = FcPatternCreate();
        const QByteArray path = file.path.toLocal8Bit();
        FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8 *>(path.constData()));
        FcPatternAddInteger(pattern, FC_INDEX, file.index);
        cairo_font_face_t *face = cairo_ft_font_face_create_for_pattern(pattern);
        FcPatternDestroy(pattern);
        if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(face);
            face = nullptr;
        } else {
            unsigned int synth = 0;
            if (file.embolden)
                synth |= CAIRO_FT_SYNTHESIZE_BOLD;
            if (file.oblique)
                synth |= CAIRO_FT_SYNTHESIZE_OBLIQUE;
            if (synth)
                cairo_ft_font_face_set_synthesize(face, synth);
        }
        m_faces.insert(key, face); // a file cairo cannot use is not tried again
        return face;
    }

    QHash<QString, cairo_font_face_t *> m_faces;
    GlyphFontFile m_lastFile;
    cairo_font_face_t *m_lastFace = nullptr;
    bool m_haveLast = false;
};

// Shows `text` from the current point (the baseline), each run of characters
// in the font file that draws them as glyphs placed by the glyph cache's
// widths, so the layout is the picture's. Characters no font has are left
// blank. Glyphs go to cairo by index: no text to convert per record.
void showText(cairo_t *cr, const GlyphFace &metrics, QStringView text, PdfFonts &fonts,
              cairo_font_face_t *&currentFace, std::vector<cairo_glyph_t> &run)
{
    double x = 0, y = 0;
    cairo_get_current_point(cr, &x, &y);
    run.clear(); // keeps its room from one record to the next
    cairo_font_face_t *runFace = nullptr;
    double penX = x;
    auto flush = [&] {
        if (run.empty() || !runFace)
            return;
        if (runFace != currentFace) {
            cairo_set_font_face(cr, runFace);
            currentFace = runFace;
        }
        cairo_show_glyphs(cr, run.data(), int(run.size()));
        run.clear();
    };
    forEachChar(text, [&](char32_t c) {
        GlyphFontFile file;
        unsigned index = 0;
        cairo_font_face_t *face = metrics.fontFileFor(c, &file, &index) ? fonts.face(file) : nullptr;
        if (face != runFace) {
            flush();
            runFace = face;
        }
        if (face)
            run.push_back(cairo_glyph_t{index, penX, y});
        penX += metrics.advance(c);
    });
    flush();
}

// The render font's underline under a record shown from (x, baseline): a bar
// as wide as the text, where the picture draws it.
void underline(cairo_t *cr, const GlyphFace &metrics, QStringView text, double x, double baseline)
{
    const int width = metrics.textWidth(text);
    if (width <= 0)
        return;
    cairo_rectangle(cr, x, baseline + metrics.underlinePosition(), width, metrics.underlineThickness());
    cairo_fill(cr);
}

void setColour(cairo_t *cr, QRgb c)
{
    cairo_set_source_rgb(cr, qRed(c) / 255.0, qGreen(c) / 255.0, qBlue(c) / 255.0);
}

// Draws one page; the text of the failure, or empty.
QString drawPage(cairo_t *cr, const ExportSource &source, const PdfPageGrid &grid, int i, int j, PdfFonts &fonts,
                 PdfProgress &progress)
{
    const DrawingSettings &d = source.drawing;
    const PlacedCharacterList *placed = drawablePlaced(source);
    const double scale = 72.0 / d.pixelsPerInch; // the page is drawn in result pixels
    cairo_scale(cr, scale, scale);
    cairo_rectangle(cr, 0, 0, grid.pagePixels.width(), grid.pagePixels.height());
    if (!d.transparent) {
        setColour(cr, d.background);
        cairo_fill(cr);
    } else {
        // Before writing a page, cairo gathers the box of every operation
        // into one region to find what it must draw as pixels; a region of
        // thousands of small text boxes costs time in the square of the
        // characters. A first operation over the whole page makes it one
        // rectangle that every later box falls into. It changes nothing: a
        // clear colour, under a blend mode so that cairo does not drop it.
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_LIGHTEN);
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    const bool allTurned = d.art == DrawingArt::Crazy;
    GlyphCache &glyphs = GlyphCache::instance();
    std::vector<cairo_glyph_t> run; // the glyphs of one run of characters, reused
    const int count = placed ? placed->count() : 0;
    cairo_font_face_t *currentFace = nullptr;
    int currentPixels = -1;
    QRgb currentColour = 0;
    bool haveColour = false;
    for (int n = 1; n <= count; ++n) {
        ++progress.visited;
        if (!progress.update())
            return {};
        const int X = placed->x(n), Y = placed->y(n);
        if (!grid.contains(i, j, X, Y))
            continue;
        const QString text = placed->text(n);
        if (text.isEmpty())
            continue;
        const FontKey key = recordFontKey(placed->font(n), placed->size(n), d.font);
        const GlyphFace *metrics = glyphs.face(key);
        if (metrics->pixelSize() != currentPixels) {
            cairo_set_font_size(cr, metrics->pixelSize());
            currentPixels = metrics->pixelSize();
        }
        const QRgb colour = WinColorToColor32(placed->color(n));
        if (!haveColour || colour != currentColour) {
            setColour(cr, colour);
            currentColour = colour;
            haveColour = true;
        }
        const int x = grid.pageX(i, X), y = grid.pageY(j, Y);
        if (allTurned || placed->angle(n) != 0) {
            const RotatedPlacement at = rotatedPlacement(placed->angle(n), x, y, metrics->textWidth(text),
                                                         metrics->lineHeight(), RotateRounding::Truncate);
            cairo_save(cr);
            cairo_translate(cr, at.x, at.y);
            cairo_rotate(cr, at.angle * kPi / 1800.0);
            cairo_move_to(cr, 0, metrics->ascent());
            showText(cr, *metrics, text, fonts, currentFace, run);
            if (d.font.underline)
                underline(cr, *metrics, text, 0, metrics->ascent());
            cairo_restore(cr);
            // cairo_restore brings back the font face of the save.
            currentFace = nullptr;
        } else {
            cairo_move_to(cr, x, y + metrics->ascent());
            showText(cr, *metrics, text, fonts, currentFace, run);
            if (d.font.underline)
                underline(cr, *metrics, text, x, y + metrics->ascent());
        }
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
            return QString::fromUtf8(cairo_status_to_string(cairo_status(cr)));
    }
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
        return QString::fromUtf8(cairo_status_to_string(cairo_status(cr)));
    return {};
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
    PdfProgress progress(source.progress, (drawable ? drawable->count() : 0) * qint64(grid.pageCount()));
    AtomicFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorMessage());
    PdfStream stream{&file, &progress};
    cairo_surface_t *surface = cairo_pdf_surface_create_for_stream(writeToFile, &stream, grid.pagePoints.width(),
                                                                   grid.pagePoints.height());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        const QString why = QString::fromUtf8(cairo_status_to_string(cairo_surface_status(surface)));
        cairo_surface_destroy(surface);
        file.discard();
        return fail(fileError(path, why));
    }
    const QByteArray title = pdfTitle(grid.pageCount()).toUtf8();
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.constData());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_SUBJECT, kPdfSubject);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_KEYWORDS, kPdfKeywords);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR, kPdfAuthor);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, kPdfCreator);
    const QByteArray now = documentDate(QDateTime::currentDateTime());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, now.constData());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_MOD_DATE, now.constData());

    {
        PdfFonts fonts; // released before the surface is finished
        // Column by column: down the first column, then down the second.
        for (int i = 1; i <= grid.across && !progress.cancelled; ++i) {
            for (int j = 1; j <= grid.down && !progress.cancelled; ++j) {
                cairo_pdf_surface_set_size(surface, grid.pagePoints.width(), grid.pagePoints.height());
                cairo_t *cr = cairo_create(surface);
                const QString error = drawPage(cr, src, grid, i, j, fonts, progress);
                cairo_destroy(cr);
                if (progress.cancelled)
                    break;
                if (!error.isEmpty()) {
                    const QString line = QStringLiteral("PDF writing error: page %1, %2: %3").arg(i).arg(j).arg(error);
                    logLine(line);
                    if (pageErrors)
                        pageErrors->append(line);
                }
                // A page that failed keeps what was drawn before the failure.
                cairo_surface_show_page(surface);
                if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
                    break;
            }
        }
    }
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (!progress.finish()) {
        file.discard();
        return fail(exportCancelledMessage());
    }
    if (status != CAIRO_STATUS_SUCCESS) {
        const QString why = file.failed() ? file.errorMessage()
                                          : fileError(path, QString::fromUtf8(cairo_status_to_string(status)));
        file.discard();
        return fail(why);
    }
    if (!file.commit())
        return fail(file.errorMessage());
    return true;
}

} // namespace gm
