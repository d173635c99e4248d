/*
 * Lists and loads texture pictures and lays them under a finished result. A texture passes from
 * loadTexture() to scaledTextureTile(), which sets its zoom, and on to blendTextureOverResult(),
 * which repeats the tile and mixes it in; applyTexture() joins the last two steps. Pictures are
 * taken by const reference and new ones returned, so the caller's result stays unchanged. Failures
 * show as a null picture, or in loadTexture() as an empty optional with a message.
 */
#include "prep/Texture.h"

#include "base/SafeFile.h"
#include "core/Numeric.h"
#include "core/PictureMemory.h"
#include "core/ProjectParameters.h"
#include "lang/LanguageTable.h"
#include "prep/PrepImage.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <array>

namespace gm {

QStringList textureList(const QString &folder)
{
    QDir dir(folder);
    // An empty path has to be caught here, because QDir takes it as the current directory.
    if (folder.isEmpty() || !dir.exists())
        return {};
    QStringList names = dir.entryList({QStringLiteral("t_*.jpg")},
                                      QDir::Files | QDir::Readable | QDir::NoDotAndDotDot,
                                      QDir::Name | QDir::IgnoreCase);
    // Cut after sorting, so the names dropped are the last ones in the list.
    if (names.size() > kMaxTextures)
        names = names.mid(0, kMaxTextures);
    return names;
}

QString textureDisplayName(const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes, so "t_a.b.jpg" gives "t_a.b". A dot in first place is kept, as
    // the name would otherwise be empty.
    return dot > 0 ? name.left(dot) : name;
}

QImage toGrey(const QImage &picture)
{
    if (picture.isNull())
        return {};
    QImage out = convertImage(picture, QImage::Format_ARGB32);
    if (out.isNull())
        return {};
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            // The weights add up to 1000, so white stays 255; the 500 rounds to nearest. Pure red
            // gives (76245 + 500) / 1000 = 76.
            const int g = (qRed(p) * 299 + qGreen(p) * 587 + qBlue(p) * 114 + 500) / 1000;
            line[x] = qRgb(g, g, g);
        }
    }
    return out;
}

std::optional<QImage> loadTexture(const QString &path, bool blackWhite, QString *errorMessage)
{
    auto fail = [&](const QString &why) -> std::optional<QImage> {
        if (errorMessage)
            *errorMessage = why;
        return std::nullopt;
    };
    // The checks run from cheap to costly, so the message names the first cause found: not a file,
    // not readable, too large, not decodable.
    if (!QFileInfo(path).isFile())
        return fail(langMessage(276).arg(path));
    if (const QString reason = readFailureReason(path); !reason.isEmpty())
        return fail(langMessage(277).arg(path, reason));
    QImageReader reader(path);
    const QSize size = reader.size();
    // The size is asked for before decoding, so an oversized picture is refused without memory
    // being spent on its pixels. Some formats cannot tell their size in advance; those go on to
    // the read.
    if (size.isValid() && (size.width() > kMaxPrepSide || size.height() > kMaxPrepSide
                           || static_cast<long long>(size.width()) * size.height() > kMaxPrepPixels))
        return fail(langMessage(278)
                        .arg(path)
                        .arg(size.width())
                        .arg(size.height()));
    QImage image = reader.read();
    if (image.isNull())
        return fail(langMessage(279)
                        .arg(path, reader.errorString()));
    image = blackWhite ? toGrey(image) : convertImage(image, QImage::Format_ARGB32);
    if (image.isNull())
        return fail(langMessage(280).arg(path));
    // Textures are opaque: a transparent texture pixel is seen as its colour.
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] |= 0xFF000000u;
    }
    return image;
}

QImage scaledTextureTile(const QImage &texture, int sizeTenths)
{
    if (texture.isNull())
        return {};
    // A zoom of 15 turns 120 pixels into 180. The lower bound of 1 keeps a tiny texture from
    // rounding to an empty tile.
    const int w = std::max(1, roundHalfEven(static_cast<double>(sizeTenths) * texture.width() / 10.0));
    const int h = std::max(1, roundHalfEven(static_cast<double>(sizeTenths) * texture.height() / 10.0));
    // At an unchanged size, as with zoom 10, the filter is skipped and the pixels stay exact.
    if (w == texture.width() && h == texture.height())
        return convertImage(texture, QImage::Format_ARGB32);
    return resampleLanczos(texture, QSize(w, h));
}

QImage blendTextureOverResult(const QImage &result, const QImage &textureTile, int transparency)
{
    if (result.isNull() || textureTile.isNull())
        return {};
    const int a = std::clamp(transparency, 0, 255);
    QImage out = allocateImage(result.size(), QImage::Format_ARGB32);
    if (out.isNull())
        return {};
    const QImage res = convertImage(result, QImage::Format_ARGB32);
    const QImage tile = convertImage(textureTile, QImage::Format_ARGB32);
    if (res.isNull() || tile.isNull())
        return {};

    // round(a*v/255) never meets a half (2*a*v is even, 255 odd), so plain
    // rounding is exact; two tables hold both products.
    std::array<uint8_t, 256> fromResult{}, fromTexture{};
    // With a = 128 a result level of 200 gives 100 and a texture level of 100 gives 50, together
    // 150. The entries never exceed a and 255 - a, so a sum stays within 255.
    for (int v = 0; v < 256; ++v) {
        fromResult[v] = static_cast<uint8_t>((2 * a * v + 255) / 510);
        fromTexture[v] = static_cast<uint8_t>((2 * (255 - a) * v + 255) / 510);
    }
    auto channel = [&](int r, int t) { return std::min(255, fromResult[r] + fromTexture[t]); };

    const int w = res.width(), h = res.height();
    const int tw = tile.width(), th = tile.height();
    for (int y = 0; y < h; ++y) {
        const auto *rl = reinterpret_cast<const QRgb *>(res.constScanLine(y));
        // The remainder repeats the tile from the top left corner; a non-null tile has at least
        // one row and column, so the divisor is never 0.
        const auto *tl = reinterpret_cast<const QRgb *>(tile.constScanLine(y % th));
        auto *ol = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb r = rl[x];
            const QRgb t = tl[x % tw];
            ol[x] = qRgb(channel(qRed(r), qRed(t)), channel(qGreen(r), qGreen(t)),
                         channel(qBlue(r), qBlue(t)));
        }
    }
    return out;
}

QImage applyTexture(const QImage &result, const QImage &texture, int sizeTenths, int transparency)
{
    // A tile that could not be made is null, which the blend passes on as a null picture.
    return blendTextureOverResult(result, scaledTextureTile(texture, sizeTenths), transparency);
}

QImage applyTexture(const QImage &result, const QImage &texture, const ProjectParameters &params)
{
    return applyTexture(result, texture, params.value(P::TextureSizeBar),
                        params.value(P::TextureTransBar));
}

// The caller should test for the empty name before appending it to a folder, as the path would
// then mean the folder itself.
QString textureResultFileName(int artMode)
{
    switch (artMode) {
    case 1: return QStringLiteral("mosa32~.bmp");
    case 2: return QStringLiteral("asci32~.bmp");
    case 3: return QStringLiteral("word32~.bmp");
    case 4: return QStringLiteral("text32~.bmp");
    case 5: return QStringLiteral("crazyimg~.bmp");
    case 6: return QStringLiteral("drawimg~.bmp");
    default: return {};
    }
}

} // namespace gm
