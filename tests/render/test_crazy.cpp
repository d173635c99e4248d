// Crazy characters through the core functions: size, angle, shade and colour
// dynamics of a placement, writing along a path, the eraser, the grid of the
// automatic run with its limits, the full placed list, and the effect filters.
#include "base/ThreadBudget.h"
#include "core/ProjectParameters.h"
#include "prep/EffectFilters.h"
#include "render/CrazyCharacters.h"
#include "render/toolkit/RotatedText.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <set>

using namespace gm;

namespace {

// A drawing layer, a colour picture and everything a placement needs.
struct Bench {
    // Starts the painter in the body, once the layer is filled, and leaves it active, so a test
    // can draw at once. The canvas keeps the addresses of this object's own members, so a Bench
    // has to stay where it was built.
    explicit Bench(QSize size = QSize(200, 150), QColor colour = QColor(40, 90, 160))
        : layer(size, QImage::Format_ARGB32_Premultiplied)
        , colours(size, QImage::Format_ARGB32)
        , random(11)
    {
        layer.fill(Qt::white);
        colours.fill(colour);
        painter.begin(&layer);
        canvas = CrazyCanvas{&painter, &colours, &random, &placed, {}};
        state.face = QStringLiteral("Arial");
    }
    // Ticks of characters mode at a point.
    void paintAt(QPoint p, int ticks)
    {
        // One whole stroke: begin, the ticks, end. The pointer never moves, and characters mode
        // still places one character per tick, so 50 ticks give 50 records, or 100 with the shade
        // on.
        beginCrazyStroke(canvas, s, state, p);
        for (int i = 0; i < ticks; ++i) {
            state.pointer = p;
            crazyTick(canvas, s, state);
        }
        endCrazyStroke(state);
    }
    // Counts the pixels that differ from pure white, so soft glyph edges count too. It means
    // something only on the white layer the constructor leaves.
    int inkPixels()
    {
        // The painter is closed while the pixels are read and opened again below.
        // QPainter::begin() resets pen, font and hints to their defaults, so a tick that follows
        // cannot rely on painter settings made earlier in the stroke.
        painter.end();
        int n = 0;
        for (int y = 0; y < layer.height(); ++y)
            for (int x = 0; x < layer.width(); ++x)
                n += (layer.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        painter.begin(&layer);
        return n;
    }

    QImage layer;
    QImage colours;
    // Seeded with a fixed number, so every Bench draws the same sequence and the checks on extreme
    // values below give the same result on each run.
    Random random;
    // Declared after the layer and so destroyed before it: members go in reverse order, and a
    // QPainter must not outlive the image it paints on.
    QPainter painter;
    PlacedCharacterList placed;
    CrazySettings s;
    CrazyState state;
    CrazyCanvas canvas;
};

} // namespace

TEST(CrazyCharacters, SizeVariationZeroAndFull)
{
    Bench b;
    b.s.fontSize = 24;
    b.paintAt({100, 75}, 50);
    ASSERT_EQ(b.placed.count(), 50);
    // Records are numbered from 1 up to and including count(). With no variation set, each must
    // have exactly the font size.
    for (int n = 1; n <= b.placed.count(); ++n)
        EXPECT_EQ(b.placed.size(n), 24);

    // Variation 100 at FS 24: lo = round(12 (1 - e (99 - V) / 20000)),
    // hi = round(48 (1 + e (99 - V) / 10000)), sizes lo .. hi - 1. V is the
    // largest channel on the 0..99 scale.
    struct Case { QColor colour; int lumen; int lo; int hi; };
    // V for the dark colour: its largest channel, 40 of 255, is 15.5 on the 0..99 scale, taken as
    // 16. With e = 100 the lower factor is 1 - 100 x 83 / 20000 = 0.585. Dark places thus spread
    // the sizes widely, while bright ones stay near FS / 2 to 2 FS.
    const Case cases[] = {
        {QColor(40, 90, 160), 0, 12, 48},     // no lumen effect: FS / 2 up to 2 FS
        {QColor(40, 20, 10), 100, 7, 88},     // V 16: 12 x 0.585 = 7.02, 48 x 1.83 = 87.84
        {QColor(230, 200, 250), 100, 12, 49}, // V 97: 12 x 0.99 = 11.88, 48 x 1.02 = 48.96
        {QColor(40, 20, 10), 50, 10, 68},     // 12 x 0.7925 = 9.51, 48 x 1.415 = 67.92
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.colour.name().toStdString() + " lumen " + std::to_string(c.lumen));
        Bench v(QSize(200, 150), c.colour);
        v.s.fontSize = 24;
        v.s.sizeVariation = 100;
        v.s.sensitivity = c.lumen;
        // Enough draws to meet both ends of the range: the widest case has 81 sizes, 7 to 87, so
        // each would turn up about 37 times if they were equally likely.
        v.paintAt({100, 75}, 3000);
        int lo = 1000, hi = 0;
        for (int n = 1; n <= v.placed.count(); ++n) {
            lo = std::min(lo, v.placed.size(n));
            hi = std::max(hi, v.placed.size(n));
        }
        EXPECT_EQ(lo, c.lo);
        // The upper bound itself is not drawn: for 12 and 48 the largest size is 47.
        EXPECT_EQ(hi, c.hi - 1);
    }
}

