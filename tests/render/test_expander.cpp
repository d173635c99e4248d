/*
 * Checks the path from mouse strokes to text laid along them. An ExpanderDrawing is fed in the
 * order beginLine, moveTo, endLine and gathers stored points and a running total length;
 * LayoutExpanderText then turns those lines, the total and the text into placed characters and an
 * image. The growth settings set the line width as a function of distance, and that width in turn
 * sets the character size, so tests that need equal characters put ExpandBar at 0. The width
 * formula, the extension of a line end and the direction pass are also tested alone on points
 * built by hand.
 */
#include "core/Numeric.h"
#include "render/Expander.h"
#include "render/toolkit/GlyphMetrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace gm;

namespace {

// The smaller side, 800, decides how far apart line points are stored, so the expected positions
// below depend on this size.
constexpr QSize kCanvas{1200, 800};

// A line drawn with the mouse one pixel per move, from a to b.
void drawStraight(ExpanderDrawing &d, QPoint a, QPoint b, const ExpanderGrowth &g)
{
    d.beginLine(a, g);
    const int steps = std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
    for (int i = 1; i <= steps; ++i)
        d.moveTo(QPoint(a.x() + (b.x() - a.x()) * i / steps, a.y() + (b.y() - a.y()) * i / steps), kCanvas);
    d.endLine();
}

// Names the font because sizes, advances and clusters depend on its metrics; other settings keep
// their defaults.
ProjectParameters expanderParams()
{
    ProjectParameters p;
    p.font.name = QStringLiteral("DejaVu Sans");
    return p;
}

// The placed list counts from 1 to count() inclusive, whereas the returned vector counts from 0.
std::vector<TPlaced> placedOf(const ExpanderLayout &l)
{
    std::vector<TPlaced> v;
    for (int n = 1; n <= l.placed.count(); ++n)
        v.push_back(l.placed.at(n));
    return v;
}

} // namespace

TEST(Expander, WidthGrowsPulsesOrStays)
{
    const ExpanderGrowth constant{20, 0, 0};
    EXPECT_DOUBLE_EQ(expanderWidth(constant, 0), 20);
    EXPECT_DOUBLE_EQ(expanderWidth(constant, 5000), 20);

    // Growth is linear and relative to the start width: 20 * (1 + L / 790.684), so 395.342 gives
    // 30 and 790.684 gives 40.
    const ExpanderGrowth growing{20, 40, 0};
    EXPECT_DOUBLE_EQ(expanderWidth(growing, 0), 20);
    EXPECT_NEAR(expanderWidth(growing, 395.342), 30, 1e-3); // half the start width more
    EXPECT_NEAR(expanderWidth(growing, 790.684), 40, 1e-3);

    const ExpanderGrowth pulsing{20, 40, 50};
    // The phase advances 50 / 2500 = 0.02 radians a pixel. Sampling at whole pixels misses a peak
    // by at most half a pixel, or 0.01 radians, which on a swing of 20 either side of 40 costs
    // about 0.001 and stays inside the 0.01 tolerance.
    const double period = 2 * std::numbers::pi * 2500 / 50; // about 314 pixels
    double lo = 1e9, hi = -1e9;
    for (double L = 0; L < 2 * period; L += 1.0) {
        const double w = expanderWidth(pulsing, L);
        lo = std::min(lo, w);
        hi = std::max(hi, w);
        EXPECT_NEAR(expanderWidth(pulsing, L + period), w, 1e-9);
    }
    EXPECT_NEAR(lo, 20, 0.01);
    EXPECT_NEAR(hi, 60, 0.01);
}

