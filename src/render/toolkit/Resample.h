#pragma once
// Lanczos-3 (windowed sinc, radius 3) resizing of a picture: the whole source
// rectangle into the whole destination rectangle. Colours are filtered on
// premultiplied values, so transparent pixels do not bleed their colour.
// The work is split over rows on several threads; the result is the same for
// any thread count.

#include <QImage>
#include <QString>

namespace gm {

// Largest picture the resampler makes (pixels); larger requests are refused.
constexpr qint64 kMaxResamplePixels = 400LL * 1000 * 1000;

// Returns the resized copy as Format_ARGB32, or a null image with
// *errorMessage set (size below 1, above the limit, or out of memory).
QImage ResampleBitmap(const QImage &source, int newWidth, int newHeight,
                      QString *errorMessage = nullptr, int threads = 2);

} // namespace gm
