#include "core/SourcePicture.h"

#include "core/Numeric.h"
#include "base/SafeFile.h"
#include "base/ThreadBudget.h"
#include "core/PictureDecoderModule.h"
#include "core/PictureDecoders.h"
#include "core/PictureFormats.h"
#include "core/JpegRows.h"
#include "core/PictureMemory.h"
#include "lang/LanguageTable.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QTransform>

#include <algorithm>
#include <cstring>

namespace gm {

namespace {

QString fileLabel(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Qt refuses to allocate images above its own limit (256 MB by default);
// raise it just far enough for the largest 32-bit picture we accept.
int allocationLimitMB()
{
    const qint64 bytes = kMaxPicturePixels * 4;
    return static_cast<int>((bytes + (1 << 20) - 1) >> 20);
}

// Composites one non-premultiplied channel onto the background channel.
inline int over(int c, int bg, int a)
{
    return (c * a + bg * (255 - a) + 127) / 255;
}

// The EXIF block a PNG (its eXIf chunk) or a WebP file (its EXIF chunk) carries.
QByteArray embeddedExif(const QByteArray &format, const uchar *d, qint64 size)
{
    auto be32 = [d](qint64 i) { return quint32(d[i]) << 24 | quint32(d[i + 1]) << 16 | quint32(d[i + 2]) << 8 | d[i + 3]; };
    auto le32 = [d](qint64 i) { return quint32(d[i + 3]) << 24 | quint32(d[i + 2]) << 16 | quint32(d[i + 1]) << 8 | d[i]; };
    if (format == "png") {
        for (qint64 pos = 8; pos + 12 <= size;) {
            const qint64 length = be32(pos);
            if (pos + 12 + length > size)
                break;
            if (std::memcmp(d + pos + 4, "eXIf", 4) == 0)
                return QByteArray(reinterpret_cast<const char *>(d + pos + 8), length);
            if (std::memcmp(d + pos + 4, "IDAT", 4) == 0 || std::memcmp(d + pos + 4, "IEND", 4) == 0)
                break;
            pos += 12 + length;
        }
    } else if (format == "webp") {
        for (qint64 pos = 12; pos + 8 <= size;) {
            const qint64 length = le32(pos + 4);
            if (pos + 8 + length > size)
                break;
            if (std::memcmp(d + pos, "EXIF", 4) == 0)
                return QByteArray(reinterpret_cast<const char *>(d + pos + 8), length);
            pos += 8 + length + (length & 1);
        }
    }
    return {};
}

// Whether the first directory of a TIFF file names an extra sample that is
// opacity (associated or not).
bool tiffHasAlpha(const uchar *d, qint64 size)
{
    if (size < 8)
        return false;
    const bool little = d[0] == 'I';
    auto u = [&](qint64 i, int bytes) {
        quint32 v = 0;
        for (int k = 0; k < bytes; ++k)
            v |= quint32(d[i + (little ? k : bytes - 1 - k)]) << (8 * k);
        return v;
    };
    const qint64 ifd = u(4, 4);
    if (ifd + 2 > size)
        return false;
    const qint64 count = u(ifd, 2);
    for (qint64 i = 0; i < count && ifd + 2 + 12 * (i + 1) <= size; ++i) {
        const qint64 e = ifd + 2 + 12 * i;
        if (u(e, 2) != 338)
            continue;
        // One short in the entry itself: the first extra sample's meaning.
        const quint32 value = u(e + 8, 2);
        return value == 1 || value == 2;
    }
    return false;
}

// A picture turned as Qt's reader turns it by its orientation tag.
QImage turnAsReaderDoes(QImage image, QImageIOHandler::Transformations t)
{
    if (t == QImageIOHandler::TransformationNone)
        return image;
    if (t == QImageIOHandler::TransformationRotate270)
        return image.transformed(QTransform().rotate(270));
    image = std::move(image).mirrored(t.testFlag(QImageIOHandler::TransformationMirror),
                                      t.testFlag(QImageIOHandler::TransformationFlip));
    if (t.testFlag(QImageIOHandler::TransformationRotate90))
        image = image.transformed(QTransform().rotate(90));
    return image;
}

} // namespace

bool pictureSizeAllowed(QSize size, QString *errorMessage, const QString &what)
{
    auto fail = [&](const QString &why) {
        if (errorMessage)
            *errorMessage = why;
        return false;
    };
    const QString noun = what.isEmpty() ? langMessage(299) : what;
    if (size.width() <= 0 || size.height() <= 0)
        return fail(langMessage(132).arg(noun));
    if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
        return fail(langMessage(133)
                        .arg(noun).arg(size.width()).arg(size.height()).arg(kMaxPictureSide));
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > kMaxPicturePixels)
        return fail(langMessage(134)
                        .arg(noun).arg(size.width()).arg(size.height()).arg(kMaxPicturePixels / 1'000'000));
    return true;
}

namespace {

// Takes the image by value so that a decoded picture nobody else holds is
// converted and worked on in place, without a second full-size copy.
std::optional<SourcePicture> splitPicture(QImage image, QString *errorMessage, QRgb background,
                                          bool opaqueRows = false)
{
    auto fail = [&](const QString &why) -> std::optional<SourcePicture> {
        if (errorMessage)
            *errorMessage = why;
        return std::nullopt;
    };
    if (image.isNull())
        return fail(langMessage(135));
    if (!pictureSizeAllowed(image.size(), errorMessage))
        return std::nullopt;
    const QString noMemory = langMessage(136)
                                 .arg(image.width()).arg(image.height());

    SourcePicture pic;
    pic.hadAlpha = image.hasAlphaChannel();
    const int w = image.width();
    const int h = image.height();

    // Source: the picture as straight (non-premultiplied) ARGB, in its own
    // rows where it can be, then worked on in place row by row.
    // RGB32 rows are ARGB32 rows once their alpha bytes are 0xFF, which
    // they are already when the decoder says so (the pass below sets them
    // otherwise).
    if (image.format() == QImage::Format_RGB32 ? !image.reinterpretAsFormat(QImage::Format_ARGB32)
                                               : !convertImageInPlace(image, QImage::Format_ARGB32))
        return fail(noMemory);
    opaqueRows = opaqueRows && !pic.hadAlpha;
    pic.source = std::move(image);
    image = QImage();
    // bits() makes the copy our own now (it may still be shared with the
    // caller's picture); it is null when that copy cannot be made.
    if (pic.source.isNull() || !pic.source.bits())
        return fail(noMemory);
    if (pic.hadAlpha) {
        pic.alpha = allocateImage(QSize(w, h), QImage::Format_ARGB32, nullptr, PictureKind::Source);
        if (pic.alpha.isNull())
            return fail(noMemory);
    }

    // Every row on its own, in bands on the thread budget (bits() above made
    // both pictures their own, so the bands only write their rows).
    uchar *const sourceBits = pic.source.bits();
    const qsizetype sourceStride = pic.source.bytesPerLine();
    if (!pic.hadAlpha && !opaqueRows) {
        // Opaque picture: alpha 255 (the intensity of white) in every pixel.
        const QRgb a = QRgb(alphaIntensity(0xFFFFFFFFu)) << 24;
        forRowBandsOnBudget(h, 64, [=](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                auto *row = reinterpret_cast<QRgb *>(sourceBits + y * sourceStride);
                for (int x = 0; x < w; ++x)
                    row[x] = (row[x] & 0x00FFFFFFu) | a;
            }
        });
    } else if (pic.hadAlpha) {
        uchar *const alphaBits = pic.alpha.bits();
        const qsizetype alphaStride = pic.alpha.bytesPerLine();
        const int bgR = qRed(background), bgG = qGreen(background), bgB = qBlue(background);
        forRowBandsOnBudget(h, 64, [=](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                auto *src = reinterpret_cast<QRgb *>(sourceBits + y * sourceStride);
                auto *alp = reinterpret_cast<QRgb *>(alphaBits + y * alphaStride);
                for (int x = 0; x < w; ++x) {
                    const QRgb p = src[x];
                    const int a = qAlpha(p);
                    const QRgb grey = qRgb(a, a, a);
                    alp[x] = grey;
                    src[x] = qRgba(over(qRed(p), bgR, a), over(qGreen(p), bgG, a), over(qBlue(p), bgB, a),
                                   alphaIntensity(grey));
                }
            }
        });
    }
    pic.sample = pic.source;
    pic.fileSize = pic.source.size();
    return pic;
}

} // namespace

