/*
 * Measures text and pictures so that characters can be sized, placed and picked to suit an image.
 * The text measurements fetch a face from the program-wide GlyphCache and walk its masks with
 * forEachCellPixel, each caller keeping its own tally of the coverages it is handed. The picture
 * routines read pixels directly, mostly their blue component, and clip or clamp coordinates to the
 * image. Some results feed later calls: BuildInkRowTable must run before DynamicCharSize, and
 * SortWordsByLength before PickWordNearWidth. Nothing is stored here between calls; callers hold
 * the tables.
 */
#include "render/toolkit/GlyphMetrics.h"

#include "core/Numeric.h"
#include "render/toolkit/FontList.h"

#include <algorithm>
#include <limits>

namespace gm {

// Black text drawn on opaque white turns a pixel of coverage m into grey
// 255 - m (see drawGlyph). So the ink questions are answered on the cached
// coverage masks directly: a touched pixel has coverage above 0, a fully
// inked one coverage 255, and a pixel's colour sum is 3 x (255 - coverage).
// No scratch picture is needed.

namespace {

// Saturates instead of wrapping: 40000 becomes 32767, where a bare cast would give a negative
// number.
int16_t clamp16(int v)
{
    return static_cast<int16_t>(std::clamp(v, int(std::numeric_limits<int16_t>::min()),
                                           int(std::numeric_limits<int16_t>::max())));
}

// Calls f(column, row, coverage) for every mask pixel of the string laid out
// with its cell's top-left at (0, 0) that falls inside the cell w x h.
template <typename F>
void forEachCellPixel(const GlyphFace &face, QStringView text, int w, int h, F &&f)
{
    const int baseline = face.ascent();
    int pen = 0;
    auto one = [&](char32_t c) {
        const GlyphMask &g = face.glyph(c);
        const int x0 = pen + g.left;
        const int y0 = baseline - g.top;
        // Clip the mask to the cell before looping, so f needs no bounds checks. With the pen at 0
        // and left = -2, x0 is -2 and c0 becomes 2, so the first two mask columns are skipped.
        const int r0 = std::max(0, -y0), r1 = std::min(g.height, h - y0);
        const int c0 = std::max(0, -x0), c1 = std::min(g.width, w - x0);
        for (int r = r0; r < r1; ++r) {
            const uint8_t *row = g.coverage + static_cast<size_t>(r) * g.pitch;
            for (int k = c0; k < c1; ++k)
                f(x0 + k, y0 + r, row[k]);
        }
        // Where neighbouring masks overlap, f gets the same pixel once per glyph, so callers that
        // add up coverage see both.
        pen += g.advance;
    };
    forEachChar(text, one);
    // The bar comes last and spans the whole advance width, so f can get a pixel a second time
    // that a glyph already reported.
    if (face.fontKey().underline && pen > 0) {
        for (int t = 0; t < face.underlineThickness(); ++t) {
            const int row = baseline + face.underlinePosition() + t;
            if (row < 0 || row >= h)
                continue;
            for (int k = 0; k < std::min(pen, w); ++k)
                f(k, row, uint8_t(255));
        }
    }
}

int blueOf(const QImage &img, int x, int y)
{
    return static_cast<int>(reinterpret_cast<const QRgb *>(img.constScanLine(y))[x] & 0xFF);
}

bool is32Bit(const QImage &img)
{
    return img.format() == QImage::Format_ARGB32 || img.format() == QImage::Format_RGB32
           || img.format() == QImage::Format_ARGB32_Premultiplied;
}

// Blue component of a pixel in any format (fast for 32-bit pictures).
int blueAt(const QImage &img, int x, int y)
{
    return is32Bit(img) ? blueOf(img, x, y) : qBlue(img.pixel(x, y));
}

} // namespace

// Finds the inked box by taking the extremes of all pixels with coverage above 0. Positions count
// from the text cell's corner, Right and Bottom are inclusive, and the results are saturated to 16
// bits.
TWidth MeasureInkBox(const FontKey &font, QStringView text)
{
    static const QString dot = QStringLiteral(".");
    // A lone space has no ink to measure, so a full stop stands in for it; Width then is the full
    // stop's too. Longer runs of spaces are not replaced.
    if (text == QLatin1String(" "))
        text = dot;
    const GlyphFace &face = *GlyphCache::instance().face(font);
    const int w = std::min(face.textWidth(text), 32767);
    const int h = std::min(face.lineHeight(), 32767);

    int left = std::numeric_limits<int>::max(), right = -1;
    int top = std::numeric_limits<int>::max(), bottom = -1;
    forEachCellPixel(face, text, w, h, [&](int x, int y, uint8_t cov) {
        if (cov == 0)
            return;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    });
    // Cell columns start at 0, so right is still -1 only if no ink was seen. The box then becomes
    // the whole cell; for an empty text, w is 0 and Right ends as -1.
    if (right < 0) { // no ink
        left = 0;
        right = w - 1;
        top = 0;
        bottom = h - 1;
    }
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, w - 1);
    bottom = std::min(bottom, h - 1);

