// Timing tool: how the still pipeline scales with the processors it is given.
//
// The job, as a user meets it: glyphmesh-cli decodes a 5120 x 3200 JPEG
// (a photograph stand-in), renders it as a text mosaic of about 470,000
// characters and saves it as PNG (and, in a second run, as JPEG). The same
// job runs pinned to 1, 2, 4, 8 and all the processors of this process's
// CPU mask, one after the other in one run; each step prints its wall time,
// its speed-up over one processor and over the step before, and the peak
// memory of the process against the floor: python3 with PIL decoding the
// same JPEG and writing a PNG at zlib level 1.
//
// A second job renders a mosaic of about 1,000,000 characters in this
// process, pinned the same way, and times the render alone.
//
//   glyphmesh-bench-scaling [--runs N] [--cores 1,2,4,8] [--keep DIR]
//
// --keep writes the JPEG, the text and the results into DIR and leaves them.
//
// Runs under a shared lock when the figures are reported:
//   flock /work/bench.lock glyphmesh-bench-scaling

#include "BenchUtil.h"

#include "base/ThreadBudget.h"
#include "core/ProjectParameters.h"
#include "core/SourceText.h"
#include "render/TextMosaic.h"
#include "render/toolkit/Recycle.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTemporaryDir>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace gm;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 5120, kHeight = 3200;

// The processors of this process's mask, in order.
std::vector<int> maskCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set))
                cpus.push_back(c);
    return cpus;
}

cpu_set_t firstCpus(const std::vector<int> &cpus, int n)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < n && i < int(cpus.size()); ++i)
        CPU_SET(cpus[size_t(i)], &set);
    return set;
}

struct ChildRun {
    bool ok = false;
    double wallMs = 0;
    double cpuMs = 0;
    double peakMb = 0;
    std::string out; // its standard output
};

