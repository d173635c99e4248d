#include "render/toolkit/ResultSize.h"

#include "core/Numeric.h"
#include "core/PictureMemory.h"

namespace gm {

namespace {

QString pixels(QSize size) { return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()); }

} // namespace

QString sizeMultiplierText(int tenths) { return QString::number(tenths / 10.0, 'f', 1); }

QSize scaledResultSize(QSize source, int tenths)
{
    return QSize(roundHalfEven(static_cast<double>(tenths) * source.width() / 10.0),
                 roundHalfEven(static_cast<double>(tenths) * source.height() / 10.0));
}

bool resultSizeAllowed(const QString &what, QSize size, int tenths, QString *errorMessage)
{
    const long long w = size.width(), h = size.height();
    if (w <= kMaxPrepSide && h <= kMaxPrepSide && w * h <= kMaxPrepPixels)
        return true;
    if (errorMessage)
        *errorMessage = QStringLiteral("%1 would be %2 pixels at size multiplier %3, more than can be "
                                       "held in memory (at most %4 megapixels and %5 pixels a side). "
                                       "Choose a smaller size multiplier or a smaller picture.")
                            .arg(what, pixels(size), sizeMultiplierText(tenths))
                            .arg(kMaxPrepPixels / 1000000)
                            .arg(kMaxPrepSide);
    return false;
}

QString emptyResultReason(QSize source, int tenths)
{
    return QStringLiteral("the result has no pixels: size multiplier %1 of the %2 pixels picture is too small")
        .arg(sizeMultiplierText(tenths), pixels(source));
}

} // namespace gm
