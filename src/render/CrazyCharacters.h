#pragma once
// Crazy characters: characters painted onto a drawing layer, one per 20 ms
// tick of the held mouse button, or placed over the whole picture on a
// jittered grid (the automatic run). These functions are the whole painting
// logic; the window, the command-line tool and the tests feed them the
// pointer and a painter on the drawing layer.
//
// Three painting modes: characters (random printable characters with
// dynamics of size, angle, colour, face and an optional shade), writing (the
// characters of a text, one after another along the pointer path, each
// turned in the direction of movement) and eraser (a white line of the base
// font size's width following the pointer).

#include "core/ProjectParameters.h"
#include "core/Random.h"
#include "core/StrokeFile.h"
#include "render/toolkit/PlacedCharacterList.h"
#include "render/toolkit/RenderTypes.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

namespace gm {

enum class CrazyColourSource { Select, Random, Picture };

enum class CrazyMode : int { Characters = 0, Eraser = 1, Writing = 2 };

// The settings of the crazy-characters panel, read once per stroke or run.
struct CrazySettings {
    int fontSize = 24;          // FontSizeBar4: FS, also the eraser width and grid jitter
    int sizeVariation = 0;      // SizeVariationBar 0..100
    int fontAngle = 0;          // FontAngleBar, degrees
    int angleVariation = 0;     // AngleVariationBar 0..100 (100: +-180 degrees)
    bool shade = false;         // CBShade
    QColor shadeColour{0x48, 0x48, 0x48};
    int shadeAngle = 180;       // ShadeAngleBar, degrees
    int shadeSize = 5;          // ShadeSizeBar, percent of the character size
    CrazyColourSource colourSource = CrazyColourSource::Picture;
    QColor selectColour;        // the colour picker's colour ("Color select")
    int sensitivity = 0;        // SensitivityBar "Lumen effect"
    int fontChange = 0;         // FontChangeBar3, chance in tenths of a new face
    bool constantKerning = true;// CBKern
    int kerning = 0;            // KernBar -10..10
    QString writeText;          // WordEdit
    int density = 75;           // AmountBar, grid density in percent
    int filter = 0;             // FilterBox: 0 none, 1 posterize, 2 dither, 3 photocopy, 4 sharpen
    int intensity = 3;          // IntensityBar
    int lumLimit = 0;           // LumLimitBar, percent
    int satLimit = 0;           // SatLimitBar, percent
    bool invertLimits = false;  // CBInvert
    bool bold = true;           // style of the render font
    bool italic = false;
};

// The default colour of "Color select": hue 200, saturation 50 %, value 50 %.
QColor defaultCrazySelectColour();

CrazySettings crazySettingsFrom(const ProjectParameters &params, const QColor &selectColour);

// What lives between ticks and strokes.
struct CrazyState {
    QPoint pointer;             // last pointer position in picture pixels
    QPoint pen;                 // where the eraser's line continues from
    bool drawing = false;       // a stroke or a run draws
    CrazyMode mode = CrazyMode::Characters;
    int writeIndex = 1;         // 1-based position in the text of writing mode
    bool firstPoint = true;     // writing mode still takes its start point
    QPoint previous;            // last point written; kept across strokes
    QString face;               // the render font's face (a font change sets it)
    int lastSize = 0;           // the canvas font size of the last tick
    bool listFull = false;      // a record was refused: the list is full
};

// Value and saturation of a colour on the 0..99 scale the limits use.
struct ValueSaturation {
    int value = 0;
    int saturation = 0;
};
ValueSaturation valueSaturation(QRgb colour);

// The colour under a point of the colour picture (the nearest edge pixel
// for a point outside it; black for an empty picture).
QRgb crazyColourAt(const QImage &colourPicture, QPoint p);

struct CrazyRunFonts; // the fonts and widths an automatic run has drawn with

// Everything a placement needs besides the settings and the state.
struct CrazyCanvas {
    QPainter *painter = nullptr;          // on the drawing layer
    const QImage *colourPicture = nullptr;// where colours are sampled
    Random *random = nullptr;
    PlacedCharacterList *placed = nullptr;// may be null: nothing recorded
    QRect touched;                        // grows with every drawing (picture pixels)
    CrazyRunFonts *runFonts = nullptr;    // set by GridPlacement for its run
};

// A stroke begins at `p`: the pen moves there and, with the font-change
// chance, the face changes.
void beginCrazyStroke(CrazyCanvas &canvas, const CrazySettings &s, CrazyState &state, QPoint p);
// The stroke ends: back to characters mode, the write index and the
// first-point flag are reset, drawing stops.
void endCrazyStroke(CrazyState &state);

// One placement at the pointer (characters mode, or writing mode through
// WriteStep). Does nothing unless state.drawing.
void CharacterStep(CrazyCanvas &canvas, const CrazySettings &s, CrazyState &state);
// One step of writing mode with the canvas font size and colour of this tick.
void WriteStep(CrazyCanvas &canvas, const CrazySettings &s, CrazyState &state, int size, QRgb colour);
// One eraser step: a white line of width FS from the pen to the pointer.
void EraseCharacter(CrazyCanvas &canvas, const CrazySettings &s, CrazyState &state);
// One timer tick of the mode in force.
void crazyTick(CrazyCanvas &canvas, const CrazySettings &s, CrazyState &state);

// The automatic run's grid.
struct CrazyGrid {
    int columns = 0;
    int rows = 0;
    int cellWidth = 0;
    int cellHeight = 0;
};
CrazyGrid crazyGrid(QSize picture, int fontSize, int density);

struct GridOutcome {
    CrazyGrid grid;
    int placed = 0;            // characters drawn
    bool cancelled = false;
    QString message;           // why nothing was placed, when the grid is empty
};

// The grid pass over the picture: every opaque grid point (alpha not 0 in
// `alpha`, a grey picture white = opaque; none means all opaque) outside the
// value/saturation limits (inside with invertLimits) gets a CharacterStep.
GridOutcome GridPlacement(CrazyCanvas &canvas, const CrazySettings &s, CrazyState &state, const QImage &alpha,
                          const ProgressFn &progress);

// A whole automatic run without a window: the drawing layer (filled with the
// background colour when it is null) covered by the grid pass over the
// colour picture made from `source` (colour correction and effect filter).
struct CrazyRunResult {
    QImage layer;
    PlacedCharacterList placed;
    GridOutcome outcome;
};
// selectColour is the colour picker's colour (the "Color select" source).
CrazyRunResult renderCrazyArt(const QImage &source, const QImage &alpha, const ProjectParameters &params,
                              Random &random, const ProgressFn &progress, QImage layer = QImage(),
                              const QColor &selectColour = QColor());

// The colour picture of a stroke or run: the source, colour-corrected, with
// the effect filter when `withFilter`.
QImage crazyColourPicture(const QImage &source, const ProjectParameters &params, bool withFilter);

// Replays strokes (one point per timer tick) onto the layer, as the window
// paints them: the mouse goes down at the first point, the timer ticks at
// every point, the mouse goes up after the last.
void replayCrazyStrokes(CrazyCanvas &canvas, const CrazySettings &s, CrazyState &state,
                        const std::vector<Stroke> &strokes);

} // namespace gm
