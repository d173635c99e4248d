#pragma once
// Printing a result over several sheets: the picture is laid on a page of
// the printer's shape at the picture's own resolution (fitted, at the left or
// centred, at the user's scale), that page is cut into a grid of tiles, and
// each tile is printed on a sheet of its own, fitted with its aspect kept and
// centred. Sheets run down the first column of tiles, then down the second.

#include "render/toolkit/RenderTypes.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>

class QPagedPaintDevice;

namespace gm {

inline constexpr int kMaxPrintPages = 20;
inline constexpr char kPrintJobTitle[] = "Tesselk Print";

struct PrintLayout {
    bool landscape = true;   // "Landscape" (else "Portrait")
    bool centre = false;     // "Center the picture" (else "Fill picture")
    double userScale = 1.0;  // the preview's scale relative to its fit, at most 1
    int across = 1;          // pages over the width, 1..20
    int down = 1;            // pages over the height, 1..20
};

// The orientation printed: with as many pages across as down the one chosen;
// otherwise landscape when a preview tile (previewArea / pages) is wider than high.
bool printLandscape(const PrintLayout &layout, QSize previewArea);

// The page picture of `picture` for a printable area of `printable` printer
// pixels: white, the sheet's shape at the picture's resolution, with the
// picture (scaled by userScale) at the top left or centred. Null with
// *errorMessage when it cannot be made.
QImage printPage(const QImage &picture, QSize printable, const PrintLayout &layout, QString *errorMessage);

// The tiles of the page picture in printing order: (1,1), (1,2), ... down
// the first column, then the second. Every tile has the same size.
QList<QImage> printTiles(const QImage &page, int across, int down);

// Prints the tiles on `device`, one per sheet, each fitted to the sheet with
// its aspect kept and centred. False with *errorMessage when the device
// cannot be painted on. `progress` hears of each sheet; when it returns
// false, `abort` is called (a printer drops its job) and printing stops with
// exportCancelledMessage().
bool printTileSheets(QPagedPaintDevice &device, const QList<QImage> &tiles, QString *errorMessage,
                     const ProgressFn &progress = {}, const std::function<void()> &abort = {});

} // namespace gm
