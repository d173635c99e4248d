#include "output/PngEncoder.h"

#include "base/ThreadBudget.h"
#include "core/PictureMemory.h"

#include <QBuffer>

#include <zlib.h>

#include <algorithm>
#include <new>
#include <vector>

namespace gm {

namespace {

// zlib level 1: most of the size at a small part of the time.
constexpr int kLevel = 1;

// About this many filtered bytes make a band: enough for deflate to find its
// matches, small enough that a poster gives every thread several bands.
constexpr qint64 kBandBytes = 2 * 1024 * 1024;

// Rows are filtered and compressed a few at a time, so a band holds no more
// than its compressed bytes and one small buffer.
constexpr int kRowsPerStep = 16;

void be32(unsigned char *b, quint32 v)
{
    b[0] = uchar(v >> 24), b[1] = uchar(v >> 16), b[2] = uchar(v >> 8), b[3] = uchar(v);
}

// One chunk whose data is the pieces in order, its CRC over the type and them.
bool writeChunk(QIODevice &out, const char type[4], std::initializer_list<QByteArrayView> pieces)
{
    qint64 length = 0;
    uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(type), 4);
    for (QByteArrayView p : pieces) {
        length += p.size();
        if (!p.isEmpty()) // a null buffer would start the CRC again
            crc = crc32_z(crc, reinterpret_cast<const Bytef *>(p.data()), size_t(p.size()));
    }
    if (length > 0x7fffffff)
        return false;
    unsigned char head[8];
    be32(head, quint32(length));
    std::copy(type, type + 4, head + 4);
    if (out.write(reinterpret_cast<const char *>(head), 8) != 8)
        return false;
    for (QByteArrayView p : pieces)
        if (!p.isEmpty() && out.write(p.data(), p.size()) != p.size())
            return false;
    unsigned char tail[4];
    be32(tail, quint32(crc));
    return out.write(reinterpret_cast<const char *>(tail), 4) == 4;
}

// One band of filtered rows: its raw deflate blocks, their CRC-32 and the
// Adler-32 of the rows.
struct Band {
    int first = 0, last = 0; // rows [first, last)
    QByteArray deflated;
    uLong crc = 0;
    uLong adler = 1;
    uLong length = 0;
    bool ok = false;
};

// The IDAT chunk of one band, its CRC put together from the band's own (found
// on the band's thread) and the few bytes around it, so the bands' bytes are
// not read again here in order.
bool writeBandChunk(QIODevice &out, const Band &band, QByteArrayView before, QByteArrayView after)
{
    const qint64 length = before.size() + band.deflated.size() + after.size();
    if (length > 0x7fffffff)
        return false;
    auto crcOf = [](uLong crc, QByteArrayView p) {
        return p.isEmpty() ? crc : crc32_z(crc, reinterpret_cast<const Bytef *>(p.data()), size_t(p.size()));
    };
    uLong crc = crcOf(crc32(0L, reinterpret_cast<const Bytef *>("IDAT"), 4), before);
    crc = crc32_combine(crc, band.crc, z_off_t(band.deflated.size()));
    crc = crcOf(crc, after);
    unsigned char head[8];
    be32(head, quint32(length));
    std::copy("IDAT", "IDAT" + 4, head + 4);
    if (out.write(reinterpret_cast<const char *>(head), 8) != 8)
        return false;
    for (QByteArrayView p : {before, QByteArrayView(band.deflated), after})
        if (!p.isEmpty() && out.write(p.data(), p.size()) != p.size())
            return false;
    unsigned char tail[4];
    be32(tail, quint32(crc));
    return out.write(reinterpret_cast<const char *>(tail), 4) == 4;
}

bool readsDirectly(QImage::Format f)
{
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_RGB888;
}

// One row as filtered RGB bytes (filter byte first). The picture is one of
// RGB32, ARGB32 or RGB888; alpha is dropped.
void filterRow(const QImage &picture, int y, unsigned char *dst)
{
    const int w = picture.width();
    dst[0] = 1; // Sub: each byte less the byte of the pixel to its left
    unsigned char pr = 0, pg = 0, pb = 0;
    auto put = [&](int x, unsigned char r, unsigned char g, unsigned char b) {
        dst[1 + 3 * x] = r - pr;
        dst[2 + 3 * x] = g - pg;
        dst[3 + 3 * x] = b - pb;
        pr = r, pg = g, pb = b;
    };
    switch (picture.format()) {
    case QImage::Format_RGB888: {
        const uchar *src = picture.constScanLine(y);
        for (int x = 0; x < w; ++x)
            put(x, src[3 * x], src[3 * x + 1], src[3 * x + 2]);
        break;
    }
    default: {
        const auto *src = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < w; ++x)
            put(x, qRed(src[x]), qGreen(src[x]), qBlue(src[x]));
        break;
    }
    }
}

