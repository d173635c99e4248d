/*
 * Lays the chosen texture into a picture: texturePreview uses a small white sample,
 * applyChosenTexture the work copy that an art type left in the work folder. Both list the texture
 * folder anew at each call and pick the file by the index in TextureBox, so a changed folder can
 * shift or lose the choice.
 */
#include "app/views/TextureTool.h"

#include "app/ui/UiText.h"
#include "app/views/ArtView.h"
#include "core/AppContext.h"
#include "prep/Texture.h"

#include <QDir>
#include <QFileInfo>

namespace gm::app {

QImage texturePreview(const AppContext &ctx)
{
    const QStringList files = textureList(ctx.folders.texturesFolder);
    const int index = ctx.params.value(P::TextureBox);
    // The folder may hold fewer files than when the index was chosen. The preview just stays null
    // then, and the load error below is dropped too.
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

bool applyChosenTexture(ArtView *view, const AppContext &ctx, QString *errorMessage)
{
    const QString name = view ? view->workCopyName() : QString();
    // No work copy name means the view takes no texture: nothing to do, which counts as success.
    if (name.isEmpty())
        return true;
    const QString resultPath = ctx.folders.workFolder + QLatin1Char('/') + name;
    const QStringList files = textureList(ctx.folders.texturesFolder);
    const int index = ctx.params.value(P::TextureBox);
    if (!QFileInfo::exists(resultPath) || index < 0)
        return true;
    if (index >= files.size()) {
        // The list was filled when the folder still held it.
        if (errorMessage)
            *errorMessage = (msgText(107) + QLatin1Char('\n'))
                            + QDir::toNativeSeparators(ctx.folders.texturesFolder);
        return false;
    }
    // Read from the file, not from the viewer, so a second texture does not land on top of the
    // first.
    const QImage result(resultPath);
    if (result.isNull())
        return true;
    auto texture = loadTexture(ctx.folders.texturesFolder + QLatin1Char('/') + files.at(index),
                               ctx.params.flag(P::CBBlackWhite), errorMessage);
    if (!texture)
        return false;
    const QImage blended = gm::applyTexture(result, *texture, ctx.params);
    if (blended.isNull()) {
        if (errorMessage)
            *errorMessage = msgText(108);
        return false;
    }
    view->showTextured(blended);
    return true;
}

} // namespace gm::app
