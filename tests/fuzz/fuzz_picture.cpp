// Source pictures through the program's own loader: the size limits checked
// before decoding, and the split into colours and opacity. The first byte
// picks the file name's suffix (the format tried first), the rest is the file.
#include "FuzzSupport.h"

#include "core/SourcePicture.h"

#include <QImageReader>

#include <vector>

namespace {
std::vector<QString> suffixes;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    gmfuzz::startQt();
    suffixes.push_back(QString());
    for (const QByteArray &f : QImageReader::supportedImageFormats())
        suffixes.push_back(QLatin1Char('.') + QString::fromLatin1(f));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const QString path = gmfuzz::scratchPath(suffixes[data[0] % suffixes.size()]);
    if (!gmfuzz::writeScratch(path, data + 1, size - 1))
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
    FUZZ_CHECK(pic->alpha.size() == s && pic->alpha.format() == QImage::Format_ARGB32);
    // The alpha byte of the colours is the intensity of the opacity picture.
    for (int y = 0; y < s.height(); y += std::max(1, s.height() / 7)) {
        const QRgb *c = reinterpret_cast<const QRgb *>(pic->source.constScanLine(y));
        const QRgb *a = reinterpret_cast<const QRgb *>(pic->alpha.constScanLine(y));
        for (int x = 0; x < s.width(); x += std::max(1, s.width() / 7)) {
            FUZZ_CHECK(qAlpha(a[x]) == 255);
            FUZZ_CHECK(qAlpha(c[x]) == gm::alphaIntensity(a[x]));
        }
    }
    return 0;
}
