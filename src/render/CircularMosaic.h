#pragma once
// The circular text mosaic: the characters placed along an Archimedean
// spiral that winds clockwise outward from a centre, each turned to follow
// the curve (or upright), until the spiral covers the whole result. Colour
// sampling, match engines and engine types work as in the row layout.

#include "core/Random.h"
#include "render/MosaicTypes.h"

#include <QImage>
#include <QPointF>
#include <QSize>

namespace gm {

// The spiral for a picture of W x H, a font size F and the circle density CR:
//   m = F / CR (single precision), the radial growth unit;
//   r = |m / 0.2 x theta| = 5 m |theta|, so the turns lie 10 pi m apart;
//   the point at angle theta is (cx + r sin theta, cy + r cos theta): the
//   spiral starts below the centre and turns clockwise as theta decreases;
//   it is followed while r < rMax, half the diagonal plus the centre's
//   distance from the middle, so it reaches every corner.
struct SpiralGeometry {
    float m = 0;
    double cx = 0;
    double cy = 0;
    double rMax = 0;
    int width = 0;
    int height = 0;

    double radius(double theta) const;
    QPointF point(double theta) const;
    // 0 <= x <= width and 0 <= y <= height.
    bool inside(QPointF p) const;
};
SpiralGeometry spiralGeometry(QSize size, int fontSize, int circleDensity, QPointF centre);

// The turn of a character placed at spiral angle theta, in tenths of a
// degree: round((pi - theta) x 1800 / pi), upside down (1800) at the start.
int spiralCharAngle(double theta);

// The spiral layout of a whole run (see renderMosaic). The centre comes from
// input.circleCentre, as fractions of the picture (values outside 0..1 put
// it outside the picture). Progress is reported after every step inside the
// picture; a cancel stops after that step. No row texts or statistics.
MosaicResult renderCircularMosaic(const MosaicInput &input, Random &random,
                                  const ProgressFn &progress);

// The live preview of the circle settings: a white picture of `pictureSize`
// (the picture's own size, not the result's) with the spiral drawn as ". "
// (or random characters with "Random chars") in the project font at
// FontSizeBar scaled back to the picture (FontSizeBar / (SizeBar / 10)).
// Null when the size is empty or too large.
QImage circlePreview(QSize pictureSize, const ProjectParameters &params, QPointF centre,
                     bool highQuality, Random &random);

} // namespace gm
