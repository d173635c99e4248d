// Movie art timing on a 1280 x 720 clip (made here with the ffmpeg tool: a
// moving test pattern with a tone), rendered as a text mosaic (font 8) and
// as ASCII art. Side by side in one run:
//  - the render alone and the whole pipeline (decode, scale, render, encode,
//    mux) in frames per second and processor time per frame;
//  - each format's cost over its floor: the ffmpeg tool re-encoding the movie
//    we wrote (our own art frames) with the same encoder settings, in
//    processor time, so the encoder sees the same content;
//  - VP8 (format 6) over H.264 (format 0) on the same clip and art, in
//    processor time and in wall time, and the sizes of the files;
//  - ProRes frames per second, and the two ProRes encoders on our frames;
//  - processor time over wall time of the pipeline (both cores busy: 2).
//
// Beside each H.264 floor, a floor on the exact frames: the floor above
// encodes the decoded, lossy copy of our art, which is softer than the art
// the pipeline's encoder was given and costs the encoder less. Here the
// ffmpeg tool encodes the very 4:2:0 pictures the pipeline's encoder got
// (the art of an untimed run, turned into 4:2:0 by the pipeline's own
// converter and written raw), with the same settings and the sound of the
// movie we wrote. So that the two floors differ only in what the encoder
// sees, the same ffmpeg run also decodes the video of the movie we wrote
// and throws it away (a second output of -f null), as the first floor
// decodes it to encode it. Counted in both: one start of the tool, demuxing
// the movie and decoding its video and sound, encoding the sound, muxing.
// Counted only here: reading the raw pictures (a copy out of the page
// cache, 1-2 % of the floor). That is measured once per art (the tool
// reading all raw pictures less the tool reading one) and taken off, so
// neither floor pays for work the other does not do.
//
// The H.264 ratios move with the load of a shared machine: --rounds N runs
// each art's pipeline and floor N times, alternating, and takes the median
// ratio; --h264 leaves out the other formats.
//
//   glyphmesh-bench-movie [--seconds S] [--width W] [--height H] [--rounds N] [--h264]

#include "movie/FrameConvert.h"
#include "movie/FramePool.h"
#include "movie/MovieArt.h"
#include "movie/MovieEncoder.h"
#include "movie/MovieOptions.h"

#include "BenchUtil.h"
#include "MovieBenchArt.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <sys/resource.h>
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

// Processor time of the finished child processes (the ffmpeg tool), seconds.
double childCpuSeconds()
{
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec + r.ru_stime.tv_usec / 1e6;
}

// Runs the ffmpeg tool; its processor time in seconds, or -1 when it failed.
double ffmpegCpu(const QStringList &args)
{
    const double before = childCpuSeconds();
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    return childCpuSeconds() - before;
}

struct Rate {
    double fps = 0;        // frames per second of wall time
    double cpuMs = 0;      // processor milliseconds per frame, all threads
};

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

