#pragma once
// The commands that need the movie libraries: "movie" (a movie turned frame by
// frame into a text mosaic or ASCII art and encoded into a new movie) and
// "selftest" (every art type over a folder of projects, movies included).
// They live in glyphmesh-cli-movie, which glyphmesh-cli starts for them, so
// that the other commands never load the movie libraries.

#include "cli/Commands.h"

namespace gm::cli {

int cmdMovie(const QStringList &argv, Streams &io);
int cmdSelfTest(const QStringList &argv, Streams &io);
// play of a movie (an animated picture plays in glyphmesh-cli itself).
int cmdPlayMovie(const QStringList &argv, Streams &io);

} // namespace gm::cli
