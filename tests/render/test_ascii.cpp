#include "render/AsciiArt.h"
#include "render/BlockTiles.h"
#include "core/SourcePicture.h"
#include "support/TestHome.h"

#include <QRegularExpression>

#include <cstring>

#include <gtest/gtest.h>

using namespace gm;

namespace {

QImage filled(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(colour);
    return img;
}

ProjectParameters asciiParams()
{
    ProjectParameters p;
    p.font.name = QStringLiteral("DejaVu Sans Mono");
    p.setValue(P::FontSizeBar2, 10);
    return p;
}

// A ramp whose ranks all carry the same character, so that a test can ask
// for a particular character.
GlyphDensityTable rampOf(int charIndex)
{
    // Filled for ranks 1 to 94 at second index 2, the one the renderer reads in these tests. The
    // values rise evenly from 0 at rank 1 to 255 at rank 94 (rank 2: 1 * 255 / 93 = 2), so a rank
    // is found for any darkness.
    GlyphDensityTable t;
    for (int rank = 1; rank <= 94; ++rank) {
        t.Value[size_t(rank)][2] = (rank - 1) * 255 / 93;
        t.CharIndex[size_t(rank)][2] = charIndex;
    }
    return t;
}

AsciiCanvas canvasOf(int columns, int rows, const ProjectParameters &p)
{
    // The 1 x 1 size just serves to get the font and cell measures; the image is then replaced by
    // one that holds exactly columns x rows cells.
    auto c = prepareAsciiCanvas(QSize(1, 1), p, nullptr);
    c->image = QImage(columns * c->cellWidth, rows * c->cellHeight, QImage::Format_ARGB32_Premultiplied);
    c->image.fill(p.rgb(P::BackShape));
    return *c;
}

int htmlRowsBetween(const QStringList &html, const QString &first, const QString &last)
{
    // Counts the entries strictly between the two markers, or gives -1 if one is missing: markers
    // at 1 and 32 give 32 - 1 - 1 = 30. Whole entries are compared, so a closing tag inside a row
    // does not count.
    const int a = html.indexOf(first), b = html.lastIndexOf(last);
    return a < 0 || b < 0 ? -1 : b - a - 1;
}

} // namespace

TEST(AsciiRamp, PickFollowsCoverageVarianceAndClamps)
{
    GlyphDensityTable t;
    for (int rank = 1; rank <= 94; ++rank) {
        // Ranks 1 to 90 hold 0, 2 and so on up to 178, so a darkness of 100 is first reached at
        // rank 51 and 101 at rank 52.
        t.Value[size_t(rank)][2] = rank <= 90 ? (rank - 1) * 2 : 200; // ranks 91..94 all 200
        t.CharIndex[size_t(rank)][2] = rank;
    }
    Random random(7);
    // Repeated with one running generator, since neither the variance at coverage 0 nor the random
    // draw at variance 0 may show in the result.
    for (int i = 0; i < 50; ++i) {
        // Coverage 0: every target is 0, so rank 1.
        EXPECT_EQ(pickRampIndex(255, t, 50, 0, random), 1);
        // Variance 0 and coverage 50: the target is the darkness itself.
        EXPECT_EQ(pickRampIndex(100, t, 0, 50, random), 51);
        EXPECT_EQ(pickRampIndex(101, t, 0, 50, random), 52);
        // Nothing reaches 255 before rank 94.
        EXPECT_EQ(pickRampIndex(255, t, 0, 50, random), 94);
        // Ranks 91 to 94 tie at 200, and the lowest of them wins.
        EXPECT_EQ(pickRampIndex(200, t, 0, 50, random), 91);
    }
    // Full variance spreads the pick over about ±50 of darkness.
    int low = 94, high = 1;
    for (int i = 0; i < 2000; ++i) {
        const int r = pickRampIndex(128, t, 50, 50, random);
        low = std::min(low, r);
        high = std::max(high, r);
    }
    // 50 below and above 128 give targets of 78 and 178, first reached at ranks 40 and 90. The
    // limits leave two ranks of slack at each end, as 2000 random draws need not hit the extremes.
    EXPECT_LE(low, 42);
    EXPECT_GE(high, 88);

    // A ramp whose values do not rise throughout: the first rank that
    // reaches the target counts, not the nearest value.
    t.Value[5][2] = 150;
    // Ranks 1 to 4 hold 0 to 6, so 100 is first reached by the raised rank 5. 151 passes over it
    // and stops at rank 77 (value 152), and 3 stops before it at rank 3 (value 4).
    EXPECT_EQ(pickRampIndex(100, t, 0, 50, random), 5);
    EXPECT_EQ(pickRampIndex(151, t, 0, 50, random), 77);
    EXPECT_EQ(pickRampIndex(3, t, 0, 50, random), 3);
}