std::optional<SourcePicture> sourcePictureFromImage(const QImage &image, QString *errorMessage,
                                                    QRgb background)
{
    return splitPicture(image, errorMessage, background);
}

QSize reducedDecodeSize(QSize fileSize, QSize enough)
{
    QSize best = fileSize;
    if (!fileSize.isValid() || !enough.isValid() || enough.isEmpty())
        return best;
    for (int denominator = 2; denominator <= 8; denominator *= 2) {
        // libjpeg rounds the reduced sides up.
        const QSize reduced((fileSize.width() + denominator - 1) / denominator,
                            (fileSize.height() + denominator - 1) / denominator);
        if (reduced.width() < enough.width() || reduced.height() < enough.height())
            break;
        best = reduced;
    }
    return best;
}

std::optional<SourcePicture> loadSourcePicture(const QString &path, QString *errorMessage)
{
    return loadSourcePicture(path, errorMessage, {});
}

namespace {

// decodePicture, with the form a grey JPEG is decoded in; `opaqueRows` is
// set when the picture is RGB32 whose alpha bytes are all 0xFF already.
std::optional<DecodedPicture> decodeAs(const QString &path, QString *errorMessage,
                                       const std::function<QSize(QSize fileSize)> &enough, JpegGrey grey,
                                       bool *opaqueRows)
{
    *opaqueRows = false;
    const QString name = fileLabel(path);
    auto fail = [&](const QString &why) -> std::optional<DecodedPicture> {
        if (errorMessage)
            *errorMessage = (langMessage(137) + QStringLiteral("\n%2")).arg(name, why);
        return std::nullopt;
    };

    // Looked at with the system's own call first, so that its reason
    // (permission, a folder that cannot be entered) can be given; the image
    // reader only says that it found no file.
    const InputPath input = inspectInputPath(path);
    if (!input.ok())
        return fail(QStringLiteral("It %1.").arg(input.problem()));
    // A pipe or standard input ("-") is read whole into memory.
    QByteArray streamed;
    QBuffer buffer;
    if (input.kind == InputPathKind::Stream) {
        QString why;
        auto data = readStreamWhole(path, kMaxPictureStreamBytes, &why);
        if (!data)
            return fail(langMessage(138).arg(why));
        streamed = std::move(*data);
        buffer.setData(streamed);
        buffer.open(QIODevice::ReadOnly);
    }
    const QFileInfo info(path);
    if (input.kind == InputPathKind::Stream ? streamed.isEmpty() : info.size() == 0)
        return fail(langMessage(139));

    // The content chooses the reader; the suffix is only a hint for the
    // formats without a signature.
    QFile file;
    QByteArray head;
    if (input.kind == InputPathKind::Stream) {
        head = streamed.left(kPictureSniffBytes);
    } else {
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly))
            return fail(langMessage(140));
        head = file.peek(kPictureSniffBytes);
    }
    const PictureFormat format = detectPictureFormat(head, info.suffix());
    if (format.decoder == PictureDecoder::None)
        return fail(langMessage(141));

    // The whole file, for the readers that take it from memory: mapped, or
    // the bytes a pipe gave.
    const uchar *bytes = nullptr;
    qint64 byteCount = 0;
    QByteArray whole;
    auto wholeFile = [&]() -> bool {
        if (input.kind == InputPathKind::Stream) {
            bytes = reinterpret_cast<const uchar *>(streamed.constData());
            byteCount = streamed.size();
            return true;
        }
        byteCount = file.size();
        bytes = file.map(0, byteCount);
        if (!bytes) {
            whole = file.readAll();
            file.seek(0);
            bytes = reinterpret_cast<const uchar *>(whole.constData());
            byteCount = whole.size();
        }
        return bytes && byteCount > 0;
    };

    QString why;
    if (format.decoder != PictureDecoder::Qt) {
        if (!wholeFile())
            return fail(langMessage(140));
        const PictureDecoderTable *decoders = pictureDecoders(&why);
        if (!decoders)
            return fail(why);
        auto decoded = decoders->decode(format, bytes, byteCount, &why);
        if (!decoded)
            return fail(why);
        DecodedPicture picture;
        picture.path = input.kind == InputPathKind::Stream && path == QLatin1String("-") ? path : info.absoluteFilePath();
        picture.fileSize = decoded->size();
        picture.image = std::move(*decoded);
        return picture;
    }

    // A JPEG cut short is refused as a PNG cut short is, instead of showing
    // the part that decodes without a word.
    if (format.name == "jpeg") {
        if (!wholeFile())
            return fail(langMessage(140));
        if (!jpegDataComplete(bytes, byteCount))
            return fail(langMessage(143).arg(langMessage(325)));
    }
    // Qt's vector reader sets text with the platform's fonts, which a
    // program without its GUI object does not have.
    if ((format.name == "svg" || format.name == "svgz") && !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return fail(langMessage(326));

    QImageReader reader;
    reader.setDevice(input.kind == InputPathKind::Stream ? static_cast<QIODevice *>(&buffer) : &file);
    reader.setFormat(format.name);
    reader.setAutoDetectImageFormat(false);
    if (!reader.canRead())
        return fail(langMessage(143).arg(reader.errorString().isEmpty()
                                                  ? langMessage(330).arg(QString::fromLatin1(format.name).toUpper())
                                                  : reader.errorString()));
    reader.setAutoTransform(true);
    reader.setAllocationLimit(allocationLimitMB());

    // Refuse absurd sizes from the header, before anything is decoded.
    const QSize announced = reader.size();
    if (announced.isValid() && !pictureSizeAllowed(announced, &why))
        return fail(why);
    // Deep pictures (16 bits per channel) are decoded at their own depth
    // first; say so plainly instead of reporting a decoding failure.
    const QImage::Format decoded = reader.imageFormat();
    if (announced.isValid() && decoded != QImage::Format_Invalid) {
        const qint64 bytes = qint64(announced.width()) * announced.height()
                             * QImage::toPixelFormat(decoded).bitsPerPixel() / 8;
        if (bytes > (qint64(allocationLimitMB()) << 20))
            return fail(langMessage(142)
                            .arg(announced.width()).arg(announced.height())
                            .arg(QImage::toPixelFormat(decoded).bitsPerPixel()));
    }

    // A JPEG decodes straight to a reduced size when the caller needs no more.
    QSize decodeSize = announced;
    if (enough && announced.isValid() && format.name == "jpeg"
        && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        decodeSize = reducedDecodeSize(announced, enough(announced));
        if (decodeSize != announced)
            reader.setScaledSize(decodeSize);
    }

    QImage image;
    // A JPEG at its own size is decoded here, in strips on the thread
    // budget, into the rows the picture keeps; what that decoder leaves
    // (other colours, damaged data) Qt's reader reads as before.
    if (format.name == "jpeg" && decodeSize == announced) {
        if (auto rows = decodeJpegRows(bytes, byteCount, grey)) {
            image = turnAsReaderDoes(std::move(*rows), reader.transformation());
            *opaqueRows = image.format() == QImage::Format_RGB32;
        }
    }
    if (image.isNull() && (!reader.read(&image) || image.isNull())) {
        const QString detail = reader.errorString();
        return fail(langMessage(143)
                        .arg(detail.isEmpty() ? langMessage(144) : detail));
    }

    // Qt's TIFF reader drops the opacity of a grey picture that has one;
    // libtiff's RGBA reader keeps it.
    if (format.name == "tiff" && !image.hasAlphaChannel() && wholeFile() && tiffHasAlpha(bytes, byteCount)) {
        const PictureDecoderTable *decoders = pictureDecoders(&why);
        if (!decoders)
            return fail(why);
        auto decoded = decoders->tiffWithAlpha(bytes, byteCount, &why);
        if (!decoded)
            return fail(why);
        image = std::move(*decoded);
    }

    // Qt turns JPEG and TIFF pictures by their tag; PNG and WebP carry the
    // same EXIF block, read here.
    if ((format.name == "png" || format.name == "webp") && wholeFile())
        image = applyExifOrientation(std::move(image), exifOrientation(embeddedExif(format.name, bytes, byteCount)));

    DecodedPicture decodedPicture;
    decodedPicture.path = input.kind == InputPathKind::Stream && path == QLatin1String("-") ? path : info.absoluteFilePath();
    decodedPicture.fileSize = image.size();
    if (decodeSize != announced && announced.isValid()) {
        // An orientation tag may have turned the picture a quarter.
        decodedPicture.fileSize = image.size() == decodeSize ? announced : announced.transposed();
    }
    decodedPicture.image = std::move(image);
    return decodedPicture;
}

} // namespace