TEST(Expander, PointsAreStoredEveryHundredthOfTheSmallerSide)
{
    ExpanderDrawing d;
    const ExpanderGrowth g{20, 0, 0};
    d.beginLine(QPoint(100, 100), g);
    std::vector<int> stored;
    for (int x = 101; x <= 150; ++x) {
        // A segment to paint comes back for each move, including the moves that store no point.
        const auto seg = d.moveTo(QPoint(x, 100), kCanvas);
        EXPECT_EQ(seg.penWidth, 20);
        EXPECT_EQ(seg.to, QPoint(x, 100));
    }
    for (const TExpand &p : d.lines().back())
        stored.push_back(p.X);
    // 800 / 100 = 8: a point once the path has grown by more than 8 pixels.
    EXPECT_EQ(stored, (std::vector<int>{100, 109, 118, 127, 136, 145}));
    d.endLine();
    // Six stored points plus the five that extend the line's end. The extension does not count as
    // drawn length, so the total stays at the 50 pixels the mouse moved.
    EXPECT_EQ(d.lines().back().size(), 11u);
    EXPECT_DOUBLE_EQ(d.totalLength(), 50);
    EXPECT_FALSE(d.drawing());
    EXPECT_EQ(d.moveTo(QPoint(1, 1), kCanvas).penWidth, 0); // not drawing: nothing

    // Erase all restarts the total at the next line; removing keeps it.
    drawStraight(d, QPoint(0, 0), QPoint(0, 30), g);
    // The total runs across lines, 50 + 30, and is what the layout receives beside the lines.
    EXPECT_DOUBLE_EQ(d.totalLength(), 80);
    EXPECT_TRUE(d.removeLastLine());
    EXPECT_EQ(d.lines().size(), 1u);
    d.clear();
    EXPECT_FALSE(d.removeLastLine());
    drawStraight(d, QPoint(0, 0), QPoint(0, 30), g);
    EXPECT_DOUBLE_EQ(d.totalLength(), 30);
}

TEST(Expander, LineEndIsExtendedAlongTheLastDirectionWithALength)
{
    const auto pt = [](int x, int y, float dist) {
        TExpand p;
        p.X = x;
        p.Y = y;
        p.Dist = dist;
        p.Size = 20;
        return p;
    };
    ExpanderLine line = {pt(0, 0, 0), pt(10, 0, 10), pt(20, 0, 20)};
    // The second argument is a length, not a distance to add: five points at a twentieth of it
    // each reach a quarter of it, here 10 pixels, from X 20 to 30. Dist goes on growing by the
    // same step.
    ExtendLineEnd(line, 40); // steps of 40 / 20 = 2 pixels
    ASSERT_EQ(line.size(), 8u);
    for (int i = 3; i < 8; ++i) {
        EXPECT_EQ(line[size_t(i)].X, 20 + 2 * (i - 2));
        EXPECT_EQ(line[size_t(i)].Y, 0);
        EXPECT_FLOAT_EQ(line[size_t(i)].Dist, 20 + 2.0f * (i - 2));
    }

    // The last two points coincide: the direction before them is used.
    ExpanderLine stall = {pt(0, 0, 0), pt(0, 10, 10), pt(0, 10, 11)};
    // A zero step between the last two points has no direction, so the step from (0, 0) to (0, 10)
    // is followed: 10 + 5 * 2 = 20.
    ExtendLineEnd(stall, 40);
    ASSERT_EQ(stall.size(), 8u);
    EXPECT_EQ(stall.back().X, 0);
    EXPECT_EQ(stall.back().Y, 20);

    // One point, or all points on one spot: nothing to follow, nothing added.
    ExpanderLine single = {pt(5, 5, 0)};
    ExtendLineEnd(single, 40);
    EXPECT_EQ(single.size(), 1u);
    ExpanderLine spot = {pt(5, 5, 0), pt(5, 5, 1)};
    ExtendLineEnd(spot, 40);
    EXPECT_EQ(spot.size(), 2u);

    // Directions: y grows downward, so a line going down points at 90 degrees.
    ExpanderLine down;
    for (int i = 0; i < 8; ++i)
        down.push_back(pt(0, 10 * i, 10.0f * i));
    // An upright line has no finite dy / dx, so Rico is 1000 there.
    ComputeLineDirections(down);
    for (const TExpand &p : down) {
        EXPECT_FLOAT_EQ(p.Angle, 90);
        EXPECT_FLOAT_EQ(p.Rico, 1000);
    }
    ExpanderLine two = {pt(0, 0, 0), pt(10, -10, 14)};
    // Both points of a two-point line share the one segment: Rico is -10 / 10 = -1, and rising on
    // screen makes the angle negative.
    ComputeLineDirections(two);
    EXPECT_FLOAT_EQ(two[0].Angle, -45);
    EXPECT_FLOAT_EQ(two[1].Angle, -45);
    EXPECT_FLOAT_EQ(two[1].Rico, -1);
}

