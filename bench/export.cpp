// Timing tool for the drawing exports.
//
// Workload: a 4000 x 3000 text mosaic (a generated 2000 x 1500 picture at
// size multiplier 2.0, font size 6, line distance 8: about 466,000 placed
// characters), exported as PDF (1 x 1 and 3 x 3 pages), SVG and metafile.
// Prints the time of each export (median of the repeats) and the file size.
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

using namespace gm;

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
    const QImage picture = gmbench::skyPicture(2000, 1500);
    Random random(7);
    MosaicInput input{picture, text, p};
    const MosaicResult mosaic = renderMosaic(input, random, {});
    if (!mosaic.ok()) {
        std::fprintf(stderr, "render failed: %s\n", qPrintable(mosaic.error));
        return 1;
    }
    std::printf("export bench: mosaic %dx%d, %d placed characters, %d repeat(s)\n", mosaic.image.width(),
                mosaic.image.height(), mosaic.placed.count(), repeat);

    ExportSource source;
    source.placed = &mosaic.placed;
    source.drawing = drawingSettingsFrom(p, DrawingArt::Mosaic, mosaic.image.size());
    source.drawing.transparent = false;

    struct Case {
        const char *label;
        const char *format;
        int across, down;
    } cases[] = {
        {"PDF 1x1", "pdf", 1, 1}, {"PDF 3x3", "pdf", 3, 3}, {"SVG", "svg", 1, 1}, {"metafile", "emf", 1, 1},
    };
    for (const Case &c : cases) {
        const Exporter *e = ExporterRegistry::instance().find(QString::fromLatin1(c.format));
        source.drawing.pagesAcross = c.across;
        source.drawing.pagesDown = c.down;
        const QString path = dir + QStringLiteral("/export_%1x%2").arg(c.across).arg(c.down) + e->extension();
        bool ok = true;
        QString error;
        const double ms = gmbench::medianMs(repeat, [&] { ok = ok && e->write(source, path, &error); });
        if (!ok) {
            std::fprintf(stderr, "%s failed: %s\n", c.label, qPrintable(error));
            return 1;
        }
        std::printf("  %-9s %8.0f ms  %7.1f MB  %s\n", c.label, ms, QFileInfo(path).size() / 1e6, qPrintable(path));
    }
    return 0;
}
