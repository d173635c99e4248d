#pragma once
// A string turned by an angle (tenths of a degree, clockwise on screen for a
// positive angle) about a point: on a QPainter canvas (PDF, metafile, layered
// views, print pages) and into a 32-bit picture.

#include "render/toolkit/Colour.h"
#include "render/toolkit/GlyphCache.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

namespace gm {

// How real numbers become whole degrees and pixel positions.
enum class RotateRounding {
    Round,    // nearest, halves to even (metafile export)
    Truncate  // toward zero (crazy characters, expander page, PDF export)
};

// The angle actually drawn: when the whole degrees of `angle` (rounded or
// truncated) are 0 or a multiple of 90, one tenth of a degree is added so
// that the text is never exactly axis-aligned.
int adjustedRotationAngle(int angle, RotateRounding rounding);

// Where a text box of w x h centred on (x, y) and turned by `angle` is
// drawn: the angle actually drawn (as above) and the top-left corner of the
// unturned box, rounded or truncated to whole pixels. The box turns about
// that corner.
struct RotatedPlacement {
    int angle = 0;
    int x = 0;
    int y = 0;
};
RotatedPlacement rotatedPlacement(int angle, int x, int y, double w, double h, RotateRounding rounding);

// Draws `text` centred on (x, y) turned by `angle`, with the painter's
// current font (face and size) and pen colour; weight 800 when bold, italic
// as asked. Transparent background. The painter's state is restored after.
void DrawRotatedText(QPainter &canvas, int angle, int x, int y, bool bold, bool italic,
                     const QString &text, RotateRounding rounding = RotateRounding::Truncate);

// Draws `text` into a 32-bit picture in `font` (face and size) and `colour`.
//  - highQuality off: the angle gets the axis adjustment (rounded degrees),
//    the corner position is rounded to whole pixels; centred puts the centre
//    of the turned text box on (x, y), otherwise its far corner (bottom right
//    before turning).
//  - highQuality on: anti-aliased at the exact angle and position, always
//    centred.
// Returns false when the picture's format cannot be painted on.
bool DrawRotatedTextOnBitmap(QImage &bitmap, const FontKey &font, Color32 colour, int angle,
                             int x, int y, bool bold, bool italic, const QString &text,
                             bool highQuality, bool centred);

// A QFont for a FontKey as the canvases use it: the installed family, pixel
// size pointsToPixels(size), style flags.
QFont canvasFont(const FontKey &font);

} // namespace gm
