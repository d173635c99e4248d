/*
 * Turns a painted or loaded black-and-white picture into font sizes: dark areas give large text,
 * light areas small text. A mask comes from a MaskEditor layer or from loadMaskFile(), passes
 * through captureMask(), which may blur it, and is then read by MaskSampler at positions scaled
 * from the result picture. Nearly all steps first go through opaqueRgb32(), so that pixels can be
 * read as plain 32-bit values. Failed allocations travel onwards as null images, which callers
 * have to check for. MaskEditor keeps the layer being painted and one earlier state for undo.
 */
#include "prep/DensityMask.h"

#include "base/SafeFile.h"

#include "core/Numeric.h"
#include "core/PictureMemory.h"
#include "core/ProjectParameters.h"
#include "lang/LanguageTable.h"
#include "prep/PrepImage.h"

#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace gm {

namespace {

QImage opaqueRgb32(const QImage &picture)
{
    // A null result means either a null input or a failed allocation. An RGB32 picture is returned
    // as it is and shares its pixels with the argument.
    if (picture.isNull())
        return {};
    if (picture.format() == QImage::Format_RGB32)
        return picture;
    if (!picture.hasAlphaChannel())
        return convertImage(picture, QImage::Format_RGB32);
    // Transparent parts of a picture carry no density: they read as white.
    QImage out = allocateImage(picture.size(), QImage::Format_RGB32, nullptr, PictureKind::Source);
    if (out.isNull())
        return {};
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, picture);
    p.end();
    return out;
}

// The mask-size factor k of the range r, held in single precision.
double rangeFactor(int range)
{
    // Range 0 gives k = 0.25 and range 10 gives k = 0.05. A smaller k widens the gap between the
    // sizes for black and white. The rounding to float can decide ties in sizeFor(), so it is part
    // of the result.
    const int r = std::clamp(range, 0, 10);
    return static_cast<double>(static_cast<float>((10 - r) * 0.02 + 0.05));
}

int sizeFor(int density, double k, int base)
{
    // For base 40 and range 0, black gives 0.75 * 1.25 * 40 = 37.5, rounded to 38, and white gives
    // 0.75 * 0.25 * 40 = 7.5, rounded to 8. At range 10 black gives 40, while white gives 2 and is
    // raised to the minimum of 4.
    const int size = roundHalfEven((1.0 - k) * ((255 - density) / 255.0 + k) * base);
    return std::max(size, 4);
}

// Separable Gaussian blur with kernel radius `radius`, edges repeated.
void gaussianBlur(QImage &image, int radius)
{
    if (radius <= 0 || image.isNull())
        return;
    // The kernel ends at two sigma for radius 1 and above. Radius 1 gives sigma 0.5 and weights of
    // about 0.11, 0.79 and 0.11.
    const double sigma = std::max(0.5, radius / 2.0);
    std::vector<float> kernel(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        kernel[i + radius] = static_cast<float>(std::exp(-(i * i) / (2.0 * sigma * sigma)));
        sum += kernel[i + radius];
    }
    // The weights must add up to 1, or the blur would brighten or darken even areas.
    for (float &k : kernel)
        k = static_cast<float>(k / sum);

    const int w = image.width(), h = image.height();
    // Working in floats avoids rounding between the two passes. This plane and tmp together take
    // 24 bytes per pixel.
    std::vector<float> plane(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            float *c = &plane[(static_cast<size_t>(y) * w + x) * 3];
            c[0] = qRed(line[x]);
            c[1] = qGreen(line[x]);
            c[2] = qBlue(line[x]);
        }
    }
    std::vector<float> tmp(plane.size());
    // Horizontal.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float acc[3] = {0, 0, 0};
            for (int i = -radius; i <= radius; ++i) {
                const int xs = std::clamp(x + i, 0, w - 1);
                const float *c = &plane[(static_cast<size_t>(y) * w + xs) * 3];
                const float k = kernel[i + radius];
                acc[0] += k * c[0];
                acc[1] += k * c[1];
                acc[2] += k * c[2];
            }
            float *o = &tmp[(static_cast<size_t>(y) * w + x) * 3];
            o[0] = acc[0];
            o[1] = acc[1];
            o[2] = acc[2];
        }
    // Vertical, straight into the picture.
    for (int y = 0; y < h; ++y) {
        // Writing into the picture is possible here because this pass reads only from tmp.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            float acc[3] = {0, 0, 0};
            for (int i = -radius; i <= radius; ++i) {
                const int ys = std::clamp(y + i, 0, h - 1);
                const float *c = &tmp[(static_cast<size_t>(ys) * w + x) * 3];
                const float k = kernel[i + radius];
                acc[0] += k * c[0];
                acc[1] += k * c[1];
                acc[2] += k * c[2];
            }
            auto byte = [](float v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); };
            line[x] = qRgb(byte(acc[0]), byte(acc[1]), byte(acc[2]));
        }
    }
}

