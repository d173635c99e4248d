// The circular text mosaic: the spiral's geometry, what the spiral layout
// does differently from the rows, and the preview picture.

#include "support/TestHome.h"

#include "render/CircularMosaic.h"
#include "render/TextMosaic.h"
#include "render/TextMosaicCommon.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace gm;

namespace {

QImage gradient(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / (w - 1), 255 - y * 255 / (h - 1), 90));
    return img;
}

ProjectParameters circleParams(MatchEngine engine = MatchEngine::Luminance)
{
    ProjectParameters p;
    p.setFlag(P::CBCirc, true);
    p.setValue(P::FontSizeBar, 12);
    p.setValue(P::LineDistBar, 16);
    p.setValue(P::SizeBar, 10);
    p.setValue(P::CircRadBar, 20);
    p.setValue(P::MatchBox, static_cast<int>(engine));
    return p;
}

MosaicResult renderCircle(const QImage &picture, const ProjectParameters &p, uint64_t seed = 7,
                          int threads = 2, QPointF centre = {0.5, 0.5},
                          const ProgressFn &progress = {})
{
    MosaicInput in{picture, {QStringLiteral("Round and round the text goes")}, p};
    in.threads = threads;
    in.circleCentre = centre;
    Random random(seed);
    return renderMosaic(in, random, progress);
}

} // namespace

TEST(CircularMosaic, SpiralGeometry)
{
    // FS 16, CR 20: m = 0.8, turns 10 pi m = 25.13 pixels apart.
    const SpiralGeometry g = spiralGeometry(QSize(400, 300), 16, 20, QPointF(0.5, 0.5));
    EXPECT_FLOAT_EQ(g.m, 0.8f);
    EXPECT_DOUBLE_EQ(g.cx, 200);
    EXPECT_DOUBLE_EQ(g.cy, 150);
    EXPECT_DOUBLE_EQ(g.rMax, 250); // half the diagonal, centre in the middle
    const double pi = std::numbers::pi;
    for (double theta : {-1.0, -7.5, -30.0})
        EXPECT_NEAR(g.radius(theta - 2 * pi) - g.radius(theta), 25.1327, 1e-3);

    // Starts below the centre and turns clockwise (down, left, up, right).
    const QPointF start = g.point(-0.01);
    EXPECT_GT(start.y(), g.cy);
    EXPECT_LT(g.point(-pi / 2).x(), g.cx);
    EXPECT_LT(g.point(-pi).y(), g.cy);
    EXPECT_GT(g.point(-3 * pi / 2).x(), g.cx);
    EXPECT_EQ(spiralCharAngle(0), 1800);
    EXPECT_EQ(spiralCharAngle(-std::numbers::pi / 2), 2700);

    // A centre in a corner adds its distance from the middle.
    const SpiralGeometry corner = spiralGeometry(QSize(400, 300), 16, 20, QPointF(0, 0));
    EXPECT_DOUBLE_EQ(corner.rMax, 500);
    EXPECT_TRUE(corner.inside(QPointF(400, 300)));
    EXPECT_FALSE(corner.inside(QPointF(400.5, 10)));
}

TEST(CircularMosaic, WindsOutFromTheCentre)
{
    const ProjectParameters p = circleParams(MatchEngine::Fixed);
    const MosaicResult r = renderCircle(gradient(300, 200), p);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    ASSERT_GT(r.placed.count(), 200);
    // The first character sits just below the centre, nearly upside down.
    EXPECT_NEAR(r.placed.x(1), 150, 12);
    EXPECT_GT(r.placed.y(1), 100);
    EXPECT_LT(r.placed.y(1), 125);
    EXPECT_NEAR(r.placed.angle(1), 1800, 900);
    // Distance from the centre grows along the log (with the turn's spread).
    auto dist = [&](int n) { return std::hypot(r.placed.x(n) - 150.0, r.placed.y(n) - 100.0); };
    EXPECT_LT(dist(1), dist(r.placed.count() / 4));
    EXPECT_LT(dist(r.placed.count() / 4), dist(r.placed.count()));
    // No rows, no statistics.
    EXPECT_TRUE(r.textRows.isEmpty());
    EXPECT_EQ(r.stats.rows, 0);
    EXPECT_EQ(r.stats.characters, 0);
}

