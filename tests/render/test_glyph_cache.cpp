// The glyph coverage cache and its drawing: blend arithmetic on each pixel
// format, clipping at the picture's edges, threaded bands, font fallback and
// agreement with what QPainter draws.

#include "support/TestHome.h"

#include "render/toolkit/FontList.h"
#include "render/toolkit/GlyphCache.h"
#include "render/toolkit/RotatedText.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <climits>

#include <cmath>
#include <random>
#include <vector>

using namespace gm;

namespace {

// A name for which setBlendKernel returns false is skipped by the tests, so a run may cover just
// some of these.
const char *const kKernels[] = {"scalar", "sse2", "avx2"};

// Restores the kernel chosen at start after a test switched it.
struct KernelGuard {
    // The name is taken when the guard is built, so the guard has to come before the first
    // setBlendKernel call. A failed ASSERT restores it too, since the destructor runs on that
    // early return.
    std::string previous = blendKernelName();
    ~KernelGuard() { setBlendKernel(previous.c_str()); }
};

// A mask of given coverage values, one row.
struct RowMask {
    std::vector<uint8_t> data;
    GlyphMask mask;
    // The buffer gets 64 zero bytes past the row, so a kernel that loads a whole vector at the
    // row's end still reads memory that belongs to data, while width and pitch keep the real
    // count. coverage points into data, so a copied RowMask would still point at the first one's
    // buffer.
    explicit RowMask(std::vector<uint8_t> cov)
    {
        data = cov;
        data.resize(cov.size() + 64, 0);
        mask.width = int(cov.size());
        mask.height = 1;
        mask.pitch = int(cov.size());
        mask.top = 1; // the row sits just above the baseline
        mask.coverage = data.data();
    }
};

// Src-over of a colour with coverage on a premultiplied pixel, in exact
// arithmetic: the pixel moves toward (255, R, G, B) by coverage x alpha.
QRgb referenceOver(QRgb p, QRgb colour, int cov)
{
    // Coverage and colour alpha are merged and rounded to eight bits first, and the channels are
    // rounded after that: coverage 128 with alpha 128 gives 64.25, so 64. The order of rounding
    // matters because the tests compare for equality, with no tolerance.
    const double m = std::nearbyint(cov * qAlpha(colour) / 255.0) / 255.0;
    auto ch = [&](int pc, int tc) { return int(std::nearbyint(pc * (1 - m) + tc * m)); };
    return qRgba(ch(qRed(p), qRed(colour)), ch(qGreen(p), qGreen(colour)),
                 ch(qBlue(p), qBlue(colour)), ch(qAlpha(p), 255));
}

QImage randomPremultiplied(int w, int h, uint32_t seed)
{
    std::mt19937 rng(seed);
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // At least about a quarter of the pixels are fully transparent. Taking a channel
            // modulo a + 1 keeps it at or below alpha, as a premultiplied pixel requires; for a =
            // 0 that leaves 0.
            const int a = int(rng() % 4 == 0 ? 0 : rng() % 256);
            row[x] = qRgba(int(rng() % (a + 1)), int(rng() % (a + 1)), int(rng() % (a + 1)), a);
        }
    }
    return img;
}

} // namespace

