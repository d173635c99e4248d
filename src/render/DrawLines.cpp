#include "render/DrawLines.h"

#include "core/PictureMemory.h"
#include "lang/LanguageTable.h"
#include "prep/PrepImage.h"
#include "render/toolkit/Resample.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace gm {

namespace {

// Pixels per zone of a cell 9 wide and 17 high: the columns are 3 pixels each and the rows 6, 5
// and 6, so the outer rows hold 18 pixels and the middle one 15. These figures must agree with
// zoneRow and zoneColumn.
constexpr int kZoneArea[9] = {18, 18, 18, 15, 15, 15, 18, 18, 18};
constexpr int kWhiteCellSum = 9 * 255; // nine zones of a white 9 x 17 cell

int zoneRow(int r) { return r < 6 ? 0 : (r < 11 ? 1 : 2); }
int zoneColumn(int k) { return k < 3 ? 0 : (k < 6 ? 1 : 2); }

void setError(QString *errorMessage, const QString &text)
{
    if (errorMessage)
        *errorMessage = text;
}

// Darkens `below` with `layer` at the given opacity (0..255): each channel
// moves toward min(layer, below) by opacity / 255.
void darkenInto(QImage &below, const QImage &layer, int opacity)
{
    const QImage src = convertImage(layer, QImage::Format_RGB32);
    const int w = std::min(below.width(), src.width());
    const int h = std::min(below.height(), src.height());
    for (int y = 0; y < h; ++y) {
        QRgb *d = reinterpret_cast<QRgb *>(below.scanLine(y));
        const QRgb *s = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb a = d[x], b = s[x];
            if ((b | 0xFF000000u) == 0xFFFFFFFFu)
                continue; // white never darkens
            const auto mix = [opacity](int under, int over) {
                const int m = std::min(under, over);
                return under + ((m - under) * opacity + (m - under < 0 ? -127 : 127)) / 255;
            };
            d[x] = qRgb(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)));
        }
    }
}

} // namespace

QString editedDrawingString(const QString &text, const QString &before)
{
    // The first text entered into an empty field is replaced by the default string. Any other edit
    // is only cut to the maximum length, counted in UTF-16 units.
    if (before.isEmpty() && !text.isEmpty())
        return QString::fromUtf16(kDrawEditDefault);
    return text.left(kDrawingStringMax);
}

// The matching font does not depend on the project's settings. Its cell size must fit the zone
// layout above, which is laid out for 9 x 17 pixels.
FontKey drawLinesFont()
{
    FontKey f;
    f.face = QStringLiteral("Courier new");
    f.size = 11;
    f.bold = true;
    return f;
}

// The project's size and style shape the grid and the output through this font; the face is fixed.
FontKey drawGridFont(const ProjectParameters &params)
{
    FontKey f;
    f.face = QStringLiteral("Courier new");
    f.size = params.value(P::DrawFontSizeBar);
    f.bold = params.font.bold;
    f.italic = params.font.italic;
    return f;
}

DrawGrid BuildDrawGrid(QSize pictureSize, const FontKey &gridFont)
{
    const GlyphFace &face = *GlyphCache::instance().face(gridFont);
    DrawGrid g;
    g.picture = pictureSize;
    // The floors of 1 keep the divisions below from dividing by 0.
    g.cellWidth = std::max(1, face.textWidth(u"M"));
    g.cellHeight = std::max(1, face.lineHeight());
    // Rounding can let the last cell reach past the picture or leave a strip uncovered: with cells
    // 9 pixels wide, a width of 104 gives 12 columns (108 pixels), a width of 100 gives 11 (99
    // pixels).
    g.columns = roundHalfEven(double(std::max(0, pictureSize.width())) / g.cellWidth);
    g.rows = roundHalfEven(double(std::max(0, pictureSize.height())) / g.cellHeight);
    return g;
}

