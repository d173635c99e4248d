// Movie art timing: frames per second for a 1280 x 720 clip (made here with
// the ffmpeg tool: a moving test pattern with a tone) rendered as a text
// mosaic (font 8) and as ASCII art, the render alone and the whole pipeline
// (decode, scale, render, encode H.264 + AAC, mux), with 1 and 2 workers.
//
//   glyphmesh-bench-movie [--seconds S] [--width W] [--height H]

#include "movie/FramePool.h"
#include "movie/MovieArt.h"
#include "movie/MovieEncoder.h"
#include "movie/MovieOptions.h"

#include "BenchUtil.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <vector>

using namespace gm;
using namespace gm::movie;

namespace {

// Processor time of the whole process (every thread), seconds.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

struct Rate {
    double fps = 0;        // frames per second of wall time
    double cpuMs = 0;      // processor milliseconds per frame, all threads
};

MovieArtSettings settingsFor(MovieArtType type)
{
    MovieArtSettings s;
    s.type = type;
    s.params.setValue(P::FontSizeBar, 8);
    s.text = {QStringLiteral("Every frame of the movie is written again as running text, "
                             "one character after another, in the colour of the picture below it.")};
    s.seed = 7;
    return s;
}

// Frames per second of the render alone: `frames` pictures through the
// ordered pool, each rendered in place.
Rate renderFps(const MovieFrameRenderer &renderer, const std::vector<QImage> &frames, int workers, int rounds)
{
    QElapsedTimer timer;
    timer.start();
    const double cpu0 = cpuSeconds();
    FramePool pool(workers, [&renderer](PoolFrame &f) {
        QString error;
        f.rendered = renderer.render(f.image, f.number, {}, &error);
    });
    const int total = int(frames.size()) * rounds;
    int taken = 0;
    for (int i = 0; i < total; ++i) {
        PoolFrame f;
        f.image = frames[size_t(i) % frames.size()].copy();
        f.number = i;
        pool.submit(std::move(f));
        while (pool.inFlight() >= pool.capacity()) {
            pool.takeNext();
            ++taken;
        }
    }
    while (taken < total) {
        pool.takeNext();
        ++taken;
    }
    return Rate{total / (timer.nsecsElapsed() / 1e9), (cpuSeconds() - cpu0) * 1000 / total};
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds = gmbench::argValue(args, "--seconds", 4);
    const int w = gmbench::argValue(args, "--width", 1280);
    const int h = gmbench::argValue(args, "--height", 720);

    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                  QStringLiteral("testsrc2=size=%1x%2:rate=25:duration=%3").arg(w).arg(h).arg(seconds), "-f",
                  "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), "-c:v", "libx264",
                  "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", clip});
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "the ffmpeg tool could not make the clip\n");
        return 1;
    }
    QString error;
    const auto info = probeMovie(clip, &error);
    if (!info) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    OutputRequest request;
    request.sourcePath = clip;
    request.videoStream = info->videoStream;
    request.audioStream = info->audioStream;
    request.movieFrameSize = info->frameSize;
    request.processors = processorCount();

    // The pipeline with a renderer that keeps a few frames and draws nothing:
    // what decoding, scaling, encoding and muxing cost alone.
    std::vector<QImage> frames;
    std::mutex keep;
    auto runPipeline = [&](const FrameRenderer &render, int workers, const QString &name) {
        EncodeJob job;
        job.inputPath = clip;
        job.outputPath = dir.filePath(name);
        job.outputOptions = outputOptions(request).text;
        job.render = render;
        job.workers = workers;
        MovieEncoder encoder;
        QElapsedTimer timer;
        timer.start();
        const double cpu0 = cpuSeconds();
        const EncodeOutcome outcome = encoder.run(job);
        const double s = timer.nsecsElapsed() / 1e9;
        const double cpu = cpuSeconds() - cpu0;
        if (!outcome.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(outcome.error));
            return Rate{};
        }
        QFile::remove(job.outputPath);
        return Rate{outcome.frames / s, outcome.frames ? cpu * 1000 / outcome.frames : 0};
    };
    const Rate plain = runPipeline(
        [&](QImage &frame, qint64 n, const std::function<bool()> &, QString *) {
            std::lock_guard lock(keep);
            if (n % 10 == 0 && frames.size() < 8)
                frames.push_back(frame.copy());
            return true;
        },
        2, QStringLiteral("plain.mp4"));

    std::printf("movie: %dx%d, %d frames, %d processors; H.264 %s\n", w, h, int(seconds * 25), processorCount(),
                qPrintable(outputOptions(request).text));
    // Frames per second on a shared machine depend on what else runs; the
    // processor time per frame does not, and gives the rate the machine
    // reaches when all its processors are free for the encoding.
    std::printf("  (frames/s of wall time; processor ms per frame over all threads; "
                "frames/s with %d free processors)\n", processorCount());
    auto free = [](const Rate &r) { return r.cpuMs > 0 ? processorCount() * 1000.0 / r.cpuMs : 0.0; };
    std::printf("  pipeline without art (decode, scale, encode, mux): %6.1f frames/s %6.1f ms %6.1f frames/s\n",
                plain.fps, plain.cpuMs, free(plain));
    for (MovieArtType type : {MovieArtType::Mosaic, MovieArtType::Ascii}) {
        const MovieFrameRenderer renderer(settingsFor(type));
        const char *name = type == MovieArtType::Mosaic ? "text mosaic (font 8)" : "ASCII art";
        for (int workers : {1, 2}) {
            const Rate render = renderFps(renderer, frames, workers, 3);
            const Rate whole = runPipeline(renderer.function(), workers, QStringLiteral("art.mp4"));
            std::printf("  %-20s %d worker%s: render alone %6.1f frames/s %6.1f ms; "
                        "whole pipeline %6.1f frames/s %6.1f ms %6.1f frames/s\n",
                        name, workers, workers == 1 ? " " : "s", render.fps, render.cpuMs, whole.fps, whole.cpuMs,
                        free(whole));
            std::fflush(stdout);
        }
    }
    return 0;
}
