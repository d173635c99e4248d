/*
 * Turns a picture into rows of coloured terminal characters and writes them as UTF-8 with escape
 * sequences. cellSamples scales the picture to a small block of samples per cell, fitCells chooses
 * a character and its colours for each block through CellFitter, and encodeCells makes the text.
 * The symbol set decides the block's size through cellSampleSize, so the scaling and the fit must
 * be given the same set. Block symbols are chosen by least squares against precomputed masks,
 * ASCII and braille by tone. Error diffusion goes cell after cell; the other modes can share the
 * rows among threads.
 */
#include "term/TerminalCells.h"

#include "base/StartThread.h"
#include "render/toolkit/Resample.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>

namespace gm::term {

namespace {

constexpr int kSamples = kSampleWidth * kSampleHeight;

// The printable ASCII characters with the ink of each quarter of their cell
// (top left, top right, bottom left, bottom right), measured in a common
// monospace face on a cell of 1 : 2: a cell takes the character whose ink
// falls where its picture is light, not only the one of its mean.
struct Glyph {
    char32_t character;
    std::array<float, 4> ink;
};
// The order matters in a tie: CellFitter::ascii keeps the first of equally good entries, and the
// space stands first. m_glyphInk is built in the same order and shares its index.
constexpr Glyph kGlyphs[] = {
    {U' ', {0.000f, 0.000f, 0.000f, 0.000f}},
    {U'!', {0.129f, 0.082f, 0.080f, 0.049f}},
    {U'"', {0.131f, 0.132f, 0.000f, 0.000f}},
    {U'#', {0.237f, 0.259f, 0.268f, 0.200f}},
    {U'$', {0.248f, 0.134f, 0.172f, 0.291f}},
    {U'%', {0.285f, 0.081f, 0.098f, 0.262f}},
    {U'&', {0.252f, 0.065f, 0.237f, 0.314f}},
    {U'\'', {0.085f, 0.047f, 0.000f, 0.000f}},
    {U'(', {0.122f, 0.081f, 0.164f, 0.081f}},
    {U')', {0.121f, 0.083f, 0.128f, 0.119f}},
    {U'*', {0.202f, 0.153f, 0.019f, 0.008f}},
    {U'+', {0.097f, 0.066f, 0.161f, 0.124f}},
    {U',', {0.000f, 0.000f, 0.127f, 0.049f}},
    {U'-', {0.000f, 0.000f, 0.063f, 0.053f}},
    {U'.', {0.000f, 0.000f, 0.063f, 0.042f}},
    {U'/', {0.017f, 0.181f, 0.229f, 0.010f}},
    {U'0', {0.267f, 0.243f, 0.221f, 0.207f}},
    {U'1', {0.141f, 0.150f, 0.126f, 0.209f}},
    {U'2', {0.116f, 0.226f, 0.228f, 0.140f}},
    {U'3', {0.163f, 0.242f, 0.121f, 0.215f}},
    {U'4', {0.121f, 0.238f, 0.165f, 0.257f}},
    {U'5', {0.277f, 0.176f, 0.122f, 0.206f}},
    {U'6', {0.284f, 0.187f, 0.219f, 0.209f}},
    {U'7', {0.117f, 0.258f, 0.142f, 0.055f}},
    {U'8', {0.268f, 0.248f, 0.227f, 0.218f}},
    {U'9', {0.249f, 0.241f, 0.164f, 0.225f}},
    {U':', {0.062f, 0.042f, 0.063f, 0.042f}},
    {U';', {0.062f, 0.042f, 0.127f, 0.049f}},
    {U'<', {0.091f, 0.122f, 0.137f, 0.121f}},
    {U'=', {0.128f, 0.117f, 0.129f, 0.118f}},
    {U'>', {0.133f, 0.080f, 0.132f, 0.126f}},
    {U'?', {0.103f, 0.229f, 0.111f, 0.039f}},
    {U'@', {0.218f, 0.266f, 0.347f, 0.273f}},
    {U'A', {0.187f, 0.175f, 0.248f, 0.238f}},
    {U'B', {0.333f, 0.262f, 0.255f, 0.232f}},
    {U'C', {0.224f, 0.102f, 0.207f, 0.102f}},
    {U'D', {0.280f, 0.218f, 0.262f, 0.200f}},
    {U'E', {0.322f, 0.198f, 0.248f, 0.107f}},
    {U'F', {0.306f, 0.204f, 0.194f, 0.000f}},
    {U'G', {0.232f, 0.152f, 0.213f, 0.243f}},
    {U'H', {0.281f, 0.269f, 0.194f, 0.193f}},
    {U'I', {0.204f, 0.152f, 0.193f, 0.146f}},
    {U'J', {0.062f, 0.237f, 0.130f, 0.187f}},
    {U'K', {0.319f, 0.159f, 0.220f, 0.208f}},
    {U'L', {0.211f, 0.000f, 0.245f, 0.116f}},
    {U'M', {0.337f, 0.336f, 0.210f, 0.198f}},
    {U'N', {0.351f, 0.212f, 0.201f, 0.313f}},
    {U'O', {0.239f, 0.228f, 0.222f, 0.210f}},
    {U'P', {0.285f, 0.279f, 0.226f, 0.035f}},
    {U'Q', {0.239f, 0.228f, 0.221f, 0.281f}},
    {U'R', {0.318f, 0.252f, 0.220f, 0.196f}},
    {U'S', {0.277f, 0.126f, 0.123f, 0.235f}},
    {U'T', {0.238f, 0.190f, 0.118f, 0.075f}},
    {U'U', {0.211f, 0.210f, 0.220f, 0.209f}},
    {U'V', {0.204f, 0.204f, 0.166f, 0.154f}},
    {U'W', {0.267f, 0.249f, 0.269f, 0.269f}},
    {U'X', {0.202f, 0.192f, 0.200f, 0.191f}},
    {U'Y', {0.212f, 0.203f, 0.121f, 0.074f}},
    {U'Z', {0.122f, 0.277f, 0.252f, 0.130f}},
    {U'[', {0.199f, 0.055f, 0.245f, 0.056f}},
    {U'\\', {0.198f, 0.000f, 0.048f, 0.191f}},
    {U']', {0.108f, 0.146f, 0.121f, 0.180f}},
    {U'^', {0.151f, 0.140f, 0.000f, 0.000f}},
    {U'_', {0.000f, 0.000f, 0.069f, 0.062f}},
    {U'`', {0.079f, 0.013f, 0.000f, 0.000f}},
    {U'a', {0.097f, 0.134f, 0.258f, 0.272f}},
    {U'b', {0.270f, 0.140f, 0.239f, 0.206f}},
    {U'c', {0.127f, 0.093f, 0.195f, 0.093f}},
    {U'd', {0.149f, 0.261f, 0.215f, 0.230f}},
    {U'e', {0.137f, 0.133f, 0.269f, 0.189f}},
    {U'f', {0.201f, 0.200f, 0.139f, 0.036f}},
    {U'g', {0.149f, 0.164f, 0.300f, 0.346f}},
    {U'h', {0.263f, 0.139f, 0.176f, 0.176f}},
    {U'i', {0.145f, 0.080f, 0.164f, 0.154f}},
    {U'j', {0.099f, 0.133f, 0.156f, 0.194f}},
    {U'k', {0.237f, 0.113f, 0.230f, 0.187f}},
    {U'l', {0.265f, 0.000f, 0.145f, 0.092f}},
    {U'm', {0.219f, 0.171f, 0.257f, 0.222f}},
    {U'n', {0.167f, 0.139f, 0.176f, 0.176f}},
    {U'o', {0.145f, 0.135f, 0.213f, 0.203f}},
    {U'p', {0.175f, 0.138f, 0.353f, 0.205f}},
    {U'q', {0.146f, 0.168f, 0.214f, 0.345f}},
    {U'r', {0.136f, 0.121f, 0.177f, 0.000f}},
    {U's', {0.142f, 0.073f, 0.168f, 0.206f}},
    {U't', {0.247f, 0.076f, 0.158f, 0.082f}},
    {U'u', {0.112f, 0.112f, 0.210f, 0.224f}},
    {U'v', {0.115f, 0.115f, 0.174f, 0.161f}},
    {U'w', {0.126f, 0.117f, 0.266f, 0.258f}},
    {U'x', {0.123f, 0.121f, 0.186f, 0.169f}},
    {U'y', {0.116f, 0.116f, 0.303f, 0.170f}},
    {U'z', {0.083f, 0.165f, 0.217f, 0.112f}},
    {U'{', {0.109f, 0.143f, 0.214f, 0.148f}},
    {U'|', {0.124f, 0.070f, 0.181f, 0.102f}},
    {U'}', {0.191f, 0.058f, 0.207f, 0.152f}},
    {U'~', {0.052f, 0.012f, 0.074f, 0.104f}},
};

struct Rect {
    float x0, y0, x1, y1; // in the cell, 0..1
};

// A symbol as the share of each sample it covers.
struct Mask {
    char32_t character = U' ';
    char32_t complement = 0; // the symbol that covers the rest, 0 when there is none
    std::array<float, kSamples> w{};
    // Sums over the samples for the least-squares fit, with v = 1 - w: sww of w * w, swv of w * v,
    // svv of v * v. det is the determinant of that 2 x 2 system, and sw / kSamples is the share of
    // the cell the symbol covers.
    float sww = 0, swv = 0, svv = 0, det = 0, sw = 0;
};

// The rectangles must not overlap, since their areas are added up. An empty one (0, 0, 0, 0) adds
// nothing, so callers can pass it for a part that is not there.
Mask makeMask(char32_t character, char32_t complement, std::initializer_list<Rect> rects)
{
    Mask m;
    m.character = character;
    m.complement = complement;
    for (int y = 0; y < kSampleHeight; ++y)
        for (int x = 0; x < kSampleWidth; ++x) {
            const float sx0 = float(x) / kSampleWidth, sx1 = float(x + 1) / kSampleWidth;
            const float sy0 = float(y) / kSampleHeight, sy1 = float(y + 1) / kSampleHeight;
            float area = 0;
            for (const Rect &r : rects) {
                const float w = std::min(sx1, r.x1) - std::max(sx0, r.x0);
                const float h = std::min(sy1, r.y1) - std::max(sy0, r.y0);
                if (w > 0 && h > 0)
                    area += w * h;
            }
            // Area times the number of samples is the covered share of one sample: a sample half
            // under a rectangle gets 0.5. The min takes off rounding just above 1, which would
            // make 1 - w negative.
            m.w[size_t(y * kSampleWidth + x)] = std::min(1.0f, area * kSampleWidth * kSampleHeight);
        }
    for (const float w : m.w) {
        m.sww += w * w;
        m.swv += w * (1 - w);
        m.svv += (1 - w) * (1 - w);
        m.sw += w;
    }
    // Zero when w is the same in all samples, as for an empty or a full symbol. blocks() divides
    // by it, so such a symbol must not become a mask.
    m.det = m.sww * m.svv - m.swv * m.swv;
    return m;
}

// Bit 1 is the top left quarter, 2 the top right, 4 the bottom left, 8 the bottom right: p = 3
// gives the upper half U+2580, and p ^ 15 = 12 its complement, the lower half U+2584.
char32_t quadrantCharacter(int p)
{
    static constexpr char32_t chars[16] = {U' ',     U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C',
                                           U'\u259E', U'\u259B', U'\u2597', U'\u259A', U'\u2590', U'\u259C',
                                           U'\u2584', U'\u2599', U'\u259F', U'\u2588'};
    return chars[p & 15];
}

// Bits run left to right and then down over a grid of 2 x 3, so 21 (1 + 4 + 16) is the left column
// and 42 the right one. Those two, the empty and the full cell have characters outside the sextant
// range.
char32_t sextantCharacter(int p)
{
    if (p == 0)
        return U' ';
    if (p == 63)
        return U'\u2588';
    if (p == 21)
        return U'\u258C';
    if (p == 42)
        return U'\u2590';
    // The range leaves out 21 and 42, so the codes after them move down: p = 22 gives 0x1FB00 + 21
    // - 1 = U+1FB14 and p = 62 gives 0x1FB00 + 61 - 2 = U+1FB3B.
    return char32_t(0x1FB00 + (p - 1) - (p > 21 ? 1 : 0) - (p > 42 ? 1 : 0));
}

// The masks of a set: one of each symbol and its complement (the fit
// finds the same pair either way round), the plain cell not among them.
std::vector<Mask> masksFor(unsigned symbols)
{
    std::vector<Mask> masks;
    // Holds both characters of each pair added, which lets overlapping sets be joined: the left
    // half from the blocks is not added again by the quadrants (p = 5) or the sextants (p = 21).
    std::vector<char32_t> seen;
    const auto add = [&](char32_t c, char32_t complement, std::initializer_list<Rect> rects) {
        if (std::find(seen.begin(), seen.end(), c) != seen.end()
            || (complement && std::find(seen.begin(), seen.end(), complement) != seen.end()))
            return;
        seen.push_back(c);
        if (complement)
            seen.push_back(complement);
        masks.push_back(makeMask(c, complement, rects));
    };
    if (symbols & (SymbolHalf | SymbolBlocks))
        add(U'\u2580', U'\u2584', {{0, 0, 1, 0.5f}});
    if (symbols & SymbolBlocks) {
        add(U'\u258C', U'\u2590', {{0, 0, 0.5f, 1}});
        // Eighths from the bottom (U+2581 upwards) and from the left (U+258F downwards): k = 3
        // covers the lowest 3/8 or the leftmost 3/8. Only k = 7 has a complement, the thin bar on
        // the opposite edge. k = 4 is the half added above.
        for (int k = 1; k < 8; ++k) {
            const float f = k / 8.0f;
            if (k != 4) {
                add(char32_t(0x2580 + k), k == 7 ? U'\u2594' : 0, {{0, 1 - f, 1, 1}});
                add(char32_t(0x2590 - k), k == 7 ? U'\u2595' : 0, {{0, 0, f, 1}});
            }
        }
    }
    if (symbols & SymbolQuadrants) {
        for (int p = 1; p < 15; ++p) {
            std::vector<Rect> rects;
            add(quadrantCharacter(p), quadrantCharacter(p ^ 15),
                {p & 1 ? Rect{0, 0, 0.5f, 0.5f} : Rect{0, 0, 0, 0}, p & 2 ? Rect{0.5f, 0, 1, 0.5f} : Rect{0, 0, 0, 0},
                 p & 4 ? Rect{0, 0.5f, 0.5f, 1} : Rect{0, 0, 0, 0}, p & 8 ? Rect{0.5f, 0.5f, 1, 1} : Rect{0, 0, 0, 0}});
        }
    }
    if (symbols & SymbolSextants) {
        for (int p = 1; p < 63; ++p) {
            const auto part = [p](int bit, float x0, float y0) {
                return p & (1 << bit) ? Rect{x0, y0, x0 + 0.5f, y0 + 1 / 3.0f} : Rect{0, 0, 0, 0};
            };
            add(sextantCharacter(p), sextantCharacter(p ^ 63),
                {part(0, 0, 0), part(1, 0.5f, 0), part(2, 0, 1 / 3.0f), part(3, 0.5f, 1 / 3.0f), part(4, 0, 2 / 3.0f),
                 part(5, 0.5f, 2 / 3.0f)});
        }
    }
    return masks;
}

struct Colour {
    float r = 0, g = 0, b = 0;
};

inline float dot(Colour a, Colour b)
{
    return a.r * b.r + a.g * b.g + a.b * b.b;
}

// Colours are compared as lightness and two colour differences, so that a
// colour is not traded for a grey of about the same distance: |T a|^2
// with T the rows below, as the matrix T'T.
struct Metric {
    float m[3][3];
    Metric()
    {
        // Weighs the two colour differences against lightness. A grey has no differences: for (10,
        // 10, 10) the three rows give 10, 0 and 0, so its product with itself is 100.
        constexpr float c = 0.3f;
        const float t[3][3] = {{0.299f, 0.587f, 0.114f},
                               {-0.299f * c, -0.587f * c, 0.886f * c},
                               {0.701f * c, -0.587f * c, -0.114f * c}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m[i][j] = t[0][i] * t[0][j] + t[1][i] * t[1][j] + t[2][i] * t[2][j];
    }
    // A product of two colours, not a distance: blocks() multiplies its squared errors out into
    // such products, and kMetric(a, a) is the squared length of a.
    float operator()(Colour a, Colour b) const
    {
        return a.r * (m[0][0] * b.r + m[0][1] * b.g + m[0][2] * b.b) + a.g * (m[1][0] * b.r + m[1][1] * b.g + m[1][2] * b.b)
               + a.b * (m[2][0] * b.r + m[2][1] * b.g + m[2][2] * b.b);
    }
};
// A local static is built once, even when several fitting threads ask for it first at the same
// time.
const Metric &metric() { static const Metric m; return m; }

#define kMetric metric()

inline Colour clamped(Colour c)
{
    return {std::clamp(c.r, 0.0f, 255.0f), std::clamp(c.g, 0.0f, 255.0f), std::clamp(c.b, 0.0f, 255.0f)};
}

// qRgb sets the alpha to 255, so a colour made here is never taken for 0, the mark of the
// terminal's own colour.
inline QRgb toRgb(Colour c)
{
    const Colour k = clamped(c);
    return qRgb(int(k.r + 0.5f), int(k.g + 0.5f), int(k.b + 0.5f));
}

inline Colour fromRgb(QRgb c)
{
    return {float(qRed(c)), float(qGreen(c)), float(qBlue(c))};
}

// The 16 basic colours mixed by the three shades, for 16-colour cells.
struct ShadeMix {
    Colour mix;
    float penalty; // the pattern's own contrast
    uint8_t fg, bg, shade;
};

std::vector<ShadeMix> shadeMixes()
{
    std::vector<ShadeMix> mixes;
    for (int shade = 1; shade <= 3; ++shade) {
        const float k = shade / 4.0f;
        for (int f = 0; f < 16; ++f)
            for (int b = 0; b < 16; ++b) {
                if (f == b)
                    continue;
                const Colour F = fromRgb(basicColour(f)), B = fromRgb(basicColour(b));
                const Colour M{k * F.r + (1 - k) * B.r, k * F.g + (1 - k) * B.g, k * F.b + (1 - k) * B.b};
                const Colour D{F.r - B.r, F.g - B.g, F.b - B.b};
                // k * (1 - k) * |D|^2 is the variance of the pattern about its mean. Pure white on
                // black at k = 1/2 costs 0.25 * 255 * 255, about 16256 per sample, so strong
                // contrasts lose to quieter pairs of about the same mix.
                mixes.push_back({M, k * (1 - k) * kMetric(D, D), uint8_t(f), uint8_t(b), uint8_t(shade)});
            }
    }
    return mixes;
}

constexpr int kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

inline float lightnessOf(Colour c)
{
    return (0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b) / 255.0f;
}

// Brightest colour of the same hue: the ink of a character whose coverage
// gives the darkness.
inline Colour brightened(Colour c)
{
    const float top = std::max({c.r, c.g, c.b});
    // Black has no hue to scale and would divide by zero, so it gets white ink. (100, 50, 25) has
    // top 100 and becomes (255, 127.5, 63.75).
    if (top < 1)
        return {255, 255, 255};
    const float s = 255.0f / top;
    return {c.r * s, c.g * s, c.b * s};
}

// Finds the character and the colours of one cell. The constructor prepares the tables,
// setToneRange may follow, and from then on fit() only reads, so several threads can share one
// fitter. The samples and the style are held by reference and must outlive it.
class CellFitter
{
public:
    CellFitter(const QImage &samples, QSize grid, const CellStyle &style)
        : m_samples(samples), m_grid(grid), m_style(style), m_background(fromRgb(style.background))
    {
        if (style.symbols & ~(SymbolAscii | SymbolBraille))
            m_masks = masksFor(style.symbols);
        m_sampleSize = cellSampleSize(style.symbols);
        if (style.colours == ColourMode::Sixteen) {
            m_mixes = shadeMixes();
            m_sixteen = true;
            for (int i = 0; i < 16; ++i) {
                const Colour p = fromRgb(basicColour(i));
                m_palette[size_t(i)] = p;
                const Colour unitR{1, 0, 0}, unitG{0, 1, 0}, unitB{0, 0, 1};
                // The metric's matrix times the colour: dot(m_paletteM[i], x) equals
                // kMetric(m_palette[i], x) with three multiplications instead of twelve.
                m_paletteM[size_t(i)] = {kMetric(unitR, p), kMetric(unitG, p), kMetric(unitB, p)};
            }
            for (int i = 0; i < 16; ++i)
                for (int j = 0; j < 16; ++j)
                    m_pp[size_t(i)][size_t(j)] = kMetric(m_palette[size_t(i)], m_palette[size_t(j)]);
        }
        // A ramp of one's own: its characters evenly spread over the tones.
        m_ramp = style.chars;
        // With 10 characters tone 0 takes index 0, tone 128 takes 128 * 10 / 256 = 5 and tone 255
        // takes 9. An empty ramp ends the loop at once, and ascii() then uses the built-in glyphs.
        for (int t = 0; t < 256 && !m_ramp.empty(); ++t)
            m_toneIndex[size_t(t)] = uint16_t(std::min<size_t>(m_ramp.size() - 1, size_t(t) * m_ramp.size() / 256));
        // The built-in characters: each quarter's ink as a share of the most
        // any character has on average.
        float most = 0;
        for (const Glyph &g : kGlyphs)
            most = std::max(most, (g.ink[0] + g.ink[1] + g.ink[2] + g.ink[3]) / 4);
        // '@' sets the scale with a mean of 1.104 / 4 = 0.276. A dense quarter can pass 1: its
        // bottom left, 0.347, becomes about 1.26.
        for (const Glyph &g : kGlyphs)
            m_glyphInk.push_back({g.ink[0] / most, g.ink[1] / most, g.ink[2] / most, g.ink[3] / most});
    }

