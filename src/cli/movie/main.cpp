// glyphmesh-cli-movie: glyphmesh-cli with the commands that need the movie
// libraries ("movie" and "selftest"). glyphmesh-cli starts it for them.
#include "cli/Commands.h"
#include "cli/Startup.h"
#include "base/StopSignals.h"
#include "cli/movie/MovieCommand.h"

#include <QGuiApplication>
#include <QLoggingCategory>

#include <unistd.h>

int main(int argc, char **argv)
{
    // Ctrl-C and SIGTERM remove the files being written and end with 130 / 143.
    gm::installStopSignals("glyphmesh-cli");
    gm::cli::prepareEnvironment();
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    gm::cli::LibraryChatter chatter(gm::cli::argumentsAskVerbose(argc, argv));
    int code = 0;
    {
        QGuiApplication app(argc, argv);
        QGuiApplication::setApplicationName(QStringLiteral("glyphmesh"));
        QTextStream out(stdout);
        QTextStream err(chatter.programErr());
        gm::cli::Streams io{out, err, isatty(fileno(chatter.programErr())) != 0};
        code = gm::cli::runCommandLine(QCoreApplication::arguments(), io,
                                       {{"movie", gm::cli::cmdMovie}, {"selftest", gm::cli::cmdSelfTest}, {"play", gm::cli::cmdPlayMovie}});
        err.flush();
    }
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false\n*.critical=false"));
    return code;
}