    TWidth r;
    r.Left = clamp16(left);
    r.Right = clamp16(right);
    r.Top = clamp16(top);
    r.Bottom = clamp16(bottom);
    r.Width = clamp16(w);
    r.Height = clamp16(h);
    // A difference of inclusive edges, one less than the number of columns: ink in columns 2 to 9
    // gives 7.
    r.NetWidth = clamp16(right - left);
    r.NetHeight = clamp16(bottom - top);
    return r;
}

// Records, for the characters 32 to 126, how many rows of the cell lie above and below the fully
// covered ones. Other entries, and characters without a single fully covered pixel, keep the
// table's initial value.
InkRowTable BuildInkRowTable(const FontKey &font)
{
    InkRowTable table;
    const GlyphFace &face = *GlyphCache::instance().face(font);
    const int h = face.lineHeight();
    for (char16_t c = 32; c <= 126; ++c) {
        const QChar qc(c);
        const QStringView s(&qc, 1);
        const int w = face.textWidth(s);
        int first = -1, last = -1;
        forEachCellPixel(face, s, w, h, [&](int, int y, uint8_t cov) {
            // Only solid pixels count; soft edge rows are treated as blank. With h = 18 and solid
            // rows 3 to 13, the entry is {3, 4}.
            if (cov != 255)
                return;
            if (first < 0 || y < first)
                first = y;
            last = std::max(last, y);
        });
        if (first >= 0)
            table[c] = {first, h - 1 - last};
    }
    return table;
}

// Ranks the characters 33 to 126 by how much of a common cell they touch, separately for four
// styles: 1 normal, 2 bold, 3 italic, 4 both. Rank 1 is the lightest, and values are stretched so
// that each style runs from 0 to 255.
GlyphDensityTable BuildGlyphDensityTable(const FontKey &font)
{
    GlyphDensityTable table;
    FontKey fontKey = font;
    // An underline would add the same kind of bar to the characters and blur the differences being
    // measured.
    fontKey.underline = false;
    // The cell: width and line height of "M" in the normal style.
    fontKey.bold = fontKey.italic = false;
    const GlyphFace &normal = *GlyphCache::instance().face(fontKey);
    const int w = normal.advance(U'M');
    const int h = normal.lineHeight();
    // All styles are divided by this one area and clipped to this cell, which keeps their counts
    // on one scale. The lower bound of 1 avoids a division by zero.
    const double area = double(std::max(w, 1)) * std::max(h, 1);

    for (int style = 1; style <= 4; ++style) {
        fontKey.bold = style == 2 || style == 4;
        fontKey.italic = style == 3 || style == 4;
        const GlyphFace &face = *GlyphCache::instance().face(fontKey);
        int coverage[95] = {};
        int maxCov = 0, minCov = 2550;
        for (int idx = 1; idx <= 94; ++idx) {
            const QChar qc(char16_t(idx + 32));
            int count = 0;
            forEachCellPixel(face, QStringView(&qc, 1), w, h, [&](int, int, uint8_t cov) {
                count += cov != 0;
            });
            // Share of touched pixels on a scale of 0 to 2550: 30 pixels in a 10 x 15 cell give 30
            // / 150 * 2550 = 510.
            coverage[idx] = roundHalfEven(count / area * 2550.0);
            maxCov = std::max(maxCov, coverage[idx]);
            minCov = std::min(minCov, coverage[idx]);
        }
        std::vector<int> key(94), index(94);
        // Stretch to 0..255: with minCov 100 and maxCov 610, a coverage of 300 becomes 200 * 0.5 =
        // 100.
        for (int idx = 1; idx <= 94; ++idx) {
            // All characters alike (a font without glyphs): every value 0.
            key[size_t(idx - 1)] = maxCov > minCov
                                       ? roundHalfEven(255.0 / (maxCov - minCov)
                                                       * (coverage[idx] - minCov))
                                       : 0;
            index[size_t(idx - 1)] = idx;
        }
        SortByKey(key, index);
        for (int rank = 1; rank <= 94; ++rank) {
            table.Value[size_t(rank)][size_t(style)] = key[size_t(rank - 1)];
            table.CharIndex[size_t(rank)][size_t(style)] = index[size_t(rank - 1)];
        }
    }
    return table;
}

