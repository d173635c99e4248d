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
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include <sys/mman.h>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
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
    // For restart intervals: MCUs per interval (0: none), MCUs across the
    // picture (0 when a row of MCUs is not one row of blocks of the
    // picture), and where the coded data starts.
    int restartInterval = 0;
    int mcusPerRow = 0;
    qint64 scanStart = 0;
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
        h->restartInterval = int(c.restart_interval);
        const int blockW = std::max(1, c.max_h_samp_factor) * DCTSIZE;
        if (c.comps_in_scan == c.num_components && (c.num_components == 3
                                                    || (c.comp_info[0].h_samp_factor == 1 && c.comp_info[0].v_samp_factor == 1)))
            h->mcusPerRow = (h->width + blockW - 1) / blockW;
        h->scanStart = qint64(c.src->next_input_byte - data);
    }
    const bool warned = errors.warned;
    jpeg_destroy_decompress(&c);
    return ok && !warned;
}

// The library reads a strip's bytes from two parts: the file's own header
// or a copy of it made for the strip, then the coded data, whose restart
// markers are numbered again from RST0 when the data starts at an interval
// whose marker number is not 0.
struct PartsSource {
    jpeg_source_mgr pub;
    const JOCTET *head;
    size_t headSize;
    bool headGiven;
    const JOCTET *body;
    size_t bodySize;
    size_t at; // the next byte of the body to give
    // The body's restart markers, as offsets of their 0xFF in the file
    // (`codeBase` is where the body starts there), in order, and the number
    // each goes down by (none when 0).
    const qint64 *codes;
    size_t codeCount;
    size_t nextCode;
    qint64 codeBase;
    int shift;
    JOCTET code; // a code byte numbered again
};

void partsInit(j_decompress_ptr) {}
void partsTerm(j_decompress_ptr) {}

boolean partsFill(j_decompress_ptr c)
{
    auto *s = reinterpret_cast<PartsSource *>(c->src);
    if (!s->headGiven) {
        s->headGiven = true;
        if (s->headSize > 0) {
            s->pub.next_input_byte = s->head;
            s->pub.bytes_in_buffer = s->headSize;
            return TRUE;
        }
    }
    if (s->at < s->bodySize) {
        const size_t end =
            s->nextCode < s->codeCount ? size_t(s->codes[s->nextCode] + 1 - s->codeBase) : s->bodySize;
        if (s->at == end) {
            s->code = JOCTET(0xD0 + ((s->body[s->at] - 0xD0 - s->shift) & 7));
            ++s->nextCode;
            ++s->at;
            s->pub.next_input_byte = &s->code;
            s->pub.bytes_in_buffer = 1;
            return TRUE;
        }
        s->pub.next_input_byte = s->body + s->at;
        s->pub.bytes_in_buffer = end - s->at;
        s->at = end;
        return TRUE;
    }
    // As the library's own memory source: a warning and an end marker.
    static const JOCTET end[2] = {0xFF, JPEG_EOI};
    c->err->msg_code = JWRN_JPEG_EOF;
    c->err->emit_message(reinterpret_cast<j_common_ptr>(c), -1);
    s->pub.next_input_byte = end;
    s->pub.bytes_in_buffer = 2;
    return TRUE;
}

void partsSkip(j_decompress_ptr c, long count)
{
    auto *s = reinterpret_cast<PartsSource *>(c->src);
    while (count > long(s->pub.bytes_in_buffer)) {
        count -= long(s->pub.bytes_in_buffer);
        partsFill(c);
    }
    if (count > 0) {
        s->pub.next_input_byte += count;
        s->pub.bytes_in_buffer -= size_t(count);
    }
}

