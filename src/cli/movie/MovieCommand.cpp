/*
 * Turns a movie into text art frame by frame and encodes the result as a new movie, driven by one
 * command line. Arguments are gathered into an output request and the art settings, then the movie
 * is probed and its streams, frame size and duration complete the request. The request yields the
 * encoder's options and the settings go into the frame renderer. Both meet in one encode job,
 * whose callbacks report progress, print log lines and say when to stop.
 */
#include "cli/movie/MovieCommand.h"

#include "base/StopSignals.h"
#include "base/ThreadBudget.h"
#include "cli/CliArgs.h"
#include "cli/CommandArgs.h"
#include "cli/CommandTable.h"
#include "cli/SetValue.h"
#include "core/ProjectFile.h"
#include "core/SourceText.h"
#include "movie/MovieArt.h"
#include "movie/MovieEncoder.h"
#include "movie/MovieOptions.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace gm::cli {

namespace {

// Seconds as typed ("2.5") in microseconds; false when not a time.
bool secondsArg(const QString &text, qint64 *us)
{
    bool ok = false;
    const double s = text.toDouble(&ok);
    // Written as !(s >= 0) so that NaN, which fails every comparison, is refused along with
    // negative times. The upper bound of 1e9 seconds gives 1e15 microseconds, well inside qint64,
    // so the rounding below cannot overflow.
    if (!ok || !(s >= 0) || s > 1e9)
        return false;
    *us = std::llround(s * 1e6);
    return true;
}

} // namespace