TEST(CrazyCharacters, AngleVariationFullTurnAndCharactersInRange)
{
    Bench b;
    b.s.fontAngle = 30;
    b.s.angleVariation = 100;
    // There are 360 possible angles here, about eight draws for each, so meeting both exact ends
    // leans on the fixed seed as well as on the number of ticks.
    b.paintAt({100, 75}, 3000);
    int lo = 100000, hi = -100000;
    for (int n = 1; n <= b.placed.count(); ++n) {
        lo = std::min(lo, b.placed.angle(n));
        hi = std::max(hi, b.placed.angle(n));
        const QString ch = b.placed.text(n);
        ASSERT_EQ(ch.size(), 1);
        EXPECT_GE(ch.at(0).unicode(), u'!');
        EXPECT_LE(ch.at(0).unicode(), u'}');
    }
    // Angles are recorded in tenths of a degree. Full variation adds -180 to +179 degrees to the
    // base of 30, giving -1500 to 2090; +180 is left out because it is the same direction as -180.
    EXPECT_EQ(lo, (30 - 180) * 10);
    EXPECT_EQ(hi, (30 + 179) * 10);
}

TEST(CrazyCharacters, ShadeLiesBelowAtAngle180AndIsRecordedFirst)
{
    Bench b;
    b.s.fontSize = 40;
    b.s.shade = true;
    b.s.shadeAngle = 180;
    b.s.shadeSize = 5;
    b.paintAt({100, 75}, 1);
    // One tick gives two records. The shade comes first so that drawing the list in order puts the
    // character on top of it.
    ASSERT_EQ(b.placed.count(), 2);
    // dx = 0, dy = round(40 * 5 / 100 * cos 180) = -2, subtracted: 2 pixels below.
    EXPECT_EQ(QPoint(b.placed.x(1), b.placed.y(1)), QPoint(100, 77));
    EXPECT_EQ(b.placed.color(1), 0x484848);
    EXPECT_EQ(QPoint(b.placed.x(2), b.placed.y(2)), QPoint(100, 75));
    // The character is chosen once and shared; a separate draw for the shade would put a different
    // letter beneath.
    EXPECT_EQ(b.placed.text(1), b.placed.text(2));
}

TEST(CrazyCharacters, ColourSources)
{
    Bench picture;
    picture.paintAt({10, 10}, 1);
    // With the source left at its default, the colour comes from the picture under the pointer;
    // here the picture has one colour, so the point does not matter.
    EXPECT_EQ(picture.placed.color(1), Color32ToWinColor(qRgb(40, 90, 160)));

    Bench select;
    select.s.colourSource = CrazyColourSource::Select;
    select.s.selectColour = QColor(1, 2, 3);
    select.paintAt({10, 10}, 1);
    EXPECT_EQ(select.placed.color(1), Color32ToWinColor(qRgb(1, 2, 3)));

    // Random(255) per channel: never 255.
    Bench random;
    random.s.colourSource = CrazyColourSource::Random;
    random.paintAt({100, 75}, 3000);
    int highest = 0;
    for (int n = 1; n <= random.placed.count(); ++n) {
        const WinColor c = random.placed.color(n);
        // Takes the largest of the three channels over all records: 9000 values from 0 to 254, so
        // 254 is sure to show up in practice.
        highest = std::max({highest, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF});
    }
    EXPECT_EQ(highest, 254);
}

