// Terminal art beside the terminal-art tools, as a terminal shows it: our
// tool, `chafa --size WxH` (its default symbols) and `jp2a --width` on the
// same grid of real photographs. Each output is drawn the way a terminal
// draws it (cells 1 : 2 in a monospace font on a dark background, text and
// background colours as the escapes say, block, sextant and braille symbols
// as the cell's own shapes), scaled to the photograph's own shape, and
// compared with the photograph: SSIM of the lightness (L*) at the drawing's
// size ("near", 8 pixels a column) and at one pixel a column ("far"), and
// the mean colour error (RGB distance, at one pixel a column).
// Then the wall times (median of --repeat runs, each program pinned to the
// same two processors): ASCII at 160 columns beside jp2a, colour symbols at
// the grid beside chafa; and playing a 720p movie at 120 x 40.
// The tools and the photographs come from scripts/install-bench-deps.
//
//   glyphmesh-bench-terminal [--photos DIR] [--size 100x40] [--repeat 5]
//                            [--png DIR] [--cpus 0,1]
//   glyphmesh-bench-terminal --draw SCREEN.txt SCREEN.png   (a captured screen drawn)
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Cells of 8 x 16 pixels give the 1 : 2 shape, so a 100 x 40 grid is drawn as 800 x 640. The
// coverage arrays, the glyph drawing and the near view's 8 pixels a column all rest on these two
// numbers.
constexpr int kCellW = 8, kCellH = 16;
constexpr QRgb kDefaultFg = 0xFFE5E5E5u, kDefaultBg = 0xFF000000u;