TEST(CircularMosaic, FirstCharactersSitExactlyOnTheSpiral)
{
    // A 48 x 48 picture of one colour, FS 12 and CR 20 (m = 0.6), the engine
    // "Fixed" (size FS at the point itself) and a text of "M" only, 14 pixels
    // wide. Worked through the steps: r starts at 6; the first step is
    // min(1, (0 + 14 / 6.6) / 2) = 1 radian, so r = 5 m = 3 and the point is
    // (24 + 3 sin -1, 24 + 3 cos -1) = (21.48, 25.62), turned
    // round((pi + 1) x 1800 / pi) = 2373; then prev = 14 / r, and so on.
    ProjectParameters p = circleParams(MatchEngine::Fixed);
    p.font.name = QStringLiteral("DejaVu Sans");
    mosaic::FaceTable faces(p.font, false);
    ASSERT_EQ(faces.measure(0, 12).advance(U'M'), 14) << "the font these positions were worked out with";

    QImage picture(48, 48, QImage::Format_ARGB32);
    picture.fill(qRgb(90, 140, 200));
    MosaicInput in{picture, {QString(200, QLatin1Char('M'))}, p};
    Random random(1);
    const MosaicResult r = renderMosaic(in, random, {});
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    struct Record { int x, y, angle; };
    const Record expected[] = {
        {21, 26, 2373}, {19, 22, 2946}, {23, 15, 3519}, {33, 16, 4092}, {38, 28, 4665},
        {30, 41, 5189}, {16, 42, 5634}, {4, 34, 6028},  {0, 20, 6385},  {5, 7, 6715},
    };
    ASSERT_GE(r.placed.count(), int(std::size(expected)));
    for (int n = 1; n <= int(std::size(expected)); ++n) {
        const Record &e = expected[n - 1];
        EXPECT_EQ(r.placed.x(n), e.x) << "record " << n;
        EXPECT_EQ(r.placed.y(n), e.y) << "record " << n;
        EXPECT_EQ(r.placed.angle(n), e.angle) << "record " << n;
        EXPECT_EQ(r.placed.size(n), 12) << "record " << n;
        EXPECT_EQ(r.placed.text(n), QStringLiteral("M")) << "record " << n;
    }
}

TEST(CircularMosaic, OnlyTheFourthEngineScatters)
{
    // Chaoticness moves nothing with items 0-2; item 3 applies it (and
    // ignores the density mask).
    for (MatchEngine engine : {MatchEngine::Luminance, MatchEngine::Fixed, MatchEngine::DensityMask}) {
        SCOPED_TRACE(int(engine));
        ProjectParameters calm = circleParams(engine);
        ProjectParameters wild = calm;
        wild.setValue(P::ChaoticBar, 20);
        const MosaicResult a = renderCircle(gradient(200, 160), calm);
        const MosaicResult b = renderCircle(gradient(200, 160), wild);
        ASSERT_TRUE(a.ok() && b.ok());
        ASSERT_GT(a.placed.count(), 50);
        int moved = 0;
        for (int n = 1; n <= std::min(a.placed.count(), b.placed.count()); ++n)
            moved += (a.placed.x(n) != b.placed.x(n) || a.placed.y(n) != b.placed.y(n));
        if (engine == MatchEngine::DensityMask)
            EXPECT_GT(moved, a.placed.count() / 2);
        else
            EXPECT_EQ(moved, 0);
    }
}

TEST(CircularMosaic, UprightCharactersAreLoggedUpright)
{
    ProjectParameters p = circleParams();
    p.setFlag(P::CBCircRot, true);
    const MosaicResult r = renderCircle(gradient(200, 160), p);
    ASSERT_TRUE(r.ok());
    ASSERT_GT(r.placed.count(), 0);
    for (int n = 1; n <= r.placed.count(); ++n)
        ASSERT_EQ(r.placed.angle(n), 0);

    p.setFlag(P::CBCircRot, false);
    const MosaicResult turned = renderCircle(gradient(200, 160), p);
    int nonZero = 0;
    for (int n = 1; n <= turned.placed.count(); ++n)
        nonZero += turned.placed.angle(n) != 0;
    EXPECT_GT(nonZero, turned.placed.count() / 2);
}

TEST(CircularMosaic, ReproducibleOnAnyThreadCount)
{
    ProjectParameters p = circleParams(MatchEngine::DensityMask);
    p.setValue(P::ChaoticBar, 8);
    p.setValue(P::FontChangeBar, 6);
    for (bool hq : {true, false}) {
        for (EngineType type : {EngineType::Normal, EngineType::Blend}) {
            SCOPED_TRACE(testing::Message() << hq << " " << int(type));
            p.selectEngine(type);
            MosaicInput in{gradient(220, 180), {QStringLiteral("spiral")}, p};
            in.highQuality = hq;
            in.threads = 2;
            Random r1(5), r2(5);
            const MosaicResult a = renderCircularMosaic(in, r1, {});
            in.threads = 1;
            const MosaicResult b = renderCircularMosaic(in, r2, {});
            ASSERT_TRUE(a.ok() && b.ok());
            EXPECT_EQ(a.image, b.image);
            EXPECT_EQ(a.placed.count(), b.placed.count());
        }
    }
}

TEST(CircularMosaic, BlendPutsThePictureIntoTheCharacters)
{
    // White background, red picture: with Blend the characters show the
    // picture itself; the background stays white.
    ProjectParameters p = circleParams(MatchEngine::Fixed);
    p.selectEngine(EngineType::Blend);
    p.setColour(P::BackShape, qRgb(255, 255, 255));
    QImage red(160, 120, QImage::Format_ARGB32);
    red.fill(qRgb(200, 10, 10));
    const MosaicResult r = renderCircle(red, p);
    ASSERT_TRUE(r.ok());
    int redPixels = 0;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 160; ++x) {
            const QRgb c = r.image.pixel(x, y);
            ASSERT_EQ(qAlpha(c), 255);
            if (c == qRgb(200, 10, 10))
                ++redPixels;
            else
                ASSERT_TRUE(qRed(c) >= 200 && qGreen(c) >= 10 && qGreen(c) == qBlue(c)) << std::hex << c;
        }
    }
    EXPECT_GT(redPixels, 200);
}

