/*
 * Renders the project files of a folder with each art type of a table and keeps one report row per
 * pair. runSelfTest checks the folders and sources, opens the CSV log, then loops over projects
 * and art types. The render functions share one signature and bring the renderers' different
 * results to one ArtOutcome; guarded does the same for exceptions. Picture, text and strokes
 * folder are settled once and shared by the renders, while each render gets its own random
 * generator with the same seed. A failed render becomes a row and the run goes on; a cancelled one
 * ends the run after its row is logged.
 */
#include "selftest/SelfTest.h"

#include "core/ProjectFile.h"
#include "core/RecentList.h"
#include "core/SourcePicture.h"
#include "core/SourceText.h"
#include "movie/MovieArt.h"
#include "movie/MovieEncoder.h"
#include "movie/MovieFront.h"
#include "movie/MovieOptions.h"
#include "output/Exporter.h"
#include "render/AsciiArt.h"
#include "render/CrazyCharacters.h"
#include "render/DrawLines.h"
#include "render/Expander.h"
#include "core/StrokeFile.h"
#include "render/TextArt.h"
#include "render/TextMosaic.h"
#include "core/ArtTable.h"
#include "render/WordArt.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <exception>
#include <new>

namespace gm::selftest {

namespace {

// Sets only the message; the other members keep the defaults of ArtOutcome.
ArtOutcome failed(const QString &why)
{
    ArtOutcome o;
    o.error = why;
    return o;
}

// Carries a text and a flag: the text becomes the result column of the log row, the flag makes
// runSelfTest stop after that row.
ArtOutcome cancelledRender()
{
    ArtOutcome o = failed(QStringLiteral("cancelled"));
    o.cancelled = true;
    return o;
}

// Sorts the ways a render can end: no value is a failure, with a general text when the renderer
// left `error` empty; a value with `cancelled` set is a stop; anything else counts as ok. The
// picture itself is not looked at, so a caller that can get a null one has to test for it first.
// The result is taken by value so that its picture can be moved out.
ArtOutcome fromArtResult(std::optional<ArtResult> result, const QString &error)
{
    if (!result)
        return failed(error.isEmpty() ? QStringLiteral("the render gave no result") : error);
    if (result->cancelled)
        return cancelledRender();
    ArtOutcome o;
    o.ok = true;
    o.image = std::move(result->image);
    o.characters = result->placed.count();
    return o;
}

ArtOutcome renderMosaicArt(const SelfTestSources &src, const ProjectParameters &params, Random &random,
                           const ProgressFn &progress, const QString &)
{
    MosaicInput input{src.source, chooseMosaicText(false, {}, src.text), params};
    const MosaicResult result = renderMosaic(input, random, progress);
    if (!result.ok())
        return failed(result.error);
    if (result.cancelled)
        return cancelledRender();
    ArtOutcome o;
    o.ok = true;
    o.image = result.image;
    o.characters = result.placed.count();
    return o;
}

ArtOutcome renderAscii(const SelfTestSources &src, const ProjectParameters &params, Random &random,
                       const ProgressFn &progress, const QString &)
{
    QString error;
    auto result = renderAsciiArt(src.source, params, random, progress, &error);
    // Block art draws tiles, not a font's characters: one block character a
    // cell of its grid.
    const int blocks = result && params.flag(P::CBBlok) ? result->grid.width() * result->grid.height() : 0;
    // The result is moved away here, which is why the grid was measured before. A grid of 80 x 25
    // cells gives 2000 blocks.
    ArtOutcome o = fromArtResult(std::move(result), error);
    // With 0 blocks (not block art, or no result) the count of placed characters stands.
    if (o.ok && blocks > 0)
        o.characters = blocks;
    return o;
}

ArtOutcome renderWord(const SelfTestSources &src, const ProjectParameters &params, Random &random,
                      const ProgressFn &progress, const QString &)
{
    QString error;
    auto result = renderWordArt(src.source, src.text, params, random, progress, &error);
    return fromArtResult(std::move(result), error);
}

// The text comes from the project's ASCIIText and not from the source text, so this row depends on
// the project alone. The unnamed parameters are there only to fit the shared signature.
ArtOutcome renderText(const SelfTestSources &, const ProjectParameters &params, Random &, const ProgressFn &,
                      const QString &)
{
    ArtResult result;
    switch (renderTextArt(params.text(P::ASCIIText), params, textArtOptionsFrom(params), &result)) {
    case TextArtOutcome::NotRun:
        return failed(QStringLiteral("the text (ASCIIText) must be shorter than %1 characters")
                          .arg(kTextArtMaxMacroLength));
    case TextArtOutcome::TooLarge:
        return failed(textArtTooLargeMessage().replace(QLatin1Char('\n'), QLatin1Char(' ')));
    case TextArtOutcome::Rendered:
        break;
    }
    // fromArtResult would pass a null picture on as ok, so it is turned into a failure here.
    if (result.image.isNull())
        return failed(QStringLiteral("the text (ASCIIText) gives no picture"));
    return fromArtResult(std::move(result), {});
}

// Crazy characters: the automatic run over the picture. A grid with no
// points is a result of its own (nothing placed, said why), not a failure.
ArtOutcome renderCrazy(const SelfTestSources &src, const ProjectParameters &params, Random &random,
                       const ProgressFn &progress, const QString &)
{
    CrazyRunResult run = renderCrazyArt(src.source, src.alpha, params, random, progress);
    if (run.outcome.cancelled)
        return cancelledRender();
    // Tested after the cancel, so that a stopped run without a picture is not logged as a failed
    // one.
    if (run.layer.isNull())
        return failed(run.outcome.message.isEmpty() ? QStringLiteral("the automatic run gives no picture")
                                                    : run.outcome.message);
    ArtOutcome o;
    o.ok = true;
    o.image = std::move(run.layer);
    o.characters = run.placed.offered();
    return o;
}

// The strokes of the line-drawing art types: "strokes.json" of the strokes
// folder, or the one built into the program.
std::optional<std::vector<Stroke>> selfTestStrokes(const SelfTestSources &src, QString *error)
{
    const QString path = src.strokesFolder.isEmpty() ? QStringLiteral(":/selftest/strokes.json")
                                                     : QDir(src.strokesFolder).filePath(QStringLiteral("strokes.json"));
    return loadStrokeFile(path, error);
}

// Draw lines: the strokes painted over a canvas of the picture's size and
// turned into line characters.
ArtOutcome renderDrawLinesArt(const SelfTestSources &src, const ProjectParameters &params, Random &,
                              const ProgressFn &, const QString &)
{
    QString error;
    const auto strokes = selfTestStrokes(src, &error);
    if (!strokes)
        return failed(error);
    // Only the size of the source picture is used; its pixels play no part in this art type.
    QImage drawn = blankDrawLayer(src.source.size());
    if (drawn.isNull())
        return failed(QStringLiteral("not enough memory for the drawing canvas"));
    // The pen thickness is the project's, so the same strokes can give different drawings from one
    // project to the next.
    paintStrokes(drawn, *strokes, params.value(P::PenThickBar));
    auto result = renderDrawLines(drawn, params, &error);
    if (!result)
        return failed(error);
    ArtOutcome o;
    o.ok = true;
    o.image = result->image;
    o.characters = result->placed.offered();
    return o;
}

// The expander: the source text laid along the strokes on a canvas of the
// picture's size (the shipped strokes are drawn for the built-in picture).
ArtOutcome renderExpanderArt(const SelfTestSources &src, const ProjectParameters &params, Random &,
                             const ProgressFn &, const QString &)
{
    QString error;
    const auto strokes = selfTestStrokes(src, &error);
    if (!strokes)
        return failed(error);
    const QSize canvas = src.source.size();
    // The strokes are first made into lines for this canvas size with the project's growth
    // settings; the layout below needs both the lines and their total length.
    const ExpanderDrawing drawing = ExpanderDrawing::fromStrokes(*strokes, canvas, ExpanderGrowth::from(params));
    ExpanderLayout layout = LayoutExpanderText(drawing.lines(), drawing.totalLength(), canvas, src.text, params);
    // The canvas is tested before the status, so the no-text message is given only when the canvas
    // could be made.
    if (layout.text.isNull())
        return failed(QStringLiteral("not enough memory for the expander canvas"));
    if (layout.status == ExpanderLayoutStatus::NoText)
        return failed(expanderNoTextMessage());
    ArtOutcome o;
    o.ok = true;
    o.image = layout.text;
    o.characters = layout.placed.offered();
    return o;
}

// A one-second movie: the clip shipped with the self test, every frame drawn
// as a mosaic or as ASCII art with the project's settings, encoded as H.264
// into outBase.mp4. The picture of the row is the last frame.
ArtOutcome renderMovie(movie::MovieArtType type, const SelfTestSources &src, const ProjectParameters &params,
                       Random &random, const ProgressFn &progress, const QString &outBase)
{
    // The clip is built into the program as a resource, and the probe and the encoder work on a
    // file path, so it is copied out first. The folder and the copy are deleted when this function
    // returns; nothing may keep the path longer than that.
    QTemporaryDir scratch;
    const QString clip = scratch.filePath(QStringLiteral("clip.mp4"));
    if (!scratch.isValid() || !QFile::copy(QStringLiteral(":/selftest/clip.mp4"), clip))
        return failed(QStringLiteral("cannot make a copy of the self-test clip in the temporary folder"));
    QString error;
    const auto info = movie::probeMovieFile(clip, &error);
    if (!info)
        return failed(error);

    movie::OutputRequest request;
    request.sourcePath = clip;
    request.formatIndex = 0;
    request.videoStream = info->videoStream;
    request.audioStream = info->audioStream;
    request.movieFrameSize = info->frameSize;
    request.processors = movie::encoderThreads(); // the encoder's share of the thread budget
    movie::OutputOptions options = movie::outputOptions(request);
    // `outBase` has no extension. The one added here belongs to the chosen format, so the name
    // follows the format if formatIndex changes.
    options.fileName = outBase + QLatin1Char('.') + options.extension;
    // The movie of an earlier self test in this folder; the encoder never replaces a file.
    if (QFileInfo::exists(options.fileName) && !QFile::remove(options.fileName))
        return failed(QStringLiteral("cannot replace %1").arg(options.fileName));

    movie::MovieArtSettings settings;
    settings.type = type;
    settings.params = params;
    settings.text = chooseMosaicText(false, {}, src.text);
    // One number drawn from the render's generator seeds the whole movie. As that generator is
    // newly made from kSeed for each render, the movie gets the same seed on each run.
    settings.seed = random.next();
    const movie::MovieFrameRenderer renderer(settings);

    movie::MovieEncoder encoder;
    movie::EncodeJob job;
    job.inputPath = clip;
    job.inputOptions = movie::inputOptionText(info->forcedFormat);
    job.outputPath = options.fileName;
    job.outputOptions = options.text;
    job.render = renderer.function();
    job.workers = 2;
    bool cancelled = false;
    // The lambda holds references to locals of this function (`cancelled`, `encoder`), so the job
    // must not be used after it returns.
    job.progress = [&](const movie::EncodeProgress &p) {
        // The total is raised to the time reached when it is smaller, so that progress never
        // passes its end: time 1200 of total 1000 is handed on as 1200 of 1200, and an unknown
        // total of 0 works the same way.
        if (!keepGoing(progress, p.time, std::max<qint64>(p.total, p.time))) {
            cancelled = true;
            encoder.stop();
        }
    };
    QImage last;
    // Each frame replaces the one before, so a single picture is held however long the movie is,
    // and the last one delivered remains.
    job.frameDone = [&last](const QImage &frame, qint64) { last = frame; };
    const movie::EncodeOutcome outcome = movie::runMovieEncoder(encoder, job);
    // Tested before ok(), so that a stop asked for by the user is logged as cancelled and not as
    // an encoder error.
    if (cancelled || outcome.stopped)
        return cancelledRender();
    if (!outcome.ok())
        return failed(outcome.error);
    // A single dropped frame fails the row, even though the encoder itself has reported success by
    // this point.
    if (outcome.droppedFrames > 0)
        return failed(QStringLiteral("%1 of %2 frames could not be drawn").arg(outcome.droppedFrames).arg(outcome.frames));
    if (last.isNull() || outcome.frames == 0)
        return failed(QStringLiteral("the movie holds no frame"));
    ArtOutcome o;
    o.ok = true;
    o.image = last;
    o.characters = 0; // frames are pictures; their characters are not counted
    return o;
}

// The shared signature has no place for the movie type, so each movie row of the table has a small
// function that fixes it.
ArtOutcome renderMovieMosaic(const SelfTestSources &src, const ProjectParameters &params, Random &random,
                             const ProgressFn &progress, const QString &outBase)
{
    return renderMovie(movie::MovieArtType::Mosaic, src, params, random, progress, outBase);
}

ArtOutcome renderMovieAscii(const SelfTestSources &src, const ProjectParameters &params, Random &random,
                            const ProgressFn &progress, const QString &outBase)
{
    return renderMovie(movie::MovieArtType::Ascii, src, params, random, progress, outBase);
}

// Runs one render, turning exceptions (memory above all) into a failed line.
ArtOutcome guarded(const SelfTestArt &art, const SelfTestSources &src, const ProjectParameters &params,
                   Random &random, const ProgressFn &progress, const QString &outBase)
{
    try {
        return art.render(src, params, random, progress, outBase);
    } catch (const std::bad_alloc &) {
        // std::bad_alloc derives from std::exception, so its handler must stand first to give its
        // own text.
        return failed(QStringLiteral("out of memory"));
    } catch (const std::exception &e) {
        return failed(QString::fromLocal8Bit(e.what()));
    }
}

// Keeps a message on one line of the log. The pair \r\n is replaced before the single characters,
// so it becomes one space; the other order would leave two.
QString oneLine(QString s)
{
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return s.trimmed();
}

// Takes the built-in picture or text wherever its path is empty. On false, `src` can be half
// filled (picture set, text not), so the caller must not go on with it.
bool loadSources(const SelfTestOptions &options, SelfTestSources *src, QString *error)
{
    std::optional<SourcePicture> picture;
    if (options.picturePath.isEmpty())
        picture = sourcePictureFromImage(emergencyImage(), error);
    else
        picture = loadSourcePicture(options.picturePath, error);
    if (!picture)
        return false;
    src->source = picture->source;
    // Kept beside the picture because the crazy characters are given it as a separate argument.
    src->alpha = picture->alpha;

    if (options.textPath.isEmpty()) {
        src->text = sourceTextFromLines(emergencyTextLines()).lines;
    } else {
        const auto text = loadSourceText(options.textPath, error);
        if (!text)
            return false;
        src->text = text->lines;
    }
    src->strokesFolder = options.strokesFolder;
    return true;
}

} // namespace

namespace {
// The name of an art type on the command line (the art table's).
QString artName(ArtCode code) { return QLatin1String(artRow(code)->cliName); }
} // namespace

// The order here is the order of the renders and of the log rows within a project. The names also
// become part of the output file names, so they must be valid there and differ from each other;
// two equal names would share one picture path. The table is built on the first call and lives
// until the program ends, so the reference stays good.
const std::vector<SelfTestArt> &selfTestArts()
{
    static const std::vector<SelfTestArt> arts = {
        {artName(ArtMosaic), renderMosaicArt},
        {artName(ArtASCII), renderAscii},
        {artName(ArtWord), renderWord},
        {artName(ArtText), renderText},
        {artName(ArtCrazy), renderCrazy},
        {artName(ArtDraw), renderDrawLinesArt},
        {artName(ArtExpand), renderExpanderArt},
        {QStringLiteral("movie-mosaic"), renderMovieMosaic},
        {QStringLiteral("movie-ascii"), renderMovieAscii},
    };
    return arts;
}

// Counts the rows made so far only. A run that could not start or was cancelled early can give 0,
// so `error` and `cancelled` have to be looked at as well.
int SelfTestReport::failures() const
{
    int n = 0;
    for (const SelfTestRow &r : rows)
        n += r.ok ? 0 : 1;
    return n;
}

// Names have the form project/art, such as "demo/movie-ascii", in the order of the rows.
QStringList SelfTestReport::failedRenders() const
{
    QStringList names;
    for (const SelfTestRow &r : rows)
        if (!r.ok)
            names << r.project + QLatin1Char('/') + r.art;
    return names;
}

// Returns paths that include the folder, sorted by name without regard to case; the list is empty
// when nothing matches.
QStringList selfTestProjects(const QString &folder)
{
    QDir dir(folder);
    // A link that points nowhere is listed too (System), so that the log
    // says why it was not rendered instead of passing over it.
    QStringList files = dir.entryList({QStringLiteral("*.mpr")}, QDir::Files | QDir::System,
                                      QDir::Name | QDir::IgnoreCase);
    for (QString &f : files)
        f = dir.filePath(f);
    return files;
}

// Quotes a value only when it holds a comma, a quote or a line break, so plain names stay as they
// are. The value a "b", c becomes "a ""b"", c".
QString csvField(const QString &value)
{
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"'))
        && !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    QString quoted = value;
    // Inner quotes are doubled before the outer pair is added, or the outer pair would be doubled
    // too.
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The fields must stay in the order of kCsvHeader. The numbers need no quoting, because
// QString::number writes no group separators.
static QByteArray csvLine(const SelfTestRow &r)
{
    const QStringList fields = {csvField(r.project),
                                csvField(r.art),
                                QString::number(r.size.width()),
                                QString::number(r.size.height()),
                                QString::number(r.characters),
                                QString::number(r.milliseconds),
                                csvField(r.result)};
    return fields.join(QLatin1Char(',')).toUtf8() + "\r\n";
}

// Used both by selfTestCsv and by the log in runSelfTest; a column added here needs its field in
// csvLine.
static const char kCsvHeader[] = "project,art,width,height,characters,milliseconds,result\r\n";

// Gives the same bytes as the log file for the same rows, since both are made of kCsvHeader and
// csvLine.
QByteArray selfTestCsv(const std::vector<SelfTestRow> &rows)
{
    QByteArray csv(kCsvHeader);
    for (const SelfTestRow &r : rows)
        csv += csvLine(r);
    return csv;
}

// The checks up to opening the log each return a report with `error` set and no rows. Once
// `started` is true, trouble with one project or render is told in its row instead, and `error` is
// left for the log file.
SelfTestReport runSelfTest(const SelfTestOptions &options)
{
    SelfTestReport report;
    if (!QFileInfo(options.projectsFolder).isDir()) {
        report.error = QStringLiteral("the projects folder %1 does not exist").arg(options.projectsFolder);
        return report;
    }
    const QStringList projects = selfTestProjects(options.projectsFolder);
    if (projects.isEmpty()) {
        report.error = QStringLiteral("there is no project file (*.mpr) in %1").arg(options.projectsFolder);
        return report;
    }
    SelfTestSources sources;
    // Sources handed over by the caller take the place of the picture and text paths, which are
    // then not read. Only the picture is tested here.
    if (options.sources) {
        sources = *options.sources;
        if (sources.source.isNull()) {
            report.error = QStringLiteral("there is no picture to render");
            return report;
        }
    } else if (!loadSources(options, &sources, &report.error)) {
        report.error = oneLine(report.error);
        return report;
    }
    // Matters for handed-over sources, as loadSources has already copied the folder. If it is
    // empty in both places, selfTestStrokes takes the built-in strokes.
    if (sources.strokesFolder.isEmpty())
        sources.strokesFolder = options.strokesFolder;
    if (!QDir().mkpath(options.outFolder)) {
        report.error = QStringLiteral("cannot create the folder %1").arg(options.outFolder);
        return report;
    }
    const QDir out(options.outFolder);
    report.logPath = out.filePath(QLatin1String(kLogFileName));
    QFile log(report.logPath);
    // The header is written and flushed before the first render, so a folder that cannot be
    // written to is found at once and not after a long run. The file is opened without
    // QIODevice::Text, which keeps the \r\n endings as they are.
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate) || log.write(kCsvHeader) < 0 || !log.flush()) {
        report.error = QStringLiteral("cannot write %1: %2").arg(report.logPath, log.errorString());
        return report;
    }
    report.started = true;