// Gives the mean brightness of nine zones, three by three, for each character of the drawing set.
// Entry p + 1 belongs to the character at position p; entry 0 stays all zero.
std::vector<GlyphZones> BuildGlyphZoneTable(const FontKey &drawFont, QStringView drawing)
{
    // Pixels per zone of a cell 9 wide and 17 high: three columns each, rows split 6 + 5 + 6.
    // These must agree with zoneRow and zoneCol. In a larger cell the surplus pixels fall into the
    // last row and column of zones, so a mean there can exceed 255.
    static constexpr int kArea[9] = {18, 18, 18, 15, 15, 15, 18, 18, 18};
    std::vector<GlyphZones> table(size_t(drawing.size()) + 1, GlyphZones{});
    const GlyphFace &face = *GlyphCache::instance().face(drawFont);
    const int w = face.advance(U'm');
    const int h = face.lineHeight();
    const auto zoneRow = [](int r) { return r < 6 ? 0 : (r < 11 ? 1 : 2); };
    const auto zoneCol = [](int k) { return k < 3 ? 0 : (k < 6 ? 1 : 2); };
    for (qsizetype p = 0; p < drawing.size(); ++p) {
        // Start from the white cell (3 x 255 per pixel), then take off what
        // the glyph darkens.
        long long sum[9] = {};
        for (int r = 0; r < h; ++r)
            for (int k = 0; k < w; ++k)
                sum[3 * zoneRow(r) + zoneCol(k)] += 3 * 255;
        forEachCellPixel(face, drawing.mid(p, 1), w, h, [&](int x, int y, uint8_t cov) {
            sum[3 * zoneRow(y) + zoneCol(x)] -= 3 * cov;
        });
        GlyphZones &z = table[size_t(p + 1)];
        // Each pixel contributed three channels, hence the factor 3: an untouched zone of 18
        // pixels holds 18 * 765 = 13770, and 13770 / 54 = 255.
        for (int zone = 0; zone < 9; ++zone)
            z[size_t(zone)] = static_cast<int32_t>(std::min<double>(
                roundHalfEven(double(sum[zone]) / (kArea[zone] * 3)), 2147483647.0));
    }
    return table;
}

// Shell sort, ascending by key, moving index along with it. It is not stable: a wide gap can carry
// an entry past an equal one, so the order of ties follows from the gap sequence, and another sort
// could change the tables built with it. Entries beyond the shorter span are left alone.
void SortByKey(std::span<int> key, std::span<int> index)
{
    const size_t n = std::min(key.size(), index.size());
    size_t gap = 1;
    // Grow the gap through 1, 4, 13, 40 and so on until it exceeds n. For n = 94 it stops at 121,
    // and the division below gives passes at 40, 13, 4 and 1.
    while (gap <= n)
        gap = 3 * gap + 1;
    while (gap > 1) {
        gap /= 3;
        for (size_t i = gap; i < n; ++i) {
            const int k = key[i];
            const int v = index[i];
            size_t j = i;
            while (j >= gap && k < key[j - gap]) {
                key[j] = key[j - gap];
                index[j] = index[j - gap];
                j -= gap;
            }
            key[j] = k;
            index[j] = v;
        }
    }
}

// Orders the list's entries from index 1 on by character count, shortest first; entry 0 is left
// out. The order holds indices into sourceText, so it fits only the list it was made from.
WordOrder SortWordsByLength(const QStringList &sourceText)
{
    WordOrder w;
    const int n = int(sourceText.size()) - 1;
    if (n <= 0)
        return w;
    w.order.resize(size_t(n));
    w.lengthKey.resize(size_t(n));
    for (int i = 1; i <= n; ++i) {
        w.lengthKey[size_t(i - 1)] = int(sourceText.at(i).size());
        w.order[size_t(i - 1)] = i;
    }
    SortByKey(w.lengthKey, w.order);
    return w;
}

