/*
 * Splits rows into adjoining bands and returns once they are all done.
 */
#include "render/toolkit/RowBands.h"

#include "base/StartThread.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace gm {

void forRowBands(int rows, int threads, const std::function<void(int, int)> &fn)
{
    if (rows <= 0)
        return;
    // At least 64 rows a band, at most 16 bands: 200 rows on 8 threads give 0-66, 66-133 and
    // 133-200.
    const int n = std::clamp(threads, 1, std::max(1, std::min(rows / 64, 16)));
    if (n == 1) {
        fn(0, rows);
        return;
    }
    std::vector<std::thread> workers;
    workers.reserve(size_t(n - 1));
    for (int t = 1; t < n; ++t) {
        const int y0 = int(static_cast<long long>(rows) * t / n);
        const int y1 = int(static_cast<long long>(rows) * (t + 1) / n);
        // Without a new thread the band runs here.
        if (!startThread(workers, [&fn, y0, y1] { fn(y0, y1); }))
            fn(y0, y1);
    }
    fn(0, int(static_cast<long long>(rows) / n));
    for (std::thread &w : workers)
        w.join();
}

} // namespace gm
