#pragma once
// The expander page: the expander's characters drawn again on an A-series
// page in landscape at 300 dots per inch, black on a transparent background
// (anti-aliased edges become partial transparency), ready to print.

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace gm {

class PlacedCharacterList;

// "A5", "A4", "A3", "A2": the items of the "Print size" list, index 0..3.
const QStringList &expanderPageNames();
// The page of list index 0..3 in pixels: 2480 x 1748, 3508 x 2472,
// 4961 x 3496, 7015 x 4944. An index out of range gives an empty size.
QSize expanderPageSize(int index);

// Draws every placed character, scaled from the view (viewSize, the canvas
// the characters were laid out on) to the page by the smaller of the two
// ratios, centred on its scaled position and turned by its angle, in its
// own face. The result is Format_ARGB32: black with the coverage as alpha.
// Null with a message when the index or the view is invalid or memory runs
// out.
QImage RenderExpanderPage(const PlacedCharacterList &placed, QSize viewSize, int pageIndex,
                          QString *errorMessage);

// Writes the page with its transparency, 300 dots per inch recorded, in the
// format of the file's extension: PNG and TIFF keep the alpha; BMP and JPEG
// have none and get the page on white.
// Atomic; false with a message.
bool writeExpanderPage(const QImage &page, const QString &path, QString *errorMessage);

} // namespace gm
