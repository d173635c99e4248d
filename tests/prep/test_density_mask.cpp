/*
 * Tests the density mask on its whole way from painting to font size. A layer is painted with pen,
 * eraser and bucket or loaded from a file, captureMask turns it into an opaque mask that may be
 * blurred, and MaskSampler and maskFontSize scale a position in the result to the mask and read
 * the grey there, where a darker spot gives a larger font. MaskEditor wraps the painting in press,
 * move and release and keeps a single undo step. The remaining tests cover the save path, the
 * round trip through a file and the masks that ship with the program.
 */
#include "support/TestHome.h"

#include "core/ProjectParameters.h"
#include "prep/DensityMask.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

using namespace gm;

namespace {

// One grey everywhere takes the position out of the font size test, so only grey, range and base
// decide the size.
QImage flatMask(int w, int h, int grey)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(grey, grey, grey));
    return img;
}

// Exact comparison, alpha included: a grey of 1 or a transparent black does not count as black.
// isWhite is just as strict.
bool isBlack(const QImage &img, int x, int y) { return img.pixel(x, y) == qRgb(0, 0, 0); }
bool isWhite(const QImage &img, int x, int y) { return img.pixel(x, y) == qRgb(255, 255, 255); }

} // namespace

TEST(DensityMask, FontSizeByGreyRangeAndBase)
{
    struct Case {
        int grey, range, base, size;
    };
    // The rows fit (0.75 + 0.02*range) * ((255 - grey)/255 + 0.25 - 0.02*range) * base. A larger
    // range spreads the sizes: with base 40, range 0 gives 37.5 for black and 7.5 for white, while
    // range 10 gives 39.9 and 1.9, before rounding and the lower limit of 4.
    const Case cases[] = {
        {255, 3, 16, 4},  // round(0.81 * 0.19 * 16) = 2, raised to 4
        {0, 10, 40, 40},  // round(0.95 * 1.05 * 40) = 40
        {0, 3, 16, 15},   // round(0.81 * 1.19 * 16) = round(15.42)
        {128, 3, 40, 22}, // round(0.81 * (127/255 + 0.19) * 40) = round(22.29)
        {255, 0, 40, 8},  // 0.75 * 0.25 * 40 = 7.5 exactly: halves go to the even 8
        {255, 0, 44, 8},  // 8.25
        {0, 0, 100, 94},  // round(0.75 * 1.25 * 100) = round(93.75)
    };
    for (const Case &c : cases) {
        const QImage mask = flatMask(10, 10, c.grey);
        EXPECT_EQ(maskFontSize(mask, 5, 5, c.base, QSize(100, 100), c.range), c.size)
            << "grey " << c.grey << " range " << c.range << " base " << c.base;
    }
}

TEST(DensityMask, PositionsScaleToTheMaskAndClampAtTheEdges)
{
    // Left half black, right half white; the result is 50 times wider.
    QImage mask(2, 1, QImage::Format_RGB32);
    mask.setPixel(0, 0, qRgb(0, 0, 0));
    mask.setPixel(1, 0, qRgb(255, 255, 255));
    // One result pixel is 2/100 = 0.02 mask columns. The position is rounded to the nearest
    // column, not cut off, so white starts just after x = 25 and not at x = 50.
    const MaskSampler sampler(mask, QSize(100, 10), 3);
    struct Case {
        int x, density;
    };
    const Case cases[] = {
        {0, 0},     {24, 0},      // 0.48 -> 0
        {25, 0},                  // 0.5 rounds to the even 0
        {49, 255},                // 0.98 -> 1
        {75, 255},                // 1.5 -> 2, clamped to the last column
        {100, 255},               // one past the right edge
        {-30, 0},                 // before the left edge
    };
    for (const Case &c : cases)
        EXPECT_EQ(sampler.density(c.x, 5), c.density) << "x " << c.x;
    EXPECT_EQ(sampler.density(10, 1000), 0); // below the bottom: last row

    // The blue channel is the density.
    QImage blue(1, 1, QImage::Format_RGB32);
    // Yellow is bright but has no blue, so a density taken from red, green or luminance would not
    // be 0 here.
    blue.setPixel(0, 0, qRgb(255, 255, 0));
    EXPECT_EQ(MaskSampler(blue, QSize(1, 1), 3).density(0, 0), 0);
    // No mask reads as white.
    EXPECT_EQ(MaskSampler().density(3, 3), 255);
}