TEST(GlyphBlend, KnownPixelsOnPremultipliedTargets)
{
    struct Case {
        QRgb target;
        QRgb colour;
        int coverage;
        QRgb expected;
    } cases[] = {
        {0x00000000, 0xFFFF0000, 255, 0xFFFF0000}, // transparent target takes the colour
        {0x00000000, 0xFFFF0000, 128, 0x80800000}, // half coverage: half-opaque red, premultiplied
        {0x00000000, 0x80FF0000, 255, 0x80800000}, // colour alpha acts like coverage
        {0xFFFFFFFF, 0xFF000000, 255, 0xFF000000}, // black on white
        {0xFFFFFFFF, 0xFF000000, 0, 0xFFFFFFFF},   // no coverage, no change
        {0xFFFFFFFF, 0x00000000, 255, 0xFFFFFFFF}, // transparent colour, no change
        {0x80400000, 0xFF0000FF, 255, 0xFF0000FF}, // full coverage replaces
    };
    KernelGuard guard;
    for (const char *k : kKernels) {
        if (!setBlendKernel(k))
            continue;
        for (const Case &c : cases) {
            // A 19-pixel row exercises the vector body and the row tail.
            QImage img(19, 3, QImage::Format_ARGB32_Premultiplied);
            img.fill(c.target);
            RowMask m(std::vector<uint8_t>(19, uint8_t(c.coverage)));
            // Baseline 2 less the mask's top of 1 puts the row at y = 1, between two rows that
            // have to keep the target colour. pixel() returns the stored value unchanged in this
            // format, so expected is premultiplied as well.
            ASSERT_TRUE(drawGlyph(img, m.mask, 0, 2, c.colour));
            for (int x = 0; x < 19; ++x) {
                EXPECT_EQ(img.pixel(x, 1), c.expected)
                    << k << " target " << std::hex << c.target << " colour " << c.colour
                    << " cov " << std::dec << c.coverage << " x " << x;
                EXPECT_EQ(img.pixel(x, 0), c.target);
                EXPECT_EQ(img.pixel(x, 2), c.target);
            }
        }
    }
}

TEST(GlyphBlend, KernelsAgreeWithExactSrcOverOnRandomPixels)
{
    KernelGuard guard;
    std::mt19937 rng(7);
    for (const char *k : kKernels) {
        if (!setBlendKernel(k))
            continue;
        // Widths around 4, 8 and 16 make the row end at different places within a vector: 16 bytes
        // hold four pixels and 32 hold eight, so a width of 17 leaves one pixel for the tail with
        // either size.
        for (int width : {1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 40}) {
            QImage img = randomPremultiplied(width, 2, uint32_t(width));
            const QImage before = img.copy();
            std::vector<uint8_t> cov(static_cast<size_t>(width), 0);
            // At least a third of the values are 255 on average, so full and partial coverage meet
            // within one row.
            for (auto &c : cov)
                c = uint8_t(rng() % 3 == 0 ? 255 : rng() % 256);
            RowMask m(cov);
            const QRgb colour = qRgba(int(rng() % 256), int(rng() % 256), int(rng() % 256),
                                      rng() % 2 ? 255 : int(rng() % 256));
            drawGlyph(img, m.mask, 0, 1, colour);
            for (int x = 0; x < width; ++x) {
                const QRgb got = reinterpret_cast<const QRgb *>(img.constScanLine(0))[x];
                const QRgb want = referenceOver(
                    reinterpret_cast<const QRgb *>(before.constScanLine(0))[x], colour, cov[size_t(x)]);
                ASSERT_EQ(got, want) << k << " width " << width << " x " << x;
                // Still a valid premultiplied pixel.
                ASSERT_LE(qRed(got), qAlpha(got));
                ASSERT_LE(qGreen(got), qAlpha(got));
                ASSERT_LE(qBlue(got), qAlpha(got));
            }
            // The row below the mask is untouched.
            ASSERT_EQ(std::memcmp(img.constScanLine(1), before.constScanLine(1), size_t(width) * 4), 0);
        }
    }
}

