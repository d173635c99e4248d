// glyphmesh-cli: the command-line front end over the core. "movie" and
// "selftest" are run by glyphmesh-cli-movie (see cli/Startup.h).
#include "cli/CommandTable.h"
#include "cli/Commands.h"
#include "cli/Startup.h"
#include "base/StopSignals.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

int main(int argc, char **argv)
{
    // The version alone starts nothing else.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("glyphmesh-cli %s\n", GM_VERSION);
        return 0;
    }
    // A movie command's help is written here, without starting the movie tool.
    if (argc >= 2 && gm::cli::isMovieToolCommand(argv[1])) {
        QStringList args;
        for (int i = 0; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        const gm::cli::CommandEntry *entry = gm::cli::findCommand(args.at(1));
        if (!entry || !gm::cli::asksForHelp(args, 2, *entry))
            return gm::cli::execMovieTool(argc, argv);
    }
    // Ctrl-C and SIGTERM remove the files being written and end with 130 / 143.
    gm::installStopSignals("glyphmesh-cli");
    gm::cli::prepareEnvironment();
    // The image readers' own warnings (libpng, libtiff, JPEG) are taken off
    // standard error: the tool reports a damaged file itself in one line.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    gm::cli::LibraryChatter chatter(gm::cli::argumentsAskVerbose(argc, argv));
    int code = 0;
    {
        // Only a command that draws text starts the platform layer and its fonts.
        std::unique_ptr<QCoreApplication> app;
        if (gm::cli::commandDrawsText(argc, argv))
            app = std::make_unique<QGuiApplication>(argc, argv);
        else
            app = std::make_unique<QCoreApplication>(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("glyphmesh"));
        QTextStream out(stdout);
        QTextStream err(chatter.programErr());
        gm::cli::Streams io{out, err, isatty(fileno(chatter.programErr())) != 0};
        code = gm::cli::runCommandLine(QCoreApplication::arguments(), io);
        err.flush();
    }
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false\n*.critical=false"));
    return code;
}
