// Source pictures through the program's own loader: the reader the content
// chooses (Qt's, the general raster library's limited coders, camera raws,
// JPEG XR, DICOM), the size limits checked before decoding, and the split
// into colours and opacity. The first byte picks the file name's suffix (a
// hint for the formats without a signature), the rest is the file.
#include "FuzzSupport.h"

#include "core/PictureFormats.h"
#include "core/SourcePicture.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
std::vector<QString> suffixes;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    gmfuzz::startQt();
    suffixes.push_back(QString());
    for (const QString &s : gm::pictureDialogSuffixes())
        suffixes.push_back(QLatin1Char('.') + s);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // ".tga\0" and the file: the suffix spelt out (the seeds are written so);
    // otherwise the first byte picks one.
    QString suffix;
    size_t skip = 1;
    if (data[0] == '.') {
        const void *end = std::memchr(data, 0, std::min<size_t>(size, 16));
        if (!end)
            return 0;
        skip = size_t(static_cast<const uint8_t *>(end) - data) + 1;
        suffix = QString::fromLatin1(reinterpret_cast<const char *>(data), int(skip - 1));
        // Letters and digits only: the name stays in the scratch folder.
        for (qsizetype i = 1; i < suffix.size(); ++i)
            if (!suffix[i].isLetterOrNumber() || suffix[i].unicode() > 127)
                return 0;
    } else {
        suffix = suffixes[data[0] % suffixes.size()];
    }
    const QString path = gmfuzz::scratchPath(suffix);
    if (!gmfuzz::writeScratch(path, data + skip, size - skip))
        return 0;
    QString error;
    const auto pic = gm::loadSourcePicture(path, &error);
    QFile::remove(path);
    if (!pic) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    const QSize s = pic->source.size();
    FUZZ_CHECK(!s.isEmpty() && s.width() <= gm::kMaxPictureSide && s.height() <= gm::kMaxPictureSide);
    FUZZ_CHECK(qint64(s.width()) * s.height() <= gm::kMaxPicturePixels);
    FUZZ_CHECK(pic->source.format() == QImage::Format_ARGB32);
    // An opaque picture has no alpha picture (white everywhere).
    FUZZ_CHECK(pic->hadAlpha ? pic->alpha.size() == s && pic->alpha.format() == QImage::Format_ARGB32
                             : pic->alpha.isNull());
    // The alpha byte of the colours is the intensity of the opacity picture.
    for (int y = 0; y < s.height(); y += std::max(1, s.height() / 7)) {
        const QRgb *c = reinterpret_cast<const QRgb *>(pic->source.constScanLine(y));
        const QRgb *a = pic->hadAlpha ? reinterpret_cast<const QRgb *>(pic->alpha.constScanLine(y)) : nullptr;
        for (int x = 0; x < s.width(); x += std::max(1, s.width() / 7)) {
            const QRgb opacity = a ? a[x] : 0xFFFFFFFFu;
            FUZZ_CHECK(qAlpha(opacity) == 255);
            FUZZ_CHECK(qAlpha(c[x]) == gm::alphaIntensity(opacity));
        }
    }
    return 0;
}
