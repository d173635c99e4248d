#include "core/Lanczos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace gm;

TEST(Lanczos, KernelIsTheWindowedSinc)
{
    // sinc(x) sinc(x / 3): 1 at the centre, 0 at the other whole numbers and
    // from 3 on, the same on both sides.
    EXPECT_DOUBLE_EQ(lanczos3(0.0), 1.0);
    for (double x : {1.0, 2.0, -1.0, -2.0})
        EXPECT_NEAR(lanczos3(x), 0.0, 1e-15) << x;
    for (double x : {3.0, -3.0, 3.5, 100.0})
        EXPECT_EQ(lanczos3(x), 0.0) << x;
    const double pi = 3.14159265358979323846;
    for (double x : {0.5, 1.25, 2.7}) {
        const double expected = std::sin(pi * x) / (pi * x) * std::sin(pi * x / 3) / (pi * x / 3);
        EXPECT_NEAR(lanczos3(x), expected, 1e-12) << x;
        EXPECT_EQ(lanczos3(-x), lanczos3(x)) << x;
    }
}

TEST(Lanczos, WeightTablesStayInsideTheSourceAndMirror)
{
    // Every window lies in the source, its weights sum to 1 and it is as wide
    // as the (widened) kernel allows; a mirrored destination index reads the
    // mirrored source indexes with the same weights.
    struct Case {
        int src, dst;
    };
    for (const Case c : {Case{1, 1}, {1, 7}, {7, 1}, {2, 3}, {37, 81}, {81, 37}, {101, 33},
                         {300, 7}, {64, 64}, {10, 1000}}) {
        SCOPED_TRACE(testing::Message() << c.src << " -> " << c.dst);
        const LanczosTaps t = lanczosTaps(c.src, c.dst);
        ASSERT_EQ(t.start.size(), size_t(c.dst));
        ASSERT_EQ(t.count.size(), size_t(c.dst));
        const double stretch = std::max(1.0, double(c.src) / c.dst);
        int widest = 0;
        for (int i = 0; i < c.dst; ++i) {
            const int first = t.start[size_t(i)], n = t.count[size_t(i)];
            ASSERT_GE(first, 0) << i;
            ASSERT_GE(n, 1) << i;
            ASSERT_LE(first + n, c.src) << i;
            EXPECT_LE(n, int(std::ceil(6 * stretch))) << i;
            // Only the picture's edges cut a window short.
            if (first > 0 && first + n < c.src) {
                EXPECT_GE(n, int(6 * stretch) - 1) << i;
            }
            widest = std::max(widest, n);
            double sum = 0;
            for (int k = 0; k < n; ++k)
                sum += t.weights(i)[k];
            EXPECT_NEAR(sum, 1.0, 1e-5) << i;

            const int j = c.dst - 1 - i;
            ASSERT_EQ(t.count[size_t(j)], n) << i;
            ASSERT_EQ(t.start[size_t(j)], c.src - first - n) << i;
            for (int k = 0; k < n; ++k)
                EXPECT_NEAR(t.weights(j)[n - 1 - k], t.weights(i)[k], 1e-6) << i << " tap " << k;
        }
        EXPECT_EQ(t.maxCount, widest);
    }

    // At the same size each pixel keeps its own value.
    const LanczosTaps same = lanczosTaps(20, 20);
    for (int i = 0; i < 20; ++i)
        for (int k = 0; k < same.count[size_t(i)]; ++k)
            EXPECT_NEAR(same.weights(i)[k], same.start[size_t(i)] + k == i ? 1.0f : 0.0f, 1e-6f);
}
