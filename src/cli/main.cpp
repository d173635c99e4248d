// glyphmesh-cli: the command-line front end over the core. "movie" and
// "selftest" are run by glyphmesh-cli-movie (see cli/Startup.h).
#include "cli/Commands.h"
#include "cli/Startup.h"
#include "base/StopSignals.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <memory>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc >= 2 && gm::cli::isMovieToolCommand(argv[1]))
        return gm::cli::execMovieTool(argc, argv);
    // Ctrl-C and SIGTERM remove the files being written and end with 130 / 143.
    gm::installStopSignals("glyphmesh-cli");
    gm::cli::prepareEnvironment();
    // The image readers report damaged files on the log as well (libpng,
    // libtiff, JPEG warnings); the tool reports them itself in one line, so
    // the log stays quiet unless QT_LOGGING_RULES asks for it.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false\n*.critical=false"));
    // Only a command that draws text starts the platform layer and its fonts.
    std::unique_ptr<QCoreApplication> app;
    if (argc >= 2 && gm::cli::commandDrawsText(argv[1]))
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("glyphmesh"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    gm::cli::Streams io{out, err, isatty(STDERR_FILENO) != 0};
    return gm::cli::runCommandLine(QCoreApplication::arguments(), io);
}
