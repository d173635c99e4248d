/*
 * Renders small synthetic pictures through renderPreview and holds each preview against a direct
 * render of the same request. A request carries the art code, picture, parameters, text and a
 * fixed seed, so both paths draw the same random numbers and their pixels can be compared exactly.
 * Other tests cover zoom and the visible part, cancelling, error messages and parameter scaling.
 * The worker test queues several requests and checks which one is delivered.
 */
#include "preview/PreviewRender.h"
#include "preview/PreviewWorker.h"
#include "render/AsciiArt.h"
#include "render/CrazyCharacters.h"
#include "render/TextMosaic.h"
#include "render/WordArt.h"
#include "support/TestHome.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace gm;

namespace {

// Light at the top left, dark at the bottom right, with a bright disc.
QImage picture(int w, int h)
{
    // A new QImage starts with uninitialised pixels, so the loops must set every one of them.
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Squared distance from the disc's centre at a third of the width and half the height.
            // The limit h * h / 16 makes the radius h / 4: for 160 x 100 the centre is (53, 50)
            // and the radius 25.
            const int d = (x - w / 3) * (x - w / 3) + (y - h / 2) * (y - h / 2);
            // Outside the disc v falls from 255 at the top left to 57 at the bottom right of a 160
            // x 100 picture, so all three channels derived from it stay within 0 to 255.
            const int v = d < (h * h) / 16 ? 240 : 255 - 200 * (x + y) / (w + h);
            img.setPixel(x, y, qRgb(v, v / 2 + 40, 255 - v));
        }
    return img;
}

// Numbered lines, word0 upwards, so that no two are equal. The count matters to word art, which
// accepts 80 lines here and refuses 10.
QStringList manyLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral("word%1").arg(i));
    return lines;
}

ProjectParameters baseParams()
{
    ProjectParameters p;
    p.font.name = QStringLiteral("Liberation Sans");
    p.setValue(P::FontSizeBar, 8);
    p.setValue(P::LineDistBar, 10);
    p.setValue(P::ChaoticBar, 4);
    p.setValue(P::FontSizeBar2, 10);
    p.setValue(P::FontSizeBar3, 10);
    p.setValue(P::DensityBar, 100);
    p.setValue(P::FontSizeBar4, 12);
    return p;
}

// Leaves zoom and visible area at their defaults, which the pixel comparisons rely on to get the
// whole result at full size. Crazy characters also need a layer and a chosen colour, which the
// tests add themselves.
PreviewRequest requestFor(ArtCode art, const ProjectParameters &params, const QImage &pic)
{
    PreviewRequest r;
    r.art = art;
    r.picture = pic;
    r.params = params;
    r.text = art == ArtWord ? manyLines(80) : QStringList{QStringLiteral("Live text mosaic")};
    r.seed = 77;
    return r;
}

// What Start renders for the same request (same renderer, same seed).
QImage startRender(const PreviewRequest &r)
{
    // A fresh generator from the request's seed on each call; sharing one between calls would
    // shift the sequence and break the pixel comparison.
    Random random(r.seed);
    QString error;
    switch (r.art) {
    case ArtMosaic: {
        MosaicInput input{r.picture, r.text, r.params};
        input.highQuality = r.highQuality;
        return renderMosaic(input, random, {}).image;
    }
    case ArtASCII:
        // The result is dereferenced without a test, so the request must be one the renderer
        // accepts. The tests call this after asserting that the preview of the same request is ok.
        return renderAsciiArt(r.picture, r.params, random, {}, &error)->image;
    case ArtWord:
        return renderWordArt(r.picture, r.text, r.params, random, {}, &error, r.wordInk)->image;
    case ArtCrazy:
        return renderCrazyArt(r.picture, r.alpha, r.params, random, {}, r.crazyLayer, r.crazySelectColour).layer;
    default:
        break;
    }
    return {};
}

