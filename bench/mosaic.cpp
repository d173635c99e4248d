// Timing tool for the text mosaic.
//
// Workload: a generated 2000 x 1500 picture at size multiplier 2.0 (a 4000 x
// 3000 result), font size 8, line distance 10. Times every match engine and
// engine type with high quality on and off, then compares the whole row
// mosaic ("Luminance", Normal, high quality) with only blitting its placed
// characters from the glyph cache and with drawing them one by one with
// QPainter::drawText, and times the spiral layout.
//
//   glyphmesh-bench-mosaic [--quick] [--repeat N] [--png FILE] [--threads N]
//
// --quick uses a 1000 x 750 picture; --png writes the main result; --main-only
// times only the row mosaic (for profiling).

#include "core/ProjectParameters.h"
#include "render/CircularMosaic.h"
#include "render/toolkit/GlyphCache.h"
#include "render/toolkit/Recycle.h"
#include "render/toolkit/Resample.h"
#include "render/TextMosaic.h"
#include "render/TextMosaicCommon.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <sys/resource.h>
#include <ctime>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using namespace gm;
using Clock = std::chrono::steady_clock;

namespace {

// The clock adds up the time of all threads, so the difference of two readings can exceed the wall
// time: two threads busy for 100 ms count as about 200 ms.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Best wall time of the repeats, and the best processor time (all threads)
// of the repeats: the machine is shared, so both are shown.
struct Measure {
    // The huge start value lets the first add() replace it. Without any add() it would stay, which
    // is why the callers keep their repeats at 1 or more.
    double wall = 1e300;
    double cpu = 1e300;
    // The two minima are taken apart and may come from different repeats: (100, 180) followed by
    // (110, 170) leaves wall 100 and cpu 170.
    void add(double w, double c)
    {
        wall = std::min(wall, w);
        cpu = std::min(cpu, c);
    }
};

// A high-water mark for the whole life of the process: it never falls when memory is freed, so the
// moment of the call decides which work it covers.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

// A picture with the features of a photograph: a soft background gradient,
// a lit face-like oval with darker eyes and mouth, hair, and fine texture.
QImage makePicture(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    // Everything is placed in fractions of the size, so the quick picture has the same layout. At
    // 2000 x 1500 the oval has its centre at (1000, 720) and half-axes of 400 and 495.
    const double cx = w * 0.5, cy = h * 0.48;
    const double rx = w * 0.2, ry = h * 0.33;
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double fx = double(x) / w, fy = double(y) / h;
            double r = 40 + 120 * fx, g = 70 + 90 * fy, b = 150 - 60 * fx * fy;
            const double dx = (x - cx) / rx, dy = (y - cy) / ry;
            // The squared distance in units of the oval's half-axes: 0 at the centre, 1 on the
            // edge, so no square root is needed.
            const double d = dx * dx + dy * dy;
            if (d < 1) {
                // Brightest left of the centre, falling off to the right: 1.0 at the centre, about
                // 0.95 at the left edge and 0.55 at the right one.
                const double light = 0.75 + 0.25 * (1 - d) - 0.2 * dx;
                r = 225 * light;
                g = 180 * light;
                b = 150 * light;
                // True inside a small ellipse around (ex, ey); at 2000 x 1500 its half-axes are 72
                // and about 40 pixels.
                auto eye = [&](double ex, double ey) {
                    const double ux = (x - ex) / (rx * 0.18), uy = (y - ey) / (ry * 0.08);
                    return ux * ux + uy * uy < 1;
                };
                if (eye(cx - rx * 0.4, cy - ry * 0.2) || eye(cx + rx * 0.4, cy - ry * 0.2)) {
                    r = 40;
                    g = 30;
                    b = 30;
                }
                // The mouth is a flat ellipse in the lower half of the oval, tested the same way
                // as the eyes.
                const double mx = (x - cx) / (rx * 0.45), my = (y - (cy + ry * 0.45)) / (ry * 0.06);
                if (mx * mx + my * my < 1) {
                    r = 150;
                    g = 40;
                    b = 50;
                }
            } else if (d < 1.5 && y < cy) {
                // The band just outside the oval, out to about 1.22 times its half-axes (the root
                // of 1.5), and above its centre line only.
                r = 70;
                g = 45;
                b = 25; // hair
            }
            // The texture is computed from x and y instead of drawn at random, so every run times
            // the same pixels. One value goes to all three channels and changes the brightness by
            // at most 12.
            const double grain = 12 * std::sin(x * 0.37) * std::cos(y * 0.23);
            auto c = [&](double v) { return std::clamp(int(v + grain), 0, 255); };
            row[x] = qRgb(c(r), c(g), c(b));
        }
    }
    return img;
}

