// DICOM pictures through DCMTK: uncompressed, RLE and JPEG transfer
// syntaxes, the first frame, grey pictures through their own window (or
// their range of values when they name none).
#include "core/PictureDecoders.h"

#include "core/PictureMemory.h"
#include "core/SourcePicture.h"
#include "lang/LanguageTable.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmimage/diregist.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/oflog/oflog.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

namespace gm {

namespace {
std::once_flag dicomStarted;

// Whether every element length a DICOM file states fits in what follows it.
// The library allocates a value's stated length before it reads it, so a
// damaged length would ask for gigabytes; such a file is refused first.
// Sequences and items are walked into; the fragments of encapsulated pixel
// data are skipped by their lengths. Big-endian and deflated data sets are
// left to the library.
bool dicomLengthsFit(const uchar *d, qint64 size)
{
    qint64 pos = 128 + 4; // preamble and "DICM"
    if (size < pos)
        return false;
    auto u16 = [d](qint64 i) { return quint32(d[i]) | quint32(d[i + 1]) << 8; };
    auto u32 = [&](qint64 i) { return u16(i) | u16(i + 2) << 16; };
    bool explicitVr = true;
    bool inMeta = true;
    bool fragments = false; // inside encapsulated pixel data
    while (pos + 8 <= size) {
        const quint32 group = u16(pos), element = u16(pos + 2);
        if (inMeta && group != 0x0002) {
            inMeta = false;
        }
        quint32 length;
        bool vrIsLong = false;
        QByteArray vr;
        if (group == 0xFFFE) {
            // Items and delimiters: a tag and a 4-byte length, no VR.
            length = u32(pos + 4);
            pos += 8;
            if (element == 0xE0DD)
                fragments = false;
            if (element != 0xE000 || length == 0xFFFFFFFFu)
                continue;
            if (!fragments)
                continue; // an item of a sequence: its elements follow
        } else if (explicitVr || inMeta) {
            vr = QByteArray(reinterpret_cast<const char *>(d + pos + 4), 2);
            static const QByteArray longVrs[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};
            vrIsLong = std::find(std::begin(longVrs), std::end(longVrs), vr) != std::end(longVrs);
            if (vrIsLong) {
                if (pos + 12 > size)
                    return false;
                length = u32(pos + 8);
                pos += 12;
            } else {
                length = u16(pos + 6);
                pos += 8;
            }
        } else {
            length = u32(pos + 4);
            pos += 8;
        }
        if (length == 0xFFFFFFFFu) {
            // Undefined length: a sequence whose items follow, or pixel data
            // in fragments.
            if (group == 0x7FE0 && element == 0x0010)
                fragments = true;
            continue;
        }
        if (length > quint64(size - pos))
            return false;
        if (inMeta && element == 0x0010) {
            const QByteArray syntax = QByteArray(reinterpret_cast<const char *>(d + pos), int(length)).trimmed();
            const QByteArray uid = syntax.endsWith('\0') ? syntax.chopped(1) : syntax;
            if (uid == "1.2.840.10008.1.2.2" || uid == "1.2.840.10008.1.2.1.99")
                return true; // big endian or deflated: not walked here
            explicitVr = uid != "1.2.840.10008.1.2";
        }
        // A sequence of defined length: its items follow inside it. (In an
        // implicit-VR data set a sequence is skipped whole, by its length.)
        if (vr == "SQ")
            continue;
        pos += length;
    }
    return true;
}
}

std::optional<QImage> decodeDicom(const uchar *data, qint64 size, QString *why)
{
    std::call_once(dicomStarted, [] {
        // The library's notes would go to standard error; the caller reports.
        OFLog::configure(OFLogger::OFF_LOG_LEVEL);
        DJDecoderRegistration::registerCodecs();
        DcmRLEDecoderRegistration::registerCodecs();
    });
    auto damaged = [&](const char *detail) {
        *why = langMessage(143).arg(detail ? QString::fromLocal8Bit(detail) : langMessage(144));
        return std::nullopt;
    };
    if (!dicomLengthsFit(data, size)) {
        *why = langMessage(143).arg(langMessage(325));
        return std::nullopt;
    }
    DcmInputBufferStream stream;
    stream.setBuffer(data, offile_off_t(size));
    stream.setEos();
    DcmFileFormat file;
    file.transferInit();
    const OFCondition read = file.read(stream, EXS_Unknown, EGL_noChange, DCM_MaxReadLength);
    file.transferEnd();
    if (read.bad())
        return damaged(read.text());
    DcmDataset *set = file.getDataset();
    Uint16 rows = 0, columns = 0;
    if (set->findAndGetUint16(DCM_Rows, rows).bad() || set->findAndGetUint16(DCM_Columns, columns).bad())
        return damaged(nullptr);
    if (!pictureSizeAllowed(QSize(columns, rows), why))
        return std::nullopt;
    // The first frame only.
    DicomImage image(&file, set->getOriginalXfer(), CIF_UsePartialAccessToPixelData, 0, 1);
    if (image.getStatus() != EIS_Normal)
        return damaged(DicomImage::getString(image.getStatus()));
    const bool grey = image.isMonochrome();
    if (grey && (image.getWindowCount() == 0 || !image.setWindow(0)))
        image.setMinMaxWindow();
    const auto *pixels = static_cast<const uchar *>(image.getOutputData(8, 0, 0));
    if (!pixels)
        return damaged(DicomImage::getString(image.getStatus()));
    const QSize s(int(image.getWidth()), int(image.getHeight()));
    if (!pictureSizeAllowed(s, why))
        return std::nullopt;
    QImage out = allocateImage(s, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888, why, PictureKind::Source);
    if (out.isNull())
        return std::nullopt;
    const qsizetype rowBytes = qsizetype(s.width()) * (grey ? 1 : 3);
    for (int y = 0; y < s.height(); ++y)
        std::memcpy(out.scanLine(y), pixels + rowBytes * y, size_t(rowBytes));
    return out;
}

} // namespace gm