// Stretches the levels so that the darkest channel value becomes 0 and the
// lightest 255. A flat picture is left as it is.
void autoGain(QImage &image)
{
    // One pair of limits serves all three channels, so grey pixels stay grey.
    int lo = 255, hi = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            lo = std::min({lo, qRed(p), qGreen(p), qBlue(p)});
            hi = std::max({hi, qRed(p), qGreen(p), qBlue(p)});
        }
    }
    // Equal limits would divide by zero below, and a picture that already spans 0 to 255 would
    // come out unchanged.
    if (hi <= lo || (lo == 0 && hi == 255))
        return;
    uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
        const int c = std::clamp(v, lo, hi);
        // Integer form of (c - lo) * 255 / (hi - lo), rounded to nearest. With lo = 55 and hi =
        // 205, the value 130 becomes (75 * 510 + 150) / 300 = 128.
        table[v] = static_cast<uint8_t>(((c - lo) * 510 + (hi - lo)) / (2 * (hi - lo)));
    }
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgb(table[qRed(p)], table[qGreen(p)], table[qBlue(p)]);
        }
    }
}

inline bool isBorder(QRgb p)
{
    // All three channels must be dark. A saturated colour such as pure red does not count as a
    // border.
    return qRed(p) <= kMaskBorderGrey && qGreen(p) <= kMaskBorderGrey && qBlue(p) <= kMaskBorderGrey;
}

} // namespace

// ---------------------------------------------------------------------------

int maskFontSize(const QImage &densityMask, int x, int y, int baseSize, QSize resultSize, int range)
{
    // Prepares the mask anew on each call, which may convert the whole picture. Loops over many
    // positions should keep one MaskSampler instead.
    return MaskSampler(densityMask, resultSize, range).fontSize(x, y, baseSize);
}

// m_wm and m_hm are read from m_mask, so the class must declare m_mask before them. The result
// size is held at 1 or more because density() divides by it.
MaskSampler::MaskSampler(const QImage &densityMask, QSize resultSize, int range)
    : m_mask(densityMask.isNull() ? QImage() : opaqueRgb32(densityMask)),
      m_wm(m_mask.width()), m_hm(m_mask.height()),
      m_wr(std::max(1, resultSize.width())), m_hr(std::max(1, resultSize.height())),
      m_k(rangeFactor(range))
{
}

int MaskSampler::density(int x, int y) const
{
    // Without a mask each position counts as white and so gets the smallest size for its base.
    if (m_mask.isNull())
        return 255;
    // Rounding can land one past the last column: with a mask 100 wide and a result 400 wide, x =
    // 399 gives 99.75, rounded to 100 and clamped to 99. Positions outside the result read the
    // nearest edge.
    const int mx = std::clamp(roundHalfEven(static_cast<double>(x) / m_wr * m_wm), 0, m_wm - 1);
    const int my = std::clamp(roundHalfEven(static_cast<double>(y) / m_hr * m_hm), 0, m_hm - 1);
    const auto *line = reinterpret_cast<const QRgb *>(m_mask.constScanLine(my));
    // Blue alone stands for the pixel, which is enough for a grey mask; in a coloured one, red and
    // green have no influence.
    return qBlue(line[mx]);
}

int MaskSampler::fontSize(int x, int y, int baseSize) const
{
    return sizeFor(density(x, y), m_k, baseSize);
}

// ---------------------------------------------------------------------------

