// Ink boxes, ink rows, coverage ranking, zone brightness, cell colour
// sampling, the "Dynamic" size, word helpers and the colour forms.

#include "support/TestHome.h"

#include "core/Numeric.h"
#include "render/toolkit/Colour.h"
#include "render/toolkit/FontList.h"
#include "render/toolkit/GlyphMetrics.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>

#include <set>

using namespace gm;

namespace {
// Sizes are in points at 96 dpi: 20 * 96 / 72 = 26.67, so the em is 27 px. The row limits in the
// ink box tests rest on that, so another size here needs new limits there.
const FontKey kArial{QStringLiteral("Arial"), 20};
}

TEST(MeasureInkBox, BoxLiesInsideTheCellAndFitsTheLetters)
{
    const TWidth m = MeasureInkBox(kArial, u"M");
    const GlyphFace *f = GlyphCache::instance().face(kArial);
    EXPECT_EQ(m.Width, f->advance(U'M'));
    EXPECT_EQ(m.Height, f->lineHeight());
    // The net sizes are plain differences of the two edges, with no + 1. Right and Bottom are the
    // last row or column of the box, so a box from 0 to Width - 1 has a net width of Width - 1.
    EXPECT_EQ(m.NetWidth, m.Right - m.Left);
    EXPECT_EQ(m.NetHeight, m.Bottom - m.Top);
    // A cap of a 27 px em: ink starts a few rows down and ends on the baseline.
    EXPECT_GT(m.Top, 2);
    // Rows count down from the top of the cell and the baseline lies ascent rows down, so the last
    // row above it is ascent - 1. One row of play is left for hinting.
    EXPECT_NEAR(m.Bottom, f->ascent() - 1, 1);
    // A capital of this face is about 0.7 em high, and 0.7 * 27 is about 19 rows.
    EXPECT_NEAR(m.NetHeight, 19, 2);
    EXPECT_LE(m.Left, 3);
    EXPECT_GE(m.Right, m.Width - 4);

    // "g" reaches below the baseline, "." sits on it, "^" stays high.
    const TWidth g = MeasureInkBox(kArial, u"g");
    const TWidth dot = MeasureInkBox(kArial, u".");
    const TWidth hat = MeasureInkBox(kArial, u"^");
    EXPECT_GT(g.Bottom, m.Bottom + 3);
    EXPECT_LT(dot.NetHeight, 5);
    EXPECT_LE(hat.Bottom, m.Top + m.NetHeight / 2);

    // A string's box spans its letters.
    const TWidth mm = MeasureInkBox(kArial, u"MM");
    EXPECT_EQ(mm.Width, 2 * m.Width);
    // The second M starts one advance after the first, so the ink grows by about a whole m.Width.
    // Half of that is asked for, which still fails if only one letter is measured.
    EXPECT_GT(mm.NetWidth, m.NetWidth + m.Width / 2);
}

TEST(MeasureInkBox, SpaceAndInklessTexts)
{
    // A lone space has no ink, yet it gets the box of a full stop instead of an empty one or the
    // whole cell.
    const TWidth space = MeasureInkBox(kArial, u" ");
    const TWidth dot = MeasureInkBox(kArial, u".");
    EXPECT_EQ(std::tie(space.Left, space.Right, space.Top, space.Bottom, space.Width),
              std::tie(dot.Left, dot.Right, dot.Top, dot.Bottom, dot.Width));

    // The full stop's box is for a single space only. Two spaces give the whole cell, with the
    // last column and row inclusive.
    const TWidth two = MeasureInkBox(kArial, u"  ");
    EXPECT_EQ(two.Left, 0);
    EXPECT_EQ(two.Right, two.Width - 1);
    EXPECT_EQ(two.Top, 0);
    EXPECT_EQ(two.Bottom, two.Height - 1);

    const TWidth empty = MeasureInkBox(kArial, u"");
    EXPECT_EQ(empty.Width, 0);
    EXPECT_EQ(empty.Left, 0);
    EXPECT_EQ(empty.Top, 0);
}

