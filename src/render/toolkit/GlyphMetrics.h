#pragma once
// Measuring and ranking characters, and the small per-character helpers the
// renderers share: where a character's ink lies, how much ink it carries,
// the colour of the picture under one character cell, the "Dynamic" size,
// word picking and fitting, and a few picture helpers.
//
// Ink is judged on black text drawn on opaque white with the program's own
// glyph drawing (GlyphCache.h): a touched pixel is any pixel no longer opaque
// white, a fully inked pixel is pure black (coverage 255).

#include "core/Random.h"
#include "render/toolkit/Colour.h"
#include "render/toolkit/GlyphCache.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace gm {

// Ink box of one string, all fields signed 16-bit.
struct TWidth {
    int16_t Left = 0;      // leftmost column holding ink
    int16_t Right = 0;     // rightmost column holding ink
    int16_t Top = 0;       // topmost row holding ink
    int16_t Bottom = 0;    // bottommost row holding ink
    int16_t Width = 0;     // advance width of the string (text cell width)
    int16_t NetWidth = 0;  // Right - Left
    int16_t Height = 0;    // line height (text cell height)
    int16_t NetHeight = 0; // Bottom - Top
};

// The ink box of `text` in `font` (font.size points). A text equal to one
// space is measured as ".". Without ink: Left 0, Right width - 1, Top 0,
// Bottom height - 1. Cell sizes beyond 32767 pixels are clamped to it.
TWidth MeasureInkBox(const FontKey &font, QStringView text);

// Per character code 1..255: the first row holding a fully inked pixel
// counted from the top of the text cell (TopInk) and from the bottom
// (BottomInk, 0 = the last row). Only codes 32..126 are filled; other codes,
// and codes above 255, read as 0.
struct InkRows {
    int32_t TopInk = 0;
    int32_t BottomInk = 0;
};
class InkRowTable
{
public:
    InkRows at(int code) const
    {
        return (code >= 0 && code < 256) ? m_rows[static_cast<size_t>(code)] : InkRows{};
    }
    InkRows &operator[](int code) { return m_rows[static_cast<size_t>(code)]; }

private:
    std::array<InkRows, 256> m_rows{};
};
InkRowTable BuildInkRowTable(const FontKey &font);

// For each style (1 normal, 2 bold, 3 italic, 4 bold italic) the characters
// 33..126 ranked 1..94 by ascending ink coverage. value(rank, style) is the
// coverage scaled to 0..255 within the style (0 when all characters of the
// style have the same coverage); charIndex(rank, style) is the character's
// index 1..94 (code = index + 32).
struct GlyphDensityTable {
    std::array<std::array<int32_t, 5>, 95> Value{};     // [rank][style], 1-based
    std::array<std::array<int32_t, 5>, 95> CharIndex{}; // [rank][style], 1-based
    int value(int rank, int style) const { return Value[size_t(rank)][size_t(style)]; }
    int charIndex(int rank, int style) const { return CharIndex[size_t(rank)][size_t(style)]; }
    char16_t character(int rank, int style) const { return char16_t(charIndex(rank, style) + 32); }
};
// `font` gives the face and size; its style flags are ignored.
GlyphDensityTable BuildGlyphDensityTable(const FontKey &font);

// For each character of the drawing string (position 1..length; entry 0 is
// unused), the mean brightness of nine zones of the glyph drawn black on
// white: zone = 3 * zone row + zone column, zone rows split at rows 6 and 11,
// zone columns at columns 3 and 6 (a 9 x 17 glyph gives 0..255; larger glyphs
// give larger values, kept as they are).
using GlyphZones = std::array<int32_t, 9>;
std::vector<GlyphZones> BuildGlyphZoneTable(const FontKey &drawFont, QStringView drawing);

// Sorts key and index together by ascending key (Shell sort, gaps
// 1, 4, 13, 40, ...; equal keys are never swapped within a pass).
// Both spans must have the same length.
void SortByKey(std::span<int> key, std::span<int> index);

// The source-text lines 1..N (N = number of lines - 1; line 0 is left out)
// ordered by ascending length: order[i] is a line number, lengthKey[i] its
// length, for i = 0..N-1.
struct WordOrder {
    std::vector<int> order;
    std::vector<int> lengthKey;
    int count() const { return static_cast<int>(order.size()); }
};
WordOrder SortWordsByLength(const QStringList &sourceText);

// The colour of the picture under one character cell, from 24 sample points.
struct CellSample {
    Color32 colour = 0xFF000000;
    bool skip = false;
    int lightness = 0; // (max + min) div 2 of the colour's components
};
// sample: a 32-bit picture (ARGB32, ARGB32_Premultiplied or RGB32).
// background: the colour used when no sampled point is opaque.
CellSample SampleCellColour(int x, int y, int fontSize, int lineDistance,
                            const QImage &sample, Color32 background);

// Font size for the "Dynamic" match engine: the run's size grown by the free
// rows above the character cell at (x, y) in `result`. `face` is the run's
// font at fontSize; inkRows was built for it.
int DynamicCharSize(int x, int y, char32_t ch, const QImage &result, const GlyphFace &face,
                    const InkRowTable &inkRows, int fontSize, int lineDistance);

// Moves the pen to the start of the next row when the word starting at
// position pos (1-based; 0 is the gap before the line) would reach the right
// edge: x = fontSize, y += lineDistance. Nothing happens on a space.
void KeepWordOnLine(const GlyphFace &face, int bitmapWidth, int bitmapHeight, QStringView line,
                    int pos, int fontSize, int lineDistance, int &x, int &y);

// A source-text line whose width in `face` is near `wantedWidth`, picked with
// some randomness among the neighbours in length order. Empty when the text
// has fewer than two lines.
QString PickWordNearWidth(const QStringList &sourceText, const WordOrder &order,
                          const GlyphFace &face, int wantedWidth, Random &random);

// Columns to the right of (x + 2, y) until one of three rows (y, the bottom
// of an "M" cell, and their middle) has a blue component above threshold.
// At least 1.
int DarkRunLength(const QImage &image, const GlyphFace &face, int x, int y, int threshold);

// Every non-white pixel of glyph becomes grey (R = G = B = grey, alpha 0) in
// bitmap at (x + i, y + j), inside bitmap only.
void StampGlyphGrey(int x, int y, int grey, const QImage &glyph, QImage &bitmap);

struct EdgeKernel {
    std::array<std::array<int, 3>, 3> k{};
    int divisor = 1;
};
// Rows (-a, 0, a), (-a, a, a), (-a, 0, a); divisor 1.
EdgeKernel MakeEdgeKernel(int a);

// A copy of the block-character strip with every pixel that is not opaque
// white in columns first..last (clipped to the strip) recoloured.
QImage TintBlockColumns(const QImage &strip, int first, int last, Color32 colour);

// With "Dynamic words" off, or at a space: with probability fontChange / 10
// a new face drawn from FontList entries 1..18. nullopt when unchanged.
std::optional<QString> ChangeFontRandomly(Random &random, int fontChange, bool dynamicWords,
                                          char32_t ch);

} // namespace gm
