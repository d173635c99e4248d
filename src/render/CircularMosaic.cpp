/*
 * Lays lines of text along an outward spiral over a picture, taking the size and colour of each
 * character from the picture under it. spiralGeometry fixes the pitch and the end radius; the main
 * loop then lowers theta step by step and turns each character into a SpiralGlyph, which
 * drawSpiralGlyph paints. The blend pass must follow the last character, since it works from the
 * opacity the drawing leaves behind. circlePreview walks the same kind of spiral with filler
 * characters on white, without reading a source picture.
 */
#include "render/CircularMosaic.h"

#include "core/Numeric.h"
#include "core/PictureMemory.h"
#include "render/toolkit/Colour.h"
#include "render/toolkit/GlyphMetrics.h"
#include "render/toolkit/Recycle.h"
#include "render/TextMosaicCommon.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace gm {

using mosaic::CharText;
using mosaic::FaceTable;

namespace {

constexpr double kPi = std::numbers::pi;

// One character on the picture, upright or turned about its text cell.
struct SpiralGlyph {
    // Borrowed, not owned: the mask must stay in place until the record has been drawn, which for
    // collected characters is after the whole spiral.
    const GlyphMask *glyph = nullptr; // the mask sampled (at `scale` mask pixels per pixel)
    float ox = 0, oy = 0;             // the text cell's top-left corner on the picture
    float cosT = 1, sinT = 0;
    float maskU = 0, maskV = 0;       // the mask's top-left corner in cell pixels x scale
    float scale = 1;
    Color32 colour = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // bounding box, end exclusive
    enum Mode : uint8_t { Upright, Turned, TurnedFine } mode = Upright;
};

// Mixes ink into one pixel with weight cov for the ink and 255 - cov for what was there, both
// looked up in md by weight and then channel value. The two products are whole numbers made
// separately, so their sum is capped at 255 to keep a channel from spilling into its neighbour.
// cov must lie in 0..255, as it indexes the table directly.
inline QRgb inkPixel(QRgb d, Color32 c, int cov, bool clearInk,
                     const std::array<std::array<uint8_t, 256>, 256> &md)
{
    const auto &fa = md[size_t(cov)];
    const auto &ba = md[size_t(255 - cov)];
    const int a = clearInk ? ba[qAlpha(d)] : qAlpha(d);
    return qRgba(std::min(255, fa[qRed(c)] + ba[qRed(d)]),
                 std::min(255, fa[qGreen(c)] + ba[qGreen(d)]),
                 std::min(255, fa[qBlue(c)] + ba[qBlue(d)]), a);
}

inline int maskAt(const GlyphMask &g, int mx, int my)
{
    // A negative index becomes a huge unsigned number, so one comparison checks both ends. Points
    // outside count as no coverage, which lets the turned modes sample across the mask's edge.
    if (unsigned(mx) >= unsigned(g.width) || unsigned(my) >= unsigned(g.height))
        return 0;
    return g.coverage[size_t(my) * size_t(g.pitch) + size_t(mx)];
}

// Draws one character into rows firstRow..endRow-1 of `image` (ARGB32).
// With clearInk the painted pixels lose their opacity by their coverage, so
// that the blend pass puts the picture there.
void drawSpiralGlyph(QImage &image, const SpiralGlyph &s, int firstRow, int endRow,
                     bool clearInk)
{
    const GlyphMask &g = *s.glyph;
    if (g.empty())
        return;
    const auto &md = MulDiv255();
    // Clipping to the band as well as the image keeps each thread inside its own rows; a character
    // that crosses a band limit is finished by the neighbouring band.
    const int ya = std::max({s.y0, firstRow, 0});
    const int yb = std::min({s.y1, endRow, image.height()});
    const int xa = std::max(s.x0, 0);
    const int xb = std::min(s.x1, image.width());
    if (ya >= yb || xa >= xb)
        return;

    if (s.mode == SpiralGlyph::Upright) {
        // These match the x0 and y0 of the record, and the box is no larger than the mask, so the
        // loop reads coverage without a bounds test. A box made wider or taller than its mask
        // would read past the coverage data.
        const int left = int(s.ox + s.maskU);
        const int top = int(s.oy + s.maskV);
        for (int y = ya; y < yb; ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            const uint8_t *m = g.coverage + size_t(y - top) * size_t(g.pitch);
            for (int x = xa; x < xb; ++x) {
                const int cov = m[x - left];
                if (cov)
                    row[x] = inkPixel(row[x], s.colour, cov, clearInk, md);
            }
        }
        return;
    }

    // Inverse turn: a picture point P lies at cell point
    // (u, v) = ((P - O) . (cos, sin), (P - O) . (-sin, cos)).
    const float c = s.cosT, sn = s.sinT, k = s.scale;
    const bool fine = s.mode == SpiralGlyph::TurnedFine;
    // Mask coordinates move by (du, dv) per pixel to the right; every row
    // starts from its own exact values, so bands give the same pixels.
    const float du = c * k, dv = -sn * k;
    // A plain cast rounds towards zero and would put -0.25 in column 0. Adding 8192 first makes
    // the number positive, so -0.25 becomes 8191.75, then 8191, then -1.
    auto floorInt = [](float f) { return int(f + 8192.0f) - 8192; }; // f > -8192 here
    for (int y = ya; y < yb; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        if (fine) {
            // Four points of each pixel from the double-size mask: the
            // character drawn at twice the size, reduced 2 x 2.
            float mu[4], mv[4];
            // Bit 0 of q picks the left or right quarter point and bit 1 the upper or lower one,
            // so q = 3 samples the pixel at (0.75, 0.75).
            for (int q = 0; q < 4; ++q) {
                const float dx = xa + 0.25f + 0.5f * (q & 1) - s.ox;
                const float dy = y + 0.25f + 0.5f * (q >> 1) - s.oy;
                mu[q] = (dx * c + dy * sn) * k - s.maskU;
                mv[q] = (dy * c - dx * sn) * k - s.maskV;
            }
            for (int x = xa; x < xb; ++x) {
                int sum = 0;
                for (int q = 0; q < 4; ++q) {
                    sum += maskAt(g, floorInt(mu[q]), floorInt(mv[q]));
                    mu[q] += du;
                    mv[q] += dv;
                }
                // Adding 2 rounds the average instead of cutting it: two points at 255 and two at
                // 0 give 512 >> 2 = 128. Four full points give 255, so the result still fits the
                // weight table.
                const int cov = (sum + 2) >> 2;
                if (cov)
                    row[x] = inkPixel(row[x], s.colour, cov, clearInk, md);
            }
        } else {
            const float dx0 = xa + 0.5f - s.ox;
            const float dy = y + 0.5f - s.oy;
            // Measures from pixel centre to mask pixel centre. With maskU 0, a cell point at 3.5
            // gives mu = 3, which is mask column 3 alone with no share from column 4; without the
            // last 0.5 the character would be blurred and shifted.
            float mu = (dx0 * c + dy * sn) * k - s.maskU - 0.5f;
            float mv = (dy * c - dx0 * sn) * k - s.maskV - 0.5f;
            for (int x = xa; x < xb; ++x, mu += du, mv += dv) {
                const int iu = floorInt(mu), iv = floorInt(mv);
                // Index -1 is still let through because its right or lower neighbour is the first
                // column or row of the mask. Beyond these limits all four samples would be zero.
                if (iu < -1 || iv < -1 || iu >= g.width || iv >= g.height)
                    continue;
                const float wu = mu - float(iu), wv = mv - float(iv);
                const float top = maskAt(g, iu, iv) * (1 - wu) + maskAt(g, iu + 1, iv) * wu;
                const float bottom =
                    maskAt(g, iu, iv + 1) * (1 - wu) + maskAt(g, iu + 1, iv + 1) * wu;
                const int cov = std::min(255, int(top * (1 - wv) + bottom * wv + 0.5f));
                if (cov)
                    row[x] = inkPixel(row[x], s.colour, cov, clearInk, md);
            }
        }
    }
}

// A character drawn upright with its text cell's top-left corner at (x, y).
SpiralGlyph uprightGlyph(const GlyphFace &face, char32_t ch, int x, int y, Color32 colour)
{
    SpiralGlyph s;
    s.glyph = &face.glyph(ch);
    s.mode = SpiralGlyph::Upright;
    s.ox = float(x);
    s.oy = float(y);
    s.maskU = float(s.glyph->left);
    // The distance from the top of the text cell down to the first mask row: an ascent of 12 with
    // a glyph top of 9 starts the mask 3 rows down.
    s.maskV = float(face.ascent() - s.glyph->top);
    s.colour = colour;
    s.x0 = x + s.glyph->left;
    s.y0 = y + face.ascent() - s.glyph->top;
    s.x1 = s.x0 + s.glyph->width;
    s.y1 = s.y0 + s.glyph->height;
    return s;
}

// The underline of an underlined face under an upright character whose text
// cell's top-left corner is at (x, y): one bar for each row of its thickness.
template <typename Place>
void placeUnderline(const GlyphFace &face, int x, int y, int width, Color32 colour, Place &&place)
{
    if (!face.fontKey().underline || width <= 0)
        return;
    const GlyphMask &bar = underlineBar();
    // Capped at the bar's own width, since upright drawing relies on the box not being wider than
    // its mask.
    width = std::min(width, bar.width);
    // Each bar is a box one row high that reads only the first row of the shared mask; a thickness
    // of 3 places three of them, one below the other.
    for (int t = 0; t < face.underlineThickness(); ++t) {
        const int top = face.ascent() + face.underlinePosition() + t;
        SpiralGlyph s;
        s.glyph = &bar;
        s.mode = SpiralGlyph::Upright;
        s.ox = float(x);
        s.oy = float(y);
        s.maskV = float(top);
        s.colour = colour;
        s.x0 = x;
        s.y0 = y + top;
        s.x1 = x + width;
        s.y1 = s.y0 + 1;
        place(s);
    }
}

// A character turned by `angle` tenths of a degree (clockwise) with the
// centre of its text cell on (x, y). `measure` is the face at the size (its
// cell gives the turning centre); `sampled` the face whose mask is drawn,
// plain at the size or, with high quality, at twice the size.
SpiralGlyph turnedGlyph(const GlyphFace &measure, const GlyphFace &sampled, bool fine, char32_t ch,
                        float penU, int cellWidth, int angle, int x, int y, Color32 colour)
{
    SpiralGlyph s;
    s.glyph = &sampled.glyph(ch);
    s.colour = colour;
    s.mode = fine ? SpiralGlyph::TurnedFine : SpiralGlyph::Turned;
    if (!fine && roundHalfEven(angle / 10.0) % 90 == 0)
        angle += 1; // plain turned text is never exactly axis-aligned
    const float theta = float(angle / 1800.0 * kPi);
    s.cosT = std::cos(theta);
    s.sinT = std::sin(theta);
    const float w = float(cellWidth), h = float(measure.lineHeight());
    // Works back from the centre to where the turned cell's top-left corner lands. For a cell of
    // 10 x 20 at a quarter turn (cosine 0, sine 1) the corner is at (x + 10, y - 5).
    float ox = x - (w / 2 * s.cosT - h / 2 * s.sinT);
    float oy = y - (w / 2 * s.sinT + h / 2 * s.cosT);
    // Plain text starts on a whole pixel; the fine mode keeps the fraction.
    if (!fine) {
        ox = float(roundHalfEven(ox));
        oy = float(roundHalfEven(oy));
    }
    s.ox = ox;
    s.oy = oy;
    // Taken from the real pixel sizes rather than assumed to be 2, because callers cap the doubled
    // size at kMaxCharSize and the ratio is then smaller.
    s.scale = fine ? float(sampled.pixelSize()) / float(std::max(1, measure.pixelSize())) : 1.0f;
    // penU is in pixels of the measuring face and has to be scaled up, while the glyph's left
    // offset is already in pixels of the sampled mask.
    s.maskU = penU * s.scale + float(s.glyph->left);
    s.maskV = float(sampled.ascent() - s.glyph->top);
    // The turned mask rectangle's bounds.
    const float gw = s.glyph->width / s.scale, gh = s.glyph->height / s.scale;
    // Back to picture pixels, because the corners below are turned on the picture and not in the
    // mask.
    const float u0 = s.maskU / s.scale, v0 = s.maskV / s.scale;
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (int corner = 0; corner < 4; ++corner) {
        const float u = u0 + ((corner & 1) ? gw : 0);
        const float v = v0 + ((corner & 2) ? gh : 0);
        const float px = ox + u * s.cosT - v * s.sinT;
        const float py = oy + u * s.sinT + v * s.cosT;
        minX = std::min(minX, px);
        maxX = std::max(maxX, px);
        minY = std::min(minY, py);
        maxY = std::max(maxY, py);
    }
    // Converting a float that is out of int range is undefined, so the value is limited first.
    auto clampInt = [](float f) { return int(std::clamp(f, -1e8f, 1e8f)); };
    // The extra pixel on each side leaves room for the smooth sampling, which reaches half a mask
    // pixel past the edge, and for rounding in the turn.
    s.x0 = clampInt(std::floor(minX)) - 1;
    s.y0 = clampInt(std::floor(minY)) - 1;
    s.x1 = clampInt(std::ceil(maxX)) + 1;
    s.y1 = clampInt(std::ceil(maxY)) + 1;
    return s;
}

} // namespace

