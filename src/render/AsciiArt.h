#pragma once
// ASCII art: the picture redrawn as a grid of characters chosen by darkness.
//
// Text variant: one printable ASCII character (33..126) per cell, picked from
// the bold ink ramp of the canvas font, drawn in the colour of the cell; it
// gives a picture, plain-text lines and colour HTML lines.
// Block variant: two picture rows per text row drawn as 8 x 16 shade and
// half-block tiles; it gives a picture and HTML lines of character entities.
//
// The same functions serve a Start in the window, the command-line tool and
// every frame of a movie. They read only the picture and the parameters.

#include "base/ThreadBudget.h"
#include "core/ProjectParameters.h"
#include "core/Random.h"
#include "render/toolkit/GlyphCache.h"
#include "render/toolkit/GlyphMetrics.h"
#include "render/toolkit/PlacedCharacterList.h"
#include "render/toolkit/RenderTypes.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace gm {

// One character cell of a text result with the colour it is drawn in, for a
// colour terminal. A blank cell has no ink (alpha 0).
struct TextCell {
    char32_t character = U' ';
    QRgb ink = 0;
};

// What one art render leaves behind (ASCII art, word art, text art).
struct ArtResult {
    QImage image;                // the canvas, opaque 32-bit; null when it has no pixels
    PlacedCharacterList placed;  // every character or word drawn
    QStringList text;            // plain-text result lines (may stay empty)
    QStringList html;            // HTML result lines (may stay empty)
    // The text lines' cells with their colours, one row a line; only when the
    // run was asked for them (ASCII art's terminalText).
    std::vector<std::vector<TextCell>> cells;
    QSize grid;                  // columns x rows of the character grid
    QSize size;                  // the picture's size, also when it was not drawn (see renderAsciiArt)
    bool cancelled = false;      // stopped early; the result holds what was done
};

enum class ArtStatus { Done, Cancelled, Failed };

// The canvas of an ASCII-art run: the picture the characters go on and the
// font they are drawn in.
struct AsciiCanvas {
    QImage image;                   // Format_ARGB32_Premultiplied, opaque; null when not drawn
    QSize size{0, 0};               // the canvas's size when it has no image
    // The area the characters are laid on: the image's size, or `size`.
    QSize area() const { return image.isNull() ? size : image.size(); }
    FontKey font;                  // face, size in points, style
    const GlyphFace *face = nullptr;
    int cellWidth = 1;              // text width of "M"
    int cellHeight = 1;             // text height of "M"
    // False while the image still has to be filled with the background: the
    // run fills it strip by strip as it draws, on the threads.
    bool filled = true;
    // Threads that choose and draw the characters, row band by row band (the
    // same result with any number).
    int drawThreads = threadBudget();
    // The grid the canvas holds: Round(width / cellWidth) x Round(height / cellHeight).
    QSize grid() const;
};

// The canvas for a source of sourceSize: the source scaled by SizeBar2 / 10,
// filled with the background colour, in the render font (or the typewriter
// face) at FontSizeBar2 points. A canvas of no pixels has a null image (it
// gets no rows and no characters); nullopt with a message when it is too large.
// With allocate false the canvas has its size but no image: the characters
// are chosen and placed, not drawn. With fill false the image is made but
// not yet filled (AsciiCanvas::filled): the run on it fills it.
std::optional<AsciiCanvas> prepareAsciiCanvas(QSize sourceSize, const ProjectParameters &params,
                                              QString *errorMessage, bool allocate = true, bool fill = true);

// The ramp pick: the first rank (1..94) of the bold ramp whose value reaches
// Round((darkness + variance / 50 * (Random(100) - 50)) * cover / 50),
// clamped to 0..255; 94 when no earlier rank does.
int pickRampIndex(int darkness, const GlyphDensityTable &table, int variance, int cover,
                  Random &random);

