#pragma once
// The limits a render's results are held to. Inputs have theirs beside their
// readers (core/SourcePicture.h, core/SourceText.h, core/StrokeFile.h,
// core/IniFile.h); a result that would pass one of these is refused or
// reported, never cut short without a word.

#include <QtGlobal>

namespace gm {

// Records the placed-character list (render/toolkit/PlacedCharacterList.h)
// may hold: one for every pixel of the largest picture. The list grows as
// characters are placed, as far as memory allows, up to this; the vector
// outputs (metafile, PDF, SVG) refuse a list that missed characters.
inline constexpr int kMaxPlacedCharacters = 100'000'000;

} // namespace gm