// ---------------------------------------------------------------------------

double SpiralGeometry::radius(double theta) const { return std::fabs(double(m) / 0.2 * theta); }

// Theta 0 points straight down, as y grows downwards. Both loops lower theta, so the path runs
// from the bottom to the left, the top and the right, which is clockwise on the screen; the radius
// grows because it uses the absolute value of theta.
QPointF SpiralGeometry::point(double theta) const
{
    const double r = radius(theta);
    return QPointF(cx + r * std::sin(theta), cy + r * std::cos(theta));
}

bool SpiralGeometry::inside(QPointF p) const
{
    // Both far edges count as inside, so a point may lie at x = width, one past the last pixel
    // column; the drawing clips whatever falls outside.
    return p.x() >= 0 && p.x() <= width && p.y() >= 0 && p.y() <= height;
}

// The centre is given as fractions of the width and height. rMax adds half the diagonal to the
// distance between the picture's middle and the spiral's centre, which is at least the distance to
// the farthest corner, so the spiral covers the picture before it ends. For 300 x 400 a centred
// spiral ends at 250, and one centred on the top-left corner at 250 + 250 = 500.
SpiralGeometry spiralGeometry(QSize size, int fontSize, int circleDensity, QPointF centre)
{
    SpiralGeometry g;
    g.width = size.width();
    g.height = size.height();
    g.m = float(fontSize) / float(std::max(1, circleDensity));
    g.cx = g.width * double(float(centre.x()));
    g.cy = g.height * double(float(centre.y()));
    const double w = g.width, h = g.height;
    g.rMax = std::sqrt(w * w / 4 + h * h / 4)
             + std::sqrt((w / 2 - g.cx) * (w / 2 - g.cx) + (h / 2 - g.cy) * (h / 2 - g.cy));
    return g;
}