std::optional<DecodedPicture> decodePicture(const QString &path, QString *errorMessage,
                                            const std::function<QSize(QSize fileSize)> &enough)
{
    bool opaqueRows = false;
    return decodeAs(path, errorMessage, enough, JpegGrey::Grey8, &opaqueRows);
}

std::optional<SourcePicture> loadSourcePicture(const QString &path, QString *errorMessage,
                                               const std::function<QSize(QSize fileSize)> &enough)
{
    bool opaqueRows = false;
    auto decoded = decodeAs(path, errorMessage, enough, JpegGrey::Rgb32, &opaqueRows);
    if (!decoded)
        return std::nullopt;
    const bool reduced = decoded->fileSize != decoded->image.size();
    QString why;
    auto pic = splitPicture(std::move(decoded->image), &why, kPictureBackground, opaqueRows);
    if (!pic) {
        if (errorMessage)
            *errorMessage = (langMessage(137) + QStringLiteral("\n%2")).arg(fileLabel(path), why);
        return std::nullopt;
    }
    pic->path = decoded->path;
    if (reduced)
        pic->fileSize = decoded->fileSize;
    return pic;
}

QStringList sourcePictureNameFilters()
{
    QStringList patterns;
    for (const QString &suffix : pictureDialogSuffixes())
        patterns << QStringLiteral("*.") + suffix;
    return {QStringLiteral("Pictures (%1)").arg(patterns.join(QLatin1Char(' '))),
            langCaption(258)};
}

