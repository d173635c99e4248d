#pragma once
// The readers for the picture formats Qt has no reader for: a general raster
// library limited to the coders named by core/PictureFormats (no vector,
// document, text or network coders, no external programs, no temporary
// pixel files), libraw for camera raws, the JPEG XR library and DCMTK for DICOM. Each checks
// the size the file announces against the picture limits before it decodes.

#include "core/PictureFormats.h"

#include <QImage>
#include <QString>

#include <optional>

namespace gm {

// Decodes the first picture of `data` (size bytes) with the decoder of
// `format` (not PictureDecoder::Qt). Returns the picture upright (an
// orientation the file records is applied), or nullopt with a reason a user
// can read (without the file's name).
std::optional<QImage> decodeWithLibrary(const PictureFormat &format, const uchar *data, qint64 size,
                                        QString *why);

// DICOM files (the decoder of PictureDecoder::Dicom).
std::optional<QImage> decodeDicom(const uchar *data, qint64 size, QString *why);

// A TIFF picture with opacity through libtiff's RGBA reader (for the grey
// ones with opacity, which Qt's reader reads without it).
std::optional<QImage> decodeTiffWithAlpha(const uchar *data, qint64 size, QString *why);

// The picture turned as an EXIF orientation (1-8) says.
QImage applyExifOrientation(QImage image, int orientation);

// The orientation (1-8) an EXIF block records: a TIFF header and its first
// directory, perhaps after "Exif\0\0". 1 when it records none.
int exifOrientation(const QByteArray &exif);

} // namespace gm
