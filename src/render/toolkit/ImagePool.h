#pragma once
// Large working pictures that are made again and again at the same size
// (every render of a text mosaic, every frame of a movie) come from a small
// pool of buffers: the memory of a picture that is done with is kept for the
// next one of the same size instead of being handed back to the system, so
// the next render does not pay for faulting in and clearing fresh pages.
//
// A pooled picture is an ordinary QImage to its users: it may be copied,
// painted on, moved between threads and kept as long as anyone likes; its
// buffer returns to the pool when the last copy is gone. Its pixels are not
// cleared: callers fill what they use.

#include <QImage>

#include <cstddef>

namespace gm {

// A width x height picture of a 32-bit format. Pictures under the pool's
// minimum size are plain QImages. Null when memory runs out or the size is
// not positive or beyond the Resampled row of the limits table
// (core/PictureMemory.h).
QImage pooledImage(int width, int height, QImage::Format format);

// Gives the memory of every idle buffer back to the system.
void releasePooledImages();

// Bytes held by idle buffers.
size_t pooledBytes();

} // namespace gm
