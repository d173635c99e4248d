/*
 * Checks the path from a picture to terminal text: choosing a grid of character cells, choosing
 * the colours the terminal can show, fitting a symbol with two colours to each cell's samples, and
 * encoding a row of cells as escape sequences. Most cell tests paint samples directly and fit them
 * as a 1 x 1 grid, so a wrong symbol points at the fitting and not at the resampling. The reduced
 * JPEG decoder is tested on files written to a temporary home. Alpha 0 in a cell's colour means
 * that the colour is not painted.
 */
#include "term/FastJpeg.h"
#include "term/TerminalCells.h"
#include "term/TerminalColour.h"
#include "term/TerminalFit.h"

#include "support/TestHome.h"

#include <QImage>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

using namespace gm::term;

namespace {

// One cell's samples painted with `paint` over a background colour.
QImage cellPicture(QSize grid, QRgb background, const std::function<void(QPainter &, QRect cell)> &paint)
{
    // The image covers the whole grid, but `paint` is given the rectangle of the top left cell
    // only.
    QImage image(grid.width() * kSampleWidth, grid.height() * kSampleHeight, QImage::Format_ARGB32);
    image.fill(background);
    QPainter painter(&image);
    paint(painter, QRect(0, 0, kSampleWidth, kSampleHeight));
    return image;
}

// Fitted colours may be off by up to 8 in each channel. Alpha is not compared, so a test that
// cares whether a colour is painted has to check it separately.
bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 && std::abs(qBlue(a) - qBlue(b)) <= 8;
}

// The samples must be exactly one cell in size for the style's symbols. at() throws if no cell
// comes back, which fails the test instead of reading past the end.
Cell onlyCell(const QImage &samples, const CellStyle &style)
{
    const auto cells = fitCells(samples, QSize(1, 1), style, 1);
    return cells.at(0);
}

} // namespace

TEST(TerminalFit, GridKeepsThePictureShapeOnHalfWidthCells)
{
    // Rows are columns x cell width / cell height / picture shape, rounded to the nearest: 80 x
    // 0.5 / 1.6 = 25, and 100 x 0.5 / 1.6 = 31.25 gives 31. For the tall picture 100 columns would
    // need 80 rows, so the box's 40 rows decide: 40 x 0.625 / 0.5 = 50 columns. In the window of
    // 120 x 41, 37.5 rows round up to 38, within the 40 that are left.
    struct Case {
        QSize picture;
        GridRequest request;
        QSize grid;
    } cases[] = {
        // 1.6 : 1 at 80 columns takes 25 rows of 1 : 2 cells.
        {{1600, 1000}, {80, 0}, {80, 25}},
        {{1600, 1000}, {0, 10}, {32, 10}},
        // Inside a box, the shape kept; stretched, the box itself.
        {{1600, 1000}, {100, 40}, {100, 31}},
        {{1000, 1600}, {100, 40}, {50, 40}},
        {{1600, 1000}, {100, 40, true}, {100, 40}},
        // Square cells.
        {{1600, 1000}, {80, 0, false, 1.0}, {80, 50}},
        // One column still has a row.
        {{1600, 1000}, {1, 0}, {1, 1}},
        // The window: its width and its height less the prompt's line.
        {{1600, 1000}, {0, 0, false, 0.5, {120, 41}}, {120, 38}},
        {{1000, 1600}, {0, 0, false, 0.5, {120, 41}}, {50, 40}},
        // No window: 80 columns.
        {{1600, 1000}, {0, 0, false, 0.5, {}}, {80, 25}},
    };
    for (const Case &c : cases) {
        QString error;
        const auto grid = terminalGrid(c.picture, c.request, &error);
        ASSERT_TRUE(grid) << error.toStdString();
        EXPECT_EQ(*grid, c.grid) << c.picture.width() << "x" << c.picture.height() << " asked "
                                 << c.request.columns << "x" << c.request.rows;
    }
}

TEST(TerminalFit, TooLargeNamesTheSizeAsked)
{
    // At 1500 columns the 1 : 10 picture needs 1500 x 0.5 x 10 = 7500 rows. The text in `asked` is
    // repeated in the message, so that users see the option they typed. The 4 : 1 picture needs
    // only about 188 rows at the same width and passes.
    GridRequest request{1500, 0};
    request.asked = QStringLiteral("--columns 1500");
    QString error;
    EXPECT_FALSE(terminalGrid(QSize(100, 1000), request, &error));
    EXPECT_TRUE(error.contains(QLatin1String("--columns 1500 makes the art 1500 x 7500 characters"))) << error.toStdString();
    // A wide picture at that width is fine: the limit is the text's, not a picture's.
    EXPECT_TRUE(terminalGrid(QSize(4000, 1000), request, &error));
}

