// The art of one movie frame alone, on one thread: ASCII art and the text
// mosaic (font 8) drawn into 1280 x 720 frames as a movie worker draws them,
// in processor milliseconds per frame, and the reduction of a frame to the
// ASCII art's grid by each code path of the resampler. No decoding or
// encoding: this is the renderers' share of a movie's cost. Beside it, the
// art with the conversion to the encoders' 4:2:0 planes, done after the
// whole frame is drawn or strip by strip as the renderer reports rows final
// (as the movie pipeline does); the two alternate frame by frame, so that
// the load of a shared machine falls on both alike.
//
//   glyphmesh-bench-movie_art [--width W] [--height H] [--frames N] [--ascii-font POINTS]
//                             [--only ascii|mosaic|reduce]

#include "movie/FrameConvert.h"
#include "movie/MovieArt.h"
#include "render/AsciiArt.h"
#include "render/TextMosaicCommon.h"

#include "BenchUtil.h"
#include "MovieBenchArt.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace gm;
using namespace gm::movie;

namespace {

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A few different frames: the photograph stand-in shifted, so that
// neighbouring frames differ as a moving picture's do.
std::vector<QImage> makeFrames(int w, int h)
{
    const QImage base = gmbench::photograph(w + 64, h);
    std::vector<QImage> frames;
    for (int i = 0; i < 4; ++i)
        frames.push_back(base.copy(i * 16, 0, w, h).convertToFormat(QImage::Format_RGB32));
    return frames;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int w = gmbench::argValue(args, "--width", 1280);
    const int h = gmbench::argValue(args, "--height", 720);
    const int count = gmbench::argValue(args, "--frames", 200);
    const int asciiFont = gmbench::argValue(args, "--ascii-font", 0); // 0: the default size
    const int only = args.indexOf(QStringLiteral("--only"));
    const QString which = only >= 0 && only + 1 < args.size() ? args[only + 1] : QString();

    const std::vector<QImage> frames = makeFrames(w, h);
    std::printf("movie art: %dx%d, %d frames a kind, one thread; load %s\n", w, h, count,
                qPrintable(gmbench::loadAverage()));
    for (MovieArtType type : {MovieArtType::Ascii, MovieArtType::Mosaic}) {
        const bool ascii = type == MovieArtType::Ascii;
        if (!which.isEmpty() && which != (ascii ? QLatin1String("ascii") : QLatin1String("mosaic")))
            continue;
        MovieArtSettings settings = gmbench::movieArtSettings(type);
        if (asciiFont > 0)
            settings.params.setValue(P::FontSizeBar2, asciiFont);
        const MovieFrameRenderer renderer(settings);
        QImage frame = frames[0].copy();
        QString error;
        renderer.render(frame, 0, {}, &error); // fonts, tables
        std::vector<double> times;
        for (int i = 0; i < count; ++i) {
            frame = frames[size_t(i) % frames.size()].copy();
            const double t0 = threadCpuMs();
            if (!renderer.render(frame, i, {}, &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            times.push_back(threadCpuMs() - t0);
        }
        std::sort(times.begin(), times.end());
        double sum = 0;
        for (double t : times)
            sum += t;
        std::printf("  %-20s %6.2f ms a frame (median %.2f, fastest %.2f)\n",
                    ascii ? "ASCII art" : "text mosaic (font 8)", sum / count, times[times.size() / 2],
                    times.front());

        // The art and its 4:2:0 planes: converted at the end, or as rows are reported.
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        std::vector<uint8_t> yuv(size_t(w) * h + 2 * size_t(cw) * ch);
        auto convertRows = [&](const QImage &art, int from, int to) {
            PlanarPicture planes;
            planes.plane[0] = yuv.data() + size_t(from) * w;
            planes.plane[1] = yuv.data() + size_t(w) * h + size_t(from / 2) * cw;
            planes.plane[2] = planes.plane[1] + size_t(cw) * ch;
            planes.stride[0] = w;
            planes.stride[1] = planes.stride[2] = cw;
            rgbToYuv420(art.constScanLine(from), art.bytesPerLine(), w, to - from, planes);
        };
        std::vector<double> both[2]; // 0: after the frame, 1: as rows are reported
        for (int i = 0; i < 2 * count; ++i) {
            frame = frames[size_t(i / 2) % frames.size()].copy();
            const bool asReported = i % 2 == 1;
            int converted = 0;
            const FrameRowsDone rowsDone = [&](int rows) {
                const int to = rows >= h ? h : rows & ~1;
                if (to > converted) {
                    convertRows(frame, converted, to);
                    converted = to;
                }
            };
            const double t0 = threadCpuMs();
            if (!renderer.render(frame, i / 2, {}, &error, asReported ? rowsDone : FrameRowsDone())) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            if (converted < h)
                convertRows(frame, converted, h);
            both[asReported].push_back(threadCpuMs() - t0);
        }
        for (auto &t : both)
            std::sort(t.begin(), t.end());
        std::printf("  %-20s + 4:2:0 after the frame %6.2f ms, as rows are reported %6.2f ms (medians)\n", "",
                    both[0][both[0].size() / 2], both[1][both[1].size() / 2]);
    }

    // The reduction of a frame to the ASCII art's grid alone, by code path.
    if (which.isEmpty() || which == QLatin1String("reduce")) {
        ProjectParameters params = gmbench::movieArtSettings(MovieArtType::Ascii).params;
        if (asciiFont > 0)
            params.setValue(P::FontSizeBar2, asciiFont);
        const QSize grid = asciiSourceNeed(QSize(w, h), params);
        std::printf("  reduction to the %dx%d grid:", grid.width(), grid.height());
        const std::pair<ResamplePath, const char *> paths[] = {
            {ResamplePath::Sse2, "sse2"}, {ResamplePath::Avx2, "avx2"}};
        for (const auto &[path, name] : paths) {
            if (!resamplePathAvailable(path))
                continue;
            double best = 1e9;
            for (int round = 0; round < 5; ++round) {
                const double t0 = threadCpuMs();
                for (int i = 0; i < count / 5; ++i)
                    resampleLanczos3On(path, frames[size_t(i) % frames.size()], grid.width(), grid.height(), 1);
                best = std::min(best, (threadCpuMs() - t0) / std::max(1, count / 5));
            }
            std::printf("  %s %.3f ms", name, best);
        }
        std::printf(" (fastest of five rounds)\n");
    }
    return 0;
}