// The same picks for one table, with the rank of every target looked up.
class RampPicker
{
public:
    explicit RampPicker(const GlyphDensityTable &table);
    int pick(int darkness, int variance, int cover, Random &random) const
    {
        return pickWith(darkness, variance, cover, random.below(100));
    }
    // The pick with its Random(100) already drawn.
    int pickWith(int darkness, int variance, int cover, int drawn) const;

private:
    std::array<uint8_t, 256> m_rank{};
};

// The head and foot of the HTML page around every text result.
// tableWidth is the number in "<table width=...>".
QStringList htmlPageHead(QRgb htmlTextColour, QRgb backgroundColour, int tableWidth);
QStringList htmlPageFoot();

// Escapes "&", "<" and ">" so that a character of the art is shown as itself
// and never read as markup.
void appendHtmlEscaped(QString &html, QChar c);

// Text variant onto a prepared canvas: characters drawn, one line per text
// row appended to text and html, one placed record per character. table is
// the density table of the canvas font. Stops when progress returns false
// (Cancelled; the rows done stay) and fails only when the source cannot be
// reduced to the grid.
ArtStatus renderAsciiText(AsciiCanvas &canvas, const QImage &source,
                          const GlyphDensityTable &table, const ProjectParameters &params,
                          Random &random, const ProgressFn &progress, QStringList &text,
                          QStringList &html, PlacedCharacterList *placed,
                          QString *errorMessage, std::vector<std::vector<TextCell>> *cells = nullptr);

// The text variant drawn onto `picture` itself, which is also its source: a
// movie frame becomes its own art without a canvas of its own. The canvas
// gives the font and the area (prepared without an image, at the picture's
// size). The picture is reduced to the grid, then filled with the
// background and drawn on; its pixels end as those of renderAsciiText's
// canvas. No lines or placed records are made. When it fails or is stopped
// the picture is left as it was; a picture that is not 32-bit becomes
// Format_ARGB32_Premultiplied. rowsDone, when given, is told as the rows of
// the picture become final (see GlyphBatch::drawOnBackground); it is not
// called when the render fails or is stopped.
ArtStatus renderAsciiTextOnto(QImage &picture, AsciiCanvas &canvas, const GlyphDensityTable &table,
                              const ProjectParameters &params, Random &random, const ProgressFn &progress,
                              QString *errorMessage, const std::function<void(int rows)> &rowsDone = {});

// Block variant: the canvas is resized to (columns x 8) x (rows x 16) and
// filled with the background colour, then tiled; lines go to html, and when
// given, to text as block characters and to cells with the tiles' colours.
ArtStatus renderAsciiBlocks(AsciiCanvas &canvas, const QImage &source,
                            const ProjectParameters &params, const ProgressFn &progress,
                            QStringList &html, QString *errorMessage, QStringList *text = nullptr,
                            std::vector<std::vector<TextCell>> *cells = nullptr);

// A whole ASCII-art run on source: canvas, density table, page head, the
// variant CBBlok chooses, page foot. nullopt with a message when the source
// is empty or the result would be too large.
// pictureSize is the size the canvas follows; empty means source.size().
// A caller that loaded a reduced picture (see asciiSourceNeed) passes the
// picture's own size here. With drawPicture false the text variant gives its
// text, HTML and placed characters without making or drawing the picture
// (result.image stays null, result.size is its size); the block variant,
// whose HTML follows the picture, always draws. With terminalText the result
// also holds its cells (see ArtResult::cells), and the block variant text
// lines of block characters.
std::optional<ArtResult> renderAsciiArt(const QImage &source, const ProjectParameters &params,
                                        Random &random, const ProgressFn &progress,
                                        QString *errorMessage, QSize pictureSize = {},
                                        bool drawPicture = true, bool terminalText = false);

// The grid a run on a picture of pictureSize reduces the picture to: columns
// x rows for the text variant, columns x (rows x 2) for the block variant.
// A source of at least this size gives the cells their colours; a loader may
// decode no more than a small multiple of it.
QSize asciiSourceNeed(QSize pictureSize, const ProjectParameters &params);

} // namespace gm
