#pragma once
// A PNG encoder for large results: 8-bit RGB rows with the "Sub" filter,
// compressed by zlib at a fast level in bands on several threads (each band
// a run of deflate blocks, joined into one stream), with the resolution
// recorded. A 5120 x 3200 mosaic takes a fraction of the general encoder's
// time for files a few percent larger.

#include <QByteArray>
#include <QImage>

namespace gm {

// The PNG file of `picture` (alpha dropped). `dotsPerMeter` goes into the
// pHYs chunk when positive. Returns an empty array when the picture is null
// or memory runs out.
QByteArray encodePng(const QImage &picture, int dotsPerMeter, int threads = 2);

} // namespace gm
