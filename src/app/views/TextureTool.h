#pragma once
// The texture tool of the Tools panel: the preview of the chosen texture and
// its application to the result of an art type (the view's untextured work
// copy blended over the texture).

#include <QImage>

namespace gm {
class AppContext;
}

namespace gm::app {

class ArtView;

// The chosen texture under a white result at the chosen transparency, as the
// panel previews it; null when no texture is chosen or it cannot be read.
QImage texturePreview(const AppContext &ctx);

// Blends the view's work copy over the chosen texture and shows it in the
// view. Does nothing when the view takes no texture, there is no work copy
// or no texture is chosen; a texture that is missing, cannot be read or is
// too large gives the reason in *errorMessage (false).
bool applyChosenTexture(ArtView *view, const AppContext &ctx, QString *errorMessage);

} // namespace gm::app
