/*
 * Creates pictures under a size cap and resamples them, through two passes of Lanczos weights or a
 * fixed-point mix of four neighbours. Both resamplers take the same road: startWork checks the
 * input, allocates the output and converts the source to premultiplied pixels, the loops fill the
 * output, and finish puts it into the format the caller gets. A failure on the way ends in a null
 * picture, and nothing is kept between calls.
 */
#include "prep/PrepImage.h"

#include "core/Lanczos.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace gm {

QImage allocateImage(QSize size, QImage::Format format, QString *errorMessage)
{
    auto fail = [&](const QString &why) {
        if (errorMessage)
            *errorMessage = why;
        return QImage();
    };
    // Widened to 64 bits so that w * h cannot overflow: 65535 x 65535 is about 4.3 billion. A
    // picture of 20000 x 10000 meets the pixel limit exactly and passes.
    const long long w = size.width(), h = size.height();
    if (w <= 0 || h <= 0)
        return fail(QStringLiteral("The picture has no pixels (%1 x %2).").arg(w).arg(h));
    if (w > kMaxPrepSide || h > kMaxPrepSide || w * h > kMaxPrepPixels)
        return fail(QStringLiteral("The picture is too large (%1 x %2 pixels; at most %3 "
                                   "megapixels and %4 pixels a side).")
                        .arg(w)
                        .arg(h)
                        .arg(kMaxPrepPixels / 1000000)
                        .arg(kMaxPrepSide));
    // QImage leaves the new pixels uninitialised, so the caller has to write each one.
    QImage image(size, format);
    if (image.isNull())
        return fail(QStringLiteral("Not enough memory for a picture of %1 x %2 pixels.").arg(w).arg(h));
    return image;
}

namespace {

inline int toByte(float v)
{
    const int i = static_cast<int>(std::lround(v));
    return i < 0 ? 0 : (i > 255 ? 255 : i);
}

// The formats the filters work in: premultiplied, so transparent pixels do not
// bleed their colour. Opaque RGB32 pictures come back as RGB32.
QImage::Format workFormat() { return QImage::Format_ARGB32_Premultiplied; }

// The source converted to the work format and the picture to fill.
struct Work {
    QImage src;
    QImage out;
    bool opaque = false;
};

bool startWork(const QImage &image, QSize size, Work &work)
{
    if (image.isNull())
        return false;
    work.out = allocateImage(size, workFormat());
    if (work.out.isNull())
        return false;
    // Read from the caller's image, as the conversion below changes the format. An ARGB32 picture
    // counts as not opaque even if its alpha is 255 throughout.
    work.opaque = image.format() == QImage::Format_RGB32;
    work.src = image.convertToFormat(workFormat());
    return !work.src.isNull();
}

QImage finish(QImage out, bool opaque)
{
    // With alpha 255 in every pixel, premultiplied and plain colours are the same bytes, so
    // relabelling is enough. This needs the loops to have written 255 when `opaque` is set.
    if (opaque)
        out.reinterpretAsFormat(QImage::Format_RGB32);
    else
        out.convertTo(QImage::Format_ARGB32);
    return out;
}

} // namespace