// One variant of an art: set changes a copy of the base parameters, and name labels its failures.
struct ArtCase {
    const char *name;
    ArtCode art;
    std::function<void(ProjectParameters &)> set;
};

const std::vector<ArtCase> &artCases()
{
    static const std::vector<ArtCase> cases = {
        {"mosaic rows", ArtMosaic, [](ProjectParameters &) {}},
        {"mosaic rows, blend", ArtMosaic, [](ProjectParameters &p) { p.selectEngine(EngineType::Blend); }},
        {"mosaic spiral", ArtMosaic, [](ProjectParameters &p) { p.setFlag(P::CBCirc, true); }},
        {"ascii text", ArtASCII, [](ProjectParameters &) {}},
        {"ascii blocks", ArtASCII, [](ProjectParameters &p) { p.setFlag(P::CBBlok, true); }},
        {"word art", ArtWord, [](ProjectParameters &) {}},
        {"crazy characters", ArtCrazy, [](ProjectParameters &) {}},
        {"crazy characters, chosen colour", ArtCrazy,
         [](ProjectParameters &p) { p.setFlag(P::RB1, true); }},
    };
    return cases;
}

} // namespace

// A preview of the whole result at 100 % is what Start gives with the same
// settings and seed, pixel for pixel; a preview at a smaller zoom is the
// whole result at that scale.
TEST(Preview, AtFullSizeGivesStartsPixelsAndScalesDownWithTheZoom)
{
    gmtest::TestHome home;
    const QImage pic = picture(160, 100);
    for (const ArtCase &c : artCases()) {
        SCOPED_TRACE(c.name);
        ProjectParameters params = baseParams();
        c.set(params);
        PreviewRequest r = requestFor(c.art, params, pic);
        if (c.art == ArtCrazy) {
            // The run paints over what the drawing layer holds.
            r.crazyLayer = QImage(pic.size(), QImage::Format_ARGB32_Premultiplied);
            // Gives the layer a known opaque content, since a new QImage is uninitialised and the
            // result includes what lies beneath the characters.
            r.crazyLayer.fill(qRgb(250, 240, 200));
            r.crazySelectColour = QColor(200, 30, 90);
        }

        const Preview full = renderPreview(r, {});
        ASSERT_TRUE(full.ok()) << full.error.toStdString();
        const QImage start = startRender(r);
        EXPECT_EQ(full.resultSize, start.size());
        EXPECT_EQ(full.area, QRectF(QPointF(0, 0), QSizeF(start.size())));
        // QImage equality also compares formats, so both sides are brought to the same one first.
        EXPECT_EQ(full.image.convertToFormat(QImage::Format_ARGB32), start.convertToFormat(QImage::Format_ARGB32));

        r.zoom = 0.5;
        const Preview half = renderPreview(r, {});
        ASSERT_TRUE(half.ok()) << half.error.toStdString();
        // The area is in pixels of the full result, so it stays the same while the image itself
        // halves.
        EXPECT_EQ(half.area, full.area);
        if (params.flag(P::CBBlok)) {
            EXPECT_EQ(half.image.size(), start.size()); // tiles have one size
        } else {
            // One pixel of tolerance covers the rounding of scaled lengths.
            EXPECT_NEAR(half.image.width(), start.width() / 2, 1);
            EXPECT_NEAR(half.image.height(), start.height() / 2, 1);
        }
    }
}

