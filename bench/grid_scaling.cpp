// Timing tool: how the grid arts scale with the processors they are given.
//
// ASCII art (characters and blocks, and the characters with text and HTML
// alone), word art, text art and the crazy characters' automatic run are
// rendered in this process on poster-sized inputs (a 5120 x 3200 photograph
// stand-in; text art a long text in large letters), pinned to 1, 2, 4, 8 and
// all the processors of the mask, one step after the other in one run. Each
// step prints the median render time, its speed-up over one processor and
// whether the result (picture, text, HTML and placed characters) has the
// same bytes as on one processor.
//
//   glyphmesh-bench-grid_scaling [--runs N] [--cores 1,2,8] [--only NAME]
//
// Runs under a shared lock when the figures are reported:
//   flock /work/bench.lock glyphmesh-bench-grid_scaling

#include "BenchUtil.h"

#include "base/ThreadBudget.h"
#include "core/ProjectParameters.h"
#include "core/Random.h"
#include "render/AsciiArt.h"
#include "render/CrazyCharacters.h"
#include "render/TextArt.h"
#include "render/WordArt.h"

#include <QCryptographicHash>
#include <QGuiApplication>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace gm;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 5120, kHeight = 3200;

double since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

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

// Pins this thread, and so every thread it starts, to the last n processors
// of the mask (jobs pinned by hand, such as a suite under taskset -c 0, sit
// on the first ones); the thread budget follows the mask.
void pin(const std::vector<int> &cpus, int n)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < n && i < int(cpus.size()); ++i)
        CPU_SET(cpus[cpus.size() - 1 - size_t(i)], &set);
    sched_setaffinity(0, sizeof set, &set);
}

// The fingerprint of everything a render gives.
struct Digest {
    QCryptographicHash hash{QCryptographicHash::Sha1};
    void add(const QImage &image)
    {
        for (int y = 0; y < image.height(); ++y)
            hash.addData(QByteArrayView(reinterpret_cast<const char *>(image.constScanLine(y)),
                                        qsizetype(image.width()) * 4));
    }
    void add(const QStringList &lines)
    {
        for (const QString &l : lines) {
            hash.addData(QByteArrayView(reinterpret_cast<const char *>(l.constData()), l.size() * 2));
            hash.addData("\n");
        }
    }
    void add(const PlacedCharacterList &placed)
    {
        for (int n = 1; n <= placed.count(); ++n) {
            const TPlaced p = placed.at(n);
            const int v[] = {p.X, p.Y, int(p.Color), p.Size, p.Angle};
            hash.addData(QByteArrayView(reinterpret_cast<const char *>(v), sizeof v));
            add(QStringList{p.Text, p.Font});
        }
        const long long refused = placed.refused();
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(&refused), sizeof refused));
    }
    QByteArray result() { return hash.result(); }
};