const QStringList &benchText()
{
    static const QStringList text = {
        QStringLiteral("Every picture tells a story, and every story can be told again in "
                       "letters: row after row of running text, each character taking the "
                       "colour of the patch it covers."),
        QStringLiteral("Small characters where the picture is light, large ones where it is "
                       "dark, until the words themselves become the portrait."),
    };
    return text;
}

struct Timing {
    double ms = 0;  // wall
    double cpu = 0; // processor time of all threads
    int chars = 0;
};

// Renders the same input `repeat` times and returns the best times with the character count of the
// last run. The clocks enclose renderMosaic alone, not the building of the input or the freeing of
// the result. A failed render ends the program with code 1, so callers need no check.
Timing timeRender(const QImage &picture, const ProjectParameters &p, bool hq, int threads,
                  int repeat, MosaicResult *keep = nullptr)
{
    Measure best;
    int chars = 0;
    for (int i = 0; i < repeat; ++i) {
        MosaicInput in{picture, benchText(), p};
        in.highQuality = hq;
        in.threads = threads;
        // Seeded anew for each repeat, so that all repeats start from the same random sequence and
        // do comparable work.
        Random random(2026);
        const double c0 = cpuMs();
        const auto t0 = Clock::now();
        MosaicResult r = renderMosaic(in, random, {});
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const double cpu = cpuMs() - c0;
        if (!r.ok()) {
            std::fprintf(stderr, "render failed: %s\n", qPrintable(r.error));
            std::exit(1);
        }
        best.add(ms, cpu);
        // Read before the result is moved into *keep below, which may leave r without its
        // characters.
        chars = r.placed.count();
        if (keep && i == repeat - 1)
            *keep = std::move(r);
    }
    return {best.wall, best.cpu, chars};
}

