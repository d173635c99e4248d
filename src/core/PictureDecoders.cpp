#include "core/PictureDecoders.h"

#include "base/ThreadBudget.h"
#include "core/ByteOrder.h"
#include "core/PictureMemory.h"
#include "core/SourcePicture.h"
#include "lang/LanguageTable.h"

#include <QTransform>

#include <libraw.h>
#include <magick/MagickCore.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

// Last: the JPEG XR headers define min and max as macros.
extern "C" {
#include <JXRGlue.h>
}
#undef min
#undef max

namespace gm {

namespace {

// The Photoshop reader fills what is missing with black; the file's own
// counts tell whether its merged picture is all there.
bool photoshopDataComplete(const uchar *d, qint64 size)
{
    if (size < 26)
        return false;
    const bool big = readUInt(d + 4, false, 2) == 2;
    const qint64 channels = readUInt(d + 12, false, 2);
    const qint64 height = readUInt(d + 14, false, 4);
    const qint64 width = readUInt(d + 18, false, 4);
    const qint64 depth = readUInt(d + 22, false, 2);
    qint64 pos = 26;
    // Colour mode data, image resources, layers and masks: each its length first.
    for (int section = 0; section < 3; ++section) {
        const int lengthBytes = section == 2 && big ? 8 : 4;
        if (pos + lengthBytes > size)
            return false;
        quint64 length = 0;
        for (int i = 0; i < lengthBytes; ++i)
            length = length << 8 | d[pos + i];
        pos += lengthBytes;
        if (length > quint64(size - pos))
            return false;
        pos += qint64(length);
    }
    if (pos + 2 > size)
        return false;
    const int compression = int(readUInt(d + pos, false, 2));
    pos += 2;
    // Sides over the limits are refused by the size check that follows.
    if (width > kMaxPictureSide || height > kMaxPictureSide || channels > 56 || depth > 32)
        return true;
    const qint64 rows = height * channels;
    if (compression == 0)
        return rows == 0 || (width * depth + 7) / 8 <= (size - pos) / rows;
    if (compression != 1)
        return true; // zip: its decoder reports a short stream itself
    // Run-length rows: a table of the packed length of each row first.
    const int countBytes = big ? 4 : 2;
    if (rows > (size - pos) / countBytes)
        return false;
    qint64 packed = 0;
    for (qint64 r = 0; r < rows; ++r)
        packed += readUInt(d + pos + r * countBytes, false, countBytes);
    return size - pos - rows * countBytes >= packed;
}

// Whether a metafile's records are each within the largest record its
// header names and within the file, up to its end record. The metafile
// library reports a record that is not on standard output, where the
// command line writes its results, so such a file is refused first.
bool metafileRecordsFit(const uchar *d, qint64 size)
{
    qint64 pos = readUInt(d, true, 4) == 0x9AC6CDD7u ? 22 : 0; // the placeable header
    if (pos + 18 > size)
        return false;
    const qint64 headerWords = readUInt(d + pos + 2, true, 2);
    const qint64 largest = readUInt(d + pos + 12, true, 4);
    pos += headerWords * 2;
    while (pos + 6 <= size) {
        const qint64 words = readUInt(d + pos, true, 4);
        const quint32 function = readUInt(d + pos + 4, true, 2);
        if (words < 3 || words > largest || pos + words * 2 > size)
            return false;
        if (function == 0)
            return true;
        pos += words * 2;
    }
    return false;
}

// The same file without its layers: the library would decode every layer
// (each as large as the picture) to show only the merged picture that
// follows them. Empty when the sections cannot be walked, and when a
// negative layer count says that the merged picture's opacity is its first
// extra channel (the library reads it so only with the layers there).
QByteArray photoshopWithoutLayers(const uchar *d, qint64 size)
{
    if (size < 26)
        return {};
    const bool big = readUInt(d + 4, false, 2) == 2;
    qint64 pos = 26;
    for (int section = 0; section < 2; ++section) {
        if (pos + 4 > size)
            return {};
        const qint64 length = readUInt(d + pos, false, 4);
        if (length > size - pos - 4)
            return {};
        pos += 4 + length;
    }
    const int lengthBytes = big ? 8 : 4;
    if (pos + lengthBytes > size)
        return {};
    quint64 layers = 0;
    for (int i = 0; i < lengthBytes; ++i)
        layers = layers << 8 | d[pos + i];
    if (layers > quint64(size - pos - lengthBytes))
        return {};
    // The layer info's own length, then its layer count (signed).
    if (layers >= quint64(lengthBytes + 2)) {
        const qint16 count = qint16(readUInt(d + pos + 2 * lengthBytes, false, 2));
        if (count < 0)
            return {};
    }
    QByteArray out(reinterpret_cast<const char *>(d), int(pos));
    out.append(QByteArray(lengthBytes, '\0'));
    out.append(reinterpret_cast<const char *>(d + pos + lengthBytes + qint64(layers)),
               qsizetype(size - pos - lengthBytes - qint64(layers)));
    return out;
}

// A JPEG XR file names where its picture (and its opacity) lie and how long
// they are; a file cut short holds less.
bool jpegXrDataComplete(const uchar *d, qint64 size, bool *unknownTurn, QSize *announced)
{
    if (size < 8)
        return false;
    const qint64 ifd = readUInt(d + 4, true, 4);
    if (ifd + 2 > size)
        return false;
    const qint64 count = readUInt(d + ifd, true, 2);
    qint64 offsets[2] = {-1, -1}, lengths[2] = {0, 0};
    for (qint64 i = 0; i < count; ++i) {
        const qint64 e = ifd + 2 + 12 * i;
        if (e + 12 > size)
            return false;
        const quint32 tag = readUInt(d + e, true, 2);
        const quint32 value = readUInt(d + e + 8, true, 4);
        if (tag == 0xBCC0)
            offsets[0] = value;
        else if (tag == 0xBCC1)
            lengths[0] = value;
        else if (tag == 0xBCC2)
            offsets[1] = value;
        else if (tag == 0xBCC3)
            lengths[1] = value;
        // The decoder stops the program on a transformation it does not
        // know (eight are defined) instead of refusing the file.
        if (tag == 0xBC80 || tag == 0xBC81) {
            const quint32 type = readUInt(d + e + 2, true, 2);
            const int side = int(std::min<quint32>(readUInt(d + e + 8, true, type == 3 ? 2 : 4), INT_MAX));
            if (tag == 0xBC80)
                announced->setWidth(side);
            else
                announced->setHeight(side);
        }
        if (tag == 0xBC02) {
            const quint32 type = readUInt(d + e + 2, true, 2);
            const quint32 turn = readUInt(d + e + 8, true, type == 4 ? 4 : type == 3 ? 2 : 1);
            if (turn >= 8 || readUInt(d + e + 4, true, 4) != 1)
                *unknownTurn = true;
        }
    }
    if (offsets[0] < 0)
        return false;
    for (int k = 0; k < 2; ++k)
        if (offsets[k] >= 0 && offsets[k] + lengths[k] > size)
            return false;
    return true;
}


// ---------------------------------------------------------------------------
// The general raster library. Only the coders below may be used, and only to
// read; nothing may start another program, read a file named inside a file
// ("@list") or keep pixels in temporary files.

const char *const kMagickPolicy = R"(<policymap>
  <policy domain="delegate" rights="none" pattern="*"/>
  <policy domain="filter" rights="none" pattern="*"/>
  <policy domain="path" rights="none" pattern="@*"/>
  <policy domain="coder" rights="none" pattern="*"/>
  <policy domain="coder" rights="read" pattern="{PSD,PSB,PCX,DCX,TGA,DDS,JP2,J2K,JPC,HEIC,AVIF,WMF,PAM}"/>
  <policy domain="module" rights="none" pattern="*"/>
  <policy domain="module" rights="read|write" pattern="{PSD,PSB,PCX,DCX,TGA,DDS,JP2,J2K,JPC,HEIC,AVIF,WMF,PAM,PNM}"/>
  <policy domain="resource" name="disk" value="0"/>
</policymap>)";

std::once_flag magickStarted;

void startMagick()
{
    std::call_once(magickStarted, [] {
        // (Loading a module takes read and write rights; the coder domain above
        // still allows only reading.)
        // No signal handlers of its own: the program's stay in place.
        MagickCoreGenesis(nullptr, MagickFalse);
        ExceptionInfo *e = AcquireExceptionInfo();
        SetMagickSecurityPolicy(kMagickPolicy, e);
        DestroyExceptionInfo(e);
        SetMagickResourceLimit(WidthResource, kMaxPictureSide);
        SetMagickResourceLimit(HeightResource, kMaxPictureSide);
        SetMagickResourceLimit(AreaResource, kMaxPicturePixels);
        SetMagickResourceLimit(DiskResource, 0);
        SetMagickResourceLimit(ListLengthResource, 4096);
    });
}

QString magickReason(const ExceptionInfo *e)
{
    QString text = e->reason ? QString::fromLocal8Bit(e->reason) : langMessage(144);
    if (e->description && *e->description)
        text += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(e->description));
    return text;
}

