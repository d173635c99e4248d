#pragma once
// Shared parts of the libFuzzer targets: a Qt application object for the
// image plugins, a scratch file in memory for the readers that take a path,
// and a check that stops the run with a message when a reader breaks its word.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace gmfuzz {

inline void startQt()
{
    static int argc = 1;
    static char name[] = "glyphmesh-fuzz";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    // Keep the image plugins' warnings about damaged files off the fuzzer's output.
    qputenv("QT_LOGGING_RULES", "*=false");
}

// A file of this process in /dev/shm (the temporary folder when there is none)
// whose name ends in `suffix`, rewritten for every input.
inline QString scratchPath(const QString &suffix)
{
    const QString dir = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return QStringLiteral("%1/glyphmesh-fuzz-%2%3").arg(dir).arg(getpid()).arg(suffix);
}

inline bool writeScratch(const QString &path, const uint8_t *data, size_t size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size);
}

[[noreturn]] inline void broken(const char *what, const char *file, int line)
{
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}

} // namespace gmfuzz

// A promise of the reader that must hold for every input.
#define FUZZ_CHECK(cond) ((cond) ? (void)0 : gmfuzz::broken(#cond, __FILE__, __LINE__))
