// The row layout of the text mosaic: sizes and positions per match engine,
// row bookkeeping, the text options, Blend, reproducibility, cancelling,
// refusals, and the files a run writes.

#include "support/TestHome.h"

#include "core/Numeric.h"
#include "render/toolkit/GlyphCache.h"
#include "render/toolkit/Resample.h"
#include "render/TextMosaic.h"
#include "render/TextMosaicCommon.h"
#include "render/WordArt.h"
#include "prep/DensityMask.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <vector>

using namespace gm;

namespace {

QImage solid(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

ProjectParameters mosaicParams(int fontSize, int lineDistance, MatchEngine engine)
{
    ProjectParameters p;
    p.setValue(P::FontSizeBar, fontSize);
    p.setValue(P::LineDistBar, lineDistance);
    p.setValue(P::MatchBox, static_cast<int>(engine));
    p.setValue(P::SizeBar, 10);
    p.font.name = QStringLiteral("Arial");
    return p;
}

MosaicResult render(const QImage &picture, const ProjectParameters &p,
                    QStringList text = {QStringLiteral("The quick brown fox jumps over the lazy dog")},
                    uint64_t seed = 1, int threads = 2, const QImage *mask = nullptr,
                    const ProgressFn &progress = {})
{
    MosaicInput in{picture, text, p};
    in.threads = threads;
    in.densityMask = mask;
    Random random(seed);
    return renderTextMosaic(in, random, progress);
}

// The records of each text row, by the row lengths.
std::vector<std::vector<TPlaced>> recordsByRow(const MosaicResult &r)
{
    std::vector<std::vector<TPlaced>> rows;
    int n = 1;
    for (const QString &row : r.textRows) {
        rows.emplace_back();
        for (int i = 0; i < row.size(); ++i)
            rows.back().push_back(r.placed.at(n++));
    }
    return rows;
}

} // namespace

TEST(TextMosaic, SizeAndPlaceFollowTheEngine)
{
    // FS 16, LD 38, D 0: the row band's lower edge is y + 38.
    struct Case {
        MatchEngine engine;
        int grey;
        int size;
        int offset; // Y - row y
        bool blackMask;
    };
    const Case cases[] = {
        {MatchEngine::Luminance, 0, 32, 6, false},
        {MatchEngine::Luminance, 128, 20, 18, false},
        {MatchEngine::Luminance, 255, 8, 30, false},
        {MatchEngine::Fixed, 0, 16, 0, false},
        {MatchEngine::Fixed, 255, 16, 0, false},
        // Nothing drawn above the first row: the free space gives FS.
        {MatchEngine::Dynamic, 128, 16, 22, false},
        // Range 3: white gives round(0.81 x 0.19 x 16) = 2, raised to 4;
        // black round(0.81 x 1.19 x 16) = 15. Kerning does not matter here.
        {MatchEngine::DensityMask, 0, 4, 34, false},
        {MatchEngine::DensityMask, 255, 15, 23, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "engine " << int(c.engine) << " grey " << c.grey);
        ProjectParameters p = mosaicParams(16, 38, c.engine);
        p.setValue(P::MaskRangeBar, 3);
        const QImage picture = solid(300, 120, qRgb(c.grey, c.grey, c.grey));
        const QImage mask = solid(300, 120, c.blackMask ? 0xFF000000u : 0xFFFFFFFFu);
        const MosaicResult r = render(picture, p, {QStringLiteral("Mosaic text")}, 1, 2, &mask);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        const auto rows = recordsByRow(r);
        ASSERT_FALSE(rows.empty());
        ASSERT_FALSE(rows[0].empty());
        for (const TPlaced &t : rows[0]) {
            EXPECT_EQ(t.Size, c.size);
            EXPECT_EQ(t.Y, c.offset);
            EXPECT_EQ(t.Angle, 0);
        }
        if (c.engine != MatchEngine::Dynamic) {
            ASSERT_GE(rows.size(), 2u);
            for (const TPlaced &t : rows[1])
                EXPECT_EQ(t.Y, 38 + c.offset);
        }
    }
}

TEST(TextMosaic, RowsStartAtTheKernedFirstColumn)
{
    // FS 16: x starts at 16 div 3 = 5, the first character at 5 + K.
    struct Case {
        int kerning;
        MatchEngine engine;
        int firstX;
    };
    const Case cases[] = {
        {0, MatchEngine::Luminance, 5},
        {25, MatchEngine::Luminance, 9},   // K = 4
        {-25, MatchEngine::Fixed, 1},      // K = -4
        {25, MatchEngine::DensityMask, 5}, // K = 4 div 5 = 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kerning);
        ProjectParameters p = mosaicParams(16, 40, c.engine);
        p.setValue(P::MosKernBar, c.kerning);
        const MosaicResult r = render(solid(240, 100, qRgb(90, 60, 30)), p);
        ASSERT_TRUE(r.ok());
        for (const auto &row : recordsByRow(r)) {
            ASSERT_FALSE(row.empty());
            EXPECT_EQ(row.front().X, c.firstX);
        }
    }
}

TEST(TextMosaic, RowsAreBegunWhileTheBandFits)
{
    // H 100, LD 38: rows at y 0 and 38 (both below 62), none at 76.
    ProjectParameters p = mosaicParams(16, 38, MatchEngine::Fixed);
    MosaicResult r = render(solid(200, 100, qRgb(0, 0, 0)), p);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.stats.rows, 2);
    EXPECT_EQ(r.textRows.size(), 2);
    EXPECT_EQ(r.stats.characters, r.placed.count());
    EXPECT_EQ(r.stats.columns, mosaicColumns(r.stats.characters, 2));

    // A result no taller than the line distance has no rows and 0 columns.
    r = render(solid(200, 38, qRgb(0, 0, 0)), p);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.stats.rows, 0);
    EXPECT_EQ(r.stats.columns, 0);
    EXPECT_EQ(r.placed.count(), 0);
    EXPECT_EQ(mosaicTextLines(r).mid(0, 3),
              QStringList({"Number of characters: 0", "Number of columns: 0", "Number of rows: 0"}));
}

