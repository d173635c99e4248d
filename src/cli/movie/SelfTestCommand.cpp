// "glyphmesh-cli selftest": every art type over a folder of projects.
#include "cli/CliArgs.h"
#include "cli/CommandArgs.h"
#include "cli/CommandTable.h"
#include "cli/movie/MovieCommand.h"
#include "selftest/SelfTest.h"

#include <QFileInfo>

namespace gm::cli {

int cmdSelfTest(const QStringList &argv, Streams &io)
{
    int parsed = Success;
    const auto args = parseCommandArgs(argv, "selftest", io, &parsed);
    if (!args)
        return parsed;
    if (!args->has("projects") || !args->has("out"))
        return usageError(io, QStringLiteral("selftest needs --projects DIR and --out DIR"));

    selftest::SelfTestOptions options;
    options.projectsFolder = args->value("projects");
    options.outFolder = args->value("out");
    options.picturePath = args->value("picture");
    options.textPath = args->value("text");
    // A folder that does not exist yet passes; only a path already taken by something other than a
    // folder is refused here.
    if (QFileInfo(options.outFolder).exists() && !QFileInfo(options.outFolder).isDir())
        return reportFailure(io, QStringLiteral("--out must name a folder: %1 is a file").arg(options.outFolder));
    // Called with the row of a render, and flushed at once so that a long run shows its results as
    // they come. It holds io by reference, which outlives the run.
    options.afterRender = [&io](const selftest::SelfTestRow &row) {
        io.out << row.project << " " << row.art << ": ";
        if (row.ok)
            io.out << row.size.width() << "x" << row.size.height() << ", " << row.characters << " characters, "
                   << row.milliseconds << " ms\n";
        else
            io.out << "FAILED: " << row.result << "\n";
        io.out.flush();
    };

    const selftest::SelfTestReport report = selftest::runSelfTest(options);
    // A run that never started has only its error to report. One that did start may still carry an
    // error besides its rows, so that case is handled after the summary.
    if (!report.started)
        return reportFailure(io, report.error);
    io.out << report.rows.size() << " renders, " << report.failures() << " failed; log: " << report.logPath << "\n";
    io.out.flush();
    int code = Success;
    if (!report.error.isEmpty())
        code = reportFailure(io, report.error);
    // Failed rows are repeated together on standard error, where they are not lost among the
    // successes. A single one is enough to make the exit code Failure, even when the report itself
    // has no error.
    for (const selftest::SelfTestRow &row : report.rows)
        if (!row.ok) {
            io.err << "glyphmesh-cli: self test: " << row.project << " " << row.art << " failed: " << row.result
                   << "\n";
            code = Failure;
        }
    io.err.flush();
    return code;
}

} // namespace gm::cli
