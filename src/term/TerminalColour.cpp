/*
 * Picks a colour depth from the environment or an explicit option, then maps RGB colours to what
 * that depth can show and writes the escape sequences for them. The palette searches measure
 * candidates with one distance function against the same tables that turn an index back into a
 * colour. Previewing a colour and emitting it go through the same searches, so both settle on the
 * same palette entry. Nothing is cached between calls.
 */
#include "term/TerminalColour.h"

#include <array>
#include <cstdlib>
#include <unistd.h>

namespace gm::term {

namespace {

// The 16 basic colours as the common terminals draw them by default.
constexpr std::array<QRgb, 16> kBasic = {
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
    0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};
// The first step is 95 and the others 40, so a level can't be found by plain division.
constexpr std::array<int, 6> kCube = {0, 95, 135, 175, 215, 255};

int nearestCubeLevel(int c)
{
    // The levels' midpoints: 47, 115, 155, 195, 235.
    return c < 48 ? 0 : c < 115 ? 1 : c < 155 ? 2 : c < 195 ? 3 : c < 235 ? 4 : 5;
}

// Digits come out lowest first and are stored, then copied backwards: 208 is held as 8, 0, 2. The
// do loop makes 0 yield one digit. The buffer limits n to 9999.
void appendNumber(QByteArray &out, int n)
{
    char digits[4];
    int count = 0;
    do {
        digits[count++] = char('0' + n % 10);
        n /= 10;
    } while (n > 0 && count < 4);
    while (count > 0)
        out += digits[--count];
}

} // namespace

TerminalEnvironment TerminalEnvironment::current()
{
    TerminalEnvironment env;
    env.isTerminal = ::isatty(STDOUT_FILENO) != 0;
    env.term = qgetenv("TERM");
    env.colorTerm = qgetenv("COLORTERM");
    env.noColor = !qgetenv("NO_COLOR").isEmpty();
    return env;
}

ColourMode offeredColours(const TerminalEnvironment &env)
{
    // COLORTERM is tested first, so it wins over a TERM of xterm-256color.
    if (env.colorTerm == "truecolor" || env.colorTerm == "24bit")
        return ColourMode::TrueColour;
    if (env.term.endsWith("-256color"))
        return ColourMode::Palette256;
    return ColourMode::Sixteen;
}

std::optional<ColourMode> chooseColours(const std::optional<QString> &option, const TerminalEnvironment &env)
{
    // The terminal, NO_COLOR and "dumb" checks apply only here; an explicit option gives colour
    // even when output goes to a pipe.
    if (!option) {
        if (!env.isTerminal || env.noColor || env.term == "dumb")
            return ColourMode::None;
        return offeredColours(env);
    }
    const QString &value = *option;
    if (value.isEmpty())
        return offeredColours(env);
    if (value == QLatin1String("none"))
        return ColourMode::None;
    if (value == QLatin1String("16"))
        return ColourMode::Sixteen;
    if (value == QLatin1String("256"))
        return ColourMode::Palette256;
    if (value == QLatin1String("truecolor") || value == QLatin1String("24bit"))
        return ColourMode::TrueColour;
    return std::nullopt;
}

int colourDistance(QRgb a, QRgb b)
{
    const int mean = (qRed(a) + qRed(b)) / 2;
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    // Red weighs about 2 to 3 as the mean red rises, blue about 3 to 2, green a constant 4. Alpha
    // is ignored.
    return ((512 + mean) * dr * dr >> 8) + 4 * dg * dg + ((767 - mean) * db * db >> 8);
}

int nearestPaletteIndex(QRgb colour)
{
    const int r = nearestCubeLevel(qRed(colour)), g = nearestCubeLevel(qGreen(colour)),
              b = nearestCubeLevel(qBlue(colour));
    const int cube = 16 + 36 * r + 6 * g + b;
    // The grey ramp 232..255 runs 8, 18, ..., 238.
    const int average = (qRed(colour) + qGreen(colour) + qBlue(colour)) / 3;
    // Grey 128 gives step 12, level 128. The clamp keeps near-white averages such as 250 at the
    // last step, 23.
    const int step = std::clamp((average - 3) / 10, 0, 23);
    // A tie goes to the cube. Grey 128 is exact at 244, while its cube candidate 102 is 135, so
    // 244 wins. Results start at 16.
    return colourDistance(colour, paletteColour(232 + step)) < colourDistance(colour, paletteColour(cube)) ? 232 + step
                                                                                                          : cube;
}

int nearestBasicIndex(QRgb colour)
{
    int best = 0, bestDistance = colourDistance(colour, kBasic[0]);
    for (int i = 1; i < 16; ++i) {
        const int d = colourDistance(colour, kBasic[size_t(i)]);
        // Strictly less, so the lower index wins a tie.
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

QRgb basicColour(int index)
{
    return 0xFF000000u | kBasic[size_t(std::clamp(index, 0, 15))];
}

QRgb paletteColour(int index)
{
    if (index < 16)
        return basicColour(index);
    if (index >= 232) {
        const int level = 8 + 10 * (index - 232);
        return qRgb(level, level, level);
    }
    // Base-6 digits, red highest: index 102 gives 86, digits 2, 2, 2, hence 135 for each channel.
    const int i = index - 16;
    return qRgb(kCube[size_t(i / 36)], kCube[size_t(i / 6 % 6)], kCube[size_t(i % 6)]);
}

QRgb shownColour(ColourMode mode, QRgb colour)
{
    switch (mode) {
    case ColourMode::Sixteen: return basicColour(nearestBasicIndex(colour));
    case ColourMode::Palette256: return paletteColour(nearestPaletteIndex(colour));
    case ColourMode::None:
    case ColourMode::TrueColour: break;
    }
    // Alpha is forced to opaque, so a colour whose alpha 0 means the terminal's own must be
    // handled before the call.
    return 0xFF000000u | colour;
}

void appendColour(QByteArray &out, ColourMode mode, QRgb colour, bool background)
{
    switch (mode) {
    // Returns rather than breaks, or the closing 'm' would be written alone.
    case ColourMode::None: return;
    case ColourMode::Sixteen: {
        const int i = nearestBasicIndex(colour);
        out += "\x1b[";
        // Bright colours sit 60 above the normal codes: index 9 gives 91 for text and 101 for
        // background.
        appendNumber(out, (background ? 40 : 30) + (i < 8 ? i : 60 + i - 8));
        break;
    }
    case ColourMode::Palette256:
        out += background ? "\x1b[48;5;" : "\x1b[38;5;";
        appendNumber(out, nearestPaletteIndex(colour));
        break;
    case ColourMode::TrueColour:
        out += background ? "\x1b[48;2;" : "\x1b[38;2;";
        appendNumber(out, qRed(colour));
        out += ';';
        appendNumber(out, qGreen(colour));
        out += ';';
        appendNumber(out, qBlue(colour));
        break;
    }
    out += 'm';
}

} // namespace gm::term
