#include "preview/PreviewRender.h"

#include "core/Numeric.h"
#include "core/Random.h"
#include "lang/LanguageTable.h"
#include "render/AsciiArt.h"
#include "render/CrazyCharacters.h"
#include "render/TextMosaic.h"
#include "render/TextMosaicCommon.h"
#include "render/toolkit/Resample.h"
#include "render/toolkit/ResultSize.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace gm {

namespace {

// The size multiplier of an art type, in tenths; crazy characters draw on
// the picture's own size.
int sizeTenths(ArtCode art, const ProjectParameters &p)
{
    switch (art) {
    case ArtMosaic:
        return p.value(P::SizeBar);
    case ArtASCII:
        return p.value(P::SizeBar2);
    case ArtWord:
        return p.value(P::SizeBar3);
    default: // crazy characters, and the types without a preview
        break;
    }
    return 10;
}

// The block variant of ASCII art draws tiles of a fixed size, so it does not
// scale: its preview is always the whole result at scale 1.
bool fixedScale(const PreviewRequest &r)
{
    return r.art == ArtASCII && r.params.flag(P::CBBlok);
}

int scaledLength(int value, double scale)
{
    return std::max(1, roundHalfEven(value * scale));
}

// The part of the picture under `area` (result pixels), widened to whole
// pixels, and that part again in result pixels.
struct PictureCut {
    QRect picture;
    QRectF area;
};

PictureCut cutFor(QRect area, QSize pictureSize, QSize resultSize)
{
    const double fx = double(pictureSize.width()) / resultSize.width();
    const double fy = double(pictureSize.height()) / resultSize.height();
    const int x0 = std::clamp(int(std::floor(area.left() * fx)), 0, pictureSize.width() - 1);
    const int y0 = std::clamp(int(std::floor(area.top() * fy)), 0, pictureSize.height() - 1);
    const int x1 = std::clamp(int(std::ceil((area.left() + area.width()) * fx)), x0 + 1, pictureSize.width());
    const int y1 = std::clamp(int(std::ceil((area.top() + area.height()) * fy)), y0 + 1, pictureSize.height());
    PictureCut cut;
    cut.picture = QRect(x0, y0, x1 - x0, y1 - y0);
    cut.area = QRectF(x0 / fx, y0 / fy, (x1 - x0) / fx, (y1 - y0) / fy);
    return cut;
}

// A picture that goes with the source picture (the density mask) cut to the
// same part, in its own pixels.
QImage cutAlong(const QImage &image, QRect picturePart, QSize pictureSize)
{
    if (image.isNull() || picturePart == QRect(QPoint(0, 0), pictureSize))
        return image;
    const double fx = double(image.width()) / pictureSize.width();
    const double fy = double(image.height()) / pictureSize.height();
    const int x0 = int(std::floor(picturePart.left() * fx));
    const int y0 = int(std::floor(picturePart.top() * fy));
    const int x1 = std::max(x0 + 1, int(std::ceil((picturePart.left() + picturePart.width()) * fx)));
    const int y1 = std::max(y0 + 1, int(std::ceil((picturePart.top() + picturePart.height()) * fy)));
    return image.copy(x0, y0, x1 - x0, y1 - y0);
}

// The picture at a mosaic's result size, as the mosaic renderers resample
// it, kept for the next preview of the same picture at the same size: while
// a slider other than the size multiplier moves, it does not change. The
// renderer takes it as its sample, which gives the bytes of its own
// resampling.
QImage mosaicSample(const QImage &picture, QSize size)
{
    static std::mutex mutex;
    static qint64 keptKey = 0;
    static QImage kept;
    const std::lock_guard lock(mutex);
    if (!kept.isNull() && keptKey == picture.cacheKey() && kept.size() == size)
        return kept;
    kept = QImage();
    QImage sample = resampleLanczos3(picture, size.width(), size.height(), 2);
    if (!sample.isNull()) {
        kept = sample;
        keptKey = picture.cacheKey();
    }
    return sample;
}

// A picture resized for crazy characters (the picture, its opacity, the
// drawing layer), kept for the next previews: a few of each size.
QImage keptResample(const QImage &image, QSize size, QString *error)
{
    struct Kept {
        qint64 key = 0;
        QImage image;
    };
    static std::mutex mutex;
    static std::vector<Kept> kept;
    const std::lock_guard lock(mutex);
    for (const Kept &k : kept)
        if (k.key == image.cacheKey() && k.image.size() == size)
            return k.image;
    QImage resized = ResampleBitmap(image, size.width(), size.height(), error);
    if (!resized.isNull()) {
        if (kept.size() >= 4)
            kept.erase(kept.begin());
        kept.push_back({image.cacheKey(), resized});
    }
    return resized;
}

// The same for word art's grey map, which also follows the contrast and
// threshold settings.
QImage wordGrey(const QImage &picture, const ProjectParameters &params, QSize size, QString *error)
{
    static std::mutex mutex;
    static qint64 keptKey = 0;
    static int keptContrast = 0, keptThreshold = 0;
    static QImage kept;
    const std::lock_guard lock(mutex);
    const int contrast = params.value(P::ContrastBar2), threshold = params.value(P::ThresholdBar);
    if (!kept.isNull() && keptKey == picture.cacheKey() && kept.size() == size && keptContrast == contrast
        && keptThreshold == threshold)
        return kept;
    kept = wordArtSizedGreyMap(picture, params, size, error);
    keptKey = picture.cacheKey();
    keptContrast = contrast;
    keptThreshold = threshold;
    return kept;
}

} // namespace