TEST(InkRowTable, RowsOfFullInk)
{
    const InkRowTable t = BuildInkRowTable(kArial);
    const GlyphFace *f = GlyphCache::instance().face(kArial);
    const InkRows M = t.at('M'), x = t.at('x'), g = t.at('g'), dot = t.at('.');
    EXPECT_GT(M.TopInk, 0);
    EXPECT_LT(M.TopInk, x.TopInk);          // a lowercase letter starts lower
    // BottomInk counts rows up from the bottom edge of the cell, while TopInk counts down from the
    // top. A cap leaves exactly the descent free, and a glyph that reaches deeper has the smaller
    // value.
    EXPECT_EQ(M.BottomInk, f->descent());   // caps end on the baseline
    EXPECT_LT(g.BottomInk, M.BottomInk);    // descenders reach further down
    EXPECT_GT(dot.TopInk, x.TopInk);
    EXPECT_EQ(t.at(' ').TopInk, 0);         // no ink: both 0
    EXPECT_EQ(t.at(' ').BottomInk, 0);
    EXPECT_EQ(t.at(200).TopInk, 0);         // only 32..126 are filled
    // Lookups with codes past the table or below zero must give zeros too, so a character code can
    // be passed to at() without a range check first.
    EXPECT_EQ(t.at(300).TopInk, 0);
    EXPECT_EQ(t.at(-1).TopInk, 0);
}

TEST(GlyphDensityTable, RanksCharactersByInk)
{
    const GlyphDensityTable t = BuildGlyphDensityTable({QStringLiteral("Courier New"), 12});
    for (int style = 1; style <= 4; ++style) {
        std::set<int> seen;
        int rankOfDot = 0, rankOfM = 0, rankOfHash = 0;
        // Ranks count from 1, lightest first, so the comparison with the rank before can only
        // start at 2.
        for (int rank = 1; rank <= 94; ++rank) {
            seen.insert(t.charIndex(rank, style));
            if (rank > 1) {
                EXPECT_GE(t.value(rank, style), t.value(rank - 1, style));
            }
            if (t.character(rank, style) == u'.')
                rankOfDot = rank;
            if (t.character(rank, style) == u'M')
                rankOfM = rank;
            if (t.character(rank, style) == u'#')
                rankOfHash = rank;
        }
        // 94 different numbers with 1 as the smallest and 94 as the largest can only be 1 to 94
        // once each, so these three checks together prove that no character is lost or doubled.
        EXPECT_EQ(seen.size(), 94u) << "each character once";
        EXPECT_EQ(*seen.begin(), 1);
        EXPECT_EQ(*seen.rbegin(), 94);
        // Values are stretched to the full range within each style: the lightest character gets 0
        // and the densest 255, whatever their actual ink.
        EXPECT_EQ(t.value(1, style), 0);
        EXPECT_EQ(t.value(94, style), 255);
        EXPECT_LT(rankOfDot, 10) << style;
        EXPECT_LT(rankOfDot, rankOfM);
        EXPECT_GT(rankOfHash, 47) << style;
    }
    // Dense characters rank in the upper half in bold as well.
    auto rankOf = [&](char16_t c, int style) {
        for (int r = 1; r <= 94; ++r)
            if (t.character(r, style) == c)
                return r;
        // No rank is 0, so a character that is not in the table fails the comparisons with 47
        // below.
        return 0;
    };
    EXPECT_GT(rankOf(u'@', 2), 47);
    EXPECT_GT(rankOf(u'M', 2), rankOf(u'i', 2));
}

TEST(GlyphZoneTable, ZonesFollowTheGlyphShape)
{
    // A 9 x 17 style glyph cell: 12 px em gives about that size.
    const FontKey small{QStringLiteral("Courier New"), 9};
    const auto z = BuildGlyphZoneTable(small, u" _|");
    // Entry 0 belongs to no character. The text's characters follow from 1 in their order: 1 is
    // the space, 2 is "_" and 3 is "|". The checks below index up to 3, so a wrong size has to end
    // the test here.
    ASSERT_EQ(z.size(), 4u);
    for (int zone = 0; zone < 9; ++zone)
        EXPECT_GE(z[1][size_t(zone)], z[2][size_t(zone)]) << "space is the brightest, zone " << zone;
    // "_" darkens the bottom row of zones only; "|" darkens the middle column.
    EXPECT_LT(z[2][7], z[2][1]);
    // Zones run row by row, so 3, 4 and 5 are the middle row from left to right. The bar may fall
    // on either side of the border between the middle and right zones, so the darker of the two is
    // compared with the left one.
    EXPECT_LT(std::min(z[3][4], z[3][5]), z[3][3]);
    EXPECT_EQ(z[3][0], z[1][0]) << "the bar leaves the top-left zone white";
}

