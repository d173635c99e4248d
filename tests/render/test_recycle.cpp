// Working pictures and large vectors are reused from one render to the
// next: reuse must never hand out memory that is still in use, and a render
// must not depend on what an earlier render left in the memory it reuses.

#include "render/toolkit/ImagePool.h"
#include "render/toolkit/Recycle.h"
#include "render/TextMosaic.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace gm;

namespace {

// Large enough for the pool (over 4 MB of pixels).
constexpr int kW = 1200;
constexpr int kH = 1000;

QImage picture(int w, int h, int seed)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgb((x * 7 + seed * 40) & 0xFF, (y * 3 + seed * 90) & 0xFF,
                          ((x + y) * seed) & 0xFF);
    }
    return img;
}

MosaicResult render(const QImage &pic, EngineType type)
{
    ProjectParameters p;
    p.setValue(P::FontSizeBar, 8);
    p.setValue(P::LineDistBar, 10);
    p.setValue(P::SizeBar, 10);
    p.font.name = QStringLiteral("Arial");
    p.selectEngine(type);
    MosaicInput in{pic, {QStringLiteral("Reused memory must not show through")}, p};
    in.threads = 2;
    Random random(5);
    return renderTextMosaic(in, random, {});
}

} // namespace

TEST(ImagePool, ReusesOnlyBuffersNobodyHolds)
{
    releasePooledImages();
    const uchar *first = nullptr;
    QImage kept;
    {
        QImage a = pooledImage(kW, kH, QImage::Format_ARGB32);
        ASSERT_FALSE(a.isNull());
        first = a.constBits();
        a.fill(0xFF112233u);
        kept = a; // a second holder
    }
    // Still held by `kept`: a new picture gets other memory, and kept's
    // pixels are untouched by it.
    QImage b = pooledImage(kW, kH, QImage::Format_ARGB32);
    ASSERT_FALSE(b.isNull());
    EXPECT_NE(b.constBits(), first);
    b.fill(0xFF000000u);
    EXPECT_EQ(kept.pixel(kW - 1, kH - 1), 0xFF112233u);

    // Writing to one of two holders copies first; the other keeps its pixels.
    QImage c = kept;
    c.setPixel(0, 0, 0xFFFFFFFFu);
    EXPECT_EQ(kept.pixel(0, 0), 0xFF112233u);

    kept = QImage();
    c = QImage();
    EXPECT_GT(pooledBytes(), size_t(kW) * kH * 4 - 1);
    QImage d = pooledImage(kW, kH, QImage::Format_RGB32);
    EXPECT_EQ(d.constBits(), first); // the idle buffer came back
    EXPECT_EQ(d.format(), QImage::Format_RGB32);

    // A new size frees the idle buffers of the old one.
    b = QImage();
    d = QImage();
    EXPECT_GT(pooledBytes(), 0u);
    QImage e = pooledImage(kW + 600, kH, QImage::Format_ARGB32);
    ASSERT_FALSE(e.isNull());
    EXPECT_EQ(pooledBytes(), 0u);

    // Small and odd requests are ordinary pictures.
    EXPECT_EQ(pooledImage(10, 10, QImage::Format_ARGB32).size(), QSize(10, 10));
    EXPECT_TRUE(pooledImage(0, 10, QImage::Format_ARGB32).isNull());
    EXPECT_EQ(pooledImage(kW, kH, QImage::Format_Grayscale8).format(), QImage::Format_Grayscale8);
}

TEST(ImagePool, RecycledVectorsComeBackEmptyWithRoom)
{
    std::vector<int> v = RecycledVectors<int>::take(1 << 20);
    EXPECT_GE(v.capacity(), size_t(1) << 20);
    v.assign(1000, 7);
    const int *storage = v.data();
    RecycledVectors<int>::give(std::move(v));
    std::vector<int> w = RecycledVectors<int>::take(500000);
    EXPECT_TRUE(w.empty());
    EXPECT_EQ(w.data(), storage);
    std::vector<int> x = RecycledVectors<int>::take(500000); // the only one is in use
    EXPECT_NE(x.data(), storage);

    RecycledVectors<int>::give(std::move(w));
    releaseRecycledMemory();
    EXPECT_EQ(pooledBytes(), 0u);
    std::vector<int> y = RecycledVectors<int>::take(500000);
    EXPECT_EQ(y.capacity(), 500000u); // made fresh: nothing was kept
}

// Renders that reuse the memory of earlier, different renders (the whole
// sample of a Blend run, the blend mask, the glyph batches, the placed list)
// give exactly what they give in fresh memory.
TEST(ImagePool, RendersDoNotSeeWhatEarlierRendersLeft)
{
    const QImage one = picture(kW, kH, 1);
    const QImage two = picture(kW, kH, 2);
    for (EngineType type : {EngineType::Normal, EngineType::Blend}) {
        releasePooledImages();
        const MosaicResult fresh = render(two, type);
        ASSERT_TRUE(fresh.ok());
        for (EngineType before : {EngineType::Blend, EngineType::Normal}) {
            { const MosaicResult earlier = render(one, before); }
            const MosaicResult again = render(two, type);
            EXPECT_EQ(again.image, fresh.image) << int(type) << " after " << int(before);
            ASSERT_EQ(again.placed.count(), fresh.placed.count());
            for (int n : {1, fresh.placed.count() / 2, fresh.placed.count()}) {
                EXPECT_EQ(again.placed.x(n), fresh.placed.x(n));
                EXPECT_EQ(again.placed.color(n), fresh.placed.color(n));
            }
            EXPECT_EQ(again.textRows, fresh.textRows);
        }
    }
}
