/*
 * Keeps the list of output formats and writes results through them. The registry is filled on
 * first use, its lookups hand out pointers it still owns, and an exporter's write() passes the
 * matching part of the source to a picture, text or drawing routine. Pictures are checked and
 * converted first, then encoded into an AtomicFile that is committed at the very end or discarded
 * on failure or cancellation. The order of registration decides both the order in the dialogs and
 * which format wins a lookup.
 */
#include "output/Exporter.h"

#include "core/PictureMemory.h"
#include "lang/LanguageTable.h"
#include "output/MetafileWriter.h"
#include "output/PdfTiles.h"
#include "output/JpegEncoder.h"
#include "output/PngEncoder.h"
#include "output/SvgWriter.h"

#include "base/SafeFile.h"

#include <QFileInfo>
#include <QImageWriter>

#include <cmath>

namespace gm {

namespace {

QString fileError(const QString &path, const QString &why)
{
    return writeErrorMessage(path, why);
}

// The 24-bit form of a result: alpha dropped, red, green and blue kept as
// they are (not composed over black), as `format` (RGB32 or RGB888), made
// row by row into one checked picture. Null when memory runs out.
QImage withoutAlpha(const QImage &picture, QImage::Format format)
{
    // The loop below reads QRgb values, so other formats are converted first. Premultiplied pixels
    // need this too: full red at alpha 128 is stored there as red 128 and would come out dark if
    // copied as it is.
    const QImage straight = picture.format() == QImage::Format_ARGB32 || picture.format() == QImage::Format_RGB32
                                ? picture
                                : convertImage(picture, QImage::Format_ARGB32);
    // A failed conversion and a failed allocation both end as a null picture, which the caller
    // tests.
    QImage out = straight.isNull() ? QImage() : allocateImage(picture.size(), format, nullptr, PictureKind::Result);
    if (out.isNull())
        return out;
    const int w = straight.width();
    for (int y = 0; y < straight.height(); ++y) {
        const auto *src = reinterpret_cast<const QRgb *>(straight.constScanLine(y));
        if (format == QImage::Format_RGB32) {
            // Only the top byte is forced to opaque: 0x80FF0000 becomes 0xFFFF0000.
            auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < w; ++x)
                dst[x] = src[x] | 0xFF000000u;
        } else {
            // RGB888 stores red, green and blue as single bytes in that order. The pointer is
            // fetched anew for each row because rows can end in padding.
            uchar *dst = out.scanLine(y);
            for (int x = 0; x < w; ++x, dst += 3) {
                dst[0] = uchar(qRed(src[x]));
                dst[1] = uchar(qGreen(src[x]));
                dst[2] = uchar(qBlue(src[x]));
            }
        }
    }
    return out;
}

// One class serves all pixel formats; m_format is what tells writePicture() which encoder to use.
class PictureExporter final : public Exporter
{
public:
    PictureExporter(const char *name, const char *filter, QStringList exts, const char *format)
        : m_name(QString::fromLatin1(name)), m_filter(QString::fromLatin1(filter)),
          m_exts(std::move(exts)), m_format(format)
    {
    }
    QString name() const override { return m_name; }
    ExportKind kind() const override { return ExportKind::Picture; }
    QString nameFilter() const override { return m_filter; }
    // Takes the first entry without a test, so an exporter must be built with at least one
    // extension.
    QString extension() const override { return m_exts.first(); }
    QStringList extensions() const override { return m_exts; }
    // Even a matching alternative is replaced: photo.jpeg chosen for the jpg format becomes
    // photo.jpg.
    QString targetPath(const QString &chosen) const override { return replaceExtension(chosen, extension()); }
    bool write(const ExportSource &source, const QString &path, QString *errorMessage) const override
    {
        return writePicture(source.picture, path, m_format, errorMessage, source.progress);
    }

private:
    QString m_name, m_filter;
    QStringList m_exts;
    // Not a copy, so the text passed in must outlive the exporter; the registry passes string
    // literals.
    const char *m_format;
};

// Serves plain text and HTML, which differ only in the list of lines they take from the source. It
// keeps the base targetPath(), so an extension the user typed stays, and it does not use the
// source's progress callback.
class LinesExporter final : public Exporter
{
public:
    LinesExporter(ExportKind kind, const char *name, const char *filter, QStringList exts)
        : m_kind(kind), m_name(QString::fromLatin1(name)), m_filter(QString::fromLatin1(filter)),
          m_exts(std::move(exts))
    {
    }
    QString name() const override { return m_name; }
    ExportKind kind() const override { return m_kind; }
    QString nameFilter() const override { return m_filter; }
    QString extension() const override { return m_exts.first(); }
    QStringList extensions() const override { return m_exts; }
    bool writesToStandardOutput() const override { return true; }
    bool write(const ExportSource &source, const QString &path, QString *errorMessage) const override
    {
        // The final true lets "-" through to standard output and has to agree with
        // writesToStandardOutput().
        return writeTextLines(m_kind == ExportKind::Html ? source.html : source.text, path, errorMessage,
                              true);
    }

private:
    ExportKind m_kind;
    QString m_name, m_filter;
    QStringList m_exts;
};

// The formats that draw the placed characters again. The chosen name's last
// extension is replaced by the format's (art.wmf is saved as art.emf).
class DrawingExporter final : public Exporter
{
public:
    using WriteFn = bool (*)(const ExportSource &, const QString &, QString *);
    DrawingExporter(const char *name, const char *filter, int filtersText, const char *ext, const char *description,
                    WriteFn fn)
        : m_name(QString::fromLatin1(name)), m_filter(QString::fromLatin1(filter)), m_filtersText(filtersText),
          m_ext(QString::fromLatin1(ext)), m_description(QString::fromLatin1(description)), m_write(fn)
    {
    }
    QString name() const override { return m_name; }
    ExportKind kind() const override { return ExportKind::Drawing; }
    QString nameFilter() const override { return m_filter; }
    int filtersText() const override { return m_filtersText; }
    QString description() const override { return m_description; }
    // extensions() is not overridden here, so the base class builds its list from this single
    // ending.
    QString extension() const override { return m_ext; }
    QString targetPath(const QString &chosen) const override { return replaceExtension(chosen, m_ext); }
    bool write(const ExportSource &source, const QString &path, QString *errorMessage) const override
    {
        return m_write(source, path, errorMessage);
    }

private:
    QString m_name, m_filter;
    int m_filtersText;
    QString m_ext, m_description;
    WriteFn m_write;
};

// Has the exact signature of WriteFn, so the registry can store a pointer to it.
bool writePdfFile(const ExportSource &source, const QString &path, QString *errorMessage)
{
    return writePdfTiles(source, path, errorMessage);
}

} // namespace