// Runs argv pinned to `set`; its wall time, processor time and peak memory.
ChildRun runPinned(const std::vector<std::string> &argv, const cpu_set_t &set)
{
    ChildRun r;
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return r;
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        sched_setaffinity(0, sizeof set, &set);
        dup2(pipeFd[1], STDOUT_FILENO);
        close(pipeFd[0]);
        close(pipeFd[1]);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(pipeFd[1]);
    char buf[4096];
    for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;)
        r.out.append(buf, size_t(n));
    close(pipeFd[0]);
    int status = 0;
    rusage use{};
    if (pid < 0 || wait4(pid, &status, 0, &use) != pid)
        return r;
    r.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    r.cpuMs = (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
    r.peakMb = use.ru_maxrss / 1024.0;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// The median of `runs` runs by wall time (the peak is the largest seen).
ChildRun medianRun(int runs, const std::vector<std::string> &argv, const cpu_set_t &set)
{
    std::vector<ChildRun> all;
    double peak = 0;
    for (int i = 0; i < runs; ++i) {
        all.push_back(runPinned(argv, set));
        if (!all.back().ok)
            return all.back();
        peak = std::max(peak, all.back().peakMb);
    }
    std::sort(all.begin(), all.end(), [](const ChildRun &a, const ChildRun &b) { return a.wallMs < b.wallMs; });
    ChildRun m = all[all.size() / 2];
    m.peakMb = peak;
    return m;
}

std::string words()
{
    std::string text = "Glyphmesh\n";
    const char *w[] = {"light", "river", "stone", "garden", "window", "morning", "silver", "harbour",
                       "forest", "letter", "candle", "meadow", "thunder", "copper", "lantern", "willow"};
    for (int i = 0; i < 400; ++i)
        text += std::string(w[i % 16]) + " " + w[(i * 7 + 3) % 16] + "\n";
    return text;
}

// The in-process job: the ~1M-character mosaic render alone, median of runs.
int renderChild(const QString &jpeg, const QString &textPath, int runs)
{
    QImage source(jpeg);
    source = source.convertToFormat(QImage::Format_ARGB32);
    QString error;
    const auto text = loadSourceText(textPath, &error);
    if (source.isNull() || !text) {
        std::fprintf(stderr, "render child: %s\n", qPrintable(error));
        return 1;
    }
    ProjectParameters params;
    params.setValue(P::FontSizeBar, 5);
    params.setValue(P::LineDistBar, 6);
    std::vector<double> ms;
    long long characters = 0;
    for (int i = 0; i < runs + 1; ++i) {
        Random random(7);
        MosaicInput input{source, text->lines, params};
        const auto t0 = Clock::now();
        const MosaicResult result = renderMosaic(input, random, {});
        const double t = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (!result.ok())
            return 1;
        characters = result.placed.offered();
        if (i > 0) // the first run warms the glyph cache and the pools
            ms.push_back(t);
    }
    std::printf("%lld %.2f\n", characters, gmbench::percentile(ms, 0.5));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc >= 5 && std::strcmp(argv[1], "--render-child") == 0) {
        QGuiApplication app(argc, argv);
        return renderChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
    }
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = std::max(1, gmbench::argValue(args, "--runs", 3));
    const std::vector<int> cpus = maskCpus();
    std::vector<int> steps;
    const int coresArg = int(args.indexOf(QStringLiteral("--cores")));
    if (coresArg >= 0 && coresArg + 1 < args.size()) {
        for (const QString &s : args[coresArg + 1].split(QLatin1Char(',')))
            steps.push_back(std::clamp(s.toInt(), 1, int(cpus.size())));
    } else {
        for (int n : {1, 2, 4, 8})
            if (n < int(cpus.size()))
                steps.push_back(n);
        steps.push_back(int(cpus.size()));
    }

    QTemporaryDir temporary;
    const int keepArg = int(args.indexOf(QStringLiteral("--keep")));
    const QDir dir(keepArg >= 0 && keepArg + 1 < args.size() ? args[keepArg + 1] : temporary.path());
    const QString jpeg = dir.filePath(QStringLiteral("poster.jpg"));
    const QString textPath = dir.filePath(QStringLiteral("words.txt"));
    {
        QImageWriter writer(jpeg, "jpg");
        writer.setQuality(90);
        if (!writer.write(gmbench::photograph(kWidth, kHeight))) {
            std::printf("could not write the JPEG\n");
            return 1;
        }
        QFile f(textPath);
        f.open(QIODevice::WriteOnly);
        f.write(words().c_str());
    }
    const std::string cli = (QCoreApplication::applicationDirPath() + QStringLiteral("/glyphmesh-cli")).toStdString();
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    auto job = [&](const char *ext) {
        return std::vector<std::string>{cli, "render", "--art", "mosaic", "--picture", jpeg.toStdString(),
                                        "--text", textPath.toStdString(), "--seed", "1", "--set", "FontSizeBar=6",
                                        "--set", "LineDistBar=10", "--quiet", "--out",
                                        dir.filePath(QStringLiteral("result.") + QLatin1String(ext)).toStdString()};
    };
    const QString home = dir.filePath(QStringLiteral("home"));
    setenv("GLYPHMESH_HOME", home.toLocal8Bit().constData(), 1);
    setenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit().constData(), 0); // no warning from every run

    // The floor: PIL decodes the same JPEG and writes a PNG at zlib level 1.
    const std::string pil = "from PIL import Image\nImage.open('" + jpeg.toStdString() + "').save('"
                            + dir.filePath(QStringLiteral("pil.png")).toStdString() + "', compress_level=1)\n";
    const cpu_set_t all = firstCpus(cpus, int(cpus.size()));
    const ChildRun floor = medianRun(runs, {"/usr/bin/python3", "-c", pil}, all);

    std::printf("Glyphmesh scaling: %d x %d JPEG -> text mosaic -> PNG / JPEG, %zu processors in the mask, "
                "median of %d, load %s\n",
                kWidth, kHeight, cpus.size(), runs, qPrintable(gmbench::loadAverage()));
    if (floor.ok)
        std::printf("floor (PIL: decode, PNG at zlib level 1): %.0f ms, peak %.0f MB\n", floor.wallMs, floor.peakMb);
    else
        std::printf("floor: python3 with PIL (python3-pil) did not run; memory is shown without it\n");

    struct Row {
        int cores;
        ChildRun png, jpg;
        double renderMs = 0;
        long long characters = 0;
    };
    std::vector<Row> rows;
    for (int n : steps) {
        const cpu_set_t set = firstCpus(cpus, n);
        Row row{n, medianRun(runs, job("png"), set), medianRun(runs, job("jpg"), set)};
        const ChildRun render = runPinned({self, "--render-child", jpeg.toStdString(), textPath.toStdString(),
                                           std::to_string(runs)},
                                          set);
        if (!row.png.ok || !row.jpg.ok || !render.ok) {
            std::printf("%d cores: the job failed\n", n);
            return 1;
        }
        std::sscanf(render.out.c_str(), "%lld %lf", &row.characters, &row.renderMs);
        rows.push_back(row);
    }
    // The characters of the poster, as the tool reports them.
    long long posterChars = 0;
    {
        std::vector<std::string> counted = job("png");
        counted.erase(std::find(counted.begin(), counted.end(), std::string("--quiet")));
        const ChildRun r = runPinned(counted, all);
        const size_t at = r.out.find(", ");
        if (at != std::string::npos)
            posterChars = std::atoll(r.out.c_str() + at + 2);
    }
    std::printf("poster: %lld characters; mosaic render: %lld characters\n\n", posterChars,
                rows.empty() ? 0 : rows[0].characters);
    std::printf("%5s | %9s %7s %7s %9s %6s | %9s %7s %9s %6s | %9s %7s %7s\n", "cores", "PNG ms", "x 1", "x prev",
                "peak MB", "floor", "JPEG ms", "x 1", "peak MB", "floor", "render ms", "x 1", "x prev");
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i], &first = rows[0], &prev = rows[i ? i - 1 : 0];
        std::printf("%5d | %9.0f %6.2fx %6.2fx %9.0f %5.2fx | %9.0f %6.2fx %9.0f %5.2fx | %9.1f %6.2fx %6.2fx\n",
                    r.cores, r.png.wallMs, first.png.wallMs / r.png.wallMs, prev.png.wallMs / r.png.wallMs,
                    r.png.peakMb, floor.ok ? r.png.peakMb / floor.peakMb : 0.0, r.jpg.wallMs,
                    first.jpg.wallMs / r.jpg.wallMs, r.jpg.peakMb, floor.ok ? r.jpg.peakMb / floor.peakMb : 0.0,
                    r.renderMs, first.renderMs / r.renderMs, prev.renderMs / r.renderMs);
    }
    return 0;
}