TEST(TerminalColour, ChosenByTheEnvironment)
{
    // nullopt means that the option was not given, and only then do the terminal and noColor
    // count. A colorTerm of truecolor or 24bit raises even a plain xterm to full colour, but
    // noColor or output that is no terminal switches colour off whatever the names say.
    struct Case {
        bool tty;
        const char *term, *colorTerm;
        bool noColor;
        std::optional<QString> option;
        ColourMode mode;
    } cases[] = {
        {true, "xterm-256color", "truecolor", false, std::nullopt, ColourMode::TrueColour},
        {true, "xterm", "24bit", false, std::nullopt, ColourMode::TrueColour},
        {true, "screen-256color", "", false, std::nullopt, ColourMode::Palette256},
        {true, "xterm", "", false, std::nullopt, ColourMode::Sixteen},
        {true, "linux", "", false, std::nullopt, ColourMode::Sixteen},
        {true, "dumb", "", false, std::nullopt, ColourMode::None},
        {true, "xterm-256color", "truecolor", true, std::nullopt, ColourMode::None},
        {false, "xterm-256color", "truecolor", false, std::nullopt, ColourMode::None},
        // --ansi decides over all of that.
        {false, "xterm-256color", "", false, QStringLiteral(""), ColourMode::Palette256},
        {true, "dumb", "", true, QStringLiteral("16"), ColourMode::Sixteen},
        {false, "", "", false, QStringLiteral("truecolor"), ColourMode::TrueColour},
        {true, "xterm-256color", "truecolor", false, QStringLiteral("none"), ColourMode::None},
    };
    for (const Case &c : cases) {
        TerminalEnvironment env{c.tty, c.term, c.colorTerm, c.noColor};
        EXPECT_EQ(chooseColours(c.option, env), c.mode) << c.term << " " << c.colorTerm << " tty " << c.tty;
    }
    // An unknown name gives no mode at all instead of falling back to a guess, so the caller can
    // report it.
    EXPECT_FALSE(chooseColours(QStringLiteral("many"), TerminalEnvironment{}));
}

TEST(TerminalCells, TwoColourCellTakesTheSymbolThatSplitsIt)
{
    // A shape and its complement draw the same picture once the colours are swapped, so either
    // answer is right. The parts are measured in an 8 x 8 cell: the top 4 rows are the upper half,
    // the bottom 2 the lower quarter. Where only one symbol is listed, it has to come with red in
    // front.
    const QRgb red = 0xFFFF0000u, blue = 0xFF0000FFu;
    struct Case {
        unsigned symbols;
        QRect part; // painted red on blue, in samples
        std::u32string either; // the symbol, or its complement with the colours swapped
    } cases[] = {
        {SymbolHalf, {0, 0, 8, 4}, U"\u2580\u2584"},
        {SymbolBlocks, {0, 0, 4, 8}, U"\u258C\u2590"},
        {SymbolBlocks, {0, 6, 8, 2}, U"\u2582"},
        {SymbolQuadrants, {0, 0, 4, 4}, U"\u2598\u259F"},
        {SymbolQuadrants, {4, 4, 4, 4}, U"\u2597\u259B"},
        // The sextant of the top left third (and its complement).
        {SymbolSextants, {0, 0, 4, 3}, U"\U0001FB00\U0001FB3B"},
    };
    for (const Case &c : cases) {
        const QImage samples = cellPicture({1, 1}, blue, [&](QPainter &p, QRect) { p.fillRect(c.part, QColor(red)); });
        CellStyle style;
        style.colours = ColourMode::TrueColour;
        style.symbols = c.symbols;
        const Cell cell = onlyCell(samples, style);
        ASSERT_NE(c.either.find(cell.character), std::u32string::npos)
            << "U+" << std::hex << unsigned(cell.character) << " for part " << c.part.x() << "," << c.part.y();
        // The first symbol inks the red part and the second inks the rest, so the symbol found
        // decides which colour must be in front.
        const bool first = cell.character == c.either[0];
        EXPECT_TRUE(near(cell.fg, first ? red : blue)) << std::hex << cell.fg;
        EXPECT_TRUE(near(cell.bg, first ? blue : red)) << std::hex << cell.bg;
    }
}