TEST(TextMosaic, ColumnsRoundHalvesToEven)
{
    const struct {
        int chars, rows, columns;
    } cases[] = {{5, 2, 2}, {7, 2, 4}, {9, 2, 4}, {10, 4, 2}, {0, 3, 0}, {12, 0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(mosaicColumns(c.chars, c.rows), c.columns) << c.chars << "/" << c.rows;
}

TEST(TextMosaic, RowsEndBeforeTheRightEdge)
{
    // A row goes on while the pen before a character is below W + K - FS.
    ProjectParameters p = mosaicParams(10, 20, MatchEngine::Fixed);
    const int W = 300;
    const MosaicResult r = render(solid(W, 100, qRgb(20, 20, 20)), p);
    ASSERT_TRUE(r.ok());
    const GlyphFace *face = GlyphCache::instance().face(FontKey{QStringLiteral("Arial"), 10});
    for (const auto &row : recordsByRow(r)) {
        ASSERT_GE(row.size(), 2u);
        for (size_t i = 0; i + 1 < row.size(); ++i)
            EXPECT_LT(row[i].X, W - 10);
        const TPlaced &last = row.back();
        EXPECT_GE(last.X + face->advance(last.Text.at(0).unicode()), W - 10);
    }
}

TEST(TextMosaic, CharactersAboveThePictureAreConsumedNotCounted)
{
    // Black gives size 32 with FS 16; with LD 8 the first three rows would
    // start above the picture (dy = y + 8 - 32 < 0).
    ProjectParameters p = mosaicParams(16, 8, MatchEngine::Luminance);
    const QString text = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const MosaicResult r = render(solid(200, 60, qRgb(0, 0, 0)), p, {text});
    ASSERT_TRUE(r.ok());
    ASSERT_GE(r.textRows.size(), 4);
    EXPECT_TRUE(r.textRows[0].isEmpty());
    EXPECT_TRUE(r.textRows[1].isEmpty());
    EXPECT_TRUE(r.textRows[2].isEmpty());
    ASSERT_FALSE(r.textRows[3].isEmpty());
    EXPECT_NE(r.textRows[3].at(0), QChar('A')); // the text moved on meanwhile
    int drawn = 0;
    for (const QString &row : r.textRows)
        drawn += row.size();
    EXPECT_EQ(r.stats.characters, drawn);
    EXPECT_EQ(r.placed.count(), drawn);
    for (int n = 1; n <= r.placed.count(); ++n)
        EXPECT_GE(r.placed.y(n), 0);
}

TEST(TextMosaic, TransparentPartsGetNoCharactersAndDoNotUseText)
{
    // The left half is transparent: every row starts its text where the
    // opaque part begins, and the text does not advance across the gap.
    QImage picture = solid(300, 60, qRgb(40, 80, 120));
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 150; ++x)
            picture.setPixel(x, y, 0x00000000u);
    ProjectParameters p = mosaicParams(12, 20, MatchEngine::Fixed);
    const MosaicResult r = render(picture, p, {QStringLiteral("0123456789")});
    ASSERT_TRUE(r.ok());
    ASSERT_GE(r.textRows.size(), 1);
    EXPECT_TRUE(r.textRows[0].startsWith(QStringLiteral("0123")));
    for (int n = 1; n <= r.placed.count(); ++n)
        EXPECT_GE(r.placed.x(n), 150 - 12);
}

TEST(TextMosaic, RandomCharactersKeepTheLineBreakSpaces)
{
    ProjectParameters p = mosaicParams(10, 16, MatchEngine::Fixed);
    p.setFlag(P::CBRandChar, true);
    const MosaicResult r = render(solid(400, 100, qRgb(10, 10, 10)), p,
                                  {QStringLiteral("abc"), QStringLiteral("de")});
    ASSERT_TRUE(r.ok());
    int spaces = 0;
    for (const QString &row : r.textRows) {
        for (QChar c : row) {
            if (c == QChar(' '))
                ++spaces;
            else
                EXPECT_TRUE(c.unicode() >= 33 && c.unicode() <= 125) << int(c.unicode());
        }
    }
    // One space per line change: about one character in three or four.
    EXPECT_GT(spaces, r.stats.characters / 6);
}

TEST(TextMosaic, KeepWordsMovesAWordToTheNextBand)
{
    ProjectParameters p = mosaicParams(12, 20, MatchEngine::Fixed);
    p.setFlag(P::CBWord, true);
    const MosaicResult r =
        render(solid(220, 200, qRgb(10, 10, 10)), p,
               {QStringLiteral("tiny incomprehensibilities and some more words to wrap")});
    ASSERT_TRUE(r.ok());
    int jumps = 0;
    for (const auto &row : recordsByRow(r)) {
        for (size_t i = 1; i < row.size(); ++i) {
            if (row[i].Y != row[i - 1].Y) {
                ++jumps;
                EXPECT_EQ(row[i].Y, row[i - 1].Y + 20);
                EXPECT_EQ(row[i].X, 12); // restarts at FS, not FS div 3
            }
        }
    }
    EXPECT_GT(jumps, 0);
}

TEST(TextMosaic, NegativeKerningStillEndsEveryRow)
{
    // White gives size 16 with FS 32, where an "i" is narrower than the
    // kerning of -8: the pen still moves at least one pixel per character.
    ProjectParameters p = mosaicParams(32, 40, MatchEngine::Luminance);
    p.setValue(P::MosKernBar, -25);
    const MosaicResult r = render(solid(120, 100, qRgb(255, 255, 255)), p, {QStringLiteral("i")});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.stats.rows, 2);
    for (const auto &row : recordsByRow(r)) {
        ASSERT_GE(row.size(), 2u);
        for (size_t i = 1; i < row.size(); ++i)
            EXPECT_GT(row[i].X, row[i - 1].X);
    }
}

