#include "output/JpegEncoder.h"

#include "base/ThreadBudget.h"
#include "core/PictureMemory.h"
#include "lang/LanguageTable.h"

#include <QIODevice>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace gm {

namespace {

constexpr size_t kBufferBytes = 256 * 1024;

// The manager must stay the first member: libjpeg hands back a pointer to it, and the callbacks
// cast that to the whole struct. ErrorManager relies on the same layout.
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

// Called when the buffer is full. libjpeg requires all of it to be written whatever free_in_buffer
// says, and then both fields to be reset.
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

// Writes what is left in the last, partly filled buffer: with 262000 of 262144 bytes free, 144 go
// out.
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

// libjpeg does not allow this handler to return, and its default one ends the process. The text is
// formatted before the jump, while the error details are at hand.
void onError(j_common_ptr cinfo)
{
    auto *e = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

// Keeps warnings and trace messages off standard error.
void onMessage(j_common_ptr, int) {}

// The codec reports through `err`: a failure jumps back with its message,
// warnings are dropped.
void useErrors(jpeg_compress_struct &cinfo, ErrorManager &err)
{
    cinfo.err = jpeg_std_error(&err.manager);
    err.manager.error_exit = onError;
    err.manager.emit_message = onMessage;
}

// The encoding itself; no object with a destructor lives in this frame, so
// the codec's error jump leaves nothing behind.
bool encode(jpeg_compress_struct *cinfo, ErrorManager *err, Destination *dest, const QImage &rows,
            int quality, int dotsPerInch, const ProgressFn *progress)
{
    // Reached a second time, with a nonzero value, when onError jumps.
    if (setjmp(err->jump)) {
        jpeg_destroy_compress(cinfo);
        return false;
    }
    jpeg_create_compress(cinfo);
    // Set after the create call, which clears the struct except for its error manager.
    cinfo->dest = &dest->manager;
    cinfo->image_width = JDIMENSION(rows.width());
    cinfo->image_height = JDIMENSION(rows.height());
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_EXT_BGRX; // 0xAARRGGBB as it lies in memory
    // Needs the input colour space set above, and resets quality and density, so those follow it.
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
        // Reports every 256 rows and at the last: 600 rows give 256, 512 and 600.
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


// A destination that keeps the whole (small) output in memory: one band.
struct MemoryDestination {
    jpeg_destination_mgr manager;
    std::vector<JOCTET> bytes;
};

constexpr size_t kMemoryStep = 64 * 1024;

void initMemory(j_compress_ptr cinfo)
{
    auto *d = reinterpret_cast<MemoryDestination *>(cinfo->dest);
    d->bytes.resize(kMemoryStep);
    d->manager.next_output_byte = d->bytes.data();
    d->manager.free_in_buffer = d->bytes.size();
}

boolean growMemory(j_compress_ptr cinfo)
{
    auto *d = reinterpret_cast<MemoryDestination *>(cinfo->dest);
    const size_t used = d->bytes.size();
    try {
        d->bytes.resize(used * 2);
    } catch (const std::bad_alloc &) {
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0); // the codec's own way out
    }
    d->manager.next_output_byte = d->bytes.data() + used;
    d->manager.free_in_buffer = d->bytes.size() - used;
    return TRUE;
}

void termMemory(j_compress_ptr cinfo)
{
    auto *d = reinterpret_cast<MemoryDestination *>(cinfo->dest);
    d->bytes.resize(d->bytes.size() - d->manager.free_in_buffer);
}

// Rows [first, last) of the picture as a JPEG of their own, in memory.
bool encodeBandFile(jpeg_compress_struct *cinfo, ErrorManager *err, MemoryDestination *dest, const QImage &rows,
                    int first, int last, int quality, int dotsPerInch)
{
    if (setjmp(err->jump)) {
        jpeg_destroy_compress(cinfo);
        return false;
    }
    jpeg_create_compress(cinfo);
    cinfo->dest = &dest->manager;
    cinfo->image_width = JDIMENSION(rows.width());
    cinfo->image_height = JDIMENSION(last - first);
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    cinfo->density_unit = 1;
    cinfo->X_density = UINT16(dotsPerInch);
    cinfo->Y_density = UINT16(dotsPerInch);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows.constScanLine(first + int(cinfo->next_scanline)));
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    jpeg_destroy_compress(cinfo);
    return true;
}

struct Band {
    int first = 0, last = 0;
    std::vector<JOCTET> bytes; // the band's own JPEG file
    QString error;
    bool ok = false;
};

void encodeBand(const QImage &rows, Band &band, int quality, int dotsPerInch)
{
    MemoryDestination dest;
    dest.manager.init_destination = initMemory;
    dest.manager.empty_output_buffer = growMemory;
    dest.manager.term_destination = termMemory;
    ErrorManager err{};
    jpeg_compress_struct cinfo{};
    useErrors(cinfo, err);
    band.ok = encodeBandFile(&cinfo, &err, &dest, rows, band.first, band.last, quality, dotsPerInch);
    if (band.ok)
        band.bytes = std::move(dest.bytes);
    else
        band.error = QString::fromLocal8Bit(err.message);
}

// Where the entropy-coded data of a band's file starts (after its SOS
// segment) and the offset of its SOF0 and SOS markers; false when the file
// is not laid out as libjpeg writes a baseline file.
struct Layout {
    size_t sof = 0, sos = 0, data = 0;
};
bool layoutOf(const std::vector<JOCTET> &f, Layout *out)
{
    size_t i = 2; // after SOI
    while (i + 4 <= f.size() && f[i] == 0xFF) {
        const int marker = f[i + 1];
        const size_t length = (size_t(f[i + 2]) << 8) | f[i + 3];
        if (marker == 0xC0)
            out->sof = i;
        if (marker == 0xDA) {
            out->sos = i;
            out->data = i + 2 + length;
            return out->sof > 0 && out->data + 2 <= f.size();
        }
        i += 2 + length;
    }
    return false;
}

} // namespace

