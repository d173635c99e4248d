#include "core/PictureFormats.h"

#include <QSet>

#include <cstring>

namespace gm {

namespace {

bool startsWith(const QByteArray &head, const char *magic, int length, int at = 0)
{
    return head.size() >= at + length && std::memcmp(head.constData() + at, magic, length) == 0;
}

uchar byteAt(const QByteArray &head, int i)
{
    return i < head.size() ? static_cast<uchar>(head[i]) : 0;
}

quint16 le16(const QByteArray &head, int i)
{
    return quint16(byteAt(head, i) | byteAt(head, i + 1) << 8);
}

quint32 le32(const QByteArray &head, int i)
{
    return quint32(le16(head, i)) | quint32(le16(head, i + 2)) << 16;
}

const QSet<QString> &rawSuffixes()
{
    static const QSet<QString> s = {
        QStringLiteral("crw"), QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("nef"),
        QStringLiteral("nrw"), QStringLiteral("arw"), QStringLiteral("srf"), QStringLiteral("sr2"),
        QStringLiteral("dng"), QStringLiteral("orf"), QStringLiteral("rw2"), QStringLiteral("raf"),
        QStringLiteral("pef"), QStringLiteral("srw"), QStringLiteral("mrw"), QStringLiteral("x3f"),
        QStringLiteral("kdc"), QStringLiteral("dcr"), QStringLiteral("erf"), QStringLiteral("3fr"),
        QStringLiteral("mef"), QStringLiteral("mos"), QStringLiteral("iiq"), QStringLiteral("rwl"),
    };
    return s;
}

// An ISO base media file (HEIF, AVIF, a Canon CR3): the brands of its ftyp box.
QByteArray isoBrands(const QByteArray &head)
{
    if (!startsWith(head, "ftyp", 4, 4))
        return {};
    const quint32 boxSize = quint32(byteAt(head, 0)) << 24 | quint32(byteAt(head, 1)) << 16
                            | quint32(byteAt(head, 2)) << 8 | byteAt(head, 3);
    if (boxSize < 16)
        return {};
    return head.mid(8, std::min<int>(int(std::min<quint32>(boxSize, 256)) - 8, head.size() - 8));
}

bool hasBrand(const QByteArray &brands, const char *brand)
{
    // The major brand, then (after the minor version) the compatible ones.
    for (int i = 0; i + 4 <= brands.size(); i += 4) {
        if (i == 4)
            continue;
        if (std::memcmp(brands.constData() + i, brand, 4) == 0)
            return true;
    }
    return false;
}

// A Targa header that makes sense: colour map 0 or 1, a known image type,
// a known depth, and sides that are not zero.
bool plausibleTarga(const QByteArray &head)
{
    if (head.size() < 18)
        return false;
    const int mapType = byteAt(head, 1);
    const int type = byteAt(head, 2);
    const int depth = byteAt(head, 16);
    const bool knownType = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    const bool knownDepth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    return mapType <= 1 && knownType && knownDepth && le16(head, 12) > 0 && le16(head, 14) > 0;
}

// A WBMP (type 0) header: the type and fixed header bytes, then the two sides
// as multi-byte integers.
bool plausibleWbmp(const QByteArray &head)
{
    return head.size() >= 4 && byteAt(head, 0) == 0 && (byteAt(head, 1) & 0x9F) == 0;
}

} // namespace

PictureFormat detectPictureFormat(const QByteArray &head, const QString &suffixHint)
{
    const QString suffix = suffixHint.toLower();
    auto qt = [](const char *name) { return PictureFormat{PictureDecoder::Qt, QByteArray(name)}; };
    auto magick = [](const char *name) { return PictureFormat{PictureDecoder::Magick, QByteArray(name)}; };
    const PictureFormat raw{PictureDecoder::CameraRaw, QByteArrayLiteral("raw")};

    if (startsWith(head, "\xFF\xD8\xFF", 3))
        return qt("jpeg");
    if (startsWith(head, "\x89PNG\r\n\x1A\n", 8))
        return qt("png");
    if (startsWith(head, "GIF87a", 6) || startsWith(head, "GIF89a", 6))
        return qt("gif");
    if (startsWith(head, "BM", 2) && head.size() >= 18) {
        // The info header that follows names its own size.
        const quint32 info = le32(head, 14);
        if (info == 12 || info == 40 || info == 52 || info == 56 || info == 64 || info == 108 || info == 124)
            return qt("bmp");
    }
    if (startsWith(head, "RIFF", 4) && startsWith(head, "WEBP", 4, 8))
        return qt("webp");
    // Camera raws first: several are TIFF files inside.
    if (startsWith(head, "HEAPCCDR", 8, 6) || startsWith(head, "CR\x02", 3, 8) || startsWith(head, "IIRO", 4)
        || startsWith(head, "IIRS", 4) || startsWith(head, "MMOR", 4) || startsWith(head, "IIU\0", 4)
        || startsWith(head, "FUJIFILMCCD-RAW", 15) || startsWith(head, "\0MRM", 4) || startsWith(head, "FOVb", 4))
        return raw;
    if (startsWith(head, "II\xBC", 3))
        return {PictureDecoder::JpegXr, QByteArrayLiteral("jxr")};
    if (startsWith(head, "II*\0", 4) || startsWith(head, "MM\0*", 4))
        return rawSuffixes().contains(suffix) ? raw : qt("tiff");
    if (const QByteArray brands = isoBrands(head); !brands.isEmpty()) {
        if (hasBrand(brands, "crx "))
            return raw;
        for (const char *b : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif", "avis"})
            if (hasBrand(brands, b))
                return magick("HEIC");
        return {};
    }
    if (startsWith(head, "\0\0\0\x0CjP  \r\n\x87\n", 12))
        return magick("JP2");
    if (startsWith(head, "\xFF\x4F\xFF\x51", 4))
        return magick("J2K");
    if (startsWith(head, "8BPS\0\x01", 6))
        return magick("PSD");
    if (startsWith(head, "8BPS\0\x02", 6))
        return magick("PSB");
    if (startsWith(head, "DICM", 4, 128))
        return {PictureDecoder::Dicom, QByteArrayLiteral("dcm")};
    if (startsWith(head, "DDS ", 4))
        return magick("DDS");
    if (startsWith(head, "\xB1\x68\xDE\x3A", 4))
        return magick("DCX");
    // ZSoft: manufacturer 10, version 0-5, run-length encoding 1, a known depth.
    if (byteAt(head, 0) == 0x0A && byteAt(head, 1) <= 5 && byteAt(head, 2) == 1 && head.size() >= 128) {
        const int bits = byteAt(head, 3);
        if (bits == 1 || bits == 2 || bits == 4 || bits == 8)
            return magick("PCX");
    }
    // A placeable metafile, or a plain one (memory or disk, header of 9 words).
    if (startsWith(head, "\xD7\xCD\xC6\x9A", 4)
        || ((startsWith(head, "\x01\0\x09\0", 4) || startsWith(head, "\x02\0\x09\0", 4))
            && (le16(head, 4) == 0x0100 || le16(head, 4) == 0x0300)))
        return magick("WMF");
    // A Targa file often begins like an icon directory; its suffix decides.
    const bool targaSuffix = suffix == QLatin1String("tga") || suffix == QLatin1String("targa")
                             || suffix == QLatin1String("icb") || suffix == QLatin1String("vda")
                             || suffix == QLatin1String("vst");
    if (targaSuffix && plausibleTarga(head))
        return magick("TGA");
    if ((startsWith(head, "\0\0\x01\0", 4) || startsWith(head, "\0\0\x02\0", 4)) && le16(head, 4) > 0
        && byteAt(head, 9) == 0 && le32(head, 18) >= 6u + 16u * le16(head, 4))
        return qt(byteAt(head, 2) == 2 ? "cur" : "ico");
    if (head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6'
        && QByteArray(" \t\r\n#").contains(head[2]))
        return qt(head[1] == '1' || head[1] == '4' ? "pbm" : head[1] == '2' || head[1] == '5' ? "pgm" : "ppm");
    if (startsWith(head, "P7\n", 3))
        return magick("PAM");
    {
        // Markup: an SVG drawing, perhaps after a byte-order mark, an XML
        // declaration, comments and a document type.
        QByteArray text = head.left(kPictureSniffBytes);
        if (text.startsWith("\xEF\xBB\xBF"))
            text.remove(0, 3);
        text = text.trimmed();
        if ((text.startsWith("<?xml") || text.startsWith("<svg") || text.startsWith("<!--")
             || text.startsWith("<!DOCTYPE"))
            && text.contains("<svg"))
            return qt("svg");
        if (startsWith(head, "\x1F\x8B", 2) && (suffix == QLatin1String("svgz") || suffix == QLatin1String("svg")))
            return qt("svgz");
    }
    if (startsWith(head, "icns", 4))
        return qt("icns");
    // No signature: the suffix says what to try, the header whether it can be.
    if (suffix == QLatin1String("wbmp") && plausibleWbmp(head))
        return qt("wbmp");
    // A device-independent bitmap without its file header.
    if (suffix == QLatin1String("dib") && (le32(head, 0) == 40 || le32(head, 0) == 108 || le32(head, 0) == 124))
        return qt("dib");
    return {};
}

QStringList pictureDialogSuffixes()
{
    return {
        // The list the program has always offered...
        QStringLiteral("jpeg"), QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("bmp"),
        QStringLiteral("dib"), QStringLiteral("tiff"), QStringLiteral("tif"), QStringLiteral("gif"),
        QStringLiteral("dicom"), QStringLiteral("dcm"), QStringLiteral("crw"), QStringLiteral("cr2"),
        QStringLiteral("psd"), QStringLiteral("psb"), QStringLiteral("jp2"), QStringLiteral("j2k"),
        QStringLiteral("jpc"), QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("webp"),
        QStringLiteral("wdp"), QStringLiteral("hdp"), QStringLiteral("wmf"), QStringLiteral("emf"),
        QStringLiteral("ico"), QStringLiteral("cur"), QStringLiteral("pcx"), QStringLiteral("targa"),
        QStringLiteral("tga"), QStringLiteral("pxm"), QStringLiteral("ppm"), QStringLiteral("wbmp"),
        QStringLiteral("dcx"), QStringLiteral("iev"), QStringLiteral("all"), QStringLiteral("dds"),
        // ...and what else opens.
        QStringLiteral("avif"), QStringLiteral("pgm"), QStringLiteral("pbm"), QStringLiteral("pnm"),
        QStringLiteral("jxr"), QStringLiteral("cr3"), QStringLiteral("nef"), QStringLiteral("arw"),
        QStringLiteral("dng"), QStringLiteral("orf"), QStringLiteral("rw2"), QStringLiteral("raf"),
        QStringLiteral("pef"), QStringLiteral("srw"), QStringLiteral("svg"), QStringLiteral("svgz"),
        QStringLiteral("icns"),
    };
}

bool jpegDataComplete(const uchar *d, qint64 size)
{
    if (size < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return false;
    qint64 pos = 2;
    while (pos < size) {
        // The next marker: 0xFF, perhaps fill bytes, then its code.
        if (d[pos] != 0xFF)
            return false;
        while (pos < size && d[pos] == 0xFF)
            ++pos;
        if (pos >= size)
            return false;
        const uchar code = d[pos++];
        if (code == 0xD9)
            return true;
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7))
            continue;
        if (pos + 2 > size)
            return false;
        const qint64 length = qint64(d[pos]) << 8 | d[pos + 1];
        if (length < 2 || pos + length > size)
            return false;
        pos += length;
        if (code != 0xDA)
            continue;
        // Entropy-coded data runs to the next marker that is neither a
        // stuffed zero nor a restart.
        for (;;) {
            if (pos + 1 >= size)
                return false;
            // Straight to the next 0xFF that has a byte after it.
            const void *ff = std::memchr(d + pos, 0xFF, size_t(size - pos - 1));
            if (!ff)
                return false;
            pos = static_cast<const uchar *>(ff) - d;
            const uchar next = d[pos + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                pos += 2;
                continue;
            }
            if (next == 0xFF) {
                ++pos;
                continue;
            }
            break;
        }
    }
    return false;
}

} // namespace gm