TEST(TextMosaic, RefusesWhatCannotBeRendered)
{
    const ProjectParameters p = mosaicParams(16, 24, MatchEngine::Luminance);
    const QImage picture = solid(100, 100, qRgb(1, 2, 3));

    MosaicResult r = render(picture, p, {});
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains(QStringLiteral("text"))) << r.error.toStdString();
    r = render(picture, p, {QString(), QString()});
    EXPECT_FALSE(r.ok());

    r = render(QImage(), p);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error.isEmpty());

    // 20000 x 21000 at size 2.0 would be 1.68 gigapixels: refused before
    // anything of that size is allocated (the picture's rows are never read).
    std::vector<uchar> oneRow(20000 * 4, 0xFF);
    const QImage huge(oneRow.data(), 20000, 21000, 0, QImage::Format_ARGB32);
    ProjectParameters big = p;
    big.setValue(P::SizeBar, 20);
    ASSERT_FALSE(huge.isNull());
    r = render(huge, big);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains(QStringLiteral("40000 x 42000"))) << r.error.toStdString();
    QString message;
    EXPECT_FALSE(mosaicSizeAllowed(QSize(20001, 20001), &message));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_TRUE(mosaicSizeAllowed(QSize(0, 10), &message)); // an empty result, not an error
    EXPECT_TRUE(mosaicSizeAllowed(QSize(4000, 3000), &message));
}

// A result of no pixels (a 4 x 4 picture at size 0.1) is an empty result:
// no rows, no characters, 0 x 0 statistics, in both layouts.
TEST(TextMosaic, AResultOfNoPixelsIsEmptyNotAnError)
{
    ProjectParameters p = mosaicParams(16, 24, MatchEngine::Luminance);
    p.setValue(P::SizeBar, 1);
    for (const bool circular : {false, true}) {
        SCOPED_TRACE(circular ? "spiral" : "rows");
        p.setFlag(P::CBCirc, circular);
        MosaicInput in{solid(4, 4, qRgb(10, 20, 30)), {QStringLiteral("abc")}, p};
        Random random(1);
        const MosaicResult r = renderMosaic(in, random, {});
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_TRUE(r.error.isEmpty());
        EXPECT_TRUE(r.image.isNull());
        EXPECT_FALSE(r.cancelled);
        EXPECT_EQ(r.placed.count(), 0);
        EXPECT_EQ(r.stats.characters, 0);
        EXPECT_EQ(r.stats.columns, 0);
        EXPECT_EQ(r.stats.rows, 0);
        EXPECT_EQ(mosaicTextLines(r), (QStringList{QStringLiteral("Number of characters: 0"),
                                                   QStringLiteral("Number of columns: 0"),
                                                   QStringLiteral("Number of rows: 0")}));
    }
}

TEST(TextMosaic, SameSeedSamePictureOnAnyThreadCount)
{
    ProjectParameters p = mosaicParams(9, 12, MatchEngine::Luminance);
    p.setValue(P::ChaoticBar, 9);
    p.setValue(P::FontChangeBar, 5);
    p.setValue(P::DynamicBar, 4);
    p.setValue(P::SizeBar, 15);
    QImage picture(160, 120, QImage::Format_ARGB32);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            picture.setPixel(x, y, qRgb(x * 255 / 159, y * 2, 128));
    for (EngineType type : {EngineType::Normal, EngineType::Emboss, EngineType::Blend}) {
        SCOPED_TRACE(int(type));
        p.selectEngine(type);
        const MosaicResult a = render(picture, p, {QStringLiteral("Seeded text")}, 42, 2);
        const MosaicResult b = render(picture, p, {QStringLiteral("Seeded text")}, 42, 1);
        const MosaicResult c = render(picture, p, {QStringLiteral("Seeded text")}, 43, 2);
        ASSERT_TRUE(a.ok() && b.ok() && c.ok());
        EXPECT_EQ(a.image, b.image);
        EXPECT_EQ(a.textRows, b.textRows);
        EXPECT_NE(a.image, c.image);
    }
}

TEST(TextMosaic, CancelKeepsTheRowsDrawnSoFar)
{
    ProjectParameters p = mosaicParams(10, 20, MatchEngine::Fixed);
    const QImage picture = solid(200, 200, qRgb(200, 0, 0));
    long long lastDone = 0, lastTotal = 0;
    const MosaicResult r = render(picture, p, {QStringLiteral("abc")}, 1, 2, nullptr,
                                  [&](long long done, long long total) {
                                      lastDone = done;
                                      lastTotal = total;
                                      return done < 40; // stop after the second row
                                  });
    ASSERT_FALSE(r.image.isNull());
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(lastDone, 40);
    EXPECT_EQ(lastTotal, 180);
    EXPECT_EQ(r.textRows.size(), 2);
    EXPECT_EQ(r.stats.rows, 0); // no statistics for a cancelled run
    EXPECT_GT(r.placed.count(), 0);
    // Nothing below the two rows' reach; something in them.
    const QRgb bg = p.rgb(P::BackShape);
    bool inked = false;
    for (int y = 0; y < r.image.height(); ++y) {
        for (int x = 0; x < r.image.width(); ++x) {
            if (y >= 60)
                ASSERT_EQ(r.image.pixel(x, y), bg) << x << "," << y;
            else if (r.image.pixel(x, y) != bg)
                inked = true;
        }
    }
    EXPECT_TRUE(inked);
}

