#pragma once
// The source picture: reading a picture file of any format the image readers
// know, splitting its opacity off into a grey picture and folding it back into
// the alpha byte, and the small preview shown at the top left of the window.
//
// Loading never changes anything the caller holds: on failure the caller
// keeps its previous picture and shows the returned message.

#include "core/PictureMemory.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace gm {

// Largest picture we agree to decode: each side and the pixel count are the
// Source row of the limits table (core/PictureMemory.h).
// Largest picture read from a pipe or standard input, which is held in memory whole.
inline constexpr qint64 kMaxPictureStreamBytes = 256LL * 1024 * 1024;

struct SourcePicture {
    // SourceBitmap: Format_ARGB32 (not premultiplied). The colours are the
    // picture composited onto the plain background; the alpha byte is the
    // intensity of the matching `alpha` pixel, so renderers see the opacity.
    QImage source;
    // AlphaBitmap: Format_ARGB32, opacity as opaque grey (white = opaque).
    // Null when the picture has no alpha channel (hadAlpha false): its
    // readers take a null alpha picture as white everywhere, so an opaque
    // picture holds no full-size copy of white.
    QImage alpha;
    // SampleBitmap right after loading: a copy of `source` (shared until one
    // of them is changed; render preparation resamples it to the output size).
    QImage sample;
    bool hadAlpha = false;
    QString path;
    // The size the file holds. Larger than source.size() when the loader was
    // allowed to decode a reduced picture (see loadSourcePicture).
    QSize fileSize;
};

// The colour that transparent parts of a picture are composited onto.
inline constexpr QRgb kPictureBackground = 0xFFFFFFFFu;

// Intensity of a pixel as the alpha byte of the source picture takes it:
// (61·R + 174·G + 21·B) >> 8; white gives 255 and grey level g gives g.
constexpr int alphaIntensity(QRgb c)
{
    return (61 * static_cast<int>(qRed(c)) + 174 * static_cast<int>(qGreen(c))
            + 21 * static_cast<int>(qBlue(c))) >> 8;
}

// True when a picture of this size may be decoded; otherwise false with a
// message (which does not name the file). A drawing canvas is held to the
// same limits; `what` names it at the start of the message ("The canvas"),
// the picture when it is empty.
bool pictureSizeAllowed(QSize size, QString *errorMessage, const QString &what = QString());

// Reads the picture at `path` ("-" standard input; a pipe is read whole
// into memory) (the first frame of an animation or the first
// page of a document). The content chooses the reader (core/PictureFormats),
// so a picture with the wrong suffix still loads. Orientation tags of
// photographs are applied. Returns nullopt with a message naming the file
// when it is missing, empty, not a picture, damaged (a file cut short
// included, in every format), or larger than the limits above.
std::optional<SourcePicture> loadSourcePicture(const QString &path, QString *errorMessage);

// The same for a caller that needs fewer pixels than the file holds: given
// the file's size, `enough` says how large the picture must stay (each side).
// A JPEG is then decoded at the smallest of 1/2, 1/4 or 1/8 of its size that
// keeps both sides at least that large (the decoder's own reduction, which
// also saves most of the decoding); other formats load whole. fileSize tells
// the caller the size the file holds.
std::optional<SourcePicture> loadSourcePicture(const QString &path, QString *errorMessage,
                                               const std::function<QSize(QSize fileSize)> &enough);

// A picture file as it was decoded, its colours and opacity as they stand
// (no compositing, no alpha picture): for a caller that draws it itself.
struct DecodedPicture {
    QImage image;       // as the reader gave it (any format)
    QSize fileSize;     // the size the file holds (larger when reduced)
    QString path;
};
// The reading of loadSourcePicture with its checks, messages and reduced
// decoding, without splitting the opacity off.
std::optional<DecodedPicture> decodePicture(const QString &path, QString *errorMessage,
                                            const std::function<QSize(QSize fileSize)> &enough = {});

// The reduced size loadSourcePicture decodes a JPEG of fileSize at, given
// the size that is enough; fileSize itself when no reduction keeps to it.
QSize reducedDecodeSize(QSize fileSize, QSize enough);

// The same split for a picture already in memory (a movie frame, a pasted
// picture). `background` is the colour transparent parts are composited onto.
// Returns nullopt when the image is null, too large, or memory runs out.
std::optional<SourcePicture> sourcePictureFromImage(const QImage &image, QString *errorMessage,
                                                    QRgb background = kPictureBackground);

// File-dialog name filters for the pictures the installed readers handle,
// all of them first ("Pictures (*.png *.jpg ...)"), then "All files (*)".
QStringList sourcePictureNameFilters();

// Where the preview sits in its panel. The box first takes the panel less
// the margins (left s(22), right s(22), top 3, bottom s(50), s(x) being x
// scaled by the UI scale and rounded); the preview copy is resampled to that
// width and the proportional height; then the box shrinks in one direction to
// the picture's proportions and is centred horizontally.
struct PreviewGeometry {
    QRect box;          // the fitted preview box, in panel coordinates
    QSize resampleSize; // size of the resampled preview copy
};
PreviewGeometry previewGeometry(QSize panelSize, double uiScale, QSize pictureSize);

// The preview copy: `picture` resampled with a fast linear filter, as
// straight (not premultiplied) ARGB32. The colours are resampled as they
// stand whatever their opacity, as the renderers read them, and the opacity
// on its own: transparent parts keep the colour they were laid on instead of
// turning black. Returns a null image when the picture is null or the size is
// empty or too large.
QImage resamplePreview(const QImage &picture, QSize size);

} // namespace gm
