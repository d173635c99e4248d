#pragma once
// Textures laid under a finished result: the list of texture pictures, the
// texture as the preview shows it, and the blend of result over texture.

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace gm {

class ProjectParameters;

// Room in the texture list; files beyond it are not listed.
inline constexpr int kMaxTextures = 56;

// The texture files ("t_*.jpg", any case) in `folder`, sorted by name, at
// most kMaxTextures. Empty when there is none or the folder is missing.
QStringList textureList(const QString &folder);

// The name a texture shows in the list: the file name without its extension
// ("t_paper.jpg" -> "t_paper").
QString textureDisplayName(const QString &fileName);

// Loads a texture picture as ARGB32 (opaque), grey when `blackWhite`.
// std::nullopt with a message when the file is missing, unreadable or too large.
std::optional<QImage> loadTexture(const QString &path, bool blackWhite, QString *errorMessage);

// Grey version of a picture (luma 0.299/0.587/0.114, rounded), opaque ARGB32.
QImage toGrey(const QImage &picture);

// The texture tile at zoom z tenths (TextureSizeBar, 5..30): resampled with a
// Lanczos filter to round(z * w / 10) x round(z * h / 10), at least 1 x 1.
// A null picture when the size is over the picture limits.
QImage scaledTextureTile(const QImage &texture, int sizeTenths);

// The result blended over the tiled texture. The texture tile (already
// scaled, see scaledTextureTile) is repeated from the top-left corner and
// clipped at the edges; every result pixel is given the alpha `transparency`
// (TextureTransBar, 0..255) a and each colour channel becomes
//   round(a * result / 255) + round((255 - a) * texture / 255).
// a = 255 keeps the result, a = 0 gives the texture alone. The picture
// returned is opaque ARGB32 of the result's size; the result's own alpha is
// ignored. A null result or tile gives a null picture.
QImage blendTextureOverResult(const QImage &result, const QImage &textureTile, int transparency);

// The whole Apply: scale the texture by `sizeTenths`, then blend.
QImage applyTexture(const QImage &result, const QImage &texture, int sizeTenths, int transparency);
// The same with TextureSizeBar and TextureTransBar of `params`.
QImage applyTexture(const QImage &result, const QImage &texture, const ProjectParameters &params);

// The untextured copy of the last result each art kind writes into the work
// folder, which Apply reloads so that textures never stack. `artMode`: 1 text
// mosaic, 2 ASCII art, 3 word art, 4 text art, 5 crazy characters, 6 draw
// lines; any other gives an empty name (the expander has no texture).
QString textureResultFileName(int artMode);

} // namespace gm