TEST(TextMosaic, BlendMaskTurnsIntoAlphaAndWhiteStays)
{
    // Three pixels: opaque white and untouched; background with no
    // character; a character drawn in colour c (mask holds c).
    QImage result(3, 1, QImage::Format_ARGB32);
    result.setPixel(0, 0, 0xFFFFFFFFu);
    result.setPixel(1, 0, 0xFF102030u);
    result.setPixel(2, 0, 0xFF405060u);
    QImage mask(3, 1, QImage::Format_RGB32);
    mask.fill(0xFF000000u);
    mask.setPixel(2, 0, 0xFF405060u);
    QImage sample(3, 1, QImage::Format_ARGB32);
    sample.fill(0xFFC08040u);

    mosaic::finishBlend(result, &mask, sample, false, 1);
    EXPECT_EQ(result.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(result.pixel(1, 0), 0xFF102030u);
    const int a = (61 * (255 - 0x40) + 174 * (255 - 0x50) + 21 * (255 - 0x60)) >> 8;
    EXPECT_EQ(qAlpha(result.pixel(2, 0)), a);
    EXPECT_EQ(result.pixel(2, 0) & 0xFFFFFFu, 0x405060u);

    mosaic::finishBlend(result, nullptr, sample, true, 1);
    EXPECT_EQ(result.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(result.pixel(1, 0), 0xFF102030u);
    auto mix = [a](int f, int b) {
        return gm::roundHalfEven(a * f / 255.0) + gm::roundHalfEven((255 - a) * b / 255.0);
    };
    EXPECT_EQ(result.pixel(2, 0), qRgb(mix(0x40, 0xC0), mix(0x50, 0x80), mix(0x60, 0x40)));
}

TEST(TextMosaic, BlendRunLeavesTheWhiteBackground)
{
    ProjectParameters p = mosaicParams(12, 18, MatchEngine::Luminance);
    p.selectEngine(EngineType::Blend);
    p.setColour(P::BackShape, qRgb(255, 255, 255));
    // Plain drawing, so that the blend mask covers exactly the inked pixels.
    const QImage picture = solid(200, 100, qRgb(30, 120, 200));
    const QStringList text{QStringLiteral("Blend")};
    MosaicInput in{picture, text, p};
    in.highQuality = false;
    Random r1(3), r2(3);
    const MosaicResult r = renderTextMosaic(in, r1, {});
    ASSERT_TRUE(r.ok());
    ProjectParameters normal = p;
    normal.selectEngine(EngineType::Normal);
    MosaicInput nin{picture, text, normal};
    nin.highQuality = false;
    const MosaicResult n = renderTextMosaic(nin, r2, {});
    int changed = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (n.image.pixel(x, y) == 0xFFFFFFFFu)
                EXPECT_EQ(r.image.pixel(x, y), 0xFFFFFFFFu);
            else if (r.image.pixel(x, y) != n.image.pixel(x, y))
                ++changed;
        }
    }
    EXPECT_GT(changed, 0);
}

TEST(TextMosaic, ChoosesTheTextToWrite)
{
    bool cleared = true;
    EXPECT_EQ(chooseMosaicText(true, {"", "quick"}, {"file"}, &cleared), QStringList{"quick"});
    EXPECT_FALSE(cleared);
    EXPECT_EQ(chooseMosaicText(true, {"", ""}, {"file", "", "more"}, &cleared),
              QStringList({"file", "more"}));
    EXPECT_TRUE(cleared);
    EXPECT_EQ(chooseMosaicText(false, {"quick"}, {"file"}, &cleared), QStringList{"file"});
    EXPECT_FALSE(cleared);
}

TEST(TextMosaic, EstimateUsesKerningAsPixels)
{
    ProjectParameters p = mosaicParams(16, 24, MatchEngine::Luminance);
    p.setValue(P::SizeBar, 20);
    const int m = GlyphCache::instance().face(FontKey{QStringLiteral("Arial"), 16})->advance(U'M');
    p.setValue(P::MosKernBar, 3);
    const QString expected = QStringLiteral("%1 x %2")
                                 .arg(gm::roundHalfEven(2.0 * 500 / (m + 3) - 1))
                                 .arg(gm::roundHalfEven(2.0 * 300 / 24 - 1));
    EXPECT_EQ(mosaicEstimate(p, QSize(500, 300)), expected);
    p.setValue(P::FontSizeBar, 5);
    p.setValue(P::MosKernBar, -25); // a cell of no width does not divide by zero
    EXPECT_FALSE(mosaicEstimate(p, QSize(500, 300)).isEmpty());
}

TEST(TextMosaic, ResamplingAgreesWithTheToolkit)
{
    // The renderer's own streaming resampler and the toolkit's give the same
    // Lanczos picture, up and down, with and without transparency.
    QImage picture(37, 23, QImage::Format_ARGB32);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            picture.setPixel(x, y, qRgba((x * 37 + y * 11) % 256, (x * x + 3 * y) % 256,
                                         (y * 29) % 256, x < 5 ? (y * 40) % 256 : 255));
    for (QSize size : {QSize(74, 46), QSize(81, 17), QSize(12, 9)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const QImage mine = resampleLanczos3(picture, size.width(), size.height(), 2);
        const QImage theirs = ResampleBitmap(picture, size.width(), size.height());
        ASSERT_EQ(mine.size(), size);
        ASSERT_EQ(theirs.size(), size);
        EXPECT_EQ(mine, resampleLanczos3(picture, size.width(), size.height(), 1));
        int worst = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = mine.pixel(x, y), b = theirs.pixel(x, y);
                worst = std::max(worst, std::abs(qAlpha(a) - qAlpha(b)));
                // Straight colours of translucent pixels magnify the rounding
                // of the premultiplied values; compare premultiplied there.
                const QRgb pa = qPremultiply(a), pb = qPremultiply(b);
                worst = std::max({worst, std::abs(qRed(pa) - qRed(pb)),
                                  std::abs(qGreen(pa) - qGreen(pb)),
                                  std::abs(qBlue(pa) - qBlue(pb))});
                if (qAlpha(a) == 255)
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)),
                                      std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b))});
            }
        }
        EXPECT_LE(worst, 2);
    }
}

