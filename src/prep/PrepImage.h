#pragma once
// Picture helpers of the preparation tools: checked allocation and the
// resampling filters (Lanczos for shrinking textures and masks, bilinear for
// the fast resizes).

#include <QImage>
#include <QSize>
#include <QString>

namespace gm {

// The largest picture the preparation tools create (width x height).
inline constexpr long long kMaxPrepPixels = 200LL * 1000 * 1000;
inline constexpr int kMaxPrepSide = 65535;

// A new picture, or a null one with a message when the size is empty or over
// the limits or memory runs out.
QImage allocateImage(QSize size, QImage::Format format, QString *errorMessage = nullptr);

// Resamples with a Lanczos-3 (windowed sinc) filter, widened when shrinking.
// The result is ARGB32 (RGB32 when the input is opaque RGB32). Null on a null
// input or a size over the limits.
QImage resampleLanczos(const QImage &image, QSize size);

// Resamples with a bilinear filter (pixel centres aligned), same formats as above.
QImage resampleBilinear(const QImage &image, QSize size);

} // namespace gm
