// glyphmesh-cli: the command-line front end over the core.
#include "cli/Commands.h"

#include <QGuiApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    // Fonts need a GUI application object; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("glyphmesh"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    gm::cli::Streams io{out, err, isatty(STDERR_FILENO) != 0};
    return gm::cli::runCommandLine(QCoreApplication::arguments(), io);
}