// Takes 0 to 7 for the normal colours and 8 to 15 for the bright ones; other numbers are clamped
// into that range. The table holds plain RGB, so the opaque alpha byte is added on the way out.
QRgb basic(int i)
{
    static constexpr QRgb c[16] = {0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
                                   0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    return 0xFF000000u | c[std::clamp(i, 0, 15)];
}

// Maps the 256-colour numbers: 0 to 15 are the basic colours, 16 to 231 a 6 x 6 x 6 cube with red
// changing slowest, 232 to 255 a grey ramp. For 196, i becomes 180, the cube indexes are 5, 0 and
// 0, and the colour is (255, 0, 0).
QRgb palette(int i)
{
    if (i < 16)
        return basic(i);
    if (i >= 232) {
        // The greys run from 8 for 232 to 238 for 255, so pure black and white come from the cube
        // or the basic colours.
        const int l = 8 + 10 * (i - 232);
        return qRgb(l, l, l);
    }
    static constexpr int cube[6] = {0, 95, 135, 175, 215, 255};
    i -= 16;
    return qRgb(cube[i / 36], cube[i / 6 % 6], cube[i % 6]);
}

// One character cell with its final colours. Reverse video is already worked in by parseScreen, so
// drawScreen needs no other attributes.
struct ScreenCell {
    char32_t c = U' ';
    QRgb fg = kDefaultFg, bg = kDefaultBg;
};

// The screen a terminal would show for these bytes.
std::vector<std::vector<ScreenCell>> parseScreen(const QByteArray &bytes)
{
    // Starts with one empty row because put() writes to rows.back() and needs a row to be there.
    std::vector<std::vector<ScreenCell>> rows(1);
    // UTF-32 makes each element one code point, and each printed code point takes exactly one cell
    // here.
    const std::u32string text = QString::fromUtf8(bytes).toStdU32String();
    QRgb fg = kDefaultFg, bg = kDefaultBg;
    bool reverse = false;
    size_t col = 0;
    char32_t last = U' ';
    // Writes one cell at the cursor and moves right. The row grows as far as the output goes, with
    // no wrap at a right margin; after a carriage return the same call overwrites cells that are
    // already there.
    const auto put = [&](char32_t c) {
        auto &row = rows.back();
        if (row.size() <= col)
            row.resize(col + 1);
        // Reverse is resolved at the moment of writing, so switching it off later leaves the
        // earlier cells as they were.
        row[col] = ScreenCell{c, reverse ? bg : fg, reverse ? fg : bg};
        ++col;
        last = c;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == 0x1b && i + 1 < text.size() && text[i + 1] == U'[') {
            // Collects the parameter characters up to the final letter, which alone decides what
            // the sequence does.
            size_t j = i + 2;
            std::string params;
            while (j < text.size() && ((text[j] >= U'0' && text[j] <= U'9') || text[j] == U';' || text[j] == U'?'))
                params += char(text[j++]);
            // Input that ends inside a sequence gives 0, which matches no branch below. Setting i
            // to j leaves it on the final letter, and the loop's own step then passes it, so no
            // part of the sequence is printed.
            const char32_t final = j < text.size() ? text[j] : 0;
            i = j;
            std::vector<int> p;
            // Private sequences such as ?25l leave p empty, so the number list is not built from
            // them.
            if (params.empty() || params[0] != '?') {
                size_t at = 0;
                // The test is <= so that an empty field still counts as 0: no parameters at all
                // give {0}, which makes a bare ESC[m a reset, and "1;" gives {1, 0}.
                while (at <= params.size()) {
                    const size_t end = std::min(params.find(';', at), params.size());
                    p.push_back(end > at ? std::atoi(params.substr(at, end - at).c_str()) : 0);
                    at = end + 1;
                }
            }
            if (final == U'm') {
                // One sequence may carry several codes, applied from left to right; codes with no
                // branch, such as 1 for bold, change nothing.
                for (size_t k = 0; k < p.size(); ++k) {
                    const int v = p[k];
                    if (v == 0) {
                        fg = kDefaultFg;
                        bg = kDefaultBg;
                        reverse = false;
                    } else if (v == 7) {
                        reverse = true;
                    } else if (v == 27) {
                        reverse = false;
                    } else if (v >= 30 && v <= 37) {
                        fg = basic(v - 30);
                    } else if (v >= 90 && v <= 97) {
                        fg = basic(v - 90 + 8);
                    } else if (v >= 40 && v <= 47) {
                        bg = basic(v - 40);
                    } else if (v >= 100 && v <= 107) {
                        bg = basic(v - 100 + 8);
                    } else if (v == 39) {
                        fg = kDefaultFg;
                    } else if (v == 49) {
                        bg = kDefaultBg;
                    } else if ((v == 38 || v == 48) && k + 1 < p.size()) {
                        QRgb colour = 0;
                        if (p[k + 1] == 5 && k + 2 < p.size()) {
                            colour = palette(p[k + 2]);
                            k += 2;
                        } else if (p[k + 1] == 2 && k + 4 < p.size()) {
                            colour = qRgb(p[k + 2], p[k + 3], p[k + 4]);
                            // Steps over the arguments so they are not read as codes of their own.
                            // In 38;2;255;128;0 the last 0 is the blue value; without the step it
                            // would reset all the colours.
                            k += 4;
                        }
                        (v == 38 ? fg : bg) = colour;
                    }
                }
            } else if (final == U'C') {
                // Cursor forward, where a missing count or 0 means 1. The skipped columns must
                // become real cells, or the row would come out too short, so blanks are put with
                // the default colours and the pen is restored after each.
                const int n = p.empty() || p[0] == 0 ? 1 : p[0];
                for (int k = 0; k < n; ++k) {
                    const QRgb f = fg, b = bg;
                    fg = kDefaultFg;
                    bg = kDefaultBg;
                    put(U' ');
                    fg = f;
                    bg = b;
                }
            } else if (final == U'b') {
                // Repeats the last character put, in the current colours: "A" followed by ESC[3b
                // fills four cells.
                const int n = p.empty() || p[0] == 0 ? 1 : p[0];
                for (int k = 0; k < n; ++k)
                    put(last);
            } else if (final == U'H') {
                // Any H sequence, whatever position it names, drops all that was read before.
                // Output that homes the cursor between frames therefore ends up as its last frame.
                rows.assign(1, {});
                col = 0;
            }
            continue;
        }
        if (c == 0x1b)
            continue;
        if (c == U'\r') {
            col = 0;
            continue;
        }
        // A line feed also returns to column 0, because output captured through a pipe has bare
        // line feeds and no terminal driver to add the carriage return.
        if (c == U'\n') {
            rows.emplace_back();
            col = 0;
            continue;
        }
        // The remaining control characters, tabs included, take up no cell.
        if (c < 0x20)
            continue;
        put(c);
    }
    // The line feed at the end of the output opens a row that holds nothing; counted, it would
    // make the grid one row too tall. Rows of written spaces have cells and stay. Output with no
    // cells gives an empty result.
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    return rows;
}