TEST(DensityMask, CaptureWithoutFuzzinessIsThePaintedMask)
{
    QImage layer(30, 20, QImage::Format_ARGB32);
    // The low alpha of the fill must not survive: the captured mask has a format without alpha, so
    // its pixels read as opaque.
    layer.fill(qRgba(90, 90, 90, 40));
    layer.setPixel(3, 4, qRgba(0, 0, 0, 255));
    ProjectParameters params;
    params.setValue(P::FuzzyBar, 0);
    const QImage captured = captureMask(layer, params);
    ASSERT_EQ(captured.size(), layer.size());
    ASSERT_EQ(captured.format(), QImage::Format_RGB32);
    EXPECT_EQ(captured.pixel(3, 4), qRgb(0, 0, 0));
    EXPECT_EQ(qAlpha(captured.pixel(10, 10)), 255);
}

TEST(DensityMask, BlurKeepsAWhiteMaskWhiteAtItsSize)
{
    for (int f : {1, 4, 10}) {
        const QImage blurred = blurMask(flatMask(200, 100, 255), f);
        ASSERT_EQ(blurred.size(), QSize(200, 100)) << "fuzziness " << f;
        // Sampling starts at row and column 0, so a blur that drew dark values in from outside the
        // picture would show there as grey.
        for (int y = 0; y < blurred.height(); y += 7)
            for (int x = 0; x < blurred.width(); x += 7)
                ASSERT_TRUE(isWhite(blurred, x, y)) << x << "," << y;
    }
    // Masks smaller than the fuzziness keep their size too.
    for (QSize size : {QSize(1, 1), QSize(3, 2), QSize(1, 40)})
        EXPECT_EQ(blurMask(flatMask(size.width(), size.height(), 0), 10).size(), size);
}

TEST(DensityMask, BlurStaysAlignedWithThePaintedMask)
{
    // A black band at x 100..179: the blurred darkness must stay centred on
    // x = 140, whatever the fuzziness (the white border must not shrink or
    // shift the mask).
    QImage mask = flatMask(400, 300, 255);
    for (int y = 0; y < 300; ++y)
        for (int x = 100; x < 180; ++x)
            mask.setPixel(x, y, qRgb(0, 0, 0));
    for (int f : {2, 5, 10}) {
        // The blur may work on a picture with a border around it, but what it returns has to match
        // the painted mask in size and place, since the sampler scales positions by the mask's
        // size.
        const QImage blurred = blurMask(mask, f);
        ASSERT_EQ(blurred.size(), mask.size());
        double mass = 0, moment = 0;
        for (int x = 0; x < blurred.width(); ++x) {
            // Row 150 is at half height, far from the top and bottom, so only a sideways shift can
            // move the result.
            const int darkness = 255 - qBlue(blurred.pixel(x, 150));
            mass += darkness;
            // Weights each column by its darkness at the pixel centre. Columns 100 to 179 cover
            // 100.0 to 180.0, so the unblurred band has its centre at exactly 140.
            moment += darkness * (x + 0.5);
        }
        // A band blurred away to pure white would have mass 0, and the division below would mean
        // nothing.
        ASSERT_GT(mass, 0);
        EXPECT_NEAR(moment / mass, 140.0, 3.0) << "fuzziness " << f;
    }
}

TEST(DensityMask, BlurSoftensAnEdgeAndUsesTheFullRange)
{
    // A black disc in the middle: after blurring the centre is still black
    // (levels stretched), the corners white and the rim in between.
    QImage mask = flatMask(240, 240, 255);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 240; ++x)
            if ((x - 120) * (x - 120) + (y - 120) * (y - 120) < 60 * 60)
                mask.setPixel(x, y, qRgb(0, 0, 0));
    const QImage blurred = captureMask(mask, 5);
    ASSERT_FALSE(blurred.isNull());
    // From the centre at 120 to the right border, the row crosses the rim once, near x = 180.
    const int c = blurred.width() / 2;
    EXPECT_EQ(qBlue(blurred.pixel(c, c)), 0);
    EXPECT_EQ(qBlue(blurred.pixel(0, 0)), 255);
    int between = 0;
    for (int x = c; x < blurred.width(); ++x) {
        const int g = qBlue(blurred.pixel(x, c));
        // The comparison adds 1 for each pixel that is clearly neither black nor white. A hard
        // step would add next to nothing.
        between += g > 10 && g < 245;
    }
    EXPECT_GE(between, 8) << "the edge should be a gradient, not a step";
}