TEST(AsciiText, WhitePictureGivesOnlySpacesAndNoColourTags)
{
    ProjectParameters p = asciiParams();
    Random random(1);
    QString error;
    auto r = renderAsciiArt(filled(200, 100, 0xFFFFFFFF), p, random, {}, &error);
    ASSERT_TRUE(r) << error.toStdString();
    // Without this a result with no rows would pass the loop below unchecked.
    ASSERT_GT(r->text.size(), 3);
    EXPECT_EQ(r->text.size(), r->grid.height());
    for (const QString &line : r->text)
        EXPECT_EQ(line, QString(r->grid.width(), QLatin1Char(' ')));
    EXPECT_FALSE(r->html.join(QString()).contains(QStringLiteral("<font")));
    EXPECT_EQ(r->placed.count(), 0);
    for (int y = 0; y < r->image.height(); ++y)
        for (int x = 0; x < r->image.width(); ++x)
            ASSERT_EQ(r->image.pixel(x, y), 0xFFFFFFFFu);
}

TEST(AsciiText, CoverageZeroDrawsTheEmptiestBoldCharacterInTheCellColour)
{
    ProjectParameters p = asciiParams();
    p.setValue(P::CoverBar, 0);
    Random random(3);
    // Three channels that all differ, so that no two can change places unseen.
    auto r = renderAsciiArt(filled(240, 120, qRgb(0xC8, 0x64, 0x1E)), p, random, {}, nullptr);
    ASSERT_TRUE(r);
    // Coverage 0 brings each target down to 0, which rank 1 already reaches. The table is built
    // from the font and size of the run, so its rank 1 names the character to expect.
    const GlyphDensityTable table = BuildGlyphDensityTable(
        FontKey{p.font.name, p.value(P::FontSizeBar2), false, false, false});
    const QChar expected(table.character(1, 2));
    for (const QString &line : r->text)
        EXPECT_EQ(line, QString(r->grid.width(), expected));
    ASSERT_EQ(r->placed.count(), r->grid.width() * r->grid.height());
    // The log counts from 1, so count() is the index of the last record: the bottom right cell, at
    // (columns - 1) cell widths and (rows - 1) cell heights.
    const TPlaced last = r->placed.at(r->placed.count());
    const auto canvas = prepareAsciiCanvas(QSize(240, 120), p, nullptr);
    EXPECT_EQ(last.X, (r->grid.width() - 1) * canvas->cellWidth);
    EXPECT_EQ(last.Y, (r->grid.height() - 1) * canvas->cellHeight);
    EXPECT_EQ(last.Color, 0x1E64C8); // 0x00BBGGRR
    EXPECT_EQ(last.Text, QString(expected));
    EXPECT_EQ(last.Size, 10);
    QString cell = QStringLiteral("<font color=C8641E>");
    appendHtmlEscaped(cell, expected);
    cell += QStringLiteral("</font>");
    // Entry 12 is the first row, after the 12 lines of the page head. Neighbours of the same
    // colour are not merged: each character has its own tag pair.
    EXPECT_EQ(r->html[12], cell.repeated(r->grid.width()));
}