struct Strip {
    // The bytes: `head` then `body`.
    const uchar *head;
    size_t headSize;
    const uchar *body;
    size_t bodySize;
    // The body's restart markers (offsets of their 0xFF in the file, from
    // where the body starts there) and the number they go down by.
    const qint64 *codes;
    size_t codeCount;
    qint64 codeBase;
    int shift;
    J_COLOR_SPACE out;
    uchar *bits;
    qsizetype stride;
    // Rows of the picture these bytes hold from `firstRow` down (all of
    // them: `height` is the picture's height less firstRow); the strip
    // decodes rows y0..y1 of those.
    int firstRow;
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
    PartsSource source;
    std::memset(&source, 0, sizeof source);
    source.pub.init_source = partsInit;
    source.pub.fill_input_buffer = partsFill;
    source.pub.skip_input_data = partsSkip;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = partsTerm;
    source.head = s.head;
    source.headSize = s.headSize;
    source.body = s.body;
    source.bodySize = s.bodySize;
    source.codes = s.codes;
    source.codeCount = s.shift != 0 ? s.codeCount : 0;
    source.codeBase = s.codeBase;
    source.shift = s.shift;
    c.src = &source.pub;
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
            rows[i] = s.bits + qsizetype(s.firstRow + y + i) * s.stride;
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
// the pixels about 2.5 ns in colour, 1.6 ns grey into 32-bit rows and 1 ns
// grey into 8-bit rows).
double huffmanShareFor(qint64 bytes, qint64 pixels, bool grey, bool grey8)
{
    const double bitsPerPixel = pixels > 0 ? double(bytes) * 8 / double(pixels) : 0;
    const double reading = 0.2 + 0.76 * bitsPerPixel, making = grey8 ? 1.0 : grey ? 1.6 : 2.5;
    return reading / (reading + making);
}

// Where the frame header's height is, in the bytes before the coded data;
// -1 when the markers there do not lead to it.
qint64 frameHeightAt(const uchar *d, qint64 end)
{
    for (qint64 pos = 2; pos + 4 <= end;) {
        if (d[pos] != 0xFF)
            return -1;
        const int marker = d[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return pos + 5 + 2 <= end ? pos + 5 : -1;
        pos += 2 + (qint64(d[pos + 2]) << 8 | d[pos + 3]);
    }
    return -1;
}

// The offsets of the restart markers in the coded data from `from` on.
// False when the data holds another marker before its end marker, or the
// markers are not numbered RST0, RST1, ... in turn.
bool findRestartMarkers(const uchar *d, qint64 from, qint64 size, std::vector<qint64> *markers)
{
    for (qint64 i = from; i + 1 < size;) {
        const void *ff = std::memchr(d + i, 0xFF, size_t(size - i - 1));
        if (!ff)
            return false;
        i = static_cast<const uchar *>(ff) - d;
        const int next = d[i + 1];
        if (next == 0x00) {
            i += 2;
        } else if (next >= 0xD0 && next <= 0xD7) {
            // Numbered in turn, as the library checks them.
            if (next != 0xD0 + int(markers->size() % 8))
                return false;
            markers->push_back(i);
            i += 2;
        } else if (next == 0xFF) {
            ++i;
        } else {
            return next == JPEG_EOI;
        }
    }
    return false;
}

// The picture the rows are decoded into. A large one lies in memory of
// huge pages where the system has them: the strips fault in a few thousand
// times fewer pages, and handing the memory back at the end is as quick.
QImage rowsFor(QSize size, QImage::Format format)
{
    constexpr size_t kHugePage = size_t(2) << 20;
    const qsizetype bytesPerLine = (qsizetype(size.width()) * QImage::toPixelFormat(format).bitsPerPixel() / 8 + 3) & ~qsizetype(3);
    const size_t bytes = size_t(bytesPerLine) * size_t(size.height());
    if (bytes < 2 * kHugePage)
        return allocateImage(size, format, nullptr, PictureKind::Source);
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void *data = std::aligned_alloc(kHugePage, rounded);
    if (!data)
        return QImage();
#if defined(MADV_HUGEPAGE)
    madvise(data, rounded, MADV_HUGEPAGE);
#endif
    QImage image(static_cast<uchar *>(data), size.width(), size.height(), bytesPerLine, format,
                 [](void *p) { std::free(p); }, data);
    if (image.isNull())
        std::free(data);
    return image;
}

} // namespace

std::vector<JpegRestartStrip> jpegRestartStrips(int blockRows, int mcusPerRow, int restartInterval, int markers,
                                                int threads)
{
    std::vector<JpegRestartStrip> strips{{0, 0}};
    if (blockRows < 2 || mcusPerRow <= 0 || restartInterval <= 0 || threads < 2)
        return strips;
    // Rows of blocks that begin an interval.
    std::vector<int> rows{0};
    for (int k = 1; k < blockRows; ++k) {
        const qint64 mcu = qint64(k) * mcusPerRow;
        if (mcu % restartInterval != 0)
            continue;
        const qint64 interval = mcu / restartInterval;
        if (interval - 1 < markers)
            rows.push_back(k);
    }
    // The row nearest each even share of the picture; a strip's bytes start
    // at the row before its own (the rows of blocks above that its first
    // rows are smoothed with).
    for (int t = 1; t < threads; ++t) {
        const double target = double(blockRows) * t / threads;
        const auto nearest = std::min_element(rows.begin() + 1, rows.end(), [target](int a, int b) {
            return std::abs(a - target) < std::abs(b - target);
        });
        if (nearest == rows.end() || *nearest <= strips.back().startRow)
            continue;
        strips.push_back({*nearest, *(nearest - 1)});
    }
    return strips;
}

std::vector<int> jpegStripStarts(int height, int step, int threads, double huffmanShare)
{
    std::vector<int> starts{0};
    const double a = std::clamp(huffmanShare, 0.01, 0.99);
    step = std::max(1, step);
    // Past the point where the last strips would hold little, more threads
    // mostly read the coded data again: processor time the other work on
    // the machine wants, and one more thread to wait for when another
    // program holds a processor. (The poster: 5 strips instead of 7 take
    // the same time at best and less when the machine is busy.)
    int n = std::max(1, threads);
    while (n > 1 && std::pow(1 - a, n - 1) < 0.1)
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

std::optional<QImage> decodeJpegRows(const uchar *data, qint64 size, JpegGrey grey, JpegSplit *split)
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
    QImage image = rowsFor(pictureSize, grey8 ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;

    const int blockRows = (h.height + h.step - 1) / h.step;
    const int threads = threadsFor(blockRows);
    auto decodeAll = [&](const std::vector<Strip> &strips) {
        std::atomic<bool> ok{true};
        std::vector<std::thread> helpers;
        std::vector<size_t> here{0}; // strips this thread decodes
        for (size_t k = 1; k < strips.size(); ++k) {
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
        return bool(ok);
    };
    auto strip = [&](int firstRow, int y0, int y1) {
        return Strip{data, size_t(size), nullptr, 0, nullptr, 0, 0, 0, out, image.bits(), image.bytesPerLine(),
                     firstRow, y0 - firstRow, y1 - firstRow, h.height - firstRow};
    };

    // With restart intervals at rows of blocks, a strip's bytes can begin
    // there: the strips need not read the coded data above them.
    bool done = false;
    std::vector<qint64> markers;
    const qint64 heightAt = frameHeightAt(data, h.scanStart);
    if (h.oneScan && threads > 1 && h.restartInterval > 0 && h.mcusPerRow > 0 && heightAt > 0
        && findRestartMarkers(data, h.scanStart, size, &markers)
        && qint64(markers.size()) == (qint64(blockRows) * h.mcusPerRow + h.restartInterval - 1) / h.restartInterval - 1) {
        const std::vector<JpegRestartStrip> plan =
            jpegRestartStrips(blockRows, h.mcusPerRow, h.restartInterval, int(markers.size()), threads);
        if (plan.size() > 1) {
            std::vector<QByteArray> heads(plan.size());
            std::vector<Strip> strips;
            for (size_t k = 0; k < plan.size(); ++k) {
                const int first = plan[k].fromRow * h.step;
                const int y0 = plan[k].startRow * h.step;
                const int y1 = k + 1 < plan.size() ? plan[k + 1].startRow * h.step : h.height;
                Strip s = strip(first, y0, y1);
                if (first > 0) {
                    // The header with the height of the rows from `first` down,
                    // then the coded data from the interval that starts there.
                    heads[k] = QByteArray(reinterpret_cast<const char *>(data), h.scanStart);
                    heads[k][heightAt] = char((h.height - first) >> 8);
                    heads[k][heightAt + 1] = char((h.height - first) & 0xFF);
                    const size_t interval = size_t(qint64(plan[k].fromRow) * h.mcusPerRow / h.restartInterval);
                    const qint64 from = markers[interval - 1] + 2;
                    s.head = reinterpret_cast<const uchar *>(heads[k].constData());
                    s.headSize = size_t(heads[k].size());
                    s.body = data + from;
                    s.bodySize = size_t(size - from);
                    // Its markers count from RST0, as a whole file's do.
                    s.shift = int(interval % 8);
                    s.codes = markers.data() + interval;
                    s.codeCount = markers.size() - interval;
                    s.codeBase = from;
                }
                strips.push_back(s);
            }
            done = decodeAll(strips);
            if (done && split)
                *split = {int(strips.size()), true};
        }
    }
    if (!done) {
        const std::vector<int> starts = h.oneScan ? jpegStripStarts(h.height, h.step, threads,
                                                                    huffmanShareFor(size, qint64(h.width) * h.height,
                                                                                    h.space == JCS_GRAYSCALE, grey8))
                                                  : std::vector<int>{0};
        std::vector<Strip> strips;
        for (size_t k = 0; k < starts.size(); ++k)
            strips.push_back(strip(0, starts[k], k + 1 < starts.size() ? starts[k + 1] : h.height));
        done = decodeAll(strips);
        if (done && split)
            *split = {int(strips.size()), false};
    }
    if (!done)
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
