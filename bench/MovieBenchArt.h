#pragma once
// The art both movie timing tools draw: a text mosaic at font 8 and ASCII art,
// with one seed, so that their figures can be set side by side.

#include "movie/MovieArt.h"

namespace gmbench {

inline gm::movie::MovieArtSettings movieArtSettings(gm::movie::MovieArtType type)
{
    gm::movie::MovieArtSettings s;
    s.type = type;
    s.params.setValue(gm::P::FontSizeBar, 8);
    s.text = {QStringLiteral("Every frame of the movie is written again as running text, "
                             "one character after another, in the colour of the picture below it.")};
    s.seed = 7;
    return s;
}

} // namespace gmbench
