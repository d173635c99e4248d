// Timing of character drawing: 300,000 characters of 8-32 px, each with its
// own colour, on a 4000 x 3000 premultiplied picture. Compares QPainter's
// drawText per character with the glyph coverage cache (each blend kernel,
// one and two threads), and measures width look-ups.
//
// Usage: glyphmesh-bench-glyph_blit [characters] [runs] [picture width]

#include "render/toolkit/GlyphCache.h"
#include "render/toolkit/RotatedText.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace gm;

namespace {

// One character to draw. The same list feeds every drawing and width test, so their rates can be
// compared directly.
struct Placement {
    int x, y;
    int points;
    char16_t ch;
    QRgb colour;
};

// Calls setup before each run but starts the clock after it, so preparing the picture is not
// counted. runs must be at least 1. An even number of runs gives the upper middle time.
double medianMs(int runs, const std::function<void()> &setup, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        setup();
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Turns the time into a rate: 300,000 characters in 100 ms are 3,000,000 chars/s.
void report(const char *what, double ms, long long chars)
{
    std::printf("%-44s %9.1f ms  %12.0f chars/s\n", what, ms, chars / (ms / 1000.0));
}

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before the QGuiApplication is constructed, which loads the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The arguments go by position. atoi gives 0 for text that is not a number, which the lower
    // bound turns into 1.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // The picture is always 4:3, 4000 x 3000 by default. The minimum of 64 gives a height of 48,
    // so the remainders below never divide by zero.
    const int W = argc > 3 ? std::max(64, std::atoi(argv[3])) : 4000;
    const int H = W * 3 / 4;

    // Points 6..24 are 8..32 px at 96 dpi.
    std::vector<Placement> items;
    items.reserve(size_t(count));
    // A fixed seed gives the same characters, places and colours each time the program is started.
    uint32_t seed = 12345;
    // A linear congruential generator that wraps at 32 bits. Its low bits repeat after short
    // periods, so the lowest 8 are dropped; the 24 left are just enough for a colour.
    auto next = [&] { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
    for (int i = 0; i < count; ++i) {
        Placement p;
        p.points = 6 + int(next() % 19);
        // Places run from -10 to W - 11, so some characters start beyond the left or top edge and
        // the clipping is timed too.
        p.x = int(next() % W) - 10;
        p.y = int(next() % H) - 10;
        // Codes 33 to 126: the printable ASCII characters without the space, which would draw
        // nothing.
        p.ch = char16_t(33 + next() % 94);
        p.colour = 0xFF000000u | (next() & 0xFFFFFF);
        items.push_back(p);
    }

    QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
    auto clear = [&] { image.fill(Qt::white); };

    std::printf("%d characters of 8-32 px on %d x %d, median of %d runs, kernel %s\n\n", count,
                W, H, runs, blendKernelName());

    // Here clearing is the measured work and the setup is empty. The figure must not be taken off
    // the later ones, which clear outside the clock.
    const double fillMs = medianMs(runs, [] {}, clear);
    std::printf("%-44s %9.1f ms\n", "clearing the picture", fillMs);

    // QPainter::drawText, fonts and pens cached per size / colour change.
    {
        // Indexed by point size, so 25 slots are needed to reach 24; 0 to 5 stay unused.
        std::vector<QFont> fonts(25);
        for (int s = 6; s <= 24; ++s)
            fonts[size_t(s)] = canvasFont({QStringLiteral("Arial"), s});
        // Half the runs, but at least one: 5 becomes 2, and the median of two is the slower one.
        const int qpRuns = std::max(1, runs / 2);
        const double ms = medianMs(qpRuns, clear, [&] {
            QPainter p(&image);
            int currentSize = -1;
            for (const Placement &it : items) {
                // Skips setFont when the size repeats. Sizes are random among 19, so it still
                // happens for about 18 of 19 characters.
                if (it.points != currentSize) {
                    p.setFont(fonts[size_t(it.points)]);
                    currentSize = it.points;
                }
                p.setPen(QColor::fromRgba(it.colour));
                p.drawText(it.x, it.y, QString(QChar(it.ch)));
            }
        });
        report("QPainter::drawText per character", ms, count);
    }

    // The glyph cache: faces looked up once per size, masks made on first use.
    std::vector<const GlyphFace *> faces(25);
    for (int s = 6; s <= 24; ++s)
        faces[size_t(s)] = GlyphCache::instance().face({QStringLiteral("Arial"), s});
    {
        // Timed as a single pass, because a repeat would find the masks already made. It also
        // keeps their making out of the drawing figures below.
        const auto t0 = std::chrono::steady_clock::now();
        for (int s = 6; s <= 24; ++s)
            for (char16_t c = 33; c < 127; ++c)
                faces[size_t(s)]->glyph(c);
        const auto t1 = std::chrono::steady_clock::now();
        std::printf("%-44s %9.1f ms  (%d masks)\n", "rasterising the masks once",
                    std::chrono::duration<double, std::milli>(t1 - t0).count(), 19 * 94);
    }

    // Keeps the kernel's name, so that it can be selected again after the loop has switched
    // through the others.
    const std::string chosen = blendKernelName();
    for (const char *kernel : {"scalar", "sse2", "avx2"}) {
        // A kernel that setBlendKernel turns down is left out of the figures.
        if (!setBlendKernel(kernel))
            continue;
        const double direct = medianMs(runs, clear, [&] {
            for (const Placement &it : items)
                drawChar(image, *faces[size_t(it.points)], it.x, it.y, it.ch, it.colour);
        });
        char label[80];
        std::snprintf(label, sizeof label, "cache, %s, drawn one by one", kernel);
        report(label, direct, count);

        // Filled before the clock starts, so the batch figures cover draw alone. One filled batch
        // serves all runs and both thread counts.
        GlyphBatch batch;
        batch.reserve(size_t(count));
        long long maskPixels = 0;
        for (const Placement &it : items) {
            const GlyphFace &f = *faces[size_t(it.points)];
            const GlyphMask &g = f.glyph(it.ch);
            maskPixels += static_cast<long long>(g.width) * g.height;
            // The batch gets the mask's address, so the faces must keep their masks until the last
            // draw. The ascent is added to y here, while drawChar above is given the face and the
            // plain y.
            batch.add(&g, it.x, it.y + f.ascent(), it.colour);
        }
        // The mask area is the same for every kernel, so it is printed once.
        if (std::string(kernel) == "scalar")
            std::printf("%-44s %9.1f M\n", "mask pixels", maskPixels / 1e6);
        for (int threads : {1, 2}) {
            const double ms = medianMs(runs, clear, [&] { batch.draw(image, threads); });
            std::snprintf(label, sizeof label, "cache, %s, batch on %d thread%s", kernel, threads,
                          threads > 1 ? "s" : "");
            report(label, ms, count);
        }
    }
    setBlendKernel(chosen.c_str());

    // Widths: QFontMetricsF per character against the cache's advance table.
    {
        std::vector<QFont> fonts(25);
        for (int s = 6; s <= 24; ++s)
            fonts[size_t(s)] = canvasFont({QStringLiteral("Arial"), s});
        // Collects the widths so that the compiler cannot drop the look-ups as unused work. The
        // test at the end makes the sum count as used.
        double sink = 0;
        const double qfm = medianMs(runs, [] {}, [&] {
            // The metrics object is built anew for each character, and that cost is part of this
            // figure.
            for (const Placement &it : items)
                sink += QFontMetricsF(fonts[size_t(it.points)]).horizontalAdvance(QChar(it.ch));
        });
        report("widths: QFontMetricsF per character", qfm, count);
        const double table = medianMs(runs, [] {}, [&] {
            for (const Placement &it : items)
                sink += faces[size_t(it.points)]->advance(it.ch);
        });
        report("widths: cache advance table", table, count);
        if (sink < 0)
            std::printf("%f\n", sink);
    }
    return 0;
}
