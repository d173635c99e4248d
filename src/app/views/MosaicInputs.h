#pragma once
// What a text mosaic is made from in the window, gathered the one way for
// Start, the live preview and the movie's frames.

#include <QImage>
#include <QStringList>

namespace gm::app {

class AppHost;

struct MosaicInputs {
    // The lines it writes: the quick text while it is on and holds a line,
    // otherwise the source text.
    QStringList text;
    // The quick text was on but held no line (Start then turns it off).
    bool quickCleared = false;
    // The captured mask of the density-mask engine (null for the others).
    QImage densityMask;
    // The text mosaic's "High Quality preview".
    bool highQuality = true;
};

MosaicInputs gatherMosaicInputs(AppHost &host);

} // namespace gm::app