// In tenths of a degree, with the foot of the character towards the centre: theta 0, below the
// centre, gives 1800 (upside down), and theta -pi, above it, gives 3600 (upright). The angle is
// not brought back into one turn, so it keeps growing along the spiral.
int spiralCharAngle(double theta) { return roundHalfEven((kPi - theta) * 1800.0 / kPi); }

MosaicResult renderCircularMosaic(const MosaicInput &input, Random &random,
                                  const ProgressFn &progress)
{
    MosaicResult out;
    mosaic::Run run;
    if (!mosaic::prepareRun(input, run, &out.error))
        return out;

    if (input.stage)
        input.stage(MosaicStage::Spiral);
    const ProjectParameters &p = input.params;
    const int FS = p.value(P::FontSizeBar);
    const int LD = std::max(1, p.value(P::LineDistBar));
    const int C = p.value(P::ChaoticBar);
    const int D = p.value(P::DynamicBar);
    const int FC = p.value(P::FontChangeBar);
    const int CR = p.value(P::CircRadBar);
    const int CK = p.value(P::CircKernBar);
    const bool upright = p.flag(P::CBCircRot);
    const bool dynamicWords = p.flag(P::CBDynWord);
    // Two separate choices: engine decides the size and position of a character, while type
    // decides how its ink is treated (Emboss, Blend or neither).
    const MatchEngine engine = matchEngineFromIndex(p.value(P::MatchBox));
    const EngineType type = p.engine();
    const bool emboss = type == EngineType::Emboss;
    const bool blend = type == EngineType::Blend;
    const bool hq = input.highQuality;
    const int W = run.width;
    const int H = run.height;

    FaceTable faces(p.font, hq);
    const GlyphFace &runFace = faces.measure(0, FS);
    out.faceUsed = runFace.familyUsed();
    const int Mw = std::max(1, runFace.advance(U'M'));
    const int Mh = std::max(1, runFace.lineHeight());

    InkRowTable inkRows;
    if (engine == MatchEngine::Dynamic)
        inkRows = faces.inkRows(FS);

    const SpiralGeometry geo = spiralGeometry(QSize(W, H), FS, CR, input.circleCentre);
    constexpr long long kProgressUnits = 1000;
    constexpr long long kPlacingUnits = 900;
    const long long progressTotal = std::max<long long>(
        1, static_cast<long long>(std::nearbyint(static_cast<double>(W) * H / (double(Mw) * Mw))));
    // Stretches the step between characters: a CK of 0 leaves it as measured and 50 makes it half
    // as long again.
    const double turnFactor = (CK + 100) / 100.0;
    const float dynamicFactor = D / 20.0f + 1.0f;
    const float embossFactor = (5 - D) / 10.0f + 1.0f;

    // The "Dynamic" engine reads what is drawn, so it draws each character at
    // once; the others collect them and draw in bands at the end.
    const bool drawAtOnce = engine == MatchEngine::Dynamic;
    std::vector<SpiralGlyph> glyphs;
    // Hands the list's memory back on every way out of the function. It is declared after glyphs
    // so that it is destroyed first, while the vector still exists.
    struct GiveBack {
        std::vector<SpiralGlyph> &v;
        ~GiveBack() { RecycledVectors<SpiralGlyph>::give(std::move(v)); }
    } giveBack{glyphs};
    // Only an estimate for reserving memory, from the number of Mw x Mw squares in the picture;
    // the list of glyphs grows if the spiral needs more.
    const long long expected = std::min<long long>(progressTotal * 2, kMaxPlacedCharacters);
    out.placed.reserve(int(expected));
    if (!drawAtOnce)
        glyphs = RecycledVectors<SpiralGlyph>::take(size_t(expected));
    auto place = [&](const SpiralGlyph &s) {
        if (drawAtOnce)
            drawSpiralGlyph(run.result, s, 0, H, blend);
        else
            glyphs.push_back(s);
    };

    const mosaic::CellSampler sampleCell(run.sample, Mw, Mh, run.background);
    const int lineCount = int(run.lines.size());
    int lineIndex = 0;
    // Needs at least one line in run.lines; the wrap-around below also divides by their number.
    const std::u32string *line = &run.lines[0];
    int pos = 0;
    int faceEntry = 0;
    int faceSize = FS;
    // The starting radius serves only to measure the first step; after that r follows theta and
    // starts again from near the centre.
    double r = FS / 2.0;
    double theta = 0;
    double prevRatio = 0;
    double curRatio = 0;

    while (geo.rMax > r) {
        // pos counts from 1, and 0 stands for the blank between lines. With the line "ab" the loop
        // gives a, b, a space, and then the first character of the next line; an empty line gives
        // just a space.
        ++pos;
        if (pos > int(line->size())) {
            lineIndex = (lineIndex + 1) % lineCount;
            line = &run.lines[size_t(lineIndex)];
            pos = 0;
        }
        const char32_t ch = pos > 0 ? (*line)[size_t(pos - 1)] : U' ';

        // The width of the character as an angle in radians. Its own size is not known until its
        // cell has been sampled, so the face and size of the character before it are used.
        if (r + geo.m > 0)
            curRatio = faces.measure(faceEntry, faceSize).advance(ch) / (r + geo.m);
        // Characters are placed centre to centre, so a step is half the previous width plus half
        // the current one: 0.1 and 0.2 radians give 0.15. The limit of one radian keeps steps near
        // the centre from leaping round the turn. A step of zero has to be replaced, or theta
        // would stand still and the loop would not end.
        double step = std::min(1.0, (prevRatio + curRatio) / 2);
        if (step <= 0)
            step = 1.0 / (r + geo.m); // characters without width still move along
        theta -= step * turnFactor;
        r = geo.radius(theta);
        const QPointF pt = geo.point(theta);
        // The character is used up even though it is not shown, so the text runs on behind the
        // picture's edges.
        if (!geo.inside(pt))
            continue;

        const int angle = spiralCharAngle(theta);
        int X = roundHalfEven(pt.x());
        int Y = 0;
        const CellSample cell = sampleCell(X, roundHalfEven(pt.y()));
        if (cell.skip) {
            // Gives the character back, so it is tried again at the next point and the text
            // continues without loss after the skipped area. The blank between lines survives this
            // too: pos goes to -1 and returns to 0.
            --pos;
        } else {
            // Darker cells get larger characters: before dynamicFactor, lightness 0 gives 2.0, 170
            // gives 1.0 and 255 gives 0.5.
            const float mult = (2.0f - cell.lightness / 170.0f) * dynamicFactor;
            faceSize = FS;
            if (FC > 0) {
                if (auto face = ChangeFontRandomly(random, FC, dynamicWords, ch))
                    faceEntry = faces.indexOf(*face);
            }
            int size = FS;
            switch (engine) {
            case MatchEngine::Luminance:
                size = roundHalfEven(FS * mult);
                // Moves the character up by as much as it is larger than the normal line height:
                // with Mh 20 and size 30 it goes up 10 pixels, so an upright one grows upwards
                // from its line.
                Y = roundHalfEven(pt.y() + Mh - size);
                break;
            case MatchEngine::Dynamic: {
                // Reads run.result, so the characters before this one must already be painted
                // there.
                const int base = DynamicCharSize(X, roundHalfEven(pt.y()), ch, run.result,
                                                 faces.measure(faceEntry, FS), inkRows, FS, LD);
                size = roundHalfEven(base * dynamicFactor);
                Y = roundHalfEven(pt.y() + Mh - size);
                break;
            }
            case MatchEngine::Fixed:
                size = FS;
                Y = roundHalfEven(pt.y());
                break;
            case MatchEngine::DensityMask: {
                // On the spiral this item scatters the characters instead of
                // reading the mask.
                size = roundHalfEven(FS * mult);
                // Two separate statements fix the order of the random draws, so a given sequence
                // yields the same scatter. With C 10 and size 20, r1 = 4 moves X by 10 - 4 = 6 and
                // r2 = 4 moves Y by 10 - 8 = 2.
                const int r1 = random.below(C / 2);
                const int r2 = random.below(C / 2);
                X = roundHalfEven(pt.x() + C - r1 * size / 20.0);
                Y = roundHalfEven(pt.y() + C - r2 * size / 10.0);
                break;
            }
            }
            Color32 colour = cell.colour;
            // Scales the size chosen above once more by lightness: with mult 2 and embossFactor 1,
            // a Fixed size of 10 becomes 20 and a Luminance size of 20 becomes 40. Y has to be
            // worked out again for the new size, which replaces any vertical scatter.
            if (emboss) {
                size = roundHalfEven(size * mult * embossFactor);
                Y = roundHalfEven(pt.y() + Mh - size);
                colour = 0xFF000000u;
            }
            faceSize = size;
            // A size below 1 draws nothing, but the character is still passed to the log and the
            // spiral moves on.
            if (size >= 1) {
                const GlyphFace &measure = faces.measure(faceEntry, size);
                if (upright) {
                    // Upright characters are drawn in the render font, underline
                    // included; turned ones are drawn from its shapes alone.
                    place(uprightGlyph(measure, ch, X, Y, colour));
                    placeUnderline(measure, X, Y, measure.advance(ch), colour, place);
                } else if (hq) {
                    const GlyphFace &fine = faces.measure(faceEntry, std::min(2 * size, mosaic::kMaxCharSize));
                    place(turnedGlyph(measure, fine, true, ch, 0, measure.advance(ch), angle, X, Y,
                                      colour));
                } else {
                    place(turnedGlyph(measure, measure, false, ch, 0, measure.advance(ch), angle,
                                      X, Y, colour));
                }
            }
            const CharText text(ch);
            // An upright character is logged upright, so that redrawing the
            // log gives the picture that was rendered.
            RecordPlacedChar(out.placed, X, Y, upright ? 0 : angle, Color32ToWinColor(colour),
                             size, faces.name(faceEntry), text.view());
        }
        // Measured after the final size is known, so the next step allows for the space this
        // character really takes.
        if (r > 0)
            prevRatio = faces.measure(faceEntry, faceSize).advance(ch) / r;
        // The characters of a turn grow with its radius, so the work done so
        // far goes with the square of the radius reached; the drawing and
        // blending after the spiral take the last tenth.
        const double reached = std::clamp(r / geo.rMax, 0.0, 1.0);
        // Half of the end radius reports a quarter of the placing work, 225 of 1000 units. A stop
        // leaves the loop without returning, so the characters placed so far are still drawn and
        // blended.
        if (!keepGoing(progress, std::llround(reached * reached * kPlacingUnits), kProgressUnits)) {
            out.cancelled = true;
            break;
        }
    }

    if (input.stage)
        input.stage(MosaicStage::Blending);
    if (!drawAtOnce) {
        QImage &image = run.result;
        // Each band goes through the whole list in placing order, so where characters overlap the
        // later one lies on top whatever the number of bands.
        forRowBands(H, input.threads, [&](int y0, int y1) {
            for (const SpiralGlyph &s : glyphs) {
                if (s.y1 > y0 && s.y0 < y1)
                    drawSpiralGlyph(image, s, y0, y1, blend);
            }
        });
    }
    // The answer is ignored here and below: once the spiral is complete, a request to stop no
    // longer marks the result as cancelled.
    if (!out.cancelled)
        keepGoing(progress, kPlacingUnits + (kProgressUnits - kPlacingUnits) / 2, kProgressUnits);
    // Also needed after a stop, because the characters already drawn have lowered the opacity of
    // their pixels.
    if (blend)
        mosaic::finishBlend(run.result, nullptr, run.sample, input.blendPass, input.threads);
    if (!out.cancelled)
        keepGoing(progress, kProgressUnits, kProgressUnits);
    out.image = std::move(run.result);
    return out;
}