TEST(AsciiText, AngleBracketsBecomeEqualsAndQuestionMarkWithTheBrowserOption)
{
    // charIndex plus 32 is the character code: 28 gives 60, the less-than sign, 30 gives 62 and 6
    // gives 38. The browser option replaces the brackets in the text as well as in the HTML, so
    // they need no escaping.
    const struct { int charIndex; bool browser; const char *text; const char *html; } cases[] = {
        {28, false, "<", "&lt;"},
        {30, false, ">", "&gt;"},
        {6, false, "&", "&amp;"},
        {28, true, "=", "="},
        {30, true, "?", "?"},
    };
    for (const auto &c : cases) {
        ProjectParameters p = asciiParams();
        p.setFlag(P::CBHTML, c.browser);
        // Black and white leaves out the colour tags, so a row of HTML is just the characters.
        p.setFlag(P::CBBWHTML, true);
        AsciiCanvas canvas = canvasOf(4, 2, p);
        QStringList text, html;
        Random random(5);
        ASSERT_EQ(renderAsciiText(canvas, filled(4, 2, 0xFF000000), rampOf(c.charIndex), p, random, {}, text,
                                  html, nullptr, nullptr),
                  ArtStatus::Done);
        ASSERT_EQ(text.size(), 2);
        EXPECT_EQ(text[0], QString::fromLatin1(c.text).repeated(4)) << c.charIndex;
        EXPECT_EQ(html[0], QString::fromLatin1(c.html).repeated(4)) << c.charIndex;
    }
}

TEST(AsciiArt, CompensationKeepsFewerRowsAndLeavesTheRestBackground)
{
    ProjectParameters p = asciiParams();
    p.setFlag(P::CBCompensate, true);
    const QImage black = filled(10, 40, 0xFF000000);

    AsciiCanvas text = canvasOf(10, 40, p);
    QStringList lines, html;
    Random random(2);
    ASSERT_EQ(renderAsciiText(text, black, rampOf(60), p, random, {}, lines, html, nullptr, nullptr),
              ArtStatus::Done);
    EXPECT_EQ(lines.size(), 31); // Round(40 x 0.77) = Round(30.8)
    // One pixel row into the first dropped line of cells; the kept lines end at pixel row 31 *
    // cellHeight - 1.
    const int below = 31 * text.cellHeight + 1;
    for (int x = 0; x < text.image.width(); ++x)
        ASSERT_EQ(text.image.pixel(x, below), 0xFFFFFFFFu);

    AsciiCanvas blocks = canvasOf(10, 40, p);
    // The text run has filled html, and the count below needs the lines of the block run alone.
    html.clear();
    ASSERT_EQ(renderAsciiBlocks(blocks, black, p, {}, html, nullptr), ArtStatus::Done);
    EXPECT_EQ(htmlRowsBetween(html, QStringLiteral("<pre>"), QStringLiteral("</font>")), 30); // 40 x 0.75
    // The block run sets the image size itself: tiles are 8 x 16 pixels and 30 kept rows make a
    // height of 480, with no blank part below as in the text run.
    EXPECT_EQ(blocks.image.size(), QSize(10 * 8, 30 * 16));
}

