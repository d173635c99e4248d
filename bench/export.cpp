// Timing tool for the drawing exports.
//
// Workloads:
// - a 4000 x 3000 text mosaic (a generated 2000 x 1500 sky at size
//   multiplier 2.0, font size 6, line distance 8: about 466,000 placed
//   characters) on a filled background, exported as PDF (1 x 1 and 3 x 3
//   pages), SVG and metafile;
// - the poster: a 2560 x 1600 photograph at the same settings (5120 x 3200,
//   about 420,000 characters, each in its own colour) with the background
//   left transparent, as the command line writes it by default: one-page
//   PDF beside SVG.
// Prints the time of each export (median of the repeats), the time per
// character and the file size.
//
//   glyphmesh-bench-export [--repeat N] [--keep DIR]
//
// --keep writes the files into DIR and leaves them there for looking at.

#include "BenchUtil.h"

#include "core/ProjectParameters.h"
#include "core/Random.h"
#include "output/Exporter.h"
#include "render/TextMosaic.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

using namespace gm;

namespace {

// Processor time of the whole process: on a shared machine it says more
// than the wall clock.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int repeat = std::max(1, gmbench::argValue(args, "--repeat", 3));
    QTemporaryDir temp;
    const int keepAt = int(args.indexOf(QStringLiteral("--keep")));
    const QString dir = keepAt >= 0 && keepAt + 1 < args.size() ? args.at(keepAt + 1) : temp.path();
    QDir().mkpath(dir);

    ProjectParameters p;
    p.setValue(P::SizeBar, 20);
    p.setValue(P::FontSizeBar, 6);
    p.setValue(P::LineDistBar, 8);
    p.font.name = QStringLiteral("Arial");
    p.selectEngine(EngineType::Normal);
    const QStringList text = {QStringLiteral(
        "Every picture tells a story, and every story can be told again in letters: row after row of "
        "running text, each character taking the colour of the patch it covers.")};

    struct Case {
        const char *label;
        const char *format;
        int across, down;
    };
    const auto run = [&](const char *workload, const QImage &picture, bool transparent,
                         std::initializer_list<Case> cases) {
        Random random(7);
        MosaicInput input{picture, text, p};
        const MosaicResult mosaic = renderMosaic(input, random, {});
        if (!mosaic.ok()) {
            std::fprintf(stderr, "render failed: %s\n", qPrintable(mosaic.error));
            return false;
        }
        std::printf("%s: mosaic %dx%d, %d placed characters, background %s, %d repeat(s)\n", workload,
                    mosaic.image.width(), mosaic.image.height(), mosaic.placed.count(),
                    transparent ? "transparent" : "filled", repeat);
        ExportSource source;
        source.placed = &mosaic.placed;
        source.drawing = drawingSettingsFrom(p, ArtMosaic, mosaic.image.size());
        source.drawing.transparent = transparent;
        for (const Case &c : cases) {
            const Exporter *e = ExporterRegistry::instance().find(QString::fromLatin1(c.format));
            source.drawing.pagesAcross = c.across;
            source.drawing.pagesDown = c.down;
            const QString path = dir + QStringLiteral("/%1_%2x%3").arg(QLatin1String(workload)).arg(c.across).arg(c.down)
                                 + e->extension();
            bool ok = true;
            QString error;
            double cpuMs = 0;
            const double ms = gmbench::medianMs(repeat, [&] {
                const double cpu0 = processCpuMs();
                ok = ok && e->write(source, path, &error);
                cpuMs += (processCpuMs() - cpu0) / repeat;
            });
            if (!ok) {
                std::fprintf(stderr, "%s failed: %s\n", c.label, qPrintable(error));
                return false;
            }
            std::printf("  %-9s %8.0f ms  (processor %6.0f ms, %5.2f us/char)  %7.1f MB  %s\n", c.label, ms, cpuMs,
                        cpuMs * 1000.0 / std::max(1, mosaic.placed.count()), QFileInfo(path).size() / 1e6,
                        qPrintable(path));
        }
        return true;
    };
    if (!run("sky", gmbench::skyPicture(2000, 1500), false,
             {{"PDF 1x1", "pdf", 1, 1}, {"PDF 3x3", "pdf", 3, 3}, {"SVG", "svg", 1, 1}, {"metafile", "emf", 1, 1}}))
        return 1;
    // The poster at two densities: the PDF's time per character stays put.
    const QImage photo = gmbench::photograph(2560, 1600);
    p.setValue(P::FontSizeBar, 12);
    p.setValue(P::LineDistBar, 14);
    if (!run("poster-12pt", photo, true, {{"PDF 1x1", "pdf", 1, 1}, {"SVG", "svg", 1, 1}}))
        return 1;
    p.setValue(P::FontSizeBar, 6);
    p.setValue(P::LineDistBar, 8);
    if (!run("poster", photo, true, {{"PDF 1x1", "pdf", 1, 1}, {"SVG", "svg", 1, 1}}))
        return 1;
    return 0;
}
