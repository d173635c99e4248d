#include "core/JpegRows.h"

#include "base/ThreadBudget.h"
#include "core/PictureMemory.h"
#include "core/SourcePicture.h"

#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

extern "C" {
#include <jpeglib.h>
}

namespace gm {

namespace {

struct Errors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool warned;
};

void rowsJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Errors *>(info->err)->jump, 1);
}

void rowsJpegMessage(j_common_ptr info, int level)
{
    // Level -1 is a warning: damaged data the library goes on past.
    if (level < 0)
        reinterpret_cast<Errors *>(info->err)->warned = true;
}

void prepare(jpeg_decompress_struct &c, Errors &errors)
{
    std::memset(&c, 0, sizeof c);
    std::memset(&errors, 0, sizeof errors);
    c.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = rowsJpegError;
    errors.base.emit_message = rowsJpegMessage;
}

struct Header {
    int width = 0, height = 0;
    int step = 8;        // rows of one row of blocks
    bool oneScan = true; // all components in one scan: strips can skip ahead
    J_COLOR_SPACE space = JCS_UNKNOWN;
    int densityUnit = 0, xDensity = 0, yDensity = 0;
};

bool readHeader(const uchar *data, qint64 size, Header *h)
{
    jpeg_decompress_struct c;
    Errors errors;
    prepare(c, errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&c);
        return false;
    }
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, data, static_cast<unsigned long>(size));
    const bool ok = jpeg_read_header(&c, TRUE) == JPEG_HEADER_OK;
    if (ok) {
        h->width = int(c.image_width);
        h->height = int(c.image_height);
        h->step = std::max(1, c.max_v_samp_factor) * DCTSIZE;
        h->oneScan = !jpeg_has_multiple_scans(&c);
        h->space = c.jpeg_color_space;
        if (c.num_components != (h->space == JCS_GRAYSCALE ? 1 : 3))
            h->space = JCS_UNKNOWN;
        h->densityUnit = c.density_unit;
        h->xDensity = c.X_density;
        h->yDensity = c.Y_density;
    }
    const bool warned = errors.warned;
    jpeg_destroy_decompress(&c);
    return ok && !warned;
}

struct Strip {
    const uchar *data;
    qint64 size;
    J_COLOR_SPACE out;
    uchar *bits;
    qsizetype stride;
    int y0, y1, height;
};

// Decodes rows y0..y1 of the picture into their rows of `bits`. No C++
// object with a destructor lives here: the library's errors jump back.
bool decodeStrip(const Strip &s)
{
    jpeg_decompress_struct c;
    Errors errors;
    prepare(c, errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&c);
        return false;
    }
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, s.data, static_cast<unsigned long>(s.size));
    jpeg_read_header(&c, TRUE);
    c.out_color_space = s.out;
    jpeg_start_decompress(&c);
    bool ok = int(c.output_height) == s.height;
    if (ok && s.y0 > 0)
        ok = jpeg_skip_scanlines(&c, JDIMENSION(s.y0)) == JDIMENSION(s.y0);
    constexpr int kRowsAtOnce = 16;
    JSAMPROW rows[kRowsAtOnce];
    while (ok && !errors.warned && int(c.output_scanline) < s.y1) {
        const int y = int(c.output_scanline);
        const int n = std::min(kRowsAtOnce, s.y1 - y);
        for (int i = 0; i < n; ++i)
            rows[i] = s.bits + qsizetype(y + i) * s.stride;
        ok = jpeg_read_scanlines(&c, rows, JDIMENSION(n)) > 0;
    }
    // The last strip reads on to the end of the picture, as Qt's reader does.
    if (ok && !errors.warned && s.y1 == s.height)
        jpeg_finish_decompress(&c);
    else
        jpeg_abort_decompress(&c);
    ok = ok && !errors.warned;
    jpeg_destroy_decompress(&c);
    return ok;
}