TEST(AsciiBlocks, TileChoiceByUpperAndLowerLightness)
{
    // A light upper and a dark lower pixel (201 and 49) give tile 5, the reverse tile 6. Other
    // pairs go by their mean, rounded half to even: up to 50 tile 4, up to 100 tile 3, up to 150
    // tile 2, up to 200 tile 1, above that tile 0. So 50 and 51 round from 50.5 to 50 and stay
    // tile 4, while 51 and 52 round from 51.5 to 52 and become tile 3.
    const struct { int lu, ll, tile; } cases[] = {
        {255, 0, 5}, {0, 255, 6}, {201, 49, 5}, {49, 201, 6}, {200, 201, 1}, // 200.5 rounds to 200
        {0, 0, 4}, {50, 51, 4}, {51, 52, 3}, {100, 101, 3}, {101, 102, 2}, {150, 151, 2},
        {151, 152, 1}, {201, 202, 0}, {255, 255, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(chooseBlockTile(c.lu, c.ll), c.tile) << c.lu << "/" << c.ll;
}

TEST(AsciiBlocks, CellsBecomeTilesEntitiesAndColourTags)
{
    ProjectParameters p = asciiParams();
    // Three columns, one text row: white over black, black over white, two
    // light greys (lightness 220) that still get a colour tag around a space.
    QImage src(3, 2, QImage::Format_ARGB32);
    src.setPixel(0, 0, 0xFFFFFFFF);
    src.setPixel(0, 1, 0xFF000000);
    src.setPixel(1, 0, 0xFF000000);
    src.setPixel(1, 1, 0xFFFFFFFF);
    src.setPixel(2, 0, qRgb(220, 220, 220));
    src.setPixel(2, 1, qRgb(220, 220, 220));
    // One cell covers two source pixels, one above the other, so 3 x 2 pixels fill 3 x 1 cells.
    AsciiCanvas canvas = canvasOf(3, 1, p);
    QStringList html;
    ASSERT_EQ(renderAsciiBlocks(canvas, src, p, {}, html, nullptr), ArtStatus::Done);
    ASSERT_EQ(html.size(), 5);
    EXPECT_EQ(html[2], QStringLiteral("&#9604;&#9600;<font color=DCDCDC> </font>"));
    EXPECT_EQ(html.mid(3), (QStringList{QStringLiteral("</font>"), QStringLiteral("</div>")}));
    // Each half tile carries the colour of the pixel it draws: the lower
    // pixel for the lower half, the upper pixel for the upper half.
    EXPECT_EQ(canvas.image.pixel(3, 2), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.image.pixel(3, 12), 0xFF000000u);
    EXPECT_EQ(canvas.image.pixel(8 + 3, 2), 0xFF000000u);
    EXPECT_EQ(canvas.image.pixel(8 + 3, 12), 0xFFFFFFFFu);
    // The grey tile is a blank, so the background shows here and not the DCDCDC of its tag.
    EXPECT_EQ(canvas.image.pixel(16 + 3, 8), 0xFFFFFFFFu);
}

TEST(AsciiBlocks, TilesAreTintedUnlessBlackAndWhite)
{
    for (bool bw : {false, true}) {
        ProjectParameters p = asciiParams();
        p.setFlag(P::CBBWHTML, bw);
        AsciiCanvas canvas = canvasOf(1, 1, p);
        QStringList html;
        // The channels are at most 30, so the mean lightness is below 50 and the cell becomes the
        // solid tile, read at its middle (4, 8).
        ASSERT_EQ(renderAsciiBlocks(canvas, filled(1, 2, qRgb(0x1E, 0x08, 0x05)), p, {}, html, nullptr), ArtStatus::Done);
        EXPECT_EQ(html[2], bw ? QStringLiteral("&#9608;") : QStringLiteral("<font color=1E0805>&#9608;</font>"));
        EXPECT_EQ(canvas.image.pixel(4, 8), bw ? 0xFF000000u : 0xFF1E0805u);
    }
}

TEST(AsciiArt, CancelKeepsTheRowsDoneAndTheBlockRunLosesItsClosingLines)
{
    for (bool block : {false, true}) {
        ProjectParameters p = asciiParams();
        p.setFlag(P::CBBlok, block);
        Random random(9);
        int calls = 0;
        auto r = renderAsciiArt(filled(200, 200, 0xFF000000), p, random,
                                [&](long long, long long) { return ++calls < 2; }, nullptr);
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->cancelled);
        EXPECT_EQ(calls, 2);
        // The page foot is added after a cancel too, so the HTML still closes its table and body.
        // The block run skips its own two closing lines, which makes 21 entries below and not 23.
        EXPECT_EQ(r->html.mid(r->html.size() - 5), htmlPageFoot());
        if (block) {
            EXPECT_TRUE(r->text.isEmpty());
            EXPECT_FALSE(r->html.contains(QStringLiteral("</div>")));
            // Head, the two opening lines, two rows and the foot.
            EXPECT_EQ(r->html.size(), 12 + 2 + 2 + 5);
        } else {
            EXPECT_EQ(r->text.size(), 2);
        }
    }
}

TEST(AsciiArt, PageFrameAroundTheResult)
{
    ProjectParameters p = asciiParams();
    p.setColour(P::HTMLShape, qRgb(0x12, 0x34, 0x56));
    const QStringList head = htmlPageHead(p.rgb(P::HTMLShape), qRgb(255, 255, 255), 120);
    EXPECT_EQ(head, (QStringList{
        "<html>", "<head>", "<title>HTML Result</title>",
        "<meta name=\"generator\" content=\"Glyphmesh 7: ASCII-art result\" />",
        "<style type=\"text/css\">", "c1{color:#000;}", "</style>", "</head>",
        "<body style=\"font-family:Fixedsys;font-size:8pt;color:#123456;background-color:#FFFFFF\">",
        "<table width=\"120\">", "<span class=\"c1\">", "<pre>"}));
    EXPECT_EQ(htmlPageFoot(), (QStringList{"</pre>", "</span>", "</table>", "</body>", "</html>"}));

    // The table width is the number of columns plus 40.
    Random random(1);
    auto r = renderAsciiArt(filled(300, 50, 0xFFFFFFFF), p, random, {}, nullptr);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->html[9], QStringLiteral("<table width=\"%1\">").arg(r->grid.width() + 40));
}

