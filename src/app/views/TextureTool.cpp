#include "app/views/TextureTool.h"

#include "app/views/ArtView.h"
#include "core/AppContext.h"
#include "prep/Texture.h"

#include <QFileInfo>

namespace gm::app {

QImage texturePreview(const AppContext &ctx)
{
    const QStringList files = textureList(ctx.folders.texturesFolder);
    const int index = ctx.params.value(P::TextureBox);
    if (index < 0 || index >= files.size())
        return {};
    QString error;
    auto texture = loadTexture(ctx.folders.texturesFolder + QLatin1Char('/') + files.at(index),
                               ctx.params.flag(P::CBBlackWhite), &error);
    if (!texture)
        return {};
    const QImage tile = scaledTextureTile(*texture, ctx.params.value(P::TextureSizeBar));
    // The preview shows the texture under a white result at the chosen transparency.
    QImage sample(QSize(240, 86), QImage::Format_ARGB32);
    sample.fill(Qt::white);
    return blendTextureOverResult(sample, tile, ctx.params.value(P::TextureTransBar));
}

void applyChosenTexture(ArtView *view, const AppContext &ctx)
{
    const QString name = view ? view->workCopyName() : QString();
    if (name.isEmpty())
        return;
    const QString resultPath = ctx.folders.workFolder + QLatin1Char('/') + name;
    const QStringList files = textureList(ctx.folders.texturesFolder);
    const int index = ctx.params.value(P::TextureBox);
    if (!QFileInfo::exists(resultPath) || index < 0 || index >= files.size())
        return;
    QImage result(resultPath);
    QString error;
    auto texture = loadTexture(ctx.folders.texturesFolder + QLatin1Char('/') + files.at(index),
                               ctx.params.flag(P::CBBlackWhite), &error);
    if (result.isNull() || !texture)
        return;
    const QImage blended = gm::applyTexture(result, *texture, ctx.params);
    if (!blended.isNull())
        view->showTextured(blended);
}

} // namespace gm::app
