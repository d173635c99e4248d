#pragma once
// Draw lines: lines the user draws over a faint copy of the picture become
// line-like characters on a grid. Every grid cell of the drawn lines is
// compared with the glyphs of a short drawing string ("\|/-_" and the like)
// by the brightness of nine zones; the closest glyph goes into every cell
// that holds enough ink. The result is a text layer, plain-text lines and the
// same lines as an HTML page.
//
// Everything here is a function of the picture size, the drawn-lines layer
// and the project parameters; the window's mouse handlers only collect
// points and paint them with drawLineSegment().

#include "core/Numeric.h"
#include "core/ProjectParameters.h"
#include "core/StrokeFile.h"
#include "render/AsciiArt.h"
#include "render/toolkit/GlyphCache.h"
#include "render/toolkit/GlyphMetrics.h"
#include "render/toolkit/RenderTypes.h"

#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace gm {

// The drawing string used when the edit is empty at render time, and the
// text the edit gets when the user types into it while empty.
inline constexpr char16_t kDrawRenderDefault[] = u"\\|/-_*^";
inline constexpr char16_t kDrawEditDefault[] = u"\\|/-_=+o";
inline constexpr int kDrawingStringMax = 100;
// The work copy of the text layer.
inline constexpr char kDrawWorkCopy[] = "drawimg~.bmp";
// Colour of the grid lines and the opacity of the grid layer (of 255).
inline constexpr QRgb kDrawGridColour = 0xFF7F7F7Fu;
inline constexpr int kDrawGridOpacity = 128;

// The edit rule applied at every key press: longer than 100 characters is cut
// to the first 100. An edit may empty the text; the key press after that
// (`before` empty) brings back the edit default.
QString editedDrawingString(const QString &text, const QString &before);

// The fixed font the drawn lines are measured in (cells of "M").
FontKey drawLinesFont();
// The grid font: the project font's style with the "Courier new" face at
// DrawFontSizeBar points. The text layer is written in it.
FontKey drawGridFont(const ProjectParameters &params);

// The character grid over a picture of pictureSize.
struct DrawGrid {
    QSize picture;      // W x H
    int columns = 0;    // Round(W / cellWidth)
    int rows = 0;       // Round(H / cellHeight)
    int cellWidth = 1;  // text width of "M" in the grid font
    int cellHeight = 1; // text height of "M" in the grid font
};
DrawGrid BuildDrawGrid(QSize pictureSize, const FontKey &gridFont);

// The grid layer: white, with rows + 1 horizontal and columns + 1 vertical
// grey lines one cell apart.
QImage drawGridLayer(const DrawGrid &grid);

// The pen width that goes with a grid font size (the pen follows the grid).
inline int penWidthForGridSize(int fontSize) { return roundHalfEven(fontSize / 4.0); }

// A fresh drawn-lines layer: opaque white.
QImage blankDrawLayer(QSize pictureSize);
// Cuts the segment from -> to down to the part a pen of `penWidth` can paint
// on a canvas of `canvas` pixels (the canvas grown by the pen's reach). False
// when none of it can; ends that can paint stay as they were.
bool clipSegmentToCanvas(QPointF *from, QPointF *to, QSize canvas, int penWidth);
// Paints one segment of a drawn line onto the layer, black (or white when
// erasing), with round ends, `penWidth` pixels wide. A zero-length segment
// paints nothing.
void drawLineSegment(QImage &layer, QPointF from, QPointF to, int penWidth, bool white);
// The strokes painted in order: each stroke's points joined by segments;
// eraser strokes paint white. A stroke of one point paints nothing (a press
// without movement only moves the pen). Each segment costs what the pixels
// it covers cost; `progress` hears the segments painted of all, and false
// from it stops the painting (then false).
bool paintStrokes(QImage &layer, const std::vector<Stroke> &strokes, int penWidth, const ProgressFn &progress = {});

// The nine zone values of one cell of a grey picture (8-bit): the cell's
// rectangle at (x, y) of size cellWidth x cellHeight, zones split as in
// BuildGlyphZoneTable, each the mean brightness of a 9 x 17 cell's zone.
GlyphZones measureCellZones(const QImage &grey, int x, int y, int cellWidth, int cellHeight);

// The ink threshold for a sharpness 0..25: Round((100 - sharpness) * 22.95).
int drawInkThreshold(int sharpness);

// The 1-based position in drawing of the glyph whose zones are closest to
// `cell` (sum of absolute differences below 2295; the first of equal
// distances wins), or 0 when none comes below.
int closestGlyph(const GlyphZones &cell, const std::vector<GlyphZones> &table);

// A draw-lines run: the drawn-lines layer (the picture's size, black lines
// on white) turned into the text layer, the text and HTML lines (one per
// grid row, HTML inside the page frame) and one placed record per character
// drawn. result.grid is columns x rows. nullopt with a message when the
// layer is empty or too large to measure.
std::optional<ArtResult> renderDrawLines(const QImage &drawnLayer, const ProjectParameters &params,
                                         QString *errorMessage);

// The view as one picture, as Save picture writes it: white, the guide
// picture at DrawTransBar / 255 opacity, then the grid (half opacity), the
// text and the drawn lines, each darkening what lies below. Layers given as
// null images, or switched off, are left out.
struct DrawLayers {
    QImage guide;  // the source picture
    QImage grid;
    QImage text;
    QImage drawn;
    int guideOpacity = 64; // 0..255
    bool showGrid = true;
    bool showText = true;
    bool showDrawn = true;
    // Without a grid layer: its lines, darkened in directly (no full-size
    // layer is made for them).
    std::optional<DrawGrid> gridLines{};
};
QImage composeDrawLayers(QSize size, const DrawLayers &layers);

} // namespace gm