TEST(AsciiArt, RefusesAMissingOrOversizedPicture)
{
    ProjectParameters p = asciiParams();
    Random random(1);
    QString error;
    EXPECT_FALSE(renderAsciiArt(QImage(), p, random, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    // SizeBar2 counts tenths: 160 means 16.0, which turns 4000 x 3000 into 64000 x 48000.
    p.setValue(P::SizeBar2, 160);
    // Cleared so that the message of the first refusal cannot stand in for the second.
    error.clear();
    EXPECT_FALSE(renderAsciiArt(filled(4000, 3000, 0xFFFFFFFF), p, random, {}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("64000 x 48000 pixels at size multiplier 16.0")))
        << error.toStdString();
}

// Transparent parts of a picture read as the white they are laid on: blanks
// in the text variant, no tiles in the block variant.
TEST(AsciiArt, TransparentPartsStayBlankInBothVariants)
{
    QImage picture(400, 200, QImage::Format_ARGB32);
    picture.fill(0x00000000u); // transparent black, as many picture files store it
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            picture.setPixel(x, y, 0xFF202020u);
    const auto source = sourcePictureFromImage(picture, nullptr);
    ASSERT_TRUE(source);

    for (const bool blocks : {false, true}) {
        SCOPED_TRACE(blocks ? "blocks" : "text");
        ProjectParameters p = asciiParams();
        p.setFlag(P::CBBlok, blocks);
        Random random(5);
        QString error;
        auto r = renderAsciiArt(source->source, p, random, {}, &error);
        ASSERT_TRUE(r) << error.toStdString();
        const int columns = r->grid.width();
        ASSERT_GT(columns, 10);
        // The left half is drawn, the right half (past the cell on the edge) is not.
        int drawnLeft = 0;
        for (int y = 0; y < r->image.height(); ++y) {
            for (int x = 0; x < r->image.width(); ++x) {
                const bool white = r->image.pixel(x, y) == 0xFFFFFFFFu;
                if (x < r->image.width() / 2 - 16) {
                    drawnLeft += white ? 0 : 1;
                } else if (x > r->image.width() / 2 + 16) {
                    ASSERT_TRUE(white) << x << "," << y;
                }
            }
        }
        EXPECT_GT(drawnLeft, 0);
        if (!blocks) {
            for (const QString &line : r->text) {
                ASSERT_EQ(line.size(), columns);
                EXPECT_EQ(line.mid(columns / 2 + 1), QString(columns - columns / 2 - 1, QLatin1Char(' ')));
                EXPECT_NE(line.left(columns / 2 - 1).trimmed(), QString());
            }
        } else {
            // The right half of every row of cells is blanks without colour tags.
            const int first = r->html.indexOf(QStringLiteral("<div class=\"nfo\"><font size=\"4\">")) + 2;
            const int last = r->html.lastIndexOf(QStringLiteral("</font>"));
            ASSERT_EQ(last - first, r->grid.height());
            for (int i = first; i < last; ++i)
                EXPECT_TRUE(r->html[i].endsWith(QString(columns / 2 - 2, QLatin1Char(' ')))) << r->html[i].toStdString();
        }
    }
}

// A movie frame is drawn into itself: its pixels must be those of the canvas
// a still render of the same picture gives, and a stopped run leaves it as it
// was.
TEST(AsciiText, DrawingOntoThePictureGivesTheCanvasPixels)
{
    QImage picture(333, 181, QImage::Format_RGB32);
    Random noise(5);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 255) / 333, (y * 255) / 181, noise.below(256)));
    struct Case {
        bool underline, compensate;
        int cutOff, brightness;
        QRgb background;
    };
    // Compensation in the second case leaves the lowest rows without characters; there the frame
    // still holds the picture until the background replaces it.
    const Case cases[] = {{false, false, 0, 0, qRgb(255, 255, 255)},
                          {true, true, 30, 0, qRgb(10, 40, 90)},
                          {false, false, 60, 40, qRgb(0, 0, 0)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "underline " << c.underline << " cut-off " << c.cutOff);
        ProjectParameters p = asciiParams();
        p.setValue(P::FontSizeBar2, 7);
        p.font.underline = c.underline;
        p.setFlag(P::CBCompensate, c.compensate);
        p.setValue(P::CutOffBar, c.cutOff);
        p.setValue(P::BrightnessBar, c.brightness);
        p.setValue(P::VarianceBar, 30);
        p.setColour(P::BackShape, c.background);
        auto canvas = prepareAsciiCanvas(picture.size(), p, nullptr);
        ASSERT_TRUE(canvas);
        const GlyphDensityTable table = BuildGlyphDensityTable(canvas->font);
        QStringList text, html;
        // VarianceBar 30 makes the picks depend on the random numbers, so each run gets its own
        // generator with seed 11. A shared one would give the second run other characters.
        Random first(11);
        ASSERT_EQ(renderAsciiText(*canvas, picture, table, p, first, {}, text, html, nullptr, nullptr),
                  ArtStatus::Done);

        auto bare = prepareAsciiCanvas(picture.size(), p, nullptr, false);
        ASSERT_TRUE(bare);
        QImage frame = picture.copy();
        Random second(11);
        ASSERT_EQ(renderAsciiTextOnto(frame, *bare, table, p, second, {}, nullptr), ArtStatus::Done);
        // Compared row by row because the two images may differ in bytes per line. Four bytes a
        // pixel take in the alpha byte as well.
        for (int y = 0; y < frame.height(); ++y)
            ASSERT_EQ(std::memcmp(frame.constScanLine(y), canvas->image.constScanLine(y), size_t(frame.width()) * 4), 0)
                << "row " << y;

        QImage stopped = picture.copy();
        Random third(11);
        // Refused at the very first report: by then not one pixel of the frame may have been
        // written.
        EXPECT_EQ(renderAsciiTextOnto(stopped, *bare, table, p, third, [](long long, long long) { return false; },
                                      nullptr),
                  ArtStatus::Cancelled);
        EXPECT_EQ(stopped, picture);
    }

    // A picture that is not 32-bit still gets its characters.
    ProjectParameters p = asciiParams();
    auto bare = prepareAsciiCanvas(picture.size(), p, nullptr, false);
    ASSERT_TRUE(bare);
    // RGB888 has three bytes a pixel. The call changes the format of the image it is given, so a
    // caller must not go on using the old format or pixel pointer.
    QImage packed = picture.convertToFormat(QImage::Format_RGB888);
    Random random(11);
    ASSERT_EQ(renderAsciiTextOnto(packed, *bare, BuildGlyphDensityTable(bare->font), p, random, {}, nullptr),
              ArtStatus::Done);
    EXPECT_EQ(packed.format(), QImage::Format_ARGB32_Premultiplied);
    int ink = 0;
    for (int y = 0; y < packed.height(); ++y)
        for (int x = 0; x < packed.width(); ++x)
            ink += packed.pixel(x, y) != p.rgb(P::BackShape);
    EXPECT_GT(ink, 1000);
}