QString Exporter::targetPath(const QString &chosen) const
{
    // "notes" becomes "notes.txt", while "notes.log" is kept. The suffix of "notes." is empty too,
    // so the second test is what keeps a name ending in a dot unchanged.
    if (QFileInfo(chosen).suffix().isEmpty() && !chosen.endsWith(QLatin1Char('.')))
        return chosen + extension();
    return chosen;
}

ExporterRegistry &ExporterRegistry::instance()
{
    // Built once, on the first call, and never deleted, so the exporter pointers handed out stay
    // valid until the program ends, even while other static objects are being destroyed.
    static ExporterRegistry *registry = [] {
        auto *r = new ExporterRegistry;
        // The picture formats in the order of the save dialog.
        const auto exts = [](std::initializer_list<const char *> list) {
            QStringList out;
            for (const char *e : list)
                out << QString::fromLatin1(e);
            return out;
        };
        r->add(std::make_unique<PictureExporter>("jpg", "Jpg files (*.jpg)", exts({".jpg", ".jpeg"}), "jpg"));
        r->add(std::make_unique<PictureExporter>("bmp", "Bitmaps (*.bmp)", exts({".bmp"}), "bmp"));
        r->add(std::make_unique<PictureExporter>("png", "Portable Network Graphics (*.png)", exts({".png"}), "png"));
        r->add(std::make_unique<PictureExporter>("tiff", "Tagged Image File Format (*.tiff)",
                                                 exts({".tiff", ".tif"}), "tiff"));
        r->add(std::make_unique<LinesExporter>(ExportKind::Text, "txt", "Text files (*.txt)", exts({".txt"})));
        // ".htm" comes first and is therefore what extension() returns: "page" is saved as
        // "page.htm", although the format's name is "html".
        r->add(std::make_unique<LinesExporter>(ExportKind::Html, "html", "HTML files (*.html *.htm)",
                                               exts({".htm", ".html"})));
        // The drawing formats, each with the interface text of its save
        // dialog's filters.
        r->add(std::make_unique<DrawingExporter>("emf", "Windows enhanced metafiles (*.emf)", 252, ".emf",
                                                 "a metafile", writeMetafile));
        r->add(std::make_unique<DrawingExporter>("pdf", "Portable Document File (*.pdf)", 253, ".pdf", "a PDF",
                                                 writePdfFile));
        r->add(std::make_unique<DrawingExporter>("svg", "SVG drawings (*.svg)", 254, ".svg", "an SVG", writeSvg));
        return r;
    }();
    return *registry;
}