TEST(DensityMask, PenAndEraserStrokes)
{
    QImage layer = newMaskLayer(QSize(80, 40));
    // Width 5 around row 20 covers about rows 18 to 22, so row 22 tests the outer edge of the
    // stroke and row 26 lies clear of it.
    drawMaskLine(layer, QPoint(10, 20), QPoint(60, 20), 5, MaskTool::Pen);
    EXPECT_TRUE(isBlack(layer, 35, 20));
    EXPECT_TRUE(isBlack(layer, 35, 22));
    EXPECT_TRUE(isWhite(layer, 35, 26));
    EXPECT_TRUE(isWhite(layer, 70, 20));

    // The eraser paints white. Its stroke is shorter than the pen's, so x = 20 is out of its reach
    // and has to stay black.
    drawMaskLine(layer, QPoint(30, 20), QPoint(40, 20), 9, MaskTool::Eraser);
    EXPECT_TRUE(isWhite(layer, 35, 20));
    EXPECT_TRUE(isBlack(layer, 20, 20));

    // Off the picture: clipped, no crash.
    drawMaskLine(layer, QPoint(-500, -500), QPoint(1000, 1000), 25, MaskTool::Pen);
    // The line follows y = x, so its visible part passes through (10, 10), which the first stroke
    // left white.
    EXPECT_TRUE(isBlack(layer, 10, 10));
}

TEST(DensityMask, BucketFillStopsAtBlackEdges)
{
    // A closed outline with a gap-free diagonal side: 4-connected fill stays inside.
    QImage layer = newMaskLayer(QSize(30, 30));
    for (int i = 5; i <= 20; ++i) {
        layer.setPixel(i, 5, qRgb(0, 0, 0));  // top
        layer.setPixel(5, i, qRgb(0, 0, 0));  // left
        // These pixels touch only at their corners, so a fill that also stepped diagonally would
        // leak out. The side runs from (20, 5) to (5, 20) and closes the outline at both ends;
        // being dark grey, it shows that an edge need not be pure black.
        layer.setPixel(25 - i, i, qRgb(20, 20, 20)); // diagonal, slightly grey as in a JPEG
    }
    const long long filled = bucketFillMask(layer, QPoint(8, 8));
    EXPECT_GT(filled, 0);
    EXPECT_TRUE(isBlack(layer, 8, 8));
    EXPECT_TRUE(isBlack(layer, 6, 18));
    EXPECT_TRUE(isWhite(layer, 20, 20)); // beyond the diagonal
    EXPECT_TRUE(isWhite(layer, 2, 2));   // outside the outline

    // On black, or outside the picture: nothing.
    EXPECT_EQ(bucketFillMask(layer, QPoint(8, 8)), 0);
    EXPECT_EQ(bucketFillMask(layer, QPoint(-1, 3)), 0);
    // Valid columns are 0 to 29, so 30 is the first one outside.
    EXPECT_EQ(bucketFillMask(layer, QPoint(30, 3)), 0);

    // Open region: the whole white rest of the picture.
    QImage open = newMaskLayer(QSize(10, 10));
    // The return value counts the painted pixels: 10 * 10 = 100, reached even from a corner.
    EXPECT_EQ(bucketFillMask(open, QPoint(9, 9)), 100);
}

