// The command-line tool end to end beside the terminal-art tools: ASCII art
// of a 2560 x 1600 JPEG photograph at 160 columns with text and HTML out,
// against `jp2a --width=160 --colors --html` and `chafa --size=160x` on the
// same file, and the same art with --ansi on standard output beside
// `jp2a --colors` and `chafa --format symbols` at the same columns and rows,
// and the start-up alone (--version). Every program runs as its own process; the wall time (median of
// --repeat runs) and the peak resident memory of each are printed with the
// ratios. The tools come from scripts/install-bench-deps (make bench).
//
//   glyphmesh-bench-cli_e2e [--repeat 7] [--columns 160] [--picture FILE]
#include "BenchUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The outcome of one process. The exit code starts at -1 and stays there if fork or wait4 fails,
// so measure treats that like any other failure.
struct Run {
    double seconds = 0;
    double peakMB = 0;
    int exitCode = -1;
};

// Runs argv with standard output to `out` (and standard error to /dev/null)
// and measures it from fork to exit.
Run runOnce(const QStringList &argv, const QString &out)
{
    // Owns the bytes that args points into, so it has to live until execvp has been called.
    std::vector<QByteArray> storage;
    for (const QString &a : argv)
        storage.push_back(a.toLocal8Bit());
    std::vector<char *> args;
    for (QByteArray &a : storage)
        args.push_back(a.data());
    // execvp finds the end of the argument list by this null pointer.
    args.push_back(nullptr);
    // Converted before the fork, like the arguments, so that the child allocates nothing here
    // between fork and exec. Another thread could have held the allocator's lock at the moment of
    // the fork.
    const QByteArray outPath = out.toLocal8Bit();

    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        // O_TRUNC empties the file on each run, so afterwards it holds the output of the last run
        // alone. The row and column counts in main rely on that.
        const int fd = ::open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = ::open("/dev/null", O_WRONLY);
        if (fd >= 0)
            dup2(fd, 1);
        if (null >= 0)
            dup2(null, 2);
        // Searches the PATH for a bare name such as jp2a and takes a name with a slash as a path.
        // It returns only if the program could not be started.
        execvp(args[0], args.data());
        // 127 is the shell's code for a command that was not found. _exit, unlike exit, does not
        // flush the stdio buffers copied from the parent, which would print their text twice.
        _exit(127);
    }
    Run r;
    int status = 0;
    struct rusage usage {};
    // wait4 reports the usage of just this child. getrusage for all children would give the
    // largest peak of any program run so far.
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        r.seconds = timer.nsecsElapsed() / 1e9;
        // Linux gives ru_maxrss in kilobytes: 51,200 becomes 50.0 MB.
        r.peakMB = usage.ru_maxrss / 1024.0;
        // A process ended by a signal gets 128 plus the signal number, as in a shell: signal 9
        // gives 137. So 0 always means a normal, successful exit.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return r;
}

// The figures count only when ok is true, and measure sets that only after every repeat has
// succeeded.
struct Summary {
    QString name;
    double medianS = 0;
    double minS = 0;
    double peakMB = 0;
    bool ok = false;
};

// Runs the command once unmeasured, then `repeat` times on the clock. The first non-zero exit
// prints the command and returns a summary with ok still false. `repeat` must be at least 1, or
// there is no time to take the median of.
Summary measure(const QString &name, const QStringList &argv, const QString &out, int repeat)
{
    Summary s;
    s.name = name;
    runOnce(argv, out); // warm the file cache and the dynamic loader
    std::vector<double> times;
    for (int i = 0; i < repeat; ++i) {
        const Run r = runOnce(argv, out);
        if (r.exitCode != 0) {
            std::printf("%s failed (exit %d): %s\n", qPrintable(name), r.exitCode, qPrintable(argv.join(' ')));
            return s;
        }
        times.push_back(r.seconds);
        // The peak is the highest of the measured runs, not their median; the warm-up run does not
        // count.
        s.peakMB = std::max(s.peakMB, r.peakMB);
    }
    std::sort(times.begin(), times.end());
    // With the default 7 repeats this is index 3, the true middle; an even count takes the upper
    // middle one.
    s.medianS = times[times.size() / 2];
    s.minS = times.front();
    s.ok = true;
    return s;
}