// Writes the 4:2:0 pictures the encoder gets from `render` for every frame of
// the clip (an untimed run of the pipeline), as raw yuv420p; false on failure.
bool writeEncoderPictures(const FrameRenderer &render, const std::function<bool(const FrameRenderer &)> &run,
                          const QString &path)
{
    std::mutex lock;
    std::map<qint64, QByteArray> pictures;
    const FrameRenderer tap = [&](QImage &frame, qint64 n, const std::function<bool()> &keepGoing,
                                  const FrameRowsDone &rowsDone, QString *error) {
        if (!render(frame, n, keepGoing, rowsDone, error))
            return false;
        // The encoder's own steps: a 32-bit RGB picture, its 4:2:0 converter.
        const QImage art =
            frame.format() == QImage::Format_RGB32 ? frame : frame.convertToFormat(QImage::Format_RGB32);
        const int w = art.width(), h = art.height(), cw = (w + 1) / 2, ch = (h + 1) / 2;
        QByteArray yuv(qsizetype(w) * h + 2 * qsizetype(cw) * ch, Qt::Uninitialized);
        PlanarPicture planes;
        planes.plane[0] = reinterpret_cast<uint8_t *>(yuv.data());
        planes.plane[1] = planes.plane[0] + qsizetype(w) * h;
        planes.plane[2] = planes.plane[1] + qsizetype(cw) * ch;
        planes.stride[0] = w;
        planes.stride[1] = planes.stride[2] = cw;
        rgbToYuv420(art.constBits(), art.bytesPerLine(), w, h, planes);
        std::lock_guard guard(lock);
        pictures[n] = std::move(yuv);
        return true;
    };
    if (!run(tap))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const auto &[n, yuv] : pictures)
        if (file.write(yuv) != yuv.size())
            return false;
    return file.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds = gmbench::argValue(args, "--seconds", 4);
    const int w = gmbench::argValue(args, "--width", 1280);
    const int h = gmbench::argValue(args, "--height", 720);
    const int rounds = std::max(1, gmbench::argValue(args, "--rounds", 1));
    const bool h264Only = args.contains(QStringLiteral("--h264"));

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
    request.processors = encoderThreads(); // the encoder's share of the thread budget

    // The pipeline with a renderer that keeps a few frames and draws nothing:
    // what decoding, scaling, encoding and muxing cost alone.
    std::vector<QImage> frames;
    std::mutex keep;
    struct Pipeline {
        Rate rate;
        double cpu = 0;   // seconds, all threads
        double wall = 0;  // seconds
        QString file;     // the movie written
    };
    auto runPipeline = [&](const FrameRenderer &render, int format, const QString &name) {
        OutputRequest r = request;
        r.formatIndex = format;
        EncodeJob job;
        job.inputPath = clip;
        job.outputPath = dir.filePath(name + QLatin1Char('.') + outputOptions(r).extension);
        QFile::remove(job.outputPath);
        job.outputOptions = outputOptions(r).text;
        job.render = render;
        job.workers = processorCount();
        MovieEncoder encoder;
        QElapsedTimer timer;
        timer.start();
        const double cpu0 = cpuSeconds();
        const EncodeOutcome outcome = encoder.run(job);
        Pipeline p;
        p.wall = timer.nsecsElapsed() / 1e9;
        p.cpu = cpuSeconds() - cpu0;
        if (!outcome.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(outcome.error));
            return p;
        }
        p.rate = Rate{outcome.frames / p.wall, outcome.frames ? p.cpu * 1000 / outcome.frames : 0};
        p.file = job.outputPath;
        return p;
    };
    const Pipeline plain = runPipeline(
        [&](QImage &frame, qint64 n, const std::function<bool()> &, const FrameRowsDone &, QString *) {
            std::lock_guard lock(keep);
            if (n % 10 == 0 && frames.size() < 8)
                frames.push_back(frame.copy());
            return true;
        },
        0, QStringLiteral("plain"));

    const int cores = processorCount();
    const QString threads = QString::number(cores);
    // The encoder settings the pipeline uses for each format (its option
    // text and the settings it adds), for the ffmpeg tool.
    const QStringList h264 = {"-c:v", "libx264", "-preset", "veryfast", "-b:v", "1500k", "-threads", threads,
                              "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k"};
    // VP8 as one encoder: the same settings as each of the pipeline's runs,
    // but one keyframe.
    const QStringList vp8 = {"-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "-8", "-max-intra-rate", "600",
                             "-slices", "4", "-threads", "1", "-b:v", "1500k", "-c:a", "libvorbis", "-b:a", "128k",
                             "-f", "webm"};
    auto floorCpu = [&](const QString &art, const QStringList &settings, const QString &out) {
        return ffmpegCpu(QStringList{"-i", art} + settings + QStringList{dir.filePath(out)});
    };

    std::printf("movie: %dx%d, %d frames, %d processors; H.264 %s\n", w, h, int(seconds * 25), cores,
                qPrintable(outputOptions(request).text));
    std::printf("  (frames/s of wall time; processor ms per frame over all threads; "
                "processor time / wall time)\n");
    std::printf("  pipeline without art (decode, scale, encode, mux): %6.1f frames/s %6.1f ms  cpu/wall %.2f\n",
                plain.rate.fps, plain.rate.cpuMs, plain.wall > 0 ? plain.cpu / plain.wall : 0.0);
    struct Ratio {
        const char *what;
        double value;
        const char *target;  // none for a figure shown beside a target's
    };
    std::vector<Ratio> ratios;
    for (MovieArtType type : {MovieArtType::Ascii, MovieArtType::Mosaic}) {
        const MovieFrameRenderer renderer(gmbench::movieArtSettings(type));
        const bool ascii = type == MovieArtType::Ascii;
        const char *name = ascii ? "ASCII art" : "text mosaic (font 8)";
        const Rate render = renderFps(renderer, frames, cores, 3);
        const QString artName = ascii ? QStringLiteral("ascii") : QStringLiteral("mosaic");
        const QString raw = dir.filePath(QStringLiteral("frames.yuv"));
        const bool haveRaw = writeEncoderPictures(
            renderer.function(),
            [&](const FrameRenderer &tap) { return !runPipeline(tap, 0, QStringLiteral("tap")).file.isEmpty(); },
            raw);
        const QString movieSize = QStringLiteral("%1x%2").arg(w).arg(h);
        const QStringList rawInput = {"-f", "rawvideo", "-pix_fmt", "yuv420p", "-video_size", movieSize,
                                      "-framerate", "25", "-i", raw};
        const double rawRead = haveRaw ? std::max(0.0, ffmpegCpu(rawInput + QStringList{"-f", "null", "-"})
                                                           - ffmpegCpu(rawInput + QStringList{"-frames:v", "1", "-f",
                                                                                              "null", "-"}))
                                       : 0;
        std::vector<double> overFloor, overExact, cpuOverWall;
        Pipeline whole;
        for (int round = 0; round < rounds; ++round) {
            whole = runPipeline(renderer.function(), 0, artName);
            const double floor = floorCpu(whole.file, h264, QStringLiteral("floor.mp4"));
            const double exactRun =
                haveRaw && !whole.file.isEmpty()
                    ? ffmpegCpu(rawInput + QStringList{"-i", whole.file, "-map", "0:v", "-map", "1:a?"} + h264
                                + QStringList{dir.filePath(QStringLiteral("floor_exact.mp4")), "-map", "1:v", "-f",
                                              "null", "-"})
                    : -1;
            const double exact = exactRun > 0 ? exactRun - rawRead : -1;
            std::printf("  %-20s render alone %6.1f frames/s %6.1f ms; H.264 pipeline %6.1f frames/s %6.1f ms  "
                        "cpu/wall %.2f; floor %.2f s; ratio %.2f; floor on the exact frames %.2f s "
                        "(raw read %.2f s taken off); ratio %.2f\n",
                        name, render.fps, render.cpuMs, whole.rate.fps, whole.rate.cpuMs,
                        whole.wall > 0 ? whole.cpu / whole.wall : 0.0, floor, floor > 0 ? whole.cpu / floor : 0,
                        exact, rawRead, exact > 0 ? whole.cpu / exact : 0);
            std::fflush(stdout);
            overFloor.push_back(floor > 0 ? whole.cpu / floor : 0);
            overExact.push_back(exact > 0 ? whole.cpu / exact : 0);
            cpuOverWall.push_back(whole.wall > 0 ? whole.cpu / whole.wall : 0);
        }
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        ratios.push_back({ascii ? "H.264, ASCII art, over the floor" : "H.264, text mosaic, over the floor",
                          median(overFloor), "<= 1.15"});
        ratios.push_back({"  the same, over the floor on the exact frames", median(overExact), nullptr});
        if (ascii)
            ratios.push_back({"pipeline processor time / wall time (ASCII, H.264)", median(cpuOverWall),
                              ">= 1.7 on a quiet machine"});
        if (!ascii || h264Only)
            continue;
        // The other formats on the same clip and art.
        const Pipeline webm = runPipeline(renderer.function(), 6, QStringLiteral("ascii"));
        const double vp8Floor = floorCpu(webm.file, vp8, QStringLiteral("floor.webm"));
        std::printf("  %-20s VP8 pipeline   %6.1f frames/s %6.1f ms; floor %.2f s (one encoder, one keyframe)\n",
                    name, webm.rate.fps, webm.rate.cpuMs, vp8Floor);
        std::printf("  %-20s file sizes: H.264 %lld bytes, VP8 %lld bytes, VP8 by the ffmpeg tool %lld bytes\n", name,
                    QFileInfo(whole.file).size(), QFileInfo(webm.file).size(),
                    QFileInfo(dir.filePath(QStringLiteral("floor.webm"))).size());
        std::fflush(stdout);
        ratios.push_back({"VP8 (format 6) over H.264 (format 0), ASCII art", whole.cpu > 0 ? webm.cpu / whole.cpu : 0,
                          "<= 2"});
        ratios.push_back({"  the same, wall time", webm.wall > 0 && whole.wall > 0 ? webm.wall / whole.wall : 0,
                          "<= 1.5 on an idle machine"});
        const Pipeline mov = runPipeline(renderer.function(), 2, QStringLiteral("ascii"));
        const double aw = floorCpu(mov.file, {"-c:v", "prores_aw", "-profile:v", "3", "-c:a", "aac"},
                                   QStringLiteral("floor_aw.mov"));
        const double ks = floorCpu(mov.file, {"-c:v", "prores_ks", "-profile:v", "hq", "-c:a", "aac"},
                                   QStringLiteral("floor_ks.mov"));
        std::printf("  %-20s ProRes pipeline %5.1f frames/s %6.1f ms; the ffmpeg tool on our frames, HQ: "
                    "prores_aw %.2f s, prores_ks %.2f s\n",
                    name, mov.rate.fps, mov.rate.cpuMs, aw, ks);
        std::fflush(stdout);
    }
    std::printf("  ratios (processor time%s):\n", rounds > 1 ? ", median of the rounds" : "");
    for (const Ratio &r : ratios)
        if (r.target)
            std::printf("    %-52s %5.2f   (target %s)\n", r.what, r.value, r.target);
        else
            std::printf("    %-52s %5.2f\n", r.what, r.value);
    return 0;
}