    // The picture's own range of tones is spread over the whole ramp.
    // A picture of about one tone keeps its tone; a picture without black or
    // white is not made to look otherwise.
    void setToneRange(float low, float high)
    {
        if (high - low < 0.3f)
            return;
        // Tones from 0.2 to 0.7 get a scale of 2, so that 0.45 becomes 0.5; tone() clamps what
        // lies outside.
        m_low = low;
        m_scale = 1.0f / (high - low);
    }

    // The cell at (cx, cy) with `shift` added to its colours (dithering);
    // *shown is the mean colour the cell shows, for error diffusion.
    Cell fit(int cx, int cy, Colour shift, Colour *shown) const
    {
        std::array<Colour, kSamples> c;
        int transparent = 0;
        Colour sum;
        const int sw = m_sampleSize.width(), sh = m_sampleSize.height(), n = sw * sh;
        for (int y = 0; y < sh; ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(m_samples.constScanLine(cy * sh + y)) + cx * sw;
            for (int x = 0; x < sw; ++x) {
                const QRgb p = row[x];
                const float a = qAlpha(p) / 255.0f;
                if (qAlpha(p) < 128)
                    ++transparent;
                Colour &s = c[size_t(y * sw + x)];
                // Laid over the background by its opacity, then shifted: alpha 128 keeps 128 / 255
                // = 0.502 of the pixel. The shift can take the result out of 0..255; it is clamped
                // later, when a colour or tone is made of it.
                s.r = a * qRed(p) + (1 - a) * m_background.r + shift.r;
                s.g = a * qGreen(p) + (1 - a) * m_background.g + shift.g;
                s.b = a * qBlue(p) + (1 - a) * m_background.b + shift.b;
                sum.r += s.r;
                sum.g += s.g;
                sum.b += s.b;
            }
        }
        Cell cell;
        // More than half of the samples under alpha 128 make a see-through cell: of 8 samples 5
        // are enough and 4 are not. No character is fitted then.
        if (transparent * 2 > n) {
            if (m_style.paintBackground)
                cell.bg = shownColour(m_style.colours, m_style.background);
            *shown = m_background;
            return cell;
        }
        const Colour mean{sum.r / n, sum.g / n, sum.b / n};
        if (m_style.symbols & SymbolAscii)
            return ascii(c, mean, shown);
        if (m_style.symbols & SymbolBraille)
            return braille(c, shown);
        return blocks(c, sum, mean, cx, cy, shown);
    }

private:
    QRgb shown(Colour c) const { return shownColour(m_style.colours, toRgb(c)); }

