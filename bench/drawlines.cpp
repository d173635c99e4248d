// Draw lines: painting a stroke file onto the canvas, as paintStrokes does
// (long segments in pieces, each over its own band), beside the painter
// drawing every segment whole, on the same strokes in one run. Random
// points make long slanted segments, the painter's costly case; a
// handwriting-like stroke makes short ones. Medians of N runs.
//
//   glyphmesh-bench-drawlines [--width W] [--height H] [--points N] [--runs N]

#include "render/DrawLines.h"

#include "BenchUtil.h"

#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace gm;

using gmbench::medianMs;

namespace {

void paintWhole(QImage &layer, const std::vector<Stroke> &strokes, int pen)
{
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Qt::black, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const Stroke &s : strokes)
        for (size_t i = 1; i < s.points.size(); ++i)
            p.drawLine(s.points[i - 1], s.points[i]);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    int w = 4000, h = 3000, points = 2000, runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray opt = argv[i];
        const int v = QByteArray(argv[i + 1]).toInt();
        if (opt == "--width") w = std::max(16, v);
        else if (opt == "--height") h = std::max(16, v);
        else if (opt == "--points") points = std::max(2, v);
        else if (opt == "--runs") runs = std::max(1, v);
    }
    const int pen = 9;
    Random random(5);
    std::vector<Stroke> far(1), near(1);
    for (int i = 0; i < points; ++i)
        far[0].points.push_back(QPointF(random.below(w), random.below(h)));
    for (int i = 0; i < points; ++i) {
        const double t = i * 0.05;
        near[0].points.push_back(QPointF(w / 2 + std::cos(t) * (w / 3) * std::sin(t * 0.37),
                                         h / 2 + std::sin(t * 1.3) * (h / 3)));
    }
    std::printf("canvas %d x %d, pen %d, %d points a stroke\n", w, h, pen, points);
    for (const auto &[name, strokes] : {std::pair{"random points", &far}, std::pair{"handwriting", &near}}) {
        QImage layer = blankDrawLayer(QSize(w, h));
        const double pieces = medianMs(runs, [&] { paintStrokes(layer, *strokes, pen); });
        const double whole = medianMs(runs, [&] { paintWhole(layer, *strokes, pen); });
        std::printf("%-14s in pieces %9.1f ms   whole %9.1f ms   whole / pieces %6.2f\n", name, pieces, whole,
                    whole / pieces);
    }
    return 0;
}
