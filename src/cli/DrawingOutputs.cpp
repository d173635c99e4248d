// The drawing outputs of "glyphmesh-cli render": --emf, --pdf [--pdf-pages NxM]
// and --svg redraw the placed characters of the result.
#include "cli/RenderJob.h"

#include "output/Exporter.h"
#include "render/toolkit/PlacedCharacterList.h"
#include "render/toolkit/Recycle.h"

#include <QRegularExpression>

namespace gm::cli {

bool parsePdfPages(const QString &text, int *across, int *down, QString *error)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2})[xX](\\d{1,2})$"));
    const auto m = form.match(text.trimmed());
    const int a = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int d = m.hasMatch() ? m.captured(2).toInt() : 0;
    if (a < 1 || a > kMaxPdfDivisions || d < 1 || d > kMaxPdfDivisions) {
        *error = QStringLiteral("--pdf-pages takes ACROSSxDOWN, each 1 to %1 (e.g. 2x3)").arg(kMaxPdfDivisions);
        return false;
    }
    *across = a;
    *down = d;
    return true;
}

int writeDrawingOutputs(RenderJob &job, Streams &io, ArtCode art, QSize resultSize,
                        const PlacedCharacterList &placed)
{
    if (job.drawingOutputs.empty())
        return Success;
    // The render is over: the working pictures it kept for a next render of
    // the same size make room for the writers.
    releaseRecycledMemory();
    ExportSource source;
    source.placed = &placed;
    source.drawing = drawingSettingsFrom(job.params, art, resultSize);
    source.drawing.pagesAcross = job.pdfAcross;
    source.drawing.pagesDown = job.pdfDown;
    for (const RenderJob::DrawingOutput &o : job.drawingOutputs) {
        QString error;
        source.progress = job.writingProgress(o.path);
        if (!o.exporter->write(source, o.path, &error))
            return reportFailure(io, error);
    }
    return Success;
}

} // namespace gm::cli