namespace {

// Calls f(x, y) for every pixel of a grid line (each once), as drawGridLayer
// paints them.
template <typename F>
void forEachGridPixel(const DrawGrid &grid, QSize size, F &&f)
{
    const int w = size.width(), h = size.height();
    // Remembers the rows painted in full, so that the vertical lines skip the crossings. A pixel
    // visited twice would be darkened twice in composeDrawLayers.
    std::vector<bool> lineRow(size_t(std::max(0, h)), false);
    for (int r = 0; r <= grid.rows; ++r) {
        // The product is formed in 64 bits, so it cannot overflow before it is compared with the
        // height.
        const long long y = static_cast<long long>(grid.cellHeight) * r;
        if (y >= h)
            break;
        lineRow[size_t(y)] = true;
        for (int x = 0; x < w; ++x)
            f(x, int(y));
    }
    for (int c = 0; c <= grid.columns; ++c) {
        const long long x = static_cast<long long>(grid.cellWidth) * c;
        if (x >= w)
            break;
        for (int y = 0; y < h; ++y)
            if (!lineRow[size_t(y)])
                f(int(x), y);
    }
}

} // namespace

QImage drawGridLayer(const DrawGrid &grid)
{
    // A failed allocation gives a null picture, which composeDrawLayers treats as no grid layer.
    QImage layer = allocateImage(grid.picture, QImage::Format_RGB32);
    if (layer.isNull())
        return layer;
    layer.fill(0xFFFFFFFFu);
    const int w = layer.width(), h = layer.height();
    // Includes grid.rows itself, which draws the closing line if it still falls inside the
    // picture.
    for (int r = 0; r <= grid.rows; ++r) {
        const long long y = static_cast<long long>(grid.cellHeight) * r;
        if (y >= h)
            break;
        std::fill_n(reinterpret_cast<QRgb *>(layer.scanLine(int(y))), w, kDrawGridColour);
    }
    for (int c = 0; c <= grid.columns; ++c) {
        const long long x = static_cast<long long>(grid.cellWidth) * c;
        if (x >= w)
            break;
        for (int y = 0; y < h; ++y)
            reinterpret_cast<QRgb *>(layer.scanLine(y))[x] = kDrawGridColour;
    }
    return layer;
}

// White is the starting colour because darkenInto passes over it, so an untouched layer does not
// show.
QImage blankDrawLayer(QSize pictureSize)
{
    QImage layer = allocateImage(pictureSize, QImage::Format_RGB32);
    if (!layer.isNull())
        layer.fill(0xFFFFFFFFu);
    return layer;
}

bool clipSegmentToCanvas(QPointF *from, QPointF *to, QSize canvas, int penWidth)
{
    // Liang-Barsky against the canvas grown by the pen's reach (half its
    // width and a pixel for the antialiased edge): what lies beyond cannot
    // paint a pixel, round ends included.
    const double reach = std::max(1, penWidth) / 2.0 + 1.0;
    const double x0 = from->x(), y0 = from->y();
    const double dx = to->x() - x0, dy = to->y() - y0;
    // t0 and t1 bound the visible part of the segment as fractions of its length; each edge can
    // only narrow them.
    double t0 = 0.0, t1 = 1.0;
    // A negative p means the segment comes in across that edge, a positive one that it goes out.
    // From (-100, 50) to (100, 50) on a 100 x 100 canvas with pen width 2, the reach is 2, the
    // left edge gives t = -98 / -200 = 0.49, and the start moves to (-2, 50).
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 + reach, canvas.width() + reach - x0, y0 + reach, canvas.height() + reach - y0};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0)
                return false; // parallel to this edge and outside it
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        // The segment would leave before it enters, so it misses the canvas.
        if (t0 > t1)
            return false;
    }
    // Ends inside stay exactly as given.
    if (t1 < 1.0)
        *to = QPointF(x0 + t1 * dx, y0 + t1 * dy);
    if (t0 > 0.0)
        *from = QPointF(x0 + t0 * dx, y0 + t0 * dy);
    return true;
}