TEST(SortByKey, ShellSortKeepsPairsAndOrdersKeys)
{
    std::vector<int> key = {5, 3, 9, 3, 1, 5, 0, 3};
    // The second list holds positions counted from 1 and moves along with the keys. Key 0 stood at
    // position 7, so 7 comes first; key 9 stood at position 3, so 3 comes last.
    std::vector<int> index = {1, 2, 3, 4, 5, 6, 7, 8};
    SortByKey(key, index);
    EXPECT_EQ(key, (std::vector<int>{0, 1, 3, 3, 3, 5, 5, 9}));
    EXPECT_EQ(index[0], 7);
    EXPECT_EQ(index[1], 5);
    EXPECT_EQ(index[7], 3);
    // Equal keys 3 came from positions 2, 4, 8: 2 and 8 share the first
    // gap class (gap 4), so 2 stays ahead of 8.
    const auto pos2 = std::find(index.begin(), index.end(), 2);
    const auto pos8 = std::find(index.begin(), index.end(), 8);
    // A Shell sort does not keep equal keys in order in general. Changing its gaps can break this
    // check even though the keys still come out sorted.
    EXPECT_LT(pos2, pos8);

    std::vector<int> none, noneIdx;
    SortByKey(none, noneIdx); // no crash on empty input
}

