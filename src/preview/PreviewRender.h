#pragma once
// Previews: the art of the current settings at the size the view shows it.
//
// A preview runs the same renderer as Start. It gives it the picture (or the
// part of it the view shows when zoomed in) at the view's scale, and the
// lengths of the settings (font sizes, line distances, offsets) at that
// scale, so that the preview looks like the result seen at that zoom. At
// scale 1 the settings are untouched: a preview of the whole result at zoom
// 100 % is the result Start makes with the same seed, pixel for pixel.
//
// A preview makes no file and touches no window state: it is a function of
// its request.

#include "core/ArtTable.h"
#include "core/ProjectParameters.h"
#include "render/WordArt.h"
#include "render/toolkit/RenderTypes.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace gm {

struct PreviewRequest {
    // One of the art types that follow their settings live (see ArtRow::hasPreview).
    ArtCode art = ArtMosaic;
    QImage picture;               // the source picture as loaded
    // The text mosaic: the lines it writes (see chooseMosaicText); word art:
    // the source text's lines.
    QStringList text;
    ProjectParameters params;
    bool highQuality = true;      // the text mosaic's "High Quality preview"
    QImage densityMask;           // the captured mask of the "Density mask" engine
    QPointF circleCentre{0.5, 0.5};
    WordArtInk wordInk;           // word art
    QImage alpha;                 // crazy characters: the picture's opacity, white = opaque
    QImage crazyLayer;            // crazy characters: the drawing layer the run paints on (null: a new one)
    QColor crazySelectColour;     // crazy characters: the colour picker's colour
    // What the view shows: its scale (view pixels per result pixel; the
    // preview is made at this scale, at most 1) and the part of the result
    // in view, in result pixels. An empty rectangle means the whole result.
    double zoom = 1.0;
    QRect visible;
    uint64_t seed = 0;
};

struct Preview {
    QImage image;          // the art of `area`; null on error or when cancelled early
    QRectF area;           // the part of the result it shows, in result pixels
    QSize resultSize;      // the size of the result Start would make
    double scale = 1.0;    // the scale it was made at (image pixels per result pixel)
    bool cancelled = false;
    QString error;         // why there is no preview; empty otherwise
    bool ok() const { return error.isEmpty() && !cancelled && !image.isNull(); }
};

// The size of the result Start makes for this request's picture and settings.
QSize previewResultSize(const PreviewRequest &request);

// The settings a render at `scale` (0 < scale <= 1) takes: every length the
// art type draws with multiplied by it (rounded half to even, at least 1);
// the same settings at scale 1.
ProjectParameters previewParameters(ArtCode art, const ProjectParameters &params, double scale);

// Renders the preview of the request on the calling thread. The progress
// callback is told after every row or step; when it returns false the
// render stops and the preview comes back cancelled.
Preview renderPreview(const PreviewRequest &request, const ProgressFn &progress);

} // namespace gm
