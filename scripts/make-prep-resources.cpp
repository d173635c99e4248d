// Draws the shipped density masks and textures once:
//   g++ -std=c++20 -O2 -fPIC scripts/make-prep-resources.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/mkprep
//   QT_QPA_PLATFORM=offscreen /tmp/mkprep resources
// Masks are grey JPEG pictures (black = large characters); textures are
// tileable JPEG pictures made from periodic value noise.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- periodic value noise ----------------------------------------------------

uint32_t hash3(int x, int y, uint32_t seed)
{
    uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(x) * 0x85EBCA6Bu ^ static_cast<uint32_t>(y) * 0xC2B2AE35u;
    // Shifts carry high bits down between the multiplications; lattice() keeps just the low 24
    // bits, so those must depend on the whole input.
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Random value in 0..1, both ends included, fixed to one lattice corner. Both periods must be
// above zero.
double lattice(int x, int y, int periodX, int periodY, uint32_t seed)
{
    // Adding the period before the second remainder handles negative corners: with period 8, -1
    // becomes 7 and 8 becomes 0.
    x = ((x % periodX) + periodX) % periodX;
    y = ((y % periodY) + periodY) % periodY;
    return (hash3(x, y, seed) & 0xFFFFFF) / double(0xFFFFFF);
}

// Eases t in 0..1 with zero slope at both ends, so cells join without visible creases; 0.25 gives
// 0.15625.
double smooth(double t) { return t * t * (3 - 2 * t); }

// Noise in 0..1 at (u, v) in 0..1 with `cx` x `cy` lattice cells; tiles
// seamlessly because the lattice wraps.
double valueNoise(double u, double v, int cx, int cy, uint32_t seed)
{
    const double x = u * cx, y = v * cy;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = smooth(x - x0), fy = smooth(y - y0);
    // At the far edge x0 + 1 reaches cx and wraps to corner 0, the same corner the next tile
    // starts from. With 8 cells, corner 8 reads as 0.
    const double a = lattice(x0, y0, cx, cy, seed), b = lattice(x0 + 1, y0, cx, cy, seed);
    const double c = lattice(x0, y0 + 1, cx, cy, seed), d = lattice(x0 + 1, y0 + 1, cx, cy, seed);
    // Blends the upper and lower corner pairs along x, then those two results along y.
    return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

// Octaves of noise; cells double with every octave.
double fbm2(double u, double v, int cx, int cy, int octaves, uint32_t seed, double gain = 0.5)
{
    double sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        // Whole doublings of the cell counts keep each octave periodic, and the seed step gives
        // each octave its own lattice instead of a scaled repeat.
        sum += amp * valueNoise(u, v, cx << o, cy << o, seed + o * 101);
        norm += amp;
        amp *= gain;
    }
    // Dividing by the summed weights keeps the result in 0..1 for any positive gain; three octaves
    // at gain 0.5 divide by 1 + 0.5 + 0.25 = 1.75.
    return sum / norm;
}

double fbm(double u, double v, int cells, int octaves, uint32_t seed, double gain = 0.5)
{
    return fbm2(u, v, cells, cells, octaves, seed, gain);
}

int clampByte(double v) { return std::clamp(int(std::lround(v)), 0, 255); }

// Blends two colours channel by channel. A t outside 0..1 gives one of the end colours; halfway
// between red 226 and 252 is 239.
QRgb mix(QRgb a, QRgb b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return qRgb(clampByte(qRed(a) + (qRed(b) - qRed(a)) * t), clampByte(qGreen(a) + (qGreen(b) - qGreen(a)) * t),
                clampByte(qBlue(a) + (qBlue(b) - qBlue(a)) * t));
}

// Samples at pixel centres, so u and v never reach 0 or 1. The last column at 511.5/512 and the
// first of the next tile are one ordinary pixel step apart, which avoids a doubled column at the
// seam.
QImage texture(int size, const std::function<QRgb(double u, double v)> &pixel)
{
    QImage img(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            img.setPixel(x, y, pixel((x + 0.5) / size, (y + 0.5) / size));
    return img;
}

// Names the JPEG format outright instead of leaving it to the file suffix. A failed write is
// printed with its path and gives false.
bool save(const QImage &img, const QString &path, int quality)
{
    QImageWriter w(path, "jpg");
    w.setQuality(quality);
    if (!w.write(img)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(w.errorString()));
        return false;
    }
    return true;
}

// ---- textures ----------------------------------------------------------------

void makeTextures(const QString &dir)
{
    const int S = 512;
    struct T {
        const char *name;
        std::function<QRgb(double, double)> f;
    };
    const T list[] = {
        {"paper", [](double u, double v) {
             // The weights add up to 1, so n stays in 0..1 and the whole range between the two
             // colours can be used.
             const double n = fbm(u, v, 8, 5, 11) * 0.7 + fbm(u, v, 64, 2, 12) * 0.3;
             return mix(qRgb(226, 220, 204), qRgb(252, 249, 240), n);
         }},
        {"parchment", [](double u, double v) {
             // A gain above 0.5 gives the finer octaves more weight, which roughens the outlines
             // of the blots.
             const double blot = fbm(u, v, 4, 5, 21, 0.55);
             const double fine = fbm(u, v, 64, 2, 22);
             return mix(qRgb(196, 164, 112), qRgb(246, 230, 190), blot * 0.85 + fine * 0.15);
         }},
        {"canvas", [](double u, double v) {
             // 512 pixels over 128 threads make 4 pixels per thread. The count must stay whole for
             // the sines to tile, and even for the over-under checker to continue across the edge:
             // cell 127 is odd and the next tile starts at even cell 0.
             const int threads = 128;
             const double warp = std::sin(2 * kPi * u * threads) * 0.5 + 0.5;
             const double weft = std::sin(2 * kPi * v * threads) * 0.5 + 0.5;
             // Alternates like a chessboard which of the two thread directions lies on top and
             // supplies the brightness.
             const bool over = (int(u * threads) + int(v * threads)) % 2 == 0;
             const double weave = over ? warp : weft;
             const double n = fbm(u, v, 16, 3, 31);
             return mix(qRgb(168, 150, 118), qRgb(232, 220, 194), weave * 0.55 + n * 0.45);
         }},
        {"linen", [](double u, double v) {
             // Unequal cell counts stretch the noise: 4 by 256 cells on 512 pixels are 128 pixels
             // long and 2 high.
             const double h = fbm2(u, v, 4, 256, 1, 41); // streaks along x
             const double w = fbm2(u, v, 256, 4, 1, 42); // streaks along y
             const double n = fbm(u, v, 8, 3, 43);
             return mix(qRgb(200, 194, 178), qRgb(240, 236, 224), h * 0.35 + w * 0.35 + n * 0.3);
         }},
        {"wood", [](double u, double v) {
             const double warp = fbm(u, v, 4, 4, 51);
             // Twelve whole bands along v tile from top to bottom. The noise moves the phase by up
             // to three periods, bending the bands, and is itself periodic, so the seams still
             // match.
             const double rings = std::sin(2 * kPi * (v * 12 + warp * 3.0)) * 0.5 + 0.5;
             const double grain = fbm2(u, v, 6, 128, 2, 52);
             return mix(qRgb(120, 72, 36), qRgb(196, 142, 86), rings * 0.7 + grain * 0.3);
         }},
        {"marble", [](double u, double v) {
             const double turb = fbm(u, v, 4, 6, 61, 0.55);
             // The absolute value turns each zero crossing of the sine into a thin dark line. The
             // factors of u and v must stay whole numbers to tile.
             const double vein = std::abs(std::sin(2 * kPi * (u * 2 + v * 2 + turb * 2.5)));
             // A power below 1 lifts the middle values, so just the surroundings of a crossing
             // stay dark: 0.1 becomes about 0.45 and 0.5 about 0.78.
             const double shade = std::pow(vein, 0.35);
             return mix(qRgb(120, 124, 130), qRgb(244, 242, 238), shade * 0.9 + fbm(u, v, 32, 2, 62) * 0.1);
         }},
        {"cork", [](double u, double v) {
             const double base = fbm(u, v, 32, 3, 71);
             const double speck = fbm(u, v, 128, 1, 72);
             // Peaks of the single-octave noise become hard-edged dark specks; elsewhere the base
             // noise shows unchanged.
             const double t = speck > 0.72 ? 0.1 : base;
             return mix(qRgb(140, 96, 56), qRgb(214, 170, 116), t);
         }},
        {"metal", [](double u, double v) {
             const double streak = fbm2(u, v, 2, 256, 2, 81);
             const double wave = fbm(u, v, 4, 3, 82);
             return mix(qRgb(150, 154, 160), qRgb(220, 224, 228), streak * 0.6 + wave * 0.4);
         }},
        {"stucco", [](double u, double v) {
             const double n = fbm(u, v, 16, 5, 91, 0.6);
             // Stretches the range 0.35..0.85 to 0..1 and flattens what lies beyond it, leaving
             // level hollows and tops; 0.5 becomes 0.3.
             const double relief = std::clamp((n - 0.35) * 2.0, 0.0, 1.0);
             return mix(qRgb(206, 198, 186), qRgb(248, 244, 236), relief);
         }},
    };
    for (const T &t : list) {
        const QImage img = texture(S, t.f);
        save(img, dir + QStringLiteral("/t_%1.jpg").arg(QLatin1String(t.name)), 82);
    }
}

// ---- masks -------------------------------------------------------------------

QImage greyField(int w, int h, const std::function<double(double x, double y)> &f)
{
    // f gives the density 0 (black, large) .. 1 (white, small) at a point in
    // -1..1 (x) and -h/w..h/w (y).
    QImage img(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        // Rows are written through scanLine because QImage pads them to a multiple of four bytes,
        // so they need not follow each other directly in memory.
        uchar *line = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const double px = (x + 0.5) / w * 2 - 1;
            // Scaling by h / w gives both axes the same unit, so a circle stays round in a picture
            // that is not square.
            const double py = ((y + 0.5) / h * 2 - 1) * h / w;
            line[x] = uchar(clampByte(std::clamp(f(px, py), 0.0, 1.0) * 255));
        }
    }
    return img;
}