TEST(SortWordsByLength, LeavesOutTheFirstLine)
{
    const QStringList text = {QStringLiteral("first line is ignored"), QStringLiteral("ccc"),
                              QStringLiteral("a"), QStringLiteral("bb"), QStringLiteral("dddd")};
    // The order holds indices into the text, shortest word first: "a" is at 2, "bb" at 3, "ccc" at
    // 1 and "dddd" at 4. The length keys run parallel to it.
    const WordOrder w = SortWordsByLength(text);
    EXPECT_EQ(w.order, (std::vector<int>{2, 3, 1, 4}));
    EXPECT_EQ(w.lengthKey, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(SortWordsByLength({QStringLiteral("only")}).count(), 0);
    EXPECT_EQ(SortWordsByLength({}).count(), 0);
}

TEST(SampleCellColour, MeansOpaquePointsOnly)
{
    QImage img(40, 40, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    const Color32 bg = 0xFF123456;
    // Without a single opaque point there is no mean, so the colour passed in comes back and skip
    // is set to tell the two cases apart.
    CellSample s = SampleCellColour(0, 0, 12, 12, img, bg);
    EXPECT_TRUE(s.skip);
    EXPECT_EQ(s.colour, bg);

    // Sample points are at x + 2i, y + 2k (i 1..4, k 1..6). Make column
    // x = 2 red and x = 4 blue, the rest transparent.
    for (int y = 0; y < 40; ++y) {
        img.setPixel(2, y, 0xFFFF0000);
        img.setPixel(4, y, 0xFF0000FF);
    }
    // Of the points in columns 2, 4, 6 and 8, six are red and six blue; the transparent ones do
    // not count. Red is 6 * 255 / 12 = 127.5, and blue is the same.
    s = SampleCellColour(0, 0, 12, 12, img, bg);
    EXPECT_FALSE(s.skip);
    EXPECT_EQ(s.colour, qRgba(128, 0, 128, 255)); // round(127.5) = 128 (even)
    // Half-way between the largest and smallest channel: (128 + 0) / 2 = 64.
    EXPECT_EQ(s.lightness, 64);

    // Points beyond the right and bottom edge are skipped, not clamped.
    QImage white(5, 5, QImage::Format_ARGB32);
    white.fill(0xFF00FF00);
    // Only columns 2 and 4 and rows 2 and 4 fall inside the 5 x 5 picture, so four points make the
    // mean.
    s = SampleCellColour(0, 0, 12, 12, white, bg);
    EXPECT_EQ(s.colour, 0xFF00FF00u);
    s = SampleCellColour(10, 10, 12, 12, white, bg);
    EXPECT_TRUE(s.skip);
}

TEST(DynamicCharSize, GrowsIntoFreeRowsAbove)
{
    const FontKey fontKey{QStringLiteral("Arial"), 12};
    const GlyphFace *f = GlyphCache::instance().face(fontKey);
    // The ink rows have to come from the same key as the face, since both describe the one
    // character being sized.
    const InkRowTable ink = BuildInkRowTable(fontKey);
    QImage img(100, 100, QImage::Format_ARGB32);
    img.fill(Qt::white);
    // At the top edge every examined row is above row 0: exactly FS.
    EXPECT_EQ(DynamicCharSize(10, 0, U'M', img, *f, ink, 12, 14), 12);
    // Free space above: the size grows by the free rows.
    const int free = DynamicCharSize(10, 60, U'M', img, *f, ink, 12, 14);
    EXPECT_GT(free, 12);
    // A dark band just above stops the growth early.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            img.setPixel(x, y, 0xFF000000);
    // The dark band covers rows 0 to 59 and the character is placed at y = 60, so nothing above it
    // is free. Only the order of the two sizes is checked, not the exact value.
    EXPECT_LT(DynamicCharSize(10, 60, U'M', img, *f, ink, 12, 14), free);
}

TEST(WordHelpers, KeepWordOnLineAndPickWordNearWidth)
{
    const GlyphFace *f = GlyphCache::instance().face({QStringLiteral("Arial"), 12});
    const QString line = QStringLiteral("hello wonderful world");
    int x = 80, y = 10;
    // Counting from 1, character 7 is the "w" of "wonderful" and character 6 the space before it.
    // A word that does not fit moves to the next line: x takes the 12 passed in and y becomes 10 +
    // 15 = 25.
    KeepWordOnLine(*f, 100, 200, line, 7, 12, 15, x, y); // "wonderful " does not fit
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 25);
    // The call changes x and y in place, so they are put back before the next case.
    x = 80;
    y = 10;
    KeepWordOnLine(*f, 100, 200, line, 6, 12, 15, x, y); // a space: nothing
    EXPECT_EQ(x, 80);
    x = 0;
    KeepWordOnLine(*f, 100, 200, line, 0, 12, 15, x, y); // "hello " fits at 0
    EXPECT_EQ(y, 10);

    // Entry 0 is the line that the sorting leaves out, so the word at index i has exactly i
    // letters and a picked word's size tells which one it was.
    QStringList text = {QStringLiteral("header")};
    for (int i = 1; i <= 40; ++i)
        text << QString(i, QLatin1Char('m'));
    const WordOrder order = SortWordsByLength(text);
    Random rnd(5);
    const int wanted = f->textWidth(QString(20, QLatin1Char('m')));
    for (int i = 0; i < 50; ++i) {
        const QString w = PickWordNearWidth(text, order, *f, wanted, rnd);
        // The pick is random around the wanted width, so any length from 4 to 36 passes. The fixed
        // seed keeps the run repeatable.
        EXPECT_NEAR(w.size(), 20, 16);
        EXPECT_FALSE(w.isEmpty());
    }
    // Tiny texts stay in range.
    const QStringList two = {QStringLiteral("h"), QStringLiteral("x")};
    // The wanted width is far beyond every word, so the longest one there is comes back, and never
    // the header line.
    EXPECT_EQ(PickWordNearWidth(two, SortWordsByLength(two), *f, 500, rnd), QStringLiteral("x"));
    EXPECT_TRUE(PickWordNearWidth({QStringLiteral("h")}, {}, *f, 5, rnd).isEmpty());
}

TEST(PictureHelpers, DarkRunStampAndTint)
{
    const GlyphFace *f = GlyphCache::instance().face({QStringLiteral("Arial"), 12});
    QImage img(50, 40, QImage::Format_ARGB32);
    img.fill(Qt::white);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x)
            img.setPixel(x, y, 0xFF000000);
    // The scan begins two columns right of the given x, which makes 19 - 2 + 1 = 18 columns here
    // and 50 - 2 = 48 on the all-black picture below.
    EXPECT_EQ(DarkRunLength(img, *f, 0, 5, 128), 18); // columns 2..19 are dark
    // On light ground the result is 1, not 0, so a length of 1 does not show that anything dark
    // was found.
    EXPECT_EQ(DarkRunLength(img, *f, 30, 5, 128), 1);
    img.fill(Qt::black);
    EXPECT_EQ(DarkRunLength(img, *f, 0, 5, 128), 48); // runs to the last column

    QImage glyph(3, 3, QImage::Format_RGB32);
    glyph.fill(Qt::white);
    glyph.setPixel(1, 1, 0xFF000000);
    QImage target(4, 4, QImage::Format_ARGB32);
    target.fill(0xFFFFFFFF);
    StampGlyphGrey(2, 2, 90, glyph, target);
    // The glyph's black pixel (1, 1) lands at 2 + 1 = 3 both ways. The grey is stored with alpha
    // 0, so the whole value is compared.
    EXPECT_EQ(target.pixel(3, 3), qRgba(90, 90, 90, 0));
    StampGlyphGrey(3, 3, 90, glyph, target); // (4, 4) is outside: nothing, no crash
    EXPECT_EQ(target.pixel(2, 2), 0xFFFFFFFFu);

    QImage strip(6, 2, QImage::Format_ARGB32);
    strip.fill(0xFF000000);
    strip.setPixel(2, 0, 0xFFFFFFFF);
    // Both column limits are inclusive: 1 to 3 are tinted, 0 and 4 stay. Within them black takes
    // the colour and white is kept.
    const QImage tinted = TintBlockColumns(strip, 1, 3, 0xFF00FF00);
    EXPECT_EQ(tinted.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(tinted.pixel(1, 0), 0xFF00FF00u);
    EXPECT_EQ(tinted.pixel(2, 0), 0xFFFFFFFFu);
    EXPECT_EQ(tinted.pixel(3, 1), 0xFF00FF00u);
    EXPECT_EQ(tinted.pixel(4, 1), 0xFF000000u);

    const EdgeKernel k = MakeEdgeKernel(2);
    EXPECT_EQ(k.k[1], (std::array<int, 3>{-2, 2, 2}));
    EXPECT_EQ(k.k[0], (std::array<int, 3>{-2, 0, 2}));
}

TEST(ChangeFontRandomly, FrequencyFacesAndWordMode)
{
    Random rnd(11);
    std::set<QString> faces;
    // A frequency of 10 gives a face on each call and 0 on none. 2000 calls are about 111 for each
    // of 18 faces if drawn evenly, enough to see them all.
    for (int i = 0; i < 2000; ++i) {
        const auto f = ChangeFontRandomly(rnd, 10, false, U'a');
        ASSERT_TRUE(f.has_value());
        faces.insert(*f);
    }
    // The list has 19 names, but the last one, Verdana, is not among those drawn.
    EXPECT_EQ(faces.size(), 18u);
    EXPECT_EQ(faces.count(QStringLiteral("Verdana")), 0u);
    for (int i = 0; i < 200; ++i)
        EXPECT_FALSE(ChangeFontRandomly(rnd, 0, false, U'a').has_value());
    // With "Dynamic words" only spaces may change the face.
    for (int i = 0; i < 200; ++i)
        EXPECT_FALSE(ChangeFontRandomly(rnd, 10, true, U'a').has_value());
    EXPECT_TRUE(ChangeFontRandomly(rnd, 10, true, U' ').has_value());
}

TEST(Colour, FormsConvert)
{
    struct {
        WinColor win;
        Color32 argb;
        const char *hex;
    } rows[] = {
        {0x0000FF, 0xFFFF0000, "FF0000"},
        {0x00FF00, 0xFF00FF00, "00FF00"},
        {0xFF0000, 0xFF0000FF, "0000FF"},
        {0x123456, 0xFF563412, "563412"},
        {0xFFFFFF, 0xFFFFFFFF, "FFFFFF"},
        {0, 0xFF000000, "000000"},
    };
    // A WinColor keeps red in its low byte and a Color32 keeps blue there, so converting swaps the
    // two: 0x123456 has red 56, green 34 and blue 12, which gives 0xFF563412. The hex text is in
    // red, green, blue order.
    for (const auto &r : rows) {
        EXPECT_EQ(WinColorToColor32(r.win), r.argb);
        EXPECT_EQ(Color32ToWinColor(r.argb), r.win);
        EXPECT_EQ(Color32ToWinColor(r.argb & 0x00FFFFFF), r.win) << "alpha is dropped";
        EXPECT_EQ(Color32ToHex(r.argb), QString::fromLatin1(r.hex));
        EXPECT_EQ(WinColorToHex(r.win), QString::fromLatin1(r.hex));
        EXPECT_EQ(HexToWinColor(QString::fromLatin1(r.hex)), r.win);
    }
    EXPECT_EQ(HexToWinColor(QStringLiteral("ff8000")), 0x0080FF);
    // Exactly six hex digits are accepted, with no sign or space. Everything else gives white,
    // which a caller cannot tell from a valid "FFFFFF".
    for (const char *bad : {"FF000", "FF00000", "", "GG0000", "+12345", " 12345"})
        EXPECT_EQ(HexToWinColor(QString::fromLatin1(bad)), 0xFFFFFF) << bad;
    // Negative values name system colours (low byte): 5 is the window colour.
    EXPECT_EQ(WinColorToColor32(int32_t(0x80000005)), systemColour(5));
    EXPECT_EQ(WinColorToColor32(int32_t(0x80000005)), 0xFFFFFFFFu);
}

TEST(Colour, LightnessIntensityAndBlends)
{
    // (255 + 0) / 2 = 127.5, and the half is dropped.
    EXPECT_EQ(lightness(0xFFFF0000), 127);
    EXPECT_EQ(lightness(0xFFFFFFFF), 255);
    EXPECT_EQ(intensity(0xFFFFFFFF), 255);
    EXPECT_EQ(intensity(0xFF000000), 0);
    EXPECT_LT(intensity(0xFF0000FF), intensity(0xFFFF0000));
    EXPECT_LT(intensity(0xFFFF0000), intensity(0xFF00FF00));

    const auto &t = MulDiv255();
    EXPECT_EQ(t[255][255], 255);
    EXPECT_EQ(t[0][200], 0);
    EXPECT_EQ(t[128][255], 128);
    EXPECT_EQ(t[3][85], 1);   // exactly 1
    EXPECT_EQ(t[1][128], 1);  // 0.502 rounds up
    EXPECT_EQ(t[1][127], 0);
    int differing = 0; // every entry is round(i * j / 255)
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j)
            differing += t[size_t(i)][size_t(j)] != gm::roundHalfEven(i * j / 255.0);
    // No product falls exactly on a half, because 255 is odd, so the choice of rounding halves to
    // even cannot change an entry.
    EXPECT_EQ(differing, 0);

    EXPECT_EQ(BlendEx(0xFFFF0000, 0xFF0000FF, 0), 0xFF0000FFu);
    EXPECT_EQ(BlendEx(0xFFFF0000, 0xFF0000FF, 255), 0xFFFF0000u);
    // The weight belongs to the first colour: 0 gives the second one alone and 255 the first. At
    // 128, red is 255 * 128 / 255 = 128 and blue gets the remaining 127.
    EXPECT_EQ(BlendEx(0xFFFF0000, 0xFF0000FF, 128), qRgba(128, 0, 127, 255));

    QImage result(2, 1, QImage::Format_ARGB32);
    result.setPixel(0, 0, 0xFFFFFFFF); // untouched background stays
    result.setPixel(1, 0, 0xFF000000);
    QImage sample(2, 1, QImage::Format_ARGB32);
    sample.fill(0x80FFFFFF);
    BlendWithPicture(result, sample);
    EXPECT_EQ(result.pixel(0, 0), 0xFFFFFFFFu);
    // The sample is half transparent, but the result stays fully opaque.
    EXPECT_EQ(result.pixel(1, 0), qRgba(127, 127, 127, 255)); // half of white over black
}

