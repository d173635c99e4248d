#pragma once
// A PNG encoder for large results: 8-bit RGB rows with the "Sub" filter,
// compressed by zlib at a fast level in bands of rows on the program's
// threads (each band a run of deflate blocks of one stream, in an IDAT chunk
// of its own), with the resolution recorded. Bands are written out in order
// as they finish, so the encoder holds only the bands in flight, never the
// whole file. The band size follows the picture's width alone, so the file
// is the same bytes for any number of threads.

#include "base/ThreadBudget.h"

#include <QByteArray>
#include <QImage>
#include <QIODevice>

#include <functional>

namespace gm {

// Writes the PNG file of `picture` (alpha dropped) to `out`. `dotsPerMeter`
// goes into the pHYs chunk when positive. `rowsDone(done, total)` is told
// as bands are written and stops the encoder when it returns false. false
// when the picture is null, memory runs out, a write fails or it was stopped.
bool writePng(const QImage &picture, int dotsPerMeter, QIODevice &out, int threads = threadBudget(),
              const std::function<bool(long long done, long long total)> &rowsDone = {});

// The same file in memory; empty when the picture is null or memory runs out.
QByteArray encodePng(const QImage &picture, int dotsPerMeter, int threads = threadBudget());

} // namespace gm