TEST(DensityMask, EditorUndoesOneStepOnly)
{
    MaskEditor editor;
    editor.reset(QSize(60, 30));
    EXPECT_FALSE(editor.canUndo());
    const QImage fresh = editor.layer();

    // One press, its moves and the release make one stroke, and undo takes back a whole stroke.
    editor.press(QPoint(5, 5), 3);
    editor.move(QPoint(20, 5));
    editor.release();
    const QImage afterFirst = editor.layer();
    ASSERT_NE(afterFirst, fresh);

    editor.press(QPoint(5, 20), 3);
    editor.move(QPoint(20, 20));
    // A second move in the same stroke must not become an undo step of its own, or undo would
    // leave the first segment behind.
    editor.move(QPoint(40, 25));
    editor.release();
    EXPECT_TRUE(isBlack(editor.layer(), 30, 22));

    EXPECT_TRUE(editor.undo());
    EXPECT_EQ(editor.layer(), afterFirst); // only the second stroke is gone
    // There is no second level: this undo reports false and leaves the layer alone.
    EXPECT_FALSE(editor.undo());
    EXPECT_EQ(editor.layer(), afterFirst);

    // Restart saves no undo point: undo brings back the mask before the last stroke.
    editor.setTool(MaskTool::Bucket);
    // The bucket acts on the press itself, with no move or release. The press also makes the mask
    // before it, afterFirst, the new undo picture.
    editor.press(QPoint(50, 25), 3); // fills everything white
    const QImage beforeRestart = editor.layer();
    editor.restart();
    EXPECT_EQ(editor.tool(), MaskTool::Pen);
    EXPECT_EQ(editor.layer(), fresh);
    // Undo skips the filled layer that was there when restart was called and goes back to the one
    // before the bucket.
    EXPECT_TRUE(editor.undo());
    EXPECT_EQ(editor.layer(), afterFirst);
    // Shows that the bucket really changed the layer; otherwise the undo check above could not
    // tell the two pictures apart.
    EXPECT_NE(beforeRestart, afterFirst);

    // Moving without a press paints nothing.
    editor.move(QPoint(10, 10));
    // The bucket press had no release, so this also shows that no stroke is still open by now.
    EXPECT_EQ(editor.layer(), afterFirst);
}

TEST(DensityMask, LoadsAnyPictureAtTheSourceSize)
{
    gmtest::TestHome home;
    QImage picture(10, 10, QImage::Format_ARGB32);
    // Qt::transparent is black with alpha 0. If the loader just dropped the alpha, the right half
    // would turn black instead of white.
    picture.fill(Qt::transparent); // transparent parts carry no density
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 5; ++x)
            picture.setPixel(x, y, qRgb(0, 0, 0));
    const QString path = home.file(QStringLiteral("half.png"));
    ASSERT_TRUE(picture.save(path));

    QString error;
    // The picture is stretched from 10x10 to 40x20 without keeping its proportions. The black half
    // then ends near column 20, well away from both sampled columns.
    const auto mask = loadMaskFile(path, QSize(40, 20), &error);
    ASSERT_TRUE(mask.has_value()) << qPrintable(error);
    EXPECT_EQ(mask->size(), QSize(40, 20));
    EXPECT_EQ(mask->format(), QImage::Format_RGB32);
    EXPECT_TRUE(isBlack(*mask, 2, 10));
    EXPECT_TRUE(isWhite(*mask, 38, 10));

    MaskEditor editor;
    // The size given to reset is the one that loadFile scales the picture to.
    editor.reset(QSize(33, 17));
    ASSERT_TRUE(editor.loadFile(path, &error)) << qPrintable(error);
    EXPECT_EQ(editor.layer().size(), QSize(33, 17));
}