struct MagickImageList {
    Image *image = nullptr;
    ~MagickImageList()
    {
        if (image)
            DestroyImageList(image);
    }
};

std::optional<QImage> decodeMagick(const QByteArray &coder, const uchar *data, qint64 size, QString *why)
{
    if (coder == "WMF" && !metafileRecordsFit(data, size)) {
        *why = langMessage(143).arg(langMessage(325));
        return std::nullopt;
    }
    if ((coder == "PSD" || coder == "PSB") && !photoshopDataComplete(data, size)) {
        *why = langMessage(143).arg(langMessage(325));
        return std::nullopt;
    }
    QByteArray merged;
    if (coder == "PSD" || coder == "PSB") {
        merged = photoshopWithoutLayers(data, size);
        if (!merged.isEmpty()) {
            data = reinterpret_cast<const uchar *>(merged.constData());
            size = merged.size();
        }
    }
    startMagick();
    SetMagickResourceLimit(ThreadResource, MagickSizeType(std::max(1, threadBudget())));
    std::unique_ptr<ImageInfo, ImageInfo *(*)(ImageInfo *)> info(AcquireImageInfo(), DestroyImageInfo);
    std::unique_ptr<ExceptionInfo, ExceptionInfo *(*)(ExceptionInfo *)> ex(AcquireExceptionInfo(),
                                                                         DestroyExceptionInfo);
    // The coder is named, so the library does not guess from the content.
    std::snprintf(info->filename, MaxTextExtent, "%s:", coder.constData());
    std::snprintf(info->magick, MaxTextExtent, "%s", coder.constData());
    info->affirm = MagickTrue;
    info->scene = 0;
    info->number_scenes = 1;

    // The header first: refuse a size over the limits before any pixel is decoded.
    {
        MagickImageList pinged{PingBlob(info.get(), data, size_t(size), ex.get())};
        if (!pinged.image)
            return (*why = langMessage(143)
                               .arg(magickReason(ex.get()))),
                   std::nullopt;
        if (!pictureSizeAllowed(QSize(int(std::min<size_t>(pinged.image->columns, INT_MAX)),
                                      int(std::min<size_t>(pinged.image->rows, INT_MAX))),
                                why))
            return std::nullopt;
    }
    ClearMagickException(ex.get());
    info->ping = MagickFalse;
    MagickImageList list{BlobToImage(info.get(), data, size_t(size), ex.get())};
    Image *image = list.image;
    // Damage is refused, as Qt's readers refuse it, rather than half a picture kept.
    if (!image || ex->severity >= ErrorException
        || ex->severity == CorruptImageWarning) {
        *why = langMessage(143).arg(magickReason(ex.get()));
        return std::nullopt;
    }
    const QSize s(int(image->columns), int(image->rows));
    if (!pictureSizeAllowed(s, why))
        return std::nullopt;
    if (image->colorspace != sRGBColorspace && image->colorspace != RGBColorspace
        && image->colorspace != GRAYColorspace)
        TransformImageColorspace(image, sRGBColorspace);
    const bool alpha = image->matte != MagickFalse;
    QImage out = allocateImage(s, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888, why, PictureKind::Source);
    if (out.isNull())
        return std::nullopt;
    for (int y = 0; y < s.height(); ++y) {
        if (!ExportImagePixels(image, 0, y, size_t(s.width()), 1, alpha ? "RGBA" : "RGB", CharPixel,
                               out.scanLine(y), ex.get())) {
            *why = langMessage(143).arg(magickReason(ex.get()));
            return std::nullopt;
        }
    }
    // Of these formats only Photoshop's carries an EXIF orientation; the
    // library reports the others' row order in the same field, with the
    // rows already upright.
    if ((coder == "PSD" || coder == "PSB") && image->orientation > UndefinedOrientation)
        out = applyExifOrientation(std::move(out), int(image->orientation));
    return out;
}

