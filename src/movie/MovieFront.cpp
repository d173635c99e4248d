#include "movie/MovieFront.h"

#include "base/ThreadBudget.h"
#include "core/ModuleLoader.h"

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

LoadedModule<MovieModuleTable> loadModule()
{
    if (glyphmesh_movie_libraries) // this program holds the code itself (the movie tool, the tests)
        return {glyphmesh_movie_libraries(), QString()};
    return openModule<MovieModuleTable>(kMovieModuleFile, kMovieModuleEntry, {332, 333, 334},
                                        [](const MovieModuleTable &table) {
                                            return table.version == kMovieModuleVersion && table.probe &&
                                                   table.run && table.setLogSink;
                                        });
}

} // namespace

const MovieModuleTable *movieModule(QString *error)
{
    static const auto loaded = [] {
        auto m = loadModule();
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