QImage captureMask(const QImage &maskLayer, int fuzziness)
{
    QImage mask = opaqueRgb32(maskLayer);
    if (mask.isNull())
        return {};
    if (fuzziness > 0)
        return blurMask(mask, fuzziness);
    // opaqueRgb32() may have returned the layer's own shared pixels, so the captured mask is given
    // a separate copy.
    mask.detach();
    return mask;
}

QImage captureMask(const QImage &maskLayer, const ProjectParameters &params)
{
    return captureMask(maskLayer, params.value(P::FuzzyBar));
}

// Blurring a shrunken copy keeps the kernel small: radius f there reaches about f * f pixels at
// full size. An 800 x 600 mask with f = 10 shrinks to 80 x 60, sits on a 100 x 80 canvas, grows to
// 1000 x 800 and is cropped at (100, 100) back to 800 x 600.
QImage blurMask(const QImage &mask, int fuzziness)
{
    const QImage src = opaqueRgb32(mask);
    if (src.isNull() || fuzziness <= 0)
        return src;
    const int f = std::min(fuzziness, 100);
    const int W = src.width(), H = src.height();

    // 1. Shrink by f.
    const QSize small(std::max(1, roundHalfEven(static_cast<double>(W) / f)),
                      std::max(1, roundHalfEven(static_cast<double>(H) / f)));
    const QImage shrunk = resampleLanczos(src, small);
    if (shrunk.isNull())
        return {};
    // 2. On a white canvas with a border of f.
    QImage canvas = allocateImage(small + QSize(2 * f, 2 * f), QImage::Format_RGB32);
    if (canvas.isNull())
        return {};
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(f, f, shrunk);
    }
    // 3. Blur, 4. full range.
    gaussianBlur(canvas, f);
    autoGain(canvas);
    // 5. Back to the mask's scale and 6. the border cropped off again. The
    // canvas is enlarged by the same ratio the mask was shrunk by, so the
    // border is cut exactly and the blurred mask stays aligned with the
    // painted one (stretching the bordered canvas to W x H and cutting f
    // pixels would shrink and shift the mask by about f * f pixels).
    const double sx = static_cast<double>(W) / small.width();
    const double sy = static_cast<double>(H) / small.height();
    const QSize bigSize(roundHalfEven(canvas.width() * sx), roundHalfEven(canvas.height() * sy));
    // This intermediate picture can be far larger than the mask. With W = 4000 and f = 100 the
    // canvas is 240 wide and grows to 24000.
    const QImage big = resampleBilinear(canvas, bigSize);
    if (big.isNull())
        return {};
    const QRect crop = QRect(roundHalfEven(f * sx), roundHalfEven(f * sy), W, H).intersected(big.rect());
    if (crop.isEmpty())
        return big;
    return big.copy(crop);
}

// Returns a mask in RGB32, or nullopt with the reason in errorMessage, which may be null. A valid
// sourceSize stretches the picture to exactly that size, without keeping its proportions;
// otherwise it keeps its own size.
std::optional<QImage> loadMaskFile(const QString &path, QSize sourceSize, QString *errorMessage)
{
    auto fail = [&](const QString &why) -> std::optional<QImage> {
        if (errorMessage)
            *errorMessage = why;
        return std::nullopt;
    };
    const QString name = QFileInfo(path).fileName();
    const InputPath input = inspectInputPath(path);
    if (input.kind != InputPathKind::File)
        return fail(langMessage(265)
                        .arg(path, input.kind == InputPathKind::Stream ? langMessage(266)
                                                                       : input.problem()));
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The size is asked for before decoding, so an oversized picture is refused without reading
    // its pixels. Formats that report no size go straight on to read().
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxPrepSide || size.height() > kMaxPrepSide
                           || static_cast<long long>(size.width()) * size.height() > kMaxPrepPixels))
        return fail(langMessage(267)
                        .arg(name)
                        .arg(size.width())
                        .arg(size.height()));
    const QImage picture = reader.read();
    if (picture.isNull())
        return fail(langMessage(268).arg(name, reader.errorString()));
    QImage mask = opaqueRgb32(picture);
    if (mask.isNull())
        return fail(langMessage(269).arg(name));
    if (sourceSize.isValid() && !sourceSize.isEmpty() && sourceSize != mask.size()) {
        QString why;
        // The allocated picture is thrown away at once. The call is made for its explanation in
        // why, which resampleBilinear() does not give.
        if (allocateImage(sourceSize, QImage::Format_RGB32, &why).isNull())
            return fail(why);
        mask = resampleBilinear(mask, sourceSize);
        if (mask.isNull())
            return fail(langMessage(269).arg(name));
    }
    return mask;
}

