/*
 * Turns a command line into one of the tool's commands: runCommandLine picks a handler by the
 * command word and returns its exit code. Each handler parses argv through parseCommandArgs and
 * leaves with that call's code when no arguments come back; wrong use is reported through
 * usageError and failed work through failure. The longest path is cmdRender, which settles options
 * and project values in a RenderJob, registers inputs and outputs, loads picture and text, and
 * only then lets the art type run. Outputs are written under staged names held by RenderOutputs,
 * so the run must end in commit or discard.
 */
#include "cli/Commands.h"

#include "cli/CliArgs.h"
#include "cli/CommandArgs.h"
#include "cli/Startup.h"
#include "cli/RenderJob.h"
#include "cli/RenderOutputs.h"
#include "cli/SetValue.h"
#include "base/SafeFile.h"
#include "base/ThreadBudget.h"
#include "core/ProjectFile.h"
#include "core/SourcePicture.h"
#include "core/SourceText.h"
#include "lang/LanguageTable.h"
#include "output/Exporter.h"
#include "render/TextMosaic.h"

#include "cli/CommandTable.h"
#include "cli/TerminalArt.h"
#include "cli/TerminalText.h"
#include "core/Folders.h"
#include "lang/LanguageTable.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <thread>

namespace gm::cli {

namespace {

// The row mosaic's faces and glyph masks, made ready on a thread of their
// own while the picture decodes (the fonts are opened and the masks drawn
// once per process). The thread borrows one thread of the budget until it
// is done, so the decode takes one less. It is joined before the render
// starts, and the render finds the faces in the glyph cache; what it draws
// does not depend on it. With a budget of one thread the render opens them
// itself, as before.
class MosaicFacesAhead
{
public:
    // The thread works on its own copy of the parameters and reads nothing of the caller's, so the
    // job may go on being filled meanwhile. Without a loan no thread is started and the object
    // does nothing.
    MosaicFacesAhead(const ProjectParameters &params, bool highQuality)
    {
        // Shared, so that the thread's copy keeps the loan after this constructor has returned. If
        // the thread cannot be started, both copies go when the constructor ends and the loan goes
        // with them.
        auto loan = std::make_shared<BudgetLoan>();
        if (!loan->held())
            return;
        try {
            m_thread = std::thread([params, highQuality, loan]() mutable {
                // An exception leaving a thread's function would end the process through
                // std::terminate, so nothing may pass this block.
                try {
                    prepareMosaicFaces(params, highQuality);
                } catch (...) {
                    // Out of memory here: the render meets it and says so.
                }
                loan.reset(); // the thread goes back to the budget
            });
        } catch (const std::system_error &) {
            // No thread to be had: the render opens them itself.
        }
    }
    // Destroying a std::thread that is still joinable ends the process, so each early return in
    // cmdRender after the thread was started waits here for it.
    ~MosaicFacesAhead() { join(); }
    // May be called more than once, and also when no thread was started: after the first join, or
    // without a thread, joinable() is false and nothing happens.
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

// Checks a file to be read, with the system's own reason when it cannot be
// looked at. Pipes and "-" (standard input) pass where `streams` allows them.
bool checkInputFile(const QString &what, const QString &path, QString *error, bool streams = false)
{
    const InputPath input = inspectInputPath(path);
    // This test comes before the general one so that a refused pipe gets wording of its own
    // instead of input.problem().
    if (input.kind == InputPathKind::Stream && !streams) {
        *error = QStringLiteral("the %1 %2 is a pipe, not a file").arg(what, path);
        return false;
    }
    if (!input.ok()) {
        *error = QStringLiteral("the %1 %2 %3").arg(what, path, input.problem());
        return false;
    }
    return true;
}

// Where a project named on the command line is read from: the path as
// given; a bare name that is not in the working folder from the Projects
// folder, then from the projects shipped with the program; "Default.mpr"
// that is nowhere is the factory project (as the window makes it).
struct ProjectSource {
    QString path;
    // True only when no file was found; path then holds just the name as given and must not be
    // opened.
    bool factory = false;
};

// Gives nothing, with *error filled, when the project is neither found nor fit to be read as
// given.
std::optional<ProjectSource> findProject(const QString &given, QString *error)
{
    const InputPath input = inspectInputPath(given);
    // Only a missing name without a slash is looked for elsewhere: "a.mpr" may come from the
    // Projects folder, while "./a.mpr" must exist as written. A file in the working folder wins
    // over both other places.
    if (input.kind == InputPathKind::Missing && !given.contains(QLatin1Char('/'))) {
        const QString folder = Folders::fromEnvironment().projectsFolder;
        // The second candidate is a Qt resource path. The first candidate of a kind other than
        // Missing is taken, so a file in the Projects folder that cannot be read leads to an error
        // on reading and does not silently give way to the shipped one.
        for (const QString &candidate : {folder + QLatin1Char('/') + given, QStringLiteral(":/projects/") + given})
            if (inspectInputPath(candidate).kind != InputPathKind::Missing)
                return ProjectSource{candidate, false};
        // Reached only after both folders have missed, so a Default.mpr saved by the user comes
        // before the built-in values. Case does not matter here: "default.mpr" will do.
        if (given.compare(QLatin1String("Default.mpr"), Qt::CaseInsensitive) == 0)
            return ProjectSource{given, true};
        *error = QStringLiteral("the project %1 does not exist (nor in the Projects folder %2)")
                     .arg(given, QDir::toNativeSeparators(folder));
        return std::nullopt;
    }
    // With `streams` left false, a project cannot come from a pipe.
    if (!checkInputFile(QStringLiteral("project"), given, error))
        return std::nullopt;
    return ProjectSource{given, false};
}

} // namespace

// Replaces *params with the project that findProject picks. The optional readPath gets the path
// really used, which differs from `given` when the project came from another folder; it is set
// before the read is tried, so it may be filled even when the result is false.
bool readNamedProject(const QString &given, ProjectParameters *params, QString *error, QString *readPath)
{
    const auto source = findProject(given, error);
    if (!source)
        return false;
    if (readPath)
        *readPath = source->path;
    // A default-constructed ProjectParameters is the factory project, so no file is opened.
    if (source->factory) {
        *params = ProjectParameters();
        return true;
    }
    return readCheckedProjectFile(source->path, given, params, error);
}

namespace {

// Makes a folder and those above it, with the system's reason when one
// cannot be made.
bool makeFolders(const QString &path, QString *error)
{
    // An absolute, cleaned path lets the loop build each level from the root. In /home/u, "a/../b"
    // becomes /home/u/b, so no folder "a" is made.
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at;
    for (const QString &part : parts) {
        at += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(at);
        // Trying mkdir at each level and accepting EEXIST needs no look beforehand, and a folder
        // made by another process in the meantime does no harm. EEXIST is also what a plain file
        // gives, hence the isDir test, which follows links. The last message reads errno as mkdir
        // left it, so no other system call may come in between. Folders made before a failure
        // stay.
        if (::mkdir(name.constData(), 0777) == 0 || errno == EEXIST) {
            if (QFileInfo(at).isDir())
                continue;
            *error = QStringLiteral("cannot create the folder %1: %2 is not a folder").arg(path, at);
            return false;
        }
        *error = QStringLiteral("cannot create the folder %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

// Gives back the exit code, so that a handler can report and leave in one statement.
int failure(Streams &io, const QString &message)
{
    return reportFailure(io, message);
}

// Stops at the first setting that is refused. Those before it are already in *params, so a caller
// must not go on with the values after a false result.
bool applySettings(ProjectParameters *params, const QStringList &sets, QString *error)
{
    for (const QString &s : sets)
        if (!applySetting(params, s, error))
            return false;
    return true;
}

int cmdFactoryProject(const QStringList &argv, Streams &io)
{
    int code = Success;
    // The count of 1 and its message go to the parser together; positional().first() below relies
    // on exactly one argument having got through.
    const auto args = parseCommandArgs(argv, "factory-project", io, &code, 1, QStringLiteral("factory-project takes one FILE"));
    if (!args)
        return code;
    QString error;
    const QString path = args->positional().first();
    if (!writeFileAtomically(path, factoryProjectText().toUtf8(), &error))
        return failure(io, error);
    return Success;
}

// Prints the path it wrote, built from DIR as given: "lang" prints lang/English.lan, not an
// absolute path.
int cmdWriteLanguage(const QStringList &argv, Streams &io)
{
    int code = Success;
    const auto args = parseCommandArgs(argv, "write-language", io, &code, 1, QStringLiteral("write-language takes one DIR"));
    if (!args)
        return code;
    QString error;
    const QString dir = args->positional().first();
    if (!makeFolders(dir, &error))
        return failure(io, error);
    const QString path = QDir(dir).filePath(QStringLiteral("English.lan"));
    if (!LanguageTable::builtinEnglish().write(path, &error))
        return failure(io, error);
    io.out << path << "\n";
    return Success;
}

// Reads a project, lays the --set values over it and writes the outcome as a new file. A project
// that cannot be read is a failure, while a setting that is refused counts as wrong use.
int cmdProject(const QStringList &argv, Streams &io)
{
    int parsed = Success;
    const auto args = parseCommandArgs(argv, "project", io, &parsed);
    if (!args)
        return parsed;
    QString error;
    if (!args->has("in") || !args->has("out"))
        return usageError(io, QStringLiteral("project needs --in FILE and --out FILE"));
    ProjectParameters params;
    QString in;
    // `in` receives the path really read, which the comparison with the target needs: a bare name
    // may have been found outside the working folder.
    if (!readNamedProject(args->value("in"), &params, &error, &in))
        return failure(io, error);
    if (!applySettings(&params, args->values("set"), &error))
        return usageError(io, error);
    const QString out = args->value("out");
    const auto target = checkOutputWritable(out, false, &error);
    if (!target)
        return failure(io, error);
    // The comparison goes by file identity, not by the text of the paths, since one file can be
    // named in several ways.
    if (target->identity == existingFileIdentity(in))
        return usageError(io, QStringLiteral("--out must name a new file, not the project read"));
    // A fresh file of the project's values, put in place whole; a link is
    // followed and the old file stays until the new one is complete.
    if (!writeThroughTemporaryFile(out, [&](const QString &temp, QString *e) { return writeProjectFile(temp, params, e); },
                                   &error))
        return failure(io, error);
    return Success;
}

// Reports on a picture, a text or both. One that cannot be read does not stop the other: the exit
// code becomes Failure, and whatever could be read is still printed.
int cmdInfo(const QStringList &argv, Streams &io)
{
    int parsed = Success;
    const auto args = parseCommandArgs(argv, "info", io, &parsed);
    if (!args)
        return parsed;
    QString error;
    if (!args->has("picture") && !args->has("text"))
        return usageError(io, QStringLiteral("info needs --picture FILE and/or --text FILE"));
    // Standard input can be read through only once, so the two cannot share it. An option that was
    // not given does not equal "-", so this holds only when both ask for it.
    if (args->value("picture") == QLatin1String("-") && args->value("text") == QLatin1String("-"))
        return usageError(io, QStringLiteral("only one of --picture and --text can read standard input"));
    const bool json = args->has("json");
    QJsonObject object;
    int code = Success;
    if (args->has("picture")) {
        const auto pic = loadSourcePicture(args->value("picture"), &error);
        if (!pic) {
            // Written directly, not through failure(), because the command carries on with the
            // text after this.
            io.err << "glyphmesh-cli: " << oneLine(error) << "\n";
            code = Failure;
        } else if (json) {
            object.insert(QStringLiteral("picture"),
                          QJsonObject{{QStringLiteral("path"), pic->path},
                                      {QStringLiteral("width"), pic->source.width()},
                                      {QStringLiteral("height"), pic->source.height()},
                                      {QStringLiteral("alpha"), pic->hadAlpha}});
        } else {
            io.out << "picture: " << pic->source.width() << "x" << pic->source.height()
                   << " alpha=" << (pic->hadAlpha ? "yes" : "no") << "\n";
        }
    }
    if (args->has("text")) {
        const auto text = loadSourceText(args->value("text"), &error);
        if (!text) {
            io.err << "glyphmesh-cli: " << oneLine(error) << "\n";
            code = Failure;
        } else if (json) {
            object.insert(QStringLiteral("text"),
                          QJsonObject{{QStringLiteral("path"), text->path},
                                      {QStringLiteral("lines"), int(text->lines.size())},
                                      {QStringLiteral("characters"), qint64(text->characterCount)}});
        } else {
            io.out << "text: " << text->lines.size() << " lines, " << text->characterCount << " characters\n";
        }
    }
    // Both parts go into one document, printed once at the end. A part that could not be read has
    // no member in it; if neither could, an empty object is printed.
    if (json)
        io.out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
    io.out.flush();
    io.err.flush();
    return code;
}

// The settings panel each art type shows; the tools' parameters are shared.
const char *panelOfArt(const QString &art)
{
    // A null result is what cmdParams reports as an unknown art.
    const ArtRow *row = artNamed(art);
    return row ? row->paramPanel : nullptr;
}

// These words appear both in the KIND column and in the JSON "kind" member, so changing one
// changes both outputs.
QString kindName(ParamKind kind)
{
    // There is no default case, so that a compiler can warn when a new kind is added without a
    // word here; the return below only serves values outside the enum.
    switch (kind) {
    case ParamKind::Integer: return QStringLiteral("integer");
    case ParamKind::Index: return QStringLiteral("index");
    case ParamKind::Boolean: return QStringLiteral("switch");
    case ParamKind::Colour: return QStringLiteral("colour");
    case ParamKind::Text: return QStringLiteral("text");
    }
    return QString();
}

// The RANGE column of the table. Text parameters have no range and give an empty string.
QString rangeText(const ParamDef &d)
{
    switch (d.kind) {
    case ParamKind::Integer:
    case ParamKind::Index:
        // A lower bound may hang on another value. With minimumFollows "X", a divisor of 2 and a
        // maximum of 100 the range reads "X div 2..100". The field is dereferenced, so a row
        // without such a bound must hold "" and not null.
        if (*d.minimumFollows)
            return QStringLiteral("%1 div %2..%3").arg(QLatin1String(d.minimumFollows)).arg(d.minimumDivisor).arg(d.maximum);
        return QStringLiteral("%1..%2").arg(d.minimum).arg(d.maximum);
    case ParamKind::Boolean: return QStringLiteral("0|1");
    case ParamKind::Colour: return QStringLiteral("RRGGBB");
    case ParamKind::Text: return QString();
    }
    return QString();
}

// The window's label in the language in use, without what only a window needs: "&Width: " becomes
// "Width". Blanks are trimmed first, as a colon followed by a blank would not be seen as the last
// character. A row without a label gives an empty string.
QString labelOf(const ParamDef &d)
{
    if (!d.labelText)
        return QString();
    QString label = lang().interfaceText(d.labelText);
    label.remove(QLatin1Char('&'));
    label = label.trimmed();
    if (label.endsWith(QLatin1Char(':')))
        label.chop(1);
    return label;
}

// Lists the parameter table, as JSON or in columns, through the same filter and the same helpers,
// so both forms show the same rows.
int cmdParams(const QStringList &argv, Streams &io)
{
    int parsed = Success;
    const auto args = parseCommandArgs(argv, "params", io, &parsed);
    if (!args)
        return parsed;
    QString error;
    // Stays null without --art, which makes the filter below let every row pass.
    const char *panel = nullptr;
    if (args->has("art")) {
        panel = panelOfArt(args->value("art"));
        if (!panel)
            return usageError(io, QStringLiteral("unknown art \"%1\": --art takes %2")
                                      .arg(args->value("art"), artNames().join(QLatin1Char('|'))));
    }
    // An art type's own panel and the shared tools.
    const auto listed = [panel](const ParamDef &d) {
        // With an art given, a row passes when its panel is the art's own, is "Tools", or has a
        // name starting with "density". The QLatin1String wrappers compare the characters; bare ==
        // on these would compare pointers.
        return !panel || QLatin1String(d.panel) == QLatin1String(panel) || QLatin1String(d.panel) == QLatin1String("Tools")
               || QLatin1String(d.panel).startsWith(QLatin1String("density"));
    };
    if (args->has("json")) {
        QJsonArray array;
        for (const ParamDef &d : paramTable()) {
            if (!listed(d))
                continue;
            QJsonObject o{{QStringLiteral("key"), QLatin1String(d.key)},
                          {QStringLiteral("control"), QLatin1String(d.control)},
                          {QStringLiteral("label"), labelOf(d)},
                          {QStringLiteral("kind"), kindName(d.kind)},
                          {QStringLiteral("panel"), QLatin1String(d.panel)},
                          {QStringLiteral("default"), QString::fromUtf8(d.defaultText)}};
            // Only the number kinds have bounds; for the others the two members are left out
            // altogether, so a reader must not expect them in each object.
            if (d.kind == ParamKind::Integer || d.kind == ParamKind::Index) {
                o.insert(QStringLiteral("minimum"), d.minimum);
                o.insert(QStringLiteral("maximum"), d.maximum);
                // Where the lower bound follows another value, this member comes in addition to
                // the plain "minimum".
                if (*d.minimumFollows)
                    o.insert(QStringLiteral("minimumFollows"),
                             QStringLiteral("%1 div %2").arg(QLatin1String(d.minimumFollows)).arg(d.minimumDivisor));
            }
            array.append(o);
        }
        io.out << QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
        io.out.flush();
        return Success;
    }
    // Negative widths align to the left. They must be the same here and in the rows below, or
    // heading and columns part ways. A longer text is not cut but pushes the rest of its line to
    // the right.
    io.out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                  .arg(QStringLiteral("KEY"), -7)
                  .arg(QStringLiteral("CONTROL"), -15)
                  .arg(QStringLiteral("KIND"), -8)
                  .arg(QStringLiteral("RANGE"), -24)
                  .arg(QStringLiteral("DEFAULT"), -12)
                  .arg(QStringLiteral("LABEL"));
    for (const ParamDef &d : paramTable()) {
        if (!listed(d))
            continue;
        // Trimming takes off the padding left at the end when a row has no label; the line end is
        // added afterwards because trimmed() would remove it too.
        io.out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                      .arg(QLatin1String(d.key), -7)
                      .arg(QLatin1String(d.control), -15)
                      .arg(kindName(d.kind), -8)
                      .arg(rangeText(d), -24)
                      .arg(QString::fromUtf8(d.defaultText), -12)
                      .arg(labelOf(d))
                      .trimmed()
               << "\n";
    }
    io.out.flush();
    return Success;
}

// Progress on standard error, each line after `label` ("writing a.pdf... "):
// a percentage updated in place on a terminal, a line every ten percent
// otherwise; nothing with --quiet. Only work that lasts shows: a terminal
// sees it after 0.3 s, anything else after a second.
ProgressFn makeProgress(Streams &io, bool quiet, const QString &label = QString())
{
    // The three values are shared so that copies of the returned function count as one progress
    // line. Starting at -1 makes 0% count as a change. The function also keeps a reference to
    // `io`, which must outlive it.
    auto last = std::make_shared<int>(-1);
    auto shown = std::make_shared<bool>(false);
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [&io, label, last, shown, timer, quiet](long long done, long long total) {
        if (total <= 0 || quiet)
            return true;
        // Multiplying before dividing keeps the fraction: 1 of 3 gives 33, where dividing first
        // would give 0. A total of zero has already been turned away above.
        const int pct = static_cast<int>(done * 100 / total);
        if (pct == *last)
            return true;
        if (io.errIsTerminal) {
            // The 100% comes through even before 0.3 s if a percentage already stands on the line,
            // which needs its line end, or if there is no label. A labelled output written quickly
            // therefore leaves no trace.
            if (timer->elapsed() > 300 || (pct == 100 && (*shown || label.isEmpty()))) {
                io.err << "\r" << label << pct << "%" << (pct == 100 ? "\n" : "");
                io.err.flush();
                *shown = pct != 100;
            }
        } else if (timer->elapsed() > 1000 && (pct / 10 != *last / 10)) {
            // Printed when the tens digit changes: going from 38 to 41 prints 41, going on to 45
            // prints nothing. As -1 / 10 is 0 in C++, a first value below ten prints nothing
            // either.
            io.err << label << pct << "%\n";
            io.err.flush();
        }
        *last = pct;
        return true;
    };
}

// The options of terminal art alone.
constexpr const char *kTerminalOptions[] = {"size", "rows", "stretch", "cell-ratio", "symbols",
                                            "chars", "dither", "invert", "bg"};

// Works from cheap to costly: rules between options first, then project and settings, then inputs
// and outputs, and only then decoding and drawing, so that most mistakes are reported before any
// long work. New checks belong before the loading wherever they need no loaded data.
int cmdRender(const QStringList &given, Streams &io)
{
    QString error;
    // Dereferenced without a test, so the command table must keep an entry named "render".
    const CommandEntry &entry = *findCommand(QStringLiteral("render"));
    int parsed = Success;
    auto args = parseCommandArgs(given, "render", io, &parsed);
    if (!args)
        return parsed;
    // On a terminal ASCII art without an output is shown there.
    QStringList argv = given;
    const QStringList outputNames = outputOptions();
    if (args->value("art") == QLatin1String(artRow(ArtASCII)->cliName) && ::isatty(STDOUT_FILENO)
        && std::none_of(outputNames.begin(), outputNames.end(), [&](const QString &o) { return args->has(o); })) {
        // The options are added and everything is parsed again, so that all later checks see
        // "--text-out -" just as if it had been typed.
        argv << QStringLiteral("--text-out") << QStringLiteral("-");
        args = parseCommandArgs(argv, "render", io, &parsed);
        if (!args)
            return parsed;
    }
    const QString art = args->value("art");
    // May be null here; it is used only after the two checks that follow have passed.
    const ArtType *type = renderArtNamed(art);
    if (!args->has("art"))
        return usageError(io, QStringLiteral("render needs --art %1").arg(artNames().join(QLatin1Char('|'))));
    if (!type)
        return usageError(io, QStringLiteral("unknown art \"%1\": --art takes %2").arg(art, artNames().join(QLatin1Char('|'))));
    if (type->needsPicture && !args->has("picture"))
        return usageError(io, QStringLiteral("--art %1 needs --picture FILE").arg(art));
    if (!type->needsPicture && args->has("picture"))
        return usageError(io, art == QLatin1String(artRow(ArtText)->cliName)
                                  ? QStringLiteral("--art text draws its own text (ASCIIText) and takes no --picture")
                                  : QStringLiteral("--art %1 takes no --picture").arg(art));
    // An option the art does not use is a mistake, not something to pass over.
    for (const OptionEntry &o : entry.options) {
        // An empty list means the option suits all art types.
        if (!*o.arts || !args->has(o.name))
            continue;
        // The list is split into words because a search in the whole string would also accept an
        // art whose name is merely part of another's.
        if (!QString::fromLatin1(o.arts).split(QLatin1Char(' ')).contains(art))
            return usageError(io, QStringLiteral("--%1 is for --art %2").arg(QLatin1String(o.name), artsOf(o)));
    }
    if (args->has("text") && args->has("quick-text"))
        return usageError(io, QStringLiteral("give either --text or --quick-text, not both"));
    if (args->value("picture") == QLatin1String("-") && args->value("text") == QLatin1String("-"))
        return usageError(io, QStringLiteral("only one of --picture and --text can read standard input"));
    if (type->needsText && !args->has("text") && !args->has("quick-text"))
        return usageError(io, QStringLiteral("--art %1 needs --text FILE or --quick-text TEXT").arg(art));
    // The message names --out itself and takes the others from mid(1), so "out" has to stay first
    // in outputOptions().
    if (std::none_of(outputNames.begin(), outputNames.end(), [&](const QString &o) { return args->has(o); }))
        return usageError(io, QStringLiteral("render needs --out FILE (or --%1)")
                                  .arg(outputNames.mid(1).join(QStringLiteral(" / --"))));
    const bool terminalArt = writesTerminalArt(*args, art);
    for (const char *o : kTerminalOptions)
        if (args->has(o) && !terminalArt)
            return usageError(io, QStringLiteral("--%1 is for terminal art: --art ascii with --text-out - alone "
                                                 "(or no output on a terminal)")
                                      .arg(QLatin1String(o)));
    if (args->has("pdf-pages") && !args->has("pdf"))
        return usageError(io, QStringLiteral("--pdf-pages needs --pdf FILE"));
    if (args->has("ansi") && !args->has("text-out"))
        return usageError(io, QStringLiteral("--ansi colours --text-out; give --text-out FILE (or - for standard output)"));
    if (args->has("eol") && !args->has("text-out") && !args->has("html-out"))
        return usageError(io, QStringLiteral("--eol is for --text-out and --html-out"));
    if (args->has("quiet") && args->has("verbose"))
        return usageError(io, QStringLiteral("give either --quiet or --verbose, not both"));

    RenderJob job;
    // The job only points at `args`, so the arguments must not be parsed anew from here on.
    job.args = &*args;
    // The project is read before the settings are applied, since reading replaces all values: a
    // --set wins over the project. Without --project the settings go on top of the default values.
    if (args->has("project") && !readNamedProject(args->value("project"), &job.params, &error))
        return failure(io, error);
    if (!applySettings(&job.params, args->values("set"), &error))
        return usageError(io, error);

    // ASCII art on standard output is terminal art (block art as the window
    // makes it keeps its own text).
    if (terminalArt && !job.params.flag(P::CBBlok)) {
        // This branch returns before the common readThreads call further down, so it needs one of
        // its own. The test relies on Success being 0.
        if (const int code = readThreads(*args, io))
            return code;
        if (args->has("eol") && args->value("eol").toLower() != QLatin1String("lf")
            && args->value("eol").toLower() != QLatin1String("crlf"))
            return usageError(io, QStringLiteral("--eol takes lf or crlf"));
        return runTerminalArt(*args, io);
    }

    // The text outputs' line ends and colours.
    if (args->has("eol")) {
        // An --eol that is given holds for the text and the HTML output alike.
        const QString eol = args->value("eol").toLower();
        if (eol != QLatin1String("lf") && eol != QLatin1String("crlf"))
            return usageError(io, QStringLiteral("--eol takes lf or crlf"));
        job.textStyle.lineEnd = job.htmlLineEnd = eol == QLatin1String("lf") ? QByteArray("\n") : QByteArray("\r\n");
    } else {
        // Without --eol each output is decided by itself: LF for standard output, CRLF for a file.
        // "--text-out - --html-out a.html" therefore writes both kinds in one run.
        job.textStyle.lineEnd = args->value("text-out") == QLatin1String("-") ? QByteArray("\n") : QByteArray("\r\n");
        job.htmlLineEnd = args->value("html-out") == QLatin1String("-") ? QByteArray("\n") : QByteArray("\r\n");
    }
    if (args->has("ansi")) {
        const auto colours = parseAnsiColours(args->value("ansi"), qgetenv("COLORTERM"));
        if (!colours)
            return usageError(io, QStringLiteral("--ansi takes 16, 256 or truecolor (--ansi=256)"));
        job.textStyle.colours = *colours;
    }
    // Read only now that project and settings are in place, so that both colours follow them.
    job.textStyle.ink = job.params.rgb(P::HTMLShape);
    job.textStyle.background = job.params.rgb(P::BackShape);
    // The grid's width: --columns, or on a terminal the terminal's.
    if (args->has("columns")) {
        // `ok` stays false for "auto", which never reaches toInt; that is why the range check has
        // to exclude "auto" again. "80x" and "0" are both refused, the first by toInt, the second
        // by the range.
        const QString columns = args->value("columns");
        bool ok = false;
        job.columns = columns == QLatin1String("auto") ? terminalColumns() : columns.toInt(&ok);
        if (columns != QLatin1String("auto") && (!ok || job.columns < 1 || job.columns > kMaxColumns))
            return usageError(io, QStringLiteral("--columns takes a number from 1 to %1, or auto").arg(kMaxColumns));
    } else if (art == QLatin1String(artRow(ArtASCII)->cliName) && args->value("text-out") == QLatin1String("-") && ::isatty(STDOUT_FILENO)) {
        job.columns = terminalColumns();
    }

    // Every output is checked before any work: what this art can write, the
    // format a picture name asks for, the folder and permission, and that
    // no output names an input or another output.
    RenderOutputs outputs;
    // The & binds tighter than &&, so this reads: the art writes text, it is the mosaic, and the
    // circular form is switched on. Kept as a value of its own because it also picks the message.
    const bool circular = type->textOutputs & WritesText && type->code == ArtMosaic
                          && job.params.flag(P::CBCirc);
    if (args->has("text-out") && (!(type->textOutputs & WritesText) || circular))
        return usageError(io, circular ? QStringLiteral("--text-out: a circular text mosaic writes no text")
                                       : QStringLiteral("--text-out: --art %1 writes no text").arg(art));
    if (args->has("html-out") && !(type->textOutputs & WritesHtml))
        return usageError(io, QStringLiteral("--html-out: --art %1 writes no HTML").arg(art));
    // Only --out takes its format from the file name; the drawing outputs are looked up further
    // down by the name of their option.
    if (args->has("out") && !ExporterRegistry::instance().forPath(args->value("out"), ExportKind::Picture))
        return usageError(io, QStringLiteral("--out %1: cannot tell the picture format from the name; "
                                             "use .png, .jpg/.jpeg, .bmp or .tif/.tiff")
                                  .arg(args->value("out")));
    // The project is not in this list because it has been read already, and its name may stand for
    // a file in another folder.
    for (const char *input : {"picture", "text", "mask", "strokes"}) {
        if (!args->has(input))
            continue;
        const bool streams = QLatin1String(input) == QLatin1String("picture") || QLatin1String(input) == QLatin1String("text");
        const QString what = QLatin1String(input) == QLatin1String("text") ? QStringLiteral("text")
                             : QLatin1String(input) == QLatin1String("picture") ? QStringLiteral("picture")
                                                                                : QStringLiteral("--%1 file").arg(QLatin1String(input));
        if (!checkInputFile(what, args->value(input), &error, streams))
            return failure(io, error);
    }
    // All inputs are registered before the first output, so that each output can be compared with
    // every one of them. Standard input is no file and is left out.
    for (const char *input : {"picture", "text", "project", "mask", "strokes"})
        if (args->has(input) && args->value(input) != QLatin1String("-"))
            outputs.addInput((QStringLiteral("--") + QLatin1String(input)).toLatin1().constData(), args->value(input));
    for (const QString &name : outputNames) {
        if (!args->has(name))
            continue;
        // Text and HTML may go to standard output.
        const bool toStandardOutput = name == QLatin1String("text-out") || name == QLatin1String("html-out");
        const QString option = QStringLiteral("--") + name;
        // The returned code tells which way to report: Usage is a mistake in the command line, any
        // other code but Success is a failure. The temporary made by toLatin1() lives until the
        // end of this statement, so its pointer must not be kept.
        const int code = outputs.addOutput(option.toLatin1().constData(), args->value(name), toStandardOutput, &error);
        if (code == Usage)
            return usageError(io, error);
        if (code != Success)
            return failure(io, error);
    }
    if (args->has("quick-text")) {
        // Set after the project and the --set values, so that --quick-text wins over both.
        job.params.setFlag(P::CBQuick, true);
    }

    if (const int code = readThreads(*args, io))
        return code;
    if (const int code = readSeed(*args, io, &job.seed))
        return code;
    job.random.reseed(job.seed);
    job.highQuality = !args->has("fast");

    // An optional, so that the helper exists only for a mosaic in rows yet lives on past the
    // decoding below. An early return in between destroys it, which waits for its thread.
    std::optional<MosaicFacesAhead> facesAhead;
    if (type->code == ArtMosaic && !job.params.flag(P::CBCirc))
        facesAhead.emplace(job.params, job.highQuality);
    if (type->needsPicture) {
        // Stays empty for art types without decodeEnough. Otherwise it tells the loader, from the
        // file's size, how large a picture this job needs; it is handed the whole job, so
        // settings, columns and quality must be settled by now.
        std::function<QSize(QSize)> enough;
        if (type->decodeEnough)
            enough = [&job, type](QSize fileSize) { return type->decodeEnough(fileSize, job); };
        const auto pic = loadSourcePicture(args->value("picture"), &error, enough);
        if (!pic)
            return failure(io, error);
        job.source = pic->source;
        // Only crazy characters read the alpha picture; the others let it go
        // with the loader's copy.
        if (type->code == ArtCrazy)
            job.alpha = pic->alpha;
        // The size of the picture in the file, kept apart because `source` may have been decoded
        // smaller.
        job.pictureSize = pic->fileSize;
    }

    // When no text comes back, job.text stays empty and the check for empty text below reports it.
    if (args->has("quick-text")) {
        if (const auto quick = quickSourceText(args->value("quick-text")))
            job.text = quick->lines;
    } else if (args->has("text")) {
        const auto text = loadSourceText(args->value("text"), &error);
        if (!text)
            return failure(io, error);
        job.text = text->lines;
        // Text art draws one line: the text's lines joined.
        if (type->code == ArtText)
            job.params.setText(P::ASCIIText, text->lines.join(QLatin1Char(' ')));
    }
    // Tested before the blanks, because std::all_of is true for an empty list and would give the
    // wrong message. A text of "  " and "" is then refused as blank, while " " and "a" passes.
    if (type->needsText && job.text.isEmpty())
        return failure(io, QStringLiteral("the source text is empty: there is nothing to write with"));
    // Blanks alone would give a result without a character.
    if (type->needsText
        && std::all_of(job.text.cbegin(), job.text.cend(), [](const QString &line) { return line.trimmed().isEmpty(); }))
        return failure(io, QStringLiteral("the source text holds only blanks: there is nothing to write with"));

    // The art writes its outputs under staged names; they are put in place
    // together once the whole run has succeeded.
    const auto staged = [&](const char *option) {
        // An output that was not asked for gets an empty path.
        return args->has(option) ? outputs.writePath(args->value(option)) : QString();
    };
    job.outPath = staged("out");
    job.textOutPath = staged("text-out");
    job.htmlOutPath = staged("html-out");
    // The mask is an input, so it keeps the user's own path and is not staged.
    job.maskPath = args->value("mask");
    for (const QString &name : drawingOutputOptions())
        if (args->has(name))
            job.drawingOutputs.push_back({ExporterRegistry::instance().find(name), outputs.writePath(args->value(name))});
    if (args->has("pdf-pages") && !parsePdfPages(args->value("pdf-pages"), &job.pdfAcross, &job.pdfDown, &error))
        return usageError(io, error);
    const bool quiet = args->has("quiet");
    job.progress = makeProgress(io, quiet);
    // The art calls this with a staged path; userNames turns it back into the name the user typed,
    // so that temporary names do not show in the progress line.
    job.writing = [&io, &outputs, quiet](const QString &path) {
        return makeProgress(io, quiet, QStringLiteral("writing %1\u2026 ").arg(outputs.userNames(path)));
    };
    // With a result on standard output, the summary goes to standard error
    // (not at all with --quiet).
    QString silenced;
    // The art can write its summary without asking about --quiet: the text then ends in a string
    // that is dropped. The string is declared first because the stream must not outlive it.
    QTextStream silent(&silenced);
    // With "--text-out -" the summary would otherwise mix with the art in a pipe, so it moves to
    // standard error.
    QTextStream &summary = quiet ? silent : !outputs.usesStandardOutput() ? io.out : io.err;
    // Passing `outputs` along lets reportFailure put the user's file names into messages that come
    // up during the run.
    Streams runIo{summary, io.err, io.errIsTerminal, &outputs};
    // The render counts on finding the faces ready, and the borrowed thread is back in the budget
    // once this returns.
    if (facesAhead)
        facesAhead->join();
    const int code = type->run(job, runIo);
    // After a failed run the staged files are thrown away and commit is not reached, so files from
    // an earlier run keep their contents.
    if (code != Success) {
        outputs.discard();
        return code;
    }
    if (!outputs.commit(&error))
        return failure(io, error);
    return Success;
}

} // namespace

// Keeps a report to one line. Trimming comes first, so that a line end at the close does not turn
// into a blank: "a\nb\n" gives "a b".
QString oneLine(QString message)
{
    return message.trimmed().replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// io.outputs is set only for the streams that cmdRender hands to the art; elsewhere the message is
// printed as it is. The result is always Failure, ready to be returned.
int reportFailure(Streams &io, const QString &message)
{
    io.err << "glyphmesh-cli: " << oneLine(io.outputs ? io.outputs->userNames(message) : message) << "\n";
    io.err.flush();
    return Failure;
}

bool writeResultPicture(const QImage &image, const QString &path, QString *error, const ProgressFn &progress)
{
    // Brings the suffix to the one spelling under which the exporter is looked up: "photo.JPEG"
    // becomes "jpeg" and then "jpg". suffix() takes what follows the last dot, so "a.b.png" gives
    // "png".
    QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("jpeg"))
        ext = QStringLiteral("jpg");
    else if (ext == QLatin1String("tif"))
        ext = QStringLiteral("tiff");
    const Exporter *exporter = ExporterRegistry::instance().find(ext);
    // The kind is tested as well, because an exporter may exist for the suffix and yet write
    // something other than a picture. The null test has to stay in front of it.
    if (ext.isEmpty() || !exporter || exporter->kind() != ExportKind::Picture) {
        *error = QStringLiteral("cannot tell the picture format of %1: use .png, .jpg, .bmp or .tif").arg(path);
        return false;
    }
    ExportSource source;
    source.picture = image;
    source.progress = progress;
    return exporter->write(source, path, error);
}

// argv holds the program's name at 0 and the command word at 1. Help and version are answered
// first, then come the front end's commands in `extra`, then the built-in ones.
int runCommandLine(const QStringList &argv, Streams &io, const std::vector<Command> &extra)
{
    if (argv.size() < 2)
        return usageError(io, QStringLiteral("no command given"));
    const QString command = argv.at(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        // "help render" shows the help of render; a name that is not in the table falls back to
        // the usage text and still counts as success.
        const CommandEntry *about = argv.size() > 2 ? findCommand(argv.at(2)) : nullptr;
        io.out << (about ? commandHelpText(*about) : usageText());
        io.out.flush();
        return Success;
    }
    if (command == QLatin1String("--version")) {
        io.out << "glyphmesh-cli " << GM_VERSION << "\n";
        io.out.flush();
        return Success;
    }
    // Answered before a handler runs, so "render --help" works without the options that render
    // insists on. A command in `extra` gets this help only if the table has an entry for it.
    if (const CommandEntry *entry = findCommand(command); entry && asksForHelp(argv, 2, *entry)) {
        io.out << commandHelpText(*entry);
        io.out.flush();
        return Success;
    }
    // The names must match those in the command table: the help comes from there, but what runs is
    // decided here, and a name missing here ends as an unknown command.
    static const Command commands[] = {
        {"render", cmdRender},
        {"info", cmdInfo},
        {"params", cmdParams},
        {"project", cmdProject},
        {"factory-project", cmdFactoryProject},
        {"write-language", cmdWriteLanguage},
        {"play", [](const QStringList &a, Streams &s) { return cmdPlay(a, s); }},
    };
    // A front end's own command comes first (the movie tool plays movies).
    for (const Command &c : extra)
        if (command == QLatin1String(c.name))
            return c.run(argv, io);
    // The comparison is exact, so "Render" is not taken for "render".
    for (const Command &c : commands)
        if (command == QLatin1String(c.name))
            return c.run(argv, io);
    return usageError(io, QStringLiteral("unknown command \"%1\"").arg(command));
}

} // namespace gm::cli