    // Maps a lightness to 0..255 for the choice of characters: with the default range 0.25 gives
    // the root 0.5 and so 128. invert turns the lightness round before the root, so that 0.25
    // gives sqrt(0.75) and 221.
    int tone(float lightness) const
    {
        const float l = std::clamp((lightness - m_low) * m_scale, 0.0f, 1.0f);
        // Characters hold little ink: the mid tones take more of it (the
        // square root), so that the picture does not sink into the dark.
        const float t = std::sqrt(m_style.invert ? 1 - l : l);
        return std::clamp(int(t * 255 + 0.5f), 0, 255);
    }

    // A ramp uses just the cell's mean; the built-in glyphs are compared quarter by quarter, and
    // the smallest sum of squared differences wins. c[0] to c[3] stand in the order of Glyph::ink
    // because cellSampleSize gives ASCII 2 x 2 samples, row by row.
    Cell ascii(const std::array<Colour, kSamples> &c, Colour mean, Colour *shownMean) const
    {
        Cell cell;
        if (!m_ramp.empty()) {
            cell.character = m_ramp[m_toneIndex[size_t(tone(lightnessOf(mean)))]];
        } else {
            // The 2 x 2 samples are the cell's quarters.
            std::array<float, 4> want;
            for (size_t q = 0; q < 4; ++q)
                want[q] = tone(lightnessOf(c[q])) / 255.0f;
            float best = 1e30f;
            for (size_t i = 0; i < m_glyphInk.size(); ++i) {
                const auto &ink = m_glyphInk[i];
                float e = 0;
                for (size_t q = 0; q < 4; ++q)
                    e += (ink[q] - want[q]) * (ink[q] - want[q]);
                if (e < best) {
                    best = e;
                    cell.character = kGlyphs[i].character;
                }
            }
        }
        // A character covers only part of its cell, so its ink is raised to full brightness and
        // the coverage carries the tone; inverted art keeps the mean itself. A space needs no ink
        // colour.
        if (m_style.colours != ColourMode::None && cell.character != U' ')
            cell.fg = shown(m_style.invert ? mean : brightened(mean));
        if (m_style.paintBackground)
            cell.bg = shown(m_background);
        *shownMean = mean;
        return cell;
    }

