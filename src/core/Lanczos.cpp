/*
 * Computes Lanczos weights and turns them into a table for one axis, holding a source window and
 * normalised weights for each destination index. lanczosTaps is the way in: it looks for the size
 * pair in a list shared under a mutex, and on a miss has computeTaps sample lanczos3 across each
 * window. The caller gets its own copy of the table.
 */
#include "core/Lanczos.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace gm {

double lanczos3(double x)
{
    x = std::fabs(x);
    // The formula would be 0/0 at zero, where its limit is 1.
    if (x < 1e-9)
        return 1.0;
    if (x >= kLanczosRadius)
        return 0.0;
    const double px = M_PI * x;
    return kLanczosRadius * std::sin(px) * std::sin(px / kLanczosRadius) / (px * px);
}

namespace {

LanczosTaps computeTaps(int srcSize, int dstSize)
{
    LanczosTaps t;
    t.start.resize(size_t(dstSize));
    t.count.resize(size_t(dstSize));
    t.offset.resize(size_t(dstSize));
    const double scale = double(srcSize) / dstSize;
    const double stretch = std::max(1.0, scale); // a wider kernel when shrinking
    const double support = kLanczosRadius * stretch;
    for (int i = 0; i < dstSize; ++i) {
        // From 4 pixels to 2, index 0 has centre 0.5 and support 6, so its window -5..6 is clipped
        // to 0..3.
        const double centre = (i + 0.5) * scale - 0.5;
        const int first = std::max(0, int(std::floor(centre - support)) + 1);
        const int last = std::min(srcSize - 1, int(std::ceil(centre + support)) - 1);
        const size_t at = t.weight.size();
        t.offset[size_t(i)] = int(at);
        double sum = 0;
        for (int s = first; s <= last; ++s) {
            const double w = lanczos3((s - centre) / stretch);
            t.weight.push_back(float(w));
            sum += w;
        }
        const int n = last - first + 1;
        if (n <= 0 || std::fabs(sum) < 1e-12) {
            t.weight.resize(at);
            t.weight.push_back(1.0f);
            t.start[size_t(i)] = std::clamp(int(std::lround(centre)), 0, srcSize - 1);
            t.count[size_t(i)] = 1;
            continue;
        }
        // Windows clipped at an edge lose weights; dividing by the sum restores a total of 1.
        for (size_t k = at; k < t.weight.size(); ++k)
            t.weight[k] = float(t.weight[k] / sum);
        t.start[size_t(i)] = first;
        t.count[size_t(i)] = n;
        t.maxCount = std::max(t.maxCount, n);
    }
    return t;
}

} // namespace

LanczosTaps lanczosTaps(int srcSize, int dstSize)
{
    // A movie resamples every frame between the same sizes, on several
    // threads: the last few tables are kept rather than computed again
    // (two sines a weight, tens of thousands of weights a frame).
    using Key = std::pair<int, int>;
    static std::mutex mutex;
    static std::deque<std::pair<Key, std::shared_ptr<const LanczosTaps>>> recent;
    constexpr size_t kKept = 8;
    const Key key(srcSize, dstSize);
    {
        std::lock_guard lock(mutex);
        for (const auto &[k, taps] : recent)
            if (k == key)
                return *taps;
    }
    // Computed without the lock, so other threads need not wait; two may build the same table.
    auto taps = std::make_shared<const LanczosTaps>(computeTaps(srcSize, dstSize));
    std::lock_guard lock(mutex);
    recent.emplace_front(key, taps);
    if (recent.size() > kKept)
        recent.pop_back();
    return *taps;
}

} // namespace gm