// How much of each of the cell's pixels a symbol covers, for the symbols a
// terminal draws as shapes; false for the font's glyphs.
bool shapeCoverage(char32_t c, std::array<float, kCellW * kCellH> &cov)
{
    // Must be cleared first, since rect() adds to what is there.
    cov.fill(0);
    // Adds a rectangle given in fractions of the cell, from the top left corner. Each pixel gets
    // the part of its area that is covered. A third of 16 rows is 5.33, so pixel row 5 gets 1/3
    // from an upper third and 2/3 from the middle one, and 1 when both are set.
    const auto rect = [&](float x0, float y0, float x1, float y1) {
        for (int y = 0; y < kCellH; ++y)
            for (int x = 0; x < kCellW; ++x) {
                const float w = std::min(float(x + 1) / kCellW, x1) - std::max(float(x) / kCellW, x0);
                const float h = std::min(float(y + 1) / kCellH, y1) - std::max(float(y) / kCellH, y0);
                // Both sides are tested because two negative overlaps would multiply to a positive
                // area.
                if (w > 0 && h > 0)
                    cov[size_t(y * kCellW + x)] += w * h * kCellW * kCellH;
            }
    };
    if (c == 0x2580) {
        rect(0, 0, 1, 0.5f);
    } else if (c >= 0x2581 && c <= 0x2588) {
        // Lower blocks grow with the code: 0x2581 covers the bottom eighth and 0x2588 the whole
        // cell.
        rect(0, 1 - (c - 0x2580) / 8.0f, 1, 1);
    } else if (c >= 0x2589 && c <= 0x258F) {
        // Left blocks shrink as the code rises: 0x2589 covers seven eighths and 0x258F one eighth.
        rect(0, 0, (0x2590 - c) / 8.0f, 1);
    } else if (c == 0x2590) {
        rect(0.5f, 0, 1, 1);
    } else if (c >= 0x2591 && c <= 0x2593) {
        // Shades: a fine pattern of a quarter, half or three quarters.
        const int level = int(c - 0x2590);
        for (int y = 0; y < kCellH; ++y)
            for (int x = 0; x < kCellW; ++x) {
                // Ranks the four pixels of a 2 x 2 tile, and those ranked below the level are
                // filled. Level 2 fills ranks 0 and 1, which lie on a diagonal, so the half shade
                // is a checkerboard.
                const int order[2][2] = {{0, 2}, {3, 1}};
                cov[size_t(y * kCellW + x)] = order[y & 1][x & 1] < level ? 1.0f : 0.0f;
            }
    } else if (c == 0x2594) {
        rect(0, 0, 1, 1 / 8.0f);
    } else if (c == 0x2595) {
        rect(7 / 8.0f, 0, 1, 1);
    } else if (c >= 0x2596 && c <= 0x259F) {
        // Quadrant masks in code point order: 1 is upper left, 2 upper right, 4 lower left, 8
        // lower right. For 0x259A the entry is 9, upper left and lower right.
        static constexpr int quads[10] = {4, 8, 1, 13, 9, 7, 11, 2, 6, 14};
        const int q = quads[c - 0x2596];
        if (q & 1) rect(0, 0, 0.5f, 0.5f);
        if (q & 2) rect(0.5f, 0, 1, 0.5f);
        if (q & 4) rect(0, 0.5f, 0.5f, 1);
        if (q & 8) rect(0.5f, 0.5f, 1, 1);
    } else if (c >= 0x1FB00 && c <= 0x1FB3B) {
        // Sextants are numbered by their six-bit mask, leaving out 21 and 42, the left and right
        // halves, which exist as half blocks. The steps must run in this order, as the second
        // tests the number already raised by the first: 0x1FB28 gives 41, then 42, then 43.
        int p = int(c - 0x1FB00) + 1;
        if (p >= 21) ++p;
        if (p >= 42) ++p;
        for (int bit = 0; bit < 6; ++bit)
            if (p & (1 << bit))
                rect((bit & 1) * 0.5f, (bit / 2) / 3.0f, (bit & 1) * 0.5f + 0.5f, (bit / 2 + 1) / 3.0f);
    } else if (c >= 0x2800 && c <= 0x28FF) {
        // Braille: round dots in a 2 x 4 grid.
        static constexpr int bits[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
        // Each dot comes out as 2 x 2 pixels in the middle of its 4 x 4 share of the cell, so a
        // full pattern, 0x28FF, covers 32 of the 128 pixels. The bottom row has the two highest
        // bits, hence the table.
        for (int dy = 0; dy < 4; ++dy)
            for (int dx = 0; dx < 2; ++dx)
                if ((c - 0x2800) & bits[dy][dx])
                    rect(dx * 0.5f + 0.125f, dy * 0.25f + 0.0625f, dx * 0.5f + 0.375f, dy * 0.25f + 0.1875f);
    } else {
        // The coverage is all zero here; the caller fills it from the font.
        return false;
    }
    return true;
}

// The drawn screen.
QImage drawScreen(const std::vector<std::vector<ScreenCell>> &rows, int columns)
{
    // With no rows the height is 0 and the image is null, which score() checks for.
    QImage out(columns * kCellW, int(rows.size()) * kCellH, QImage::Format_RGB32);
    // Rows may be shorter than the grid; their missing cells keep this background.
    out.fill(kDefaultBg);
    // Kept between calls and keyed by the character alone, which holds only while the font and
    // cell size are fixed. Colours are not part of it, as they are mixed in later. There is no
    // lock, so drawing must stay on one thread.
    static std::map<char32_t, std::array<float, kCellW * kCellH>> glyphs;
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(13);
    font.setStyleStrategy(QFont::PreferAntialias);
    const QFontMetrics metrics(font);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size() && int(x) < columns; ++x) {
            const ScreenCell &cell = rows[y][x];
            auto found = glyphs.find(cell.c);
            if (found == glyphs.end()) {
                std::array<float, kCellW * kCellH> cov;
                if (!shapeCoverage(cell.c, cov)) {
                    // White on black in 8-bit grey, so that a pixel's value divided by 255 is its
                    // coverage, the same measure shapeCoverage gives.
                    QImage g(kCellW, kCellH, QImage::Format_Grayscale8);
                    g.fill(0);
                    QPainter p(&g);
                    p.setFont(font);
                    p.setPen(Qt::white);
                    // drawText wants the baseline, so the line is centred in the cell by its
                    // height and then moved down by the ascent.
                    p.drawText(0, (kCellH - metrics.height()) / 2 + metrics.ascent(), QString::fromUcs4(&cell.c, 1));
                    p.end();
                    for (int i = 0; i < kCellW * kCellH; ++i)
                        cov[size_t(i)] = g.constScanLine(i / kCellW)[i % kCellW] / 255.0f;
                }
                found = glyphs.emplace(cell.c, cov).first;
            }
            for (int py = 0; py < kCellH; ++py) {
                QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(int(y) * kCellH + py)) + x * kCellW;
                for (int px = 0; px < kCellW; ++px) {
                    // Summed rectangle parts can pass 1 slightly through rounding, and the mix
                    // below would then overflow a channel.
                    const float a = std::min(1.0f, found->second[size_t(py * kCellW + px)]);
                    // Mixes the stored channel values directly and rounds with 0.5: half coverage
                    // of 229 over 0 gives 115.
                    line[px] = qRgb(int(a * qRed(cell.fg) + (1 - a) * qRed(cell.bg) + 0.5f),
                                    int(a * qGreen(cell.fg) + (1 - a) * qGreen(cell.bg) + 0.5f),
                                    int(a * qBlue(cell.fg) + (1 - a) * qBlue(cell.bg) + 0.5f));
                }
            }
        }
    return out;
}

