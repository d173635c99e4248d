// Picture preparation timing on a generated 4000 x 3000 picture: colour
// correction, texture blending at zoom 1.5, capturing a density mask with
// fuzziness 4, and mask font-size look-ups, each as the median of N runs.
//
//   glyphmesh-bench-prep [--width W] [--height H] [--runs N]

#include "prep/ColourCorrection.h"
#include "prep/DensityMask.h"
#include "prep/Texture.h"

#include "BenchUtil.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace gm;

using gmbench::medianMs;

// Times four preparation steps in turn on one generated picture and prints each median with its
// throughput. The mask steps form a chain: a line and a fill are drawn on a layer, the layer is
// captured, and the sampler reads the captured mask.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    int w = 4000, h = 3000, runs = 5;
    // Arguments are read in pairs, so a last option without a value is ignored. A value that is no
    // number reads as 0 and is raised to 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray opt = argv[i];
        const int v = QByteArray(argv[i + 1]).toInt();
        if (opt == "--width") w = std::max(1, v);
        else if (opt == "--height") h = std::max(1, v);
        else if (opt == "--runs") runs = std::max(1, v);
    }
    const QImage picture = gmbench::skyPicture(w, h);
    const double mp = w * double(h) / 1e6;

    const double cc = medianMs(runs, [&] {
        // Correction works in place, so each run starts from a fresh copy of the uncorrected
        // picture.
        QImage img = picture;
        applyColourCorrection(img, 40, 30, 10);
    });
    // Megapixels per millisecond times 1000: 12 Mpixel in 60 ms is 200 Mpixel/s.
    std::printf("colour correction   %8.1f ms  %7.1f Mpixel/s\n", cc, mp / cc * 1000);

    const QImage texture = loadTexture(QStringLiteral(":/textures/t_canvas.jpg"), false, nullptr)
                               .value_or(gmbench::skyPicture(512, 512));
    const double tex = medianMs(runs, [&] { (void)applyTexture(picture, texture, 15, 166); });
    std::printf("texture blend       %8.1f ms  %7.1f Mpixel/s\n", tex, mp / tex * 1000);

    QImage layer = newMaskLayer(QSize(w, h));
    drawMaskLine(layer, QPoint(0, 0), QPoint(w, h), 25, MaskTool::Pen);
    bucketFillMask(layer, QPoint(w - 1, 0));
    QImage captured;
    const double cap = medianMs(runs, [&] { captured = captureMask(layer, 4); });
    std::printf("capture, fuzzy 4    %8.1f ms  %7.1f Mpixel/s\n", cap, mp / cap * 1000);

    const MaskSampler sampler(captured, QSize(w, h), 3);
    long long sum = 0;
    const int lookups = 1000000;
    const double look = medianMs(runs, [&] {
        // The factors scatter the look-ups over the picture: at 4000 x 3000, i = 1 reads (3919,
        // 2729). The products pass the range of int, hence LL.
        for (int i = 0; i < lookups; ++i)
            sum += sampler.fontSize(int((i * 7919LL) % w), int((i * 104729LL) % h), 16);
    });
    // Printing a digit of the sum keeps the look-ups from being optimised away.
    std::printf("mask font sizes     %8.1f ms  %7.1f M look-ups/s  (%lld)\n", look,
                lookups / look / 1000, sum % 10);
    return 0;
}