TEST(Expander, TextFollowsAHorizontalLine)
{
    ProjectParameters p = expanderParams();
    p.setValue(P::ExpandBar, 0);
    p.setValue(P::ExtStartBar, 30);
    ExpanderDrawing d;
    drawStraight(d, QPoint(100, 400), QPoint(1100, 400), ExpanderGrowth::from(p));
    // Each entry is followed by a space in the layout, so the characters repeat every 12, not 11,
    // which the modulo below relies on.
    const QStringList text = {QStringLiteral("HELLO WORLD"), QStringLiteral("HELLO WORLD"),
                              QStringLiteral("HELLO WORLD")};

    const ExpanderLayout plain = LayoutExpanderText(d.lines(), d.totalLength(), kCanvas, text, p);
    EXPECT_EQ(plain.status, ExpanderLayoutStatus::Done);
    const auto chars = placedOf(plain);
    ASSERT_GE(chars.size(), 24u);
    // Measured at size 36, so 36 * 30 / Height is the size at which that height becomes the line
    // width of 30. A height of 42, for example, would give 25.7, rounded to 26.
    const TWidth h = MeasureInkBox(FontKey{p.font.name, 36, false, false}, u"H");
    for (size_t i = 0; i < chars.size(); ++i) {
        EXPECT_EQ(chars[i].Text, QString(QStringLiteral("HELLO WORLD ")[int(i % 12)]));
        EXPECT_EQ(chars[i].Y, 400);
        EXPECT_EQ(chars[i].Angle, 0);
        // The character's line height becomes the line width.
        EXPECT_EQ(chars[i].Size, roundHalfEven(36.0 * 30 / h.Height));
        if (i > 0) {
            EXPECT_GT(chars[i].X, chars[i - 1].X);
        }
    }
    // Characters may stand on the points added past the last mouse position, hence the 40 pixels
    // of slack.
    EXPECT_LE(chars.back().X, 1100 + 40);
    // The text layer holds ink along the line only.
    const QImage &img = plain.text;
    // The pixel tests below set the alpha bits first, so that only the colour is compared with
    // white.
    EXPECT_EQ(img.size(), kCanvas);
    int ink = 0;
    for (int y = 385; y < 415; ++y)
        for (int x = chars[0].X - 10; x < chars[0].X + 10; ++x)
            ink += (img.pixel(x, y) | 0xFF000000u) != 0xFFFFFFFFu;
    EXPECT_GT(ink, 40);
    for (int x = 0; x < img.width(); x += 7)
        EXPECT_EQ(img.pixel(x, 200) | 0xFF000000u, 0xFFFFFFFFu);

    // Angle correction 90: turned back a quarter turn (counter-clockwise).
    p.setFlag(P::RBExp90, true);
    // Angles are in tenths of a degree, so a quarter turn back is -900.
    EXPECT_EQ(placedOf(LayoutExpanderText(d.lines(), d.totalLength(), kCanvas, text, p))[0].Angle, -900);
    // The 90 flag is not cleared first, and 180 still takes effect.
    p.setFlag(P::RBExp180, true);
    EXPECT_EQ(placedOf(LayoutExpanderText(d.lines(), d.totalLength(), kCanvas, text, p))[0].Angle, -1800);

    // Kerning scales the advance: centre spacing over the first ten letters.
    p.setFlag(P::RBExp0, true);
    // Measures ten advances, from character 0 to 10, so the start position cancels out. The lambda
    // changes p itself, which is why the kerning is put back to 0 before the next check.
    const auto span = [&](int kern) {
        p.setValue(P::ExpKernBar, kern);
        const auto c = placedOf(LayoutExpanderText(d.lines(), d.totalLength(), kCanvas, text, p));
        return double(c.at(10).X - c.at(0).X);
    };
    const double normal = span(0);
    EXPECT_NEAR(span(-50) / normal, 0.5, 0.02);
    EXPECT_NEAR(span(50) / normal, 1.5, 0.02);

    // Spaces left out.
    p.setValue(P::ExpKernBar, 0);
    p.setFlag(P::CBNoSpaces, true);
    for (const TPlaced &c : placedOf(LayoutExpanderText(d.lines(), d.totalLength(), kCanvas, text, p)))
        EXPECT_NE(c.Text, QStringLiteral(" "));
}

