/*
 * Chooses, names and draws the block tiles, each known by one number from 0 to 6. drawStrip paints
 * tileInk's patterns once into a shared strip, and stampBlockTile copies tiles from it into a
 * picture. tileInk and the entity and character tables must keep the same order, or the HTML and
 * the picture would show different tiles.
 */
#include "render/BlockTiles.h"

#include "core/Numeric.h"

#include <algorithm>

namespace gm {

namespace {

bool tileInk(int tile, int x, int y)
{
    const bool evenRow = (y % 2) == 0;
    switch (tile) {
    case 1: // light shade: two dots a row, shifted on alternate rows
        return evenRow ? (x == 3 || x == 7) : (x == 1 || x == 5);
    case 2: // medium shade: a checkerboard
        return evenRow ? (x % 2 == 1) : (x % 2 == 0);
    case 3: // dark shade: checkerboard rows between full rows
        return evenRow ? (x % 2 == 1) : true;
    case 4:
        return true;
    case 5:
        return y >= kBlockTileHeight / 2;
    case 6:
        return y < kBlockTileHeight / 2;
    default:
        return false;
    }
}

QImage drawStrip()
{
    QImage strip(kBlockTileWidth * kBlockTileCount, kBlockTileHeight, QImage::Format_ARGB32);
    for (int y = 0; y < strip.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(strip.scanLine(y));
        for (int x = 0; x < strip.width(); ++x)
            row[x] = tileInk(x / kBlockTileWidth, x % kBlockTileWidth, y) ? 0xFF000000u : 0xFFFFFFFFu;
    }
    return strip;
}

} // namespace

const QImage &blockTileStrip()
{
    // Built by the first caller while the language holds other threads back, so several threads
    // may stamp at once.
    static const QImage strip = drawStrip();
    return strip;
}

const char *blockTileEntity(int tile)
{
    static const char *const entities[kBlockTileCount] = {
        "", "&#9617;", "&#9618;", "&#9619;", "&#9608;", "&#9604;", "&#9600;",
    };
    return tile >= 0 && tile < kBlockTileCount ? entities[tile] : "";
}

char32_t blockTileCharacter(int tile)
{
    static constexpr char32_t characters[kBlockTileCount] = {U' ', 0x2591, 0x2592, 0x2593, 0x2588, 0x2584, 0x2580};
    return tile >= 0 && tile < kBlockTileCount ? characters[tile] : U' ';
}

// The half-block tests come first because an average loses the contrast: lu 255 and ll 0 average
// to 128, which would give medium shade. Ties round to even, so 100 and 101 average 100.5, become
// 100 and give tile 3.
int chooseBlockTile(int lu, int ll)
{
    if (ll < 50 && lu > 200)
        return 5;
    if (lu < 50 && ll > 200)
        return 6;
    const int t = roundHalfEven((lu + ll) / 2.0);
    if (t <= 50)
        return 4;
    if (t <= 100)
        return 3;
    if (t <= 150)
        return 2;
    if (t <= 200)
        return 1;
    return 0;
}

void stampBlockTile(QImage &target, int x, int y, int tile, const QRgb *colour)
{
    if (tile <= 0 || tile >= kBlockTileCount || target.isNull())
        return;
    stampBlockTile(BlockTarget{reinterpret_cast<QRgb *>(target.bits()), target.bytesPerLine() / qsizetype(sizeof(QRgb)),
                               target.width(), target.height()},
                   x, y, tile, colour);
}

void stampBlockTile(const BlockTarget &target, int x, int y, int tile, const QRgb *colour)
{
    // Tile 0 writes nothing, so a blank cell keeps what the target holds; tiles 1 to 6 write their
    // white pixels too.
    if (tile <= 0 || tile >= kBlockTileCount)
        return;
    const QImage &strip = blockTileStrip();
    const int x0 = std::max(0, x), x1 = std::min(target.width, x + kBlockTileWidth);
    const int y0 = std::max(0, y), y1 = std::min(target.height, y + kBlockTileHeight);
    const QRgb ink = colour ? (*colour | 0xFF000000u) : 0xFF000000u;
    for (int ty = y0; ty < y1; ++ty) {
        // Shifted back by x so that one index serves both rows: tile 2 stamped at x = 40 reads
        // strip column 16 when tx is 40.
        const auto *src = reinterpret_cast<const QRgb *>(strip.constScanLine(ty - y))
                          + tile * kBlockTileWidth - x;
        QRgb *dst = target.pixels + ty * target.stride;
        for (int tx = x0; tx < x1; ++tx)
            dst[tx] = src[tx] == 0xFFFFFFFFu ? 0xFFFFFFFFu : ink;
    }
}

} // namespace gm
