#include "core/PictureDecoders.h"

#include "core/ByteOrder.h"

#include <QTransform>

// The EXIF orientation: the program's own code (the formats Qt reads carry
// it too), while the rest of core/PictureDecoders.h lives in the decoder module.

namespace gm {

QImage applyExifOrientation(QImage image, int orientation)
{
    QTransform t;
    bool mirror = false;
    switch (orientation) {
    case 2: mirror = true; break;
    case 3: t.rotate(180); break;
    case 4: t.rotate(180); mirror = true; break;
    case 5: t.rotate(90); mirror = true; break;
    case 6: t.rotate(90); break;
    case 7: t.rotate(270); mirror = true; break;
    case 8: t.rotate(270); break;
    default: return image;
    }
    // The turn first, then the mirror: 5 is the transpose, 7 the transverse.
    if (!t.isIdentity())
        image = image.transformed(t);
    return mirror ? std::move(image).mirrored(true, false) : image;
}

int exifOrientation(const QByteArray &exifBlock)
{
    QByteArray exif = exifBlock;
    if (exif.startsWith(QByteArrayLiteral("Exif\0\0")))
        exif.remove(0, 6);
    const auto *d = reinterpret_cast<const uchar *>(exif.constData());
    const qint64 n = exif.size();
    if (n < 8)
        return 1;
    bool little;
    if (d[0] == 'I' && d[1] == 'I')
        little = true;
    else if (d[0] == 'M' && d[1] == 'M')
        little = false;
    else
        return 1;
    if (readUInt(d + 2, little, 2) != 42)
        return 1;
    const quint32 ifd = readUInt(d + 4, little, 4);
    if (ifd + 2 > n)
        return 1;
    const quint32 count = readUInt(d + ifd, little, 2);
    for (quint32 i = 0; i < count; ++i) {
        const qint64 entry = qint64(ifd) + 2 + 12 * qint64(i);
        if (entry + 12 > n)
            break;
        if (readUInt(d + entry, little, 2) == 0x0112) {
            const int v = int(readUInt(d + entry + 8, little, 2));
            return v >= 1 && v <= 8 ? v : 1;
        }
    }
    return 1;
}

} // namespace gm
