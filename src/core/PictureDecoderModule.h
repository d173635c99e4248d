#pragma once
// The readers of core/PictureDecoders.h (the general raster library, camera
// raws, JPEG XR, DICOM, libtiff) live in a module of their own
// (libglyphmesh-pictures.so), so that their libraries are mapped only by a
// process that reads such a picture. The picture loader reaches them through
// this table; the module is loaded on first use from beside the executable
// (the build tree) or from the installed module folder. A program that links
// the readers itself (the movie tool, the tests, the fuzz targets) uses its
// own table and loads nothing.

#include "core/PictureFormats.h"

#include <QImage>
#include <QString>

#include <optional>

namespace gm {

struct PictureDecoderTable {
    int version = 0; // kPictureDecoderVersion of the module's build
    std::optional<QImage> (*decode)(const PictureFormat &, const uchar *, qint64, QString *) = nullptr;
    std::optional<QImage> (*tiffWithAlpha)(const uchar *, qint64, QString *) = nullptr;
};

inline constexpr int kPictureDecoderVersion = 1;
inline constexpr char kPictureDecoderModuleFile[] = "libglyphmesh-pictures.so";
inline constexpr char kPictureDecoderModuleEntry[] = "glyphmesh_picture_decoders";

// The readers' table, loaded once; nullptr with the reason in *errorMessage
// when the module is missing or does not match this program.
const PictureDecoderTable *pictureDecoders(QString *errorMessage);

} // namespace gm