TEST(TerminalCells, TheTerminalBackgroundIsLeftAlone)
{
    // White on black: the black goes behind and is not painted.
    const QImage samples = cellPicture({1, 1}, 0xFF000000u, [](QPainter &p, QRect) { p.fillRect(0, 0, 8, 4, Qt::white); });
    // Here the complement is not as good: a lower half block would need black ink over a painted
    // white background. Only the upper half in white leaves the black to the terminal.
    CellStyle style;
    style.colours = ColourMode::TrueColour;
    style.symbols = SymbolHalf;
    Cell cell = onlyCell(samples, style);
    EXPECT_EQ(cell.character, U'\u2580');
    EXPECT_EQ(qAlpha(cell.bg), 0);
    // Transparent: a blank cell of no colour, or --bg's.
    QImage clear(kSampleWidth, kSampleHeight, QImage::Format_ARGB32);
    // White under zero alpha checks that the hidden colour of a transparent sample does not leak
    // into the cell.
    clear.fill(0x00FFFFFFu);
    cell = onlyCell(clear, style);
    EXPECT_EQ(cell.character, U' ');
    EXPECT_EQ(qAlpha(cell.bg), 0);
    EXPECT_EQ(qAlpha(cell.fg), 0);
    // The background colour is painted only with paintBackground set; otherwise it is just what
    // the samples are assumed to lie on.
    style.background = 0xFF102030u;
    style.paintBackground = true;
    EXPECT_EQ(onlyCell(clear, style).bg, 0xFF102030u);
    // Half transparent red goes onto the assumed black, not onto white.
    QImage half(kSampleWidth, kSampleHeight, QImage::Format_ARGB32);
    // Alpha 128 over black gives red 255 x 128 / 255 = 128 and green 0. Over white, green would be
    // 127, so the green check tells the two apart.
    half.fill(qRgba(255, 0, 0, 128));
    style = CellStyle{};
    style.colours = ColourMode::TrueColour;
    style.symbols = SymbolHalf;
    cell = onlyCell(half, style);
    // An even cell may come back as a painted background or as a full symbol in the foreground
    // colour, so the test takes whichever is painted.
    const QRgb shown = qAlpha(cell.bg) ? cell.bg : cell.fg;
    EXPECT_NEAR(qRed(shown), 128, 2);
    EXPECT_EQ(qGreen(shown), 0);
    // The encoded row paints no background where the cells have none.
    const QByteArray row = encodeCells({Cell{U'\u2580', 0xFFFFFFFFu, 0}, Cell{U' ', 0, 0}}, QSize(2, 1),
                                       ColourMode::TrueColour, "\n");
    // The only colour sequence is the foreground's (38;2); a background would add one with 48;2.
    // The blank needs no change of colour, and the reset before the line end keeps the colour from
    // running into the next line.
    EXPECT_EQ(row, QByteArray("\x1b[38;2;255;255;255m\xe2\x96\x80 \x1b[0m\n"));
}

