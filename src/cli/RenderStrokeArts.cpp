// The art types of "glyphmesh-cli render" that start from drawn strokes:
// draw lines and the expander. The strokes come from --strokes FILE.
#include "cli/RenderJob.h"

#include "core/SourcePicture.h"
#include "core/StrokeFile.h"
#include "output/Exporter.h"
#include "output/ExpanderPage.h"
#include "render/DrawLines.h"
#include "render/Expander.h"
#include "render/toolkit/Resample.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace gm::cli {

namespace {

// Gives back the Usage code once the message is written, so a caller can end with a single return.
// Faults of the command line go through here; a bad file or a lack of memory goes through
// reportFailure instead.
int reportUsage(Streams &io, const QString &message)
{
    io.err << "glyphmesh-cli: " << message << "\n"
           << "Try 'glyphmesh-cli --help'.\n";
    io.err.flush();
    return Usage;
}

// `ms` is printed as seconds with two decimals: 1234 gives "1.23 s". `size` is what the run
// delivered, the canvas or, for an expander page, the page.
void summary(Streams &io, const char *art, QSize size, long long characters, qint64 ms)
{
    io.out << art << ": " << size.width() << "x" << size.height() << ", " << characters
           << " characters, " << QString::number(ms / 1000.0, 'f', 2) << " s\n";
    io.out.flush();
}

// --canvas WxH; `fallback` when not given. nullopt with a message when the
// value is not two whole numbers, or names a canvas larger than a picture
// may be (the same limits and words as for a picture).
std::optional<QSize> canvasOption(const RenderJob &job, QSize fallback, QString *error)
{
    // job.args must be set before this runs: it is null by default and is read here without a
    // test.
    if (!job.args->has("canvas"))
        return fallback;
    const QString text = job.args->value("canvas");
    // Six digits at most keep both numbers well inside an int, so toInt() cannot overflow.
    // "1200x800" gives 1200 and 800; "1200x" or "-5x10" does not match.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,6})[xX](\\d{1,6})$"));
    const auto m = form.match(text);
    if (!m.hasMatch()) {
        *error = QStringLiteral("--canvas takes WIDTHxHEIGHT in pixels (e.g. 1200x800)");
        return std::nullopt;
    }
    const QSize size(m.captured(1).toInt(), m.captured(2).toInt());
    QString why;
    // The pattern checks the form alone and lets 0x800 or 999999x999999 through; whether such a
    // size is accepted is decided here.
    if (!pictureSizeAllowed(size, &why, QStringLiteral("The canvas"))) {
        *error = QStringLiteral("--canvas %1: %2").arg(text, why);
        return std::nullopt;
    }
    return size;
}

// On nullopt, *code holds what the caller must return: Usage when the option is missing, the code
// of reportFailure when the file cannot be loaded. On success *code is left alone. A file that
// loads with no strokes counts as success, so a caller that needs one must test for it.
std::optional<std::vector<Stroke>> strokesOption(const RenderJob &job, const char *art, Streams &io,
                                                 int *code)
{
    if (!job.args->has("strokes")) {
        *code = reportUsage(io, QStringLiteral("--art %1 needs --strokes FILE").arg(QLatin1String(art)));
        return std::nullopt;
    }
    QString error;
    auto strokes = loadStrokeFile(job.args->value("strokes"), &error);
    if (!strokes)
        *code = reportFailure(io, error);
    return strokes;
}

} // namespace

// The strokes are painted on a blank layer, renderDrawLines turns that layer into characters, and
// the outputs are written from its result. No output is written until the characters are ready.
int runDrawLinesArt(RenderJob &job, Streams &io)
{
    QString error;
    int code = Success;
    const auto strokes = strokesOption(job, artRow(ArtDraw)->cliName, io, &code);
    if (!strokes)
        return code;
    // Without --canvas the canvas has the size of the loaded picture, and the guide below then
    // needs no resampling.
    const auto canvas = canvasOption(job, job.source.size(), &error);
    if (!canvas)
        return reportUsage(io, error);
    QElapsedTimer timer;
    timer.start();
    QImage drawn = blankDrawLayer(*canvas);
    if (drawn.isNull())
        return reportFailure(io, QStringLiteral("not enough memory for a canvas of %1 x %2 pixels")
                                     .arg(canvas->width())
                                     .arg(canvas->height()));
    // Must come before renderDrawLines, which gets the strokes only as the pixels of this layer.
    paintStrokes(drawn, *strokes, job.params.value(P::PenThickBar), job.progress);
    const auto result = renderDrawLines(drawn, job.params, &error);
    if (!result)
        return reportFailure(io, error);
    const qint64 ms = timer.elapsed();

    if (!job.outPath.isEmpty()) {
        // The picture as the view shows it: every layer merged, the guide
        // made only now and only for it.
        QImage guide = job.source;
        // The guide is stretched to the canvas without keeping its proportions: a 1000x500 picture
        // on an 800x800 canvas shrinks to 0.8 across and grows to 1.6 down.
        if (guide.size() != *canvas) {
            guide = ResampleBitmap(guide, canvas->width(), canvas->height(), &error);
            if (guide.isNull())
                return reportFailure(io, error);
        }
        // `guide` may still share its pixels with job.source; Qt detaches it on this change, so
        // the job's picture keeps its own format.
        guide.convertTo(QImage::Format_RGB32); // as the view shows it, in place
        DrawLayers layers;
        layers.guide = std::move(guide);
        layers.gridLines = BuildDrawGrid(*canvas, drawGridFont(job.params));
        layers.text = result->image;
        layers.drawn = drawn;
        layers.guideOpacity = job.params.value(P::DrawTransBar);
        layers.showDrawn = job.params.flag(P::CBDrawLayer);
        if (!writeResultPicture(composeDrawLayers(*canvas, layers), job.outPath, &error, job.writingProgress(job.outPath)))
            return reportFailure(io, error);
    }
    if (const int code = writeDrawingOutputs(job, io, ArtDraw, *canvas, result->placed))
        return code;
    if (const int code = writeTextOutputs(job, io, result->text, result->html))
        return code;
    summary(io, artRow(ArtDraw)->cliName, *canvas, result->placed.count(), ms);
    return Success;
}