// Drawing onto a movie frame tells which rows are final, strip by strip on
// one thread (so that the encoder can read them while they are in the
// cache): the rows told must not change afterwards, the count rises and ends
// at the height. Characters cross the strips' edges here, and the strips
// (43 rows at this width) end on odd rows.
TEST(AsciiText, DrawingOntoThePictureTellsWhichRowsAreFinal)
{
    QImage picture(1500, 181, QImage::Format_RGB32);
    Random noise(3);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(noise.below(256), (y * 255) / 181, (x * 255) / 1500));
    ProjectParameters p = asciiParams();
    p.setValue(P::FontSizeBar2, 9);
    p.font.underline = true;
    for (int threads : {1, 2}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        auto bare = prepareAsciiCanvas(picture.size(), p, nullptr, false);
        ASSERT_TRUE(bare);
        bare->drawThreads = threads;
        const GlyphDensityTable table = BuildGlyphDensityTable(bare->font);
        QImage frame = picture.copy();
        std::vector<int> told;
        std::vector<QImage> rowsWhenTold;
        auto rowsDone = [&](int rows) {
            const int from = told.empty() ? 0 : told.back();
            told.push_back(rows);
            rowsWhenTold.push_back(frame.copy(0, from, frame.width(), std::max(0, rows - from)));
        };
        Random random(11);
        ASSERT_EQ(renderAsciiTextOnto(frame, *bare, table, p, random, {}, nullptr, rowsDone), ArtStatus::Done);
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back(), frame.height());
        if (threads == 1) {
            EXPECT_GE(told.size(), 4u);
        }
        for (size_t i = 0; i < told.size(); ++i) {
            const int from = i == 0 ? 0 : told[i - 1];
            ASSERT_GT(told[i], from);
            EXPECT_EQ(rowsWhenTold[i], frame.copy(0, from, frame.width(), told[i] - from)) << "rows from " << from;
        }

        // A stopped run tells nothing.
        told.clear();
        Random again(11);
        QImage stopped = picture.copy();
        EXPECT_EQ(renderAsciiTextOnto(stopped, *bare, table, p, again, [](long long, long long) { return false; },
                                      nullptr, rowsDone),
                  ArtStatus::Cancelled);
        EXPECT_TRUE(told.empty());
    }
}

