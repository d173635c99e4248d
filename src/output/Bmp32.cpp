/*
 * Writes a picture as a 32-bit bitmap from front to back, without seeking in the device. The sizes
 * are worked out and checked before the first byte goes out; then come the header and the rows,
 * bottom row first. The put helpers fill the header in field order, each moving the shared pointer
 * past what it wrote, so the order of the calls is the file layout.
 */
#include "output/Bmp32.h"

#include "core/PictureMemory.h"
#include "lang/LanguageTable.h"

#include <QIODevice>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace gm {

namespace {

constexpr quint32 kFileHeaderSize = 14;
constexpr quint32 kInfoHeaderSize = 108; // with channel masks and colour space
constexpr quint32 kBitFields = 3;
constexpr quint32 kSrgbSpace = 0x73524742; // "sRGB"
// 300 / 0.0254 = 11811.02, rounded.
constexpr qint32 kPixelsPerMetre = 11811;  // 300 dots per inch

void put16(uchar *&p, quint16 v)
{
    qToLittleEndian(v, p);
    p += 2;
}

void put32(uchar *&p, quint32 v)
{
    qToLittleEndian(v, p);
    p += 4;
}

} // namespace

bool writeBmp32(const QImage &picture, QIODevice *device, QString *errorMessage)
{
    auto fail = [&](const QString &why) {
        if (errorMessage)
            *errorMessage = why;
        return false;
    };
    if (picture.isNull())
        return fail(langMessage(224));
    // Gives one 0xAARRGGBB value for each pixel whatever the input format, which the row loop
    // relies on when it reads QRgb.
    const QImage image = convertImage(picture, QImage::Format_ARGB32);
    if (image.isNull())
        return fail(langMessage(225));
    const quint64 w = quint64(image.width());
    const quint64 h = quint64(image.height());
    // Computed in 64 bits, so that a large picture cannot wrap round before the limit check. Rows
    // of 4-byte pixels need no padding: 2 x 3 pixels take 24 bytes, in a file of 14 + 108 + 24 =
    // 146.
    const quint64 pixelBytes = w * h * 4;
    const quint64 fileSize = kFileHeaderSize + kInfoHeaderSize + pixelBytes;
    if (fileSize > 0xFFFFFFFFull)
        return fail(langMessage(226)
                        .arg(w)
                        .arg(h));

    uchar header[kFileHeaderSize + kInfoHeaderSize] = {};
    uchar *p = header;
    *p++ = 'B';
    *p++ = 'M';
    put32(p, quint32(fileSize));
    put32(p, 0); // reserved
    // Where the pixels start: 14 + 108 = 122.
    put32(p, kFileHeaderSize + kInfoHeaderSize);
    put32(p, kInfoHeaderSize);
    put32(p, quint32(w));
    put32(p, quint32(h)); // positive: the bottom row comes first
    put16(p, 1);           // planes
    put16(p, 32);          // bits per pixel
    put32(p, kBitFields);
    put32(p, quint32(pixelBytes));
    put32(p, quint32(kPixelsPerMetre));
    put32(p, quint32(kPixelsPerMetre));
    put32(p, 0); // colours used
    put32(p, 0); // colours important
    put32(p, 0x00FF0000u); // red
    put32(p, 0x0000FF00u); // green
    put32(p, 0x000000FFu); // blue
    put32(p, 0xFF000000u); // alpha
    put32(p, kSrgbSpace);
    // The end points and gammas (48 bytes) stay zero: unused with sRGB.
    if (device->write(reinterpret_cast<const char *>(header), sizeof header) != qint64(sizeof header))
        return fail(device->errorString());

    std::vector<uchar> row(size_t(w) * 4);
    // The counter is signed because it has to reach -1 to end the loop.
    for (qint64 y = qint64(h) - 1; y >= 0; --y) {
        const auto *in = reinterpret_cast<const QRgb *>(image.constScanLine(int(y)));
        uchar *out = row.data();
        for (quint64 x = 0; x < w; ++x, out += 4)
            qToLittleEndian(quint32(in[x]), out); // B, G, R, A
        if (device->write(reinterpret_cast<const char *>(row.data()), qint64(row.size())) != qint64(row.size()))
            return fail(device->errorString());
    }
    return true;
}

} // namespace gm
