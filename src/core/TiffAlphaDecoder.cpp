// Grey TIFF pictures with opacity, which Qt's TIFF reader reads without it:
// libtiff's RGBA reader, from memory, with its messages kept to itself.
#include "core/PictureDecoders.h"

#include "core/PictureMemory.h"
#include "core/SourcePicture.h"
#include "lang/LanguageTable.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>

namespace gm {

namespace {

// A read position over bytes the caller owns: nothing is copied or freed here, so the bytes must
// stay valid until TIFFClose.
struct MemoryFile {
    const uchar *data;
    qint64 size;
    qint64 pos = 0;
};

tsize_t readProc(thandle_t h, tdata_t buffer, tsize_t n)
{
    auto *f = static_cast<MemoryFile *>(h);
    // With size 10, pos 8 and n 4, two bytes are copied. At or past the end count is 0, which
    // libtiff sees as a short read.
    const qint64 count = std::clamp<qint64>(f->size - f->pos, 0, n);
    std::memcpy(buffer, f->data + f->pos, size_t(count));
    f->pos += count;
    return tsize_t(count);
}
tsize_t writeProc(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t seekProc(thandle_t h, toff_t offset, int whence)
{
    auto *f = static_cast<MemoryFile *>(h);
    const qint64 base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->size : 0;
    const qint64 to = base + qint64(offset);
    if (to < 0)
        return toff_t(-1);
    // A position past the end is accepted; readProc then delivers nothing.
    f->pos = to;
    return toff_t(to);
}
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) { return toff_t(static_cast<MemoryFile *>(h)->size); }
int mapProc(thandle_t, tdata_t *, toff_t *) { return 0; }
void unmapProc(thandle_t, tdata_t, toff_t) {}

// The library's errors and warnings go to the caller's message instead of
// standard error.
int errorProc(TIFF *, void *user, const char *, const char *format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    auto *why = static_cast<QString *>(user);
    // The first message is kept and later ones are dropped. Returning 1 tells libtiff that the
    // message is dealt with, so its global handler does not print it as well.
    if (why->isEmpty())
        *why = QString::fromLocal8Bit(text);
    return 1;
}
int warningProc(TIFF *, void *, const char *, const char *, va_list) { return 1; }

} // namespace

std::optional<QImage> decodeTiffWithAlpha(const uchar *data, qint64 size, QString *why)
{
    MemoryFile file{data, size};
    QString libraryError;
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, errorProc, &libraryError);
    TIFFOpenOptionsSetWarningHandlerExtR(options, warningProc, nullptr);
    // The "m" in the mode turns memory mapping off, so the data comes through readProc and
    // seekProc.
    TIFF *tif = TIFFClientOpenExt("picture", "rm", &file, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                  unmapProc, options);
    // The open handle has its own copy of the handlers, so the options can go now, whether or not
    // opening worked. libraryError must outlive tif, which keeps a pointer to it.
    TIFFOpenOptionsFree(options);
    auto damaged = [&]() {
        *why = langMessage(143).arg(libraryError.isEmpty() ? langMessage(144) : libraryError);
        return std::nullopt;
    };
    if (!tif)
        return damaged();
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    // The tags are unsigned 32-bit: a width of 4000000000 cast straight to int would turn
    // negative, so it is cut to INT_MAX before the check.
    if (!pictureSizeAllowed(QSize(int(std::min<uint32_t>(w, INT_MAX)), int(std::min<uint32_t>(h, INT_MAX))), why)) {
        TIFFClose(tif);
        return std::nullopt;
    }
    // Colours stored multiplied by their opacity (associated) come so;
    // straight ones come straight.
    uint16_t extraCount = 0;
    const uint16_t *extra = nullptr;
    const bool associated = TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0
                            && extra[0] == EXTRASAMPLE_ASSOCALPHA;
    QImage out = allocateImage(QSize(int(w), int(h)),
                               associated ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888, why,
                               PictureKind::Source);
    if (out.isNull()) {
        TIFFClose(tif);
        return std::nullopt;
    }
    // The raster is packed ABGR words: R G B A bytes on a little-endian machine.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the RGBA raster is read as bytes R G B A");
    // libtiff writes rows without padding, so the image must have exactly 4 bytes per pixel in a
    // row. Top left is asked for because the library's default raster starts at the bottom row,
    // while QImage starts at the top.
    const int ok = out.bytesPerLine() == qsizetype(w) * 4
                       ? TIFFReadRGBAImageOriented(tif, w, h, reinterpret_cast<uint32_t *>(out.bits()),
                                                   ORIENTATION_TOPLEFT, 0)
                       : 0;
    TIFFClose(tif);
    // With stopOnError 0 the reader carries on after a bad strip and can still report success, so
    // a collected error message also counts as damage.
    if (!ok || !libraryError.isEmpty())
        return damaged();
    return out;
}

} // namespace gm
