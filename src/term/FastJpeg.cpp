/*
 * Decodes a JPEG file with libjpeg straight into a QImage, reduced by up to 8 during the decoding.
 * The first bytes, the Exif orientation, the colour space and the size are checked before a pixel
 * is decoded, and a failed check gives nullopt so that the caller can turn to another loader.
 * Errors inside libjpeg come back by longjmp to one place in decodeJpegReduced, which frees the
 * decoder. Warnings set a flag that is read after the last row, because damage may show up late in
 * the file.
 */
#include "term/FastJpeg.h"

#include "core/PictureMemory.h"
#include "core/SourcePicture.h"

#include <QFile>
#include <QImage>

#include <cstring>
#include <csetjmp>
#include <cstdio>
#include <functional>
#include <memory>

extern "C" {
#include <jpeglib.h>
}

namespace gm::term {

namespace {

// The callbacks get a pointer to base and cast it to the whole struct, so base must stay the first
// member.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool warned = false; // a damaged or cut-short file: the loader refuses it with its reason
};

// libjpeg expects error_exit not to return; the jump lands in the setjmp block of
// decodeJpegReduced.
extern "C" void onJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1);
}

extern "C" void onJpegMessage(j_common_ptr info, int level)
{
    // Warnings about corrupt data come with level -1; trace messages, 0 and up, are dropped.
    if (level < 0)
        reinterpret_cast<ErrorManager *>(info->err)->warned = true;
}

// The orientation an Exif block gives (1 when it gives none).
int exifOrientation(const jpeg_decompress_struct &c)
{
    for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->data_length < 14 || std::memcmp(m->data, "Exif\0\0", 6) != 0)
            continue;
        const JOCTET *t = m->data + 6;
        const unsigned size = m->data_length - 6;
        const bool little = t[0] == 'I';
        const auto u16 = [&](unsigned at) -> unsigned {
            return at + 2 > size ? 0 : little ? t[at] | t[at + 1] << 8 : t[at] << 8 | t[at + 1];
        };
        const auto u32 = [&](unsigned at) -> unsigned {
            return at + 4 > size ? 0
                   : little      ? t[at] | t[at + 1] << 8 | t[at + 2] << 16 | unsigned(t[at + 3]) << 24
                                 : unsigned(t[at]) << 24 | t[at + 1] << 16 | t[at + 2] << 8 | t[at + 3];
        };
        const unsigned ifd = u32(4);
        const unsigned entries = u16(ifd);
        for (unsigned i = 0; i < entries; ++i) {
            // A directory is a 2-byte count and then 12-byte entries: with ifd at 8, entry 1
            // starts at 8 + 2 + 12 = 22 and its value is read at 30.
            const unsigned e = ifd + 2 + 12 * i;
            if (e + 12 > size)
                return 0; // damaged: the general loader decides
            if (u16(e) == 0x0112)
                return int(u16(e + 8));
        }
    }
    return 1;
}

} // namespace

std::optional<QImage> decodeJpegReduced(const QString &path, const std::function<QSize(QSize)> &enough,
                                        QSize *fileSize)
{
    if (path == QLatin1String("-"))
        return std::nullopt;
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(QFile::encodeName(path).constData(), "rb"), std::fclose);
    if (!file)
        return std::nullopt;
    unsigned char magic[3] = {};
    if (std::fread(magic, 1, 3, file.get()) != 3 || magic[0] != 0xFF || magic[1] != 0xD8 || magic[2] != 0xFF)
        return std::nullopt;
    std::rewind(file.get());

    jpeg_decompress_struct c{};
    ErrorManager errors{};
    c.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onJpegError;
    errors.base.emit_message = onJpegMessage;
    QImage image;
    // Zero on the first pass; a libjpeg error later returns here with 1. c was zeroed above, so it
    // can be destroyed even when creating it failed.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&c);
        return std::nullopt;
    }
    jpeg_create_decompress(&c);
    jpeg_stdio_src(&c, file.get());
    // Must come before jpeg_read_header, or exifOrientation finds no saved block.
    jpeg_save_markers(&c, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&c, TRUE) != JPEG_HEADER_OK || exifOrientation(c) != 1
        || (c.jpeg_color_space != JCS_YCbCr && c.jpeg_color_space != JCS_GRAYSCALE && c.jpeg_color_space != JCS_RGB)) {
        jpeg_destroy_decompress(&c);
        return std::nullopt;
    }
    const QSize full(int(c.image_width), int(c.image_height));
    if (!pictureSizeAllowed(full, nullptr)) {
        jpeg_destroy_decompress(&c);
        return std::nullopt;
    }
    const QSize reduced = reducedDecodeSize(full, enough ? enough(full) : full);
    c.scale_num = 1;
    // Rounded up, so that 1001 pixels reduced to 501 give (1001 + 500) / 501 = 2; rounding down
    // would give 1.
    c.scale_denom = reduced.width() > 0 ? unsigned(std::max(1, (full.width() + reduced.width() - 1) / reduced.width())) : 1;
    // Only 1, 2, 4 and 8 are the decoder's own reductions.
    c.scale_denom = c.scale_denom >= 8 ? 8 : c.scale_denom >= 4 ? 4 : c.scale_denom >= 2 ? 2 : 1;
    c.dct_method = JDCT_IFAST;
    c.do_fancy_upsampling = FALSE;
    c.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&c);
    image = allocateImage(QSize(int(c.output_width), int(c.output_height)), QImage::Format_RGB32, nullptr,
                          PictureKind::Source);
    if (image.isNull()) {
        jpeg_destroy_decompress(&c);
        return std::nullopt;
    }
    while (c.output_scanline < c.output_height) {
        JSAMPROW row = image.scanLine(int(c.output_scanline));
        jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    if (errors.warned)
        return std::nullopt;
    *fileSize = full;
    return image;
}

} // namespace gm::term
