#pragma once
// Terminal art: a picture as a grid of character cells, each a symbol with a
// text colour and a background colour, and the bytes a terminal draws it
// from.
//
// Every cell is fitted to its part of the picture sampled at kSampleWidth x
// kSampleHeight points (the cell's 1 : 2 shape taken into account by the
// grid): among the symbols allowed, the one whose mask with its best
// foreground / background pair (least squares over the samples) leaves the
// smallest error wins. ASCII characters and braille dots are drawn in a text
// colour alone, on the terminal's own background.

#include "term/TerminalColour.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace gm::term {

// The symbol families a cell may take; a set is any of them together.
enum Symbol : unsigned {
    SymbolAscii = 1,      // the ramp of characters by their ink
    SymbolHalf = 2,       // upper and lower half blocks
    SymbolBlocks = 4,     // halves and eighths of a cell, left and right halves
    SymbolQuadrants = 8,  // the 16 quadrant patterns
    SymbolSextants = 16,  // the 64 patterns of 2 x 3
    SymbolBraille = 32,   // the 256 patterns of 2 x 4 dots
    SymbolAll = SymbolHalf | SymbolBlocks | SymbolQuadrants | SymbolSextants,
};

// Reads the value of --symbols: ascii, half, blocks, quadrants, sextants,
// braille or all, or several joined by "+" ("blocks+sextants"). nullopt when a
// name is none of those, or braille or ascii is mixed with the others.
std::optional<unsigned> parseSymbols(const QString &text);
// The names parseSymbols takes.
QString symbolNames();

enum class Dither { None, Ordered, Diffusion };
std::optional<Dither> parseDither(const QString &text);

// How the cells are chosen and shown.
struct CellStyle {
    ColourMode colours = ColourMode::None;
    unsigned symbols = SymbolAscii;
    Dither dither = Dither::None;          // 16 and 256 colours only
    std::u32string chars;                  // ASCII ramp, least ink first; empty: the built-in one
    bool invert = false;                   // dark ink on a light terminal
    QRgb background = 0xFF000000u;         // the terminal background assumed (transparency goes onto it)
    bool paintBackground = false;          // paint `background` too (--bg), instead of leaving the terminal's
};

// The built-in ramp, least ink first.
const std::u32string &defaultRamp();

struct Cell {
    char32_t character = U' ';
    QRgb fg = 0;          // the text colour; alpha 0: the terminal's own
    QRgb bg = 0;          // the background colour; alpha 0: the terminal's own
};

inline constexpr int kSampleWidth = 8;
inline constexpr int kSampleHeight = 8;

// How many samples a cell of these symbols is fitted to: kSampleWidth x
// kSampleHeight for the blocks, a sample a dot for braille, 2 x 2 for ASCII
// (whose characters follow the cell's mean).
QSize cellSampleSize(unsigned symbols);

// The picture as the cells sample it: the grid times cellSampleSize(symbols)
// pixels, Format_ARGB32 with the picture's opacity. Null with a message when
// it cannot be made.
QImage cellSamples(const QImage &picture, QSize grid, unsigned symbols, QString *error, int threads);

// Fits every cell of `grid` to `samples` (as cellSamples makes them).
// Partly transparent samples are composited onto style.background; a cell
// mostly transparent is left blank.
std::vector<Cell> fitCells(const QImage &samples, QSize grid, const CellStyle &style, int threads);

// The cells as a terminal reads them: each row's cells with their colour
// changes, ended by a reset and lineEnd. Without colours the plain
// characters.
QByteArray encodeCells(const std::vector<Cell> &cells, QSize grid, ColourMode colours, const QByteArray &lineEnd);

} // namespace gm::term
