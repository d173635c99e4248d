#pragma once
// The movie code without the video libraries: the window and the self test
// reach probing, encoding and the libraries' log through here. The code that
// needs the libraries lives in a module of its own (libglyphmesh-movie.so),
// loaded on first use from beside the program (the build tree) or from the
// installed module folder, so a process maps them only once it opens a movie.

#include "movie/MovieEncoder.h"

#include <QString>

#include <functional>
#include <optional>

namespace gm::movie {

struct MovieModuleTable {
    int version = 0; // kMovieModuleVersion of the module's build
    std::optional<MovieInfo> (*probe)(const QString &path, QString *error) = nullptr;
    EncodeOutcome (*run)(MovieEncoder &encoder, const EncodeJob &job) = nullptr;
    void (*setLogSink)(std::function<void(const QString &line)> sink) = nullptr;
};

inline constexpr int kMovieModuleVersion = 1;
inline constexpr char kMovieModuleFile[] = "libglyphmesh-movie.so";
inline constexpr char kMovieModuleEntry[] = "glyphmesh_movie_libraries";

// The module's table, loaded once; nullptr with the reason in *error when
// the module is missing or does not match this program.
const MovieModuleTable *movieModule(QString *error);

// probeMovie through the module (nullopt with its reason when it is missing).
std::optional<MovieInfo> probeMovieFile(const QString &path, QString *error);

// encoder.run(job) through the module; a missing module is the outcome's error.
EncodeOutcome runMovieEncoder(MovieEncoder &encoder, const EncodeJob &job);

// setLibraryLogSink once the module is loaded: kept until then, handed over
// when the module loads (a sink alone does not load it).
void setMovieLogSink(std::function<void(const QString &line)> sink);

} // namespace gm::movie
