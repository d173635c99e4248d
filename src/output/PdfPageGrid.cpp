/*
 * Computes which part of the result each PDF page shows, its size, and where a character lands on
 * it.
 */
#include "output/PdfTiles.h"

#include "core/Numeric.h"
#include "output/DrawingExport.h"

#include <algorithm>

namespace gm {

// With tiles 300 wide and a margin of 20, x = 310 is on column 1 (below 320) and on column 2 (from
// 300), at page positions 310 and 10.
bool PdfPageGrid::contains(int i, int j, int x, int y) const
{
    return tileWidth * (i - 1) <= x && x < tileWidth * i + marginX && tileHeight * (j - 1) <= y
        && y < tileHeight * j + marginY;
}

int PdfPageGrid::pageX(int i, int x) const { return roundHalfEven(x - tileWidth * (i - 1)); }
int PdfPageGrid::pageY(int j, int y) const { return roundHalfEven(y - tileHeight * (j - 1)); }

PdfPageGrid pdfPageGrid(const DrawingSettings &d)
{
    PdfPageGrid g;
    g.across = std::clamp(d.pagesAcross, 1, kMaxPdfDivisions);
    g.down = std::clamp(d.pagesDown, 1, kMaxPdfDivisions);
    g.tileWidth = double(d.resultSize.width()) / g.across;
    g.tileHeight = double(d.resultSize.height()) / g.down;
    g.marginX = 2.0 * d.fontSize;
    g.marginY = 3.0 * d.fontSize;
    // An unset resolution falls back to 96, which also avoids dividing by zero: 960 pixels become
    // 720 points.
    const double ppi = d.pixelsPerInch > 0 ? d.pixelsPerInch : 96.0;
    g.pagePixels = QSize(roundHalfEven(g.tileWidth + g.marginX), roundHalfEven(g.tileHeight + g.marginY));
    g.pagePoints = QSize(roundHalfEven(72.0 / ppi * (g.tileWidth + g.marginX)),
                         roundHalfEven(72.0 / ppi * (g.tileHeight + g.marginY)));
    return g;
}

QString pdfTitle(int pageCount)
{
    return QStringLiteral("Glyphmesh 7 document page %1/%2").arg(1).arg(pageCount);
}

} // namespace gm