int cmdMovie(const QStringList &argv, Streams &io)
{
    int parsed = Success;
    const auto args = parseCommandArgs(argv, "movie", io, &parsed);
    // Without arguments to work on, the parser's own code in parsed becomes the exit code.
    if (!args)
        return parsed;
    QString error;
    if (!args->has("in"))
        return usageError(io, QStringLiteral("movie needs --in FILE"));
    const QString art = args->value("art");
    if (art != QLatin1String("mosaic") && art != QLatin1String("ascii"))
        return usageError(io, QStringLiteral("movie needs --art mosaic|ascii"));
    const bool mosaic = art == QLatin1String("mosaic");
    if (args->has("text") && args->has("quick-text"))
        return usageError(io, QStringLiteral("give either --text or --quick-text, not both"));
    // Only a mosaic is written with a source text, so ASCII art goes on without one.
    if (mosaic && !args->has("text") && !args->has("quick-text"))
        return usageError(io, QStringLiteral("--art mosaic needs --text FILE or --quick-text TEXT"));

    movie::OutputRequest request;
    request.sourcePath = args->value("in");
    if (args->has("format")) {
        bool ok = false;
        request.formatIndex = args->value("format").toInt(&ok);
        if (!ok || request.formatIndex < 0 || request.formatIndex >= int(movie::outputFormats().size()))
            return usageError(io, QStringLiteral("--format takes a number from 0 to %1")
                                     .arg(movie::outputFormats().size() - 1));
    } else if (args->has("out")) {
        // Without a number the extension of --out names the format.
        const int byExtension = movie::formatForExtension(QFileInfo(args->value("out")).suffix());
        // An unknown extension leaves the request's default format in place; the extension check
        // on --out further down then refuses the name.
        if (byExtension >= 0)
            request.formatIndex = byExtension;
    }
    if (args->has("size")) {
        const QString s = args->value("size");
        bool ok = false;
        const int index = s.toInt(&ok);
        // At most five digits a side keeps toInt() from overflowing, so 99999x99999 is turned down
        // by the range test and not by a failed conversion.
        static const QRegularExpression wxh(QStringLiteral("^([0-9]{1,5})x([0-9]{1,5})$"));
        const auto m = wxh.match(s);
        // A bare number is an index into the size list and never a width: "1280" is no valid index
        // unless the list is that long, and without an x it is refused.
        if (ok && index >= 0 && index < movie::outputSizeCaptions().size()) {
            request.sizeIndex = index;
        } else if (m.hasMatch() && m.captured(1).toInt() >= 2 && m.captured(2).toInt() >= 2
                   && m.captured(1).toInt() <= 16384 && m.captured(2).toInt() <= 16384) {
            request.customSize = QSize(m.captured(1).toInt(), m.captured(2).toInt());
        } else {
            return usageError(io, QStringLiteral("--size takes an index from 0 to %1 or WxH (2 to 16384 each)")
                                 .arg(movie::outputSizeCaptions().size() - 1));
        }
    }
    if (args->has("bitrate")) {
        bool ok = false;
        const int k = args->value("bitrate").toInt(&ok);
        if (!ok || k < 1 || k > 1000000)
            return usageError(io, QStringLiteral("--bitrate takes kb/s from 1 to 1000000"));
        // Written back from the parsed number, so "0800" reaches the encoder's options as "800".
        request.bitrateText = QString::number(k);
    }
    // An end of -1 means that none was given; secondsArg() accepts no negative time, so a typed
    // value cannot be mistaken for it.
    qint64 start = 0, end = -1;
    if (args->has("start") && !secondsArg(args->value("start"), &start))
        return usageError(io, QStringLiteral("--start takes seconds"));
    if (args->has("end") && !secondsArg(args->value("end"), &end))
        return usageError(io, QStringLiteral("--end takes seconds"));
    if (const int code = readThreads(*args, io))
        return code;
    // The limit of 64 applies to a typed number only; the default is taken as it comes.
    int workers = movie::processorCount();
    if (args->has("workers")) {
        bool ok = false;
        workers = args->value("workers").toInt(&ok);
        if (!ok || workers < 1 || workers > 64)
            return usageError(io, QStringLiteral("--workers takes a number from 1 to 64"));
    }

    movie::MovieArtSettings settings;
    settings.type = mosaic ? movie::MovieArtType::Mosaic : movie::MovieArtType::Ascii;
    settings.highQuality = !args->has("fast");
    if (args->has("project")) {
        // The same lookup and check as render's.
        if (!readNamedProject(args->value("project"), &settings.params, &error))
            return reportFailure(io, error);
    }
    // Applied after the project has been read, so that a single setting overrides the project's
    // value. In the other order the project would overwrite it.
    for (const QString &s : args->values("set"))
        if (!applySetting(&settings.params, s, &error))
            return usageError(io, error);
    if (const int code = readSeed(*args, io, &settings.seed))
        return code;
    if (mosaic) {
        if (args->has("quick-text")) {
            settings.params.setFlag(P::CBQuick, true);
            // When no text comes back, settings.text stays empty and the test below reports it, as
            // it does for an empty file.
            if (const auto quick = quickSourceText(args->value("quick-text")))
                settings.text = quick->lines;
        } else {
            const auto text = loadSourceText(args->value("text"), &error);
            if (!text)
                return reportFailure(io, error);
            settings.text = text->lines;
        }
        if (settings.text.isEmpty())
            return reportFailure(io, QStringLiteral("the source text is empty: there is nothing to write with"));
    }

    const auto info = movie::probeMovie(request.sourcePath, &error);
    if (!info)
        return reportFailure(io, error);
    // A file can be probed successfully and still hold sound alone; a negative index marks that.
    if (info->videoStream < 0)
        return reportFailure(io, QStringLiteral("%1 holds no video stream; there are no frames to render")
                                     .arg(request.sourcePath));
    request.videoStream = info->videoStream;
    request.audioStream = info->audioStream;
    request.movieFrameSize = info->frameSize;
    request.sourcePlays = info->plays;
    request.processors = movie::encoderThreads(); // the encoder's share of the thread budget
    if (args->has("start") || args->has("end")) {
        // Tested apart from the section check below, which would otherwise blame an --end that was
        // never typed. A movie of unknown duration (0 or less) skips this test.
        if (end < 0 && info->duration > 0 && start >= info->duration)
            return usageError(io, QStringLiteral("--start %1 is not before the end of the movie (%2 s)")
                                 .arg(args->value("start"))
                                 .arg(QString::number(info->duration / 1e6, 'f', 2)));
        // A missing end becomes the movie's duration, or a time beyond any real movie when that is
        // unknown. Half the maximum leaves room for adding to it without overflow. For example,
        // --start 2.5 on a 10 s movie gives the section 2500000 to 10000000.
        if (end < 0)
            end = info->duration > 0 ? info->duration : std::numeric_limits<qint64>::max() / 2;
        if (!movie::bracketsMakeSection(start, end))
            return usageError(io, QStringLiteral("--end must come after --start"));
        request.cutClip = true;
        request.startTime = start;
        request.endTime = end;
    }

    // Everything in the request must be set by now: the options are derived from it once, and
    // later changes to it would not reach them.
    movie::OutputOptions options = movie::outputOptions(request);
    if (args->has("out")) {
        options.fileName = args->value("out");
        // The name must agree with the chosen format whatever its case, so .MP4 passes for mp4,
        // while a name without an extension is refused.
        if (QFileInfo(options.fileName).suffix().compare(options.extension, Qt::CaseInsensitive) != 0)
            return usageError(io, QStringLiteral("--out must end in .%1 for format %2")
                                 .arg(options.extension)
                                 .arg(request.formatIndex));
    }
    // The leading space separates the option from the text before it. It is added before the
    // verbose output, so that the printed options are those used.
    if (args->has("mute"))
        options.text += QStringLiteral(" -an");
    const QString inputOptions = movie::inputOptionText(info->forcedFormat);
    const bool verbose = args->has("verbose");
    if (verbose) {
        io.err << "IO: " << inputOptions << "\n"
               << "OO: " << options.text << "\n";
        io.err.flush();
    }

    // The settings are moved away here and must not be read afterwards. The renderer stays alive
    // until the function returns, past the encoding that calls its function.
    movie::MovieFrameRenderer renderer(std::move(settings));
    movie::EncodeJob job;
    job.inputPath = request.sourcePath;
    job.inputOptions = inputOptions;
    job.outputPath = options.fileName;
    job.outputOptions = options.text;
    job.render = renderer.function();
    job.workers = workers;
    QElapsedTimer timer;
    timer.start();
    // Far enough in the past for the first progress call to pass the time limit at once.
    qint64 lastReport = -1000000;
    bool lineOpen = false; // a progress line without its end on the terminal
    auto showProgress = [&](qint64 done, qint64 total) {
        const double seconds = timer.elapsed() / 1000.0;
        const double fps = seconds > 0 ? done / seconds : 0;
        QString line = QStringLiteral("Frame %1").arg(done);
        // The total may be too low: 103 frames done of 100 shows as 103/103.
        if (total > 0)
            line += QStringLiteral("/%1").arg(std::max(total, done));
        line += QStringLiteral("  %1 frames/s").arg(fps, 0, 'f', 1);
        if (total > 0 && fps > 0) {
            // With 250 of 1000 frames done at 10 frames/s, 750 / 10 = 75 seconds remain, shown as
            // 1:15. The clamp keeps a low total from giving a negative time.
            const qint64 left = std::llround(std::max<qint64>(0, total - done) / fps);
            line += QStringLiteral("  %1:%2 left").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0'));
        }
        // On a terminal the line is rewritten in place, and the erase sequence clears what a
        // longer line before it left behind. Elsewhere each report gets its own line, without
        // control characters.
        if (io.errIsTerminal) {
            io.err << "\r" << line << "\x1b[K";
            lineOpen = true;
        } else {
            io.err << line << "\n";
        }
        io.err.flush();
    };
    auto endLine = [&] {
        if (lineOpen)
            io.err << "\n";
        lineOpen = false;
    };
    const bool quiet = args->has("quiet");
    job.progress = [&](const movie::EncodeProgress &p) {
        // Limits reports to one per 300 ms on a terminal and one per 2 s in a file or pipe, where
        // each one adds a line.
        if (quiet || timer.elapsed() - lastReport < (io.errIsTerminal ? 300 : 2000))
            return;
        lastReport = timer.elapsed();
        showProgress(p.frame, p.totalFrames);
    };
    job.log = [&](const QString &line) {
        // Closes an open progress line first, or the message would be appended to it.
        endLine();
        io.err << line << "\n";
        io.err.flush();
    };
    // Ctrl-C or SIGTERM stop the encoding at its next frame; the movie so
    // far is removed and the tool ends with 130 / 143.
    job.stopWhen = [] { return stopRequested(); };
    job.discardOnStop = true;
    movie::MovieEncoder encoder;
    CooperativeStop stopPoint;
    const movie::EncodeOutcome outcome = encoder.run(job);
    // Tested before the outcome, so that a requested stop is reported neither as a failed encoding
    // nor as a finished movie.
    if (stopRequested()) {
        endLine();
        io.err.flush();
        exitOnStop();
    }
    // The limit on reports may have swallowed the last one, so the final count is shown here
    // regardless of the time passed.
    if (outcome.ok() && outcome.finished && !quiet)
        showProgress(outcome.frames, outcome.frames);
    endLine();
    io.err.flush();
    if (!outcome.ok())
        return reportFailure(io, outcome.error);
    const double seconds = timer.elapsed() / 1000.0;
    // The summary goes to standard output even with --quiet, apart from the progress and log lines
    // on standard error.
    io.out << "movie: " << options.fileName << ", " << outcome.frameSize.width() << "x" << outcome.frameSize.height()
           << ", " << outcome.frames << " frames, " << QString::number(seconds, 'f', 2) << " s, "
           << QString::number(seconds > 0 ? outcome.frames / seconds : 0, 'f', 1) << " frames/s\n";
    if (outcome.droppedFrames > 0)
        io.out << outcome.droppedFrames << " frames could not be rendered and are shown as they were\n";
    io.out.flush();
    return Success;
}

} // namespace gm::cli
