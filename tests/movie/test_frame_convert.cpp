// The conversion of art frames into the encoders' 4:2:0 planes, against the
// colour formulas computed plainly in floating point, and the pictures the
// frames are made in.
#include "core/Random.h"
#include "movie/FrameConvert.h"
#include "movie/FramePool.h"
#include "support/NoThreads.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>


using namespace gm;
using namespace gm::movie;

namespace {

struct Planes {
    static constexpr int kGuard = 19; // bytes past each row that must stay untouched
    static constexpr uint8_t kCanary = 0xA5;
    int width, height, cw, ch;
    std::vector<uint8_t> data[3];
    PlanarPicture picture;

    Planes(int w, int h) : width(w), height(h), cw((w + 1) / 2), ch((h + 1) / 2)
    {
        const int widths[3] = {w, cw, cw}, heights[3] = {h, ch, ch};
        for (int i = 0; i < 3; ++i) {
            picture.stride[i] = widths[i] + kGuard;
            data[i].assign(size_t(picture.stride[i]) * size_t(heights[i] + 1), kCanary);
            picture.plane[i] = data[i].data();
        }
    }
    int at(int plane, int x, int y) const { return data[plane][size_t(y) * size_t(picture.stride[plane]) + size_t(x)]; }
    // Every byte outside the samples still holds the canary.
    bool guardsIntact() const
    {
        const int widths[3] = {width, cw, cw};
        for (int i = 0; i < 3; ++i)
            for (size_t k = 0; k < data[i].size(); ++k) {
                const int x = int(k % size_t(picture.stride[i]));
                const int y = int(k / size_t(picture.stride[i]));
                const bool sample = x < widths[i] && y < (i == 0 ? height : ch);
                if (!sample && data[i][k] != kCanary)
                    return false;
            }
        return true;
    }
};

// Random colours with long runs of one colour, as art has, and pure greys.
QImage artLike(int w, int h, quint64 seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    Random random(seed);
    QRgb colour = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int pick = int(random.below(8));
            if (pick == 0)
                colour = qRgb(int(random.below(256)), int(random.below(256)), int(random.below(256)));
            else if (pick == 1)
                colour = qRgb(int(random.below(2)) * 255, int(random.below(2)) * 255, int(random.below(2)) * 255);
            image.setPixel(x, y, colour);
        }
    return image;
}

} // namespace

TEST(FrameConvert, PlanesFollowTheColourFormulasAtEverySize)
{
    const QSize sizes[] = {{1, 1}, {2, 2}, {1, 5}, {3, 1}, {5, 3}, {16, 2}, {17, 3}, {31, 7}, {33, 9}, {1280, 720}};
    std::vector<ConvertPath> paths = {ConvertPath::Plain};
    if (convertPathAvailable(ConvertPath::Avx2))
        paths.push_back(ConvertPath::Avx2);
    for (const QSize size : sizes) {
        const int w = size.width(), h = size.height();
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        const QImage image = artLike(w, h, quint64(w * 7919 + h));
        std::vector<std::vector<uint8_t>> results;
        for (ConvertPath path : paths) {
            SCOPED_TRACE(path == ConvertPath::Plain ? "plain" : "avx2");
            Planes out(w, h);
            rgbToYuv420(image.constBits(), image.bytesPerLine(), w, h, out.picture, path);
            EXPECT_TRUE(out.guardsIntact());
            double worst = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const QRgb p = image.pixel(x, y);
                    const double luma =
                        16 + 219.0 / 255 * (0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p));
                    worst = std::max(worst, std::abs(out.at(0, x, y) - luma));
                }
            for (int cy = 0; cy < out.ch; ++cy)
                for (int cx = 0; cx < out.cw; ++cx) {
                    double r = 0, g = 0, b = 0;
                    int n = 0;
                    for (int y = 2 * cy; y < std::min(h, 2 * cy + 2); ++y)
                        for (int x = 2 * cx; x < std::min(w, 2 * cx + 2); ++x, ++n) {
                            const QRgb p = image.pixel(x, y);
                            r += qRed(p);
                            g += qGreen(p);
                            b += qBlue(p);
                        }
                    r /= n, g /= n, b /= n;
                    const double cb = 128 + 224.0 / 255 * (-0.168736 * r - 0.331264 * g + 0.5 * b);
                    const double cr = 128 + 224.0 / 255 * (0.5 * r - 0.418688 * g - 0.081312 * b);
                    worst = std::max({worst, std::abs(out.at(1, cx, cy) - cb), std::abs(out.at(2, cx, cy) - cr)});
                }
            // Rounded to the nearest level, up to the integer weights' error.
            EXPECT_LT(worst, 0.52);
            std::vector<uint8_t> all;
            for (const auto &plane : out.data)
                all.insert(all.end(), plane.begin(), plane.end());
            results.push_back(std::move(all));
        }
        if (results.size() == 2) {
            EXPECT_TRUE(results[0] == results[1]) << "the vector path gives other bytes than the plain one";
        }
    }
}

// The frame pictures come back for new frames only when nobody holds them
// (the window's preview may keep a frame for a while), and they stay valid
// after the encoding that made them is over.
TEST(PicturePool, HeldPicturesAreNeverHandedOutAgain)
{
    QImage kept;
    {
        PicturePool pool(QSize(5, 3), 2);
        QImage a = pool.take(), b = pool.take();
        ASSERT_FALSE(a.isNull());
        EXPECT_EQ(a.size(), QSize(5, 3));
        EXPECT_EQ(a.format(), QImage::Format_RGB32);
        EXPECT_EQ(a.bytesPerLine() % 64, 0); // padded rows for the library's converters
        EXPECT_NE(a.constBits(), b.constBits());
        a.fill(qRgb(9, 8, 7));
        kept = a; // the preview's copy
        const uchar *freed = b.constBits();
        a = QImage();
        b = QImage();
        const QImage c = pool.take();
        EXPECT_EQ(c.constBits(), freed);
        const QImage d = pool.take();
        EXPECT_NE(d.constBits(), kept.constBits());
    }
    EXPECT_EQ(kept.pixel(4, 2), qRgb(9, 8, 7));
}

// The pool's frames come back in their order, each worked on once, whether
// its workers run or no thread can be started at all: then submit() does the
// work.
TEST(FramePool, FramesComeBackInOrderWithOrWithoutThreads)
{
    auto runPool = [](int workers) {
        FramePool pool(workers, [](PoolFrame &f) { f.repeatsBefore = int(f.number * 3); });
        bool ok = true;
        for (qint64 n = 0; n < 12; ++n) {
            PoolFrame f;
            f.number = n;
            pool.submit(std::move(f));
            if (pool.inFlight() >= 3) {
                const PoolFrame back = pool.takeNext();
                ok = ok && back.repeatsBefore == int(back.number * 3);
            }
        }
        qint64 expect = -1;
        while (pool.inFlight() > 0) {
            const PoolFrame back = pool.takeNext();
            ok = ok && back.repeatsBefore == int(back.number * 3) && back.number > expect;
            expect = back.number;
        }
        return ok && expect == 11;
    };
    EXPECT_EQ(gmtest::runWithoutThreads([&] { return runPool(3); }), 0) << "-1: it aborted";
    EXPECT_TRUE(runPool(3));
}