// Processor time of a row's pixels against reading its coded data, per
// pixel: measured on photographs of 0.4 to 3.4 bits per pixel decoded into
// fresh rows (the reading is about 0.2 + 0.76 x bits per pixel ns, making
// the pixels about 2.5 ns).
double huffmanShareFor(qint64 bytes, qint64 pixels)
{
    const double bitsPerPixel = pixels > 0 ? double(bytes) * 8 / double(pixels) : 0;
    const double reading = 0.2 + 0.76 * bitsPerPixel, making = 2.5;
    return reading / (reading + making);
}

} // namespace

std::vector<int> jpegStripStarts(int height, int step, int threads, double huffmanShare)
{
    std::vector<int> starts{0};
    const double a = std::clamp(huffmanShare, 0.01, 0.99);
    step = std::max(1, step);
    // Past the point where the last strips would hold almost nothing, more
    // threads only read the coded data again.
    int n = std::max(1, threads);
    while (n > 1 && std::pow(1 - a, n - 1) < 0.03)
        --n;
    if (n == 1 || height <= step)
        return starts;
    // Strip k starts at s_k (a share of the picture) and ends when every
    // strip does, at T: reading the data above costs a * s_k, its own rows
    // cost their share, so s_(k+1) = s_k + T - a * s_k with s_n = 1.
    const double end = a / (1 - std::pow(1 - a, n));
    double s = 0;
    for (int k = 1; k < n; ++k) {
        s = s + end - a * s;
        const int row = int(std::lround(s * height / step)) * step;
        if (row > starts.back() && row < height)
            starts.push_back(row);
    }
    return starts;
}

std::optional<QImage> decodeJpegRows(const uchar *data, qint64 size, JpegGrey grey)
{
    if (!data || size <= 0)
        return std::nullopt;
    Header h;
    if (!readHeader(data, size, &h))
        return std::nullopt;
    if (h.space != JCS_YCbCr && h.space != JCS_RGB && h.space != JCS_GRAYSCALE)
        return std::nullopt;
    const QSize pictureSize(h.width, h.height);
    if (!pictureSizeAllowed(pictureSize, nullptr))
        return std::nullopt;

    const bool grey8 = h.space == JCS_GRAYSCALE && grey == JpegGrey::Grey8;
    // Four bytes in QImage's order of RGB32 (0xAARRGGBB in memory order),
    // the fourth 0xFF.
    const J_COLOR_SPACE out = grey8 ? JCS_GRAYSCALE
                                    : (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB);
    QImage image = allocateImage(pictureSize, grey8 ? QImage::Format_Grayscale8 : QImage::Format_RGB32, nullptr,
                                 PictureKind::Source);
    if (image.isNull())
        return std::nullopt;

    const std::vector<int> starts =
        h.oneScan ? jpegStripStarts(h.height, h.step, threadsFor(h.height / h.step),
                                    huffmanShareFor(size, qint64(h.width) * h.height))
                  : std::vector<int>{0};
    const size_t n = starts.size();
    std::vector<Strip> strips(n);
    for (size_t k = 0; k < n; ++k)
        strips[k] = {data, size, out, image.bits(), image.bytesPerLine(), starts[k],
                     k + 1 < n ? starts[k + 1] : h.height, h.height};
    std::atomic<bool> ok{true};
    std::vector<std::thread> helpers;
    std::vector<size_t> here{0}; // strips this thread decodes
    for (size_t k = 1; k < n; ++k) {
        try {
            helpers.emplace_back([&ok, &strips, k] {
                if (!decodeStrip(strips[k]))
                    ok = false;
            });
        } catch (const std::system_error &) {
            here.push_back(k);
        }
    }
    for (size_t k : here)
        if (!decodeStrip(strips[k]))
            ok = false;
    for (std::thread &t : helpers)
        t.join();
    if (!ok)
        return std::nullopt;

    // Qt's reader keeps the resolution the file gives.
    if (h.densityUnit == 1) {
        image.setDotsPerMeterX(int(100. * h.xDensity / 2.54));
        image.setDotsPerMeterY(int(100. * h.yDensity / 2.54));
    } else if (h.densityUnit == 2) {
        image.setDotsPerMeterX(int(100. * h.xDensity));
        image.setDotsPerMeterY(int(100. * h.yDensity));
    }
    return image;
}

} // namespace gm