TEST(DensityMask, BadMaskFilesGiveMessages)
{
    gmtest::TestHome home;
    // Returns the full path so that the list below can create its files in place. The file is
    // closed when the lambda ends, so the bytes are on disk before the loader opens it. EXPECT is
    // used because ASSERT cannot return from a function with a result.
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(home.file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    QImage png(64, 64, QImage::Format_RGB32);
    png.fill(Qt::gray);
    png.save(home.file(QStringLiteral("whole.png")));
    QFile whole(home.file(QStringLiteral("whole.png")));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray pngBytes = whole.readAll();

    // Each entry fails at a different point. The PNG signature and header chunk take 8 + 25 = 33
    // bytes, so the file cut at 40 still states its size but has no pixel data.
    const QString bad[] = {
        home.file(QStringLiteral("missing.jpg")),
        write(QStringLiteral("empty.jpg"), {}),
        write(QStringLiteral("garbage.jpg"), QByteArray("this is not a picture at all", 28)),
        write(QStringLiteral("truncated.png"), pngBytes.left(40)),
        home.path(), // a folder
    };
    MaskEditor editor;
    editor.reset(QSize(20, 20));
    const QImage before = editor.layer();
    for (const QString &path : bad) {
        QString error;
        EXPECT_FALSE(loadMaskFile(path, QSize(20, 20), &error).has_value()) << qPrintable(path);
        EXPECT_FALSE(error.isEmpty()) << qPrintable(path);
        EXPECT_FALSE(editor.loadFile(path, &error)) << qPrintable(path);
        // A failed load must leave the painted layer as it was, or a wrong file choice would cost
        // the user the mask.
        EXPECT_EQ(editor.layer(), before);
    }
}

TEST(DensityMask, SavePathStaysInTheMasksFolder)
{
    const QString folder = QStringLiteral("/home/u/masks");
    struct Case {
        const char *name;
        const char *path; // empty: refused
    };
    // Spaces inside a name are kept, but a name of nothing but spaces is refused. Both kinds of
    // slash are refused, since either could lead out of the folder.
    const Case cases[] = {
        {"MySmartMask", "/home/u/masks/MySmartMask.jpg"},
        {"my mask 2", "/home/u/masks/my mask 2.jpg"},
        {"", ""},
        {"   ", ""},
        {"../evil", ""},
        {"sub/name", ""},
        {"back\\slash", ""},
        {"..", ""},
        {"tab\there", ""},
    };
    for (const Case &c : cases) {
        QString error;
        const QString path = maskSavePath(folder, QString::fromUtf8(c.name), &error);
        EXPECT_EQ(path, QString::fromUtf8(c.path)) << c.name;
        // Exactly one of the two is filled: a path without a message, or a message without a path.
        EXPECT_EQ(error.isEmpty(), !path.isEmpty()) << c.name;
    }
}

TEST(DensityMask, SavedMaskReadsBack)
{
    gmtest::TestHome home;
    QImage layer = newMaskLayer(QSize(64, 48));
    drawMaskLine(layer, QPoint(0, 24), QPoint(63, 24), 11, MaskTool::Pen);
    QString error;
    const QString path = maskSavePath(home.path(), defaultMaskName(), &error);
    ASSERT_TRUE(saveMaskFile(layer, path, &error)) << qPrintable(error);
    // An empty QSize asks for no scaling, so the mask comes back at its own size.
    const auto back = loadMaskFile(path, QSize(), &error);
    ASSERT_TRUE(back.has_value()) << qPrintable(error);
    EXPECT_EQ(back->size(), layer.size());
    // JPEG does not keep exact values, so black and white are checked with a margin. Row 24 is the
    // middle of the stroke and row 5 is far from it.
    EXPECT_LT(qBlue(back->pixel(30, 24)), 16);
    EXPECT_GT(qBlue(back->pixel(30, 5)), 240);

    // Saving does not create missing folders; it fails with a message.
    EXPECT_FALSE(saveMaskFile(layer, home.file(QStringLiteral("no/such/folder/m.jpg")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(DensityMask, ShippedMasksAreAllThere)
{
    for (const QString &name : shippedMaskFileNames()) {
        const QString path = shippedMasksResourceFolder() + QLatin1Char('/') + name;
        QString error;
        const auto mask = loadMaskFile(path, QSize(), &error);
        ASSERT_TRUE(mask.has_value()) << qPrintable(name) << ": " << qPrintable(error);
        // A mask of a single grey would give every letter the same size, so each shipped mask
        // needs both dark and light areas. Every fourth pixel in both directions is enough to find
        // them.
        int dark = 0, light = 0;
        for (int y = 0; y < mask->height(); y += 4)
            for (int x = 0; x < mask->width(); x += 4) {
                const int g = qBlue(mask->pixel(x, y));
                dark += g < 64;
                light += g > 192;
            }
        EXPECT_GT(dark, 0) << qPrintable(name);
        EXPECT_GT(light, 0) << qPrintable(name);
    }
    EXPECT_TRUE(shippedMaskFileNames().contains(defaultMaskFileName()));
}
