#pragma once
// What the drawing exports (metafile, PDF, SVG) need besides the placed
// characters: the art kind and size of the result, the text mosaic's font
// size that sets the margins, the render font, the background and the page
// grid. The window and the command-line tool fill it from the project.

#include "core/ArtTable.h"
#include "core/ProjectParameters.h"
#include "render/toolkit/GlyphCache.h"

#include <QRgb>
#include <QSize>
#include <QString>

namespace gm {

class PlacedCharacterList;
struct ExportSource;


struct DrawingSettings {
    ArtCode art = ArtNone; // the art kind being exported
    // The art kind whose render filled the placed-character list; records of
    // another kind are not this result's and are never written.
    ArtCode placedArt = ArtNone;
    QSize resultSize;                  // W x H of the result picture
    int fontSize = 16;                 // the text mosaic's font size F
    ProjectFont font;                  // the render font: face and style
    QRgb background = 0xFFFFFFFF;      // the background colour
    bool transparent = true;           // "Apply background" ticked: no fill
    int pagesAcross = 1;               // PDF pages across, 1..25
    int pagesDown = 1;                 // PDF pages down, 1..25
    double pixelsPerInch = 96.0;       // the window's pixels per inch (PDF page size)
};

inline constexpr int kMaxPdfDivisions = 25;

// Fills the drawing settings from the project: F, the render font, the
// background colour and the "Apply background" box.
DrawingSettings drawingSettingsFrom(const ProjectParameters &params, ArtCode art, QSize resultSize);

// The art kind of a command-line name ("mosaic", "ascii", "word", "text",
// "crazy", "drawlines", "expander"); None for any other.
ArtCode drawingArtNamed(const QString &name);

// Why the source cannot be drawn, or an empty string when it can: no result
// yet, placed characters that belong to another art kind's render, or a list
// of placed characters that was full and missed some.
QString drawingProblem(const ExportSource &source);

// The placed characters of the source, or null when there are none to draw.
const PlacedCharacterList *drawablePlaced(const ExportSource &source);

// The glyph-cache font of one record: the face and the size of the record,
// the style of the render font. Measuring with it matches the rendered picture.
FontKey recordFontKey(const QString &face, int size, const ProjectFont &style);

} // namespace gm