// Averages up to 24 points, four across and six down, spaced a sixth of the font size and line
// distance apart. With sizes 12 and 18 the steps are 2 and 3, covering x + 2 to x + 8 and y + 3 to
// y + 18.
CellSample SampleCellColour(int x, int y, int fontSize, int lineDistance, const QImage &sample,
                            Color32 background)
{
    const int dx = std::max(roundHalfEven(fontSize / 6.0), 1);
    const int dy = std::max(roundHalfEven(lineDistance / 6.0), 1);
    const int w = sample.width(), h = sample.height();
    const bool fast = is32Bit(sample);
    const bool opaqueFormat = sample.format() == QImage::Format_RGB32;
    long long alphaSum = 0, sumR = 0, sumG = 0, sumB = 0;
    int n = 0;
    for (int i = 1; i <= 4; ++i) {
        const int px = x + dx * i;
        if (px > w - 1)
            continue;
        for (int k = 1; k <= 6; ++k) {
            const int py = y + dy * k;
            if (py > h - 1)
                continue;
            if (px < 0 || py < 0)
                continue; // reads as transparent black
            QRgb p = fast ? reinterpret_cast<const QRgb *>(sample.constScanLine(py))[px]
                          : sample.pixel(px, py);
            // The top byte of an RGB32 pixel carries no alpha, so it is set to opaque before being
            // tested.
            if (opaqueFormat)
                p |= 0xFF000000u;
            const int a = qAlpha(p);
            alphaSum += a;
            // Only opaque points enter the colour, so raw premultiplied pixels can be used as they
            // are: at alpha 255 both forms are equal.
            if (a == 255) {
                sumR += qRed(p);
                sumG += qGreen(p);
                sumB += qBlue(p);
                ++n;
            }
        }
    }
    CellSample s;
    if (n > 0) {
        s.colour = qRgba(roundHalfEven(double(sumR) / n), roundHalfEven(double(sumG) / n),
                         roundHalfEven(double(sumB) / n), 255);
    } else {
        s.colour = background;
    }
    // The divisor stays 24 even when points fall outside the picture, so those count as
    // transparent. A cell without one opaque point is skipped too, however much partial alpha it
    // has.
    s.skip = roundHalfEven(double(alphaSum) / 24.0) == 0 || n == 0;
    s.lightness = lightness(s.colour);
    return s;
}

// Enlarges a character to reach up towards what is already drawn above it. It climbs row by row
// from the character's first solid row until 20 non-white pixels are found, then scales the font
// by the extra height: h = 16, d = 8 and size 12 give 24 * 12 / 16 = 18.
int DynamicCharSize(int x, int y, char32_t ch, const QImage &result, const GlyphFace &face,
                    const InkRowTable &inkRows, int fontSize, int lineDistance)
{
    const int top = inkRows.at(ch > 255 ? 256 : int(ch)).TopInk;
    const int W = result.width(), H = result.height();
    int j = 0, d = 0;
    for (int n = y - top; n >= y - top - lineDistance; --n) {
        if (n < 0 || n >= H)
            continue;
        for (int k = std::max(x, 0); k <= x + fontSize; ++k) {
            if (!(k < W - 1 && j < 20))
                break;
            if (blueAt(result, k, n) < 255)
                ++j;
            // Once j reaches 20, the break above keeps this from running, so d stays at the row
            // where the count was filled. If it never fills, d ends at the highest row examined.
            d = y - n;
        }
    }
    const int h = face.lineHeight();
    if (h <= 0)
        return fontSize;
    return roundHalfEven(double(h + d) * fontSize / h);
}

// Moves the pen to a new line when the rest of the word starting at pos, counted from 1, would
// reach the right edge. A space at pos never causes a break.
void KeepWordOnLine(const GlyphFace &face, int bitmapWidth, int bitmapHeight, QStringView line,
                    int pos, int fontSize, int lineDistance, int &x, int &y)
{
    if (pos >= 1 && pos <= line.size() && line[pos - 1] == QLatin1Char(' '))
        return;
    const qsizetype start = std::max(pos, 1) - 1;
    if (start >= line.size())
        return;
    qsizetype end = line.indexOf(QLatin1Char(' '), start);
    // The trailing space is measured with the word, so a word that fits only without it still
    // wraps.
    end = (end < 0) ? line.size() : end + 1;
    const int width = face.textWidth(line.mid(start, end - start));
    if (x + width >= bitmapWidth && y < bitmapHeight) {
        y += lineDistance;
        x = fontSize;
    }
}