// Takes ownership and ignores null. Growing the vector moves only the owning pointers, so
// exporters already handed out stay where they are. Of two formats with the same name, find()
// returns the one added earlier.
void ExporterRegistry::add(std::unique_ptr<Exporter> exporter)
{
    if (exporter)
        m_exporters.push_back(std::move(exporter));
}

const Exporter *ExporterRegistry::find(QStringView nameOrExtension) const
{
    QStringView key = nameOrExtension;
    if (key.startsWith(QLatin1Char('.')))
        key = key.mid(1);
    // An empty string and a lone "." both end here.
    if (key.isEmpty())
        return nullptr;
    // Each exporter is tried by name and then by its extensions before the next one. ".JPEG"
    // arrives as "JPEG", fails against the name "jpg" and the extension "jpg", and matches "jpeg".
    for (const auto &e : m_exporters) {
        if (e->name().compare(key, Qt::CaseInsensitive) == 0)
            return e.get();
        for (const QString &ext : e->extensions())
            if (QStringView(ext).mid(1).compare(key, Qt::CaseInsensitive) == 0)
                return e.get();
    }
    return nullptr;
}

const Exporter *ExporterRegistry::forPath(const QString &path, ExportKind kind) const
{
    // Without a slash lastIndexOf() gives -1, so the name starts at 0 and is the whole path.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // -1 means no dot at all and 0 a name such as ".jpg", where the dot is part of the name;
    // replaceExtension() draws the same line.
    if (dot <= 0)
        return nullptr;
    // The dot stays in, since extensions() lists its entries with one.
    const QStringView ext = QStringView(name).mid(dot);
    for (const auto &e : m_exporters) {
        // A known extension of another kind does not count: "art.pdf" asked for as a Picture gives
        // nullptr.
        if (e->kind() != kind)
            continue;
        for (const QString &known : e->extensions())
            if (ext.compare(known, Qt::CaseInsensitive) == 0)
                return e.get();
    }
    return nullptr;
}

// The comparison is exact, case included, and is made with nameFilter(), not with the interface
// text that filtersText() numbers.
const Exporter *ExporterRegistry::byNameFilter(QStringView filter) const
{
    for (const auto &e : m_exporters) {
        if (e->nameFilter() == filter)
            return e.get();
    }
    return nullptr;
}

// The list holds borrowed pointers in registration order and is empty when no format has this
// kind.
QList<const Exporter *> ExporterRegistry::ofKind(ExportKind kind) const
{
    QList<const Exporter *> list;
    for (const auto &e : m_exporters) {
        if (e->kind() == kind)
            list.append(e.get());
    }
    return list;
}

QString ExporterRegistry::nameFilters(ExportKind kind) const
{
    QStringList filters;
    for (const Exporter *e : ofKind(kind))
        filters.append(e->nameFilter());
    // Qt's file dialogs split their filter list at ";;".
    return filters.join(QStringLiteral(";;"));
}

QString replaceExtension(const QString &path, const QString &ext)
{
    // In "/a.b/art" the slash is at 4 and the dot at 2, so the dot belongs to the folder and the
    // extension is appended. In "a.b.png" they are at -1 and 3, and only ".png" is cut off.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // Only a dot inside the file name starts an extension; a leading dot
    // (".hidden") names the file rather than ending it.
    if (dot > slash + 1)
        return path.left(dot) + ext;
    return path + ext;
}

bool writeTextLines(const QStringList &lines, const QString &path, QString *errorMessage,
                    bool allowStandardOutput)
{
    // The whole text is put together in memory first, so the file is written in a single call.
    QByteArray data;
    for (const QString &line : lines) {
        data += line.toUtf8();
        data += "\r\n";
    }
    return writeFileAtomically(path, data, errorMessage, allowStandardOutput);
}

QString exportCancelledMessage()
{
    return langMessage(237);
}

