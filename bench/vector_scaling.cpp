// Timing tool for the drawing exports on 1, 2, 4, 8 and all processors.
//
// The job: a poster of about three million characters (a 5120 x 3200
// photograph at size multiplier 1.8, font size 5, line distance 6: 9216 x
// 5760, each character in its own colour), rendered once, then written as
// PDF, SVG and metafile with the process pinned to N processors of its CPU
// mask, the idlest at the time of each run (the thread budget follows the
// mask). Each write runs in a
// child process of its own, so its peak memory can be told apart; it is
// given as the growth over the rendered result. Prints the median wall time
// of each, the speed-up over 1 processor and over the step before, and checks
// that every processor count wrote the same bytes.
//
//   glyphmesh-bench-vector_scaling [--runs N] [--cores 1,2,4,8] [--keep DIR]

#include "BenchUtil.h"

#include "base/ThreadBudget.h"
#include "core/ProjectParameters.h"
#include "core/Random.h"
#include "output/Exporter.h"
#include "render/TextMosaic.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace gm;

namespace {

using Clock = std::chrono::steady_clock;

// A memory figure of this process from /proc/self/status ("VmRSS:", "VmHWM:"), in MB.
double statusMb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

struct Write {
    double ms = -1;     // wall time; negative when it failed
    double growthMb = 0; // the child's peak over what it held at its start
};

// Writes in a child pinned to `set`; the wall time comes back through a pipe.
Write writeInChild(const Exporter &e, const ExportSource &source, const QString &path, const cpu_set_t &set)
{
    Write w;
    int fds[2];
    if (pipe(fds) != 0)
        return w;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        sched_setaffinity(0, sizeof set, &set);
        setThreadBudget(0); // the mask
        // The peak is counted from here: the pages held before the write.
        if (QFile refs(QStringLiteral("/proc/self/clear_refs")); refs.open(QIODevice::WriteOnly))
            refs.write("5");
        const double startMb = statusMb("VmRSS:");
        const auto t0 = Clock::now();
        QString error;
        const bool ok = e.write(source, path, &error);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const double out[2] = {ok ? ms : -1, statusMb("VmHWM:") - startMb};
        if (!ok)
            std::fprintf(stderr, "write failed: %s\n", qPrintable(error));
        (void)!write(fds[1], out, sizeof out);
        _exit(0);
    }
    close(fds[1]);
    double in[2] = {-1, 0};
    if (read(fds[0], in, sizeof in) != sizeof in)
        in[0] = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    w.ms = in[0];
    w.growthMb = in[1];
    return w;
}