QImage resampleLanczos(const QImage &image, QSize size)
{
    Work job;
    if (!startWork(image, size, job))
        return {};
    const int inW = job.src.width(), inH = job.src.height();
    const int outW = size.width(), outH = size.height();
    const LanczosTaps tx = lanczosTaps(inW, outW);
    const LanczosTaps ty = lanczosTaps(inH, outH);

    // Horizontal pass into floats (outW x inH x 4 channels), then vertical.
    const long long midCount = static_cast<long long>(outW) * inH * 4;
    // The picture between the passes can be far larger than both ends: 1000 x 60000 to 60000 x
    // 1000 has 60 million pixels at either end but would need 14.4 billion floats here.
    if (midCount > kMaxPrepPixels * 2)
        return {};
    std::vector<float> mid(static_cast<size_t>(midCount));
    for (int y = 0; y < inH; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(job.src.constScanLine(y));
        float *row = mid.data() + static_cast<size_t>(y) * outW * 4;
        for (int x = 0; x < outW; ++x) {
            const float *w = tx.weights(x);
            const int first = tx.start[size_t(x)];
            float a = 0, r = 0, g = 0, b = 0;
            for (int i = 0; i < tx.count[size_t(x)]; ++i) {
                const QRgb p = line[first + i];
                a += w[i] * qAlpha(p);
                r += w[i] * qRed(p);
                g += w[i] * qGreen(p);
                b += w[i] * qBlue(p);
            }
            float *o = row + x * 4;
            o[0] = a;
            o[1] = r;
            o[2] = g;
            o[3] = b;
        }
    }
    // One output row is summed a whole row of `mid` at a time, which reads memory in order instead
    // of jumping down columns.
    std::vector<float> acc(static_cast<size_t>(outW) * 4);
    for (int y = 0; y < outH; ++y) {
        const float *w = ty.weights(y);
        const int first = ty.start[size_t(y)];
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int i = 0; i < ty.count[size_t(y)]; ++i) {
            const float *row = mid.data() + static_cast<size_t>(first + i) * outW * 4;
            const float wi = w[i];
            for (int x = 0; x < outW * 4; ++x)
                acc[x] += wi * row[x];
        }
        auto *line = reinterpret_cast<QRgb *>(job.out.scanLine(y));
        for (int x = 0; x < outW; ++x) {
            const float *c = acc.data() + x * 4;
            // Premultiplied colour must not exceed its alpha, and overshoot can break that: alpha
            // 128 with red 131 is stored as red 128.
            const int a = job.opaque ? 255 : toByte(c[0]);
            line[x] = qRgba(std::min(toByte(c[1]), a), std::min(toByte(c[2]), a),
                            std::min(toByte(c[3]), a), a);
        }
    }
    return finish(std::move(job.out), job.opaque);
}

// Reads at most four source pixels for an output pixel at any ratio. The filter does not widen
// when shrinking, so 1000 to 100 columns uses two of every ten.
QImage resampleBilinear(const QImage &image, QSize size)
{
    Work job;
    if (!startWork(image, size, job))
        return {};
    const int inW = job.src.width(), inH = job.src.height();
    const int outW = size.width(), outH = size.height();

    struct Pos {
        int i0, i1;
        int f; // weight of i1 in 1/256
    };
    // Maps output centres to source positions. From 4 to 2 pixels, c is 0.5 and 2.5, giving the
    // pairs 0, 1 and 2, 3 with f = 128. From 2 to 4, the first c is -0.25 and is clamped to 0,
    // which repeats the edge pixel.
    auto positions = [](int in, int outN) {
        std::vector<Pos> pos(outN);
        const double scale = static_cast<double>(in) / outN;
        for (int o = 0; o < outN; ++o) {
            double c = (o + 0.5) * scale - 0.5;
            c = std::clamp(c, 0.0, static_cast<double>(in - 1));
            const int i0 = static_cast<int>(c);
            const int i1 = std::min(i0 + 1, in - 1);
            pos[o] = {i0, i1, static_cast<int>(std::lround((c - i0) * 256.0))};
        }
        return pos;
    };
    const std::vector<Pos> px = positions(inW, outW);
    const std::vector<Pos> py = positions(inH, outH);

    auto mix = [](QRgb p, QRgb q, int f) {
        const int g = 256 - f;
        return std::array<int, 4>{qAlpha(p) * g + qAlpha(q) * f, qRed(p) * g + qRed(q) * f,
                                  qGreen(p) * g + qGreen(q) * f, qBlue(p) * g + qBlue(q) * f};
    };
    for (int y = 0; y < outH; ++y) {
        const Pos &vy = py[y];
        const auto *l0 = reinterpret_cast<const QRgb *>(job.src.constScanLine(vy.i0));
        const auto *l1 = reinterpret_cast<const QRgb *>(job.src.constScanLine(vy.i1));
        auto *line = reinterpret_cast<QRgb *>(job.out.scanLine(y));
        for (int x = 0; x < outW; ++x) {
            const Pos &vx = px[x];
            const auto top = mix(l0[vx.i0], l0[vx.i1], vx.f);
            const auto bottom = mix(l1[vx.i0], l1[vx.i1], vx.f);
            int c[4];
            // Each of the two mixes weighs by 256, 65536 in all, so 32768 rounds and the shift
            // divides. The largest sum, 255 * 65536 + 32768, fits an int.
            for (int k = 0; k < 4; ++k)
                c[k] = (top[k] * (256 - vy.f) + bottom[k] * vy.f + 32768) >> 16;
            const int a = job.opaque ? 255 : c[0];
            line[x] = qRgba(std::min(c[1], a), std::min(c[2], a), std::min(c[3], a), a);
        }
    }
    return finish(std::move(job.out), job.opaque);
}

} // namespace gm