QImage circlePreview(QSize pictureSize, const ProjectParameters &params, QPointF centre,
                     bool highQuality, Random &random)
{
    QImage image = allocateImage(pictureSize, QImage::Format_ARGB32, nullptr, PictureKind::Result);
    if (image.isNull())
        return QImage();
    image.fill(0xFFFFFFFFu);

    const int FS = params.value(P::FontSizeBar);
    // A FontSizeBar of 20 with a SizeBar of 40 gives 20 / 4.0 = 5. The minimum of 1 keeps the
    // spiral's pitch above zero; at zero the radius would not grow and the loop would not end.
    const int d = std::max(1, roundHalfEven(FS / (params.value(P::SizeBar) / 10.0)));
    const int CK = params.value(P::CircKernBar);
    const bool upright = params.flag(P::CBCircRot);
    const bool randomChars = params.flag(P::CBRandChar);

    // Upright text is drawn in the font's normal style; turned text takes the
    // project font's bold and italic flags.
    ProjectFont normal = params.font;
    normal.bold = false;
    normal.italic = false;
    FaceTable plainFaces(normal, false);
    FaceTable styledFaces(params.font, false);
    const GlyphFace &uprightFace = plainFaces.measure(0, d);
    const GlyphFace &turnFace = styledFaces.measure(0, d);
    const GlyphFace &turnFine = styledFaces.measure(0, std::min(2 * d, mosaic::kMaxCharSize));
    // The steps must be measured with the face that is drawn, or the spacing would not fit the
    // characters.
    const GlyphFace &widthFace = upright ? uprightFace : turnFace;

    const SpiralGeometry geo = spiralGeometry(pictureSize, d, params.value(P::CircRadBar), centre);
    const double turnFactor = (CK + 100) / 100.0;
    double r = d / 2.0;
    double theta = 0;
    const Color32 ink = 0xFF000000u;
    while (geo.rMax > r) {
        char32_t chars[2] = {U'.', U' '};
        int length = 2;
        if (randomChars) {
            chars[0] = char32_t(33 + random.below(93));
            length = 1;
        }
        int width = 0;
        for (int i = 0; i < length; ++i)
            width += widthFace.advance(chars[i]);
        // The dot and its space move as one unit, so the step is their full joint width rather
        // than the average of two neighbours.
        double step = std::min(width / (r + geo.m), 1.0);
        if (step <= 0)
            step = 1.0 / (r + geo.m);
        theta -= step * turnFactor;
        r = geo.radius(theta);
        const QPointF pt = geo.point(theta);
        const int px = roundHalfEven(pt.x());
        const int py = roundHalfEven(pt.y());
        if (!geo.inside(QPointF(px, py)))
            continue;
        if (upright) {
            int x = px;
            for (int i = 0; i < length; ++i) {
                drawSpiralGlyph(image, uprightGlyph(uprightFace, chars[i], x, py, ink), 0,
                                image.height(), false);
                x += uprightFace.advance(chars[i]);
            }
        } else {
            const int angle = spiralCharAngle(theta);
            // Both characters get the same cell width and differ only in pen, so they turn about
            // one common centre and stay in line.
            float pen = 0;
            for (int i = 0; i < length; ++i) {
                const SpiralGlyph s =
                    highQuality ? turnedGlyph(turnFace, turnFine, true, chars[i], pen, width,
                                              angle, px, py, ink)
                                : turnedGlyph(turnFace, turnFace, false, chars[i], pen, width,
                                              angle, px, py, ink);
                drawSpiralGlyph(image, s, 0, image.height(), false);
                pen += turnFace.advance(chars[i]);
            }
        }
    }
    return image;
}

} // namespace gm