QSize previewResultSize(const PreviewRequest &r)
{
    if (r.picture.isNull())
        return {};
    if (fixedScale(r)) {
        // Tiles of 8 x 16 pixels, two picture rows to a text row.
        const QSize need = asciiSourceNeed(r.picture.size(), r.params);
        return QSize(need.width() * 8, need.height() * 8);
    }
    if (r.art == ArtMosaic)
        return mosaicResultSize(r.picture.size(), r.params.value(P::SizeBar));
    return scaledResultSize(r.picture.size(), sizeTenths(r.art, r.params));
}

ProjectParameters previewParameters(ArtCode art, const ProjectParameters &params, double scale)
{
    ProjectParameters p = params;
    if (scale >= 1.0)
        return p;
    auto scaleAll = [&](std::initializer_list<P> lengths) {
        for (P length : lengths)
            p.setUnchecked(length, scaledLength(params.value(length), scale));
    };
    switch (art) {
    case ArtMosaic:
        scaleAll({P::FontSizeBar, P::LineDistBar});
        if (params.value(P::ChaoticBar) > 0)
            scaleAll({P::ChaoticBar});
        break;
    case ArtASCII:
        scaleAll({P::FontSizeBar2});
        break;
    case ArtWord:
        scaleAll({P::FontSizeBar3, P::LineDistBar2});
        break;
    case ArtCrazy:
        scaleAll({P::FontSizeBar4});
        break;
    default: // the types without a preview
        break;
    }
    return p;
}