void encodeBand(const QImage &picture, Band &band, bool final)
{
    const int w = picture.width();
    const size_t stride = size_t(w) * 3 + 1;
    const int rows = band.last - band.first;
    std::vector<unsigned char> raw;
    z_stream z{};
    try {
        raw.resize(stride * size_t(std::min(rows, kRowsPerStep)));
    } catch (const std::bad_alloc &) {
        return;
    }
    if (deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    // Room for the worst case; only the pages written are ever touched.
    try {
        band.deflated.resize(qsizetype(deflateBound(&z, uLong(stride * size_t(rows))) + 64));
    } catch (const std::bad_alloc &) {
        deflateEnd(&z);
        return;
    }
    z.next_out = reinterpret_cast<Bytef *>(band.deflated.data());
    z.avail_out = uInt(band.deflated.size());
    band.adler = 1;
    band.length = 0;
    const bool direct = readsDirectly(picture.format());
    bool ok = true;
    for (int y = band.first; y < band.last && ok; y += kRowsPerStep) {
        const int n = std::min(kRowsPerStep, band.last - y);
        if (!direct) {
            // Premultiplied colours, fewer bits, a colour table: these rows
            // converted as the general conversion does it, never the whole picture.
            const QImage rows = convertImage(picture.copy(0, y, w, n), QImage::Format_ARGB32);
            if (rows.isNull()) {
                ok = false;
                break;
            }
            for (int i = 0; i < n; ++i)
                filterRow(rows, i, raw.data() + stride * size_t(i));
        } else {
            for (int i = 0; i < n; ++i)
                filterRow(picture, y + i, raw.data() + stride * size_t(i));
        }
        const uInt size = uInt(stride * size_t(n));
        band.adler = adler32(band.adler, raw.data(), size);
        band.length += size;
        z.next_in = raw.data();
        z.avail_in = size;
        const bool lastStep = y + n >= band.last;
        // A band that is not the last ends on a byte boundary (sync flush),
        // so the next band's blocks follow it directly.
        const int flush = !lastStep ? Z_NO_FLUSH : final ? Z_FINISH : Z_SYNC_FLUSH;
        const int rc = deflate(&z, flush);
        ok = (flush == Z_FINISH ? rc == Z_STREAM_END : rc == Z_OK) && z.avail_in == 0;
    }
    band.deflated.resize(qsizetype(z.total_out));
    band.crc = crc32_z(0L, reinterpret_cast<const Bytef *>(band.deflated.constData()), size_t(band.deflated.size()));
    band.ok = ok;
    deflateEnd(&z);
}

} // namespace

bool writePng(const QImage &picture, int dotsPerMeter, QIODevice &out, int threads,
              const std::function<bool(long long, long long)> &rowsDone)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return false;
    const int w = picture.width(), h = picture.height();
    const qint64 stride = qint64(w) * 3 + 1;
    const int rowsPerBand = int(std::clamp<qint64>(kBandBytes / stride, kRowsPerStep, 1 << 20));
    const int bandCount = int((qint64(h) + rowsPerBand - 1) / rowsPerBand);

    {
        unsigned char ihdr[13];
        be32(ihdr, quint32(w));
        be32(ihdr + 4, quint32(h));
        const unsigned char rest[5] = {8, 2, 0, 0, 0}; // 8 bits, RGB, deflate, adaptive filters, no interlace
        std::copy(rest, rest + 5, ihdr + 8);
        if (out.write("\x89PNG\r\n\x1a\n", 8) != 8
            || !writeChunk(out, "IHDR", {QByteArrayView(reinterpret_cast<const char *>(ihdr), 13)}))
            return false;
        if (dotsPerMeter > 0) {
            unsigned char phys[9];
            be32(phys, quint32(dotsPerMeter));
            be32(phys + 4, quint32(dotsPerMeter));
            phys[8] = 1; // metres
            if (!writeChunk(out, "pHYs", {QByteArrayView(reinterpret_cast<const char *>(phys), 9)}))
                return false;
        }
    }

    std::vector<Band> bands;
    try {
        bands.resize(size_t(bandCount));
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (int i = 0; i < bandCount; ++i) {
        bands[size_t(i)].first = i * rowsPerBand;
        bands[size_t(i)].last = std::min(h, (i + 1) * rowsPerBand);
    }

    // Bands are deflated on the threads and written in order, each let go
    // once it is in the file.
    uLong adler = 1;
    const bool ok = makeAndWriteInOrder(
        bandCount, threads, [&](int i) { encodeBand(picture, bands[size_t(i)], i == bandCount - 1); },
        [&](int i) {
            Band &band = bands[size_t(i)];
            if (!band.ok)
                return false;
            adler = adler32_combine(adler, band.adler, z_off_t(band.length));
            unsigned char trailer[4];
            be32(trailer, quint32(adler));
            const bool first = i == 0, last = i == bandCount - 1;
            bool written = writeBandChunk(
                out, band, first ? QByteArrayView("\x78\x01", 2) : QByteArrayView(), // deflate, 32K window, fastest
                last ? QByteArrayView(reinterpret_cast<const char *>(trailer), 4) : QByteArrayView());
            band.deflated = QByteArray();
            if (written && rowsDone)
                written = rowsDone(band.last, h);
            return written;
        });
    return ok && writeChunk(out, "IEND", {});
}

QByteArray encodePng(const QImage &picture, int dotsPerMeter, int threads)
{
    try {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!writePng(picture, dotsPerMeter, buffer, threads))
            return {};
        buffer.close();
        return png;
    } catch (const std::bad_alloc &) {
        return {};
    }
}

} // namespace gm