TEST(CrazyCharacters, WritingABWithConstantKerning)
{
    Bench b;
    b.s.fontSize = 30;
    b.s.writeText = QStringLiteral("AB");
    b.s.constantKerning = true;
    b.s.kerning = 0; // k = 1
    b.state.previous = QPoint(0, 100);
    beginCrazyStroke(b.canvas, b.s, b.state, QPoint(20, 100));
    b.state.mode = CrazyMode::Writing;

    auto tick = [&](int x) {
        b.state.pointer = QPoint(x, 100);
        crazyTick(b.canvas, b.s, b.state);
    };
    // The first tick that passes the spacing test only takes the start point.
    tick(60);
    ASSERT_FALSE(b.state.firstPoint);
    // The accepted point becomes the new reference for the spacing test, but no letter is used up:
    // the index, which counts from 1, still stands at "A".
    EXPECT_EQ(b.state.previous, QPoint(60, 100));
    EXPECT_EQ(b.inkPixels(), 0);
    EXPECT_EQ(b.state.writeIndex, 1);
    // Too close for "A": nothing this tick.
    tick(62);
    // A refused tick leaves the reference point alone, so small moves add up: the tick at 100 is
    // measured from 60, not from 62, and has 40 pixels to spend.
    EXPECT_EQ(b.state.previous, QPoint(60, 100));
    EXPECT_EQ(b.inkPixels(), 0);
    // Far enough: "A" is drawn there, then "B" at the next far point.
    tick(100);
    EXPECT_EQ(b.state.writeIndex, 2);
    const int afterA = b.inkPixels();
    EXPECT_GT(afterA, 0);
    tick(140);
    EXPECT_GT(b.inkPixels(), afterA);
    EXPECT_FALSE(b.state.drawing); // the text is written: the stroke writes nothing more
    const int afterB = b.inkPixels();
    tick(190);
    EXPECT_EQ(b.inkPixels(), afterB);
    EXPECT_EQ(b.placed.count(), 0); // writing records nothing
    endCrazyStroke(b.state);
    // Ending the stroke rewinds the text to its first letter and asks for a new start point, so
    // the next stroke writes "AB" from the beginning.
    EXPECT_EQ(b.state.writeIndex, 1);
    EXPECT_TRUE(b.state.firstPoint);
    EXPECT_EQ(b.state.previous, QPoint(140, 100)); // kept for the next stroke
}