    const auto &arts = selfTestArts();
    // With the nine art types of the table, 3 projects make 27 renders.
    const int count = int(projects.size() * arts.size());
    int index = 0;
    for (const QString &projectPath : projects) {
        // Cuts off the last suffix only: "a.1.mpr" gives "a.1", so it does not share output names
        // with "a.2.mpr".
        const QString projectName = QFileInfo(projectPath).completeBaseName();
        ProjectParameters params;
        QString projectError;
        const QFileInfo projectInfo(projectPath);
        bool projectRead = false;
        // exists() follows a link, so the two tests together mean a link whose target is missing;
        // the message can then name that target.
        if (projectInfo.isSymLink() && !projectInfo.exists())
            projectError = QStringLiteral("the link %1 points to %2, which does not exist")
                               .arg(projectInfo.fileName(), projectInfo.symLinkTarget());
        else
            projectRead = readCheckedProjectFile(projectPath, projectInfo.fileName(), &params, &projectError);
        // A project that could not be read still goes through this loop and gets a failed row for
        // each art type, so the number of rows and `count` agree.
        for (const SelfTestArt &art : arts) {
            // Called with the index before it is raised, so the first render is number 0. When it
            // returns false, the run ends.
            if (options.beforeRender
                && !options.beforeRender(index, count, projectName + QStringLiteral(" / ") + art.name)) {
                report.cancelled = true;
                return report;
            }
            ++index;
            SelfTestRow row;
            row.project = projectName;
            row.art = art.name;
            ArtOutcome outcome;
            if (!projectRead) {
                outcome = failed(projectError);
            } else {
                // A new generator for each render keeps the rows independent: adding, removing or
                // reordering art types does not change the random numbers another one gets.
                Random random(kSeed);
                QElapsedTimer timer;
                timer.start();
                // The last argument is an output path without extension, used by the movies:
                // "demo_movie-ascii" gets its movie file beside the picture
                // "demo_movie-ascii.png".
                outcome = guarded(art, sources, params, random, options.progress,
                                  out.filePath(projectName + QLatin1Char('_') + art.name));
                // Covers the render, for movies with the encoding, but not the writing of the PNG
                // below.
                row.milliseconds = timer.elapsed();
            }
            if (outcome.ok) {
                const QString picturePath = out.filePath(projectName + QLatin1Char('_') + art.name
                                                         + QStringLiteral(".png"));
                QString writeError;
                // A picture that cannot be written makes the row a failure, so "ok" in the log
                // also means that the picture was saved.
                if (!writePicture(outcome.image, picturePath, "png", &writeError)) {
                    outcome.ok = false;
                    outcome.error = writeError;
                }
            }
            // Copied only now, because the writing above can still change it.
            row.ok = outcome.ok;
            if (outcome.ok) {
                row.size = outcome.image.size();
                row.characters = outcome.characters;
                row.result = QStringLiteral("ok");
            } else {
                row.result = oneLine(outcome.error);
            }
            report.rows.push_back(row);
            log.write(csvLine(row));
            // Flushed row by row, so the rows already finished are in the file even if a later
            // render brings the program down.
            log.flush();
            // Called once the row is in the report and handed to the log, also for a failed or
            // cancelled render.
            if (options.afterRender)
                options.afterRender(row);
            // This cancel leaves its row in the report and the log, while one from beforeRender
            // ends the run without a row for the render it refused.
            if (outcome.cancelled) {
                report.cancelled = true;
                return report;
            }
        }
    }
    // Trouble with the log sets `error` but keeps the rows, so a report can hold both; the renders
    // themselves are still valid results.
    if (!log.flush() || log.error() != QFileDevice::NoError) {
        report.error = QStringLiteral("cannot write %1: %2").arg(report.logPath, log.errorString());
    }
    return report;
}

} // namespace gm::selftest