// Times all that f does, including the freeing of its own locals, unlike timeRender. Anything f
// should hand back has to go through its captures.
template <typename F>
Measure bestOf(int repeat, F &&f)
{
    Measure best;
    for (int i = 0; i < repeat; ++i) {
        const double c0 = cpuMs();
        const auto t0 = Clock::now();
        f();
        best.add(std::chrono::duration<double, std::milli>(Clock::now() - t0).count(),
                 cpuMs() - c0);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the QGuiApplication, which picks its platform plugin when constructed. It
    // replaces any value already set, so the tool needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    bool quick = false;
    bool mainOnly = false;
    int repeat = 3;
    int threads = 2;
    QString png;
    // An option that takes a value also steps i past it. If the value is missing, the test fails
    // and the argument ends in the usage message. Text that is no number becomes 0 through atoi
    // and is raised to 1.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--quick"))
            quick = true;
        else if (!std::strcmp(argv[i], "--main-only"))
            mainOnly = true;
        else if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            threads = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--png") && i + 1 < argc)
            png = QString::fromLocal8Bit(argv[++i]);
        else {
            std::fprintf(stderr,
                         "usage: %s [--quick] [--main-only] [--repeat N] [--threads N] "
                         "[--png FILE]\n",
                         argv[0]);
            return 2;
        }
    }

    const QImage picture = quick ? makePicture(1000, 750) : makePicture(2000, 1500);
    ProjectParameters p;
    p.setValue(P::SizeBar, 20);
    p.setValue(P::FontSizeBar, 8);
    p.setValue(P::LineDistBar, 10);
    p.font.name = QStringLiteral("Arial");
    p.selectEngine(EngineType::Normal);
    // 0 is the Luminance engine; the numbers follow the order of the engines array further down.
    p.setValue(P::MatchBox, 0);

    std::printf("text mosaic bench: picture %dx%d, size 2.0, font 8, line distance 10, "
                "%d thread(s), blend kernel %s\n",
                picture.width(), picture.height(), threads, blendKernelName());

    // Warm the glyph cache so that no run pays for rasterising.
    timeRender(picture, p, true, threads, 1);
    timeRender(picture, p, false, threads, 1);

    // Once in fresh memory, as the first render of a session meets it (the
    // later ones reuse the working pictures and vectors of earlier ones).
    releaseRecycledMemory();
    // One repeat only, since a second one would already find recycled memory and no longer be a
    // first render.
    const Timing cold = timeRender(picture, p, true, threads, 1);

    // The main workload first, so that the peak memory is its own.
    MosaicResult main;
    // main keeps the result of the last repeat. Its size and placed characters feed the
    // resampling, blitting and drawText comparisons below.
    const Timing whole = timeRender(picture, p, true, threads, repeat, &main);
    const double resultMb = main.image.sizeInBytes() / (1024.0 * 1024.0);
    // Taken before the comparison canvases and the engine table are made, as they could raise the
    // peak for good.
    const double peakMain = peakMegabytes();
    std::printf("\nrow mosaic, Luminance, Normal, HQ on: %.1f ms wall (%.1f ms cpu), %d chars, "
                "%.0f chars/s\n",
                whole.ms, whole.cpu, whole.chars, whole.chars / (whole.ms / 1000));
    std::printf("  in fresh memory (first render of a session): %.1f ms wall (%.1f ms cpu)\n",
                cold.ms, cold.cpu);
    // The limit is printed for the reader and not enforced. A 4000 x 3000 result of 4 bytes a
    // pixel is about 46 MB, which gives a limit of about 287 MB.
    std::printf("peak memory %.0f MB (result %.0f MB; limit 3 x result + 150 = %.0f MB)\n",
                peakMain, resultMb, 3 * resultMb + 150);

    if (mainOnly)
        return 0;

    const Measure resample = bestOf(repeat, [&] {
        QImage s = resampleLanczos3(picture, main.image.width(), main.image.height(),
                                            threads);
    });
    std::printf("  (resampling the whole picture to the result size alone: %.1f ms wall, %.1f ms "
                "cpu)\n",
                resample.wall, resample.cpu);

    // The same characters blitted from the glyph cache (batch built first,
    // timed: background fill and drawing).
    const PlacedCharacterList &placed = main.placed;
    // Collected outside the timed part, so that the blit figure holds no face or glyph lookups.
    GlyphBatch batch;
    batch.reserve(size_t(placed.count()));
    {
        QHash<int, const GlyphFace *> faces;
        // Placed characters are numbered from 1, so the loop includes count() itself.
        for (int n = 1; n <= placed.count(); ++n) {
            const int size = placed.size(n);
            // A reference into the hash: a new size gets a null entry, which the lookup below
            // fills for all later characters of that size. The size alone serves as key, which
            // relies on the mosaic using a single font.
            const GlyphFace *&face = faces[size];
            if (!face)
                face = GlyphCache::instance().face(FontKey{placed.font(n), size},
                                                   GlyphQuality::Supersampled2x);
            const QString t = placed.text(n);
            const int c = placed.color(n);
            // The placed y is the top of the character, so the ascent is added to reach the
            // baseline. Colours carry red in the lowest byte: 0x3264C8 is red 200, green 100, blue
            // 50.
            batch.add(&face->glyph(t.at(0).unicode()), placed.x(n), placed.y(n) + face->ascent(),
                      qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        }
    }
    QImage canvas(main.image.size(), QImage::Format_ARGB32);
    const Measure blit = bestOf(repeat, [&] {
        // Wiped in each repeat, so that every blit starts from the same white ground and not from
        // the characters of the one before.
        canvas.fill(0xFFFFFFFFu);
        batch.draw(canvas, threads);
    });

    // The same characters drawn one by one with QPainter (fonts, pens and
    // one-character strings made beforehand).
    QImage painted(main.image.size(), QImage::Format_ARGB32_Premultiplied);
    QHash<int, QFont> qfonts;
    QHash<int, int> ascents;
    // One slot for each possible UTF-16 code unit, so a character can index it directly without a
    // range check.
    std::vector<QString> charText(65536);
    for (int n = 1; n <= placed.count(); ++n) {
        const int size = placed.size(n);
        if (!qfonts.contains(size)) {
            QFont f(placed.font(n));
            f.setPixelSize(pointsToPixels(size));
            qfonts.insert(size, f);
            ascents.insert(size, QFontMetrics(f).ascent());
        }
        const char16_t u = placed.text(n).at(0).unicode();
        if (charText[u].isEmpty())
            charText[u] = QString(QChar(u));
    }
    // At most two repeats, even if more are asked for. The painter is local to the job, so its
    // setup and its finishing are part of the time.
    const Measure drawText = bestOf(std::min(repeat, 2), [&] {
        painted.fill(0xFFFFFFFFu);
        QPainter painter(&painted);
        // -1 means nothing set yet. Font and pen are then changed only when the value differs from
        // the previous character's, which spares the painter needless state changes in this
        // comparison.
        int lastSize = -1;
        int lastColour = -1;
        for (int n = 1; n <= placed.count(); ++n) {
            const int size = placed.size(n);
            if (size != lastSize) {
                painter.setFont(qfonts[size]);
                lastSize = size;
            }
            const int c = placed.color(n);
            if (c != lastColour) {
                painter.setPen(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
                lastColour = c;
            }
            painter.drawText(QPoint(placed.x(n), placed.y(n) + ascents[size]),
                             charText[placed.text(n).at(0).unicode()]);
        }
    });

    // With 300 ms for the whole mosaic and 120 ms for the blit the ratio is 2.50, within the
    // target. The targets are shown, not checked.
    std::printf("  blitting the same %d chars from the glyph cache (fill + draw): %.1f ms wall "
                "(%.1f cpu)\n    whole / blit = %.2f wall, %.2f cpu (target <= 3)\n",
                placed.count(), blit.wall, blit.cpu, whole.ms / blit.wall, whole.cpu / blit.cpu);
    std::printf("  QPainter::drawText one by one: %.1f ms wall (%.1f cpu)\n    drawText / whole = "
                "%.2f wall, %.2f cpu (target >= 5)\n",
                drawText.wall, drawText.cpu, drawText.wall / whole.ms, drawText.cpu / whole.cpu);

    // Must stay ahead of the reset of main below. A failed save is reported, but the timing goes
    // on.
    if (!png.isEmpty()) {
        if (main.image.save(png))
            std::printf("  written %s\n", qPrintable(png));
        else
            std::fprintf(stderr, "cannot write %s\n", qPrintable(png));
    }
    // Gives back the big result before the table. `placed` refers into main, so the old characters
    // can't be read through it after this.
    main = MosaicResult();

    // Every engine and engine type, high quality on and off.
    const char *engines[] = {"Luminance", "Dynamic", "Fixed", "Density mask"};
    const struct {
        EngineType type;
        const char *name;
    } types[] = {{EngineType::Normal, "Normal"}, {EngineType::Emboss, "Emboss"},
                 {EngineType::Blend, "Blend"}};
    QImage mask(picture.size(), QImage::Format_RGB32);
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            // A ramp from black at the left to nearly white at the right: in a 2000 wide mask
            // column 1000 gives 127 and the last one 254.
            const int g = std::clamp(int(255.0 * x / mask.width()), 0, 255);
            mask.setPixel(x, y, qRgb(g, g, g));
        }
    std::printf("\n%-13s %-7s %-3s %10s %9s %9s %12s\n", "engine", "type", "HQ", "wall ms",
                "cpu ms", "chars", "chars/s");
    for (int e = 0; e < 4; ++e) {
        for (const auto &t : types) {
            for (bool hq : {true, false}) {
                ProjectParameters q = p;
                // A fresh copy for each row, so that no setting carries over into the next one.
                q.setValue(P::MatchBox, e);
                q.selectEngine(t.type);
                MosaicInput in{picture, benchText(), q};
                in.highQuality = hq;
                in.threads = threads;
                // Handed to every engine, not just the density mask one, so all rows get the same
                // input. Only the address is stored, so mask has to outlive the renders.
                in.densityMask = &mask;
                int chars = 0;
                // One repeat fewer than the main workload, but at least one, as there are 24 rows
                // to time.
                const Measure m = bestOf(std::max(1, repeat - 1), [&] {
                    Random random(7);
                    const MosaicResult r = renderTextMosaic(in, random, {});
                    chars = r.placed.count();
                });
                std::printf("%-13s %-7s %-3s %10.1f %9.1f %9d %12.0f\n", engines[e], t.name,
                            hq ? "on" : "off", m.wall, m.cpu, chars, chars / (m.wall / 1000));
            }
        }
    }

    // The spiral.
    std::printf("\nspiral layout:\n");
    // These runs go through timeRender and so through renderMosaic, with the flag set in the
    // parameters asking for the spiral.
    for (bool hq : {true, false}) {
        for (bool upright : {false, true}) {
            ProjectParameters q = p;
            q.setFlag(P::CBCirc, true);
            q.setFlag(P::CBCircRot, upright);
            const Timing t = timeRender(picture, q, hq, threads, std::max(1, repeat - 1));
            // The target is meant per processor second, which doesn't reward extra threads:
            // 200,000 characters in 800 ms of processor time make 250,000.
            std::printf("  HQ %-3s %-8s %8.1f ms wall %8.1f ms cpu %8d chars %9.0f chars/s wall, "
                        "%9.0f per cpu second (target >= 200000)\n",
                        hq ? "on" : "off", upright ? "upright" : "turned", t.ms, t.cpu, t.chars,
                        t.chars / (t.ms / 1000), t.chars / (t.cpu / 1000));
        }
    }
    std::printf("\npeak memory at the end: %.0f MB\n", peakMegabytes());
    return 0;
}