// Everything that can be refused or converted is dealt with before the file is opened; from then
// on each failing path before the commit discards the file. Both errorMessage and progress may be
// empty.
bool writePicture(const QImage &picture, const QString &path, const char *format, QString *errorMessage,
                  const ProgressFn &progress)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) {
        if (errorMessage)
            *errorMessage = langMessage(238);
        return false;
    }
    // As a QByteArray the format is compared by its characters; == on the bare pointer would
    // compare addresses.
    const QByteArray fmt(format);
    // BMP and JPEG store at most 16-bit and 65,500-pixel sides.
    const int side = fmt == "bmp" ? 32767 : fmt == "jpg" ? 65500 : 1 << 20;
    // The limit itself is still allowed: a BMP side of 32767 passes and 32768 is refused. PNG and
    // TIFF stop above 1048576.
    if (picture.width() > side || picture.height() > side) {
        if (errorMessage)
            *errorMessage = fileError(path, langMessage(239)
                                                .arg(picture.width())
                                                .arg(picture.height()));
        return false;
    }
    // The PNG and JPEG encoders read the picture's own rows (alpha dropped
    // as here), so a large result is not copied on its way to the file.
    const bool ownRows = fmt == "png" || fmt == "jpg";
    // The BMP writer takes 32-bit rows as they are (24 bits a pixel in the
    // file); given any other format it would convert the whole picture.
    QImage rgb = ownRows ? picture
                         : withoutAlpha(picture, fmt == "bmp" ? QImage::Format_RGB32 : QImage::Format_RGB888);
    // Only the BMP and TIFF conversion can cause this, as the picture itself was tested above.
    if (rgb.isNull()) {
        if (errorMessage)
            *errorMessage = fileError(path, langMessage(240));
        return false;
    }
    const int dotsPerMeter = static_cast<int>(std::lround(kPictureDotsPerInch / 0.0254));
    // With ownRows, rgb shares its pixels with the caller's picture, and setting the resolution
    // would make Qt detach and copy them. PNG and JPEG get the resolution as an argument instead.
    if (!ownRows) {
        rgb.setDotsPerMeterX(dotsPerMeter);
        rgb.setDotsPerMeterY(dotsPerMeter);
    }

    AtomicFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (errorMessage)
            *errorMessage = file.errorMessage();
        return false;
    }
    // Progress in rows where the encoder tells them (PNG, JPEG), else the start and
    // the end; the last step is the file put in place.
    const long long steps = fmt == "jpg" || fmt == "png" ? rgb.height() + 1LL : 1LL;
    // A failed write of the file itself outranks the encoder's own account of it.
    auto finish = [&](bool encoded, const QString &encoderError) {
        // The last chance to cancel, before the file is put in place. A PNG of 1000 rows has 1001
        // steps: the encoder reports against that total, and this call reports 1001 of 1001.
        if (encoded && !file.failed() && progress && !progress(steps, steps)) {
            file.discard();
            if (errorMessage)
                *errorMessage = exportCancelledMessage();
            return false;
        }
        if (!encoded || file.failed()) {
            // The reason is taken before discard(). The encoder's text gets the path added, while
            // the file's own message is used as it is.
            const QString why = file.failed() ? file.errorMessage() : fileError(path, encoderError);
            file.discard();
            if (errorMessage)
                *errorMessage = why;
            return false;
        }
        if (!file.commit()) {
            if (errorMessage)
                *errorMessage = file.errorMessage();
            return false;
        }
        return true;
    };
    // Asked before any encoding, so a user who has already cancelled does not wait for the first
    // rows.
    if (progress && !progress(0, steps)) {
        file.discard();
        if (errorMessage)
            *errorMessage = exportCancelledMessage();
        return false;
    }
    if (fmt == "png") {
        // Our own encoder: a fast zlib level on the program's threads, each
        // band written to the file as it is done (see PngEncoder.h).
        bool cancelled = false;
        const bool written = writePng(rgb, dotsPerMeter, file, threadBudget(),
                                      [&](long long done, long long total) {
                                          // The encoder is stopped both by a cancellation and by a
                                          // failed file, but only the first sets the flag. A
                                          // failed file goes on to finish(), which reports the
                                          // file's message.
                                          cancelled = progress && !progress(done, total + 1); // + the commit
                                          return !cancelled && !file.failed();
                                      });
        // Has to come before finish(), which would report the stopped encoder as an encoding
        // error.
        if (cancelled) {
            file.discard();
            if (errorMessage)
                *errorMessage = exportCancelledMessage();
            return false;
        }
        return finish(written, langMessage(241));
    }
    if (fmt == "jpg") {
        QString encoderError;
        bool cancelled = false;
        // Without a callback the encoder gets an empty ProgressFn, so the lambda can call progress
        // without testing it.
        const bool written = writeJpeg(rgb, file, kJpegQuality, kPictureDotsPerInch, &encoderError,
                                       progress ? [&](long long done, long long total) {
                                           cancelled = !progress(done, total + 1); // + the commit
                                           return !cancelled;
                                       } : ProgressFn());
        // writeJpeg() gives "cancelled" as its error in this case; the flag lets the interface's
        // own message take its place.
        if (cancelled) {
            file.discard();
            if (errorMessage)
                *errorMessage = exportCancelledMessage();
            return false;
        }
        return finish(written, encoderError);
    }
    // BMP and TIFF arrive here. Qt's writer reports no rows, so the callback sees just 0 of 1 and
    // 1 of 1, and a cancellation in between takes effect only after the encoding.
    QImageWriter writer(&file, fmt);
    if (fmt == "tiff")
        writer.setCompression(1); // LZW
    const bool written = writer.write(rgb);
    return finish(written, writer.errorString());
}

} // namespace gm
