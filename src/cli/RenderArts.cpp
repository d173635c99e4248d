// The art types of "glyphmesh-cli render".
#include "cli/RenderJob.h"
#include "cli/RenderOutputs.h"

#include "core/PictureMemory.h"
#include "output/Exporter.h"
#include "output/ResultFiles.h"
#include "prep/DensityMask.h"
#include "render/CrazyCharacters.h"
#include "render/AsciiArt.h"
#include "render/TextArt.h"
#include "render/TextMosaic.h"
#include "render/WordArt.h"
#include "render/toolkit/Resample.h"
#include "render/toolkit/ResultSize.h"
#include "core/Numeric.h"
#include "base/SafeFile.h"

#include <QElapsedTimer>

namespace gm::cli {

namespace {

int fail(Streams &io, const QString &message)
{
    return reportFailure(io, message);
}

// The summary line counts every character placed, also those beyond the room
// of the placed-character list. A result of no pixels is said to be empty.
// A result whose picture was not asked for (ASCII art with text outputs
// only) gives its size in `notDrawn`.
void summary(Streams &io, const char *art, const QImage &image, const PlacedCharacterList &placed,
             qint64 ms, const QString &whyEmpty = QStringLiteral("the result has no pixels"), QSize notDrawn = {})
{
    const bool empty = image.isNull() && notDrawn.isEmpty();
    const QSize size = !image.isNull() ? image.size() : empty ? QSize(0, 0) : notDrawn;
    io.out << art << ": " << size.width() << "x" << size.height() << ", " << placed.offered()
           << " characters, " << QString::number(ms / 1000.0, 'f', 2) << " s\n";
    io.out.flush();
    if (empty) {
        if (io.outputs)
            io.outputs->markResultEmpty();
        io.err << "glyphmesh-cli: nothing was drawn: " << whyEmpty
               << "; no picture or drawing was written\n";
        io.err.flush();
    }
}

int runMosaic(RenderJob &job, Streams &io)
{
    QString error;
    std::optional<QImage> mask;
    if (!job.maskPath.isEmpty()) {
        const auto layer = loadMaskFile(job.maskPath, job.source.size(), &error);
        if (!layer)
            return fail(io, error);
        mask = captureMask(*layer, job.params);
    }
    MosaicInput input{job.source, job.text, job.params};
    input.highQuality = job.highQuality;
    input.densityMask = mask ? &*mask : nullptr;

    QElapsedTimer timer;
    timer.start();
    const MosaicResult result = renderMosaic(input, job.random, job.progress);
    const qint64 ms = timer.elapsed();
    if (!result.ok())
        return fail(io, result.error);

    const bool drawn = !result.image.isNull();
    if (drawn && !job.outPath.isEmpty() && !writeResultPicture(result.image, job.outPath, &error, job.writingProgress(job.outPath)))
        return fail(io, error);
    if (const int code = writeTextOutputs(job, io, job.textOutPath.isEmpty() ? QStringList() : mosaicTextLines(result), {}))
        return code;
    if (drawn) {
        if (const int code = writeDrawingOutputs(job, io, ArtMosaic, result.image.size(), result.placed))
            return code;
    }
    summary(io, artRow(ArtMosaic)->cliName, result.image, result.placed, ms,
            emptyResultReason(job.source.size(), job.params.value(P::SizeBar)));
    if (job.args && job.args->has("verbose") && !result.faceUsed.isEmpty()
        && result.faceUsed.compare(job.params.font.name, Qt::CaseInsensitive) != 0)
        io.err << "glyphmesh-cli: note: the font \"" << job.params.font.name << "\" was drawn with \""
               << result.faceUsed << "\"\n";
    return Success;
}

// The outputs of ASCII, word and text art: --out, --text-out and --html-out.
// The tool writes only the files its command line names: no work copies and
// no files for an editor or browser to open, which the window alone makes.
int writeArtOutputs(RenderJob &job, Streams &io, const ArtResult &result, const char *art, qint64 ms, const QString &whyEmpty)
{
    if (!result.image.isNull()) {
        if (const int code = writeDrawingOutputs(job, io, drawingArtNamed(QLatin1String(art)), result.image.size(),
                                                 result.placed))
            return code;
    }
    QString error;
    if (!result.image.isNull() && !job.outPath.isEmpty() && !writeResultPicture(result.image, job.outPath, &error, job.writingProgress(job.outPath)))
        return fail(io, error);
    if (const int code = writeTextOutputs(job, io, result.text, result.html, &result.cells))
        return code;
    summary(io, art, result.image, result.placed, ms, whyEmpty, result.image.isNull() ? result.size : QSize());
    return Success;
}

// The picture size an ASCII-art canvas follows at multiplier 1.0 to be
// `columns` cells of its font across; the height in proportion.
QSize asciiSizeForColumns(QSize picture, const ProjectParameters &params, int columns)
{
    const auto canvas = prepareAsciiCanvas(QSize(1, 1), params, nullptr, false);
    const int width = columns * (canvas ? canvas->cellWidth : 1);
    return QSize(width, std::max(1, roundHalfEven(double(picture.height()) * width / std::max(1, picture.width()))));
}

// Most characters a text output of --columns may hold.
constexpr qint64 kMaxTextCells = 4'000'000;

// The job's parameters and the size the ASCII-art canvas follows: with
// --columns the size multiplier is chosen for the grid.
ProjectParameters asciiParams(const RenderJob &job, QSize *pictureSize)
{
    ProjectParameters params = job.params;
    if (job.columns > 0) {
        *pictureSize = asciiSizeForColumns(*pictureSize, params, job.columns);
        params.setValue(P::SizeBar2, 10);
    }
    return params;
}

int runAscii(RenderJob &job, Streams &io)
{
    QString error;
    QElapsedTimer timer;
    timer.start();
    // Only the outputs drawn from the picture need it drawn: with text and
    // HTML alone the characters are chosen and never painted.
    const bool drawPicture = !job.outPath.isEmpty() || !job.drawingOutputs.empty();
    QSize pictureSize = job.pictureSize.isEmpty() ? job.source.size() : job.pictureSize;
    const ProjectParameters params = asciiParams(job, &pictureSize);
    // --columns asks for a grid: the limits are those of what it writes.
    if (job.columns > 0) {
        const auto canvas = prepareAsciiCanvas(pictureSize, params, &error, false);
        if (!canvas)
            return fail(io, error);
        const QSize grid = canvas->grid();
        if (qint64(grid.width()) * grid.height() > kMaxTextCells)
            return fail(io, QStringLiteral("--columns %1 makes the ASCII art %2 x %3 characters, more than %4 in all")
                                .arg(job.columns)
                                .arg(grid.width())
                                .arg(grid.height())
                                .arg(kMaxTextCells));
        if (drawPicture && !resultSizeAllowed(QStringLiteral("The ASCII art"), pictureSize, 10, &error))
            return fail(io, QStringLiteral("--columns %1 makes the ASCII-art picture %2 x %3 pixels, more than can be "
                                           "held in memory; write only --text-out or --html-out for a grid this wide")
                                .arg(job.columns)
                                .arg(pictureSize.width())
                                .arg(pictureSize.height()));
    }
    const auto result = renderAsciiArt(job.source, params, job.random, job.progress, &error, pictureSize,
                                       drawPicture, !job.textOutPath.isEmpty());
    const qint64 ms = timer.elapsed();
    if (!result)
        return fail(io, error);
    // A result with pixels but smaller than one cell: not a line to write
    // (a result of no pixels is said to be empty below).
    if (result->grid.isEmpty() && !result->size.isEmpty())
        return fail(io, QStringLiteral("the picture is too small for this font size: the grid has %1 columns and %2 "
                                       "rows, so no character was placed")
                            .arg(result->grid.width())
                            .arg(result->grid.height()));
    return writeArtOutputs(job, io, *result, artRow(ArtASCII)->cliName, ms,
                           emptyResultReason(job.source.size(), params.value(P::SizeBar2)));
}

// ASCII art reduces the picture to one pixel a cell (two in the block
// variant): twice that in each direction keeps the cells' colours.
QSize asciiDecodeEnough(QSize fileSize, const RenderJob &job)
{
    QSize pictureSize = fileSize;
    const ProjectParameters params = asciiParams(job, &pictureSize);
    return asciiSourceNeed(pictureSize, params) * 2;
}

int runWord(RenderJob &job, Streams &io)
{
    QString error;
    QElapsedTimer timer;
    timer.start();
    ProjectParameters params = job.params;
    QImage source = job.source;
    if (job.columns > 0 && !source.isNull()) {
        // The picture scaled so that multiplier 1.0 gives the grid asked for.
        const FontKey font{params.font.name, params.value(P::FontSizeBar3), params.font.bold, params.font.italic,
                           params.font.underline};
        const int width = job.columns * std::max(1, GlyphCache::instance().face(font)->textWidth(u"M"));
        const int height = std::max(1, roundHalfEven(double(source.height()) * width / source.width()));
        QSize allowed(width, height);
        if (!resultSizeAllowed(QStringLiteral("The word art"), allowed, 10, &error))
            return fail(io, error);
        source = ResampleBitmap(source, width, height, &error);
        if (source.isNull())
            return fail(io, error);
        params.setValue(P::SizeBar3, 10);
    }
    const auto result = renderWordArt(source, job.text, params, job.random, job.progress, &error);
    const qint64 ms = timer.elapsed();
    if (!result)
        return fail(io, error);
    return writeArtOutputs(job, io, *result, artRow(ArtWord)->cliName, ms,
                           emptyResultReason(job.source.size(), params.value(P::SizeBar3)));
}

int runText(RenderJob &job, Streams &io)
{
    QElapsedTimer timer;
    timer.start();
    ArtResult result;
    const TextArtOutcome outcome = renderTextArt(job.params.text(P::ASCIIText), job.params,
                                                 textArtOptionsFrom(job.params), &result);
    const qint64 ms = timer.elapsed();
    if (outcome == TextArtOutcome::NotRun)
        return fail(io, QStringLiteral("the text (ASCIIText) must be shorter than %1 characters")
                            .arg(kTextArtMaxMacroLength));
    if (outcome == TextArtOutcome::TooLarge)
        return fail(io, textArtTooLargeMessage().replace(QLatin1Char('\n'), QLatin1Char(' ')));
    // A text of nothing but blanks or combining marks draws no letter.
    // Nor do blanks alone, or characters none of whose ink the font has.
    if (result.image.isNull() || result.placed.offered() == 0)
        return fail(io, QStringLiteral("the text (ASCIIText) is empty: it holds no character that can be drawn"));
    return writeArtOutputs(job, io, result, artRow(ArtText)->cliName, ms,
                           QStringLiteral("the text art has no pixels"));
}

// Crazy characters: the automatic run over the picture, or with --strokes the
// painting of a stroke file replayed tick by tick. --out takes the drawing
// layer (what the work copy holds).
int runCrazy(RenderJob &job, Streams &io)
{
    QString error;
    QElapsedTimer timer;
    timer.start();
    QImage layer;
    PlacedCharacterList placed;
    bool listFull = false;
    if (job.args && job.args->has("strokes")) {
        const auto strokes = loadStrokeFile(job.args->value("strokes"), &error);
        if (!strokes)
            return fail(io, error);
        layer = allocateImage(job.source.size(), QImage::Format_ARGB32_Premultiplied, &error);
        if (layer.isNull())
            return fail(io, error);
        layer.fill(job.params.colour(P::BackShape));
        const QImage colours = crazyColourPicture(job.source, job.params, false);
        const CrazySettings settings = crazySettingsFrom(job.params, QColor());
        CrazyState state;
        state.face = job.params.font.name;
        {
            QPainter painter(&layer);
            painter.setRenderHint(QPainter::TextAntialiasing, true);
            CrazyCanvas canvas{&painter, &colours, &job.random, &placed, {}};
            replayCrazyStrokes(canvas, settings, state, *strokes);
        }
        listFull = state.listFull;
        layer = convertImage(layer, QImage::Format_RGB32);
    } else {
        CrazyRunResult run = renderCrazyArt(job.source, job.alpha, job.params, job.random, job.progress);
        if (!run.outcome.message.isEmpty())
            io.err << "glyphmesh-cli: " << run.outcome.message << "\n";
        layer = std::move(run.layer);
        placed = std::move(run.placed);
        listFull = placed.refused() > 0;
    }
    const qint64 ms = timer.elapsed();
    if (listFull)
        io.err << "glyphmesh-cli: the list of placed characters is full; a metafile, PDF or SVG of this result "
                  "cannot be written\n";
    if (!job.outPath.isEmpty() && !writeResultPicture(layer, job.outPath, &error, job.writingProgress(job.outPath)))
        return fail(io, error);
    if (const int code = writeDrawingOutputs(job, io, ArtCrazy, layer.size(), placed))
        return code;
    summary(io, artRow(ArtCrazy)->cliName, layer, placed, ms);
    return Success;
}

} // namespace

int writeTextOutputs(const RenderJob &job, Streams &io, const QStringList &text, const QStringList &html,
                     const std::vector<std::vector<TextCell>> *cells)
{
    QString error;
    if (!job.textOutPath.isEmpty()
        && !writeFileAtomically(job.textOutPath, terminalText(text, cells && !cells->empty() ? cells : nullptr, job.textStyle),
                                &error, true))
        return fail(io, error);
    if (!job.htmlOutPath.isEmpty()) {
        TextStyle htmlStyle;
        htmlStyle.lineEnd = job.htmlLineEnd;
        if (!writeFileAtomically(job.htmlOutPath, terminalText(html, nullptr, htmlStyle), &error, true))
            return fail(io, error);
    }
    return Success;
}

const std::vector<ArtType> &artTypes()
{
    static const std::vector<ArtType> types = {
        {ArtMosaic, true, true, runMosaic, WritesText},
        {ArtASCII, false, true, runAscii, WritesText | WritesHtml, asciiDecodeEnough},
        {ArtWord, true, true, runWord, NoTextOutputs},
        {ArtText, false, false, runText, WritesText | WritesHtml},
        {ArtDraw, false, true, runDrawLinesArt, WritesText | WritesHtml},
        {ArtExpand, true, false, runExpanderArt, NoTextOutputs},
        {ArtCrazy, false, true, runCrazy, NoTextOutputs},
    };
    return types;
}

const ArtType *renderArtNamed(const QString &name)
{
    const ArtRow *row = artNamed(name);
    if (!row)
        return nullptr;
    for (const ArtType &t : artTypes())
        if (t.code == row->code)
            return &t;
    return nullptr;
}

} // namespace gm::cli
