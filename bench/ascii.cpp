// ASCII art timing: the text and block variants on a generated 4000 x 3000
// picture at font size 8, in cells per second. The terminal-art tools that
// Debian packages (chafa, jp2a, img2txt) are timed on the same picture and
// grid when they are installed, so the figures can be compared.
//
//   glyphmesh-bench-ascii [--width W] [--height H] [--font POINTS] [--runs N]

#include "core/ProjectParameters.h"
#include "core/Random.h"
#include "render/AsciiArt.h"
#include "render/toolkit/GlyphCache.h"
#include "render/toolkit/Resample.h"

#include "BenchUtil.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRadialGradient>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace gm;

namespace {

// Draws the test picture: 60 soft discs over the shared sky. The fixed seed 42 keeps the input the
// same from one start to the next, so that timings at one size can be set side by side.
QImage makePicture(int w, int h)
{
    QImage img = gmbench::skyPicture(w, h);
    QPainter painter(&img);
    Random random(42);
    for (int i = 0; i < 60; ++i) {
        // The radius grows with the width: at 4000 pixels it is 40 plus a draw from below(500).
        const int r = 40 + random.below(w / 8);
        const QPointF c(random.below(w), random.below(h));
        QRadialGradient g(c, r);
        g.setColorAt(0, QColor::fromHsv(random.below(360), 200, 60 + random.below(190)));
        // The gradient ends fully transparent at the same radius as the ellipse, so a disc fades
        // into the sky and leaves no hard rim.
        g.setColorAt(1, Qt::transparent);
        painter.setBrush(g);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(c, r, r);
    }
    return img;
}

// Sorts its own copy, so the caller's order stays. An even count gives the upper of the two middle
// values: of 4 times it takes index 2. An empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs the job and returns the median in milliseconds, or -1 as soon as one run returns false. A
// real time cannot be negative, so report can tell the two apart.
double timeRuns(int runs, const std::function<bool()> &job)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        if (!job())
            return -1;
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(ms);
}

