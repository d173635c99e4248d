/*
 * Makes and converts pictures so that a bad size or failed allocation comes back as a null picture
 * or false, with a message if the caller gave a place for it. Sizes are checked against the limits
 * before anything is allocated. Conversion walks the picture in bands of rows: convertImage fills
 * a second picture, while convertImageInPlace overwrites the picture's own rows and turns to
 * convertImage when either format is not 32 bits deep.
 */
#include "core/PictureMemory.h"

#include "base/ThreadBudget.h"
#include "lang/LanguageTable.h"

#include <QColorSpace>

#include <algorithm>
#include <atomic>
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
        // A side limit of INT_MAX means no limit on the side, so this message gives only the pixel
        // limit, in millions: 400'000'000 is shown as 400.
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
    // At width 1000 a band has 131071 / 1000 = 131 rows. Wider than 131071 the division gives 0,
    // and the loop would never advance without the minimum of 1.
    const int bandRows = int(std::max<qint64>(1, kBandPixels / w));
    for (int y0 = 0; y0 < h; y0 += bandRows) {
        const int rows = std::min(bandRows, h - y0);
        // The band points into the source's rows and takes over its stride, but it knows nothing
        // of the colour table, which indexed pixels need to convert to the right colours.
        QImage band(image.constScanLine(y0), w, rows, image.bytesPerLine(), image.format());
        if (!colours.isEmpty())
            band.setColorTable(colours);
        const QImage converted = band.convertToFormat(format);
        if (converted.isNull())
            return failed(errorMessage, noMemory(image.size()));
        // The smaller row length keeps the copy within the rows of both pictures.
        const size_t rowBytes = size_t(std::min(converted.bytesPerLine(), out.bytesPerLine()));
        for (int r = 0; r < rows; ++r)
            std::memcpy(out.scanLine(y0 + r), converted.constScanLine(r), rowBytes);
    }
    // The bands carried pixels only, so resolution, colour space and texts are brought over
    // separately.
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    out.setColorSpace(image.colorSpace());
    for (const QString &key : image.textKeys())
        out.setText(key, image.text(key));
    return out;
}

bool convertImageInPlace(QImage &image, QImage::Format format, QString *errorMessage, int threads)
{
    if (image.isNull() || image.format() == format)
        return true;
    if (image.depth() != 32 || QImage::toPixelFormat(format).bitsPerPixel() != 32) {
        QImage out = convertImage(image, format, errorMessage);
        if (out.isNull())
            return false;
        // Assigned only after success, so a failure on this path leaves `image` as it was.
        image = std::move(out);
        return true;
    }
    // bits() makes the rows our own (a copy when they are shared); null
    // when that copy cannot be made.
    uchar *const bits = image.bits();
    if (!bits) {
        failed(errorMessage, noMemory(image.size()));
        return false;
    }
    const int w = image.width(), h = image.height();
    const qsizetype stride = image.bytesPerLine();
    const QImage::Format from = image.format();
    const int bandRows = int(std::max<qint64>(1, kBandPixels / w));
    // Rounded up so that the last, shorter band counts: 1000 rows in bands of 131 give 8 bands,
    // the last with 83 rows.
    const int bands = (h + bandRows - 1) / bandRows;
    std::atomic<bool> good{true};
    // Each band of rows is converted on its own (a band's pixels do not
    // depend on the others), so the threads may share them out.
    forRowBands(bands, 1, threads, [&](int b0, int b1) {
        // The flag only stops further work early and guards no other data, so relaxed order is
        // enough.
        for (int b = b0; b < b1 && good.load(std::memory_order_relaxed); ++b) {
            const int y0 = b * bandRows, rows = std::min(bandRows, h - y0);
            const QImage band(bits + y0 * stride, w, rows, stride, from);
            // The result has its own memory, so copying it back over the rows it was read from is
            // no overlap.
            const QImage converted = band.convertToFormat(format);
            if (converted.isNull()) {
                good = false;
                return;
            }
            for (int r = 0; r < rows; ++r)
                std::memcpy(bits + (y0 + r) * stride, converted.constScanLine(r), size_t(w) * 4);
        }
    });
    if (!good) {
        // Some rows are converted already: give back a whole picture.
        failed(errorMessage, noMemory(image.size()));
        image = QImage();
        return false;
    }
    // The bytes are in the new format already; this changes only the label, which must wait until
    // every band is done.
    image.reinterpretAsFormat(format);
    return true;
}

} // namespace gm