TEST(GlyphBlend, StraightAlphaAndOpaqueFormats)
{
    RowMask m({255, 128});
    QImage straight(2, 1, QImage::Format_ARGB32);
    straight.fill(Qt::transparent);
    drawGlyph(straight, m.mask, 0, 1, 0xFF00FF00);
    EXPECT_EQ(straight.pixel(0, 0), 0xFF00FF00u);
    // Half coverage on transparent: half-opaque pure green, stored straight.
    EXPECT_EQ(qAlpha(straight.pixel(1, 0)), 128);
    EXPECT_EQ(qGreen(straight.pixel(1, 0)), 255);

    // Straight rows mixing opaque and see-through pixels: each pixel as if
    // premultiplied, blended, and stored straight again.
    KernelGuard guard;
    for (const char *k : kKernels) {
        if (!setBlendKernel(k))
            continue;
        // With the hole, pixel 6 has alpha 60 while its neighbours are opaque, so a shortcut that
        // holds for opaque pixels would give a wrong result for the group that contains it.
        for (bool withHole : {false, true}) {
            QImage row(13, 1, QImage::Format_ARGB32);
            for (int x = 0; x < 13; ++x)
                row.setPixel(x, 0, qRgba(10 * x, 200, 255 - 10 * x, 255));
            if (withHole)
                row.setPixel(6, 0, qRgba(0, 0, 255, 60));
            const QImage before = row.copy();
            RowMask wide(std::vector<uint8_t>{0, 40, 90, 128, 200, 255, 255, 17, 99, 255, 1, 0, 77});
            drawGlyph(row, wide.mask, 0, 1, 0xFF804020);
            for (int x = 0; x < 13; ++x) {
                // For opaque pixels premultiplying changes nothing. Pixel 6 is rounded on the way
                // there and on the way back, and still has to match exactly.
                const QRgb want = qUnpremultiply(referenceOver(
                    qPremultiply(before.pixel(x, 0)), 0xFF804020, wide.data[size_t(x)]));
                EXPECT_EQ(row.pixel(x, 0), want) << k << " hole " << withHole << " x " << x;
            }
        }
    }

    QImage rgb(2, 1, QImage::Format_RGB32);
    rgb.fill(Qt::white);
    drawGlyph(rgb, m.mask, 0, 1, 0xFF000000);
    EXPECT_EQ(rgb.pixel(0, 0), 0xFF000000u);
    // RGB32 has no transparency, so the alpha byte has to stay 255 under partial coverage. Red
    // becomes 255 * (1 - 128 / 255) = 127.
    EXPECT_EQ(qAlpha(rgb.pixel(1, 0)), 255);
    EXPECT_NEAR(qRed(rgb.pixel(1, 0)), 127, 1);

    QImage indexed(2, 1, QImage::Format_Indexed8);
    // A palette index cannot be blended like a colour, so this format is turned down through the
    // return value.
    EXPECT_FALSE(drawGlyph(indexed, m.mask, 0, 1, 0xFF000000));
}

TEST(GlyphDraw, NothingWrittenOutsideThePicture)
{
    // The picture is a window into a larger buffer; the frame around it is
    // a guard that must keep its pattern.
    constexpr int W = 61, H = 47, G = 40;
    constexpr int BW = W + 2 * G, BH = H + 2 * G;
    constexpr QRgb kGuard = 0x12345678;
    std::vector<QRgb> buffer(size_t(BW) * BH, kGuard);
    // The picture starts 40 rows down and 40 pixels in, at index 40 * 141 + 40 = 5680, and its row
    // step is that of the whole buffer. QImage uses this memory without owning it, so buffer has
    // to outlive img, and the drawing has to go to img itself, since a copy would get memory of
    // its own when written to.
    QImage img(reinterpret_cast<uchar *>(buffer.data() + G * BW + G), W, H, BW * 4,
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);

    const GlyphFace *big = GlyphCache::instance().face({QStringLiteral("Arial"), 30, true});
    const QRect clip(10, 10, 20, 20);
    // The eight places lie at the four corners and then the four edges. A stray write up to 40
    // pixels outside, on whichever side, lands in the guard frame.
    const int positions[][2] = {{-15, -20}, {W - 12, -20}, {-15, H - 20}, {W - 12, H - 15},
                                {W / 2, -30}, {-25, H / 2}, {W - 5, H / 2}, {W / 2, H - 5}};
    GlyphBatch batch;
    for (const auto &p : positions) {
        drawText(img, *big, p[0], p[1], u"W@", 0xFF000000);
        batch.addText(*big, p[0], p[1], u"MW", 0xFF203040);
    }
    batch.draw(img, 2);
    // A clip rectangle is respected as well.
    QImage clipped(W, H, QImage::Format_ARGB32_Premultiplied);
    clipped.fill(Qt::white);
    drawText(clipped, *big, 0, 0, u"WWWW", 0xFF000000, clip);

    for (int y = 0; y < BH; ++y) {
        for (int x = 0; x < BW; ++x) {
            const bool inside = x >= G && x < G + W && y >= G && y < G + H;
            if (!inside) {
                ASSERT_EQ(buffer[size_t(y) * BW + x], kGuard) << "guard touched at " << x << "," << y;
            }
        }
    }
    int inked = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            inked += img.pixel(x, y) != 0xFFFFFFFFu;
            if (!clip.contains(x, y)) {
                ASSERT_EQ(clipped.pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
            }
        }
    EXPECT_GT(inked, 100) << "glyphs crossing the edges still draw their visible part";
}

