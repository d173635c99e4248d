#pragma once
// The effect filters that can go over the colour picture before an automatic
// crazy-characters run. Each works in place on a 32-bit picture and leaves it
// opaque ARGB32.

#include <QImage>

#include <array>

namespace gm {

enum class EffectFilter : int {
    None = 0,
    Posterize = 1, // N colours with ordered (4 x 4 Bayer) dithering
    Dither = 2,    // black and white by error diffusion, black specks of up to N pixels removed
    Photocopy = 3, // gamma N / 3, Sobel edges, negative
    Sharpen = 4,   // 3 x 3 edge kernel of strength N
};

// A 3 x 3 convolution kernel (rows top to bottom) with its divisor.
struct Kernel3x3 {
    std::array<std::array<int, 3>, 3> k{};
    int divisor = 1;
};

// `intensity` is N, 1..8 (clamped). Sharpen convolves with `sharpenKernel`,
// the edge kernel of strength N that the glyph toolkit makes.
void applyEffectFilter(QImage &picture, EffectFilter filter, int intensity, const Kernel3x3 &sharpenKernel);

// The parts, for tests.
void posterizeOrdered(QImage &picture, int colours);
void ditherBlackWhite(QImage &picture);
// Black connected areas (8-neighbourhood) of at most `size` pixels become white.
void removeIsolatedBlack(QImage &picture, int size);
void gammaCorrect(QImage &picture, double gamma);
void sobelEdges(QImage &picture);
void negative(QImage &picture);
// Edges are extended; channels clamped to 0..255.
void convolve3x3(QImage &picture, const Kernel3x3 &kernel);

} // namespace gm