Preview renderPreview(const PreviewRequest &r, const ProgressFn &progress)
{
    Preview out;
    if (r.picture.isNull() || r.picture.width() < 1 || r.picture.height() < 1) {
        out.error = langMessage(281);
        return out;
    }
    const QSize pictureSize = r.picture.size();
    out.resultSize = previewResultSize(r);
    if (out.resultSize.isEmpty()) {
        out.error = emptyResultReason(pictureSize, sizeTenths(r.art, r.params));
        return out;
    }
    const QRect whole(QPoint(0, 0), out.resultSize);
    const bool fixed = fixedScale(r);
    const QRect area = (fixed || r.visible.isEmpty()) ? whole : (r.visible & whole);
    if (area.isEmpty()) {
        out.error = langMessage(282);
        return out;
    }
    const double scale = fixed ? 1.0 : std::clamp(r.zoom, 1e-3, 1.0);
    out.scale = scale;

    const PictureCut cut = cutFor(area, pictureSize, out.resultSize);
    const bool cropped = cut.picture != QRect(QPoint(0, 0), pictureSize);
    out.area = cropped ? cut.area : QRectF(whole);
    const QImage picture = cropped ? r.picture.copy(cut.picture) : r.picture;
    // The size the renderer scales by its size multiplier: the picture part
    // at the preview's scale.
    const QSize scaledPicture = scale >= 1.0 ? picture.size()
                                             : QSize(scaledLength(picture.width(), scale),
                                                     scaledLength(picture.height(), scale));
    const ProjectParameters params = previewParameters(r.art, r.params, scale);
    Random random(r.seed);
    QString error;

    switch (r.art) {
    case ArtMosaic: {
        const QImage mask = cutAlong(r.densityMask, cut.picture, pictureSize);
        MosaicInput input{picture, r.text, params};
        input.highQuality = r.highQuality;
        input.densityMask = mask.isNull() ? nullptr : &mask;
        // The centre keeps its place in the picture.
        input.circleCentre = QPointF(
            (r.circleCentre.x() * pictureSize.width() - cut.picture.left()) / cut.picture.width(),
            (r.circleCentre.y() * pictureSize.height() - cut.picture.top()) / cut.picture.height());
        input.pictureSize = scaledPicture;
        const QSize size = mosaicResultSize(scaledPicture, params.value(P::SizeBar));
        QImage sample;
        if (mosaicSizeAllowed(size, &error) && !size.isEmpty()) {
            sample = mosaicSample(picture, size);
            if (!sample.isNull())
                input.presizedSample = &sample;
        }
        error.clear();
        MosaicResult result = renderMosaic(input, random, progress);
        out.image = std::move(result.image);
        out.cancelled = result.cancelled;
        error = result.error;
        break;
    }
    case ArtASCII: {
        std::optional<ArtResult> result =
            renderAsciiArt(picture, params, random, progress, &error, scaledPicture);
        if (result) {
            out.image = std::move(result->image);
            out.cancelled = result->cancelled;
        }
        break;
    }
    case ArtWord: {
        WordArtInk ink = r.wordInk;
        if (scale < 1.0)
            ink.probeFontSize = scaledLength(ink.probeFontSize, scale);
        const QSize size = scaledResultSize(scaledPicture, params.value(P::SizeBar3));
        QImage grey;
        if (!size.isEmpty() && resultSizeAllowed(QString(), size, params.value(P::SizeBar3), nullptr))
            grey = wordGrey(picture, params, size, nullptr);
        std::optional<ArtResult> result = renderWordArt(picture, r.text, params, random, progress, &error, ink,
                                                        scaledPicture, grey.isNull() ? nullptr : &grey);
        if (result) {
            out.image = std::move(result->image);
            out.cancelled = result->cancelled;
        }
        break;
    }
    case ArtCrazy: {
        // Crazy characters draw on the picture's own pixels: the picture
        // (and its opacity) go in at the preview's size.
        QImage source = picture;
        QImage alpha = cutAlong(r.alpha, cut.picture, pictureSize);
        QImage layer = r.crazyLayer.size() == pictureSize ? cutAlong(r.crazyLayer, cut.picture, pictureSize) : QImage();
        if (scaledPicture != picture.size()) {
            source = keptResample(picture, scaledPicture, &error);
            for (QImage *other : {&alpha, &layer})
                if (!other->isNull() && !source.isNull())
                    *other = keptResample(*other, scaledPicture, &error);
        }
        if (source.isNull())
            break;
        CrazyRunResult result =
            renderCrazyArt(source, alpha, params, random, progress, layer, r.crazySelectColour);
        out.image = std::move(result.layer);
        out.cancelled = result.outcome.cancelled;
        break;
    }
    default: // the types without a preview
        break;
    }
    if (out.image.isNull() && !out.cancelled && error.isEmpty())
        error = langMessage(283);
    out.error = error;
    return out;
}

} // namespace gm