// Builds the path without touching the disk, and returns an empty string if the name is refused.
// The extension is always appended, so "face" becomes "face.jpg" and "face.jpg" becomes
// "face.jpg.jpg".
QString maskSavePath(const QString &masksFolder, const QString &name, QString *errorMessage)
{
    auto fail = [&](const QString &why) {
        if (errorMessage)
            *errorMessage = why;
        return QString();
    };
    if (name.trimmed().isEmpty())
        return fail(langMessage(270));
    // The name must stay a single file name inside masksFolder, so separators and the two
    // directory names are refused.
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')))
        return fail(langMessage(271));
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return fail(langMessage(272));
    return masksFolder + QLatin1Char('/') + name + QStringLiteral(".jpg");
}

bool saveMaskFile(const QImage &maskLayer, const QString &path, QString *errorMessage)
{
    auto fail = [&](const QString &why) {
        if (errorMessage)
            *errorMessage = why;
        return false;
    };
    if (maskLayer.isNull())
        return fail(langMessage(273));
    AtomicFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorMessage());
    // JPEG is lossy, so a mask loaded again may differ slightly from the painted one.
    QImageWriter writer(&file, "jpg");
    writer.setQuality(92);
    // A file error is checked for even when the writer reports success, and its message is
    // preferred as the more direct cause. The text is fetched before discard().
    if (!writer.write(opaqueRgb32(maskLayer)) || file.failed()) {
        const QString why = file.failed() ? file.errorMessage() : writeErrorMessage(path, writer.errorString());
        file.discard();
        return fail(why);
    }
    if (!file.commit())
        return fail(file.errorMessage());
    return true;
}

QStringList shippedMaskFileNames()
{
    return {QStringLiteral("EyeMask.jpg"),   QStringLiteral("WomanMask.jpg"),
            QStringLiteral("ManMask.jpg"),   QStringLiteral("SpiralMask.jpg"),
            QStringLiteral("WaveMask.jpg"),  QStringLiteral("DiamondMask.jpg"),
            QStringLiteral("RollMask.jpg"),  QStringLiteral("CrossMask.jpg"),
            QStringLiteral("BandMask.jpg"),  QStringLiteral("BallMask.jpg")};
}

// ---------------------------------------------------------------------------

QImage newMaskLayer(QSize size)
{
    QImage layer = allocateImage(size, QImage::Format_RGB32);
    if (!layer.isNull())
        layer.fill(Qt::white);
    // The result is null if the allocation failed. White is the lightest density, so an unpainted
    // layer asks for the smallest text.
    return layer;
}

void drawMaskLine(QImage &layer, QPoint from, QPoint to, int penWidth, MaskTool tool)
{
    if (layer.isNull() || tool == MaskTool::Bucket)
        return;
    // Black for the pen, white for the remaining tool, which thus erases back to the empty state.
    const QColor colour = tool == MaskTool::Pen ? Qt::black : Qt::white;
    const int width = std::max(1, penWidth);
    QPainter p(&layer);
    // Smoothed edges would leave grey pixels around a stroke, and the bucket fill would treat the
    // lighter ones as open.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (from == to) {
        // A zero-length line: the pen's round end alone.
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        const double r = width / 2.0;
        p.drawEllipse(QPointF(from) + QPointF(0.5, 0.5), r, r);
        return;
    }
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The half-pixel offset puts the line through the centres of the pixels, matching the dot
    // drawn above.
    p.drawLine(QPointF(from) + QPointF(0.5, 0.5), QPointF(to) + QPointF(0.5, 0.5));
}