    Cell braille(const std::array<Colour, kSamples> &c, Colour *shownMean) const
    {
        // Dots 1-2-3-7 run down the left column, 4-5-6-8 down the right.
        static constexpr int bit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
        // Each dot has a threshold of its own from 0.5 / 8 to 7.5 / 8, so a flat cell lights about
        // tone * 8 dots. At tone 128 the four thresholds up to 3.5 / 8 are passed: bits 0x01,
        // 0x10, 0x04 and 0x80, which make U+2895.
        static constexpr float threshold[4][2] = {{0.5f / 8, 4.5f / 8}, {6.5f / 8, 2.5f / 8},
                                                  {1.5f / 8, 5.5f / 8}, {7.5f / 8, 3.5f / 8}};
        int pattern = 0;
        Colour ink;
        int on = 0;
        for (int dy = 0; dy < 4; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                const Colour m = c[size_t(dy * 2 + dx)];
                if (tone(lightnessOf(m)) / 255.0f > threshold[dy][dx]) {
                    pattern |= bit[dy][dx];
                    ink.r += m.r;
                    ink.g += m.g;
                    ink.b += m.b;
                    ++on;
                }
            }
        Cell cell;
        cell.character = pattern ? char32_t(0x2800 + pattern) : U' ';
        if (on && m_style.colours != ColourMode::None) {
            const Colour m{ink.r / on, ink.g / on, ink.b / on};
            cell.fg = shown(m_style.invert ? m : brightened(m));
        }
        if (m_style.paintBackground)
            cell.bg = shown(m_background);
        *shownMean = m_background;
        return cell;
    }

