// Timing tool for live previews: the time from a changed setting to a
// finished preview, for a view of 1600 x 1000 pixels showing the whole result
// of a 2560 x 1600 photograph at the fit-to-window zoom, as the window asks
// for it (a request to the preview thread, the preview delivered back on the
// asking thread). Each run changes the art's font size, so no run repeats
// the one before it.
//
//   glyphmesh-bench-preview [--picture FILE] [--runs N] [--view W H] [--only ROW]
//
// Prints the picture, the view, the load average before and after, then one
// line per art type: `ROW median_ms=... p95_ms=...` (the text mosaic in rows
// and along the spiral, ASCII art, word art, and the automatic run of crazy
// characters on a new drawing layer).

#include "BenchUtil.h"

#include "preview/PreviewWorker.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace gm;

namespace {

QStringList mosaicText()
{
    return {QStringLiteral("The quick brown fox jumps over the lazy dog while the evening light fades"),
            QStringLiteral("Every picture tells a story and every story is written in characters")};
}

QStringList wordList()
{
    static const char *stems[] = {"light", "river", "stone", "cloud", "ember", "field", "shadow", "glass",
                                  "harbour", "meadow", "thunder", "willow", "lantern", "orbit", "quiet"};
    QStringList lines;
    for (int i = 0; i < 150; ++i)
        lines.append(QString::fromLatin1(stems[i % 15]) + QString(i % 4, QLatin1Char('s')));
    return lines;
}

struct Row {
    const char *name;
    ArtCode art;
    bool circular;
    P fontSize;
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = std::max(1, gmbench::argValue(args, "--runs", 30));
    QSize view(1600, 1000);
    if (const int vi = args.indexOf(QStringLiteral("--view")); vi >= 0 && vi + 2 < args.size())
        view = QSize(args[vi + 1].toInt(), args[vi + 2].toInt());

    QImage picture;
    QString pictureName = QStringLiteral("generated photograph");
    if (const int pi = args.indexOf(QStringLiteral("--picture")); pi >= 0 && pi + 1 < args.size()) {
        QImageReader reader(args[pi + 1]);
        reader.setAutoTransform(true);
        picture = reader.read();
        if (picture.isNull()) {
            std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(args[pi + 1]),
                         qPrintable(reader.errorString()));
            return 1;
        }
        pictureName = QFileInfo(args[pi + 1]).fileName();
    } else {
        picture = gmbench::photograph(2560, 1600);
    }
    picture = picture.convertToFormat(QImage::Format_ARGB32);

    std::printf("picture %s: %d x %d; view %d x %d; %d runs a row after 2 warm-up runs\n",
                qPrintable(pictureName), picture.width(), picture.height(), view.width(), view.height(), runs);
    std::printf("load average before: %s\n", qPrintable(gmbench::loadAverage()));

    const Row rows[] = {
        {"mosaic_linear", ArtMosaic, false, P::FontSizeBar},
        {"mosaic_circular", ArtMosaic, true, P::FontSizeBar},
        {"ascii", ArtASCII, false, P::FontSizeBar2},
        {"word_art", ArtWord, false, P::FontSizeBar3},
        {"crazy_auto", ArtCrazy, false, P::FontSizeBar4},
    };

    const int oi = args.indexOf(QStringLiteral("--only"));
    const QString only = oi >= 0 && oi + 1 < args.size() ? args[oi + 1] : QString();
    PreviewWorker worker;
    for (const Row &row : rows) {
        if (!only.isEmpty() && only != QLatin1String(row.name))
            continue;
        PreviewRequest request;
        request.art = row.art;
        request.picture = picture;
        request.text = row.art == ArtWord ? wordList() : mosaicText();
        request.params.setFlag(P::CBCirc, row.circular);
        const int baseSize = request.params.value(row.fontSize);
        // The fit-to-window zoom of the result in the view.
        const QSize result = previewResultSize(request);
        request.zoom = 0.95 * std::min(double(view.width()) / result.width(), double(view.height()) / result.height());

        std::vector<double> times;
        bool failed = false;
        for (int i = 0; i < runs + 2 && !failed; ++i) {
            // The setting moves as under a dragged slider.
            request.params.setValue(row.fontSize, baseSize + (i % 5) - 2);
            request.seed = uint64_t(i) + 1;
            QEventLoop loop;
            Preview got;
            auto connection = QObject::connect(&worker, &PreviewWorker::ready, &loop,
                                               [&](quint64, const Preview &p) {
                                                   got = p;
                                                   loop.quit();
                                               });
            QElapsedTimer t;
            t.start();
            worker.request(request);
            loop.exec();
            const double ms = t.nsecsElapsed() / 1e6;
            QObject::disconnect(connection);
            if (!got.ok()) {
                std::printf("%s failed: %s\n", row.name, qPrintable(got.error));
                failed = true;
            } else if (i >= 2) {
                times.push_back(ms);
            }
        }
        if (failed)
            continue;
        std::printf("%s median_ms=%.1f p95_ms=%.1f\n", row.name, gmbench::percentile(times, 0.5), gmbench::percentile(times, 0.95));
        std::fflush(stdout);
    }
    std::printf("load average after: %s\n", qPrintable(gmbench::loadAverage()));
    return 0;
}
