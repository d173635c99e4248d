#pragma once
// Lanczos-3 (windowed sinc, radius 3) resizing of a picture: the whole source
// rectangle into the whole destination rectangle. Colours are filtered on
// premultiplied values, so transparent pixels do not bleed their colour.
// The work is split over rows on several threads; the result is the same for
// any thread count. Every resizing of the program with this filter comes
// from here: the preparation tools, the renderers' samples, the previews and
// the movie frames.

#include "base/ThreadBudget.h"

#include "core/PictureMemory.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

namespace gm {

// Largest picture the resampler makes: the Resampled row of the limits
// table (kMaxResamplePixels); larger requests are refused.

// Returns the resized copy as Format_ARGB32, or a null image with
// *errorMessage set (size below 1, above the limit, or out of memory).
QImage ResampleBitmap(const QImage &source, int newWidth, int newHeight,
                      QString *errorMessage = nullptr, int threads = threadBudget());

// The picture in a format the resamplers below read: 32-bit with or without
// alpha (a copy only when it is neither).
QImage filterableSource(const QImage &source);

// The picture resized to width x height with a Lanczos-3 (windowed sinc)
// kernel, widened when shrinking; colours filtered premultiplied. Format_ARGB32.
// The same for any thread count. Null when memory runs out.
// With `rows`, only the destination rows y with rows[y] != 0 are made.
QImage resampleLanczos3(const QImage &source, int width, int height, int threads,
                        const std::vector<uint8_t> *rows = nullptr);

// The same into `dst` (allocated at the destination size) on the calling
// thread, from the top row down; after each row, the number of rows made so
// far is stored in `progress` and its waiters are woken.
void resampleInOrder(const QImage &source, QImage &dst, const std::vector<uint8_t> *rows,
                     std::atomic<int> &progress);

// The code paths of resampleLanczos3: every one gives the same bytes. Best is
// the widest the processor runs; Plain filters one pixel at a time.
enum class ResamplePath { Best, Plain, Sse2, Avx2 };
bool resamplePathAvailable(ResamplePath path);
QImage resampleLanczos3On(ResamplePath path, const QImage &source, int width, int height,
                          int threads, const std::vector<uint8_t> *rows = nullptr);

} // namespace gm