    // Tries a plain cell, each mask with its best two colours and, with 16 colours, the shades,
    // and keeps the least squared error. For colours F and B that is the sum of |w F + (1 - w) B -
    // s|^2 over the samples s, multiplied out so that one more pair of colours costs a few
    // products and not another pass over the samples.
    Cell blocks(const std::array<Colour, kSamples> &c, Colour sum, Colour mean, int cx, int cy, Colour *shownMean) const
    {
        const bool palette = m_style.colours == ColourMode::Sixteen || m_style.colours == ColourMode::Palette256;
        float q = 0;
        for (const Colour &s : c)
            q += kMetric(s, s);
        // A plain cell: the mean (or the palette colour nearest it).
        Colour bestF, bestB = palette ? fromRgb(shown(mean)) : mean;
        float best = q - 2 * kMetric(bestB, sum) + kSamples * kMetric(bestB, bestB);
        if (m_sixteen)
            for (int i = 0; i < 16; ++i) {
                const float e = q - 2 * dot(m_paletteM[size_t(i)], sum) + kSamples * m_pp[size_t(i)][size_t(i)];
                if (e < best) {
                    best = e;
                    bestB = m_palette[size_t(i)];
                }
            }
        const Mask *bestMask = nullptr;
        char32_t bestShade = 0;
        // Added to each mask and shade, 0.5 per sample. On a flat cell a mask whose two colours
        // are equal fits just as well, and without this rounding could let it win.
        const float simpler = 0.5f * kSamples; // a plain cell wins a tie
        for (const Mask &m : m_masks) {
            Colour sw;
            for (int i = 0; i < kSamples; ++i) {
                const float w = m.w[size_t(i)];
                sw.r += w * c[size_t(i)].r;
                sw.g += w * c[size_t(i)].g;
                sw.b += w * c[size_t(i)].b;
            }
            const Colour sv{sum.r - sw.r, sum.g - sw.g, sum.b - sw.b};
            if (m_sixteen) {
                // Every pair of the 16 colours: the best pair, not the
                // nearest colour to each of the best free pair.
                std::array<float, 16> fw, fv;
                for (int i = 0; i < 16; ++i) {
                    fw[size_t(i)] = dot(m_paletteM[size_t(i)], sw);
                    fv[size_t(i)] = dot(m_paletteM[size_t(i)], sv);
                }
                for (int f = 0; f < 16; ++f)
                    for (int b = 0; b < 16; ++b) {
                        if (f == b)
                            continue;
                        const float e = q - 2 * (fw[size_t(f)] + fv[size_t(b)]) + m_pp[size_t(f)][size_t(f)] * m.sww
                                        + 2 * m_pp[size_t(f)][size_t(b)] * m.swv + m_pp[size_t(b)][size_t(b)] * m.svv
                                        + simpler;
                        if (e < best) {
                            best = e;
                            bestMask = &m;
                            bestF = m_palette[size_t(f)];
                            bestB = m_palette[size_t(b)];
                        }
                    }
                continue;
            }
            // Solves the two normal equations for F and B. A mask that takes or leaves whole
            // samples has swv = 0, and F is then sw / sww, the mean of the covered samples.
            const float inv = 1.0f / m.det;
            Colour F{(m.svv * sw.r - m.swv * sv.r) * inv, (m.svv * sw.g - m.swv * sv.g) * inv,
                     (m.svv * sw.b - m.swv * sv.b) * inv};
            Colour B{(m.sww * sv.r - m.swv * sw.r) * inv, (m.sww * sv.g - m.swv * sw.g) * inv,
                     (m.sww * sv.b - m.swv * sw.b) * inv};
            // Done before the error is measured, so that masks are compared by colours that can be
            // shown. Partly covered samples can push the free solution past 0..255.
            F = palette ? fromRgb(shown(F)) : clamped(F);
            B = palette ? fromRgb(shown(B)) : clamped(B);
            const float e = q - 2 * (kMetric(F, sw) + kMetric(B, sv)) + kMetric(F, F) * m.sww + 2 * kMetric(F, B) * m.swv
                            + kMetric(B, B) * m.svv + simpler;
            if (e < best) {
                best = e;
                bestMask = &m;
                bestF = F;
                bestB = B;
            }
        }
        // 16 colours: the shades mix two of them.
        for (const ShadeMix &mix : m_mixes) {
            // The pattern counts as one flat colour plus its penalty in every sample. The mixes
            // exist with 16 colours only, and this loop runs after the masks, so a shade that wins
            // here stands.
            const float e = q - 2 * kMetric(mix.mix, sum) + kSamples * (kMetric(mix.mix, mix.mix) + mix.penalty) + simpler;
            if (e < best) {
                best = e;
                bestMask = nullptr;
                bestShade = char32_t(0x2590 + mix.shade);
                bestF = fromRgb(basicColour(mix.fg));
                bestB = fromRgb(basicColour(mix.bg));
            }
        }
        Q_UNUSED(cx);
        Q_UNUSED(cy);
        Cell cell;
        if (bestShade) {
            cell.character = bestShade;
            cell.fg = toRgb(bestF);
            cell.bg = toRgb(bestB);
            const float k = (bestShade - 0x2590) / 4.0f;
            *shownMean = {k * bestF.r + (1 - k) * bestB.r, k * bestF.g + (1 - k) * bestB.g,
                          k * bestF.b + (1 - k) * bestB.b};
        } else if (!bestMask) {
            cell.bg = toRgb(bestB);
            *shownMean = bestB;
        } else {
            cell.character = bestMask->character;
            // The colour nearer the terminal's background goes behind, so
            // that it need not be painted.
            if (bestMask->complement
                && colourDistance(toRgb(bestF), toRgb(m_background)) < colourDistance(toRgb(bestB), toRgb(m_background))) {
                // The same picture with the roles exchanged: U+2580 in black over white on a black
                // terminal becomes U+2584 in white over black. A symbol whose complement is 0
                // stays as fitted.
                cell.character = bestMask->complement;
                std::swap(bestF, bestB);
            }
            cell.fg = toRgb(bestF);
            cell.bg = toRgb(bestB);
            const float k = bestMask->sw / kSamples;
            // After the exchange the foreground covers the rest of the cell: a quadrant's 1/4
            // becomes 3/4.
            const float kf = cell.character == bestMask->character ? k : 1 - k;
            *shownMean = {kf * bestF.r + (1 - kf) * bestB.r, kf * bestF.g + (1 - kf) * bestB.g,
                          kf * bestF.b + (1 - kf) * bestB.b};
        }
        // The terminal's own background where the cell's is (nearly) that.
        if (!m_style.paintBackground
            && colourDistance(cell.bg, shownColour(m_style.colours, m_style.background)) < kSameBackground) {
            // 0 has no opacity, which encodeCells writes as the terminal's default. *shownMean
            // keeps the fitted colour.
            cell.bg = 0;
            if (cell.character == U' ')
                cell.fg = 0;
        }
        if (cell.character == U' ')
            cell.fg = 0;
        return cell;
    }

