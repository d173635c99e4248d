#pragma once
// The result as a PDF document of text cut into a grid of pages, so that a
// large mosaic can be printed as tiles. Every placed character is written in
// its own face, size, colour and angle; the fonts are embedded.
//
// Geometry in result pixels: the result W x H is cut into nH pages across
// and nV down, tiles of tw = W / nH by th = H / nV. Each page also shows a
// margin of 2F to the right and 3F below (F the text mosaic's font size), so
// a character near a tile edge is on both neighbouring pages and printed
// tiles overlap. Pages run down the first column, then down the second.

#include <QSize>
#include <QString>
#include <QStringList>

namespace gm {

struct DrawingSettings;
struct ExportSource;

struct PdfPageGrid {
    int across = 1;          // nH
    int down = 1;            // nV
    double tileWidth = 0;    // tw
    double tileHeight = 0;   // th
    double marginX = 0;      // 2F
    double marginY = 0;      // 3F
    QSize pagePixels;        // Round(tw + 2F) x Round(th + 3F)
    QSize pagePoints;        // the same in points at the window's pixels per inch

    int pageCount() const { return across * down; }
    // Whether a character at (x, y) is drawn on the page of column i and
    // row j (both from 1).
    bool contains(int i, int j, int x, int y) const;
    // The page position of (x, y) on that page.
    int pageX(int i, int x) const;
    int pageY(int j, int y) const;
};

// The grid for the settings; pages across and down are kept within 1..25.
PdfPageGrid pdfPageGrid(const DrawingSettings &drawing);

// The document information entries.
QString pdfTitle(int pageCount); // "Glyphmesh 7 document page 1/N"
inline constexpr char kPdfSubject[] = "Glyphmesh 7 PDF print";
inline constexpr char kPdfKeywords[] = "Glyphmesh 7, Text Mosaic, ASCII Art, Word Art, Draw Art, Crazy Characters";
inline constexpr char kPdfAuthor[] = "Glyphmesh 7, character art from pictures";
inline constexpr char kPdfCreator[] = "Glyphmesh 7";

// Writes the document to `path` as it stands, atomically. A page that fails
// is logged ("PDF writing error: ...") and appended to *pageErrors, and the
// other pages are still written; false only when the file itself could not
// be made, with the reason in *errorMessage.
bool writePdfTiles(const ExportSource &source, const QString &path, QString *errorMessage,
                   QStringList *pageErrors = nullptr);

} // namespace gm
