#pragma once
// A JPEG writer for large results: baseline JPEG through libjpeg, fed
// straight from the picture's own 32-bit rows (the codec reads the blue,
// green, red, unused byte order of those rows itself), so no full-size RGB
// copy of the result is made on the way to the file. Alpha is dropped and
// the colours are kept as they are, as the other picture formats do.

#include "base/ThreadBudget.h"
#include "render/toolkit/RenderTypes.h"

#include <QImage>
#include <QString>

class QIODevice;

namespace gm {

// Writes `picture` to `out` at `quality` (1..100) with `dotsPerInch` in the
// JFIF header. `progress` hears of the rows written; returning false stops
// the encoding. False with the codec's message when it fails; a failed
// write of `out` itself shows on the device.
//
// A picture taller than one band (rows of 16 x 16 blocks, about 2 MiB of
// pixels, by its width alone) is encoded band by band on up to `threads`
// threads, each band a restart interval of the file, and written as the
// bands finish: the same bytes for any number of threads.
bool writeJpeg(const QImage &picture, QIODevice &out, int quality, int dotsPerInch, QString *errorMessage,
               const ProgressFn &progress = {}, int threads = threadBudget());

} // namespace gm