TEST(TextMosaic, VectorisedResamplingMatchesThePlainPathExactly)
{
    // The wide code paths must give the plain path's bytes on any picture:
    // random colours with opaque, translucent and clear runs, widened and
    // narrowed by whole and fractional factors, down to one pixel, with all
    // rows or only some, on one and two threads.
    Random random(77);
    auto randomPicture = [&random](int w, int h, QImage::Format format, bool opaque) {
        QImage picture(w, h, format);
        for (int y = 0; y < h; ++y) {
            auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const int kind = opaque ? 7 : random.below(8);
                const int a = kind == 0 ? 0 : kind == 1 ? random.below(256) : 255;
                row[x] = qRgba(random.below(256), random.below(256), random.below(256), a);
            }
        }
        return picture;
    };
    struct Case {
        int sw, sh, dw, dh;
    };
    const Case cases[] = {{40, 30, 80, 60},  {37, 23, 81, 50},  {101, 67, 33, 20}, {64, 48, 41, 97},
                          {23, 19, 23, 19},  {1, 1, 1, 1},      {1, 1, 7, 5},      {3, 2, 1, 1},
                          {2, 9, 13, 2},     {250, 7, 3, 40},   {17, 13, 51, 39},  {9, 31, 10, 29},
                          {150, 100, 300, 200}, {300, 200, 140, 130}, // these two in two bands
                          {1280, 24, 256, 5}, {643, 181, 91, 13}, {2000, 40, 5, 3}};
    std::vector<ResamplePath> paths{ResamplePath::Sse2};
    if (resamplePathAvailable(ResamplePath::Avx2))
        paths.push_back(ResamplePath::Avx2);
    // An opaque 32-bit picture with alpha takes the opaque pictures' path.
    const std::pair<QImage::Format, bool> formats[] = {
        {QImage::Format_ARGB32, false}, {QImage::Format_RGB32, false}, {QImage::Format_ARGB32, true}};
    for (const auto &[format, opaque] : formats) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x"
                                            << c.dh << " format " << int(format) << (opaque ? " opaque" : ""));
            const QImage picture = randomPicture(c.sw, c.sh, format, opaque);
            std::vector<uint8_t> rows(size_t(c.dh));
            for (uint8_t &r : rows)
                r = uint8_t(random.below(3) == 0);
            const QImage plain = resampleLanczos3On(ResamplePath::Plain, picture,
                                                            c.dw, c.dh, 1);
            const QImage plainRows = resampleLanczos3On(ResamplePath::Plain,
                                                                picture, c.dw, c.dh, 1, &rows);
            ASSERT_FALSE(plain.isNull());
            for (ResamplePath path : paths) {
                for (int threads : {1, 2}) {
                    SCOPED_TRACE(testing::Message() << "path " << int(path) << " threads " << threads);
                    EXPECT_EQ(resampleLanczos3On(path, picture, c.dw, c.dh, threads), plain);
                    const QImage some =
                        resampleLanczos3On(path, picture, c.dw, c.dh, threads, &rows);
                    for (int y = 0; y < c.dh; ++y) {
                        if (!rows[size_t(y)])
                            continue;
                        ASSERT_EQ(std::memcmp(some.constScanLine(y), plainRows.constScanLine(y),
                                              size_t(c.dw) * 4),
                                  0)
                            << "row " << y;
                    }
                }
            }
        }
    }
}

TEST(TextMosaic, AnOpaquePictureAtItsOwnSizeIsItsOwnSample)
{
    // The mosaic reads such a picture where it is instead of resampling it:
    // every path gives back the very pixels, so the two are the same.
    Random random(5);
    for (QSize size : {QSize(1, 1), QSize(7, 3), QSize(333, 211)}) {
        for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB32}) {
            QImage picture(size, format);
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    picture.setPixel(x, y, qRgb(random.below(256), random.below(256), random.below(256)));
            for (ResamplePath path : {ResamplePath::Plain, ResamplePath::Sse2, ResamplePath::Best}) {
                const QImage same = resampleLanczos3On(path, picture, size.width(), size.height(), 2);
                EXPECT_EQ(same, picture.convertToFormat(QImage::Format_ARGB32))
                    << size.width() << "x" << size.height() << " format " << int(format) << " path " << int(path);
            }
        }
    }
    // Through the renderer: the same mosaic whether the sample is made or read.
    QImage picture(300, 200, QImage::Format_ARGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            picture.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, (x * y) & 255));
    ProjectParameters p;
    p.setValue(P::FontSizeBar, 8);
    p.setValue(P::LineDistBar, 10);
    const QStringList text{QStringLiteral("letters in rows")};
    Random r1(3), r2(3);
    MosaicInput own{picture, text, p};
    const MosaicResult read = renderMosaic(own, r1, {});
    QImage translucentCorner = picture; // one pixel not opaque: resampled as before
    translucentCorner.setPixel(299, 199, qRgba(1, 2, 3, 254));
    MosaicInput made{translucentCorner, text, p};
    const MosaicResult resampled = renderMosaic(made, r2, {});
    ASSERT_TRUE(read.ok() && resampled.ok());
    EXPECT_EQ(read.image.copy(0, 0, 280, 180), resampled.image.copy(0, 0, 280, 180));
}

TEST(TextMosaic, SparseSampleRowsGiveTheSameColours)
{
    // Without Blend only the sampled rows of the picture are resampled; the
    // colours must be those of a run that resamples everything (Blend).
    QImage picture(90, 70, QImage::Format_ARGB32);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 90; ++x)
            picture.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (y * 11) % 256, (x * x) % 256));
    for (int ld : {3, 9, 10, 15, 24}) {
        SCOPED_TRACE(ld);
        ProjectParameters p = mosaicParams(6, ld, MatchEngine::Fixed);
        p.setValue(P::SizeBar, 20);
        p.setFlag(P::CBWord, true);
        ProjectParameters b = p;
        b.selectEngine(EngineType::Blend);
        const MosaicResult normal = render(picture, p);
        const MosaicResult blend = render(picture, b);
        ASSERT_EQ(normal.placed.count(), blend.placed.count());
        ASSERT_GT(normal.placed.count(), 0);
        for (int n = 1; n <= normal.placed.count(); ++n)
            ASSERT_EQ(normal.placed.color(n), blend.placed.color(n)) << n;
    }
}

