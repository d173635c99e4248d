/*
 * Turns lines of text, with an optional grid of coloured cells, into bytes for a terminal or a
 * file. The chosen colour mode decides how a colour is written: as one of 16 basic codes, as the
 * nearest palette index, or as its three channels. terminalText() walks the lines and cells
 * together and asks ansiColour() for the sequences, leaving out those that would change nothing
 * visible.
 */
#include "cli/TerminalText.h"

#include <QString>

#include <array>
#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>

namespace gm::cli {

namespace {

// The 16 basic colours as the common terminals draw them by default.
constexpr std::array<QRgb, 16> kBasic = {
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
    0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};
// The channel values of the palette's colour cube. The steps are uneven, 95 first and then 40, so
// a level has to be searched for and cannot be had by division.
constexpr std::array<int, 6> kCube = {0, 95, 135, 175, 215, 255};

// The squared distance is enough for comparing and needs no root; its largest value, 3 * 255 * 255
// = 195075, fits an int.
int distance(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return dr * dr + dg * dg + db * db;
}

// On a tie the lower level stays: 115 lies 20 from both 95 and 135 and gives level 1.
int nearestCubeLevel(int c)
{
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (std::abs(kCube[size_t(i)] - c) < std::abs(kCube[size_t(best)] - c))
            best = i;
    return best;
}

void appendNumber(QByteArray &out, int n)
{
    out += QByteArray::number(n);
}

} // namespace

std::optional<AnsiColours> parseAnsiColours(const QString &value, const QByteArray &colorTerm)
{
    if (value.isEmpty())
        return colorTerm == "truecolor" || colorTerm == "24bit" ? AnsiColours::TrueColour : AnsiColours::Palette256;
    if (value == QLatin1String("16"))
        return AnsiColours::Sixteen;
    if (value == QLatin1String("256"))
        return AnsiColours::Palette256;
    if (value == QLatin1String("truecolor") || value == QLatin1String("24bit"))
        return AnsiColours::TrueColour;
    return std::nullopt;
}

int nearestPaletteIndex(QRgb colour)
{
    const int r = nearestCubeLevel(qRed(colour)), g = nearestCubeLevel(qGreen(colour)),
              b = nearestCubeLevel(qBlue(colour));
    // The cube starts after the 16 basic colours. FF8000 has the levels 5, 2 and 0, so its index
    // is 16 + 180 + 12 = 208.
    const int cube = 16 + 36 * r + 6 * g + b;
    const QRgb cubeColour = qRgb(kCube[size_t(r)], kCube[size_t(g)], kCube[size_t(b)]);
    // The grey ramp 232..255 runs 8, 18, ..., 238.
    const int average = (qRed(colour) + qGreen(colour) + qBlue(colour)) / 3;
    // Subtracting 3 makes the division round to the nearest grey: an average of 12 gives step 0
    // (level 8), 13 gives step 1 (level 18). The clamp holds near-white at step 23.
    const int step = std::clamp((average - 3) / 10, 0, 23);
    const int level = 8 + 10 * step;
    const QRgb greyColour = qRgb(level, level, level);
    // The cube wins a tie, so pure black is 16 and not a grey.
    return distance(colour, greyColour) < distance(colour, cubeColour) ? 232 + step : cube;
}

int nearestBasicIndex(QRgb colour)
{
    int best = 0;
    for (int i = 1; i < 16; ++i)
        if (distance(colour, kBasic[size_t(i)]) < distance(colour, kBasic[size_t(best)]))
            best = i;
    return best;
}

QByteArray ansiColour(AnsiColours mode, QRgb colour, bool background)
{
    QByteArray out("\x1b[");
    switch (mode) {
    case AnsiColours::None:
        return QByteArray();
    case AnsiColours::Sixteen: {
        const int i = nearestBasicIndex(colour);
        // Indexes 0 to 7 use the codes from 30 or 40, the bright ones those from 90 or 100. Index
        // 9 gives 30 + 61 = 91 as text and 101 as background.
        appendNumber(out, (background ? 40 : 30) + (i < 8 ? i : 60 + i - 8));
        break;
    }
    case AnsiColours::Palette256:
        out += background ? "48;5;" : "38;5;";
        appendNumber(out, nearestPaletteIndex(colour));
        break;
    case AnsiColours::TrueColour:
        out += background ? "48;2;" : "38;2;";
        appendNumber(out, qRed(colour));
        out += ';';
        appendNumber(out, qGreen(colour));
        out += ';';
        appendNumber(out, qBlue(colour));
        break;
    }
    out += 'm';
    return out;
}

QByteArray terminalText(const QStringList &lines, const std::vector<std::vector<TextCell>> *cells,
                        const TextStyle &style)
{
    QByteArray out;
    const bool coloured = style.colours != AnsiColours::None;
    const QByteArray background = coloured ? ansiColour(style.colours, style.background, true) : QByteArray();
    QByteArray lastInk;
    for (qsizetype row = 0; row < lines.size(); ++row) {
        const QString &line = lines[row];
        if (!coloured) {
            out += line.toUtf8();
            out += style.lineEnd;
            continue;
        }
        const std::vector<TextCell> *cellRow =
            cells && row < qsizetype(cells->size()) ? &(*cells)[size_t(row)] : nullptr;
        out += background;
        // The reset that ended the line before also dropped its ink, so the first visible
        // character must write its colour again.
        lastInk.clear();
        size_t column = 0;
        // Cells are counted by code point. In UTF-16 a character outside the basic plane takes two
        // units and would shift the colours after it by one cell.
        const std::u32string characters = line.toStdU32String();
        for (const char32_t c : characters) {
            QRgb ink = style.ink;
            // A cell with zero alpha has no colour of its own; it and characters beyond the grid
            // take style.ink.
            if (cellRow && column < cellRow->size() && qAlpha((*cellRow)[column].ink) != 0)
                ink = (*cellRow)[column].ink;
            ++column;
            // A space shows nothing but background, so its ink is not written. A red letter, a
            // blue space and a red letter need one sequence.
            if (c != U' ') {
                const QByteArray sequence = ansiColour(style.colours, ink, false);
                if (sequence != lastInk) {
                    out += sequence;
                    lastInk = sequence;
                }
            }
            out += QString::fromUcs4(&c, 1).toUtf8();
        }
        out += "\x1b[0m";
        out += style.lineEnd;
    }
    return out;
}

int terminalColumns()
{
    struct winsize size {};
    // A terminal may report a width of 0 when it does not know it; COLUMNS is then tried, as it is
    // when output is no terminal.
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    bool ok = false;
    const int columns = qEnvironmentVariableIntValue("COLUMNS", &ok);
    return ok && columns > 0 ? columns : 80;
}

} // namespace gm::cli
