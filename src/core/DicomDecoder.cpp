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

#include <cstring>
#include <memory>
#include <mutex>

namespace gm {

namespace {
std::once_flag dicomStarted;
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