TEST(CrazyCharacters, EraserDrawsAWhiteLineOfTheFontSize)
{
    Bench b;
    // The layer starts out white, where a white line could not be seen.
    b.painter.fillRect(b.layer.rect(), Qt::black);
    b.s.fontSize = 12;
    beginCrazyStroke(b.canvas, b.s, b.state, QPoint(20, 50));
    b.state.mode = CrazyMode::Eraser;
    b.state.pointer = QPoint(180, 50);
    crazyTick(b.canvas, b.s, b.state);
    b.painter.end();
    EXPECT_EQ(b.layer.pixel(100, 50) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(b.layer.pixel(100, 45) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(b.layer.pixel(100, 60) & 0xFFFFFF, 0u);
    // The pen has moved to the end of the segment, from where the next tick would carry on.
    EXPECT_EQ(b.state.pen, QPoint(180, 50));
    EXPECT_EQ(b.placed.count(), 0);
}

TEST(CrazyCharacters, GridLimitsAndInvert)
{
    struct Case {
        int lum, sat;
        bool invert;
        bool placesAll; // every opaque point; otherwise none
    };
    const Case cases[] = {
        {0, 0, false, true},    // inside is never true: every point is tried
        {0, 0, true, false},    // inverted: nothing
        {100, 100, false, false}, // every colour is inside the limits
        {100, 100, true, true},
    };
    // Holds the count of the first case that places characters. The later one must match it, since
    // both let every point through; -1 means not set yet.
    int all = -1;
    for (const Case &c : cases) {
        Bench b(QSize(300, 200));
        b.s.fontSize = 24;
        b.s.density = 50;
        b.s.lumLimit = c.lum;
        b.s.satLimit = c.sat;
        b.s.invertLimits = c.invert;
        // A null alpha image means the whole picture counts as opaque.
        const GridOutcome out = GridPlacement(b.canvas, b.s, b.state, QImage(), {});
        EXPECT_EQ(out.grid.columns, 12); // round(2 * 300 / 24 * 50 / 100) = round(12.5), halves to even
        if (c.placesAll) {
            EXPECT_GT(out.placed, 0);
            if (all < 0)
                all = out.placed;
            EXPECT_EQ(out.placed, all);
        } else {
            EXPECT_EQ(out.placed, 0);
        }
        // One record per placement holds because the shade is off; with it each placement would
        // add two.
        EXPECT_EQ(b.placed.count(), out.placed);
        EXPECT_FALSE(b.state.drawing);
    }
}

TEST(CrazyCharacters, TransparentPlacesAndAnEmptyGridPlaceNothing)
{
    Bench b(QSize(120, 80));
    QImage alpha(b.colours.size(), QImage::Format_Grayscale8);
    // The mask has the picture's size, and grey 0 stands for fully transparent, so every grid
    // point is skipped.
    alpha.fill(0); // transparent everywhere
    EXPECT_EQ(GridPlacement(b.canvas, b.s, b.state, alpha, {}).placed, 0);

    Bench tiny(QSize(5, 5));
    tiny.s.fontSize = 128;
    tiny.s.density = 5;
    const GridOutcome out = GridPlacement(tiny.canvas, tiny.s, tiny.state, QImage(), {});
    // 2 x 5 / 128 x 5 / 100 is about 0.004 and rounds to no columns. The run then reports a
    // message and leaves the layer untouched.
    EXPECT_EQ(out.grid.columns, 0);
    EXPECT_EQ(out.placed, 0);
    EXPECT_FALSE(out.message.isEmpty());
    EXPECT_EQ(tiny.inkPixels(), 0);
}

TEST(CrazyCharacters, CancelStopsTheGridAndKeepsWhatWasPlaced)
{
    Bench b(QSize(300, 200));
    int calls = 0;
    const GridOutcome out = GridPlacement(b.canvas, b.s, b.state, QImage(), [&](long long, long long) {
        // The third call returns false and ends the run; what was placed before stays on the layer
        // and in the list.
        return ++calls < 3;
    });
    EXPECT_TRUE(out.cancelled);
    EXPECT_GT(out.placed, 0);
    EXPECT_LT(out.placed, (out.grid.columns + 1) * (out.grid.rows + 1));
}

TEST(CrazyCharacters, AFullListKeepsPaintingAndSaysSo)
{
    Bench b;
    b.placed.setLimit(500);
    while (!b.placed.full())
        b.placed.append(0, 0, 0, 0, 1, QStringLiteral("Arial"), u"x");
    b.paintAt({100, 75}, 3);
    // Once the list is full, painting goes on but nothing more is recorded, so this flag is the
    // sign that the list no longer describes the whole layer.
    EXPECT_TRUE(b.state.listFull);
    EXPECT_EQ(b.placed.count(), 500);
    EXPECT_GT(b.inkPixels(), 0);
}

TEST(CrazyCharacters, AutomaticRunIsReproducibleFromTheSeed)
{
    QImage source(160, 120, QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgb(x, y * 2, 255 - x));
    ProjectParameters params;
    params.setValue(P::AngleVariationBar, 50);
    params.setValue(P::SizeVariationBar, 60);
    // Two generators with one seed, because a run advances its generator: passing the same one
    // twice would start the second run elsewhere in the sequence.
    Random r1(5), r2(5);
    const CrazyRunResult a = renderCrazyArt(source, QImage(), params, r1, {});
    const CrazyRunResult b = renderCrazyArt(source, QImage(), params, r2, {});
    EXPECT_GT(a.placed.count(), 0);
    EXPECT_EQ(a.layer, b.layer);
    EXPECT_EQ(a.placed.count(), b.placed.count());
}

TEST(CrazyCharacters, AutomaticRunDrawsEachPlacedCharacterAsDrawRotatedTextDoes)
{
    // The run keeps its fonts and widths; its layer must still be the
    // characters of its list drawn one by one, face, size, angle and colour.
    QImage source(180, 140, QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgb(x, y, 255 - x));
    ProjectParameters params;
    params.setValue(P::AngleVariationBar, 70);
    params.setValue(P::SizeVariationBar, 60);
    params.setValue(P::FontChangeBar3, 4);
    params.setFlag(P::CBShade, true);
    Random random(11);
    const CrazyRunResult run = renderCrazyArt(source, QImage(), params, random, {});
    ASSERT_GT(run.placed.count(), 50);

    QImage layer(source.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(params.colour(P::BackShape));
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        // Characters overlap, so they must be drawn in list order to end up with the same one on
        // top.
        for (int n = 1; n <= run.placed.count(); ++n) {
            const TPlaced c = run.placed.at(n);
            FontKey key;
            key.face = c.Font;
            key.size = c.Size;
            // The list stores face, size, angle and colour, but not bold and italic; those hold
            // for the whole run and come from the parameters.
            key.bold = params.font.bold;
            key.italic = params.font.italic;
            painter.setFont(canvasFont(key));
            painter.setPen(QColor::fromRgb(WinColorToColor32(c.Color)));
            DrawRotatedText(painter, c.Angle, c.X, c.Y, key.bold, key.italic, c.Text, RotateRounding::Truncate);
        }
    }
    // QImage comparison also looks at the format, so the premultiplied layer is converted to the
    // run's RGB32 first.
    EXPECT_EQ(run.layer, layer.convertToFormat(QImage::Format_RGB32));
}

// On a layer tall enough for bands, the run's characters are drawn by one
// painter per band of rows, on threads; the layer must be the characters of
// its list drawn one by one, whatever the threads, also for a run stopped
// part of the way (the characters cross the bands' edges here).
TEST(CrazyCharacters, AutomaticRunInBandsDrawsAsOnePainterOnAnyThreads)
{
    QImage source(420, 700, QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgb(x * 255 / 420, y * 255 / 700, (x * y) % 256));
    struct Case {
        int angle, size, fontChange;
        bool shade, randomColour;
    };
    const Case cases[] = {{0, 0, 0, false, false}, {100, 60, 4, true, false}, {30, 100, 0, false, true}};
    for (const Case &c : cases) {
        ProjectParameters params;
        params.setValue(P::FontSizeBar4, 12);
        params.setValue(P::AngleVariationBar, c.angle);
        params.setValue(P::SizeVariationBar, c.size);
        params.setValue(P::FontChangeBar3, c.fontChange);
        params.setFlag(P::CBShade, c.shade);
        // The two flags are set as opposites so that exactly one of these colour sources is
        // chosen.
        params.setFlag(P::RB2, c.randomColour);
        params.setFlag(P::RB3, !c.randomColour);
        for (bool stopped : {false, true}) {
            std::vector<QImage> layers;
            std::vector<long long> next;
            for (int threads : {1, 3, 8}) {
                SCOPED_TRACE(testing::Message() << "angle " << c.angle << ", size " << c.size << ", "
                                                << (stopped ? "stopped, " : "") << threads << " threads");
                setThreadBudget(threads);
                Random random(21);
                int calls = 0;
                // A stopped run ends at the 900th call. In a full run the first test already
                // decides, and the calls are not counted.
                const ProgressFn progress = [&](long long, long long) { return !stopped || ++calls < 900; };
                const CrazyRunResult run = renderCrazyArt(source, QImage(), params, random, progress);
                // Reset before the ASSERT below, which leaves the test when it fails and would let
                // the budget carry over into later tests.
                setThreadBudget(0);
                EXPECT_EQ(run.outcome.cancelled, stopped);
                ASSERT_GT(run.placed.count(), 300);

                QImage layer(source.size(), QImage::Format_ARGB32_Premultiplied);
                layer.fill(params.colour(P::BackShape));
                {
                    QPainter painter(&layer);
                    painter.setRenderHint(QPainter::TextAntialiasing, true);
                    for (int n = 1; n <= run.placed.count(); ++n) {
                        const TPlaced p = run.placed.at(n);
                        FontKey key;
                        key.face = p.Font;
                        key.size = p.Size;
                        key.bold = params.font.bold;
                        key.italic = params.font.italic;
                        painter.setFont(canvasFont(key));
                        painter.setPen(QColor::fromRgb(WinColorToColor32(p.Color)));
                        DrawRotatedText(painter, p.Angle, p.X, p.Y, key.bold, key.italic, p.Text,
                                        RotateRounding::Truncate);
                    }
                }
                EXPECT_EQ(run.layer, layer.convertToFormat(QImage::Format_RGB32));
                layers.push_back(run.layer);
                // The next number after the run shows how far the generator was advanced; equal
                // values mean the threads did not change the number or order of draws.
                next.push_back(static_cast<long long>(random.next() >> 1));
            }
            EXPECT_EQ(layers[0], layers[2]);
            EXPECT_EQ(next[0], next[1]);
            EXPECT_EQ(next[0], next[2]);
        }
    }
}

TEST(EffectFilters, EachFilterDoesItsJob)
{
    // Red rises by 4 from column to column, so the ramp holds 64 different colours for the filters
    // to reduce.
    QImage ramp(64, 16, QImage::Format_ARGB32);
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x)
            ramp.setPixel(x, y, qRgb(x * 4, 255 - x * 4, (x * 7) & 255));
    auto colourCount = [](const QImage &img) {
        std::set<QRgb> c;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                c.insert(img.pixel(x, y));
        return c.size();
    };
    const Kernel3x3 none;

    QImage poster = ramp;
    applyEffectFilter(poster, EffectFilter::Posterize, 4, none);
    // The limit is on whole colours, not on levels per channel, which could combine to many more.
    // The lower bound rules out a picture turned flat.
    EXPECT_LE(colourCount(poster), 4u);
    EXPECT_GE(colourCount(poster), 2u);

    QImage dither = ramp;
    applyEffectFilter(dither, EffectFilter::Dither, 1, none);
    EXPECT_EQ(colourCount(dither), 2u);

    // A lone black pixel goes, a block larger than the size stays.
    QImage specks(10, 10, QImage::Format_ARGB32);
    specks.fill(Qt::white);
    specks.setPixel(1, 1, qRgb(0, 0, 0));
    // Nine connected pixels, well above the size of 2 passed below.
    for (int y = 5; y < 8; ++y)
        for (int x = 5; x < 8; ++x)
            specks.setPixel(x, y, qRgb(0, 0, 0));
    removeIsolatedBlack(specks, 2);
    EXPECT_EQ(specks.pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(specks.pixel(6, 6) & 0xFFFFFF, 0u);

    // A flat picture has no edges: the photocopy is white.
    QImage flat(8, 8, QImage::Format_ARGB32);
    flat.fill(qRgb(90, 120, 30));
    applyEffectFilter(flat, EffectFilter::Photocopy, 3, none);
    EXPECT_EQ(flat.pixel(4, 4) & 0xFFFFFF, 0xFFFFFFu);

    // The edge kernel sums to a: a flat grey of 50 times 2 gives 100.
    Kernel3x3 edge;
    // The side columns cancel out on a flat area, -2 + 2 in each row, which leaves only the centre
    // weight of 2. Pixel (4, 4) is read because all its neighbours lie inside the picture.
    edge.k = {{{-2, 0, 2}, {-2, 2, 2}, {-2, 0, 2}}};
    QImage grey(8, 8, QImage::Format_ARGB32);
    grey.fill(qRgb(50, 50, 50));
    applyEffectFilter(grey, EffectFilter::Sharpen, 2, edge);
    EXPECT_EQ(grey.pixel(4, 4) & 0xFFFFFF, 0x646464u);
}