TEST(Preview, ZoomedInRendersOnlyThePartInView)
{
    const QImage pic = picture(400, 300);
    ProjectParameters params = baseParams();
    params.setValue(P::SizeBar, 20); // an 800 x 600 result
    params.setFlag(P::CBCirc, true);
    PreviewRequest r = requestFor(ArtMosaic, params, pic);
    r.zoom = 2.0;
    r.visible = QRect(300, 200, 100, 80);
    const Preview p = renderPreview(r, {});
    ASSERT_TRUE(p.ok()) << p.error.toStdString();
    EXPECT_EQ(p.resultSize, QSize(800, 600));
    EXPECT_EQ(p.area, QRectF(300, 200, 100, 80));
    // One image pixel per result pixel: a zoom of 2 narrows what is rendered but does not enlarge
    // it, hence the scale of 1.
    EXPECT_EQ(p.image.size(), QSize(100, 80));
    EXPECT_EQ(p.scale, 1.0);

    // A part that leaves the result is cut to it; a part outside it is refused.
    r.visible = QRect(750, 550, 100, 100);
    // The result ends at 800 x 600, so 750 + 100 and 550 + 100 both overshoot by 50 and leave 50 x
    // 50.
    EXPECT_EQ(renderPreview(r, {}).area, QRectF(750, 550, 50, 50));
    r.visible = QRect(900, 0, 10, 10);
    EXPECT_FALSE(renderPreview(r, {}).error.isEmpty());
}

TEST(Preview, StopsWhenToldAndReportsProblemsAsMessages)
{
    PreviewRequest r = requestFor(ArtMosaic, baseParams(), picture(200, 150));
    int calls = 0;
    // The callback allows the first call and refuses the second; a count of exactly 2 shows that
    // it is not asked again after refusing.
    const Preview stopped = renderPreview(r, [&calls](long long, long long) { return ++calls < 2; });
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_FALSE(stopped.ok());
    EXPECT_EQ(calls, 2);

    r.picture = QImage();
    EXPECT_FALSE(renderPreview(r, {}).error.isEmpty());
    // Builds a new request because the picture of the old one is now null and would cause an error
    // by itself.
    r = requestFor(ArtWord, baseParams(), picture(100, 80));
    r.text = manyLines(10); // too few lines for word art
    EXPECT_FALSE(renderPreview(r, {}).error.isEmpty());
}

TEST(Preview, SmallerScaleShrinksTheLengthsTheArtDrawsWith)
{
    ProjectParameters p = baseParams();
    p.setValue(P::FontSizeBar, 16);
    p.setValue(P::LineDistBar, 20);
    EXPECT_EQ(previewParameters(ArtMosaic, p, 1.0), p);
    const ProjectParameters half = previewParameters(ArtMosaic, p, 0.5);
    EXPECT_EQ(half.value(P::FontSizeBar), 8);
    EXPECT_EQ(half.value(P::LineDistBar), 10);
    EXPECT_EQ(half.value(P::ChaoticBar), 2);
    // Below the smallest size the control offers, but never below 1.
    const ProjectParameters tiny = previewParameters(ArtASCII, p, 0.01);
    // 10 x 0.01 is 0.1, which is raised to 1.
    EXPECT_EQ(tiny.value(P::FontSizeBar2), 1);
}

// The latest request wins: an older one still rendering is stopped and never
// delivered, and only the newest preview arrives.
TEST(PreviewWorker, TheLatestRequestWins)
{
    PreviewWorker worker;
    // The spies must be connected before the first request, or early signals would be missed.
    QSignalSpy ready(&worker, &PreviewWorker::ready);
    QSignalSpy dropped(&worker, &PreviewWorker::dropped);

    ProjectParameters slow = baseParams();
    // Doubles 1200 x 900 to 2400 x 1800, to keep the worker busy while the later requests come in.
    slow.setValue(P::SizeBar, 20);
    PreviewRequest big = requestFor(ArtMosaic, slow, picture(1200, 900));
    const quint64 first = worker.request(big);
    const quint64 second = worker.request(big);
    PreviewRequest small = requestFor(ArtASCII, baseParams(), picture(80, 60));
    const quint64 last = worker.request(small);
    EXPECT_LT(first, second);
    EXPECT_LT(second, last);
    ASSERT_TRUE(worker.waitForIdle(60000));

    ASSERT_EQ(ready.count(), 1);
    EXPECT_EQ(ready.at(0).at(0).value<quint64>(), last);
    // The size identifies the small ASCII request, so the preview itself is checked as well as its
    // number.
    EXPECT_EQ(ready.at(0).at(1).value<Preview>().resultSize, QSize(80, 60));
    // How many requests are reported as dropped is left open; the last one must not be among them.
    for (const QList<QVariant> &d : dropped)
        EXPECT_NE(d.at(0).value<quint64>(), last);

    // Cancel: the running request is dropped and nothing is delivered.
    worker.request(big);
    worker.cancel();
    ASSERT_TRUE(worker.waitForIdle(60000));
    // Still the one delivery from before, so the cancelled request added none.
    EXPECT_EQ(ready.count(), 1);
}