// The colours of a partly transparent picture were laid on white when it
// was loaded: a cell shows that colour, not one laid on white once more.
TEST(AsciiArt, PartlyTransparentColoursAreLaidOnWhiteOnce)
{
    const struct {
        QRgb pixel;      // as the picture file holds it
        const char *hex; // the colour of its characters
    } cases[] = {
        {0x80000000u, "7F7F7F"}, // black at half opacity
        {0xFFBFBFBFu, "BFBFBF"}, // the opaque grey it was taken for
        {0x40FF0000u, "FFBFBF"}, // red at a quarter
    };
    for (const auto &c : cases) {
        QImage picture(200, 100, QImage::Format_ARGB32);
        picture.fill(c.pixel);
        const auto source = sourcePictureFromImage(picture, nullptr);
        ASSERT_TRUE(source);
        for (const bool blocks : {false, true}) {
            SCOPED_TRACE(std::string(c.hex) + (blocks ? " blocks" : " text"));
            ProjectParameters p = asciiParams();
            p.setFlag(P::CBBlok, blocks);
            p.setValue(P::CutOffBar, 0);
            Random random(5);
            QString error;
            auto r = renderAsciiArt(source->source, p, random, {}, &error);
            ASSERT_TRUE(r) << error.toStdString();
            const QString html = r->html.join(QString());
            QStringList colours;
            for (qsizetype at = 0; (at = html.indexOf(QLatin1String("<font color="), at)) >= 0; at += 12)
                colours << html.mid(at + 12, 6);
            colours.removeDuplicates();
            // The page's own text colour aside, every cell has the one colour.
            colours.removeAll(QStringLiteral("000000"));
            EXPECT_EQ(colours, QStringList{QString::fromLatin1(c.hex)});
        }
    }
}

