#pragma once
// The self test: every art type rendered with the settings of every project
// in a folder, on one picture and one text. Each render leaves its picture,
// "PROJECT_ART.png", in the out folder and one line in "selftest.csv"
// there (project, art type, width, height, characters, milliseconds, result).
//
// The command-line tool ("glyphmesh-cli selftest") and the window's hidden
// command run the same function; the window runs it on a worker thread.

#include "core/ProjectParameters.h"
#include "core/Random.h"
#include "render/toolkit/RenderTypes.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace gm::selftest {

// The name of the log in the out folder.
inline constexpr char kLogFileName[] = "selftest.csv";
// Every render starts its generator from this seed, so two runs of the same
// build give the same pictures.
inline constexpr quint64 kSeed = 7;

// What every render of one project reads.
struct SelfTestSources {
    QImage source;          // SourceBitmap (ARGB32, opacity in the alpha byte)
    QImage alpha;           // AlphaBitmap
    QStringList text;       // SourceText lines
    QString strokesFolder;  // stroke files of the line-drawing art types
};

// What one render gives back.
struct ArtOutcome {
    bool ok = false;
    bool cancelled = false; // stopped by the progress callback
    QString error;          // why not, when !ok
    QImage image;
    long long characters = 0;
};

// One art type of the self test. outBase is the out folder's path for this
// render without extension ("out/Project_art"): an art that writes more than
// its picture (a movie) writes it there.
struct SelfTestArt {
    QString name;   // as on the command line's --art ("mosaic", "ascii", ...)
    std::function<ArtOutcome(const SelfTestSources &, const ProjectParameters &, Random &,
                             const ProgressFn &, const QString &outBase)> render;
};

// Every art type the program has, in the order of the art-mode codes.
const std::vector<SelfTestArt> &selfTestArts();

// One line of the log.
struct SelfTestRow {
    QString project;        // the project file's name without ".mpr"
    QString art;
    QSize size{0, 0};       // of the result picture (0 x 0 when it failed)
    long long characters = 0;
    qint64 milliseconds = 0; // the render alone, without writing the picture
    bool ok = false;
    QString result;         // "ok", or the error message
};

struct SelfTestOptions {
    QString projectsFolder;  // the "*.mpr" files to run
    QString outFolder;       // created when missing
    QString picturePath;     // empty: the built-in picture
    QString textPath;        // empty: the built-in text
    QString strokesFolder;   // empty: the stroke files built into the program
    // Sources already loaded (the window's picture and text); when set, the
    // two paths above are not read.
    std::optional<SelfTestSources> sources;
    // Before every render: its number (from 0), the number of renders and
    // "project / art". Returning false stops the run before that render.
    std::function<bool(int index, int count, const QString &what)> beforeRender;
    // Inside a render: forwarded to the renderer; returning false cancels it.
    ProgressFn progress;
    // After every render, with its log line.
    std::function<void(const SelfTestRow &row)> afterRender;
};

struct SelfTestReport {
    bool started = false;    // false: nothing ran (see error)
    QString error;           // a problem with the folders, the picture or the text
    bool cancelled = false;
    std::vector<SelfTestRow> rows;
    QString logPath;         // the CSV written

    int failures() const;
    // "project/art" of every failed render.
    QStringList failedRenders() const;
};

// The project files of a folder, sorted by name (case ignored).
QStringList selfTestProjects(const QString &folder);

// Runs every art type over every project. The CSV is rewritten after every
// render, so a cancelled or crashed run leaves the lines done so far.
SelfTestReport runSelfTest(const SelfTestOptions &options);

// One CSV field: quoted when it holds a comma, a quote or a line break.
QString csvField(const QString &value);
// The CSV text of a log: the header line and one line per row, CR LF ends.
QByteArray selfTestCsv(const std::vector<SelfTestRow> &rows);

} // namespace gm::selftest