TEST(CircularMosaic, CancelStopsTheSpiral)
{
    long long calls = 0;
    const MosaicResult r = renderCircle(gradient(200, 160), circleParams(), 7, 2, {0.5, 0.5},
                                        [&](long long, long long) { return ++calls < 30; });
    ASSERT_FALSE(r.image.isNull());
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(calls, 30);
    EXPECT_LE(r.placed.count(), 30);
    EXPECT_GT(r.placed.count(), 0);
}

TEST(CircularMosaic, CentreOutsideThePictureStillCoversIt)
{
    const MosaicResult r = renderCircle(gradient(160, 120), circleParams(), 7, 2, {1.6, -0.4});
    ASSERT_TRUE(r.ok());
    int nearCorner = 0; // characters near the far corner (0, 120)
    for (int n = 1; n <= r.placed.count(); ++n)
        nearCorner += r.placed.x(n) < 30 && r.placed.y(n) > 90;
    EXPECT_GT(nearCorner, 0);
}

TEST(CircularMosaic, PreviewDrawsDotsAtPictureSize)
{
    ProjectParameters p = circleParams();
    p.setValue(P::SizeBar, 20);
    Random random(1);
    const QImage preview = circlePreview(QSize(240, 180), p, QPointF(0.5, 0.5), true, random);
    ASSERT_EQ(preview.size(), QSize(240, 180));
    int dark = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 240; ++x)
            dark += qGray(preview.pixel(x, y)) < 128;
    EXPECT_GT(dark, 100);
    EXPECT_LT(dark, 240 * 180 / 4); // dots, not solid text
    EXPECT_TRUE(circlePreview(QSize(0, 10), p, QPointF(0.5, 0.5), true, random).isNull());
}

// The progress label follows the stages of a run: the layout (rows or
// spiral), then the pass after it, also after a cancel.
TEST(MosaicStages, EachLayoutNamesItsStagesInOrder)
{
    EXPECT_EQ(mosaicPreparingText(), QStringLiteral("Initiate mosaic creation..."));
    EXPECT_EQ(mosaicStageText(MosaicStage::Rows), QStringLiteral("Creating text mosaic..."));
    EXPECT_EQ(mosaicStageText(MosaicStage::Spiral), QStringLiteral("Creating circular text mosaic..."));
    EXPECT_EQ(mosaicStageText(MosaicStage::Blending), QStringLiteral("Blending text..."));

    struct Case { bool circular; bool cancel; std::vector<MosaicStage> stages; };
    const Case cases[] = {
        {false, false, {MosaicStage::Rows, MosaicStage::Blending}},
        {true, false, {MosaicStage::Spiral, MosaicStage::Blending}},
        {false, true, {MosaicStage::Rows, MosaicStage::Blending}},
        {true, true, {MosaicStage::Spiral, MosaicStage::Blending}},
    };
    for (const Case &c : cases) {
        ProjectParameters p = circleParams();
        p.setFlag(P::CBCirc, c.circular);
        std::vector<MosaicStage> seen;
        MosaicInput in{gradient(120, 90), {QStringLiteral("Round and round")}, p};
        in.stage = [&seen](MosaicStage s) { seen.push_back(s); };
        Random random(1);
        const MosaicResult r = renderMosaic(in, random, [&](long long, long long) { return !c.cancel; });
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.cancelled, c.cancel);
        EXPECT_EQ(seen, c.stages) << c.circular << c.cancel;
    }
}

TEST(CircularMosaic, ProgressFollowsTheSpiralToItsEnd)
{
    // The bar must not sit at its end while the outer turns are still laid:
    // few reports come from the last tenth, and the last one is complete.
    for (QPointF centre : {QPointF(0.5, 0.5), QPointF(0.1, 0.2)}) {
        std::vector<std::pair<long long, long long>> reports;
        const MosaicResult r = renderCircle(gradient(300, 220), circleParams(), 7, 2, centre,
                                            [&](long long done, long long total) {
                                                reports.emplace_back(done, total);
                                                return true;
                                            });
        ASSERT_TRUE(r.ok());
        ASSERT_GT(reports.size(), 100u);
        long long previous = 0;
        size_t nearEnd = 0;
        for (const auto &[done, total] : reports) {
            EXPECT_GE(done, previous);
            EXPECT_LE(done, total);
            previous = done;
            if (done * 10 >= total * 9)
                ++nearEnd;
        }
        EXPECT_EQ(reports.back().first, reports.back().second);
        EXPECT_LT(nearEnd, reports.size() / 10);
    }
}
