#pragma once
// Text results for a terminal or a file: the line ends, and with --ansi each
// cell's colour and the art's background as escape sequences (16 colours,
// the 256-colour palette or 24-bit colour).

#include "render/AsciiArt.h"

#include <QByteArray>
#include <QRgb>
#include <QStringList>

#include <optional>
#include <vector>

namespace gm::cli {

enum class AnsiColours { None, Sixteen, Palette256, TrueColour };

// Reads the value of --ansi ("" chooses from COLORTERM). nullopt when it is
// not one of 16, 256 or truecolor.
std::optional<AnsiColours> parseAnsiColours(const QString &value, const QByteArray &colorTerm);

// The palette index (0..255) nearest to `colour`: the 6 x 6 x 6 cube or the
// grey ramp. And the nearest of the 16 basic colours (0..15).
int nearestPaletteIndex(QRgb colour);
int nearestBasicIndex(QRgb colour);

// The escape sequence that makes `colour` the text colour, or with
// background the background colour.
QByteArray ansiColour(AnsiColours mode, QRgb colour, bool background);

struct TextStyle {
    AnsiColours colours = AnsiColours::None;
    QByteArray lineEnd = "\r\n";
    QRgb ink = 0xFF000000u;        // the colour of characters whose cell has none
    QRgb background = 0xFFFFFFFFu; // the art's background
};

// The lines as UTF-8 bytes, each ended by style.lineEnd. With colours each
// line starts with the background, every change of ink is written before its
// character (the cell's colour from `cells` where given, style.ink
// otherwise) and the line ends with a reset, so that nothing bleeds into
// the next line or the prompt.
QByteArray terminalText(const QStringList &lines, const std::vector<std::vector<TextCell>> *cells,
                        const TextStyle &style);

// The width of the terminal on standard output, or COLUMNS, or 80.
int terminalColumns();

} // namespace gm::cli
