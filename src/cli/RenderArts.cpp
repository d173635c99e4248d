// The art types of "glyphmesh-cli render".
#include "cli/RenderJob.h"

#include "prep/DensityMask.h"
#include "render/TextMosaic.h"

#include <QElapsedTimer>

namespace gm::cli {

namespace {

int fail(Streams &io, const QString &message)
{
    io.err << "glyphmesh-cli: " << message << "\n";
    io.err.flush();
    return Failure;
}

void summary(Streams &io, const char *art, QSize size, long long characters, qint64 ms)
{
    io.out << art << ": " << size.width() << "x" << size.height() << ", " << characters
           << " characters, " << QString::number(ms / 1000.0, 'f', 2) << " s\n";
    io.out.flush();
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

    if (!job.outPath.isEmpty() && !writeResultPicture(result.image, job.outPath, &error))
        return fail(io, error);
    if (!job.params.flag(P::CBCirc) && !writeMosaicTextFile(result, job.picturesFolder, &error))
        return fail(io, error);
    if (!writeMosaicWorkCopy(result.image, job.workFolder, &error))
        return fail(io, error);
    summary(io, "mosaic", result.image.size(), result.placed.count(), ms);
    if (!result.faceUsed.isEmpty() && result.faceUsed.compare(job.params.font.name, Qt::CaseInsensitive) != 0)
        io.err << "glyphmesh-cli: the font \"" << job.params.font.name << "\" was drawn with \""
               << result.faceUsed << "\"\n";
    return Success;
}

} // namespace

const std::vector<ArtType> &artTypes()
{
    static const std::vector<ArtType> types = {
        {"mosaic", true, runMosaic},
    };
    return types;
}

} // namespace gm::cli