TEST(TextMosaic, CellSamplerAgreesWithTheToolkit)
{
    // The renderer's own cell sampler gives what SampleCellColour gives,
    // including cells over the edges and over partly transparent parts.
    QImage picture(41, 33, QImage::Format_ARGB32);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 41; ++x)
            picture.setPixel(x, y, qRgba((x * 53 + y * 7) % 256, (x * y) % 256, (y * 31) % 256,
                                         x > 30 ? 0 : (x > 20 ? (x * 25) % 256 : 255)));
    const Color32 background = qRgb(10, 200, 30);
    Random random(9);
    for (auto [w, h] : {std::pair{16, 38}, {5, 3}, {9, 15}, {32, 128}}) {
        const mosaic::CellSampler sampler(picture, w, h, background);
        for (int i = 0; i < 400; ++i) {
            const int x = random.below(60) - 12, y = random.below(50) - 12;
            const CellSample mine = sampler(x, y);
            const CellSample theirs = SampleCellColour(x, y, w, h, picture, background);
            ASSERT_EQ(mine.colour, theirs.colour) << x << "," << y << " cell " << w << "x" << h;
            ASSERT_EQ(mine.skip, theirs.skip) << x << "," << y;
            ASSERT_EQ(mine.lightness, theirs.lightness) << x << "," << y;
        }
    }
}

TEST(TextMosaic, CellRowsAgreeWithSingleCells)
{
    // The layout reads its cells from whole rows worked out at once; each
    // must be what the sampler gives for that one cell: at the right edge,
    // on rows whose points run past the bottom, over transparent and partly
    // transparent points, and on an opaque picture whose top bytes are not
    // all set.
    Random random(5);
    for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB32}) {
        for (int width : {1, 7, 8, 41, 203}) {
            QImage picture(width, 47, format);
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < width; ++x) {
                    const int pick = random.below(8);
                    const int alpha = pick == 0 ? 0 : (pick == 1 ? random.below(256) : 255);
                    reinterpret_cast<QRgb *>(picture.scanLine(y))[x] =
                        qRgba(random.below(256), random.below(256), random.below(256),
                              format == QImage::Format_RGB32 ? random.below(256) : alpha);
                }
            for (auto [w, h] : {std::pair{5, 6}, {16, 38}, {9, 15}, {32, 7}, {30, 128}}) {
                const mosaic::CellSampler sampler(picture, w, h, qRgb(1, 2, 3));
                std::vector<uint16_t> lightness(static_cast<size_t>(width)), scratch;
                std::vector<Color32> colour(static_cast<size_t>(width));
                for (int y = 0; y < picture.height() + 2; ++y) {
                    sampler.row(y, lightness.data(), colour.data(), scratch);
                    for (int x = 0; x < width; ++x) {
                        const CellSample cell = sampler(x, y);
                        SCOPED_TRACE(testing::Message() << format << " width " << width << " cell " << w
                                                        << "x" << h << " at " << x << "," << y);
                        if (cell.skip) {
                            ASSERT_EQ(lightness[size_t(x)], mosaic::CellSampler::kSkippedCell);
                        } else {
                            ASSERT_EQ(lightness[size_t(x)], cell.lightness);
                            ASSERT_EQ(colour[size_t(x)], cell.colour);
                        }
                    }
                }
            }
        }
    }
}

TEST(TextMosaic, EveryOptionGivesTheSameResultOnAnyThreadCount)
{
    // The walk runs on one thread while the cells, glyphs, records and row
    // texts are made on the others, chunk by chunk: nothing of the result
    // may depend on how many there are.
    QImage picture(331, 157, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgba((x * 7) % 256, (y * 5 + x) % 256, (x * y) % 256,
                                         (x / 40 + y / 30) % 4 == 3 ? (x * 3) % 256 : 255));
    const QImage mask = [&] {
        QImage m(100, 50, QImage::Format_RGB32);
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x)
                m.setPixel(x, y, qRgb(0, 0, (x * 5 + y) % 256));
        return m;
    }();
    const QStringList text = {QStringLiteral("Alpha beta gamma"), QStringLiteral("d\u00e9lta \U0001F600 e")};
    struct Case {
        const char *name;
        std::function<void(ProjectParameters &)> set;
    };
    const Case cases[] = {
        {"luminance", [](ProjectParameters &) {}},
        {"fixed", [](ProjectParameters &p) { p.setValue(P::MatchBox, int(MatchEngine::Fixed)); }},
        {"density mask", [](ProjectParameters &p) { p.setValue(P::MatchBox, int(MatchEngine::DensityMask)); }},
        {"dynamic", [](ProjectParameters &p) { p.setValue(P::MatchBox, int(MatchEngine::Dynamic)); }},
        {"emboss", [](ProjectParameters &p) { p.selectEngine(EngineType::Emboss); p.setValue(P::DynamicBar, 7); }},
        {"blend", [](ProjectParameters &p) { p.selectEngine(EngineType::Blend); }},
        {"chaotic, font change", [](ProjectParameters &p) {
             p.setValue(P::ChaoticBar, 11);
             p.setValue(P::FontChangeBar, 6);
             p.setFlag(P::CBDynWord, true);
         }},
        {"random characters", [](ProjectParameters &p) { p.setFlag(P::CBRandChar, true); }},
        {"keep words", [](ProjectParameters &p) { p.setFlag(P::CBWord, true); }},
        {"negative kerning, underline", [](ProjectParameters &p) {
             p.setValue(P::MosKernBar, -25);
             p.font.underline = true;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProjectParameters p = mosaicParams(6, 7, MatchEngine::Luminance);
        p.setValue(P::SizeBar, 20);
        c.set(p);
        const MosaicResult one = render(picture, p, text, 3, 1, &mask);
        ASSERT_TRUE(one.ok());
        ASSERT_GT(one.placed.count(), 1000);
        QImage background(one.image.size(), one.image.format());
        background.fill(p.rgb(P::BackShape));
        EXPECT_NE(one.image, background) << "the characters are drawn";
        for (int threads : {2, 3, 8}) {
            SCOPED_TRACE(threads);
            const MosaicResult many = render(picture, p, text, 3, threads, &mask);
            ASSERT_TRUE(many.ok());
            EXPECT_EQ(many.image, one.image);
            EXPECT_EQ(many.textRows, one.textRows);
            EXPECT_EQ(many.stats.characters, one.stats.characters);
            EXPECT_EQ(many.stats.rows, one.stats.rows);
            EXPECT_EQ(many.stats.columns, one.stats.columns);
            ASSERT_EQ(many.placed.count(), one.placed.count());
            for (int n = 1; n <= one.placed.count(); ++n) {
                const TPlaced a = one.placed.at(n), b = many.placed.at(n);
                ASSERT_TRUE(a.X == b.X && a.Y == b.Y && a.Color == b.Color && a.Text == b.Text
                            && a.Size == b.Size && a.Angle == b.Angle && a.Font == b.Font)
                    << "record " << n;
            }
        }
    }
}

TEST(TextMosaic, EachCharacterHasTheColourOfItsCell)
{
    // An opaque picture at its own size is its own sample: each character
    // of row r at x has the colour the sampler gives for the cell (x, r LD).
    QImage picture(403, 151, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 5 + x) % 256, (x * y) % 256));
    for (MatchEngine engine : {MatchEngine::Luminance, MatchEngine::DensityMask, MatchEngine::Dynamic}) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE(testing::Message() << int(engine) << " on " << threads);
            ProjectParameters p = mosaicParams(5, 6, engine);
            p.setValue(P::MosKernBar, -10);
            const MosaicResult r = render(picture, p, {QStringLiteral("Colours")}, 1, threads);
            ASSERT_TRUE(r.ok());
            const auto rows = recordsByRow(r);
            ASSERT_GT(r.placed.count(), 1000);
            for (size_t row = 0; row < rows.size(); ++row)
                for (const TPlaced &c : rows[row]) {
                    const CellSample cell = SampleCellColour(c.X, int(row) * 6, 5, 6, picture, p.rgb(P::BackShape));
                    ASSERT_EQ(c.Color, Color32ToWinColor(cell.colour)) << "row " << row << " x " << c.X;
                }
        }
    }
}

