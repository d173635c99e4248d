// Source loading timing: reading a generated photo-sized picture (JPEG and
// PNG with alpha) and cleaning a generated web page of the largest accepted
// size, each as the median of N runs.
//
//   glyphmesh-bench-sources [--width W] [--height H] [--runs N]

#include "core/SourcePicture.h"
#include "core/WebText.h"

#include "BenchUtil.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace gm;
using gmbench::argValue;
using gmbench::medianMs;

// Generates its own inputs, then times the loaders on them. One gradient picture with varying
// alpha is saved as JPEG and PNG for the file loads and also handed over directly from memory. One
// repeated snippet of markup becomes a long web page, cleaned once as a single line and once
// broken into many.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int w = std::max(1, argValue(args, "--width", 6000));
    const int h = std::max(1, argValue(args, "--height", 4000));
    const int runs = std::max(1, argValue(args, "--runs", 5));

    QTemporaryDir dir;
    QImage img(w, h, QImage::Format_ARGB32);
    {
        QPainter p(&img);
        QLinearGradient g(0, 0, w, h);
        g.setColorAt(0, QColor(20, 30, 90, 255));
        g.setColorAt(0.5, QColor(240, 200, 120, 128));
        g.setColorAt(1, QColor(250, 250, 250, 0));
        // A new QImage holds undefined pixels. Source mode overwrites them, alpha included, where
        // the default mode would blend the half-transparent gradient with them.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(img.rect(), g);
    }
    const QString jpg = dir.filePath(QStringLiteral("photo.jpg"));
    const QString png = dir.filePath(QStringLiteral("alpha.png"));
    // JPEG stores no alpha, so the picture is made opaque first; the PNG below keeps it.
    img.convertToFormat(QImage::Format_RGB32).save(jpg, "jpg", 90);
    img.save(png, "png");

    QString err;
    std::printf("picture %d x %d, median of %d runs\n", w, h, runs);
    std::printf("  load JPEG (opaque)   %8.1f ms\n", medianMs(runs, [&] { loadSourcePicture(jpg, &err); }));
    std::printf("  load PNG (alpha)     %8.1f ms\n", medianMs(runs, [&] { loadSourcePicture(png, &err); }));
    std::printf("  split in memory      %8.1f ms\n", medianMs(runs, [&] { sourcePictureFromImage(img, &err); }));

    const QString unit = QStringLiteral("<div class=\"x\"><a href=\"http://example.com/p?id=42\">Some words, "
                                        "a link & more; 1 2 3 (test)</a></div>");
    QString page;
    // Whole units are added until the page has at least 8,388,608 characters, so no tag is cut in
    // half.
    while (page.size() < 8 * 1024 * 1024)
        page += unit;
    QString lines = page;
    // The unit has one closing div and no line break, so this gives one line per unit with the
    // same markup.
    lines.replace(QLatin1String("</div>"), QLatin1String("</div>\n"));
    std::printf("web page of %lld characters\n", static_cast<long long>(page.size()));
    std::printf("  clean as one line    %8.1f ms\n", medianMs(runs, [&] { cleanWebPage(page); }));
    std::printf("  clean as many lines  %8.1f ms\n", medianMs(runs, [&] { cleanWebPage(lines); }));
    return 0;
}
