#include "cli/Commands.h"

#include "cli/CliArgs.h"
#include "cli/Startup.h"
#include "cli/RenderJob.h"
#include "cli/RenderOutputs.h"
#include "cli/SetValue.h"
#include "base/SafeFile.h"
#include "core/ProjectFile.h"
#include "core/SourcePicture.h"
#include "core/SourceText.h"
#include "lang/LanguageTable.h"
#include "output/Exporter.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace gm::cli {

namespace {

// Checks a file to be read: it must exist and not be a folder. The
// system's own reason is given when it cannot be looked at.
bool checkInputFile(const QString &what, const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        *error = QStringLiteral("the %1 %2 is a folder, not a file").arg(what, path);
        return false;
    }
    if (!info.exists()) {
        *error = QStringLiteral("the %1 %2 does not exist").arg(what, path);
        return false;
    }
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("the %1 %2 cannot be read: %3").arg(what, path, probe.errorString());
        return false;
    }
    return true;
}

int usageError(Streams &io, const QString &message)
{
    io.err << "glyphmesh-cli: " << message << "\n"
           << "Try 'glyphmesh-cli --help'.\n";
    io.err.flush();
    return Usage;
}

int failure(Streams &io, const QString &message)
{
    return reportFailure(io, message);
}

bool applySettings(ProjectParameters *params, const QStringList &sets, QString *error)
{
    for (const QString &s : sets)
        if (!applySetting(params, s, error))
            return false;
    return true;
}

int cmdFactoryProject(const QStringList &argv, Streams &io)
{
    QString error;
    const auto args = Args::parse(argv, 2, {}, &error);
    if (!args)
        return usageError(io, error);
    if (args->positional().size() != 1)
        return usageError(io, QStringLiteral("factory-project takes one FILE"));
    const QString path = args->positional().first();
    if (!writeFileAtomically(path, factoryProjectText().toUtf8(), &error))
        return failure(io, error);
    return Success;
}

int cmdWriteLanguage(const QStringList &argv, Streams &io)
{
    QString error;
    const auto args = Args::parse(argv, 2, {}, &error);
    if (!args)
        return usageError(io, error);
    if (args->positional().size() != 1)
        return usageError(io, QStringLiteral("write-language takes one DIR"));
    const QString dir = args->positional().first();
    if (!QDir().mkpath(dir))
        return failure(io, QStringLiteral("cannot create the folder %1").arg(dir));
    const QString path = QDir(dir).filePath(QStringLiteral("English.lan"));
    if (!LanguageTable::builtinEnglish().write(path, &error))
        return failure(io, error);
    io.out << path << "\n";
    return Success;
}

int cmdProject(const QStringList &argv, Streams &io)
{
    QString error;
    const auto args = Args::parse(argv, 2, {{"in", true, false}, {"set", true, true}, {"out", true, false}}, &error);
    if (!args)
        return usageError(io, error);
    if (!args->positional().isEmpty())
        return usageError(io, QStringLiteral("unexpected argument %1").arg(args->positional().first()));
    if (!args->has("in") || !args->has("out"))
        return usageError(io, QStringLiteral("project needs --in FILE and --out FILE"));
    const QString in = args->value("in");
    if (!checkInputFile(QStringLiteral("project"), in, &error))
        return failure(io, error);
    ProjectParameters params;
    if (!readProjectFile(in, &params, &error))
        return failure(io, error);
    if (!applySettings(&params, args->values("set"), &error))
        return usageError(io, error);
    const QString out = args->value("out");
    const auto target = checkOutputWritable(out, false, &error);
    if (!target)
        return failure(io, error);
    if (target->identity == existingFileIdentity(in))
        return usageError(io, QStringLiteral("--out must name a new file, not the project read"));
    // A fresh file of the project's values, put in place whole; a link is
    // followed and the old file stays until the new one is complete.
    if (!writeThroughTemporaryFile(out, [&](const QString &temp, QString *e) { return writeProjectFile(temp, params, e); },
                                   &error))
        return failure(io, error);
    return Success;
}

int cmdInfo(const QStringList &argv, Streams &io)
{
    QString error;
    const auto args = Args::parse(argv, 2, {{"picture", true, false}, {"text", true, false}}, &error);
    if (!args)
        return usageError(io, error);
    if (!args->positional().isEmpty())
        return usageError(io, QStringLiteral("unexpected argument %1").arg(args->positional().first()));
    if (!args->has("picture") && !args->has("text"))
        return usageError(io, QStringLiteral("info needs --picture FILE and/or --text FILE"));
    int code = Success;
    if (args->has("picture")) {
        const auto pic = loadSourcePicture(args->value("picture"), &error);
        if (!pic) {
            io.err << "glyphmesh-cli: " << oneLine(error) << "\n";
            code = Failure;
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
        } else {
            io.out << "text: " << text->lines.size() << " lines, " << text->characterCount << " characters\n";
        }
    }
    io.out.flush();
    io.err.flush();
    return code;
}