// ---------------------------------------------------------------------------
// Camera raws: developed with the camera's white balance into 8-bit sRGB,
// turned as the camera held it.

std::optional<QImage> decodeCameraRaw(const uchar *data, qint64 size, QString *why)
{
    auto damaged = [&](int code) {
        *why = langMessage(327)
                   .arg(QString::fromLocal8Bit(libraw_strerror(code)));
        return std::nullopt;
    };
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    raw->imgdata.params.use_camera_wb = 1;
    raw->imgdata.params.output_bps = 8;
    raw->imgdata.params.output_color = 1; // sRGB
    if (const int rc = raw->open_buffer(const_cast<uchar *>(data), size_t(size)); rc != LIBRAW_SUCCESS)
        return damaged(rc);
    const auto &sizes = raw->imgdata.sizes;
    if (!pictureSizeAllowed(QSize(sizes.width, sizes.height), why)
        || !pictureSizeAllowed(QSize(sizes.raw_width, sizes.raw_height), why))
        return std::nullopt;
    if (const int rc = raw->unpack(); rc != LIBRAW_SUCCESS)
        return damaged(rc);
    if (const int rc = raw->dcraw_process(); rc != LIBRAW_SUCCESS)
        return damaged(rc);
    int rc = LIBRAW_SUCCESS;
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t *)> img(
        raw->dcraw_make_mem_image(&rc), LibRaw::dcraw_clear_mem);
    if (!img || rc != LIBRAW_SUCCESS)
        return damaged(rc);
    if (img->type != LIBRAW_IMAGE_BITMAP || img->bits != 8 || (img->colors != 3 && img->colors != 1)) {
        *why = langMessage(328);
        return std::nullopt;
    }
    const QSize s(img->width, img->height);
    if (!pictureSizeAllowed(s, why))
        return std::nullopt;
    QImage out = allocateImage(s, img->colors == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8, why, PictureKind::Source);
    if (out.isNull())
        return std::nullopt;
    const qsizetype rowBytes = qsizetype(img->width) * img->colors;
    for (int y = 0; y < s.height(); ++y)
        std::memcpy(out.scanLine(y), img->data + rowBytes * y, size_t(rowBytes));
    return out;
}

