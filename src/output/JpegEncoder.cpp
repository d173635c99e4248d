#include "output/JpegEncoder.h"

#include "core/PictureMemory.h"
#include "lang/LanguageTable.h"

#include <QIODevice>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace gm {

namespace {

constexpr size_t kBufferBytes = 256 * 1024;

struct Destination {
    jpeg_destination_mgr manager;
    QIODevice *device;
    std::vector<JOCTET> buffer;
    bool failed = false;
};

void initDestination(j_compress_ptr cinfo)
{
    auto *d = reinterpret_cast<Destination *>(cinfo->dest);
    d->manager.next_output_byte = d->buffer.data();
    d->manager.free_in_buffer = d->buffer.size();
}

boolean emptyBuffer(j_compress_ptr cinfo)
{
    auto *d = reinterpret_cast<Destination *>(cinfo->dest);
    const qint64 n = qint64(d->buffer.size());
    if (d->device->write(reinterpret_cast<const char *>(d->buffer.data()), n) != n)
        d->failed = true; // the device keeps its own error; the codec goes on
    d->manager.next_output_byte = d->buffer.data();
    d->manager.free_in_buffer = d->buffer.size();
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    auto *d = reinterpret_cast<Destination *>(cinfo->dest);
    const qint64 n = qint64(d->buffer.size() - d->manager.free_in_buffer);
    if (n > 0 && d->device->write(reinterpret_cast<const char *>(d->buffer.data()), n) != n)
        d->failed = true;
}

struct ErrorManager {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr cinfo)
{
    auto *e = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

void onMessage(j_common_ptr, int) {}

// The encoding itself; no object with a destructor lives in this frame, so
// the codec's error jump leaves nothing behind.
bool encode(jpeg_compress_struct *cinfo, ErrorManager *err, Destination *dest, const QImage &rows,
            int quality, int dotsPerInch, const ProgressFn *progress)
{
    if (setjmp(err->jump)) {
        jpeg_destroy_compress(cinfo);
        return false;
    }
    jpeg_create_compress(cinfo);
    cinfo->dest = &dest->manager;
    cinfo->image_width = JDIMENSION(rows.width());
    cinfo->image_height = JDIMENSION(rows.height());
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_EXT_BGRX; // 0xAARRGGBB as it lies in memory
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    cinfo->density_unit = 1; // dots per inch
    cinfo->X_density = UINT16(dotsPerInch);
    cinfo->Y_density = UINT16(dotsPerInch);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows.constScanLine(int(cinfo->next_scanline)));
        jpeg_write_scanlines(cinfo, &row, 1);
        const JDIMENSION done = cinfo->next_scanline;
        if (*progress && (done % 256 == 0 || done == cinfo->image_height)
            && !(*progress)(done, cinfo->image_height)) {
            std::strcpy(err->message, "cancelled");
            jpeg_destroy_compress(cinfo);
            return false;
        }
    }
    jpeg_finish_compress(cinfo);
    jpeg_destroy_compress(cinfo);
    return true;
}

} // namespace

bool writeJpeg(const QImage &picture, QIODevice &out, int quality, int dotsPerInch, QString *errorMessage,
               const ProgressFn &progress)
{
    // 32-bit pictures are read as they are (the unused byte is skipped, so
    // alpha drops out); others are made 32-bit first.
    const QImage rows = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                            ? picture
                            : convertImage(picture, QImage::Format_RGB32);
    if (rows.isNull()) {
        if (errorMessage)
            *errorMessage = langMessage(240);
        return false;
    }
    Destination dest;
    dest.device = &out;
    dest.buffer.resize(kBufferBytes);
    dest.manager.init_destination = initDestination;
    dest.manager.empty_output_buffer = emptyBuffer;
    dest.manager.term_destination = termDestination;
    ErrorManager err{};
    jpeg_compress_struct cinfo{};
    cinfo.err = jpeg_std_error(&err.manager);
    err.manager.error_exit = onError;
    err.manager.emit_message = onMessage;
    if (!encode(&cinfo, &err, &dest, rows, quality, dotsPerInch, &progress)) {
        if (errorMessage)
            *errorMessage = QString::fromLocal8Bit(err.message);
        return false;
    }
    if (dest.failed) {
        if (errorMessage)
            *errorMessage = out.errorString();
        return false;
    }
    return true;
}

} // namespace gm