// Options are checked first, then the strokes become lines, the text is laid along them, and --out
// receives either the canvas picture or, with --page, a page made from the same placed characters.
int runExpanderArt(RenderJob &job, Streams &io)
{
    if (!job.textOutPath.isEmpty() || !job.htmlOutPath.isEmpty())
        return reportUsage(io, QStringLiteral("--art expander writes a picture only (--out FILE)"));
    if (job.args->has("page") && job.outPath.isEmpty())
        return reportUsage(io, QStringLiteral("--page needs --out FILE for the page"));
    QString error;
    int pageIndex = -1;
    if (job.args->has("page")) {
        // The position in expanderPageNames() is also the index RenderExpanderPage takes.
        // Upper-casing lets "a4" match. An unknown name is refused at once, so -1 further down
        // means that no page was asked for.
        pageIndex = int(expanderPageNames().indexOf(job.args->value("page").toUpper()));
        if (pageIndex < 0)
            return reportUsage(io, QStringLiteral("--page takes A5, A4, A3 or A2"));
    }
    int code = Success;
    const auto strokes = strokesOption(job, artRow(ArtExpand)->cliName, io, &code);
    if (!strokes)
        return code;
    const auto canvas = canvasOption(job, kExpanderDefaultCanvas, &error);
    if (!canvas)
        return reportUsage(io, error);
    if (strokes->empty())
        return reportFailure(io, QStringLiteral("the stroke file has no strokes: there is no line to lay the text along"));

    QElapsedTimer timer;
    timer.start();
    const ExpanderDrawing drawing =
        ExpanderDrawing::fromStrokes(*strokes, *canvas, ExpanderGrowth::from(job.params));
    ExpanderLayout layout =
        LayoutExpanderText(drawing.lines(), drawing.totalLength(), *canvas, job.text, job.params);
    // layout.text is the drawn image, not a string; null means it could not be allocated, which is
    // ruled out before the status is read.
    if (layout.text.isNull())
        return reportFailure(io, QStringLiteral("not enough memory for a canvas of %1 x %2 pixels")
                                     .arg(canvas->width())
                                     .arg(canvas->height()));
    if (layout.status == ExpanderLayoutStatus::NoText)
        return reportFailure(io, expanderNoTextMessage());
    // A stroke of a single point (a press without a move) has no direction
    // to write along.
    if (layout.placed.offered() == 0)
        return reportFailure(io, QStringLiteral("no character was laid along the lines: a stroke needs two points "
                                                "or more to write along"));
    const qint64 ms = timer.elapsed();

    // The drawing outputs keep the canvas size even with --page, which changes only what --out
    // receives.
    if (const int code = writeDrawingOutputs(job, io, ArtExpand, *canvas, layout.placed))
        return code;
    if (pageIndex >= 0) {
        const QImage page = RenderExpanderPage(layout.placed, *canvas, pageIndex, &error);
        if (page.isNull() || !writeExpanderPage(page, job.outPath, &error))
            return reportFailure(io, error);
        summary(io, artRow(ArtExpand)->cliName, page.size(), layout.placed.count(), ms);
        return Success;
    }
    if (!job.outPath.isEmpty() && !writeResultPicture(layout.text, job.outPath, &error, job.writingProgress(job.outPath)))
        return reportFailure(io, error);
    summary(io, artRow(ArtExpand)->cliName, *canvas, layout.placed.count(), ms);
    return Success;
}

} // namespace gm::cli
