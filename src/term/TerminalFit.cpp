/*
 * Works out the character grid for a picture and rejects one that is too large, and measures the
 * terminal it may have to fit. The measured size reaches the grid calculation through the
 * request's window, which counts only when neither columns nor rows are given. Every branch uses
 * one factor, rows per column, and the limits are checked once at the end, so they also hold for
 * an exact stretched grid.
 */
#include "term/TerminalFit.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <sys/ioctl.h>

namespace gm::term {

namespace {

// The cap keeps huge or infinite quotients inside int, so they reach the limit check as a number
// that is refused.
int roundedAtLeastOne(double v)
{
    return int(std::max(1.0, std::min(1e9, std::nearbyint(v))));
}

} // namespace

std::optional<QSize> terminalGrid(QSize picture, const GridRequest &request, QString *error)
{
    const double w = std::max(1, picture.width()), h = std::max(1, picture.height());
    // Rows per column that keep the picture's aspect on cells of cellRatio.
    const double rowsPerColumn = h / w * request.cellRatio;
    QSize grid;
    if (request.columns > 0 && request.rows > 0) {
        if (request.stretch) {
            grid = QSize(request.columns, request.rows);
        } else {
            const int rows = roundedAtLeastOne(request.columns * rowsPerColumn);
            // With 0.25 rows per column, a request of 80 x 10 would need 20 rows, so the height
            // decides and the grid becomes 40 x 10.
            grid = rows <= request.rows ? QSize(request.columns, rows)
                                        : QSize(std::min(request.columns, roundedAtLeastOne(request.rows / rowsPerColumn)),
                                                request.rows);
        }
    } else if (request.columns > 0) {
        grid = QSize(request.columns, roundedAtLeastOne(request.columns * rowsPerColumn));
    } else if (request.rows > 0) {
        grid = QSize(roundedAtLeastOne(request.rows / rowsPerColumn), request.rows);
    } else if (!request.window.isEmpty()) {
        const int across = request.window.width();
        // An 80 x 24 window leaves 23 rows; a square picture on 1 : 2 cells would need 40, so it
        // gets 46 x 23. A window one row high still gives one row.
        const int down = std::max(1, request.window.height() - 1);
        const int rows = roundedAtLeastOne(across * rowsPerColumn);
        grid = rows <= down ? QSize(across, rows)
                            : QSize(std::min(across, roundedAtLeastOne(down / rowsPerColumn)), down);
    } else {
        grid = QSize(80, roundedAtLeastOne(80 * rowsPerColumn));
    }
    // Both limits are inclusive: 2000 x 500 passes, 2000 x 501 has too many cells. The error text
    // is written only on refusal.
    if (grid.width() > kMaxGridSide || grid.height() > kMaxGridSide
        || qint64(grid.width()) * grid.height() > kMaxGridCells) {
        *error = QStringLiteral("%1 makes the art %2 x %3 characters; terminal art is at most %4 characters "
                                "each way and %5 in all")
                     .arg(request.asked)
                     .arg(grid.width())
                     .arg(grid.height())
                     .arg(kMaxGridSide)
                     .arg(kMaxGridCells);
        return std::nullopt;
    }
    return grid;
}

QSize terminalWindowSize(int fd)
{
    struct winsize size {};
    // A call that succeeds but reports zero columns or rows counts as no answer, and the
    // environment is tried.
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0)
        return QSize(size.ws_col, size.ws_row);
    bool okColumns = false, okLines = false;
    const int columns = qEnvironmentVariableIntValue("COLUMNS", &okColumns);
    const int lines = qEnvironmentVariableIntValue("LINES", &okLines);
    // COLUMNS alone is enough: without a usable LINES the height is set so large that the width
    // decides the grid. LINES alone gives an empty size.
    if (okColumns && columns > 0)
        return QSize(columns, okLines && lines > 0 ? lines : 1 << 20);
    return QSize();
}

} // namespace gm::term