    static constexpr int kSameBackground = 40;

    const QImage &m_samples;
    QSize m_grid;
    const CellStyle &m_style;
    Colour m_background;
    std::vector<Mask> m_masks;
    std::vector<ShadeMix> m_mixes;
    std::u32string m_ramp;
    std::array<uint16_t, 256> m_toneIndex{};
    std::vector<std::array<float, 4>> m_glyphInk;
    QSize m_sampleSize;
    float m_low = 0, m_scale = 1;
    // 16 colours: the palette, each colour through the metric, and the
    // metric's products of every pair.
    bool m_sixteen = false;
    std::array<Colour, 16> m_palette{}, m_paletteM{};
    std::array<std::array<float, 16>, 16> m_pp{};
};

// The tones at the 5th and the 95th percentile of the samples' lightness.
std::pair<float, float> toneRange(const QImage &samples, QRgb background)
{
    std::array<int, 256> histogram{};
    const Colour bg = fromRgb(background);
    for (int y = 0; y < samples.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(samples.constScanLine(y));
        for (int x = 0; x < samples.width(); ++x) {
            const float a = qAlpha(row[x]) / 255.0f;
            const Colour c{a * qRed(row[x]) + (1 - a) * bg.r, a * qGreen(row[x]) + (1 - a) * bg.g,
                           a * qBlue(row[x]) + (1 - a) * bg.b};
            ++histogram[size_t(std::clamp(int(lightnessOf(c) * 255 + 0.5f), 0, 255))];
        }
    }
    // 64 bits, because seen * 100 leaves the int range above about 21 million samples.
    const qint64 total = qint64(samples.width()) * samples.height();
    qint64 seen = 0;
    int low = 0, high = 255;
    // low ends one step under the tone where 5 % of the samples is reached, high on the tone where
    // 95 % is. With 4 samples at 10, 90 at 100 and 6 at 200 that gives low 99 and high 200. If
    // tone 0 alone holds 95 %, low stays 0 and high 255, the full range.
    for (int i = 0; i < 256; ++i) {
        seen += histogram[size_t(i)];
        if (seen * 100 < total * 5)
            low = i;
        if (seen * 100 < total * 95)
            high = i + 1;
    }
    return {low / 255.0f, std::min(255, high) / 255.0f};
}

} // namespace

// The built-in characters from the least ink to the most, from the space to '@'. Sorting pairs
// lets the character code decide between equal sums, so the order is fixed.
const std::u32string &defaultRamp()
{
    static const std::u32string ramp = [] {
        std::vector<std::pair<float, char32_t>> byInk;
        for (const Glyph &g : kGlyphs)
            byInk.push_back({g.ink[0] + g.ink[1] + g.ink[2] + g.ink[3], g.character});
        std::stable_sort(byInk.begin(), byInk.end());
        std::u32string r;
        for (const auto &e : byInk)
            r += e.second;
        return r;
    }();
    return ramp;
}

QString symbolNames()
{
    return QStringLiteral("ascii|half|blocks|quadrants|sextants|braille|all");
}

// Reads names joined by '+', such as "half+quadrants", into one set of bits. An unknown or empty
// name refuses the whole text, and so does an empty text, which splits into one empty part.
std::optional<unsigned> parseSymbols(const QString &text)
{
    static const struct {
        const char *name;
        unsigned set;
    } names[] = {{"ascii", SymbolAscii},         {"half", SymbolHalf},         {"blocks", SymbolBlocks},
                 {"quadrants", SymbolQuadrants}, {"sextants", SymbolSextants}, {"braille", SymbolBraille},
                 {"all", SymbolAll}};
    unsigned set = 0;
    for (const QString &part : text.split(QLatin1Char('+'))) {
        unsigned found = 0;
        for (const auto &n : names)
            if (part == QLatin1String(n.name))
                found = n.set;
        if (!found)
            return std::nullopt;
        set |= found;
    }
    // ASCII and braille have sample blocks of their own and a separate path in fit(), so neither
    // can be joined with another set.
    if ((set & SymbolAscii && set != SymbolAscii) || (set & SymbolBraille && set != SymbolBraille))
        return std::nullopt;
    return set;
}

std::optional<Dither> parseDither(const QString &text)
{
    if (text == QLatin1String("none"))
        return Dither::None;
    if (text == QLatin1String("ordered"))
        return Dither::Ordered;
    if (text == QLatin1String("diffusion"))
        return Dither::Diffusion;
    return std::nullopt;
}

QSize cellSampleSize(unsigned symbols)
{
    // ASCII takes a cell's mean, braille a sample a dot, the blocks eighths.
    if (symbols == SymbolAscii)
        return QSize(2, 2);
    if (symbols == SymbolBraille)
        return QSize(2, 4);
    return QSize(kSampleWidth, kSampleHeight);
}

// Hands the picture back as it is when it already has the size and format wanted. For braille on a
// grid of 80 x 24 that size is 160 x 96.
QImage cellSamples(const QImage &picture, QSize grid, unsigned symbols, QString *error, int threads)
{
    const QSize cell = cellSampleSize(symbols);
    const QSize size(grid.width() * cell.width(), grid.height() * cell.height());
    if (picture.size() == size && picture.format() == QImage::Format_ARGB32)
        return picture;
    return ResampleBitmap(picture, size.width(), size.height(), error, std::max(1, threads));
}

// Returns the cells row by row, cell (x, y) at y * width + x. Samples smaller than the grid asks
// for give cells in their default state, with no error reported.
std::vector<Cell> fitCells(const QImage &samples, QSize grid, const CellStyle &style, int threads)
{
    std::vector<Cell> cells(size_t(grid.width()) * size_t(grid.height()));
    const QSize cell = cellSampleSize(style.symbols);
    if (samples.width() < grid.width() * cell.width() || samples.height() < grid.height() * cell.height())
        return cells;
    const QImage argb = samples.format() == QImage::Format_ARGB32 ? samples : samples.convertToFormat(QImage::Format_ARGB32);
    CellFitter fitter(argb, grid, style);
    if (style.symbols == SymbolAscii || style.symbols == SymbolBraille) {
        const auto [low, high] = toneRange(argb, style.background);
        fitter.setToneRange(low, high);
    }
    const bool palette = style.colours == ColourMode::Sixteen || style.colours == ColourMode::Palette256;
    // style.dither counts only for block symbols in the two palette modes; elsewhere it is
    // ignored.
    const Dither dither = palette && !(style.symbols & (SymbolAscii | SymbolBraille)) ? style.dither : Dither::None;
    const float amplitude = style.colours == ColourMode::Sixteen ? 80.0f : 36.0f;
    if (dither == Dither::Diffusion) {
        // Each cell's error of its mean colour spread over the cells still to
        // come, as Floyd and Steinberg spread a pixel's.
        std::vector<Colour> here(size_t(grid.width()) + 2), next(size_t(grid.width()) + 2);
        // Entry x + 1 belongs to cell x; the spare entry at each end takes what is spread past the
        // edges, so that spread needs no test. A cell needs the errors of those before it, so the
        // rows run in order on the calling thread and threads has no effect here.
        for (int y = 0; y < grid.height(); ++y) {
            std::fill(next.begin(), next.end(), Colour{});
            for (int x = 0; x < grid.width(); ++x) {
                Colour e = here[size_t(x) + 1];
                // Without the limit, a colour the palette cannot reach would pile up error from
                // cell to cell.
                e = {std::clamp(e.r, -amplitude, amplitude), std::clamp(e.g, -amplitude, amplitude),
                     std::clamp(e.b, -amplitude, amplitude)};
                Colour shown;
                cells[size_t(y) * size_t(grid.width()) + size_t(x)] = fitter.fit(x, y, e, &shown);
                // What the cell should have shown, less what it shows.
                Colour target;
                for (int sy = 0; sy < kSampleHeight; ++sy) {
                    const QRgb *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y * kSampleHeight + sy))
                                      + x * kSampleWidth;
                    for (int sx = 0; sx < kSampleWidth; ++sx) {
                        const float a = qAlpha(row[sx]) / 255.0f;
                        target.r += a * qRed(row[sx]) + (1 - a) * qRed(style.background);
                        target.g += a * qGreen(row[sx]) + (1 - a) * qGreen(style.background);
                        target.b += a * qBlue(row[sx]) + (1 - a) * qBlue(style.background);
                    }
                }
                const Colour d{target.r / kSamples + e.r - shown.r, target.g / kSamples + e.g - shown.g,
                               target.b / kSamples + e.b - shown.b};
                const auto spread = [&d](Colour &to, float share) {
                    to.r += d.r * share;
                    to.g += d.g * share;
                    to.b += d.b * share;
                };
                // The shares add up to 1: a difference of 16 passes 7 to the right and 3, 5 and 1
                // to the row below.
                spread(here[size_t(x) + 2], 7 / 16.0f);
                spread(next[size_t(x)], 3 / 16.0f);
                spread(next[size_t(x) + 1], 5 / 16.0f);
                spread(next[size_t(x) + 2], 1 / 16.0f);
            }
            std::swap(here, next);
        }
        return cells;
    }
    const auto band = [&](int from, int to) {
        for (int y = from; y < to; ++y)
            for (int x = 0; x < grid.width(); ++x) {
                Colour shift;
                if (dither == Dither::Ordered) {
                    // Turns the rank 0 to 15 into a shift around zero: rank 0 gives 0.5 / 16 - 0.5
                    // = -0.469 and rank 15 gives +0.469, which is 37.5 either way at an amplitude
                    // of 80. The three channels get the same shift, so it lightens or darkens the
                    // cell.
                    const float t = (kBayer4[y & 3][x & 3] + 0.5f) / 16.0f - 0.5f;
                    shift = {t * amplitude, t * amplitude, t * amplitude};
                }
                Colour shown;
                cells[size_t(y) * size_t(grid.width()) + size_t(x)] = fitter.fit(x, y, shift, &shown);
            }
    };
    // At least four rows for each worker: 24 rows and 8 threads give 6 workers. Fewer than 8 rows
    // stay on the calling thread.
    const int workers = std::clamp(threads, 1, std::max(1, grid.height() / 4));
    if (workers == 1) {
        band(0, grid.height());
        return cells;
    }
    std::vector<std::thread> pool;
    for (int i = 0; i < workers; ++i) {
        // Each band starts where the one before it ends, so no row is left out or written twice
        // and the threads need no lock.
        const int y0 = grid.height() * i / workers, y1 = grid.height() * (i + 1) / workers;
        if (!startThread(pool, [&band, y0, y1] { band(y0, y1); }))
            band(y0, y1);
    }
    // The threads use cells and fitter, both locals of this function, so they must end before the
    // return.
    for (std::thread &t : pool)
        t.join();
    return cells;
}