// The ramp is centred on the edge: 0 up to edge - width / 2, 0.5 at the edge, 1 from edge + width
// / 2. The width must not be zero.
double soft(double edge, double width, double d) // 0 inside (d < edge), 1 outside
{
    return std::clamp((d - edge) / width + 0.5, 0.0, 1.0);
}

// Paints in colour on white, the small-character end of the scale, then converts to grey. The
// callback may change the painter freely, as each picture gets a new one.
QImage drawn(int w, int h, const std::function<void(QPainter &)> &paint)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    // Painting must be finished before the image is read for the conversion.
    p.end();
    return img.convertToFormat(QImage::Format_Grayscale8);
}

// Writes the formula-made masks first, then the painted figures. In the formulas y grows downward,
// so a negative y is the upper half.
void makeMasks(const QString &dir)
{
    const int S = 512;
    // Ball: a lit sphere, darkest (largest characters) away from the light.
    save(greyField(S, S, [](double x, double y) {
             // Light from the upper left: the lit side reads light (small
             // characters), the shadow side dark, the background white.
             const double r = std::hypot(x, y) / 0.85;
             // Height of the sphere's surface above the picture. Without the max, points outside
             // the circle would take the root of a negative number and give NaN.
             const double nz = std::sqrt(std::max(0.0, 1 - r * r));
             const double nx = x / 0.85, ny = y / 0.85;
             const double lx = -0.45, ly = -0.55, lz = 0.70, ln = std::sqrt(lx * lx + ly * ly + lz * lz);
             const double lit = (nx * lx + ny * ly + nz * lz) / ln;
             // Maps the light's cosine from -1..1 to 0..1, then caps it at 0.85 so the brightest
             // spot still stands out from the white background. The centre gives about 0.85 * 0.85
             // = 0.72.
             const double shade = std::clamp(0.5 + 0.5 * lit, 0.0, 1.0) * 0.85;
             // Blends into the background over r from 0.985 to 1.015, which smooths the rim.
             const double outside = soft(1.0, 0.03, r);
             return shade * (1 - outside) + outside;
         }),
         dir + "/BallMask.jpg", 90);
    save(greyField(S, S, [](double x, double y) {
             const double r = std::hypot(x, y), a = std::atan2(y, x);
             // The angle jumps by a full turn at the negative x axis, which the sine does not
             // notice, so the arm has no seam. Along a ray the pattern repeats every third of a
             // unit.
             const double s = std::sin(a - r * 2 * kPi * 3.0);
             // tanh flattens the wave's tops and bottoms, giving nearly black and white arms with
             // short grey borders.
             return 0.5 + 0.5 * std::tanh(s * 3);
         }),
         dir + "/SpiralMask.jpg", 90);
    save(greyField(S, S, [](double x, double y) {
             // y spans 2 units, so 2.5 periods per unit give five bands; the inner sine shifts
             // them up or down by at most 0.18 of a period.
             const double s = std::sin(2 * kPi * (y * 2.5 + 0.18 * std::sin(2 * kPi * x * 1.2)));
             return 0.5 + 0.5 * s;
         }),
         dir + "/WaveMask.jpg", 90);
    // Black in the centre, lighter in diamond-shaped steps, white from |x| + |y| = 1.3. The middle
    // of a side reaches about 0.77, so just the corners are fully white.
    save(greyField(S, S, [](double x, double y) { return std::clamp((std::abs(x) + std::abs(y)) / 1.3, 0.0, 1.0); }),
         dir + "/DiamondMask.jpg", 90);
    save(greyField(S, S, [](double x, double y) {
             // Distance to the nearer axis, so both arms run to the picture's edges; they fade
             // from black to white between 0.16 and 0.28.
             const double d = std::min(std::abs(x), std::abs(y));
             return soft(0.22, 0.12, d);
         }),
         dir + "/CrossMask.jpg", 90);
    save(greyField(S, S, [](double x, double y) {
             // Measured vertically from a line that falls to the right; the band fades out between
             // 0.15 and 0.35.
             const double d = std::abs(y - x * 0.35);
             return soft(0.25, 0.2, d);
         }),
         dir + "/BandMask.jpg", 90);
    save(greyField(S, S, [](double x, double y) {
             // A rolled sheet: shading of a cylinder lying across the picture.
             const double c = std::cos(x * kPi / 2);
             // Darkest at the centre, where the value is 0; the middle of the top and bottom edges
             // reaches about 0.3, while the left and right edges turn white.
             return 1.0 - c * c * (0.7 + 0.3 * std::cos(y * kPi * 0.5));
         }),
         dir + "/RollMask.jpg", 90);

    // Eye: almond, iris, pupil, lid and lashes.
    save(drawn(640, 400, [](QPainter &p) {
             QPainterPath almond;
             almond.moveTo(60, 210);
             almond.cubicTo(200, 40, 440, 40, 580, 210);
             almond.cubicTo(440, 350, 200, 350, 60, 210);
             p.fillPath(almond, QColor(185, 185, 185));
             p.save();
             // Confines the iris and pupil to the almond. At x = 320 the iris covers y 100 to 310
             // and the almond 82.5 to 315, so a larger iris would be cut.
             p.setClipPath(almond);
             QRadialGradient iris(QPointF(320, 205), 105);
             iris.setColorAt(0, QColor(30, 30, 30));
             iris.setColorAt(0.8, QColor(90, 90, 90));
             iris.setColorAt(1, QColor(40, 40, 40));
             p.setBrush(iris);
             p.setPen(Qt::NoPen);
             p.drawEllipse(QPointF(320, 205), 105, 105);
             p.setBrush(Qt::black);
             p.drawEllipse(QPointF(320, 205), 42, 42);
             p.setBrush(QColor(250, 250, 250));
             p.drawEllipse(QPointF(290, 175), 16, 16);
             // Drops the clip, since lid and lashes reach outside the almond, and brings back the
             // empty brush, without which the open curves below would be filled.
             p.restore();
             QPen lid(Qt::black, 14, Qt::SolidLine, Qt::RoundCap);
             p.setPen(lid);
             QPainterPath top;
             top.moveTo(60, 210);
             // Same control points as the almond's upper edge and the lash formula; the three must
             // change together.
             top.cubicTo(200, 40, 440, 40, 580, 210);
             p.drawPath(top);
             p.setPen(QPen(Qt::black, 6, Qt::SolidLine, Qt::RoundCap));
             for (int i = 1; i < 12; ++i) {
                 const double t = i / 12.0;
                 const double mt = 1 - t;
                 // Point at t on the lid's cubic curve. The ends t = 0 and 1 are left out; t = 0.5
                 // gives (320, 82.5).
                 const QPointF a = mt * mt * mt * QPointF(60, 210) + 3 * mt * mt * t * QPointF(200, 40) +
                                   3 * mt * t * t * QPointF(440, 40) + t * t * t * QPointF(580, 210);
                 // Fans the lashes outward: about 25 pixels to the left at the first, straight up
                 // in the middle, 25 to the right at the last.
                 const QPointF dir = QPointF((t - 0.5) * 60, -45);
                 p.drawLine(a, a + dir);
             }
             QPen lower(QColor(60, 60, 60), 5, Qt::SolidLine, Qt::RoundCap);
             p.setPen(lower);
             QPainterPath bottom;
             bottom.moveTo(60, 210);
             bottom.cubicTo(200, 350, 440, 350, 580, 210);
             p.drawPath(bottom);
             p.setPen(QPen(QColor(110, 110, 110), 10, Qt::SolidLine, Qt::RoundCap));
             QPainterPath brow;
             brow.moveTo(70, 95);
             // The control points lie above the picture, but the curve does not: its middle is at
             // about y = 18.
             brow.cubicTo(200, -5, 430, -5, 570, 80);
             p.drawPath(brow);
         }),
         dir + "/EyeMask.jpg", 90);

    // Woman: head and shoulders with long hair, facing the viewer.
    save(drawn(480, 600, [](QPainter &p) {
             // Without a pen the shapes are plain fills. Later ones cover earlier ones, so the
             // order runs hair, body, face, fringe.
             p.setPen(Qt::NoPen);
             p.setBrush(Qt::black);
             QPainterPath hair;
             hair.moveTo(240, 60);
             hair.cubicTo(330, 60, 350, 140, 345, 220);
             hair.cubicTo(342, 300, 370, 360, 360, 420);
             hair.lineTo(120, 420);
             hair.cubicTo(110, 360, 138, 300, 135, 220);
             hair.cubicTo(130, 140, 150, 60, 240, 60);
             p.drawPath(hair);
             QPainterPath body;
             // The neck starts at y = 300, above the chin at 310, so the face painted later
             // overlaps it without a gap.
             body.moveTo(205, 300);
             body.lineTo(275, 300);
             body.lineTo(280, 370);
             body.cubicTo(360, 385, 430, 420, 450, 600);
             body.lineTo(30, 600);
             body.cubicTo(50, 420, 120, 385, 200, 370);
             body.closeSubpath();
             p.drawPath(body);
             p.setBrush(QColor(70, 70, 70));
             p.drawEllipse(QPointF(240, 215), 72, 95); // face, a little lighter
             p.setBrush(QColor(20, 20, 20));
             QPainterPath fringe;
             fringe.moveTo(165, 200);
             fringe.cubicTo(170, 120, 230, 105, 315, 170);
             fringe.cubicTo(300, 120, 260, 95, 235, 98);
             fringe.cubicTo(190, 100, 160, 140, 165, 200);
             p.drawPath(fringe);
         }),
         dir + "/WomanMask.jpg", 90);

    // Man: short hair, broad shoulders, jacket with lapels and a tie.
    save(drawn(480, 600, [](QPainter &p) {
             p.setPen(Qt::NoPen);
             p.setBrush(Qt::black);
             QPainterPath body;
             body.moveTo(200, 320);
             body.lineTo(280, 320);
             body.lineTo(285, 375);
             body.cubicTo(390, 385, 465, 420, 475, 600);
             body.lineTo(5, 600);
             body.cubicTo(15, 420, 90, 385, 195, 375);
             body.closeSubpath();
             p.drawPath(body);
             p.setBrush(QColor(90, 90, 90)); // shirt
             QPainterPath shirt;
             // Shares the corners (195, 375) and (285, 375) with the body's neckline; the black
             // left on both sides forms the jacket.
             shirt.moveTo(195, 375);
             shirt.lineTo(285, 375);
             shirt.lineTo(240, 520);
             shirt.closeSubpath();
             p.drawPath(shirt);
             p.setBrush(Qt::black); // tie
             QPainterPath tie;
             tie.moveTo(230, 385);
             tie.lineTo(250, 385);
             tie.lineTo(258, 480);
             tie.lineTo(240, 510);
             tie.lineTo(222, 480);
             tie.closeSubpath();
             p.drawPath(tie);
             p.setBrush(QColor(40, 40, 40));
             // Covers y 120 to 320 and so meets the top of the neck; the ears in the same grey
             // merge with its sides.
             p.drawEllipse(QPointF(240, 220), 78, 100); // head
             p.drawEllipse(QPointF(160, 230), 12, 24);  // ears
             p.drawEllipse(QPointF(320, 230), 12, 24);
             p.setBrush(Qt::black);
             QPainterPath hair;
             hair.moveTo(162, 200);
             hair.cubicTo(150, 110, 210, 95, 250, 100);
             hair.cubicTo(300, 100, 335, 130, 318, 200);
             hair.cubicTo(300, 150, 200, 150, 162, 200);
             p.drawPath(hair);
         }),
         dir + "/ManMask.jpg", 90);
}

} // namespace

int main(int argc, char **argv)
{
    // Comes before the argument check because Qt removes its own options, such as -platform, from
    // argc and argv.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    // mkpath also creates missing parent folders and accepts a folder that already exists.
    QDir().mkpath(root + "/masks");
    QDir().mkpath(root + "/textures");
    makeMasks(root + "/masks");
    makeTextures(root + "/textures");
    return 0;
}
