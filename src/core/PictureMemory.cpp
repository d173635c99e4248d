#include "core/PictureMemory.h"

#include "lang/LanguageTable.h"

#include <QColorSpace>

#include <algorithm>
#include <cstring>

namespace gm {

namespace {

// Qt converts a picture of fewer pixels than this on the calling thread.
constexpr qint64 kBandPixels = 2 * 65536 - 1;

QImage failed(QString *errorMessage, const QString &why)
{
    if (errorMessage)
        *errorMessage = why;
    return QImage();
}

QString noMemory(QSize size)
{
    return langMessage(136).arg(size.width()).arg(size.height());
}

} // namespace

QImage allocateImage(QSize size, QImage::Format format, QString *errorMessage, PictureKind kind)
{
    const long long w = size.width(), h = size.height();
    if (w <= 0 || h <= 0)
        return failed(errorMessage, langMessage(274).arg(w).arg(h));
    const PictureLimit &limit = pictureLimit(kind);
    if (!pictureFits(size, kind)) {
        if (limit.side == INT_MAX)
            return failed(errorMessage, langMessage(359)
                                            .arg(w)
                                            .arg(h)
                                            .arg(limit.pixels / 1000000));
        return failed(errorMessage, langMessage(275)
                                        .arg(w)
                                        .arg(h)
                                        .arg(limit.pixels / 1000000)
                                        .arg(limit.side));
    }
    QImage image(size, format);
    if (image.isNull())
        return failed(errorMessage, noMemory(size));
    return image;
}

QImage convertImage(const QImage &image, QImage::Format format, QString *errorMessage)
{
    if (image.isNull() || image.format() == format)
        return image;
    const int w = image.width(), h = image.height();
    QImage out(w, h, format);
    if (out.isNull())
        return failed(errorMessage, noMemory(image.size()));
    const QList<QRgb> colours = image.colorTable();
    const int bandRows = int(std::max<qint64>(1, kBandPixels / w));
    for (int y0 = 0; y0 < h; y0 += bandRows) {
        const int rows = std::min(bandRows, h - y0);
        QImage band(image.constScanLine(y0), w, rows, image.bytesPerLine(), image.format());
        if (!colours.isEmpty())
            band.setColorTable(colours);
        const QImage converted = band.convertToFormat(format);
        if (converted.isNull())
            return failed(errorMessage, noMemory(image.size()));
        const size_t rowBytes = size_t(std::min(converted.bytesPerLine(), out.bytesPerLine()));
        for (int r = 0; r < rows; ++r)
            std::memcpy(out.scanLine(y0 + r), converted.constScanLine(r), rowBytes);
    }
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    out.setColorSpace(image.colorSpace());
    for (const QString &key : image.textKeys())
        out.setText(key, image.text(key));
    return out;
}

bool convertImageInPlace(QImage &image, QImage::Format format, QString *errorMessage)
{
    if (image.isNull() || image.format() == format)
        return true;
    if (image.depth() != 32 || QImage::toPixelFormat(format).bitsPerPixel() != 32) {
        QImage out = convertImage(image, format, errorMessage);
        if (out.isNull())
            return false;
        image = std::move(out);
        return true;
    }
    // bits() makes the rows our own (a copy when they are shared); null
    // when that copy cannot be made.
    if (!image.bits()) {
        failed(errorMessage, noMemory(image.size()));
        return false;
    }
    const int w = image.width(), h = image.height();
    const int bandRows = int(std::max<qint64>(1, kBandPixels / w));
    for (int y0 = 0; y0 < h; y0 += bandRows) {
        const int rows = std::min(bandRows, h - y0);
        const QImage band(image.constScanLine(y0), w, rows, image.bytesPerLine(), image.format());
        const QImage converted = band.convertToFormat(format);
        if (converted.isNull()) {
            // The rows above are converted already: give back a whole picture.
            failed(errorMessage, noMemory(image.size()));
            image = QImage();
            return false;
        }
        for (int r = 0; r < rows; ++r)
            std::memcpy(image.scanLine(y0 + r), converted.constScanLine(r), size_t(w) * 4);
    }
    image.reinterpretAsFormat(format);
    return true;
}

} // namespace gm
