#include "output/PngEncoder.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <thread>
#include <vector>

namespace gm {

namespace {

// zlib level 1: most of the size at a small part of the time.
constexpr int kLevel = 1;

void put32(QByteArray &out, quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

void chunk(QByteArray &out, const char type[4], const QByteArray &data)
{
    put32(out, quint32(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(out.constData() + start), uInt(out.size() - start));
    put32(out, quint32(crc));
}

// One band of filtered rows: its raw deflate blocks and its Adler-32.
struct Band {
    int first = 0, last = 0; // rows [first, last)
    QByteArray deflated;
    uLong adler = 1;
    uLong length = 0;
    bool ok = false;
};

// Rows are filtered and compressed a few at a time, so a band holds no more
// than its compressed bytes and one small buffer.
constexpr int kRowsPerStep = 16;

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
    bool ok = true;
    for (int y = band.first; y < band.last && ok; y += kRowsPerStep) {
        const int n = std::min(kRowsPerStep, band.last - y);
        if (picture.format() == QImage::Format_ARGB32_Premultiplied) {
            // Colours stored against premultiplied alpha: these rows
            // unpremultiplied as the general conversion does it.
            const QImage rows = QImage(picture.constScanLine(y), w, n, picture.bytesPerLine(), picture.format())
                                    .convertToFormat(QImage::Format_ARGB32);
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
    band.ok = ok;
    band.deflated.resize(qsizetype(z.total_out));
    deflateEnd(&z);
}

} // namespace

QByteArray encodePng(const QImage &picture, int dotsPerMeter, int threads)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return {};
    // The usual formats are read as they are; others are converted once.
    const QImage::Format f = picture.format();
    const QImage rgb = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32
                               || f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_RGB888
                           ? picture
                           : picture.convertToFormat(QImage::Format_ARGB32);
    if (rgb.isNull())
        return {};

    const int h = rgb.height();
    const int bandCount = std::clamp(std::min(threads, h / 64), 1, 16);
    std::vector<Band> bands(static_cast<size_t>(bandCount));
    for (int i = 0; i < bandCount; ++i) {
        bands[size_t(i)].first = int(qint64(h) * i / bandCount);
        bands[size_t(i)].last = int(qint64(h) * (i + 1) / bandCount);
    }
    {
        std::vector<std::thread> helpers;
        for (int i = 1; i < bandCount; ++i)
            helpers.emplace_back(encodeBand, std::cref(rgb), std::ref(bands[size_t(i)]), i == bandCount - 1);
        encodeBand(rgb, bands[0], bandCount == 1);
        for (std::thread &t : helpers)
            t.join();
    }

    QByteArray idat;
    uLong adler = 1;
    try {
        qsizetype total = 6;
        for (const Band &b : bands) {
            if (!b.ok)
                return {};
            total += b.deflated.size();
        }
        idat.reserve(total);
        idat.append("\x78\x01", 2); // zlib header: deflate, 32K window, fastest
        for (const Band &b : bands) {
            idat.append(b.deflated);
            adler = adler32_combine(adler, b.adler, b.length);
        }
        put32(idat, quint32(adler));

        QByteArray png;
        png.reserve(idat.size() + 128);
        png.append("\x89PNG\r\n\x1a\n", 8);
        QByteArray ihdr;
        put32(ihdr, quint32(rgb.width()));
        put32(ihdr, quint32(h));
        ihdr.append("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, adaptive filters, no interlace
        chunk(png, "IHDR", ihdr);
        if (dotsPerMeter > 0) {
            QByteArray phys;
            put32(phys, quint32(dotsPerMeter));
            put32(phys, quint32(dotsPerMeter));
            phys.append('\x01'); // metres
            chunk(png, "pHYs", phys);
        }
        chunk(png, "IDAT", idat);
        chunk(png, "IEND", QByteArray());
        return png;
    } catch (const std::bad_alloc &) {
        return {};
    }
}

} // namespace gm
