// glyphmesh-cli: the command-line front end over the core.
#include "cli/Commands.h"

#include <QDir>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <cerrno>
#include <sys/stat.h>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    // Fonts need a GUI application object; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // Without a session the platform layer wants a private runtime folder.
        const QByteArray dir = QDir::tempPath().toUtf8() + "/glyphmesh-runtime-" + QByteArray::number(getuid());
        if (::mkdir(dir.constData(), 0700) == 0 || errno == EEXIST)
            qputenv("XDG_RUNTIME_DIR", dir);
    }
    // The image readers report damaged files on the log as well (libpng,
    // libtiff, JPEG warnings); the tool reports them itself in one line, so
    // the log stays quiet unless QT_LOGGING_RULES asks for it.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false\n*.critical=false"));
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("glyphmesh"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    gm::cli::Streams io{out, err, isatty(STDERR_FILENO) != 0};
    return gm::cli::runCommandLine(QCoreApplication::arguments(), io);
}
