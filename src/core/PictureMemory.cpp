#include "core/PictureMemory.h"

namespace gm {

QImage allocateImage(QSize size, QImage::Format format, QString *errorMessage)
{
    auto fail = [&](const QString &why) {
        if (errorMessage)
            *errorMessage = why;
        return QImage();
    };
    const long long w = size.width(), h = size.height();
    if (w <= 0 || h <= 0)
        return fail(QStringLiteral("The picture has no pixels (%1 x %2).").arg(w).arg(h));
    if (w > kMaxPrepSide || h > kMaxPrepSide || w * h > kMaxPrepPixels)
        return fail(QStringLiteral("The picture is too large (%1 x %2 pixels; at most %3 "
                                   "megapixels and %4 pixels a side).")
                        .arg(w)
                        .arg(h)
                        .arg(kMaxPrepPixels / 1000000)
                        .arg(kMaxPrepSide));
    QImage image(size, format);
    if (image.isNull())
        return fail(QStringLiteral("Not enough memory for a picture of %1 x %2 pixels.").arg(w).arg(h));
    return image;
}

} // namespace gm