TEST(GlyphDraw, BatchesMatchDrawingOneByOneOnAnyThreadCount)
{
    std::mt19937 rng(42);
    GlyphBatch batch;
    struct Call {
        const GlyphFace *face;
        int x, y;
        QString text;
        QRgb colour;
    };
    std::vector<Call> calls;
    const QString chars = QStringLiteral("AaBbMmWw@#.,;gjpqy%&");
    // Enough characters that the batch is listed in several parts side by side.
    for (int i = 0; i < 200000; ++i) {
        FontKey fontKey;
        fontKey.face = fontListEntry(1 + int(rng() % 19));
        fontKey.size = 6 + int(rng() % 30);
        fontKey.italic = rng() % 4 == 0;
        fontKey.underline = rng() % 10 == 0;
        const GlyphFace *f = GlyphCache::instance().face(fontKey, rng() % 3 ? GlyphQuality::Plain
                                                                          : GlyphQuality::Supersampled2x);
        const QRgb colour = qRgba(int(rng() % 256), int(rng() % 256), int(rng() % 256),
                                  rng() % 3 ? 255 : int(rng() % 256));
        Call c{f, int(rng() % 1560) - 30, int(rng() % 760) - 30,
               chars.mid(qsizetype(rng() % 20), 1 + int(rng() % 2)), colour};
        batch.addText(*c.face, c.x, c.y, c.text, c.colour);
        calls.push_back(c);
    }
    // Large enough that the picture is drawn in many strips of rows.
    const QImage base = randomPremultiplied(1500, 700, 3);
    QImage direct = base.copy();
    for (const Call &c : calls)
        drawText(direct, *c.face, c.x, c.y, c.text, c.colour);
    QImage one = base.copy(), two = base.copy(), five = base.copy();
    batch.draw(one, 1);
    batch.draw(two, 2);
    batch.draw(five, 5);
    EXPECT_NE(one, base);
    EXPECT_TRUE(one == direct);
    EXPECT_TRUE(one == two);
    EXPECT_TRUE(one == five);
}