TEST(FontList, NamesAndInstalledFaces)
{
    ASSERT_EQ(FontList().size(), 19);
    EXPECT_EQ(fontListEntry(1), QStringLiteral("Arial"));
    EXPECT_EQ(fontListEntry(18), QStringLiteral("Typewriter"));
    EXPECT_EQ(fontListEntry(19), QStringLiteral("Verdana"));
    // Entries count from 1, and 0 gives the first name instead of failing.
    EXPECT_EQ(fontListEntry(0), QStringLiteral("Arial"));
    // These checks need the substitute fonts installed on the machine that runs the test.
    EXPECT_EQ(installedFamily(QStringLiteral("Arial")), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(installedFamily(QStringLiteral("Times New Roman")), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(installedFamily(QStringLiteral("Courier New")), QStringLiteral("Liberation Mono"));
    EXPECT_EQ(installedFamily(QStringLiteral("Century Gothic")), QStringLiteral("URW Gothic"));
    for (const QString &name : FontList()) {
        FontFile f;
        EXPECT_TRUE(resolveFontFile(name, true, true, &f)) << name.toStdString();
        EXPECT_FALSE(f.family.isEmpty()) << name.toStdString();
    }
    // QPainter text gets the same substitutes once they are registered.
    registerFontSubstitutes();
    // The font is made after the substitutes are registered, as Qt looks them up when it resolves
    // a family. Only the start of the name is compared, since Qt may add the foundry in brackets.
    EXPECT_TRUE(QFontInfo(QFont(QStringLiteral("Century Gothic"))).family().startsWith(QStringLiteral("URW Gothic")));
}