TEST(Expander, TextRunsOutRepeatsAndIsMissing)
{
    ProjectParameters p = expanderParams();
    p.setValue(P::ExpandBar, 0);
    ExpanderDrawing d;
    const ExpanderGrowth g = ExpanderGrowth::from(p);
    drawStraight(d, QPoint(50, 100), QPoint(1150, 100), g);
    drawStraight(d, QPoint(50, 500), QPoint(1150, 500), g);
    drawStraight(d, QPoint(600, 600), QPoint(600, 600), g); // a click: no line to write on

    // Text shorter than the lines: it stops where it runs out.
    const QStringList shortText = {QStringLiteral("abc")};
    const auto once = placedOf(LayoutExpanderText(d.lines(), d.totalLength(), kCanvas, shortText, p));
    ASSERT_EQ(once.size(), 4u); // "abc "
    for (const TPlaced &c : once)
        EXPECT_EQ(c.Y, 100);

    // Repeat: every line starts again at the first character.
    p.setFlag(P::CBRepeatTxt, true);
    const auto again = placedOf(LayoutExpanderText(d.lines(), d.totalLength(), kCanvas, shortText, p));
    // Two lines of four characters; the click adds none although repeat is on.
    ASSERT_EQ(again.size(), 8u);
    EXPECT_EQ(again[4].Text, QStringLiteral("a"));
    EXPECT_EQ(again[4].Y, 500);

    // A long text continues on the next line without repeat.
    p.setFlag(P::CBRepeatTxt, false);
    const QStringList longText = {QStringLiteral("0123456789").repeated(30)};
    const auto flow = placedOf(LayoutExpanderText(d.lines(), d.totalLength(), kCanvas, longText, p));
    size_t firstOnSecond = 0;
    // The lines are level, so Y tells which one a character is on. Its index modulo 10 must match
    // its digit, which shows that no character is lost or doubled at the change of line.
    while (firstOnSecond < flow.size() && flow[firstOnSecond].Y == 100)
        ++firstOnSecond;
    ASSERT_LT(firstOnSecond, flow.size());
    EXPECT_EQ(flow[firstOnSecond].Text, QString(QChar(u'0' + int(firstOnSecond % 10))));

    // No text: said so; no lines: a white layer.
    const ExpanderLayout none = LayoutExpanderText(d.lines(), d.totalLength(), kCanvas, {}, p);
    EXPECT_EQ(none.status, ExpanderLayoutStatus::NoText);
    EXPECT_EQ(none.placed.count(), 0);
    const ExpanderLayout empty = LayoutExpanderText({}, 0, kCanvas, shortText, p);
    EXPECT_EQ(empty.status, ExpanderLayoutStatus::NoLines);
    EXPECT_EQ(empty.text.pixel(600, 400), 0xFFFFFFFFu);
}

