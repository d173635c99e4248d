#pragma once
// Writing the current result to a file. Every file format is one Exporter:
// a short name for the command line, a name filter for the save dialogs, the
// extensions it answers to and a write function that reports failure as a
// message. The menus and the command-line tool both find the formats in the
// registry and only choose one; the writing itself is all here.
//
// To add a format: derive from Exporter, write the file with AtomicFile
// (base/SafeFile.h) or, for a library that wants a file name,
// writeThroughTemporaryFile(), and add it to the registry in
// ExporterRegistry::instance().

#include "output/DrawingExport.h"
#include "render/toolkit/RenderTypes.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace gm {

class PlacedCharacterList;

enum class ExportKind {
    Picture, // the result pixels
    Text,    // the plain-text lines of the result
    Html,    // the HTML lines of the result
    Drawing, // a redrawing of the placed characters (metafile, PDF, SVG)
};

// What a render left behind, as the exporters read it.
struct ExportSource {
    QImage picture;            // the result as shown in its viewer
    QStringList text;          // the plain-text lines (ASCII art, draw lines, text art; the mosaic text file)
    QStringList html;          // the HTML lines of the same results
    const PlacedCharacterList *placed = nullptr; // every character the render drew
    DrawingSettings drawing;   // what the drawing formats need besides the characters
    // Called while the file is written (done of total, in the writer's own
    // steps, on the writing thread). Returning false stops the write: it
    // fails with exportCancelledMessage() and an earlier file stays as it was.
    ProgressFn progress;
};

// The message of a write stopped by its progress callback.
QString exportCancelledMessage();

// A writer's progress: step() reports every so many items (and always the
// last) and says whether to go on.
class ExportProgress
{
public:
    ExportProgress(const ProgressFn &report, long long total, long long every = 4096)
        : m_report(report), m_total(total), m_every(every)
    {
    }
    bool step(long long done)
    {
        if (!m_report || (done - m_last < m_every && done < m_total))
            return true;
        m_last = done;
        return m_report(done, m_total);
    }

private:
    const ProgressFn &m_report;
    long long m_total;
    long long m_every;
    long long m_last = 0;
};

class Exporter
{
public:
    virtual ~Exporter() = default;

    // Short name used on the command line ("jpg", "png", "txt", "html").
    virtual QString name() const = 0;
    virtual ExportKind kind() const = 0;
    // Filter text of the save dialog ("Jpg files (*.jpg)").
    virtual QString nameFilter() const = 0;
    // The interface text of the format's save-dialog filters in the user's
    // language: its own filter, then all files ("SVG drawings (*.svg);;All
    // files (*)"); 0 when the language has none for it.
    virtual int filtersText() const { return 0; }
    // What a file of the format is, for help texts ("a PDF"); empty when the
    // format goes without one.
    virtual QString description() const { return {}; }
    // The extension this format writes, with its dot (".jpg").
    virtual QString extension() const = 0;
    // Every extension that names this format, with dots, any case matches
    // (".jpg", ".jpeg"). The first is extension().
    virtual QStringList extensions() const { return {extension()}; }
    // Whether "-" (standard output) can take this format.
    virtual bool writesToStandardOutput() const { return false; }

    // The file the save dialog writes for a path the user chose. Pictures
    // replace the last extension of the file name by their own
    // (a.b.png -> a.b.jpg); text and HTML add theirs only to a name that
    // has none.
    virtual QString targetPath(const QString &chosen) const;

    // Writes the source to exactly `path`, atomically: on failure nothing
    // is left behind, an earlier file of that name is intact, and
    // errorMessage says why. A link is followed, a device or pipe is
    // written in place.
    virtual bool write(const ExportSource &source, const QString &path,
                       QString *errorMessage) const = 0;
};

class ExporterRegistry
{
public:
    // The program's registry with every built-in format in it.
    static ExporterRegistry &instance();

    ExporterRegistry() = default;
    ExporterRegistry(const ExporterRegistry &) = delete;
    ExporterRegistry &operator=(const ExporterRegistry &) = delete;

    void add(std::unique_ptr<Exporter> exporter);

    // By short name or extension, any case ("jpg", ".JPG", "tiff", "htm", "jpeg").
    const Exporter *find(QStringView nameOrExtension) const;
    // The format of kind `kind` that the extension of the file name in
    // `path` names, any case; nullptr when it names none.
    const Exporter *forPath(const QString &path, ExportKind kind) const;
    // By the dialog filter text the user picked.
    const Exporter *byNameFilter(QStringView filter) const;
    // The formats of one kind in the order of the save dialog.
    QList<const Exporter *> ofKind(ExportKind kind) const;
    // The dialog filter string of one kind, filters joined by ";;".
    QString nameFilters(ExportKind kind) const;

private:
    std::vector<std::unique_ptr<Exporter>> m_exporters;
};

// Result pictures carry this resolution, whatever the format.
inline constexpr int kPictureDotsPerInch = 300;
// JPEG quality of saved pictures.
inline constexpr int kJpegQuality = 60;

// Replaces the last extension of the file name in path by ext (".jpg"); a
// name without extension gets ext appended. Dots in folder names are kept.
QString replaceExtension(const QString &path, const QString &ext);

// Writes lines, each followed by CR LF, as UTF-8 without byte-order mark.
// An empty list gives an empty file. Atomic; "-" is standard output when
// allowStandardOutput is set.
bool writeTextLines(const QStringList &lines, const QString &path, QString *errorMessage,
                    bool allowStandardOutput = false);

// Writes a picture as 24-bit RGB (alpha dropped, colours unchanged) in the
// given format ("jpg", "bmp", "png", "tiff") with 300 dots per inch
// recorded, to exactly `path`, atomically.
bool writePicture(const QImage &picture, const QString &path, const char *format,
                  QString *errorMessage, const ProgressFn &progress = {});

} // namespace gm