TEST(TextMosaic, EmbossDrawsBlackAndExaggeratesTheSize)
{
    // Grey 128 with FS 16, LD 38, D 0: m = 2 - 128/170; the emboss size is
    // round(size x m x 1.5) with its top that far above the band's edge.
    const struct {
        MatchEngine engine;
        int size;
    } cases[] = {{MatchEngine::Luminance, 37}, {MatchEngine::Fixed, 30}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.engine));
        ProjectParameters p = mosaicParams(16, 38, c.engine);
        p.selectEngine(EngineType::Emboss);
        const MosaicResult r = render(solid(300, 120, qRgb(128, 128, 128)), p);
        ASSERT_TRUE(r.ok());
        ASSERT_GT(r.placed.count(), 0);
        for (int n = 1; n <= r.placed.count(); ++n) {
            EXPECT_EQ(r.placed.size(n), c.size);
            EXPECT_EQ(r.placed.color(n), 0);
            EXPECT_EQ((r.placed.y(n) + c.size) % 38, 0);
        }
    }
}

TEST(TextMosaic, MovieFramesComeAtTheOutputSize)
{
    // A frame already at the output size is used as it is: the result takes
    // its size whatever the picture and the size multiplier say, and the
    // frame itself is left unchanged by the colour correction.
    QImage frame = solid(160, 90, qRgb(250, 20, 20));
    const QImage before = frame;
    ProjectParameters p = mosaicParams(10, 16, MatchEngine::Fixed);
    p.setValue(P::SizeBar, 20);
    p.setValue(P::BrightnessBar, 40);
    const QStringList text{QStringLiteral("frame")};
    const QImage noPicture;
    MosaicInput in{noPicture, text, p};
    in.presizedSample = &frame;
    Random random(1);
    const MosaicResult r = renderTextMosaic(in, random, {});
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.image.size(), QSize(160, 90));
    EXPECT_EQ(frame, before);
    ASSERT_GT(r.placed.count(), 0);
    EXPECT_NE(r.placed.color(1), 0x1414FA); // brightened, not the frame's own red
}

TEST(TextMosaic, AMovieFrameDrawnIntoItselfGivesTheSameMosaic)
{
    // A 32-bit RGB frame is read where it is and, where the run allows,
    // drawn into: the pixels must be those of a run on an ARGB32 copy with a
    // result of its own, whatever the frame's top bytes (unused by the
    // format) hold, and a stopped run leaves the frame as it was. Rows are
    // told final only when drawn into the frame, ending at its height.
    QImage frame(170, 96, QImage::Format_RGB32);
    Random random(3);
    for (int y = 0; y < frame.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x)
            row[x] = (QRgb(random.below(256)) << 24) | QRgb(random.below(1 << 24));
    }
    const QImage opaque = frame.convertToFormat(QImage::Format_ARGB32);
    const struct {
        bool circular;
        MatchEngine engine;
        EngineType type;
        bool drawnOnto;
    } cases[] = {{false, MatchEngine::Luminance, EngineType::Normal, true},
                 {false, MatchEngine::Fixed, EngineType::Emboss, true},
                 {false, MatchEngine::Dynamic, EngineType::Normal, false}, // reads its own result
                 {false, MatchEngine::Luminance, EngineType::Blend, false},
                 {true, MatchEngine::Luminance, EngineType::Normal, false},
                 {true, MatchEngine::Luminance, EngineType::Blend, false}};
    const QStringList text{QStringLiteral("in place")};
    const QImage noPicture;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "circular " << c.circular << " engine " << int(c.engine)
                                        << " type " << int(c.type));
        ProjectParameters p = mosaicParams(8, 10, c.engine);
        p.setFlag(P::CBCirc, c.circular);
        p.selectEngine(c.type);
        p.setColour(P::BackShape, qRgb(20, 30, 40));
        QImage target = frame.copy();
        MosaicInput direct{noPicture, text, p};
        direct.presizedSample = &target;
        direct.drawOnto = &target;
        std::vector<int> told;
        direct.rowsDone = [&told](int rows) { told.push_back(rows); };
        MosaicInput copied{noPicture, text, p};
        copied.presizedSample = &opaque;
        Random first(5), second(5);
        const MosaicResult a = renderMosaic(direct, first, {});
        const MosaicResult b = renderMosaic(copied, second, {});
        ASSERT_TRUE(a.ok() && b.ok());
        EXPECT_GT(a.placed.count(), 20);
        EXPECT_EQ(a.drawnOnto, c.drawnOnto);
        if (!a.drawnOnto) {
            EXPECT_EQ(a.image, b.image);
            EXPECT_TRUE(told.empty());
            continue;
        }
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back(), target.height());
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
        EXPECT_TRUE(a.image.isNull());
        EXPECT_EQ(a.stats.characters, b.stats.characters);
        for (int y = 0; y < target.height(); ++y)
            ASSERT_EQ(std::memcmp(target.constScanLine(y), b.image.constScanLine(y), size_t(target.width()) * 4), 0)
                << "row " << y;

        QImage stopped = frame.copy();
        MosaicInput halted{noPicture, text, p};
        halted.presizedSample = &stopped;
        halted.drawOnto = &stopped;
        told.clear();
        halted.rowsDone = direct.rowsDone;
        Random third(5);
        const MosaicResult h = renderMosaic(halted, third, [](long long, long long) { return false; });
        EXPECT_TRUE(h.cancelled);
        EXPECT_FALSE(h.drawnOnto);
        EXPECT_EQ(stopped, frame);
        EXPECT_TRUE(told.empty());
    }
}