PreviewGeometry previewGeometry(QSize panelSize, double uiScale, QSize pictureSize)
{
    auto s = [uiScale](int x) { return roundHalfEven(x * uiScale); };
    const int panelW = panelSize.width();
    const int boxW0 = std::max(1, panelW - 2 * s(22));
    const int boxH0 = std::max(1, panelSize.height() - s(50));

    PreviewGeometry g;
    g.box = QRect(s(22), 3, boxW0, boxH0);
    if (pictureSize.width() <= 0 || pictureSize.height() <= 0)
        return g;

    const double pw = pictureSize.width();
    const double ph = pictureSize.height();
    g.resampleSize = QSize(boxW0, std::max(1, roundHalfEven(ph / pw * boxW0)));

    int boxW = boxW0;
    int boxH = boxH0;
    if (boxW0 > pw / ph * boxH0)
        boxW = std::max(1, roundHalfEven(pw / ph * boxH0));
    else
        boxH = std::max(1, roundHalfEven(ph / pw * boxW0));
    g.box = QRect(idiv(panelW - boxW, 2), 3, boxW, boxH);
    return g;
}

QImage resamplePreview(const QImage &picture, QSize size)
{
    if (picture.isNull() || size.isEmpty() || !pictureSizeAllowed(size, nullptr))
        return {};
    const QImage straight = convertImage(picture, QImage::Format_ARGB32);
    if (size == picture.size())
        return straight.copy();
    // The same pixels read as opaque: their colours, whatever their alpha.
    const QImage colours(straight.constBits(), straight.width(), straight.height(),
                         straight.bytesPerLine(), QImage::Format_RGB32);
    QImage out = colours.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32);
    if (out.isNull() || !picture.hasAlphaChannel())
        return out;
    const QImage alpha = convertImage(straight, QImage::Format_Alpha8)
                             .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_Alpha8);
    if (alpha.isNull())
        return {};
    for (int y = 0; y < out.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        const uchar *a = alpha.constScanLine(y);
        for (int x = 0; x < out.width(); ++x)
            row[x] = (row[x] & 0x00FFFFFFu) | (QRgb(a[x]) << 24);
    }
    return out;
}

} // namespace gm