// Picks a random word from around the place where the length-ordered list first reaches the wanted
// width.
QString PickWordNearWidth(const QStringList &sourceText, const WordOrder &order,
                          const GlyphFace &face, int wantedWidth, Random &random)
{
    const int n = order.count();
    if (n < 1)
        return {};
    auto lineAt = [&](int i) -> QString {
        const int line = order.order[size_t(i - 1)];
        return (line >= 0 && line < sourceText.size()) ? sourceText.at(line) : QString();
    };
    int i = 1;
    int w = 0;
    // Words are ordered by character count, not pixels, so this stops at the first one wide
    // enough. Afterwards i is one past the last word measured.
    while (w < wantedWidth && i < n) {
        w = face.textWidth(lineAt(i));
        ++i;
    }
    // How many random numbers are drawn depends on the corrections below, so altering them shifts
    // whatever later code draws from the same generator.
    int b = i - random.below(16) + 8;
    if (b < 1)
        b = 1 + random.below(15);
    if (b > n)
        b = n - random.below(15);
    // Short texts: the corrections above can still leave the range.
    b = std::clamp(b, 1, n);
    return lineAt(b);
}

// Counts consecutive columns from x + 2 in which the top, middle and bottom rows of the text cell
// are all no brighter than the threshold. The result is at least 1, even when the first column
// already fails.
int DarkRunLength(const QImage &image, const GlyphFace &face, int x, int y, int threshold)
{
    const int W = image.width(), H = image.height();
    if (W <= 0 || H <= 0)
        return 1;
    const int h = face.lineHeight();
    const int row0 = std::clamp(y, 0, H - 1);
    const int bottom = std::clamp(std::min(y + h, H - 1), 0, H - 1);
    const int mid = std::clamp(roundHalfEven((y + bottom) / 2.0), 0, H - 1);
    int count = 0;
    for (int col = x + 2;; ++col) {
        const int c = std::clamp(col > W - 2 ? W - 1 : col, 0, W - 1);
        if (blueAt(image, c, row0) > threshold || blueAt(image, c, bottom) > threshold
            || blueAt(image, c, mid) > threshold)
            break;
        ++count;
        // The last column is counted once and ends the run; without this the clamped column would
        // repeat forever on a dark edge.
        if (c >= W - 1)
            break;
    }
    return std::max(count, 1);
}

void StampGlyphGrey(int x, int y, int grey, const QImage &glyph, QImage &bitmap)
{
    // The stamped value has alpha 0 and a grey that must survive, which a premultiplied format
    // could not hold. The caller's image stays converted.
    if (bitmap.format() != QImage::Format_ARGB32)
        bitmap = bitmap.convertToFormat(QImage::Format_ARGB32);
    const QRgb value = qRgba(grey, grey, grey, 0);
    const QImage g = is32Bit(glyph) ? glyph : glyph.convertToFormat(QImage::Format_RGB32);
    for (int j = 0; j < g.height(); ++j) {
        const int by = y + j;
        if (by < 0 || by >= bitmap.height())
            continue;
        const QRgb *src = reinterpret_cast<const QRgb *>(g.constScanLine(j));
        QRgb *dst = reinterpret_cast<QRgb *>(bitmap.scanLine(by));
        for (int i = 0; i < g.width(); ++i) {
            const int bx = x + i;
            if (bx < 0 || bx >= bitmap.width())
                continue;
            // Any colour but pure white stamps the full value; soft edges are not blended.
            if ((src[i] & 0xFFFFFFu) != 0xFFFFFFu)
                dst[bx] = value;
        }
    }
}

// The weights add up to a, since the outer columns cancel. With a = 1 an even area keeps its value
// while left-to-right changes are amplified.
EdgeKernel MakeEdgeKernel(int a)
{
    EdgeKernel k;
    k.k = {{{-a, 0, a}, {-a, a, a}, {-a, 0, a}}};
    k.divisor = 1;
    return k;
}

// Recolours, in a copy, the pixels of columns first to last inclusive that are not opaque white.
// The strip itself is unchanged.
QImage TintBlockColumns(const QImage &strip, int first, int last, Color32 colour)
{
    QImage out = strip.convertToFormat(QImage::Format_ARGB32);
    const int c0 = std::max(first, 0);
    const int c1 = std::min(last, out.width() - 1);
    for (int y = 0; y < out.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = c0; x <= c1; ++x) {
            if (row[x] != 0xFFFFFFFFu)
                row[x] = colour;
        }
    }
    return out;
}

// Returns a new face name with a chance of fontChange in ten, or nullopt to keep the current one.
// With dynamicWords, changes happen only at spaces, so a word keeps one face, and other characters
// draw no random number.
std::optional<QString> ChangeFontRandomly(Random &random, int fontChange, bool dynamicWords,
                                          char32_t ch)
{
    if (dynamicWords && ch != U' ')
        return std::nullopt;
    if (random.below(10) < fontChange)
        return fontListEntry(1 + random.below(18));
    return std::nullopt;
}

} // namespace gm