// The project font's underline is part of the render font: every art type
// that draws characters upright in it underlines them; the spiral's turned
// characters are drawn from the shapes alone.
TEST(RenderFont, UnderlineAgreesAcrossTheArtTypes)
{
    const QImage picture = solid(160, 120, qRgb(40, 40, 40));
    QStringList words;
    for (int i = 0; i < 70; ++i)
        words << QStringLiteral("word%1").arg(i);
    auto inked = [](const QImage &img) {
        long long n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixel(x, y) != 0xFFFFFFFFu ? 1 : 0;
        return n;
    };
    struct Case {
        const char *name;
        bool underlined; // whether the underline shows
        std::function<QImage(const ProjectParameters &)> render;
    };
    auto mosaic = [&](bool circular, bool upright, bool hq) {
        return [&picture, circular, upright, hq](const ProjectParameters &base) {
            ProjectParameters p = base;
            p.setFlag(P::CBCirc, circular);
            p.setFlag(P::CBCircRot, upright);
            MosaicInput in{picture, {QStringLiteral("abc def")}, p};
            in.highQuality = hq;
            Random random(3);
            return renderMosaic(in, random, {}).image;
        };
    };
    const std::vector<Case> cases = {
        {"rows", true, mosaic(false, false, false)},
        {"rows, high quality", true, mosaic(false, false, true)},
        {"spiral, upright", true, mosaic(true, true, true)},
        {"spiral, turned", false, mosaic(true, false, true)},
        {"ascii", true, [&picture](const ProjectParameters &p) {
             Random random(3);
             return renderAsciiArt(picture, p, random, {}, nullptr)->image;
         }},
        {"word art", true, [&picture, &words](const ProjectParameters &p) {
             Random random(3);
             return renderWordArt(picture, words, p, random, {}, nullptr)->image;
         }},
    };
    ProjectParameters p = mosaicParams(12, 20, MatchEngine::Fixed);
    p.selectEngine(EngineType::Normal);
    p.setValue(P::FontSizeBar2, 12);
    p.setValue(P::FontSizeBar3, 10);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        p.font.underline = false;
        const QImage plain = c.render(p);
        p.font.underline = true;
        const QImage underlined = c.render(p);
        ASSERT_FALSE(plain.isNull());
        ASSERT_EQ(plain.size(), underlined.size());
        if (c.underlined)
            EXPECT_GT(inked(underlined), inked(plain));
        else
            EXPECT_EQ(underlined, plain);
    }
}

// The density mask as a user paints it over a picture that is not square,
// captured as Start captures it, on a result twice the picture's size: large
// characters stand only where the mask is dark, small ones only where it is
// white, wide and tall alike.
TEST(TextMosaic, DensityMaskOnAPictureThatIsNotSquare)
{
    const struct {
        const char *name;
        QSize picture;
        QRect dark; // in picture pixels
    } cases[] = {
        {"wide, dark on the left", QSize(360, 120), QRect(0, 0, 140, 120)},
        {"tall, dark at the bottom", QSize(120, 360), QRect(0, 220, 120, 140)},
        {"wide, dark in the top right", QSize(400, 150), QRect(240, 0, 160, 70)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProjectParameters p = mosaicParams(16, 20, MatchEngine::DensityMask);
        p.setValue(P::MaskRangeBar, 3);
        p.setValue(P::SizeBar, 20); // the result is twice the picture
        QImage layer = solid(c.picture.width(), c.picture.height(), 0xFFFFFFFFu);
        {
            QPainter painter(&layer);
            painter.fillRect(c.dark, Qt::black);
        }
        const QImage mask = captureMask(layer, p);
        ASSERT_EQ(mask.size(), c.picture);
        const MosaicResult r = render(solid(c.picture.width(), c.picture.height(), qRgb(40, 40, 40)), p,
                                      {QStringLiteral("Mosaic text")}, 1, 2, &mask);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        ASSERT_EQ(r.image.size(), c.picture * 2);
        // Away from the mask's softened edge, by where each character stands.
        const QRect inside = c.dark.adjusted(12, 12, -12, -12);
        const QRect near = c.dark.adjusted(-12, -12, 12, 12);
        int large = 0, small = 0;
        for (int n = 1; n <= r.placed.count(); ++n) {
            const TPlaced t = r.placed.at(n);
            const QPoint at(t.X / 2, (t.Y + t.Size / 2) / 2); // in picture pixels
            if (inside.contains(at)) {
                EXPECT_GE(t.Size, 12) << "at " << at.x() << "," << at.y();
                ++large;
            } else if (!near.contains(at)) {
                EXPECT_LE(t.Size, 6) << "at " << at.x() << "," << at.y();
                ++small;
            }
        }
        EXPECT_GT(large, 5);
        EXPECT_GT(small, 5);
    }
}
