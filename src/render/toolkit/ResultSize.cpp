/*
 * Turns a size multiplier in tenths into a result size and words the messages for a result that is
 * over the limits or has no pixels, both messages naming the multiplier that led to it.
 */
#include "render/toolkit/ResultSize.h"

#include "core/Numeric.h"
#include "core/PictureMemory.h"
#include "lang/LanguageTable.h"

namespace gm {

namespace {

QString pixels(QSize size) { return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()); }

} // namespace

QString sizeMultiplierText(int tenths) { return QString::number(tenths / 10.0, 'f', 1); }

QSize scaledResultSize(QSize source, int tenths)
{
    // Multiplying before dividing keeps halves exact: 5 tenths of 5 pixels is 25 / 10.0 = 2.5,
    // which rounds to 2.
    return QSize(roundHalfEven(static_cast<double>(tenths) * source.width() / 10.0),
                 roundHalfEven(static_cast<double>(tenths) * source.height() / 10.0));
}

bool resultSizeAllowed(const QString &what, QSize size, int tenths, QString *errorMessage)
{
    // Widened so that w * h cannot overflow an int.
    const long long w = size.width(), h = size.height();
    if (w <= kMaxPrepSide && h <= kMaxPrepSide && w * h <= kMaxPrepPixels)
        return true;
    if (errorMessage)
        *errorMessage = langMessage(297)
                            .arg(what, pixels(size), sizeMultiplierText(tenths))
                            .arg(kMaxPrepPixels / 1000000)
                            .arg(kMaxPrepSide);
    return false;
}

QString emptyResultReason(QSize source, int tenths)
{
    return langMessage(298)
        .arg(sizeMultiplierText(tenths), pixels(source));
}

} // namespace gm