TEST(GlyphDraw, BatchesListedByStripDrawAsOneBatch)
{
    // Parts made apart and listed by strip, each strip filled and drawn from
    // every part in order (the strips in any order), give what the parts
    // joined into one batch give with drawOnBackground.
    std::mt19937 rng(7);
    QImage expected = randomPremultiplied(900, 700, 5).convertToFormat(QImage::Format_ARGB32);
    QImage listed = expected.copy();
    const QRgb background = qRgba(20, 200, 90, 255);
    const QString chars = QStringLiteral("AaBbMmWw@#.,;gjpqy%&");
    const GlyphBatch::Canvas canvas = GlyphBatch::canvasOf(listed);
    std::vector<GlyphBatch> parts(8);
    std::vector<GlyphBatch::StripList> lists;
    GlyphBatch whole;
    for (size_t part = 0; part < parts.size(); ++part) {
        const int n = part == 3 ? 0 : 1 + int(rng() % 3000); // one part with nothing
        for (int i = 0; i < n; ++i) {
            FontKey fontKey;
            fontKey.face = fontListEntry(1 + int(rng() % 19));
            fontKey.size = 6 + int(rng() % 40);
            fontKey.underline = rng() % 8 == 0;
            const GlyphFace *f = GlyphCache::instance().face(fontKey);
            const QRgb colour = qRgba(int(rng() % 256), int(rng() % 256), int(rng() % 256),
                                      rng() % 3 ? 255 : int(rng() % 256));
            // Each part mostly in its own band of rows, reaching into the others and off the picture.
            const int y = int(part) * 95 + int(rng() % 200) - 80;
            parts[part].addText(*f, int(rng() % 960) - 30, y, chars.mid(qsizetype(rng() % 20), 1), colour);
        }
        lists.push_back(parts[part].listStrips(canvas));
        whole.append(parts[part]);
    }
    ASSERT_GT(canvas.strips, 4);
    whole.drawOnBackground(expected, background, 1);
    for (int strip = canvas.strips - 1; strip >= 0; --strip) {
        GlyphBatch::fillStrip(canvas, strip, background);
        for (size_t part = 0; part < parts.size(); ++part)
            parts[part].drawListedStrip(canvas, lists[part], strip);
    }
    EXPECT_TRUE(listed == expected);
    EXPECT_EQ(lists[3].topRow, INT_MAX); // nothing listed, nothing reached
}

TEST(GlyphCache, MasksMatchWhatQPainterDraws)
{
    // Same face, size and light hinting as QPainter: the pictures agree up to
    // small rounding differences of the blend.
    for (const char *face : {"Arial", "Times New Roman", "Courier New"}) {
        for (int size : {9, 12, 20}) {
            const FontKey fontKey{QString::fromLatin1(face), size};
            const GlyphFace *f = GlyphCache::instance().face(fontKey);
            const QFontMetrics qfm(canvasFont(fontKey));
            EXPECT_EQ(f->ascent(), qfm.ascent()) << face << " " << size;
            EXPECT_EQ(f->lineHeight(), qfm.height()) << face << " " << size;
            for (char16_t c : {u'A', u'g', u'M', u'@', u'e'}) {
                const QString s(c);
                QImage ours(60, 60, QImage::Format_ARGB32_Premultiplied);
                ours.fill(Qt::white);
                QImage theirs = ours.copy();
                drawText(ours, *f, 10, 10, s, 0xFF000000);
                QPainter p(&theirs);
                p.setFont(canvasFont(fontKey));
                p.setPen(Qt::black);
                // QPainter places text by its baseline, the free drawText by the top of the line,
                // so the ascent is added to bring both to the same rows. The painter is ended
                // before the picture is read.
                p.drawText(QPoint(10, 10 + f->ascent()), s);
                p.end();
                int worst = 0;
                long total = 0;
                for (int y = 0; y < 60; ++y)
                    for (int x = 0; x < 60; ++x) {
                        // Black on white gives greys with equal channels, so comparing red is
                        // enough.
                        const int d = std::abs(qRed(ours.pixel(x, y)) - qRed(theirs.pixel(x, y)));
                        worst = std::max(worst, d);
                        total += d;
                    }
                EXPECT_LE(worst, 8) << face << " " << size << " " << char(c);
                EXPECT_EQ(f->advance(c),
                          QFontMetrics(canvasFont(fontKey)).horizontalAdvance(s))
                    << face << " " << size << " " << char(c);
            }
        }
    }
}

