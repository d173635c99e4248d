#include "base/ThreadBudget.h"
#include "render/toolkit/FontList.h"
#include "render/WordArt.h"
#include "core/SourcePicture.h"
#include "support/TestHome.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace gm;

namespace {

QStringList words(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral("w%1").arg(QString(i % 9 + 1, QLatin1Char('o'))) + QString::number(i));
    return lines;
}

// Dark on the left half, white on the right.
QImage halfDark(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(0xFFFFFFFF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            img.setPixel(x, y, qRgb(20, 20, 20));
    return img;
}

ProjectParameters wordParams()
{
    ProjectParameters p;
    p.font.name = QStringLiteral("Liberation Sans");
    p.setValue(P::FontSizeBar3, 10);
    p.setValue(P::DensityBar, 100);
    p.setValue(P::FontChangeBar2, 0);
    return p;
}

} // namespace

TEST(WordArt, NeedsALastLineIndexOfAtLeast64)
{
    ProjectParameters p = wordParams();
    Random random(1);
    QString error;
    EXPECT_FALSE(renderWordArt(halfDark(100, 100), words(64), p, random, {}, &error));
    EXPECT_EQ(error, QStringLiteral("Number of lines (63) too low. Should be larger than 64."));
    error.clear();
    EXPECT_TRUE(renderWordArt(halfDark(100, 100), words(65), p, random, {}, &error)) << error.toStdString();
}

TEST(WordArt, GreyMapWhitensEverythingLighterThanTheLimit)
{
    QImage src(3, 1, QImage::Format_ARGB32);
    src.setPixel(0, 0, qRgb(126, 126, 126));
    src.setPixel(1, 0, qRgb(127, 127, 127));
    src.setPixel(2, 0, qRgb(0, 0, 255)); // grey 29
    const QImage grey = wordArtGreyMap(src, 0, 128); // limit 127
    EXPECT_EQ(grey.pixel(0, 0), qRgb(126, 126, 126));
    EXPECT_EQ(grey.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(grey.pixel(2, 0), qRgb(29, 29, 29));
    // More contrast darkens dark greys; less brightens them toward the middle.
    EXPECT_LT(qBlue(wordArtGreyMap(src, 50, 128).pixel(0, 0)), 126);
    EXPECT_GT(qBlue(wordArtGreyMap(src, -50, 20).pixel(2, 0)), 29);
}

TEST(WordArt, WordsFillOnlyTheDarkPartWithoutOverlapping)
{
    ProjectParameters p = wordParams();
    // Short words, so that a word begun at the edge of the dark half cannot
    // reach far into the white half.
    QStringList text;
    for (int i = 0; i < 100; ++i)
        text.append(QStringLiteral("w%1").arg(i));
    Random random(11);
    auto r = renderWordArt(halfDark(400, 300), text, p, random, {}, nullptr);
    ASSERT_TRUE(r);
    ASSERT_GT(r->placed.count(), 20);
    const QSet<QString> known(text.begin(), text.end());
    for (int i = 1; i <= r->placed.count(); ++i) {
        const TPlaced w = r->placed.at(i);
        EXPECT_TRUE(known.contains(w.Text)) << w.Text.toStdString();
        // Grey 20 gives Round((2.5 - 2.3 x 20 / 255) x 10) = 23 points.
        EXPECT_EQ(w.Size, 23);
        EXPECT_LT(w.X, 200 + 30);
        EXPECT_EQ(w.Font, QStringLiteral("Liberation Sans"));
    }
    // Nothing is drawn on the white half.
    for (int y = 0; y < 300; ++y)
        for (int x = 280; x < 400; ++x)
            ASSERT_EQ(r->image.pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
    // The same seed gives the same words at the same places.
    Random again(11);
    auto r2 = renderWordArt(halfDark(400, 300), text, p, again, {}, nullptr);
    ASSERT_TRUE(r2);
    EXPECT_EQ(r2->image, r->image);
}

TEST(WordArt, LightPictureGetsNoWordAndFontChangeDrawsFromTheList)
{
    ProjectParameters p = wordParams();
    Random random(4);
    QImage light(200, 200, QImage::Format_ARGB32);
    light.fill(qRgb(200, 200, 200));
    auto none = renderWordArt(light, words(70), p, random, {}, nullptr);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->placed.count(), 0);

    p.setValue(P::FontChangeBar2, 10);
    auto r = renderWordArt(halfDark(400, 300), words(70), p, random, {}, nullptr);
    ASSERT_TRUE(r);
    QSet<QString> faces;
    for (int i = 1; i <= r->placed.count(); ++i)
        faces.insert(r->placed.at(i).Font);
    EXPECT_GT(faces.size(), 3);
    EXPECT_FALSE(faces.contains(QStringLiteral("Verdana")));
    EXPECT_FALSE(faces.contains(QStringLiteral("Liberation Sans")));
}

TEST(WordArt, CancelKeepsTheWordsPlaced)
{
    ProjectParameters p = wordParams();
    Random random(2);
    auto r = renderWordArt(halfDark(300, 300), words(70), p, random,
                           [](long long done, long long) { return done < 30; }, nullptr);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->cancelled);
    for (int i = 1; i <= r->placed.count(); ++i)
        EXPECT_LT(r->placed.at(i).Y, 30 + 40);
}

