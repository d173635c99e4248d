#include "core/PictureMemory.h"

#include "lang/LanguageTable.h"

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
        return fail(langMessage(274).arg(w).arg(h));
    if (w > kMaxPrepSide || h > kMaxPrepSide || w * h > kMaxPrepPixels)
        return fail(langMessage(275)
                        .arg(w)
                        .arg(h)
                        .arg(kMaxPrepPixels / 1000000)
                        .arg(kMaxPrepSide));
    QImage image(size, format);
    if (image.isNull())
        return fail(langMessage(136).arg(w).arg(h));
    return image;
}

} // namespace gm