bool writeJpeg(const QImage &picture, QIODevice &out, int quality, int dotsPerInch, QString *errorMessage,
               const ProgressFn &progress, int threads)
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
    const int w = rows.width(), h = rows.height();
    // Bands of whole rows of 16 x 16 blocks (the colour samples cover two
    // rows), about 2 MiB of pixels each, never more blocks than a restart
    // interval counts. Their size follows the picture alone.
    const int blocksAcross = (w + 15) / 16;
    const int blockRows = std::clamp(int((2 << 20) / (qint64(w) * 4 * 16)), 1, 65535 / blocksAcross);
    const int bandRows = blockRows * 16;
    const int bandCount = (h + bandRows - 1) / bandRows;

    if (bandCount == 1) {
        Destination dest;
        dest.device = &out;
        dest.buffer.resize(kBufferBytes);
        dest.manager.init_destination = initDestination;
        dest.manager.empty_output_buffer = emptyBuffer;
        dest.manager.term_destination = termDestination;
        ErrorManager err{};
        jpeg_compress_struct cinfo{};
        useErrors(cinfo, err);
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

    // Several bands: each is encoded as a file of its own on the threads,
    // and the file is its first band's header (with the whole height and a
    // restart interval of one band) and every band's coded data, a restart
    // marker between two. A restart starts the colour predictions again,
    // as a band's own encoder does, so the file decodes as one picture.
    std::vector<Band> bands(static_cast<size_t>(bandCount));
    for (int i = 0; i < bandCount; ++i) {
        bands[size_t(i)].first = i * bandRows;
        bands[size_t(i)].last = std::min(h, (i + 1) * bandRows);
    }
    QString error;
    bool ok = true;
    auto put = [&](const void *data, size_t n) {
        if (ok && out.write(static_cast<const char *>(data), qint64(n)) != qint64(n)) {
            ok = false;
            error = out.errorString();
        }
    };
    makeAndWriteInOrder(
        bandCount, threads, [&](int i) { encodeBand(rows, bands[size_t(i)], quality, dotsPerInch); },
        [&](int i) {
            Band &band = bands[size_t(i)];
            Layout layout;
            if (!band.ok || !layoutOf(band.bytes, &layout)) {
                ok = false;
                error = band.ok ? langMessage(368) : band.error;
                return false;
            }
            if (i == 0) {
                std::vector<JOCTET> head(band.bytes.begin(), band.bytes.begin() + long(layout.sos));
                head[layout.sof + 5] = JOCTET(h >> 8); // the whole height in the frame header
                head[layout.sof + 6] = JOCTET(h & 0xFF);
                const unsigned interval = unsigned(blocksAcross * blockRows);
                const JOCTET dri[6] = {0xFF, 0xDD, 0x00, 0x04, JOCTET(interval >> 8), JOCTET(interval & 0xFF)};
                put(head.data(), head.size());
                put(dri, sizeof dri);
                put(band.bytes.data() + layout.sos, layout.data - layout.sos); // the scan header
            } else {
                const JOCTET restart[2] = {0xFF, JOCTET(0xD0 + (i - 1) % 8)};
                put(restart, 2);
            }
            put(band.bytes.data() + layout.data, band.bytes.size() - 2 - layout.data); // without its EOI
            if (i == bandCount - 1) {
                const JOCTET eoi[2] = {0xFF, 0xD9};
                put(eoi, 2);
            }
            band.bytes = {};
            if (ok && progress && !progress(band.last, h)) {
                ok = false;
                error = QStringLiteral("cancelled");
            }
            return ok;
        });
    if (!ok && errorMessage)
        *errorMessage = error;
    return ok;
}
} // namespace gm
