#pragma once
// "glyphmesh-cli movie": a movie turned frame by frame into a text mosaic or
// ASCII art and encoded into a new movie.

#include "cli/Commands.h"

namespace gm::cli {

int cmdMovie(const QStringList &argv, Streams &io);
QString movieUsageText();

} // namespace gm::cli