// ---------------------------------------------------------------------------
// JPEG XR: decoded in the file's own pixel layout when it is one of the
// common 8-bit ones, otherwise converted to 24-bit RGB.

std::optional<QImage> decodeJpegXr(const uchar *data, qint64 size, QString *why)
{
    auto damaged = [&]() {
        *why = langMessage(143).arg(QStringLiteral("JPEG XR"));
        return std::nullopt;
    };
    struct WMPStream *stream = nullptr;
    if (CreateWS_Memory(&stream, const_cast<uchar *>(data), size_t(size)) < 0 || !stream)
        return damaged();
    PKImageDecode *decoder = nullptr;
    if (PKImageDecode_Create_WMP(&decoder) < 0 || !decoder) {
        stream->Close(&stream);
        return damaged();
    }
    // The decoder owns the stream from here on.
    decoder->fStreamOwner = TRUE;
    std::unique_ptr<PKImageDecode, void (*)(PKImageDecode *)> guard(decoder, [](PKImageDecode *d) {
        d->Release(&d);
    });
    if (decoder->Initialize(decoder, stream) < 0)
        return damaged();
    I32 w = 0, h = 0;
    decoder->GetSize(decoder, &w, &h);
    if (!pictureSizeAllowed(QSize(w, h), why))
        return std::nullopt;
    PKPixelFormatGUID pf{};
    decoder->GetPixelFormat(decoder, &pf);

    QImage::Format format = QImage::Format_Invalid;
    bool swapRB = false;
    if (IsEqualGUID(pf, GUID_PKPixelFormat24bppRGB)) {
        format = QImage::Format_RGB888;
    } else if (IsEqualGUID(pf, GUID_PKPixelFormat24bppBGR)) {
        format = QImage::Format_RGB888;
        swapRB = true;
    } else if (IsEqualGUID(pf, GUID_PKPixelFormat32bppRGBA)) {
        format = QImage::Format_RGBA8888;
    } else if (IsEqualGUID(pf, GUID_PKPixelFormat32bppBGRA)) {
        format = QImage::Format_ARGB32;
    } else if (IsEqualGUID(pf, GUID_PKPixelFormat32bppBGR)) {
        format = QImage::Format_RGB32;
    } else if (IsEqualGUID(pf, GUID_PKPixelFormat8bppGray)) {
        format = QImage::Format_Grayscale8;
    }
    QImage out;
    const PKRect rect{0, 0, w, h};
    if (format != QImage::Format_Invalid) {
        out = allocateImage(QSize(w, h), format, why, PictureKind::Source);
        if (out.isNull())
            return std::nullopt;
        if (decoder->Copy(decoder, &rect, out.bits(), U32(out.bytesPerLine())) < 0)
            return damaged();
        if (swapRB)
            out = std::move(out).rgbSwapped();
    } else {
        PKFormatConverter *converter = nullptr;
        if (PKCodecFactory_CreateFormatConverter(&converter) < 0 || !converter)
            return damaged();
        std::unique_ptr<PKFormatConverter, void (*)(PKFormatConverter *)> cguard(
            converter, [](PKFormatConverter *c) { c->Release(&c); });
        if (converter->Initialize(converter, decoder, nullptr, GUID_PKPixelFormat24bppRGB) < 0) {
            *why = langMessage(329);
            return std::nullopt;
        }
        out = allocateImage(QSize(w, h), QImage::Format_RGB888, why, PictureKind::Source);
        if (out.isNull())
            return std::nullopt;
        if (converter->Copy(converter, &rect, out.bits(), U32(out.bytesPerLine())) < 0)
            return damaged();
    }
    return out;
}