TEST(TerminalCells, AsciiRampFollowsTheTone)
{
    CellStyle style;
    style.chars = U" .:#";
    // Changes the shared style, so each call leaves its invert and background settings behind for
    // the code below.
    const auto toneOf = [&](int grey, bool invert) {
        style.invert = invert;
        style.background = invert ? 0xFFFFFFFFu : 0xFF000000u;
        QImage img(kSampleWidth, kSampleHeight, QImage::Format_ARGB32);
        img.fill(qRgb(grey, grey, grey));
        return onlyCell(img, style).character;
    };
    // Spread evenly over the tones, the mid tones lifted (a character holds
    // little ink): the tone's square root picks.
    EXPECT_EQ(toneOf(0, false), U' ');
    // With four characters, 40 / 255 = 0.16 would fall in the first quarter and stay blank. Its
    // square root, 0.40, falls in the second and gives the dot. Likewise 110 gives 0.43, but its
    // root 0.66 reaches the third.
    EXPECT_EQ(toneOf(40, false), U'.');
    EXPECT_EQ(toneOf(110, false), U':');
    EXPECT_EQ(toneOf(255, false), U'#');
    // A light terminal: dark parts take the ink.
    EXPECT_EQ(toneOf(0, true), U'#');
    EXPECT_EQ(toneOf(255, true), U' ');
    // The built-in ramp only grows in ink.
    style.chars.clear();
    // The last toneOf call left the style inverted on white. Without this reset the loop would run
    // through the ramp from the dark end.
    style.invert = false;
    style.background = 0xFF000000u;
    std::u32string seen;
    // Records a character only when it differs from the one before. One that is already in `seen`
    // must therefore have been left and come back, which a ramp that only grows cannot do.
    for (int grey = 0; grey <= 255; grey += 5) {
        QImage img(kSampleWidth, kSampleHeight, QImage::Format_ARGB32);
        img.fill(qRgb(grey, grey, grey));
        const char32_t c = onlyCell(img, style).character;
        if (seen.empty() || seen.back() != c) {
            EXPECT_EQ(seen.find(c), std::u32string::npos) << "the ramp turned back at grey " << grey;
            seen += c;
        }
    }
    EXPECT_GT(seen.size(), size_t(10));
}

TEST(TerminalCells, SixteenColoursKeepAGreenGreen)
{
    // Grass in the sun and in the shade is no grey in 16 colours: its cells
    // take a green (diffusion may put another colour between them).
    QImage img(kSampleWidth * 4, kSampleHeight * 2, QImage::Format_ARGB32);
    // Patches 3 samples wide and 2 high alternate between the two greens, so each cell holds both
    // the sunny and the shaded tone.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, (x / 3 + y / 2) % 2 ? qRgb(60, 170, 40) : qRgb(40, 130, 30));
    for (Dither dither : {Dither::None, Dither::Ordered, Dither::Diffusion}) {
        CellStyle style;
        style.colours = ColourMode::Sixteen;
        style.symbols = SymbolBlocks | SymbolQuadrants;
        style.dither = dither;
        // A cell adds at most 1, however many of its colours are green, so 8 means every cell of
        // the 4 x 2 grid. Diffusion carries errors over to neighbouring cells, so half of them is
        // enough there.
        int green = 0;
        for (const Cell &cell : fitCells(img, QSize(4, 2), style, 1))
            green += cell.fg == basicColour(2) || cell.bg == basicColour(2) || cell.fg == basicColour(10)
                     || cell.bg == basicColour(10);
        EXPECT_GE(green, dither == Dither::Diffusion ? 4 : 8) << "dither " << int(dither);
    }
}

TEST(TerminalCells, BrailleDotsOnTheTerminalBackground)
{
    // A sample a dot: the left column white.
    QImage dots(2, 4, QImage::Format_ARGB32);
    dots.fill(0xFF000000u);
    for (int y = 0; y < 4; ++y)
        dots.setPixel(0, y, 0xFFFFFFFFu);
    CellStyle style;
    style.colours = ColourMode::TrueColour;
    style.symbols = SymbolBraille;
    // Braille has its own sample size, one sample a dot. The picture already has that size, so
    // cellSamples has nothing to blend and the dots stay pure black or white.
    ASSERT_EQ(cellSampleSize(style.symbols), QSize(2, 4));
    const QImage samples = cellSamples(dots, QSize(1, 1), style.symbols, nullptr, 1);
    const Cell cell = onlyCell(samples, style);
    // The left column's dots, from top to bottom, are the bits 0x01, 0x02, 0x04 and 0x40 above
    // U+2800, which makes U+2847. The lowest dot is out of sequence because Unicode numbers the
    // bottom row after the upper three.
    EXPECT_EQ(cell.character, char32_t(0x2800 + 0x01 + 0x02 + 0x04 + 0x40));
    EXPECT_EQ(qAlpha(cell.bg), 0);
}

TEST(TerminalCells, SymbolNames)
{
    // Sets joined with + become a union of bits. The ascii and braille sets are refused together
    // with the block sets tried here, and an unknown name fails the whole list.
    EXPECT_EQ(parseSymbols(QStringLiteral("blocks+sextants")), SymbolBlocks | SymbolSextants);
    EXPECT_EQ(parseSymbols(QStringLiteral("all")), unsigned(SymbolAll));
    for (const char *bad : {"", "ascii+blocks", "braille+half", "squares"})
        EXPECT_FALSE(parseSymbols(QLatin1String(bad))) << bad;
}

