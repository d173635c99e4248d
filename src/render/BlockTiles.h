#pragma once
// The seven 8 x 16 pixel tiles of the block variant of ASCII art, drawn in
// black on white side by side into one 56 x 16 strip: blank, light shade,
// medium shade, dark shade, full block, lower half and upper half. Each tile
// stands for one block character of the HTML page.

#include <QImage>
#include <QRgb>

namespace gm {

inline constexpr int kBlockTileWidth = 8;
inline constexpr int kBlockTileHeight = 16;
inline constexpr int kBlockTileCount = 7;

// The strip of all seven tiles (56 x 16, Format_ARGB32, opaque).
const QImage &blockTileStrip();

// The HTML character entity of tile 1..6 ("&#9617;" ...), empty for tile 0.
const char *blockTileEntity(int tile);

// The Unicode block character of tile 1..6 (U+2591 light shade ... U+2580
// upper half block), a space for tile 0.
char32_t blockTileCharacter(int tile);

// The tile for one text cell from the lightness of its upper and lower
// picture pixel (0..255): 0 (blank) to 6.
int chooseBlockTile(int upperLightness, int lowerLightness);

// Copies tile `tile` to (x, y) of target. Without colour the tile is copied
// as it is, black on white; with a colour its black pixels take that colour.
// Pixels outside the target are clipped.
void stampBlockTile(QImage &target, int x, int y, int tile, const QRgb *colour);

// The same onto 32-bit pixels held elsewhere (rows `stride` pixels apart):
// several threads may stamp their own rows of one picture at once.
struct BlockTarget {
    QRgb *pixels;
    qsizetype stride;
    int width;
    int height;
};
void stampBlockTile(const BlockTarget &target, int x, int y, int tile, const QRgb *colour);

} // namespace gm
