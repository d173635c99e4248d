#pragma once
// The colours a terminal can show: which depth the environment offers, the
// 256-colour palette and the 16 basic colours, and the escape sequences that
// set them.

#include <QByteArray>
#include <QRgb>
#include <QString>

#include <optional>

namespace gm::term {

enum class ColourMode { None, Sixteen, Palette256, TrueColour };

// What the environment says about the terminal on standard output.
struct TerminalEnvironment {
    bool isTerminal = false;  // standard output is a terminal
    QByteArray term;          // TERM
    QByteArray colorTerm;     // COLORTERM
    bool noColor = false;     // NO_COLOR is set (to anything but "")

    static TerminalEnvironment current();
};

// The depth a colour terminal offers: truecolor with COLORTERM truecolor or
// 24bit, 256 colours with a TERM ending in "-256color", 16 otherwise.
ColourMode offeredColours(const TerminalEnvironment &env);

// The colours of terminal art: `option` is the value of --ansi, or nullopt
// when it was not given. Without it, colour is on for a terminal that is not
// "dumb" and when NO_COLOR is not set. "" (a bare --ansi) asks for the depth
// the terminal offers; "none" turns colour off. nullopt when the value is
// none of none, 16, 256, truecolor or 24bit.
std::optional<ColourMode> chooseColours(const std::optional<QString> &option, const TerminalEnvironment &env);

// The palette index (0..255) nearest to `colour`: the 6 x 6 x 6 cube or the
// grey ramp; the nearest of the 16 basic colours (0..15); and the colours
// those indexes stand for (the common terminals' defaults).
int nearestPaletteIndex(QRgb colour);
int nearestBasicIndex(QRgb colour);
QRgb paletteColour(int index);
QRgb basicColour(int index);

// A perceptual distance between colours (red-weighted mean), squared.
int colourDistance(QRgb a, QRgb b);

// The colour as the mode shows it: the palette colour a 256- or 16-colour
// terminal puts in its place.
QRgb shownColour(ColourMode mode, QRgb colour);

// Appends the escape sequence that makes `colour` the text colour (or with
// background the background colour) to `out`.
void appendColour(QByteArray &out, ColourMode mode, QRgb colour, bool background);

} // namespace gm::term
