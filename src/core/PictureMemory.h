#pragma once
// Every full-size picture the program makes is checked here: one table of
// limits by what the picture is for, one allocator and one format converter,
// so that a picture too large or memory running out is a message, never a
// crash or a hang.
//
// The converter works in bands of rows small enough that Qt converts each on
// the calling thread: Qt's own conversion of a large picture hands parts of
// it to a thread pool and, when memory is short, can wait for ever for
// threads that were never started.

#include <QImage>
#include <QSize>
#include <QString>

#include <climits>
#include <cstddef>

namespace gm {

// What a picture is for; each kind has a row in the limits table.
enum class PictureKind {
    Source,    // a picture read from a file, a drawing canvas, a movie frame
    Working,   // a working picture or result of the preparation tools and the arts
    Result,    // a text mosaic's result, and the copies made to write a result
    Resampled, // a picture the resampler makes
};

struct PictureLimit {
    qint64 pixels; // width x height at most
    int side;      // each side at most
};

// The limits table, in the order of PictureKind. A loaded picture is held
// three times at full size (source, alpha, sample); a mosaic result three
// times (result, sample, blend mask) still fits a desktop's memory.
inline constexpr PictureLimit kPictureLimits[] = {
    {100'000'000, 30000},   // Source
    {200'000'000, 65535},   // Working
    {400'000'000, 65535},   // Result
    {400'000'000, INT_MAX}, // Resampled
};

constexpr const PictureLimit &pictureLimit(PictureKind kind) { return kPictureLimits[std::size_t(kind)]; }

// True when `size` has pixels and is within the limits of `kind`.
constexpr bool pictureFits(QSize size, PictureKind kind)
{
    const PictureLimit &l = pictureLimit(kind);
    return size.width() > 0 && size.height() > 0 && size.width() <= l.side && size.height() <= l.side
           && qint64(size.width()) * size.height() <= l.pixels;
}

// The rows of the table under the names the code reads them by.
inline constexpr int kMaxPictureSide = pictureLimit(PictureKind::Source).side;
inline constexpr qint64 kMaxPicturePixels = pictureLimit(PictureKind::Source).pixels;
inline constexpr long long kMaxPrepPixels = pictureLimit(PictureKind::Working).pixels;
inline constexpr int kMaxPrepSide = pictureLimit(PictureKind::Working).side;
inline constexpr long long kMaxMosaicPixels = pictureLimit(PictureKind::Result).pixels;
inline constexpr qint64 kMaxResamplePixels = pictureLimit(PictureKind::Resampled).pixels;

// A new picture (its pixels not set), or a null one with a message when the
// size is empty or over the limits of `kind` or memory runs out.
QImage allocateImage(QSize size, QImage::Format format, QString *errorMessage = nullptr,
                     PictureKind kind = PictureKind::Working);

// `image` in `format` (the same bytes as QImage::convertToFormat), filled
// band by band on the calling thread; `image` itself when it is in `format`
// already. Null with a message when memory runs out. For destination
// formats without a colour table.
QImage convertImage(const QImage &image, QImage::Format format, QString *errorMessage = nullptr);

// The same into `image` itself: between two 32-bit formats in its own rows
// (no second full-size picture when nobody else holds it), on up to
// `threads` threads, otherwise as convertImage. False when memory runs out
// (`image` may then be null).
bool convertImageInPlace(QImage &image, QImage::Format format, QString *errorMessage = nullptr, int threads = 1);

} // namespace gm