// Progress on standard error: a percentage updated in place on a terminal,
// a line every ten percent otherwise.
ProgressFn makeProgress(Streams &io)
{
    auto last = std::make_shared<int>(-1);
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [&io, last, timer](long long done, long long total) {
        if (total <= 0)
            return true;
        const int pct = static_cast<int>(done * 100 / total);
        if (pct == *last)
            return true;
        if (io.errIsTerminal) {
            if (timer->elapsed() > 300 || pct == 100) {
                io.err << "\r" << pct << "%" << (pct == 100 ? "\n" : "");
                io.err.flush();
            }
        } else if (timer->elapsed() > 1000 && (pct / 10 != *last / 10)) {
            io.err << pct << "%\n";
            io.err.flush();
        }
        *last = pct;
        return true;
    };
}

int cmdRender(const QStringList &argv, Streams &io)
{
    QString error;
    const auto args = Args::parse(argv, 2,
                                  {{"art", true, false}, {"picture", true, false}, {"text", true, false},
                                   {"quick-text", true, false}, {"project", true, false}, {"set", true, true},
                                   {"seed", true, false}, {"out", true, false}, {"text-out", true, false},
                                   {"html-out", true, false}, {"mask", true, false}, {"fast", false, false},
                                   {"emf", true, false}, {"pdf", true, false}, {"pdf-pages", true, false},
                                   {"svg", true, false}, {"verbose", false, false}, {"strokes", true, false}, {"canvas", true, false},
                                   {"page", true, false}},
                                  &error);
    if (!args)
        return usageError(io, error);
    if (!args->positional().isEmpty())
        return usageError(io, QStringLiteral("unexpected argument %1").arg(args->positional().first()));
    const QString art = args->value("art");
    const ArtType *type = nullptr;
    QStringList names;
    for (const ArtType &t : artTypes()) {
        names << QLatin1String(t.name);
        if (art == QLatin1String(t.name))
            type = &t;
    }
    if (!type)
        return usageError(io, QStringLiteral("render needs --art %1").arg(names.join(QLatin1Char('|'))));
    if (type->needsPicture && !args->has("picture"))
        return usageError(io, QStringLiteral("--art %1 needs --picture FILE").arg(art));
    if (!type->needsPicture && args->has("picture"))
        return usageError(io, art == QLatin1String("text")
                                  ? QStringLiteral("--art text draws its own text (ASCIIText) and takes no --picture")
                                  : QStringLiteral("--art %1 takes no --picture").arg(art));
    if (args->has("text") && args->has("quick-text"))
        return usageError(io, QStringLiteral("give either --text or --quick-text, not both"));
    if (type->needsText && !args->has("text") && !args->has("quick-text"))
        return usageError(io, QStringLiteral("--art %1 needs --text FILE or --quick-text TEXT").arg(art));
    if (!args->has("out") && !args->has("text-out") && !args->has("html-out") && !args->has("emf")
        && !args->has("pdf") && !args->has("svg"))
        return usageError(io, QStringLiteral("render needs --out FILE (or --text-out / --html-out / --emf / --pdf / --svg)"));
    if (args->has("pdf-pages") && !args->has("pdf"))
        return usageError(io, QStringLiteral("--pdf-pages needs --pdf FILE"));
    if (args->has("strokes") && art != QLatin1String("crazy") && art != QLatin1String("drawlines")
        && art != QLatin1String("expander"))
        return usageError(io, QStringLiteral("--strokes is for --art crazy, drawlines or expander"));

    RenderJob job;
    job.args = &*args;
    if (args->has("project")) {
        const QString project = args->value("project");
        if (!checkInputFile(QStringLiteral("project"), project, &error))
            return failure(io, error);
        if (!readProjectFile(project, &job.params, &error))
            return failure(io, error);
    }
    if (!applySettings(&job.params, args->values("set"), &error))
        return usageError(io, error);

    // Every output is checked before any work: what this art can write, the
    // format a picture name asks for, the folder and permission, and that
    // no output names an input or another output.
    RenderOutputs outputs;
    const bool circular = type->textOutputs & WritesText && QLatin1String(type->name) == QLatin1String("mosaic")
                          && job.params.flag(P::CBCirc);
    if (args->has("text-out") && (!(type->textOutputs & WritesText) || circular))
        return usageError(io, circular ? QStringLiteral("--text-out: a circular text mosaic writes no text")
                                       : QStringLiteral("--text-out: --art %1 writes no text").arg(art));
    if (args->has("html-out") && !(type->textOutputs & WritesHtml))
        return usageError(io, QStringLiteral("--html-out: --art %1 writes no HTML").arg(art));
    if (args->has("out") && !ExporterRegistry::instance().forPath(args->value("out"), ExportKind::Picture))
        return usageError(io, QStringLiteral("--out %1: cannot tell the picture format from the name; "
                                             "use .png, .jpg/.jpeg, .bmp or .tif/.tiff")
                                  .arg(args->value("out")));
    for (const char *input : {"picture", "text", "project", "mask", "strokes"})
        if (args->has(input))
            outputs.addInput((QStringLiteral("--") + QLatin1String(input)).toLatin1().constData(), args->value(input));
    const struct {
        const char *option;
        bool toStandardOutput;
    } outputOptions[] = {{"out", false}, {"text-out", true}, {"html-out", true},
                         {"emf", false},  {"pdf", false},     {"svg", false}};
    for (const auto &o : outputOptions) {
        if (!args->has(o.option))
            continue;
        const QString option = QStringLiteral("--") + QLatin1String(o.option);
        const int code = outputs.addOutput(option.toLatin1().constData(), args->value(o.option),
                                           o.toStandardOutput, &error);
        if (code == Usage)
            return usageError(io, error);
        if (code != Success)
            return failure(io, error);
    }
    if (args->has("quick-text")) {
        job.params.setFlag(P::CBQuick, true);
    }

    if (args->has("seed")) {
        bool ok = false;
        job.seed = args->value("seed").toULongLong(&ok);
        if (!ok)
            return usageError(io, QStringLiteral("--seed takes a whole number"));
    } else {
        job.seed = static_cast<quint64>(QDateTime::currentMSecsSinceEpoch());
    }
    job.random.reseed(job.seed);
    job.highQuality = !args->has("fast");

    if (type->needsPicture) {
        std::function<QSize(QSize)> enough;
        if (type->decodeEnough)
            enough = [&job, type](QSize fileSize) { return type->decodeEnough(fileSize, job.params); };
        const auto pic = loadSourcePicture(args->value("picture"), &error, enough);
        if (!pic)
            return failure(io, error);
        job.source = pic->source;
        // Only crazy characters read the alpha picture; the others let it go
        // with the loader's copy.
        if (QLatin1String(type->name) == QLatin1String("crazy"))
            job.alpha = pic->alpha;
        job.pictureSize = pic->fileSize;
    }

    if (args->has("quick-text")) {
        if (const auto quick = quickSourceText(args->value("quick-text")))
            job.text = quick->lines;
    } else if (args->has("text")) {
        const auto text = loadSourceText(args->value("text"), &error);
        if (!text)
            return failure(io, error);
        job.text = text->lines;
    }
    if (type->needsText && job.text.isEmpty())
        return failure(io, QStringLiteral("the source text is empty: there is nothing to write with"));

    // The art writes its outputs under staged names; they are put in place
    // together once the whole run has succeeded.
    const auto staged = [&](const char *option) {
        return args->has(option) ? outputs.writePath(args->value(option)) : QString();
    };
    job.outPath = staged("out");
    job.textOutPath = staged("text-out");
    job.htmlOutPath = staged("html-out");
    job.maskPath = args->value("mask");
    job.emfPath = staged("emf");
    job.pdfPath = staged("pdf");
    job.svgPath = staged("svg");
    if (args->has("pdf-pages") && !parsePdfPages(args->value("pdf-pages"), &job.pdfAcross, &job.pdfDown, &error))
        return usageError(io, error);
    job.progress = makeProgress(io);
    // With a result on standard output, the summary goes to standard error.
    Streams runIo{outputs.usesStandardOutput() ? io.err : io.out, io.err, io.errIsTerminal, &outputs};
    const int code = type->run(job, runIo);
    if (code != Success) {
        outputs.discard();
        return code;
    }
    if (!outputs.commit(&error))
        return failure(io, error);
    return Success;
}

} // namespace

