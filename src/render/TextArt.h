#pragma once
// Text art: a short "macro" text written in large letters, each letter built
// from small "micro" characters. Every pixel of the macro text, rasterised in
// the macro font, becomes one micro-character cell. The run is cheap, so the
// window repeats it on every key release.

#include "render/AsciiArt.h"

#include <QString>

#include <vector>

namespace gm {

// The macro text must be shorter than this (in characters).
inline constexpr int kTextArtMaxMacroLength = 256;
// Canvases whose width x height x 3 / 1,024,000 exceeds this are refused.
inline constexpr long long kTextArtMaxMegabytes = 220;

// The text-art settings that are not project parameters.
struct TextArtOptions {
    QString macroFont = QStringLiteral("Arial");      // face of the macro text
    QString microFont = QStringLiteral("Arial");      // face of the micro characters
    QString fixedCharacter = QStringLiteral("x");     // the "Use:" character (first one counts)
    bool asciiView = false; // rows at the full text height instead of height / 1.4
};

// The installed font families in alphabetical order (case ignored): the
// lists the macro and micro fonts are chosen from by position.
QStringList installedScreenFonts();
// The list position of the face text art draws with for a stored position:
// the position itself when the list has it, else the position of the
// installed family the fallback face resolves to (-1 when the list lacks it).
int drawnFontPosition(int position);
// The options a project gives: MacroBox and MicroBox positions resolved to
// faces; the fixed character and the view are passed as they are.
TextArtOptions textArtOptionsFrom(const ProjectParameters &params,
                                  const QString &fixedCharacter = QStringLiteral("x"),
                                  bool asciiView = false);

// Which macro character covers each pixel of the macro text: width x height
// entries, 0 for background, else the 1-based index of the character whose
// glyph covers it (later characters win where glyphs overlap).
struct MacroMap {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> entries; // row by row
    int at(int column, int row) const { return entries[size_t(row) * size_t(width) + size_t(column)]; }
};
// text: the macro characters (code points); italic widens the map by two spaces.
MacroMap buildMacroMap(const std::u32string &text, const FontKey &macroFont);

enum class TextArtOutcome {
    Rendered,
    NotRun,   // macro text too long or no fixed character: nothing happens
    TooLarge, // the canvas would be too large: only the page head and foot
};

// The message shown for TooLarge (two lines).
QString textArtTooLargeMessage();

// A text-art run of macroText with the macro and micro sizes, style and
// character choice of params and the rest from options. Fills *result (its
// html always holds the page head and foot once the run starts).
TextArtOutcome renderTextArt(const QString &macroText, const ProjectParameters &params,
                             const TextArtOptions &options, ArtResult *result);

} // namespace gm