// Fills the open area around the given point with black and returns the number of pixels changed.
// The result is 0 if the point lies outside the layer or on a border pixel. Only neighbours to the
// left, right, above and below are followed, so a diagonal border line holds the fill.
long long bucketFillMask(QImage &layer, QPoint at)
{
    if (layer.isNull() || !layer.rect().contains(at))
        return 0;
    // The code below reads and writes pixels as QRgb, which needs a 32-bit format.
    if (layer.format() != QImage::Format_RGB32 && layer.format() != QImage::Format_ARGB32)
        layer.convertTo(QImage::Format_RGB32);
    const int w = layer.width(), h = layer.height();
    auto pixel = [&](int x, int y) -> QRgb & {
        return reinterpret_cast<QRgb *>(layer.scanLine(y))[x];
    };
    if (isBorder(pixel(at.x(), at.y())))
        return 0;
    const QRgb black = qRgb(0, 0, 0);
    long long filled = 0;
    // Scanline fill: each span is filled whole, and the rows above and below
    // are searched for spans still to fill. Filled pixels are black, so they
    // stop the fill as well.
    std::vector<QPoint> stack{at};
    while (!stack.empty()) {
        const QPoint s = stack.back();
        stack.pop_back();
        const int y = s.y();
        auto *line = reinterpret_cast<QRgb *>(layer.scanLine(y));
        // A pixel can be filled through another span while it waits on the stack.
        if (isBorder(line[s.x()]))
            continue;
        int x0 = s.x(), x1 = s.x();
        while (x0 > 0 && !isBorder(line[x0 - 1]))
            --x0;
        while (x1 < w - 1 && !isBorder(line[x1 + 1]))
            ++x1;
        for (int x = x0; x <= x1; ++x)
            line[x] = black;
        filled += x1 - x0 + 1;
        for (int ny : {y - 1, y + 1}) {
            if (ny < 0 || ny >= h)
                continue;
            const auto *nl = reinterpret_cast<const QRgb *>(layer.constScanLine(ny));
            bool inSpan = false;
            for (int x = x0; x <= x1; ++x) {
                const bool open = !isBorder(nl[x]);
                // One start point per open run is enough, since the run is widened to both sides
                // when it is taken up. If columns 3 to 5 and 8 to 9 are open, 3 and 8 are pushed.
                if (open && !inSpan)
                    stack.emplace_back(x, ny);
                inSpan = open;
            }
        }
    }
    return filled;
}

void clearMaskLayer(QImage &layer)
{
    if (!layer.isNull())
        layer.fill(Qt::white);
}

// ---------------------------------------------------------------------------

void MaskEditor::reset(QSize sourceSize)
{
    m_layer = newMaskLayer(sourceSize);
    m_undo = QImage();
    m_tool = MaskTool::Pen;
    m_painting = false;
}

// Stores the undo state for each press. The bucket acts at once, while the other tools only note
// the starting point and draw in move(). A single dot therefore needs a move() to the same point.
void MaskEditor::press(QPoint at, int penWidth)
{
    if (m_layer.isNull())
        return;
    m_undo = m_layer; // shared until the layer is painted on
    if (m_tool == MaskTool::Bucket) {
        bucketFillMask(m_layer, at);
        return;
    }
    m_painting = true;
    m_penWidth = penWidth;
    m_last = at;
}

void MaskEditor::move(QPoint to)
{
    if (!m_painting || m_layer.isNull())
        return;
    drawMaskLine(m_layer, m_last, to, m_penWidth, m_tool);
    // The next segment starts where this one ended, which joins the segments into one stroke.
    m_last = to;
}

void MaskEditor::restart()
{
    // m_undo is left alone, so undo() can still bring back the state from before the last press.
    clearMaskLayer(m_layer);
    m_tool = MaskTool::Pen;
    m_painting = false;
}

bool MaskEditor::undo()
{
    if (m_undo.isNull())
        return false;
    m_layer = m_undo;
    // There is one undo step: a second call returns false until press() has stored a new state.
    m_undo = QImage();
    m_painting = false;
    return true;
}

bool MaskEditor::loadFile(const QString &path, QString *errorMessage)
{
    // The file is fitted to the current layer. With a null layer the size is empty and the mask
    // keeps its own. On failure the layer and any stroke in progress stay as they were.
    std::optional<QImage> mask = loadMaskFile(path, m_layer.size(), errorMessage);
    if (!mask)
        return false;
    m_layer = *mask;
    m_painting = false;
    return true;
}

} // namespace gm
