// Saving a 5120 x 3200 mosaic-like result as PNG: the program's writer
// (our encoder, both cores) beside the general Qt encoder at its default
// level, with the file sizes.
//
//   glyphmesh-bench-png_write [--repeat 3]
#include "BenchUtil.h"

#include "output/Exporter.h"
#include "output/PngEncoder.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cstdio>

// Draws one test picture, a sky covered with rows of small coloured text, and times three ways of
// turning it into a PNG: writePicture to a file in a temporary folder, QImageWriter into memory,
// and encodePng alone. The medians and sizes then go into two printed comparisons.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int repeat = std::max(1, gmbench::argValue(app.arguments(), "--repeat", 3));
    QImage img = gmbench::skyPicture(5120, 3200).convertToFormat(QImage::Format_ARGB32);
    {
        // The inner block ends the painter before the picture is read by the encoders.
        QPainter p(&img);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(14);
        p.setFont(f);
        for (int y = 14; y < img.height(); y += 14)
            for (int x = 0; x < img.width(); x += 300) {
                // The hue moves with the place and wraps at 360: x = 300, y = 70 gives 370 % 360 =
                // 10.
                p.setPen(QColor::fromHsv((x + y) % 360, 200, 160));
                p.drawText(x, y, QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing"));
            }
    }
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.png"));
    QString error;
    const double oursMs = gmbench::medianMs(repeat, [&] {
        if (!gm::writePicture(img, ours, "png", &error))
            std::printf("write failed: %s\n", qPrintable(error));
    });
    qint64 qtBytes = 0;
    // Converted before the clock starts, so the Qt figure covers encoding three channels into
    // memory and nothing else.
    const QImage rgb = img.convertToFormat(QImage::Format_RGB888);
    const double qtMs = gmbench::medianMs(repeat, [&] {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        QImageWriter w(&b, "png");
        w.write(rgb);
        qtBytes = b.size();
    });
    qint64 encBytes = 0;
    const double encMs = gmbench::medianMs(repeat, [&] { encBytes = gm::encodePng(img, 11811).size(); });
    std::printf("encoders alone: ours %.0f ms (%lld bytes), Qt default %.0f ms: %.1f x faster\n", encMs, encBytes,
                qtMs, qtMs / encMs);
    // The last figure is the extra size in percent: 11 MB against Qt's 10 MB gives 100 * (1.1 - 1)
    // = 10.
    std::printf("5120 x 3200 PNG: writePicture %.0f ms (%lld bytes), Qt default %.0f ms (%lld bytes, no conversion "
                "or file write counted); %.1f x, %.1f %% larger\n",
                oursMs, QFileInfo(ours).size(), qtMs, qtBytes, qtMs / oursMs,
                100.0 * (double(QFileInfo(ours).size()) / double(qtBytes) - 1));
    return 0;
}