TEST(FastJpeg, ReducesAPlainJpegAndLeavesTheRestToTheLoader)
{
    gmtest::TestHome home;
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(qRgb(200, 40, 40));
    const QString plain = home.file(QStringLiteral("plain.jpg"));
    ASSERT_TRUE(picture.save(plain, "JPEG", 95));
    QSize fileSize;
    // The callback says how large a picture is needed, and the decoder returns a reduction that is
    // no smaller. 16 x 12 is 64 x 48 divided by four and fits exactly; asking for 17 columns gives
    // the size divided by two, 32 x 24.
    const auto image = decodeJpegReduced(plain, [](QSize) { return QSize(16, 12); }, &fileSize);
    ASSERT_TRUE(image);
    EXPECT_EQ(fileSize, QSize(64, 48));
    EXPECT_EQ(image->size(), QSize(16, 12)); // an eighth keeps to what is needed
    const QRgb c = image->pixel(8, 6);
    // JPEG is lossy even for a flat colour, hence the margin of 8.
    EXPECT_NEAR(qRed(c), 200, 8);
    EXPECT_NEAR(qGreen(c), 40, 8);
    // Not enough at an eighth: a quarter.
    EXPECT_EQ(decodeJpegReduced(plain, [](QSize) { return QSize(17, 12); }, &fileSize)->size(), QSize(32, 24));
    // A sideways photograph (an Exif orientation of 6), a PNG with a JPEG's
    // name and no file at all: the loader's.
    QFile in(plain);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray jpeg = in.readAll();
    // The length is given because the bytes contain zeros; without it the array would end at the
    // first one.
    const QByteArray tiff = QByteArray("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 26);
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
    // A JPEG segment's length counts its own two bytes but not the marker: 6 + 26 + 2 = 34,
    // written high byte first as 0 and 34. The segment goes in at offset 2, right after the start
    // marker that has to open the file.
    const int length = int(exif.size()) + 2;
    jpeg.insert(2, QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + exif);
    const QString turned = home.file(QStringLiteral("turned.jpg"));
    QFile out(turned);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(jpeg) == jpeg.size());
    out.close();
    EXPECT_FALSE(decodeJpegReduced(turned, {}, &fileSize));
    // Qt's reader has to turn the same file to 48 x 64. This proves that the inserted orientation
    // is valid, so the refusal above is not just due to a broken file.
    QImageReader reader(turned);
    reader.setAutoTransform(true);
    EXPECT_EQ(reader.read().size(), QSize(48, 64)); // it does turn
    // The content has to decide here, since the name says JPEG.
    ASSERT_TRUE(picture.save(home.file(QStringLiteral("png.jpg")), "PNG"));
    EXPECT_FALSE(decodeJpegReduced(home.file(QStringLiteral("png.jpg")), {}, &fileSize));
    EXPECT_FALSE(decodeJpegReduced(home.file(QStringLiteral("none.jpg")), {}, &fileSize));
}

TEST(TerminalCells, TheSameCellsOnAnyNumberOfThreads)
{
    // 12 rows of cells give three threads several rows each, and the changing colours make a
    // swapped or shifted cell visible.
    QImage img(kSampleWidth * 10, kSampleHeight * 12, QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x * 3 % 256, y * 5 % 256, (x * y) % 256));
    for (ColourMode mode : {ColourMode::TrueColour, ColourMode::Palette256, ColourMode::Sixteen}) {
        CellStyle style;
        style.colours = mode;
        style.symbols = SymbolAll;
        // Ordered dithering depends on a sample's position, so a band that counted rows from its
        // own start instead of the picture's would give other cells.
        style.dither = Dither::Ordered;
        const auto one = fitCells(img, QSize(10, 12), style, 1);
        const auto three = fitCells(img, QSize(10, 12), style, 3);
        // The loop indexes both lists by the first one's size, so a difference in size has to end
        // the test here.
        ASSERT_EQ(one.size(), three.size());
        for (size_t i = 0; i < one.size(); ++i) {
            EXPECT_EQ(one[i].character, three[i].character) << i;
            EXPECT_EQ(one[i].fg, three[i].fg) << i;
            EXPECT_EQ(one[i].bg, three[i].bg) << i;
        }
    }
}