namespace {

// Writes one character in one to four bytes: U+2580 becomes E2 96 80 and U+1FB00 becomes F0 9F AC
// 80.
void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

// A colour sequence is written only where the colour changes along the row, and each row starts
// again from the terminal's own colours, so that a row can be printed by itself. cells must hold
// width * height entries. Without colours just the characters and line ends are written.
QByteArray encodeCells(const std::vector<Cell> &cells, QSize grid, ColourMode colours, const QByteArray &lineEnd)
{
    QByteArray out;
    out.reserve(qsizetype(cells.size()) * (colours == ColourMode::None ? 2 : colours == ColourMode::TrueColour ? 24 : 12)
                + grid.height() * 8);
    const bool coloured = colours != ColourMode::None;
    for (int y = 0; y < grid.height(); ++y) {
        QRgb fg = 0, bg = 0; // alpha 0: the terminal's own
        for (int x = 0; x < grid.width(); ++x) {
            const Cell &cell = cells[size_t(y) * size_t(grid.width()) + size_t(x)];
            if (coloured) {
                if (cell.bg != bg) {
                    if (qAlpha(cell.bg) == 0)
                        out += "\x1b[49m";
                    else
                        appendColour(out, colours, cell.bg, true);
                    bg = cell.bg;
                }
                // A space shows no ink, so a change of foreground waits for the next visible
                // character.
                if (cell.character != U' ' && cell.fg != fg) {
                    if (qAlpha(cell.fg) == 0)
                        out += "\x1b[39m";
                    else
                        appendColour(out, colours, cell.fg, false);
                    fg = cell.fg;
                }
            }
            appendUtf8(out, cell.character);
        }
        // Reset before the line end, so that a background does not run on into the rest of the
        // line. With both at 0 there is nothing to reset.
        if (coloured && (fg || bg))
            out += "\x1b[0m";
        out += lineEnd;
    }
    return out;
}

} // namespace gm::term
