// Work split over threads gives the same result when no thread can be
// started: the calling thread then does every part itself.
#include "render/toolkit/Resample.h"
#include "render/toolkit/RowBands.h"
#include "support/NoThreads.h"

#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <vector>

using namespace gm;

namespace {

// Counts the visits to each row instead of only checking that all were reached: a row left out
// stays at 0, a row in two bands ends at 2, and both fail. The counters are atomic because bands
// may run at the same time.
bool everyRowOnce(int rows, int threads)
{
    std::vector<std::atomic<int>> seen(static_cast<size_t>(rows));
    forRowBands(rows, threads, [&](int from, int to) {
        for (int y = from; y < to; ++y)
            ++seen[size_t(y)];
    });
    for (const auto &s : seen)
        if (s.load() != 1)
            return false;
    return true;
}

QImage noise(int w, int h)
{
    // The fixed seed gives the same picture on each run, so a failure can be repeated.
    std::mt19937 rng(2);
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = rng() | 0xFF000000u;
    }
    return image;
}

} // namespace

TEST(RowBands, EveryRowOnceWithOrWithoutThreads)
{
    // 129 rows on 2 threads and 5 rows on 4 do not divide evenly, so a lost remainder would show.
    struct Case {
        int rows, threads;
    } cases[] = {{1000, 8}, {64, 16}, {129, 2}, {5, 4}};
    for (const Case &c : cases) {
        EXPECT_TRUE(everyRowOnce(c.rows, c.threads)) << c.rows << " rows on " << c.threads;
        EXPECT_EQ(gmtest::runWithoutThreads([&] { return everyRowOnce(c.rows, c.threads); }), 0)
            << c.rows << " rows on " << c.threads << " without threads (-1: it aborted)";
    }
    // The resampler's bands, narrowing and widening, give the bytes of one thread.
    const QImage picture = noise(120, 90);
    // 60 x 400 halves the width while the height grows; 300 x 200 enlarges both ways.
    auto sameAsOneThread = [&] {
        return ResampleBitmap(picture, 60, 400, nullptr, 4) == ResampleBitmap(picture, 60, 400, nullptr, 1)
               && ResampleBitmap(picture, 300, 200, nullptr, 4) == ResampleBitmap(picture, 300, 200, nullptr, 1);
    };
    EXPECT_TRUE(sameAsOneThread());
    EXPECT_EQ(gmtest::runWithoutThreads(sameAsOneThread), 0) << "-1: it aborted";
}