// The JPEG XR decoder is not safe on damaged data (a fuzzed file made it
// read far outside its buffers, another stopped the program on an
// assertion), so it runs in a child process that writes the picture into
// memory shared with this one; a child that crashes, fails or takes more
// than a minute leaves a refusal, never a crashed program. The child only
// decodes and copies (no threads, no Qt conversions that hand work to a
// thread pool) and ends with _exit.
std::optional<QImage> decodeJpegXrApart(const uchar *data, qint64 size, QString *why)
{
    const QString damaged = langMessage(143).arg(QStringLiteral("JPEG XR"));
    bool unknownTurn = false;
    QSize announced;
    if (!jpegXrDataComplete(data, size, &unknownTurn, &announced) || unknownTurn) {
        *why = unknownTurn ? damaged : langMessage(143).arg(langMessage(325));
        return std::nullopt;
    }
    if (!pictureSizeAllowed(announced, why))
        return std::nullopt;
    const size_t rowBytes = size_t(announced.width()) * 4;
    const size_t bytes = 64 + rowBytes * size_t(announced.height());
    void *shared = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        *why = langMessage(136).arg(announced.width()).arg(announced.height());
        return std::nullopt;
    }
    auto *done = static_cast<volatile qint32 *>(shared);
    uchar *pixels = static_cast<uchar *>(shared) + 64;
    *done = 0;
    const pid_t child = ::fork();
    if (child == 0) {
        QString ignored;
        const auto picture = decodeJpegXr(data, size, &ignored);
        if (picture && picture->size() == announced) {
            const QImage rgba = convertImage(*picture, QImage::Format_RGBA8888, &ignored);
            if (!rgba.isNull()) {
                for (int y = 0; y < rgba.height(); ++y)
                    std::memcpy(pixels + rowBytes * size_t(y), rgba.constScanLine(y), rowBytes);
                *done = 1;
            }
        }
        ::_exit(0);
    }
    std::optional<QImage> result;
    if (child < 0) {
        *why = damaged;
    } else {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        pid_t ended = 0;
        while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        if (ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && *done == 1) {
            QImage out = allocateImage(announced, QImage::Format_RGBA8888, why, PictureKind::Source);
            if (!out.isNull()) {
                for (int y = 0; y < out.height(); ++y)
                    std::memcpy(out.scanLine(y), pixels + rowBytes * size_t(y), rowBytes);
                result = std::move(out);
            }
        } else {
            *why = damaged;
        }
    }
    ::munmap(shared, bytes);
    return result;
}

} // namespace

std::optional<QImage> decodeWithLibrary(const PictureFormat &format, const uchar *data, qint64 size, QString *why)
{
    switch (format.decoder) {
    case PictureDecoder::Magick:
        return decodeMagick(format.name, data, size, why);
    case PictureDecoder::CameraRaw:
        return decodeCameraRaw(data, size, why);
    case PictureDecoder::JpegXr:
        return decodeJpegXrApart(data, size, why);
    case PictureDecoder::Dicom:
        return decodeDicom(data, size, why);
    case PictureDecoder::Qt:
    case PictureDecoder::None:
        break;
    }
    *why = langMessage(141);
    return std::nullopt;
}

} // namespace gm
