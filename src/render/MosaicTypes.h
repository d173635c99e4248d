#pragma once
// What the text mosaic renderers (rows and spiral) take and give back.
//
// A render is a pure function of a MosaicInput, a random generator and a
// progress callback: it reads nothing from windows or globals, may run on a
// worker thread, and the same inputs with the same seed give a byte-identical
// picture, whatever the number of threads.

#include "base/ThreadBudget.h"
#include "core/PictureMemory.h"
#include "core/ProjectParameters.h"
#include "render/toolkit/PlacedCharacterList.h"
#include "render/toolkit/RenderTypes.h"

#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

namespace gm {

// The items of the "Match engine" list, in list order.
enum class MatchEngine { Luminance = 0, Dynamic = 1, Fixed = 2, DensityMask = 3 };

// The engine of a MatchBox index; an index outside the list reads as Luminance.
constexpr MatchEngine matchEngineFromIndex(int index)
{
    return (index >= 0 && index <= 3) ? static_cast<MatchEngine>(index) : MatchEngine::Luminance;
}

// The stages of a run the progress window names: the placing of the
// characters (in rows or along the spiral) and the pass after it that mixes
// the characters with the picture (named on every run, blending or not).
enum class MosaicStage { Rows, Spiral, Blending };
using MosaicStageFn = std::function<void(MosaicStage)>;

// The progress label of a stage: "Creating text mosaic...",
// "Creating circular text mosaic..." or "Blending text...". Before the first
// stage the label is mosaicPreparingText(), "Initiate mosaic creation...".
QString mosaicStageText(MosaicStage stage);
QString mosaicPreparingText();

// The largest result a mosaic renders (width x height) is the Mosaic row of
// the limits table (core/PictureMemory.h).

// Counted by the row renderer; the spiral renderer leaves them at 0.
struct MosaicStats {
    int characters = 0; // characters drawn
    int columns = 0;    // characters / rows, rounded half to even; 0 without rows
    int rows = 0;       // rows begun
};

struct MosaicInput {
    // SourceBitmap: the picture as loaded (its alpha is the opacity; parts
    // that are not opaque receive no characters).
    const QImage &source;
    // SourceText: the lines to write, or the quick text (see chooseMosaicText).
    // Empty lines are left out; with no line left the render is refused.
    QStringList text;
    const ProjectParameters &params;
    // The "Use a High Quality preview" setting: characters are drawn at twice
    // their size and reduced to coverage.
    bool highQuality = true;
    // The captured (and blurred) density mask, read by the "Density mask"
    // engine of the row layout. Null reads as a white mask.
    const QImage *densityMask = nullptr;
    // The spiral's centre as fractions of the picture's width and height.
    QPointF circleCentre{0.5, 0.5};
    // The movie pipeline passes its frame already at the output size: then
    // this is used as SampleBitmap instead of resampling `source`.
    const QImage *presizedSample = nullptr;
    // With presizedSample: the frame itself (the same picture, 32-bit), to
    // draw the result into when the row layout can (an engine that does not
    // read the result while laying out, no Blend), instead of into a picture
    // of its own; MosaicResult::drawnOnto says when it was. A stopped run
    // leaves it as it was.
    QImage *drawOnto = nullptr;
    // When drawing into drawOnto: told as its rows become final (see
    // GlyphBatch::drawOnBackground); may be empty.
    std::function<void(int rows)> rowsDone{};
    // The size the result follows (times SizeBar / 10) instead of the
    // source's own; a preview gives a reduced one. Empty: the source's size.
    QSize pictureSize{};
    // Mix the result with the picture when the engine type is Blend.
    bool blendPass = true;
    // Told each stage as the run reaches it, on the rendering thread; may be
    // empty (the movie pipeline names no stages).
    MosaicStageFn stage{};
    // Threads for resampling, drawing and blending (the layout itself runs on
    // the calling thread): the program's budget unless set. The picture does
    // not depend on it.
    int threads = threadBudget();
};

struct MosaicResult {
    QImage image;                 // ResultBitmap (Format_ARGB32); null on error, and
                                  // for a result of no pixels (empty() then)
    PlacedCharacterList placed;   // every drawn character, in drawing order
    bool cancelled = false;       // stopped by the progress callback; image is partial
    MosaicStats stats;            // row layout only; not set when cancelled
    QStringList textRows;         // the characters of each row (row layout only)
    QString error;                // why nothing was rendered; empty on success
    QString faceUsed;             // the installed family that drew the run's font
    bool drawnOnto = false;       // drawn into MosaicInput::drawOnto; image stays null
    bool ok() const { return error.isEmpty(); }
    // A run that succeeded with a result of no pixels: nothing was drawn.
    bool empty() const { return ok() && image.isNull() && !drawnOnto; }
};

} // namespace gm
