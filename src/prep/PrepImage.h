#pragma once
// The resampling filters of the preparation tools: Lanczos for shrinking
// textures and masks, bilinear for the fast resizes.

#include "core/PictureMemory.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace gm {

// Resamples with a Lanczos-3 (windowed sinc) filter, widened when shrinking.
// The result is ARGB32 (RGB32 when the input is opaque RGB32). Null on a null
// input or a size over the limits.
QImage resampleLanczos(const QImage &image, QSize size);

// Resamples with a bilinear filter (pixel centres aligned), same formats as above.
QImage resampleBilinear(const QImage &image, QSize size);

} // namespace gm
