#pragma once
// The Lanczos-3 filter (windowed sinc, radius 3) and the weight tables that
// resize one axis of a picture with it. Every Lanczos resampler of the
// program takes its weights from here, so they all filter alike.

#include <cstddef>
#include <vector>

namespace gm {

inline constexpr double kLanczosRadius = 3.0;

// sinc(x) * sinc(x / 3) for |x| < 3, 0 beyond.
double lanczos3(double x);

// For each destination index along one axis, the source indexes it reads and
// their weights, which sum to 1. Pixel centres are aligned; when shrinking
// the kernel is widened by the scale so that every source pixel counts. A
// window without weight takes the nearest source pixel alone.
struct LanczosTaps {
    std::vector<int> start;    // first source index per destination index
    std::vector<int> count;    // number of taps per destination index
    std::vector<int> offset;   // where its weights start in `weight`
    std::vector<float> weight;
    int maxCount = 1;          // the widest window

    const float *weights(int i) const { return weight.data() + offset[size_t(i)]; }
};

LanczosTaps lanczosTaps(int srcSize, int dstSize);

} // namespace gm