// Turns an sRGB channel value of 0 to 255 into linear light from 0 to 1.
double srgbToLinear(double c)
{
    c /= 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// L* of every pixel.
std::vector<double> lightness(const QImage &image)
{
    // Built once, since a channel has only 256 values and the power function would otherwise run
    // three times a pixel.
    static std::array<double, 256> lin = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] = srgbToLinear(i);
        return t;
    }();
    std::vector<double> l(size_t(image.width()) * size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double Y = 0.2126 * lin[qRed(row[x])] + 0.7152 * lin[qGreen(row[x])] + 0.0722 * lin[qBlue(row[x])];
            // The cube root applies above the CIE threshold and a straight line below it, where
            // the root would be too steep. Y of 1 gives L* 100, and Y of 0 gives f = 16/116 and L*
            // 0.
            const double f = Y > 216.0 / 24389 ? std::cbrt(Y) : (24389.0 / 27 * Y + 16) / 116;
            l[size_t(y) * size_t(image.width()) + size_t(x)] = 116 * f - 16;
        }
    }
    return l;
}

// SSIM of two pictures' lightness, with the Gaussian window of 11 (1.5).
double ssim(const QImage &a, const QImage &b)
{
    // Both pictures must have the same size: the width and height of a are used to index both.
    const int w = a.width(), h = a.height();
    const std::vector<double> x = lightness(a), y = lightness(b);
    // The radius is 5 for the full window and shrinks for small pictures: a height of 8 gives 3,
    // and a width of 1 gives 0, a window of one pixel.
    const int r = std::min({5, (w - 1) / 2, (h - 1) / 2});
    std::vector<double> k(size_t(2 * r + 1));
    double ks = 0;
    for (int i = -r; i <= r; ++i)
        ks += k[size_t(i + r)] = std::exp(-i * i / (2 * 1.5 * 1.5));
    // The weights must add up to 1, or the blurred values would not be means and the variances
    // below would be wrong.
    for (double &v : k)
        v /= ks;
    // Blurs along the rows and then down the columns, which equals the square window but costs 22
    // products a pixel in place of 121. Past the edges the border pixel is repeated.
    const auto blur = [&](const std::vector<double> &in) {
        std::vector<double> tmp(in.size()), out(in.size());
        for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx) {
                double s = 0;
                for (int i = -r; i <= r; ++i)
                    s += k[size_t(i + r)] * in[size_t(yy * w + std::clamp(xx + i, 0, w - 1))];
                tmp[size_t(yy * w + xx)] = s;
            }
        for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx) {
                double s = 0;
                for (int i = -r; i <= r; ++i)
                    s += k[size_t(i + r)] * tmp[size_t(std::clamp(yy + i, 0, h - 1) * w + xx)];
                out[size_t(yy * w + xx)] = s;
            }
        return out;
    };
    // The blurred squares and products, less the products of the means, give the local variances
    // and the covariance.
    std::vector<double> xx(x.size()), yy(x.size()), xy(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        xx[i] = x[i] * x[i];
        yy[i] = y[i] * y[i];
        xy[i] = x[i] * y[i];
    }
    const auto mx = blur(x), my = blur(y), sxx = blur(xx), syy = blur(yy), sxy = blur(xy);
    // The usual SSIM constants for a range of 100, as L* has: 1 and 9. They keep the division
    // defined where both pictures are black or flat.
    const double c1 = std::pow(0.01 * 100, 2), c2 = std::pow(0.03 * 100, 2);
    double sum = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double vx = sxx[i] - mx[i] * mx[i], vy = syy[i] - my[i] * my[i], cxy = sxy[i] - mx[i] * my[i];
        sum += (2 * mx[i] * my[i] + c1) * (2 * cxy + c2) / ((mx[i] * mx[i] + my[i] * my[i] + c1) * (vx + vy + c2));
    }
    // The mean over all the pixels; identical pictures give 1.
    return sum / double(x.size());
}