// Prints one result line. The rate is cells over seconds: 12,000 cells in 50 ms give 240,000
// cells/s.
void report(const char *what, double ms, long long cells)
{
    if (ms < 0) {
        std::printf("  %-44s failed\n", what);
        return;
    }
    std::printf("  %-44s %9.1f ms  %12.0f cells/s\n", what, ms, cells / (ms / 1000.0));
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the QGuiApplication, which picks its platform plugin while it is
    // constructed. A value the user has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int width = 4000, height = 3000, font = 8, runs = 3;
    const QStringList args = app.arguments();
    // Reads the arguments as name and value pairs. An unknown name is skipped together with its
    // value, and a last name without a value is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const int v = args[i + 1].toInt();
        if (args[i] == u"--width")
            width = v;
        else if (args[i] == u"--height")
            height = v;
        else if (args[i] == u"--font")
            font = v;
        else if (args[i] == u"--runs")
            runs = std::max(1, v);
    }

    const QImage picture = makePicture(width, height);
    // The directory is deleted when main returns, so both files are there for as long as the tools
    // below read them.
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("bench.png"));
    const QString jpg = dir.filePath(QStringLiteral("bench.jpg"));
    picture.save(png);
    picture.save(jpg, "jpg", 90);

    ProjectParameters params;
    params.font.name = QStringLiteral("Arial");
    params.setValue(P::FontSizeBar2, font);
    const auto canvas = prepareAsciiCanvas(picture.size(), params, nullptr);
    if (!canvas) {
        std::fprintf(stderr, "cannot prepare the canvas\n");
        return 1;
    }
    // This grid also sets the reduction size and the columns and rows given to the other tools, so
    // all of them work at the same resolution.
    const QSize grid = canvas->grid();
    std::printf("ASCII art, %d x %d picture, font %d pt (%s, cell %d x %d): grid %d x %d = %lld cells, "
                "blend kernel %s, median of %d runs\n",
                width, height, font, qPrintable(canvas->face->familyUsed()), canvas->cellWidth,
                canvas->cellHeight, grid.width(), grid.height(),
                static_cast<long long>(grid.width()) * grid.height(), blendKernelName(), runs);

    // Where the time of one text-variant run goes.
    {
        Random random(1);
        // Each phase job boils its result down to the bool that timeRuns expects.
        const double prep = timeRuns(runs, [&] { return prepareAsciiCanvas(picture.size(), params, nullptr).has_value(); });
        const double table = timeRuns(runs, [&] { return BuildGlyphDensityTable(canvas->font).value(94, 2) >= 0; });
        const double reduce = timeRuns(runs, [&] {
            return !ResampleBitmap(picture, grid.width(), grid.height()).isNull();
        });
        // Built once outside the clock, so the table's cost does not count again in the cells
        // phase.
        const GlyphDensityTable densities = BuildGlyphDensityTable(canvas->font);
        const double cells = timeRuns(runs, [&] {
            AsciiCanvas c = *canvas;
            // Copying the canvas struct would share the pixels. The deep copy gives each run an
            // undrawn image; its cost is part of the measured time.
            c.image = canvas->image.copy();
            QStringList text, html;
            PlacedCharacterList placed;
            return renderAsciiText(c, picture, densities, params, random, {}, text, html, &placed, nullptr)
                   == ArtStatus::Done;
        });
        // Printed directly and not through report, so a phase that failed shows as -1.0 ms. The
        // last figure already includes the reduction, so the four must not be added up.
        std::printf("  phases: canvas %.1f ms, density table %.1f ms, reduction to the grid %.1f ms, "
                    "reduction + cells + drawing %.1f ms\n", prep, table, reduce, cells);
    }

    for (bool block : {false, true}) {
        params.setFlag(P::CBBlok, block);
        // The block variant counts two cells for each grid row: a 100 x 40 grid is 4,000 cells as
        // text and 8,000 as blocks.
        const long long cells = static_cast<long long>(grid.width())
                                * (block ? grid.height() * 2 : grid.height());
        Random random(1);
        const double inMemory = timeRuns(runs, [&] {
            return renderAsciiArt(picture, params, random, {}, nullptr).has_value();
        });
        const double fromFile = timeRuns(runs, [&] {
            // Loading inside the job puts the PNG decoding on the clock, which makes this figure
            // the fairer one beside the tools that read a file.
            const QImage decoded(png);
            return renderAsciiArt(decoded, params, random, {}, nullptr).has_value();
        });
        report(block ? "glyphmesh block variant (picture in memory)" : "glyphmesh text variant (picture in memory)",
               inMemory, cells);
        report(block ? "glyphmesh block variant (PNG decoded too)" : "glyphmesh text variant (PNG decoded too)",
               fromFile, cells);
    }

    // The same job for the packaged terminal-art tools: the same picture file
    // and the same grid, output thrown away. Their times include starting the
    // program and decoding the file.
    const QString cols = QString::number(grid.width()), rows = QString::number(grid.height());
    struct Tool {
        const char *label;
        const char *program;
        QStringList args;
    };
    // Every entry gets the grid's columns and rows. Only jp2a reads the JPEG; the others read the
    // PNG.
    const std::vector<Tool> tools = {
        {"chafa (ASCII symbols, full colour)", "chafa",
         {QStringLiteral("--format=symbols"), QStringLiteral("--symbols=ascii"), QStringLiteral("--colors=full"),
          QStringLiteral("--stretch"), QStringLiteral("--size=%1x%2").arg(cols, rows), png}},
        {"chafa (block symbols, full colour)", "chafa",
         {QStringLiteral("--format=symbols"), QStringLiteral("--symbols=block"), QStringLiteral("--colors=full"),
          QStringLiteral("--stretch"), QStringLiteral("--size=%1x%2").arg(cols, rows), png}},
        {"jp2a (colour HTML)", "jp2a",
         {QStringLiteral("--size=%1x%2").arg(cols, rows), QStringLiteral("--colors"), QStringLiteral("--html"), jpg}},
        {"img2txt (ANSI colour)", "img2txt", {QStringLiteral("-W"), cols, QStringLiteral("-H"), rows, png}},
    };
    for (const Tool &tool : tools) {
        const QString exe = QStandardPaths::findExecutable(QString::fromLatin1(tool.program));
        // A tool that is not on the PATH is noted and passed over; it does not make the benchmark
        // fail.
        if (exe.isEmpty()) {
            std::printf("  %-44s not installed\n", tool.label);
            continue;
        }
        const double ms = timeRuns(runs, [&] {
            QProcess p;
            // Without a redirect QProcess would collect the output in memory, and that work would
            // count in the time.
            p.setStandardOutputFile(QProcess::nullDevice());
            p.setStandardErrorFile(QProcess::nullDevice());
            p.start(exe, tool.args);
            // A run may take ten minutes. A timeout, a failed start, a crash or a non-zero exit
            // code all make the job false, which report shows as failed.
            return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        });
        report(tool.label, ms, static_cast<long long>(grid.width()) * grid.height());
    }
    return 0;
}