namespace {

// The antialiased painter's cost for one line grows with the area of its
// bounding box: a long slanted segment costs the square of its length. A
// long segment is therefore painted in pieces of at most kPieceSpan pixels
// along its longer axis, each clipped to its own band of columns (or rows),
// so that every pixel is painted once, by a piece that reaches past the band
// on both sides by more than the pen: the pixels are those of the whole line
// (to the rounding of antialiased edges, a level or three), and the cost
// follows the pixels the segment covers. A pen of one pixel is drawn by the
// painter's thin-line path, which costs what its pixels cost anyway.
constexpr int kPieceSpan = 64;
// Up to this many spans a segment costs less whole than cut up.
constexpr int kWholeSpans = 4;

void strokeSegment(QPainter &p, QPointF from, QPointF to, QSize canvas, int penWidth)
{
    if (from == to || !clipSegmentToCanvas(&from, &to, canvas, penWidth))
        return;
    const double dx = to.x() - from.x(), dy = to.y() - from.y();
    const bool alongX = std::abs(dx) >= std::abs(dy);
    const double start = alongX ? from.x() : from.y();
    const double delta = alongX ? dx : dy;
    const double reach = std::max(1, penWidth) / 2.0 + 2.0;
    const int span = std::max(kPieceSpan, 4 * penWidth);
    if (penWidth <= 1 || std::abs(delta) <= kWholeSpans * span) {
        p.drawLine(from, to); // the pieces of a segment before leave no clip behind
        return;
    }
    const double lo = std::min(start, start + delta) - reach;
    const double hi = std::max(start, start + delta) + reach;
    const auto pointAt = [&](double t) {
        if (t <= 0.0)
            return from;
        if (t >= 1.0)
            return to;
        return QPointF(from.x() + t * dx, from.y() + t * dy);
    };
    for (long long band = static_cast<long long>(std::floor(lo)); band < hi; band += span) {
        const double b0 = double(band), b1 = double(band + span);
        // The piece of the segment over this band and a pen's reach beyond.
        double t0 = ((delta > 0 ? b0 - reach : b1 + reach) - start) / delta;
        double t1 = ((delta > 0 ? b1 + reach : b0 - reach) - start) / delta;
        t0 = std::clamp(t0, 0.0, 1.0);
        t1 = std::clamp(t1, 0.0, 1.0);
        if (t1 <= t0)
            continue;
        const QRect clip = alongX ? QRect(int(band), 0, span, canvas.height()) : QRect(0, int(band), canvas.width(), span);
        p.setClipRect(clip);
        p.drawLine(pointAt(t0), pointAt(t1));
    }
    p.setClipping(false);
}

QPen strokePen(bool white, int penWidth)
{
    return QPen(white ? Qt::white : Qt::black, std::max(1, penWidth), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

} // namespace

void drawLineSegment(QImage &layer, QPointF from, QPointF to, int penWidth, bool white)
{
    if (layer.isNull() || from == to || !clipSegmentToCanvas(&from, &to, layer.size(), penWidth))
        return;
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(strokePen(white, penWidth));
    strokeSegment(p, from, to, layer.size(), penWidth);
}

bool paintStrokes(QImage &layer, const std::vector<Stroke> &strokes, int penWidth, const ProgressFn &progress)
{
    if (layer.isNull())
        return true;
    long long total = 0, done = 0;
    for (const Stroke &s : strokes)
        total += s.points.empty() ? 0 : static_cast<long long>(s.points.size()) - 1;
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Far-apart points are cut to the canvas and long segments painted in
    // pieces: each segment costs what the pixels it covers cost.
    constexpr long long kReportEvery = 256;
    for (const Stroke &s : strokes) {
        p.setPen(strokePen(s.mode == StrokeMode::Eraser, penWidth));
        for (size_t i = 1; i < s.points.size(); ++i) {
            strokeSegment(p, s.points[i - 1], s.points[i], layer.size(), penWidth);
            if (++done % kReportEvery == 0 && progress && !progress(done, total))
                return false;
        }
    }
    if (progress && total > 0 && !progress(total, total))
        return false;
    return true;
}

// Averages the grey of each zone to 0..255. The picture must be 8-bit grey and contain the whole
// cell, as the rows are read without a range check. With 6 of a zone's 18 pixels black and the
// rest white, the sum is 12 * 255 * 3 = 9180, and 9180 / 54 gives 170.
GlyphZones measureCellZones(const QImage &grey, int x, int y, int cellWidth, int cellHeight)
{
    long long sum[9] = {};
    for (int r = 0; r < cellHeight; ++r) {
        const uchar *line = grey.constScanLine(y + r) + x;
        const int zr = 3 * zoneRow(r);
        for (int k = 0; k < cellWidth; ++k)
            sum[zr + zoneColumn(k)] += 3 * line[k]; // the three equal channels of a grey pixel
    }
    GlyphZones z{};
    for (int zone = 0; zone < 9; ++zone)
        z[size_t(zone)] = roundHalfEven(double(sum[zone]) / (kZoneArea[zone] * 3));
    return z;
}

// 22.95 is a hundredth of the white cell's sum of 2295. At sharpness 0 every cell that is not
// fully white counts as inked; at 20 the zone sum must be below 1836.
int drawInkThreshold(int sharpness)
{
    return roundHalfEven((100 - sharpness) * 22.95);
}

// Adds up the nine zone differences and keeps the smallest total. Entry 0 is never compared; its
// index is the answer when no glyph gets below the starting 2295. On a tie the earlier glyph wins.
int closestGlyph(const GlyphZones &cell, const std::vector<GlyphZones> &table)
{
    int best = 0;
    long long min = kWhiteCellSum;
    for (size_t k = 1; k < table.size(); ++k) {
        long long dist = 0;
        for (int zone = 0; zone < 9; ++zone)
            dist += std::llabs(static_cast<long long>(cell[size_t(zone)]) - table[k][size_t(zone)]);
        if (dist < min) {
            min = dist;
            best = int(k);
        }
    }
    return best;
}

std::optional<ArtResult> renderDrawLines(const QImage &drawnLayer, const ProjectParameters &params,
                                         QString *errorMessage)
{
    if (drawnLayer.isNull()) {
        setError(errorMessage, langMessage(287));
        return std::nullopt;
    }
    const QSize size = drawnLayer.size();
    const FontKey gridFont = drawGridFont(params);
    const DrawGrid grid = BuildDrawGrid(size, gridFont);

    // The drawing string, one glyph per UTF-16 unit; halves of surrogate
    // pairs cannot be drawn on their own and are left out.
    QString drawing = params.text(P::SignEdit).left(kDrawingStringMax);
    drawing.removeIf([](QChar c) { return c.isSurrogate(); });
    if (drawing.isEmpty())
        drawing = QString::fromUtf16(kDrawRenderDefault);
    const FontKey cellFont = drawLinesFont();
    const std::vector<GlyphZones> zones = BuildGlyphZoneTable(cellFont, drawing);
    const GlyphFace &cellFace = *GlyphCache::instance().face(cellFont);
    const int cw = std::max(1, cellFace.textWidth(u"M"));
    const int ch = std::max(1, cellFace.lineHeight());

    ArtResult result;
    result.grid = QSize(grid.columns, grid.rows);
    result.image = allocateImage(size, QImage::Format_RGB32, errorMessage);
    if (result.image.isNull())
        return std::nullopt;
    result.image.fill(0xFFFFFFFFu);
    result.html = htmlPageHead(params.rgb(P::HTMLShape), params.rgb(P::BackShape), grid.columns + 40);

    // The drawn lines at cw x ch pixels per cell, as grey.
    QImage cells;
    if (grid.columns > 0 && grid.rows > 0) {
        const long long cellPixels = static_cast<long long>(grid.columns) * cw * grid.rows * ch;
        if (cellPixels > kMaxResamplePixels) {
            setError(errorMessage, langMessage(288)
                                       .arg(grid.columns)
                                       .arg(grid.rows));
            return std::nullopt;
        }
        // The resampler reads 32-bit layers row by row: no full-size copy.
        cells = ResampleBitmap(drawnLayer.format() == QImage::Format_RGB32 ? drawnLayer
                                                                             : convertImage(drawnLayer, QImage::Format_ARGB32),
                               grid.columns * cw, grid.rows * ch, errorMessage);
        if (cells.isNull())
            return std::nullopt;
        cells = convertImage(cells, QImage::Format_Grayscale8);
    }

    const GlyphFace &textFace = *GlyphCache::instance().face(gridFont);
    const int threshold = drawInkThreshold(params.value(P::CutOffBar2));
    const int ow = grid.columns > 0 ? roundHalfEven(double(size.width()) / grid.columns) : 0;
    const int oh = grid.rows > 0 ? roundHalfEven(double(size.height()) / grid.rows) : 0;
    result.text.reserve(grid.rows);
    for (int i = 0; i < grid.rows; ++i) {
        QString line, html;
        line.reserve(grid.columns);
        for (int j = 0; j < grid.columns; ++j) {
            const GlyphZones cell = measureCellZones(cells, j * cw, i * ch, cw, ch);
            int sum = 0;
            for (int v : cell)
                sum += v;
            // A cell with ink gets the closest glyph; a cell no glyph comes
            // near (possible only with a string of spaces) stays blank.
            const int best = sum < threshold ? closestGlyph(cell, zones) : 0;
            const QChar c = best > 0 ? drawing.at(best - 1) : QChar(u' ');
            line += c;
            appendHtmlEscaped(html, c);
            if (c == u' ')
                continue;
            drawChar(result.image, textFace, j * ow, i * oh, c.unicode(), 0xFF000000u);
            RecordPlacedChar(result.placed, j * ow, i * oh, 0, 0, gridFont.size, gridFont.face,
                             QStringView(&c, 1));
        }
        result.text.append(line);
        result.html.append(html);
    }
    result.html += htmlPageFoot();
    return result;
}

QImage composeDrawLayers(QSize size, const DrawLayers &layers)
{
    QImage out = allocateImage(size, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    out.fill(0xFFFFFFFFu);
    if (!layers.guide.isNull() && layers.guideOpacity > 0) {
        QPainter p(&out);
        p.setOpacity(std::clamp(layers.guideOpacity, 0, 255) / 255.0);
        p.drawImage(0, 0, convertImage(layers.guide, QImage::Format_RGB32));
    }
    if (layers.showGrid && !layers.grid.isNull()) {
        darkenInto(out, layers.grid, kDrawGridOpacity);
    } else if (layers.showGrid && layers.gridLines) {
        // The same as darkening with the grid layer, without making it.
        const QRgb line = kDrawGridColour;
        const auto mix = [](int under, int over) {
            const int m = std::min(under, over);
            return under + ((m - under) * kDrawGridOpacity + (m - under < 0 ? -127 : 127)) / 255;
        };
        forEachGridPixel(*layers.gridLines, out.size(), [&](int x, int y) {
            QRgb &d = reinterpret_cast<QRgb *>(out.scanLine(y))[x];
            d = qRgb(mix(qRed(d), qRed(line)), mix(qGreen(d), qGreen(line)), mix(qBlue(d), qBlue(line)));
        });
    }
    if (layers.showText && !layers.text.isNull())
        darkenInto(out, layers.text, 255);
    if (layers.showDrawn && !layers.drawn.isNull())
        darkenInto(out, layers.drawn, 255);
    return out;
}

} // namespace gm