// A canvas of no pixels (a 4 x 4 picture at size 0.1) is an empty result
// with a 0 x 0 grid, in word art and in both ASCII variants.
TEST(WordArt, ACanvasOfNoPixelsGivesAnEmptyResultAsAsciiArtDoes)
{
    ProjectParameters p = wordParams();
    p.setValue(P::SizeBar3, 1);
    p.setValue(P::SizeBar2, 1);
    const QImage tiny = halfDark(4, 4);
    Random random(1);
    QString error;
    auto word = renderWordArt(tiny, words(70), p, random, {}, &error);
    ASSERT_TRUE(word) << error.toStdString();
    EXPECT_TRUE(word->image.isNull());
    EXPECT_EQ(word->grid, QSize(0, 0));
    EXPECT_EQ(word->placed.count(), 0);
    for (const bool blocks : {false, true}) {
        p.setFlag(P::CBBlok, blocks);
        auto ascii = renderAsciiArt(tiny, p, random, {}, &error);
        ASSERT_TRUE(ascii) << error.toStdString();
        EXPECT_TRUE(ascii->image.isNull());
        EXPECT_EQ(ascii->grid, QSize(0, 0));
        EXPECT_TRUE(ascii->text.isEmpty());
        EXPECT_EQ(ascii->placed.count(), 0);
    }
}

// The preview shows the grey map the render uses: transparent parts of the
// picture are light in both, not dark in the preview.
TEST(WordArt, PreviewReadsTransparentPartsAsTheRenderDoes)
{
    QImage picture(400, 200, QImage::Format_ARGB32);
    picture.fill(0x00000000u); // transparent black
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            picture.setPixel(x, y, 0xFF202020u);
    const auto source = sourcePictureFromImage(picture, nullptr);
    ASSERT_TRUE(source);
    const QImage rendered = wordArtGreyMap(source->source, 0, 128);
    const QImage preview = wordArtGreyMap(resamplePreview(source->source, QSize(100, 50)), 0, 128);
    ASSERT_EQ(preview.size(), QSize(100, 50));
    for (int y = 0; y < 50; ++y) {
        EXPECT_EQ(qBlue(preview.pixel(20, y)), qBlue(rendered.pixel(80, 4 * y)));
        for (int x = 52; x < 100; ++x)
            ASSERT_EQ(qBlue(preview.pixel(x, y)), 255) << x << "," << y;
    }
    EXPECT_EQ(qBlue(rendered.pixel(300, 100)), 255);
}

// The words are laid out first and drawn afterwards, strip by strip on the
// threads: the picture must be the placed words drawn one by one onto the
// background, in their order (underlined, in changing faces, and for a run
// stopped part of the way), whatever the threads.
TEST(WordArt, ThePictureIsThePlacedWordsDrawnOneByOneOnAnyThreads)
{
    QImage picture(360, 260, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 3 + y) % 200, (x + y * 2) % 180, (x * y) % 160));
    for (bool underline : {false, true}) {
        for (bool stopped : {false, true}) {
            ProjectParameters p = wordParams();
            p.font.underline = underline;
            p.setValue(P::FontChangeBar2, underline ? 6 : 0);
            p.setValue(P::LineDistBar2, 12);
            p.setColour(P::BackShape, qRgb(250, 240, 200));
            QImage first;
            for (int threads : {1, 8}) {
                SCOPED_TRACE(testing::Message() << "underline " << underline << ", stopped " << stopped << ", "
                                                << threads << " threads");
                setThreadBudget(threads);
                Random random(4);
                int calls = 0;
                const auto r = renderWordArt(picture, words(90), p, random,
                                             [&](long long, long long) { return !stopped || ++calls < 20; }, nullptr,
                                             WordArtInk{qRgb(20, 30, 140), 24});
                setThreadBudget(0);
                ASSERT_TRUE(r);
                EXPECT_EQ(r->cancelled, stopped);
                ASSERT_GT(r->placed.count(), 20);
                QImage expected(r->image.size(), QImage::Format_ARGB32_Premultiplied);
                expected.fill(p.rgb(P::BackShape));
                for (int n = 1; n <= r->placed.count(); ++n) {
                    const FontKey key{r->placed.font(n), r->placed.size(n), p.font.bold, p.font.italic, underline};
                    drawText(expected, *GlyphCache::instance().face(key), r->placed.x(n), r->placed.y(n),
                             r->placed.text(n), qRgb(20, 30, 140));
                }
                EXPECT_EQ(r->image, expected);
                if (first.isNull())
                    first = r->image;
                EXPECT_EQ(r->image, first);
            }
        }
    }
}
