#pragma once
// The art of a movie frame (32-bit pixels, 0xffRRGGBB words) into the
// planes of an 8-bit 4:2:0 picture: limited-range Y'CbCr with the BT.601
// matrix, which is what the movie encoders have been given all along.
// Each colour sample is the mean of its 2 x 2 block of pixels; an odd last
// column or row makes blocks of the pixels there are. Integer arithmetic,
// the vector path gives the same bytes as the plain one.

#include <QtGlobal>

#include <cstdint>

namespace gm::movie {

enum class ConvertPath { Best, Plain, Avx2 };

// Whether this processor can run `path` (Best and Plain always).
bool convertPathAvailable(ConvertPath path);

struct PlanarPicture {
    uint8_t *plane[3] = {};  // Y', Cb, Cr
    int stride[3] = {};      // bytes from one row to the next, per plane
};

// Converts width x height pixels whose rows lie `rgbStride` bytes apart.
// The Cb and Cr planes get (width + 1) / 2 x (height + 1) / 2 samples.
void rgbToYuv420(const uchar *rgb, qsizetype rgbStride, int width, int height, const PlanarPicture &out,
                 ConvertPath path = ConvertPath::Best);

} // namespace gm::movie