// A run stopped after row k leaves what a run over the rows up to k leaves:
// the same pixels, lines, cells and placed characters, and the random source
// where those rows' characters left it, on any number of threads. The rows
// are made in chunks of 64, each in bands on the threads, so the stops fall
// at the start, in the middle and at the end of chunks and bands. The
// reference is the picture with every row after k white (blank cells draw
// nothing and take no random number); the picture is the grid's own size,
// so that its rows are the grid's rows.
TEST(AsciiArt, AStoppedRunEqualsTheRunOverTheRowsDoneOnAnyThreads)
{
    const int columns = 300, rows = 150;
    for (bool block : {false, true}) {
        const int pictureRows = block ? 2 * rows : rows;
        QImage picture(columns, pictureRows, QImage::Format_ARGB32);
        Random noise(3);
        for (int y = 0; y < pictureRows; ++y)
            for (int x = 0; x < columns; ++x)
                picture.setPixel(x, y, qRgb(noise.below(256), noise.below(256), noise.below(256)));
        ProjectParameters p = asciiParams();
        p.setValue(P::CutOffBar, 50);
        p.setValue(P::VarianceBar, 40);
        const AsciiCanvas blank = canvasOf(columns, rows, p);
        const GlyphDensityTable table = BuildGlyphDensityTable(blank.font);
        auto run = [&](const QImage &source, int threads, const ProgressFn &progress, Random &random, QStringList &text,
                       QStringList &html, PlacedCharacterList &placed, std::vector<std::vector<TextCell>> &cells,
                       QImage &image) {
            AsciiCanvas canvas = blank;
            canvas.image = blank.image.copy();
            canvas.drawThreads = threads;
            const ArtStatus status =
                block ? renderAsciiBlocks(canvas, source, p, progress, html, nullptr, &text, &cells)
                      : renderAsciiText(canvas, source, table, p, random, progress, text, html, &placed, nullptr, &cells);
            image = canvas.image;
            return status;
        };
        for (int k : {0, 30, 63, 64, 100, 148}) {
            QImage upToK = picture.copy();
            for (int y = block ? 2 * (k + 1) : k + 1; y < pictureRows; ++y)
                for (int x = 0; x < columns; ++x)
                    upToK.setPixel(x, y, 0xFFFFFFFFu);
            Random whole(17);
            QStringList wholeText, wholeHtml;
            PlacedCharacterList wholePlaced;
            std::vector<std::vector<TextCell>> wholeCells;
            QImage wholeImage;
            ASSERT_EQ(run(upToK, 1, {}, whole, wholeText, wholeHtml, wholePlaced, wholeCells, wholeImage),
                      ArtStatus::Done);
            for (int threads : {1, 3, 8}) {
                SCOPED_TRACE(testing::Message() << (block ? "blocks" : "characters") << ", stopped after row " << k
                                                << " on " << threads << " threads");
                Random stopped(17);
                QStringList text, html;
                PlacedCharacterList placed;
                std::vector<std::vector<TextCell>> cells;
                QImage image;
                const long long stopAt = block ? 2LL * (k + 1) : k + 1;
                ASSERT_EQ(run(picture, threads, [&](long long done, long long) { return done < stopAt; }, stopped, text,
                              html, placed, cells, image),
                          ArtStatus::Cancelled);
                EXPECT_EQ(image, wholeImage);
                ASSERT_EQ(text.size(), k + 1);
                EXPECT_EQ(text, wholeText.mid(0, k + 1));
                EXPECT_EQ(html, wholeHtml.mid(0, html.size()));
                EXPECT_EQ(html.size(), (block ? 2 : 0) + k + 1);
                ASSERT_EQ(cells.size(), size_t(k + 1));
                for (int y = 0; y <= k; ++y)
                    for (int x = 0; x < columns; ++x) {
                        EXPECT_EQ(cells[size_t(y)][size_t(x)].character, wholeCells[size_t(y)][size_t(x)].character);
                        EXPECT_EQ(cells[size_t(y)][size_t(x)].ink, wholeCells[size_t(y)][size_t(x)].ink);
                    }
                ASSERT_EQ(placed.count(), wholePlaced.count());
                for (int n = 1; n <= placed.count(); ++n) {
                    EXPECT_EQ(placed.x(n), wholePlaced.x(n));
                    EXPECT_EQ(placed.y(n), wholePlaced.y(n));
                    EXPECT_EQ(placed.text(n), wholePlaced.text(n));
                    EXPECT_EQ(placed.color(n), wholePlaced.color(n));
                }
                EXPECT_EQ(stopped.next(), Random(whole).next());
            }
        }
        if (!block) {
            // Some cells are blank and some carry characters, on every row band.
            Random random(17);
            QStringList text, html;
            PlacedCharacterList placed;
            std::vector<std::vector<TextCell>> cells;
            QImage image;
            ASSERT_EQ(run(picture, 8, {}, random, text, html, placed, cells, image), ArtStatus::Done);
            EXPECT_GT(placed.count(), columns * rows / 4);
            EXPECT_LT(placed.count(), columns * rows * 3 / 4);
        }
    }
}
