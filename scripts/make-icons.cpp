// Draws the application icon's PNG sizes from its SVG. The build runs it:
//   gm-make-icons ICON.svg OUT_FOLDER NAME SIZE...
// writes OUT_FOLDER/<SIZE>x<SIZE>/apps/NAME.png for every size, the layout of
// the hicolor icon theme.

#include "base/SafeFile.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while the application object is constructed, so this has to
    // come first. Offscreen lets the build run without a display; a platform already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: gm-make-icons ICON.svg OUT_FOLDER NAME SIZE...\n");
        return 2;
    }
    QSvgRenderer svg(args.at(1));
    if (!svg.isValid()) {
        std::fprintf(stderr, "gm-make-icons: %s is not an SVG picture that can be drawn\n", qPrintable(args.at(1)));
        return 1;
    }
    // Sizes are done one by one: with "16 x 32" the 16 pixel icon is already written when "x"
    // stops the run.
    for (const QString &sizeText : args.mid(4)) {
        bool ok = false;
        const int size = sizeText.toInt(&ok);
        // The upper bound limits an image to 4096 x 4096 x 4 bytes, 64 MiB.
        if (!ok || size < 1 || size > 4096) {
            std::fprintf(stderr, "gm-make-icons: %s is not a size in pixels\n", qPrintable(sizeText));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the drawing leaves uncovered parts untouched.
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is converted and saved.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // The drawing is stretched to the square, so an SVG that isn't square comes out
            // distorted.
            svg.render(&p, QRectF(0, 0, size, size));
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // PNG stores colours that are not multiplied by alpha, hence the conversion back.
        if (!image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG")) {
            std::fprintf(stderr, "gm-make-icons: the %d pixel icon cannot be encoded\n", size);
            return 1;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args.at(2)).arg(size);
        QString error;
        if (!QDir().mkpath(folder)
            || !gm::writeFileAtomically(folder + QLatin1Char('/') + args.at(3) + QStringLiteral(".png"), png, &error)) {
            // mkpath() gives no message, so an empty error means the folder could not be made and
            // its name is printed instead.
            std::fprintf(stderr, "gm-make-icons: %s\n", qPrintable(error.isEmpty() ? folder : error));
            return 1;
        }
    }
    return 0;
}