TEST(Expander, GrowingLineGrowsItsCharacters)
{
    ProjectParameters p = expanderParams();
    ExpanderDrawing d;
    QImage pattern = blankExpanderPattern(kCanvas);
    std::vector<Stroke> strokes(1);
    for (int x = 50; x <= 1150; x += 3)
        strokes[0].points.emplace_back(x, 400);
    // Replays the stroke as mouse moves and paints the widening line into pattern on the way.
    d = ExpanderDrawing::fromStrokes(strokes, kCanvas, ExpanderGrowth::from(p), &pattern);
    const auto chars = placedOf(LayoutExpanderText(d.lines(), d.totalLength(), kCanvas,
                                                   {QStringLiteral("growing characters").repeated(8)}, p));
    ASSERT_GT(chars.size(), 4u);
    // The width goes from 20 to about 20 + 20 * 1100 / 790.684 = 47.8, a ratio near 2.4, which
    // leaves room for rounding and for a last character short of the end.
    EXPECT_GT(chars.back().Size, chars.front().Size * 2);
    // The stroke widens too: thin at the start, thick at the end.
    const auto inkRows = [&](int x) {
        int n = 0;
        for (int y = 300; y < 500; ++y)
            n += pattern.pixel(x, y) != 0xFFFFFFFFu;
        return n;
    };
    // Ten pixels along, the width is still about 20.3; the rest allows for soft edges.
    EXPECT_LE(inkRows(60), 22);
    EXPECT_GE(inkRows(1140), 44); // 20 + 20 * 1090 / 790.684
}

TEST(Expander, Presets)
{
    // A fixed seed makes the random presets below repeatable.
    Random random(7);
    ProjectParameters p;
    applyExpanderPreset(p, 2, random);
    EXPECT_EQ(p.value(P::ExtStartBar), 40);
    EXPECT_EQ(p.value(P::ExpPulsationBar), 95);
    EXPECT_EQ(p.value(P::ExpandBar), 80);
    // Applied on top of preset 2, so the pulsation must really be written back from 95 to 0, while
    // the start width is still 40.
    applyExpanderPreset(p, 0, random);
    EXPECT_EQ(p.value(P::ExpPulsationBar), 0);
    EXPECT_EQ(p.value(P::ExtStartBar), 40);
    // These two positions draw random values, so only their ranges can be checked, over 50 draws
    // each.
    for (int position : {4, 5}) {
        for (int i = 0; i < 50; ++i) {
            applyExpanderPreset(p, position, random);
            EXPECT_GE(p.value(P::ExtStartBar), 12);
            EXPECT_LE(p.value(P::ExtStartBar), 96);
            EXPECT_LE(p.value(P::ExpandBar), 100);
            EXPECT_LE(p.value(P::ExpPulsationBar), 100);
        }
    }
}

TEST(Expander, LettersKeepTheirMarks)
{
    // Vowel signs, a virama, Thai vowels and tone marks belong to the letter
    // before them: each goes along the line as one character with it, and
    // none is left out (nor logged as left out).
    const struct {
        const char *font;
        QString text;
        // The expected clusters in order, including the space the layout puts after the text.
        QStringList characters;
    } cases[] = {
        {"Lohit Devanagari", QStringLiteral("नमस्ते किताब"),
         {"न", "म", "स्ते", " ", "कि", "ता", "ब", " "}}, // a conjunct is one cluster
        {"Garuda", QStringLiteral("ภาษาไทย น้ำ"), {"ภ", "า", "ษ", "า", "ไ", "ท", "ย", " ", "น้ำ", " "}},
        {"DejaVu Sans", QStringLiteral("e\u0301te\u0301"), {"e\u0301", "t", "e\u0301", " "}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.font);
        ProjectParameters p = expanderParams();
        p.font.name = QString::fromLatin1(c.font);
        p.setValue(P::ExpandBar, 0);
        ExpanderDrawing d;
        drawStraight(d, QPoint(50, 400), QPoint(1150, 400), ExpanderGrowth::from(p));
        const ExpanderLayout layout = LayoutExpanderText(d.lines(), d.totalLength(), kCanvas, {c.text}, p);
        // A character that could not be placed would leave an entry in the log.
        EXPECT_TRUE(layout.log.isEmpty()) << layout.log.join(u'\n').toStdString();
        QStringList placed;
        for (const TPlaced &t : placedOf(layout))
            placed << t.Text;
        // Checks the length first, so a short result stops here with the placed clusters printed;
        // then only the leading entries are compared.
        ASSERT_GE(placed.size(), c.characters.size()) << placed.join(u'|').toStdString();
        EXPECT_EQ(placed.mid(0, c.characters.size()), c.characters);
    }
}