QString oneLine(QString message)
{
    return message.trimmed().replace(QLatin1Char('\n'), QLatin1Char(' '));
}

int reportFailure(Streams &io, const QString &message)
{
    io.err << "glyphmesh-cli: " << oneLine(io.outputs ? io.outputs->userNames(message) : message) << "\n";
    io.err.flush();
    return Failure;
}

bool writeResultPicture(const QImage &image, const QString &path, QString *error)
{
    QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("jpeg"))
        ext = QStringLiteral("jpg");
    else if (ext == QLatin1String("tif"))
        ext = QStringLiteral("tiff");
    const Exporter *exporter = ExporterRegistry::instance().find(ext);
    if (ext.isEmpty() || !exporter || exporter->kind() != ExportKind::Picture) {
        *error = QStringLiteral("cannot tell the picture format of %1: use .png, .jpg, .bmp or .tif").arg(path);
        return false;
    }
    ExportSource source;
    source.picture = image;
    return exporter->write(source, path, error);
}

QString usageText()
{
    QStringList arts;
    for (const ArtType &t : artTypes())
        arts << QLatin1String(t.name);
    return QStringLiteral(
               "Usage: glyphmesh-cli COMMAND [OPTIONS]\n"
               "\n"
               "Commands:\n"
               "  render --art %1 [--picture FILE]\n"
               "         [--text FILE | --quick-text TEXT] [--project FILE] [--set KEY=VALUE]...\n"
               "         [--seed N] [--mask FILE] [--fast] [--verbose] [--out FILE] [--text-out FILE]\n"
               "         [--html-out FILE] [--emf FILE] [--pdf FILE [--pdf-pages NxM]] [--svg FILE]\n"
               "         [--strokes FILE]\n"
               "      Renders a picture as character art (text art draws the project's ASCIIText\n"
               "      and takes no picture). The picture format of --out follows its extension,\n"
               "      in any case (png, jpg/jpeg, bmp, tif/tiff). --emf, --pdf and --svg draw the\n"
               "      placed characters again as text: a metafile, a PDF cut into N pages across\n"
               "      and M down, an SVG. --text-out and --html-out take \"-\" for standard output;\n"
               "      a mosaic's --text-out is its text file. Every output is written at exactly\n"
               "      the name given, and only when the whole run succeeds; at least one output\n"
               "      is needed, and nothing else is written.\n"
               "  render --art drawlines --picture FILE --strokes FILE [--canvas WxH]\n"
               "         [--out FILE] [--text-out FILE] [--html-out FILE]\n"
               "      Turns drawn strokes into line characters on a grid over the picture.\n"
               "  render --art expander --strokes FILE --text FILE [--canvas WxH]\n"
               "         [--page A5|A4|A3|A2] --out FILE\n"
               "      Lays the text along the drawn strokes (canvas 1200x800 unless given);\n"
               "      with --page, --out is the printable page with a transparent background.\n"
               "      A stroke file is JSON: {\"strokes\": [{\"mode\": \"characters\", \"points\": [[x, y], ...]}]}.\n"
               "      Crazy characters cover the picture automatically, or with --strokes paint the\n"
               "      strokes of a JSON stroke file (see the README); --out is the drawing layer.\n"
               "%2"
               "  info --picture FILE --text FILE\n"
               "      Loads a picture and a text as the program does and describes them.\n"
               "  project --in FILE [--set KEY=VALUE]... --out FILE\n"
               "      Reads a project, applies the values and writes it as a new file.\n"
               "  factory-project FILE\n"
               "      Writes the factory project.\n"
               "  write-language DIR\n"
               "      Writes DIR/English.lan from the built-in English texts.\n"
               "  selftest --projects DIR --out DIR [--picture FILE] [--text FILE]\n"
               "      Renders every art type with every project of DIR (on the built-in picture\n"
               "      and text unless given) into DIR/PROJECT_ART.png (and .mp4 for movies) and\n"
               "      DIR/selftest.csv;"
               " exit 1 names the renders that failed.\n"
               "\n"
               "KEY is a project key (Val057) or a control name (FontSizeBar).\n"
               "Options: --help, --version\n"
               "Exit codes: 0 success, 1 failure, 2 usage error.\n")
        .arg(arts.join(QLatin1Char('|')), movieUsageText());
}

int runCommandLine(const QStringList &argv, Streams &io, const std::vector<Command> &extra)
{
    if (argv.size() < 2)
        return usageError(io, QStringLiteral("no command given"));
    const QString command = argv.at(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        io.out << usageText();
        io.out.flush();
        return Success;
    }
    if (command == QLatin1String("--version")) {
        io.out << "glyphmesh-cli " << GM_VERSION << "\n";
        io.out.flush();
        return Success;
    }
    static const Command commands[] = {
        {"render", cmdRender},
        {"info", cmdInfo},
        {"project", cmdProject},
        {"factory-project", cmdFactoryProject},
        {"write-language", cmdWriteLanguage},
    };
    for (const Command &c : commands)
        if (command == QLatin1String(c.name))
            return c.run(argv, io);
    for (const Command &c : extra)
        if (command == QLatin1String(c.name))
            return c.run(argv, io);
    return usageError(io, QStringLiteral("unknown command \"%1\"").arg(command));
}

} // namespace gm::cli
