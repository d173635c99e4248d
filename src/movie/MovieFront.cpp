#include "movie/MovieFront.h"

#include "base/ThreadBudget.h"
#include "lang/LanguageTable.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <mutex>

// Defined where the movie code that needs the video libraries is linked in
// (movie/MovieModuleEntry.cpp); null in a program without it.
extern "C" const gm::movie::MovieModuleTable *glyphmesh_movie_libraries() __attribute__((weak));

namespace gm::movie {

// The parts of the movie code every program has, with or without the
// video libraries.

int processorCount()
{
    return threadBudget();
}

int encoderThreads(int budget)
{
    return budget <= 2 ? 1 : budget / 4;
}

void MovieEncoder::stop()
{
    m_stop = true;
    m_wake.notify_all();
}

void MovieEncoder::pause()
{
    m_paused = true;
}

void MovieEncoder::resume()
{
    m_paused = false;
    m_wake.notify_all();
}

bool MovieEncoder::waitWhilePaused()
{
    if (m_paused.load() && !m_stop.load()) {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return !m_paused.load() || m_stop.load(); });
    }
    return !m_stop.load();
}

namespace {

std::mutex g_sinkMutex;
std::function<void(const QString &)> g_sink; // until the module is there
bool g_loaded = false;

struct LoadedModule {
    const MovieModuleTable *table = nullptr;
    QString error;
};

LoadedModule loadModule()
{
    LoadedModule out;
    if (glyphmesh_movie_libraries) {
        // This program holds the code itself (the movie tool, the tests).
        out.table = glyphmesh_movie_libraries();
        return out;
    }
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString folder = self.isEmpty() ? QDir::currentPath() : QFileInfo(self).absolutePath();
    const QString name = QString::fromLatin1(kMovieModuleFile);
    // Beside the program in the build tree; in the module folder once installed.
    const QStringList candidates = {folder + QLatin1Char('/') + name,
                                    QDir::cleanPath(folder + QStringLiteral("/" GM_MODULE_FROM_BIN "/") + name)};
    QString path;
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(candidate)) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) {
        out.error = langMessage(332)
                        .arg(name, QFileInfo(candidates[0]).absolutePath(), QFileInfo(candidates[1]).absolutePath());
        return out;
    }
    // Never unloaded: the table's functions stay valid for the whole run.
    auto *library = new QLibrary(path);
    library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    using Entry = const MovieModuleTable *(*)();
    const auto entry = reinterpret_cast<Entry>(library->resolve(kMovieModuleEntry));
    const MovieModuleTable *table = entry ? entry() : nullptr;
    if (!table) {
        out.error = langMessage(333).arg(path, library->errorString());
        return out;
    }
    if (table->version != kMovieModuleVersion || !table->probe || !table->run || !table->setLogSink) {
        out.error = langMessage(334).arg(path);
        return out;
    }
    out.table = table;
    return out;
}

} // namespace

const MovieModuleTable *movieModule(QString *error)
{
    static const LoadedModule loaded = [] {
        LoadedModule m = loadModule();
        std::lock_guard lock(g_sinkMutex);
        g_loaded = m.table != nullptr;
        if (m.table && g_sink)
            m.table->setLogSink(g_sink);
        return m;
    }();
    if (!loaded.table && error)
        *error = loaded.error;
    return loaded.table;
}

std::optional<MovieInfo> probeMovieFile(const QString &path, QString *error)
{
    const MovieModuleTable *module = movieModule(error);
    if (!module)
        return std::nullopt;
    return module->probe(path, error);
}

EncodeOutcome runMovieEncoder(MovieEncoder &encoder, const EncodeJob &job)
{
    QString error;
    const MovieModuleTable *module = movieModule(&error);
    if (!module) {
        EncodeOutcome outcome;
        outcome.error = error;
        return outcome;
    }
    return module->run(encoder, job);
}

void setMovieLogSink(std::function<void(const QString &line)> sink)
{
    std::lock_guard lock(g_sinkMutex);
    g_sink = std::move(sink);
    if (g_loaded)
        movieModule(nullptr)->setLogSink(g_sink);
}

} // namespace gm::movie