TEST(GlyphCache, MetricsAndFallback)
{
    const GlyphFace *f = GlyphCache::instance().face({QStringLiteral("Arial"), 12});
    // 12 points at 96 dots per inch are 12 * 96 / 72 = 16 pixels.
    EXPECT_EQ(f->pixelSize(), 16);
    // This is the family found, not the one asked for, so the test needs Liberation Sans
    // installed.
    EXPECT_EQ(f->familyUsed(), QStringLiteral("Liberation Sans"));
    EXPECT_GE(f->lineHeight(), 17);
    EXPECT_LE(f->lineHeight(), 20);
    EXPECT_EQ(f->textWidth(u"MM"), 2 * f->advance(U'M'));
    // A space has no pixels but still moves the pen: its mask is empty while its advance is not
    // zero.
    EXPECT_GT(f->advance(U' '), 0);
    EXPECT_TRUE(f->glyph(U' ').empty());
    // Liberation Sans has no CJK; the character comes from a fallback font.
    const GlyphMask &han = f->glyph(U'\x6F22');
    EXPECT_FALSE(han.empty());
    EXPECT_GT(han.advance, 8);
    // A name nobody has falls back to entry 1's face.
    const GlyphFace *unknown = GlyphCache::instance().face({QStringLiteral("No Such Face 123"), 12});
    EXPECT_EQ(unknown->familyUsed(), QStringLiteral("Liberation Sans"));
    // The same request gives the same face object.
    EXPECT_EQ(f, GlyphCache::instance().face({QStringLiteral("Arial"), 12}));
}

TEST(GlyphCache, SupersampledMasksCoverLikePlainOnes)
{
    const FontKey fontKey{QStringLiteral("Arial"), 24};
    const GlyphFace *plain = GlyphCache::instance().face(fontKey, GlyphQuality::Plain);
    const GlyphFace *hq = GlyphCache::instance().face(fontKey, GlyphQuality::Supersampled2x);
    for (char16_t c : {u'M', u'o', u'l'}) {
        const GlyphMask &a = plain->glyph(c);
        const GlyphMask &b = hq->glyph(c);
        // The advance has to be identical, or the same text would take a different width at the
        // other quality. The mask's box may differ slightly, since smoothing can spread an edge
        // into the next pixel.
        EXPECT_EQ(a.advance, b.advance);
        EXPECT_NEAR(a.width, b.width, 2);
        EXPECT_NEAR(a.height, b.height, 2);
        EXPECT_NEAR(a.left, b.left, 1);
        EXPECT_NEAR(a.top, b.top, 1);
        long sa = 0, sb = 0;
        // Rows start pitch bytes apart, which need not equal the width.
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                sa += a.coverage[y * a.pitch + x];
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x)
                sb += b.coverage[y * b.pitch + x];
        // The summed coverage measures ink, so a ratio near 1 shows that supersampling makes a
        // letter at most 15 percent bolder or thinner.
        EXPECT_NEAR(double(sb) / double(sa), 1.0, 0.15) << char(c);
    }
}

TEST(GlyphCache, UnderlineDrawsBelowTheBaseline)
{
    FontKey fontKey{QStringLiteral("Arial"), 20};
    fontKey.underline = true;
    const GlyphFace *f = GlyphCache::instance().face(fontKey);
    QImage img(120, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    const int w = drawText(img, *f, 5, 2, u"ab", 0xFF000000);
    // The 2 is the top of the line; the baseline lies one ascent below it and the underline
    // underlinePosition() rows further down. It has to run from x = 5 to 5 + w - 1, where w is the
    // width drawText returned.
    const int row = 2 + f->ascent() + f->underlinePosition();
    EXPECT_EQ(img.pixel(5, row), 0xFF000000u);
    EXPECT_EQ(img.pixel(5 + w - 1, row), 0xFF000000u);
    EXPECT_EQ(img.pixel(5 + w + 1, row), 0xFFFFFFFFu);

    // A batch draws the same picture.
    QImage batched(120, 40, QImage::Format_ARGB32_Premultiplied);
    batched.fill(Qt::white);
    GlyphBatch batch;
    // addText returns the width before anything is drawn, and it has to equal the one from
    // drawText.
    EXPECT_EQ(batch.addText(*f, 5, 2, u"ab", 0xFF000000), w);
    batch.draw(batched, 2);
    EXPECT_TRUE(batched == img);
}
