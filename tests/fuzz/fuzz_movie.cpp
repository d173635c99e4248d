// Movies through the whole pipeline: demux, decode, scale, ASCII art, encode
// and mux. The input is the bytes of a movie file (the seeds are tiny clips
// in several containers); the libraries find its format from the content.
// Whatever the bytes, the encoding ends with a movie or with a message, and
// leaves no file behind but the movie.
#include "FuzzSupport.h"

#include "base/StopSignals.h"
#include "movie/MovieArt.h"
#include "movie/MovieEncoder.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {
std::unique_ptr<gm::movie::MovieFrameRenderer> renderer;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    gmfuzz::startQt();
    gm::movie::MovieArtSettings settings;
    settings.type = gm::movie::MovieArtType::Ascii;
    settings.seed = 1;
    renderer = std::make_unique<gm::movie::MovieFrameRenderer>(settings);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 16)
        return 0;
    const QString in = gmfuzz::scratchPath(QStringLiteral("-in"));
    const QString out = gmfuzz::scratchPath(QStringLiteral("-out.mkv"));
    if (!gmfuzz::writeScratch(in, data, size))
        return 0;
    QFile::remove(out);
    QString error;
    const auto info = gm::movie::probeMovie(in, &error);
    // Frames larger than the seeds' are left to the size limits' own checks:
    // here they would only make the run slow.
    if (info && qint64(info->frameSize.width()) * info->frameSize.height() <= 64 * 64) {
        gm::movie::EncodeJob job;
        job.inputPath = in;
        job.outputPath = out;
        job.outputOptions = QStringLiteral(" -t 1 -f matroska -c:v libx264 -pix_fmt yuv420p -c:a pcm_s16le");
        job.render = renderer->function();
        job.workers = 2;
        gm::movie::MovieEncoder encoder;
        const gm::movie::EncodeOutcome outcome = encoder.run(job);
        if (outcome.ok()) {
            FUZZ_CHECK(outcome.frames > 0);
            FUZZ_CHECK(QFileInfo(out).size() > 0);
        } else {
            FUZZ_CHECK(!outcome.error.isEmpty());
            FUZZ_CHECK(!QFileInfo::exists(out));
        }
        FUZZ_CHECK(gm::stagedFileCount() == 0);
    } else if (!info) {
        FUZZ_CHECK(!error.isEmpty());
    }
    QFile::remove(in);
    QFile::remove(out);
    return 0;
}