// Mean distance per pixel, from 0 to about 441.7 for black against white. Both pictures must have
// the same size and 32-bit pixels, as shrunk() delivers them.
double colourError(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *rb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const double dr = qRed(ra[x]) - qRed(rb[x]), dg = qGreen(ra[x]) - qGreen(rb[x]), db = qBlue(ra[x]) - qBlue(rb[x]);
            sum += std::sqrt(dr * dr + dg * dg + db * db);
        }
    }
    return sum / (double(a.width()) * a.height());
}

// The conversion gives 32-bit rows that the measures can read as QRgb. The proportions are not
// kept here, so callers work out w and h.
QImage scaled(const QImage &image, int w, int h)
{
    return image.convertToFormat(QImage::Format_RGB32).scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Shrinks by whole box averages when it can (a far view of the screen).
QImage shrunk(const QImage &image, int w, int h)
{
    QImage s = image.convertToFormat(QImage::Format_RGB32);
    // Halves while both sides stay at or above the target, then scaled() does the remainder. From
    // 800 x 640 to 100 x 67 the steps are 400 x 320, 200 x 160 and 100 x 80.
    while (s.width() >= 2 * w && s.height() >= 2 * h)
        s = s.scaled(s.width() / 2, s.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled(s, w, h);
}

// The zeros stand for output that had no cells; grid is the size found in the output, not the one
// asked for.
struct Score {
    double nearSsim = 0, farSsim = 0, error = 0;
    QSize grid;
};

// Reads the output into cells, draws them, and measures drawing and photograph at two sizes. The
// width is that of the longest row found, so a tool that fills a smaller grid is judged at the
// size it made.
Score score(const QByteArray &output, const QImage &photo, int columns, const QString &png)
{
    const auto rows = parseScreen(output);
    int width = 1;
    for (const auto &r : rows)
        width = std::max(width, int(r.size()));
    Q_UNUSED(columns);
    const QImage screen = drawScreen(rows, width);
    Score s;
    s.grid = QSize(width, int(rows.size()));
    // A tool that did not start or printed nothing ends here with zero scores, and the table goes
    // on.
    if (screen.isNull())
        return s;
    // The screen scaled to the photograph's shape: a squeezed grid loses.
    const int w = width * kCellW, h = std::max(1, int(std::lround(double(w) * photo.height() / photo.width())));
    const QImage drawn = scaled(screen, w, h), original = scaled(photo, w, h);
    s.nearSsim = ssim(drawn, original);
    // One pixel a column, with the height from the photograph: 100 columns of a 3 : 2 picture give
    // 100 x 67, where the near view has 800 x 533.
    const int fw = width, fh = std::max(1, int(std::lround(double(fw) * photo.height() / photo.width())));
    // The far view starts from the unscaled screen, not from the near drawing, so it is not
    // resampled twice.
    const QImage farDrawn = shrunk(screen, fw, fh), farOriginal = shrunk(photo, fw, fh);
    s.farSsim = ssim(farDrawn, farOriginal);
    s.error = colourError(farDrawn, farOriginal);
    if (!png.isEmpty())
        drawn.save(png);
    return s;
}

// Runs a program to its end, at most 300 s, and returns its standard output; its messages go to
// the null device. The time covers starting the process and taking in its output. A program that
// cannot start gives an empty array.
QByteArray runTool(const QStringList &argv, double *seconds = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(argv.first(), argv.mid(1));
    p.waitForFinished(300000);
    if (seconds)
        *seconds = t.nsecsElapsed() / 1e9;
    return p.readAllStandardOutput();
}

// Times whole runs and throws their output away. repeat must be at least 1; for an even count the
// upper of the two middle times is taken.
double medianSeconds(const QStringList &argv, int repeat)
{
    std::vector<double> times;
    for (int i = 0; i < repeat; ++i) {
        double s = 0;
        runTool(argv, &s);
        times.push_back(s);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

// Either draws one captured screen and returns, or scores each tool on each photograph and then
// measures the wall times and the movie playback.
int main(int argc, char **argv)
{
    // Must be set before the application object is made, which is when Qt picks its platform. The
    // programs started later inherit it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Returns the argument after the first use of the name, or the fallback when the name is
    // absent or stands last.
    const auto option = [&](const char *name, const QString &fallback) {
        const int i = args.indexOf(QLatin1String(name));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
    };
    // --draw SCREEN PNG: a captured screen (tmux capture-pane -e) drawn as a
    // terminal shows it.
    if (const int i = args.indexOf(QStringLiteral("--draw")); i >= 0 && i + 2 < args.size()) {
        QFile in(args.at(i + 1));
        if (!in.open(QIODevice::ReadOnly))
            return 1;
        const auto rows = parseScreen(in.readAll());
        int width = 1;
        for (const auto &r : rows)
            width = std::max(width, int(r.size()));
        return drawScreen(rows, width).save(args.at(i + 2)) ? 0 : 1;
    }
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/glyphmesh-cli");
    const QString photos = option("--photos", QDir::homePath() + QStringLiteral("/.cache/glyphmesh-bench/photos"));
    const QStringList size = option("--size", QStringLiteral("100x40")).split(QLatin1Char('x'));
    const int columns = size.value(0).toInt(), rows = size.value(1).toInt();
    const int repeat = option("--repeat", QStringLiteral("5")).toInt();
    const QString pngDir = option("--png", QString());
    const QString cpus = option("--cpus", QStringLiteral("0,1"));
    if (!pngDir.isEmpty())
        QDir().mkpath(pngDir);
    QStringList pictures;
    for (const QString &name : QDir(photos).entryList({QStringLiteral("*.jpg"), QStringLiteral("*.png")}, QDir::Files, QDir::Name))
        pictures << QDir(photos).filePath(name);
    if (pictures.isEmpty()) {
        std::fprintf(stderr, "no photographs in %s: run scripts/install-bench-deps\n", qPrintable(photos));
        return 1;
    }
    // Holds the JPEG copies, the enlarged picture and the movie, and is removed when main returns.
    QTemporaryDir tmp;
    const QString grid = QStringLiteral("%1x%2").arg(columns).arg(rows);
    std::printf("Terminal art at %s on %d photographs, drawn as a terminal shows it (SSIM of L*: near = 8 px a "
                "column, far = 1 px a column; colour error = mean RGB distance, far)\n\n",
                qPrintable(grid), int(pictures.size()));
    // One line of the table. The command builds the full argument list for a given JPEG, and the
    // label also names the saved PNG files.
    struct Row {
        QString label;
        std::function<QStringList(const QString &jpeg)> command;
    };
    // The start shared by our rows. The art has to arrive on standard output, as that is what
    // runTool() hands to score().
    const QStringList ours{cli, QStringLiteral("render"), QStringLiteral("--art"), QStringLiteral("ascii"), QStringLiteral("--size"), grid, QStringLiteral("--text-out"), QStringLiteral("-")};
    const auto with = [](QStringList base, const QStringList &more) { return base + more; };
    std::vector<Row> table;
    for (const char *depth : {"truecolor", "256", "16"}) {
        const QString d = QLatin1String(depth);
        // chafa calls its 24-bit mode "full"; the other two depths have the same name in both
        // tools.
        const QString chafaColours = d == QLatin1String("truecolor") ? QStringLiteral("full") : d;
        // Captured by value because d and chafaColours end with each turn of the loop, while the
        // commands run much later.
        table.push_back({QStringLiteral("colour %1: ours").arg(d), [=](const QString &p) {
                             return with(ours, {QStringLiteral("--picture"), p, QStringLiteral("--ansi=") + d});
                         }});
        // Dithering is compared only where the palette is limited, so truecolor has three rows and
        // the 256 and 16 colour depths have four each.
        if (d != QLatin1String("truecolor"))
            table.push_back({QStringLiteral("colour %1: ours --dither diffusion").arg(d), [=](const QString &p) {
                                 return with(ours, {QStringLiteral("--picture"), p, QStringLiteral("--ansi=") + d,
                                                    QStringLiteral("--dither"), QStringLiteral("diffusion")});
                             }});
        table.push_back({QStringLiteral("colour %1: ours --symbols all").arg(d), [=](const QString &p) {
                             return with(ours, {QStringLiteral("--picture"), p, QStringLiteral("--ansi=") + d,
                                                QStringLiteral("--symbols"), QStringLiteral("all")});
                         }});
        // The symbols format is forced because parseScreen() reads characters and colour escapes,
        // not a terminal's pixel graphics.
        table.push_back({QStringLiteral("colour %1: chafa").arg(d), [=](const QString &p) {
                             return QStringList{QStringLiteral("chafa"), QStringLiteral("--format"), QStringLiteral("symbols"),
                                                QStringLiteral("--size"), grid, QStringLiteral("--colors"), chafaColours,
                                                QStringLiteral("--animate"), QStringLiteral("off"), QStringLiteral("--polite"),
                                                QStringLiteral("on"), p};
                         }});
    }
    table.push_back({QStringLiteral("ascii: ours"), [=](const QString &p) {
                         return with(ours, {QStringLiteral("--picture"), p, QStringLiteral("--ansi=none")});
                     }});
    table.push_back({QStringLiteral("ascii: chafa --symbols ascii"), [=](const QString &p) {
                         return QStringList{QStringLiteral("chafa"), QStringLiteral("--format"), QStringLiteral("symbols"),
                                            QStringLiteral("--size"), grid, QStringLiteral("--colors"), QStringLiteral("none"),
                                            QStringLiteral("--symbols"), QStringLiteral("ascii"), QStringLiteral("--animate"),
                                            QStringLiteral("off"), p};
                     }});
    // jp2a is given the width only and takes its height from the picture, so its row count can
    // differ from the grid; the table prints the size measured.
    table.push_back({QStringLiteral("ascii: jp2a"), [=](const QString &p) {
                         return QStringList{QStringLiteral("jp2a"), QStringLiteral("--width=%1").arg(columns),
                                            QStringLiteral("--background=dark"), p};
                     }});

    std::printf("%-40s", "");
    for (const QString &p : pictures)
        std::printf(" | %-26s", qPrintable(QFileInfo(p).completeBaseName()));
    std::printf("\n%-40s", "run");
    for (int i = 0; i < pictures.size(); ++i)
        std::printf(" | %-26s", "grid   near  far   error");
    std::printf("\n");
    // jpegs and originals run in step and share one index. The scores use the picture as loaded,
    // before this JPEG was made, so the loss of saving it weighs on every tool alike.
    QStringList jpegs;
    std::vector<QImage> originals;
    for (const QString &p : pictures) {
        // Every tool reads the same JPEG (jp2a reads JPEG and PNG, chafa all).
        const QImage image(p);
        const QString jpeg = tmp.filePath(QFileInfo(p).completeBaseName() + QStringLiteral(".jpg"));
        image.save(jpeg, "JPEG", 95);
        jpegs << jpeg;
        originals.push_back(image);
    }
    for (const Row &row : table) {
        std::printf("%-40s", qPrintable(row.label));
        for (int i = 0; i < jpegs.size(); ++i) {
            const QByteArray out = runTool(row.command(jpegs[i]));
            // Stays empty without --png, and score() then saves nothing. Otherwise each run of
            // other characters in the label becomes one underscore: "colour 256: ours" on harbour
            // gives harbour_colour_256_ours.png.
            QString png;
            if (!pngDir.isEmpty())
                png = QDir(pngDir).filePath(QStringLiteral("%1_%2.png")
                                                .arg(QFileInfo(jpegs[i]).completeBaseName(),
                                                     QString(row.label).replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("_"))));
            const Score s = score(out, originals[size_t(i)], columns, png);
            std::printf(" | %-6s %.3f %.3f %5.1f", qPrintable(QStringLiteral("%1x%2").arg(s.grid.width()).arg(s.grid.height())),
                        s.nearSsim, s.farSsim, s.error);
        }
        std::printf("\n");
        // Shows each finished line at once, even when the output goes to a file or a pipe.
        std::fflush(stdout);
    }

    // Wall times, every program pinned to the same processors.
    const QString big = tmp.filePath(QStringLiteral("big.jpg"));
    {
        // The largest photograph at four times its size (a camera's
        // picture is larger); the example picture is a drawing.
        QImage image;
        // Keeps the widest picture whose name is not "photo".
        for (const QString &p : pictures)
            if (QFileInfo(p).completeBaseName() != QLatin1String("photo") && QImage(p).width() > image.width())
                image = QImage(p);
        // Reached when "photo" is the only picture there is.
        if (image.isNull())
            image = QImage(pictures.first());
        image.scaled(image.width() * 4, image.height() * 4, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .save(big, "JPEG", 92);
    }
    // Put in front of each timed command; the pinning passes to the program taskset starts and to
    // its threads. The small cost of taskset itself is in every figure.
    const QStringList pin{QStringLiteral("taskset"), QStringLiteral("-c"), cpus};
    // All four timings read the same enlarged JPEG, so decoding it is part of each. The output is
    // captured but not scored.
    const double oursAscii = medianSeconds(pin + QStringList{cli, QStringLiteral("render"), QStringLiteral("--art"), QStringLiteral("ascii"), QStringLiteral("--picture"), big, QStringLiteral("--columns"), QStringLiteral("160"), QStringLiteral("--ansi=none"), QStringLiteral("--text-out"), QStringLiteral("-")}, repeat);
    const double jp2aAscii = medianSeconds(pin + QStringList{QStringLiteral("jp2a"), QStringLiteral("--width=160"), QStringLiteral("--background=dark"), big}, repeat);
    const double oursColour = medianSeconds(pin + QStringList{cli, QStringLiteral("render"), QStringLiteral("--art"), QStringLiteral("ascii"), QStringLiteral("--picture"), big, QStringLiteral("--size"), grid, QStringLiteral("--ansi=truecolor"), QStringLiteral("--text-out"), QStringLiteral("-")}, repeat);
    const double chafaColour = medianSeconds(pin + QStringList{QStringLiteral("chafa"), QStringLiteral("--format"), QStringLiteral("symbols"), QStringLiteral("--size"), grid, QStringLiteral("--colors"), QStringLiteral("full"), QStringLiteral("--animate"), QStringLiteral("off"), big}, repeat);
    const QImage bigImage(big);
    std::printf("\nWall time on processors %s (median of %d), a %dx%d JPEG:\n", qPrintable(cpus), repeat, bigImage.width(), bigImage.height());
    // A ratio below 1 means that our tool took less time.
    std::printf("  ASCII at 160 columns:    ours %.3f s, jp2a %.3f s: %.2f x jp2a\n", oursAscii, jp2aAscii, oursAscii / jp2aAscii);
    std::printf("  colour symbols at %s: ours %.3f s, chafa %.3f s: %.2f x chafa\n", qPrintable(grid), oursColour, chafaColour, oursColour / chafaColour);

    // Playing a 720p movie at 120 x 40.
    const QString movie = tmp.filePath(QStringLiteral("movie720.mp4"));
    // ffmpeg generates the test pattern itself, so no movie has to be supplied: 12 s at 25 frames
    // a second, 300 frames. The call waits until the file is written.
    QProcess::execute(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                 QStringLiteral("testsrc2=size=1280x720:rate=25:duration=12"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                                                 QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"), movie});
    // The file's presence is the test for success, so a machine without ffmpeg gets a message and
    // the tool still returns 0.
    if (QFileInfo::exists(movie)) {
        QProcess p;
        // The played frames are discarded; the figures are read from standard error, which stays
        // connected.
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("taskset"), {QStringLiteral("-c"), cpus, cli, QStringLiteral("play"), movie, QStringLiteral("--size"), QStringLiteral("120x40"), QStringLiteral("--ansi=truecolor"), QStringLiteral("--verbose")});
        p.waitForFinished(120000);
        const QString report = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        // Tied to the wording of the player's report line. The captures are the frames, those
        // shown, those dropped and the seconds; 300 shown in 12.0 s print as 25.0 fps. A report
        // that does not match is printed as it came.
        static const QRegularExpression numbers(QStringLiteral("play: (\\d+) frames, (\\d+) shown, (\\d+) dropped, ([0-9.]+) s"));
        const auto m = numbers.match(report);
        if (m.hasMatch())
            std::printf("  playing a 1280x720 25 fps movie at 120x40 (truecolor): %s frames, %s shown, %s dropped in %s s: %.1f fps shown\n",
                        qPrintable(m.captured(1)), qPrintable(m.captured(2)), qPrintable(m.captured(3)), qPrintable(m.captured(4)),
                        m.captured(2).toDouble() / m.captured(4).toDouble());
        else
            std::printf("  playing: %s\n", qPrintable(report));
    } else {
        std::printf("  playing: ffmpeg could not make the 720p movie\n");
    }
    return 0;
}
