#pragma once
// A JPEG writer for large results: baseline JPEG through libjpeg, fed
// straight from the picture's own 32-bit rows (the codec reads the blue,
// green, red, unused byte order of those rows itself), so no full-size RGB
// copy of the result is made on the way to the file. Alpha is dropped and
// the colours are kept as they are, as the other picture formats do.

#include "render/toolkit/RenderTypes.h"

#include <QImage>
#include <QString>

class QIODevice;

namespace gm {

// Writes `picture` to `out` at `quality` (1..100) with `dotsPerInch` in the
// JFIF header. `progress` hears of the rows written; returning false stops
// the encoding. False with the codec's message when it fails; a failed
// write of `out` itself shows on the device.
bool writeJpeg(const QImage &picture, QIODevice &out, int quality, int dotsPerInch, QString *errorMessage,
               const ProgressFn &progress = {});

} // namespace gm
