#pragma once
// What "glyphmesh-cli render" hands to the renderer of one art type: the
// loaded sources, the parameters after --project and --set, the seeded
// generator, the output paths and a progress callback for standard error.

#include "cli/CliArgs.h"
#include "cli/Commands.h"
#include "cli/TerminalText.h"
#include "core/ArtTable.h"
#include "core/ProjectParameters.h"
#include "core/Random.h"
#include "output/DrawingExport.h"
#include "render/toolkit/RenderTypes.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace gm {
class Exporter;
}

namespace gm::cli {

struct RenderJob {
    ProjectParameters params;
    QImage source;          // SourceBitmap
    QImage alpha;           // AlphaBitmap
    QSize pictureSize;      // the size the picture file holds (source may be decoded smaller)
    QStringList text;       // SourceText lines (or the quick text)
    bool highQuality = true;
    quint64 seed = 0;
    Random random;
    QString outPath;        // --out (picture)
    QString textOutPath;    // --text-out
    QString htmlOutPath;    // --html-out
    // The drawing outputs named (--emf, --pdf, --svg: one per drawing format
    // of the exporter registry), in the registry's order.
    struct DrawingOutput {
        const Exporter *exporter;
        QString path;
    };
    std::vector<DrawingOutput> drawingOutputs;
    int pdfAcross = 1;      // --pdf-pages ACROSSxDOWN
    int pdfDown = 1;
    QString maskPath;       // --mask
    int columns = 0;        // --columns (or the terminal's width); 0: the settings decide
    TextStyle textStyle;    // --text-out: line ends and --ansi colours
    QByteArray htmlLineEnd = "\r\n"; // --html-out
    ProgressFn progress;
    // The progress of writing one output, named by the path the art writes
    // it under ("writing poster.pdf... 40%" on standard error).
    std::function<ProgressFn(const QString &path)> writing;
    const Args *args = nullptr;

    ProgressFn writingProgress(const QString &path) const { return writing ? writing(path) : ProgressFn(); }
};

// The text outputs an art type can write.
enum TextOutputs { NoTextOutputs = 0, WritesText = 1, WritesHtml = 2 };

// One art type of the render command.
// Its names and what it is are its row of the art table (core/ArtTable).
struct ArtType {
    ArtCode code;
    bool needsText;         // reads --text / --quick-text
    bool needsPicture;      // reads --picture
    int (*run)(RenderJob &job, Streams &io);
    int textOutputs = NoTextOutputs; // which of --text-out / --html-out it honours
    // The picture size that is enough for this art (the loader may decode a
    // reduced picture down to it); null: the whole picture.
    QSize (*decodeEnough)(QSize fileSize, const RenderJob &job) = nullptr;
};

// Largest --columns.
inline constexpr int kMaxColumns = 2000;

// Writes --text-out (lines in the job's text style; cells give each
// character its colour with --ansi) and --html-out (lines with the job's
// line ends), those the job names. Returns Success or reports the failure.
int writeTextOutputs(const RenderJob &job, Streams &io, const QStringList &text, const QStringList &html,
                     const std::vector<std::vector<TextCell>> *cells = nullptr);

// How the render command makes each art type of the art table.
const std::vector<ArtType> &artTypes();
// The render command's way of making the art type named on the command line
// (null for a name the art table does not know).
const ArtType *renderArtNamed(const QString &name);

// The art types drawn from --strokes FILE (RenderStrokeArts.cpp).
int runDrawLinesArt(RenderJob &job, Streams &io);
int runExpanderArt(RenderJob &job, Streams &io);

// Writes a result picture with the format chosen by the file's extension
// (png, jpg/jpeg, bmp, tif/tiff), reporting to `progress`. Returns false
// with a message.
bool writeResultPicture(const QImage &image, const QString &path, QString *error,
                        const ProgressFn &progress = {});

// Reads --pdf-pages "ACROSSxDOWN" (each 1..25).
bool parsePdfPages(const QString &text, int *across, int *down, QString *error);

// Writes the drawing outputs named from the placed characters of
// a result of the art kind and size. Returns Success or reports the failure.
int writeDrawingOutputs(RenderJob &job, Streams &io, ArtCode art, QSize resultSize,
                        const PlacedCharacterList &placed);

} // namespace gm::cli