// The processors of `cpus` from the idlest to the busiest over a short
// look (/proc/stat), so that a run pinned to N of them is not put where
// other work happens to be pinned (processor 0, often).
std::vector<int> idlestFirst(const std::vector<int> &cpus)
{
    auto idleTimes = [] {
        std::map<int, std::pair<long long, long long>> out; // cpu: idle, total
        QFile stat(QStringLiteral("/proc/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : stat.readAll().split('\n')) {
            if (!line.startsWith("cpu") || line.size() < 4 || line[3] == ' ')
                continue;
            const QList<QByteArray> f = line.simplified().split(' ');
            long long total = 0;
            for (qsizetype k = 1; k < f.size(); ++k)
                total += f[k].toLongLong();
            out[f[0].mid(3).toInt()] = {f.size() > 5 ? f[4].toLongLong() + f[5].toLongLong() : 0, total};
        }
        return out;
    };
    const auto before = idleTimes();
    usleep(300 * 1000);
    const auto after = idleTimes();
    std::vector<std::pair<double, int>> order;
    for (int c : cpus) {
        double idle = 0;
        if (before.count(c) && after.count(c)) {
            const long long total = after.at(c).second - before.at(c).second;
            idle = total > 0 ? double(after.at(c).first - before.at(c).first) / total : 0;
        }
        order.push_back({-idle, c});
    }
    std::stable_sort(order.begin(), order.end());
    std::vector<int> out;
    for (const auto &o : order)
        out.push_back(o.second);
    return out;
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray all = f.readAll();
    // A PDF carries the clock's date: mask it.
    if (path.endsWith(QLatin1String(".pdf"))) {
        for (qsizetype at = 0; (at = all.indexOf("(D:", at)) >= 0; at += 3)
            for (qsizetype k = at + 3; k < all.size() && all[k] != ')'; ++k)
                all[k] = '0';
    }
    return QCryptographicHash::hash(all, QCryptographicHash::Sha256);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int runs = std::max(1, gmbench::argValue(args, "--runs", 3));
    QTemporaryDir temp;
    const int keepAt = int(args.indexOf(QStringLiteral("--keep")));
    const QString dir = keepAt >= 0 && keepAt + 1 < args.size() ? args.at(keepAt + 1) : temp.path();
    QDir().mkpath(dir);

    cpu_set_t mask;
    CPU_ZERO(&mask);
    sched_getaffinity(0, sizeof mask, &mask);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &mask))
            cpus.push_back(c);
    std::vector<int> counts;
    const int coresArg = int(args.indexOf(QStringLiteral("--cores")));
    if (coresArg >= 0 && coresArg + 1 < args.size()) {
        for (const QString &s : args[coresArg + 1].split(QLatin1Char(',')))
            if (const int n = s.toInt(); n >= 1 && n <= int(cpus.size()))
                counts.push_back(n);
    } else {
        for (int n : {1, 2, 4, 8})
            if (n < int(cpus.size()))
                counts.push_back(n);
        counts.push_back(int(cpus.size()));
    }

    ProjectParameters p;
    p.setValue(P::SizeBar, 18);
    p.setValue(P::FontSizeBar, 5);
    p.setValue(P::LineDistBar, 6);
    p.font.name = QStringLiteral("Arial");
    p.selectEngine(EngineType::Normal);
    const QStringList text = {QStringLiteral(
        "Every picture tells a story, and every story can be told again in letters: row after row of "
        "running text, each character taking the colour of the patch it covers.")};
    Random random(7);
    MosaicInput input{gmbench::photograph(5120, 3200), text, p};
    const MosaicResult mosaic = renderMosaic(input, random, {});
    if (!mosaic.ok()) {
        std::fprintf(stderr, "render failed: %s\n", qPrintable(mosaic.error));
        return 1;
    }
    ExportSource source;
    source.placed = &mosaic.placed;
    source.drawing = drawingSettingsFrom(p, ArtMosaic, mosaic.image.size());
    source.drawing.transparent = true;
    const double baseMb = statusMb("VmRSS:");
    std::printf("poster %dx%d, %d placed characters; %d processors in the mask; %d run(s) each; "
                "result held: %.0f MB\n",
                mosaic.image.width(), mosaic.image.height(), mosaic.placed.count(), int(cpus.size()), runs, baseMb);

    bool allSame = true;
    for (const char *format : {"pdf", "svg", "emf"}) {
        const Exporter *e = ExporterRegistry::instance().find(QString::fromLatin1(format));
        std::printf("\n%s\n%5s | %9s %7s %7s | %10s | %s\n", format, "cores", "wall ms", "x 1", "x prev", "peak +MB",
                    "size");
        double first = 0, prev = 0;
        QByteArray hash1;
        for (int n : counts) {
            const QString path = dir + QStringLiteral("/poster-%1.").arg(n) + e->extension().mid(1);
            std::vector<double> times;
            double peak = 0;
            for (int r = 0; r < runs; ++r) {
                const std::vector<int> idlest = idlestFirst(cpus);
                cpu_set_t set;
                CPU_ZERO(&set);
                for (int k = 0; k < n; ++k)
                    CPU_SET(idlest[size_t(k)], &set);
                const Write w = writeInChild(*e, source, path, set);
                if (w.ms < 0) {
                    std::printf("%5d | failed\n", n);
                    return 1;
                }
                times.push_back(w.ms);
                peak = std::max(peak, w.growthMb);
            }
            std::sort(times.begin(), times.end());
            const double ms = times[times.size() / 2];
            if (first == 0)
                first = prev = ms;
            const QByteArray hash = fileHash(path);
            if (hash1.isEmpty())
                hash1 = hash;
            const bool same = hash == hash1;
            allSame = allSame && same;
            std::printf("%5d | %9.0f %7.2f %7.2f | %10.0f | %.1f MB%s\n", n, ms, first / ms, prev / ms, peak,
                        QFileInfo(path).size() / 1e6, same ? "" : "  DIFFERENT BYTES");
            prev = ms;
            if (keepAt < 0 && n != counts.front())
                QFile::remove(path);
        }
    }
    std::printf("\n%s\n", allSame ? "every processor count wrote the same bytes"
                                  : "SOME PROCESSOR COUNTS WROTE OTHER BYTES");
    return allSame ? 0 : 1;
}
