#pragma once
// The character grid of terminal art: how many columns and rows a picture
// takes on a terminal whose cells are `cellRatio` as wide as they are high
// (1 : 2 unless told).

#include <QSize>
#include <QString>

#include <optional>

namespace gm::term {

// Largest grid of terminal art: each side, and the cells in all.
inline constexpr int kMaxGridSide = 2000;
inline constexpr qint64 kMaxGridCells = 1'000'000;

struct GridRequest {
    int columns = 0;        // --columns (or the width of --size); 0: not given
    int rows = 0;           // --rows (or the height of --size); 0: not given
    bool stretch = false;   // both given: exactly that grid, not the picture's aspect
    double cellRatio = 0.5; // a cell's width over its height
    QSize window{};         // the terminal's columns x rows; empty when there is none
    QString asked = QStringLiteral("the terminal"); // what asked for the size, for the messages
};

// The grid for a picture of `picture` pixels. Given columns and rows the
// picture fits inside both (its aspect kept) unless stretch; one of them
// gives the other by the aspect; neither fits the window (one row left for
// the prompt), or 80 columns when there is no window. nullopt with a message
// that names the grid asked for when it is larger than the limits.
std::optional<QSize> terminalGrid(QSize picture, const GridRequest &request, QString *error);

// The terminal's size on `fd` (TIOCGWINSZ), else COLUMNS and LINES, else
// empty.
QSize terminalWindowSize(int fd);

} // namespace gm::term