// Counts bytes, after white space and the line end are trimmed from both ends. A file that cannot
// be opened gives 0.
int firstLineLength(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return int(f.readLine().trimmed().size());
}

// The table of one comparison and our ratios to the targets.
void printComparison(const std::vector<Summary> &rows, const Summary &gm, const Summary &jp2a, const Summary &chafa)
{
    std::printf("%-22s %10s %10s %10s\n", "tool", "median s", "best s", "peak MB");
    for (const Summary &s : rows)
        if (s.ok)
            std::printf("%-22s %10.3f %10.3f %10.1f\n", qPrintable(s.name), s.medianS, s.minS, s.peakMB);
    // The two ratios run in opposite directions. Here a small figure is good: 0.30 s against 0.20
    // s for jp2a gives 1.50, just on the target.
    if (gm.ok && jp2a.ok)
        std::printf("glyphmesh / jp2a  = %.2f x (target at most 1.5)\n", gm.medianS / jp2a.medianS);
    // Here our time is the divisor, so a large figure is good: chafa at 0.60 s against our 0.30 s
    // gives 2.00.
    if (gm.ok && chafa.ok)
        std::printf("chafa / glyphmesh = %.2f x (target at least 2)\n", chafa.medianS / gm.medianS);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // At least one repeat, because measure indexes into its list of times.
    const int repeat = std::max(1, gmbench::argValue(args, "--repeat", 7));
    const int columns = gmbench::argValue(args, "--columns", 160);
    QTemporaryDir tmp;
    // The command-line tool is expected in the same directory as this benchmark.
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/glyphmesh-cli");

    QString picture;
    const int pi = args.indexOf(QStringLiteral("--picture"));
    // If --picture comes last without a file name, the generated photograph is used.
    if (pi >= 0 && pi + 1 < args.size()) {
        picture = args[pi + 1];
    } else {
        picture = tmp.filePath(QStringLiteral("photo.jpg"));
        gmbench::photograph(2560, 1600).save(picture, "JPEG", 90);
    }
    const QSize size = QImage(picture).size();
    std::printf("picture %s: %d x %d, %lld bytes; %d columns; median of %d runs\n", qPrintable(QFileInfo(picture).fileName()),
                size.width(), size.height(), QFileInfo(picture).size(), columns, repeat);

    // Set before the first measure call, since each child inherits the environment as it is at its
    // fork. The directory goes away with tmp.
    qputenv("GLYPHMESH_HOME", tmp.filePath(QStringLiteral("home")).toLocal8Bit());
    const QString text = tmp.filePath(QStringLiteral("a.txt"));
    const QString html = tmp.filePath(QStringLiteral("a.htm"));
    const QString cols = QString::number(columns);
    const QStringList ours = {cli, QStringLiteral("render"), QStringLiteral("--art"), QStringLiteral("ascii"),
                              QStringLiteral("--picture"), picture, QStringLiteral("--columns"), cols,
                              QStringLiteral("--seed"), QStringLiteral("1"), QStringLiteral("--text-out"), text,
                              QStringLiteral("--html-out"), html};
    const Summary gm = measure(QStringLiteral("glyphmesh-cli"), ours, tmp.filePath(QStringLiteral("gm.out")), repeat);
    // Reads the text file left by the last run, to show whether the requested column count was
    // met.
    std::printf("glyphmesh-cli: --columns %d gives %d columns\n", columns, firstLineLength(text));
    std::vector<Summary> rows{gm};
    // These start with ok false, so a tool that is not installed leaves its ratio out of the
    // comparison. An installed one is assigned and added to the rows in one expression.
    Summary jp2a, chafa;
    if (!QStandardPaths::findExecutable(QStringLiteral("jp2a")).isEmpty())
        rows.push_back(jp2a = measure(QStringLiteral("jp2a"),
                                      {QStringLiteral("jp2a"), QStringLiteral("--width=%1").arg(columns),
                                       QStringLiteral("--colors"), QStringLiteral("--html"), picture},
                                      tmp.filePath(QStringLiteral("jp2a.htm")), repeat));
    else
        std::printf("jp2a is not installed (scripts/install-bench-deps)\n");
    if (!QStandardPaths::findExecutable(QStringLiteral("chafa")).isEmpty())
        rows.push_back(chafa = measure(QStringLiteral("chafa"),
                                       {QStringLiteral("chafa"), QStringLiteral("--size=%1x").arg(columns),
                                        QStringLiteral("--animate=off"), picture},
                                       tmp.filePath(QStringLiteral("chafa.out")), repeat));
    else
        std::printf("chafa is not installed (scripts/install-bench-deps)\n");

    std::printf("\n");
    printComparison(rows, gm, jp2a, chafa);
    // Four bytes a pixel: 2560 x 1600 gives 15.625 MB decoded, so the limit printed below is 2 x
    // 15.625 + 50 = 81.25 MB.
    const double decodedMB = double(size.width()) * size.height() * 4 / (1024.0 * 1024.0);
    if (gm.ok)
        std::printf("glyphmesh peak %.1f MB; limit 2 x decoded picture (%.1f MB) + 50 = %.1f MB\n", gm.peakMB,
                    decodedMB, 2 * decodedMB + 50);

    // The terminal: colour escapes on standard output at the same columns and
    // rows, beside jp2a --colors and chafa --format symbols.
    const QString ansiOut = tmp.filePath(QStringLiteral("gm-ansi.out"));
    // The text goes to standard output here, which runOnce directs into ansiOut.
    const QStringList oursAnsi = {cli, QStringLiteral("render"), QStringLiteral("--art"), QStringLiteral("ascii"),
                                  QStringLiteral("--picture"), picture, QStringLiteral("--columns"), cols,
                                  QStringLiteral("--ansi=truecolor"), QStringLiteral("--seed"), QStringLiteral("1"),
                                  QStringLiteral("--text-out"), QStringLiteral("-")};
    const Summary gmAnsi = measure(QStringLiteral("glyphmesh-cli --ansi"), oursAnsi, ansiOut, repeat);
    // Our own output sets the row count, one for each newline, and both tools below are asked for
    // that many. So our run has to come first.
    int lines = 0;
    {
        QFile f(ansiOut);
        if (f.open(QIODevice::ReadOnly))
            lines = int(f.readAll().count('\n'));
    }
    std::printf("\nterminal, %d x %d characters, ANSI colour to standard output\n", columns, lines);
    std::vector<Summary> terminal{gmAnsi};
    Summary jp2aAnsi, chafaAnsi;
    if (!QStandardPaths::findExecutable(QStringLiteral("jp2a")).isEmpty())
        terminal.push_back(jp2aAnsi = measure(QStringLiteral("jp2a --colors"),
                                              {QStringLiteral("jp2a"), QStringLiteral("--width=%1").arg(columns),
                                               QStringLiteral("--height=%1").arg(lines), QStringLiteral("--colors"),
                                               picture},
                                              tmp.filePath(QStringLiteral("jp2a.out")), repeat));
    if (!QStandardPaths::findExecutable(QStringLiteral("chafa")).isEmpty())
        terminal.push_back(chafaAnsi = measure(QStringLiteral("chafa symbols"),
                                               {QStringLiteral("chafa"), QStringLiteral("--format=symbols"),
                                                QStringLiteral("--size=%1x%2").arg(columns).arg(lines),
                                                QStringLiteral("--animate=off"), picture},
                                               tmp.filePath(QStringLiteral("chafa-ansi.out")), repeat));
    printComparison(terminal, gmAnsi, jp2aAnsi, chafaAnsi);

    // Start-up alone: the version, which loads no picture and no font.
    const Summary version = measure(QStringLiteral("glyphmesh-cli --version"), {cli, QStringLiteral("--version")},
                                    tmp.filePath(QStringLiteral("version.out")), repeat);
    if (version.ok)
        std::printf("\nglyphmesh-cli --version: median %.1f ms, best %.1f ms (target at most 15 ms)\n",
                    version.medianS * 1000, version.minS * 1000);
    // Only the first comparison of our own tool decides the exit code. A missed target or an
    // absent tool still ends with 0.
    return gm.ok ? 0 : 1;
}