// The preview keeps what it made for the last request (the resampled
// picture, word art's grey map, the glyphs of its fonts). Changed one after
// the other, each setting those depend on gives a preview that is again
// Start's render of the new settings, pixel for pixel.
TEST(Preview, EqualsStartAfterEachSettingItKeepsWorkFor)
{
    gmtest::TestHome home;
    const QImage pic = picture(160, 100);
    struct Step {
        const char *name;
        std::function<void(ProjectParameters &)> set;
    };
    // The steps add up: parameters are not reset between them, so the brightness step still has
    // the cut-off, limits, font and sizes set before it. Their order therefore decides which
    // combinations are tested.
    const Step steps[] = {
        {"as it starts", [](ProjectParameters &) {}},
        {"cut-off", [](ProjectParameters &p) { p.setValue(P::CutOffBar, 40); }},
        {"word art threshold", [](ProjectParameters &p) { p.setValue(P::ThresholdBar, 90); }},
        {"word art contrast", [](ProjectParameters &p) { p.setValue(P::ContrastBar2, 40); }},
        {"crazy limits", [](ProjectParameters &p) {
             p.setValue(P::LumLimitBar, 30);
             p.setValue(P::SatLimitBar, 20);
         }},
        {"font face", [](ProjectParameters &p) { p.font.name = QStringLiteral("DejaVu Serif"); }},
        {"font style", [](ProjectParameters &p) {
             p.font.bold = true;
             p.font.italic = true;
         }},
        {"font sizes", [](ProjectParameters &p) {
             // All four sizes change together, so the step affects an art whichever of them it
             // reads.
             p.setValue(P::FontSizeBar, 11);
             p.setValue(P::FontSizeBar2, 13);
             p.setValue(P::FontSizeBar3, 14);
             p.setValue(P::FontSizeBar4, 16);
         }},
        {"brightness", [](ProjectParameters &p) { p.setValue(P::BrightnessBar, 40); }},
        {"contrast", [](ProjectParameters &p) { p.setValue(P::ContrastBar, -30); }},
        {"saturation", [](ProjectParameters &p) { p.setValue(P::SaturationBar, -60); }},
    };
    for (const ArtCase &c : artCases()) {
        SCOPED_TRACE(c.name);
        // Each art starts again from the base parameters, so steps do not carry over from one art
        // to the next.
        ProjectParameters params = baseParams();
        c.set(params);
        for (const Step &s : steps) {
            SCOPED_TRACE(s.name);
            s.set(params);
            PreviewRequest r = requestFor(c.art, params, pic);
            if (c.art == ArtCrazy) {
                r.crazyLayer = QImage(pic.size(), QImage::Format_ARGB32_Premultiplied);
                r.crazyLayer.fill(qRgb(250, 240, 200));
                r.crazySelectColour = QColor(200, 30, 90);
            }
            const Preview preview = renderPreview(r, {});
            ASSERT_TRUE(preview.ok()) << preview.error.toStdString();
            // Rendered by calling the renderers directly, so work kept from an earlier step and
            // wrongly reused by the preview shows up as differing pixels.
            const QImage start = startRender(r);
            ASSERT_EQ(preview.image.size(), start.size());
            EXPECT_EQ(preview.image.convertToFormat(QImage::Format_ARGB32), start.convertToFormat(QImage::Format_ARGB32));
        }
    }
}
