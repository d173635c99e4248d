#pragma once
// Which reader takes a picture file: told by the file's first bytes, the
// suffix only a hint for the formats that carry no signature (Targa, WBMP)
// and for camera raws that look like TIFF files. Qt's readers take the
// formats they have; a broader library the others (core/PictureDecoders.h).

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace gm {

enum class PictureDecoder {
    None,     // not a picture this program can read
    Qt,       // QImageReader with the format `name`
    Magick,   // the general raster library with the coder `name`
    CameraRaw,
    JpegXr,
    Dicom,
};

struct PictureFormat {
    PictureDecoder decoder = PictureDecoder::None;
    // The Qt format ("png") or the library's coder ("PSD").
    QByteArray name;
};

// How many leading bytes detectPictureFormat looks at (fewer when the file is shorter).
inline constexpr int kPictureSniffBytes = 4096;

// The reader for a file that begins with `head`; `suffix` is the file's
// suffix without the dot (any case), or empty.
PictureFormat detectPictureFormat(const QByteArray &head, const QString &suffix);

// The suffixes of the open-picture dialog ("jpeg", "jpg", ...), in its order.
QStringList pictureDialogSuffixes();

// True when a picture whose content is complete would end with an EOI
// marker: false for a JPEG cut off before its last scan ends.
bool jpegDataComplete(const uchar *data, qint64 size);

} // namespace gm