struct Job {
    const char *name;
    // One render: its time in *ms (the render alone) and the digest of what it gave.
    std::function<QByteArray(long long *characters, double *ms)> run;
};

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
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
    const int onlyArg = int(args.indexOf(QStringLiteral("--only")));
    const QString only = onlyArg >= 0 && onlyArg + 1 < args.size() ? args[onlyArg + 1] : QString();

    const QImage photo = gmbench::photograph(kWidth, kHeight).convertToFormat(QImage::Format_ARGB32);
    QStringList words;
    const char *w[] = {"light", "river", "stone", "garden", "window", "morning", "silver", "harbour",
                       "forest", "letter", "candle", "meadow", "thunder", "copper", "lantern", "willow"};
    for (int i = 0; i < 200; ++i)
        words << QString::fromLatin1(w[i % 16]) + QString::number(i);

    std::vector<Job> jobs;
    auto asciiJob = [&](const char *name, bool blocks, bool drawPicture) {
        jobs.push_back({name, [&photo, blocks, drawPicture](long long *characters, double *ms) {
                            ProjectParameters params;
                            params.font.name = QStringLiteral("Arial");
                            params.setValue(P::FontSizeBar2, 8);
                            params.setFlag(P::CBBlok, blocks);
                            Random random(7);
                            const auto t0 = Clock::now();
                            const auto r = renderAsciiArt(photo, params, random, {}, nullptr, {}, drawPicture, true);
                            *ms = since(t0);
                            Digest d;
                            if (!r)
                                return QByteArray();
                            d.add(r->image);
                            d.add(r->text);
                            d.add(r->html);
                            d.add(r->placed);
                            *characters = blocks ? (long long)r->grid.width() * r->grid.height() : r->placed.offered();
                            return d.result();
                        }});
    };
    asciiJob("ASCII art, characters", false, true);
    asciiJob("ASCII art, text and HTML only", false, false);
    asciiJob("ASCII art, blocks", true, true);
    jobs.push_back({"word art", [&](long long *characters, double *ms) {
                        ProjectParameters params;
                        params.font.name = QStringLiteral("Arial");
                        params.setValue(P::FontSizeBar3, 8);
                        params.setValue(P::LineDistBar2, 12);
                        Random random(7);
                        const auto t0 = Clock::now();
                        const auto r = renderWordArt(photo, words, params, random, {}, nullptr);
                        *ms = since(t0);
                        if (!r)
                            return QByteArray();
                        Digest d;
                        d.add(r->image);
                        d.add(r->placed);
                        *characters = r->placed.offered();
                        return d.result();
                    }});
    jobs.push_back({"text art", [&](long long *characters, double *ms) {
                        ProjectParameters params;
                        QString text;
                        for (int i = 0; text.size() < 90; ++i)
                            text += QString::fromLatin1(w[i % 16]) + QLatin1Char(' ');
                        params.setText(P::ASCIIText, text);
                        params.setValue(P::MacroSizeBar, 64);
                        params.setValue(P::MicroSizeBar, 8);
                        ArtResult r;
                        TextArtOptions options;
                        const auto t0 = Clock::now();
                        const TextArtOutcome outcome = renderTextArt(text, params, options, &r);
                        *ms = since(t0);
                        if (outcome != TextArtOutcome::Rendered) {
                            std::fprintf(stderr, "text art: outcome %d\n", int(outcome));
                            return QByteArray();
                        }
                        Digest d;
                        d.add(r.image);
                        d.add(r.text);
                        d.add(r.html);
                        d.add(r.placed);
                        *characters = r.placed.offered();
                        return d.result();
                    }});
    jobs.push_back({"crazy characters, automatic run", [&](long long *characters, double *ms) {
                        ProjectParameters params;
                        params.setValue(P::AngleVariationBar, 100);
                        params.setValue(P::SizeVariationBar, 50);
                        Random random(7);
                        const auto t0 = Clock::now();
                        const CrazyRunResult r = renderCrazyArt(photo, QImage(), params, random, {});
                        *ms = since(t0);
                        Digest d;
                        d.add(r.layer);
                        d.add(r.placed);
                        *characters = r.outcome.placed;
                        return d.result();
                    }});

    std::printf("Glyphmesh grid arts: %d x %d picture, %zu processors in the mask, median of %d, load %s\n\n",
                kWidth, kHeight, cpus.size(), runs, qPrintable(gmbench::loadAverage()));
    for (const Job &job : jobs) {
        if (!only.isEmpty() && !QString::fromLatin1(job.name).contains(only, Qt::CaseInsensitive))
            continue;
        long long characters = 0;
        double t = 0;
        job.run(&characters, &t); // warms the glyph caches and the fonts
        std::printf("%s (%lld characters)\n", job.name, characters);
        std::printf("  %5s | %9s %7s %7s | %s\n", "cores", "ms", "x 1", "x prev", "same bytes as on 1");
        // The steps take turns run by run, so that a change of the machine's
        // load falls on all of them alike.
        std::vector<std::vector<double>> ms(steps.size());
        std::vector<QByteArray> digests(steps.size());
        for (int i = 0; i < runs; ++i)
            for (size_t k = 0; k < steps.size(); ++k) {
                pin(cpus, steps[k]);
                const QByteArray digest = job.run(&characters, &t);
                ms[k].push_back(t);
                if (i == 0 || digest != digests[k])
                    digests[k] = i == 0 ? digest : QByteArray("differs between runs");
            }
        double first = 0, prev = 0;
        for (size_t k = 0; k < steps.size(); ++k) {
            t = gmbench::percentile(ms[k], 0.5);
            if (k == 0)
                first = prev = t;
            std::printf("  %5d | %9.1f %6.2fx %6.2fx | %s\n", steps[k], t, first / t, prev / t,
                        digests[k].isEmpty() ? "failed" : digests[k] == digests[0] ? "yes" : "NO");
            prev = t;
        }
        pin(cpus, int(cpus.size()));
        std::printf("\n");
    }
    return 0;
}
