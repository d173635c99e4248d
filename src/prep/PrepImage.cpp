#include "prep/PrepImage.h"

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
    QImage image(size, format);
    if (image.isNull())
        return fail(QStringLiteral("Not enough memory for a picture of %1 x %2 pixels.").arg(w).arg(h));
    return image;
}

namespace {

// Filter taps of one output position: input indexes [first, first + count).
struct Taps {
    int first = 0;
    int count = 0;
    int offset = 0; // into the weight array
};

struct Filter {
    std::vector<Taps> taps;
    std::vector<float> weights;
};

double sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    const double px = M_PI * x;
    return std::sin(px) / px;
}

double lanczos3(double x)
{
    x = std::abs(x);
    return x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

Filter lanczosFilter(int inSize, int outSize)
{
    Filter f;
    f.taps.resize(outSize);
    const double scale = static_cast<double>(inSize) / outSize;
    const double widen = std::max(scale, 1.0);
    const double support = 3.0 * widen;
    for (int o = 0; o < outSize; ++o) {
        const double centre = (o + 0.5) * scale - 0.5;
        int lo = static_cast<int>(std::floor(centre - support)) + 1;
        int hi = static_cast<int>(std::floor(centre + support));
        lo = std::max(lo, 0);
        hi = std::min(hi, inSize - 1);
        if (hi < lo)
            lo = hi = std::clamp(static_cast<int>(std::lround(centre)), 0, inSize - 1);
        Taps &t = f.taps[o];
        t.first = lo;
        t.count = hi - lo + 1;
        t.offset = static_cast<int>(f.weights.size());
        double sum = 0.0;
        for (int i = lo; i <= hi; ++i) {
            const double wgt = lanczos3((i - centre) / widen);
            f.weights.push_back(static_cast<float>(wgt));
            sum += wgt;
        }
        if (std::abs(sum) < 1e-9) { // cannot happen with the taps above; keep it safe
            std::fill(f.weights.begin() + t.offset, f.weights.end(), 0.0f);
            f.weights[t.offset] = 1.0f;
            sum = 1.0;
        }
        for (int i = 0; i < t.count; ++i)
            f.weights[t.offset + i] = static_cast<float>(f.weights[t.offset + i] / sum);
    }
    return f;
}

inline int toByte(float v)
{
    const int i = static_cast<int>(std::lround(v));
    return i < 0 ? 0 : (i > 255 ? 255 : i);
}

// The formats the filters work in: premultiplied, so transparent pixels do not
// bleed their colour. Opaque RGB32 pictures come back as RGB32.
QImage::Format workFormat() { return QImage::Format_ARGB32_Premultiplied; }

QImage finish(QImage out, bool opaque)
{
    if (opaque)
        out.reinterpretAsFormat(QImage::Format_RGB32);
    else
        out.convertTo(QImage::Format_ARGB32);
    return out;
}

} // namespace

QImage resampleLanczos(const QImage &image, QSize size)
{
    if (image.isNull())
        return {};
    QImage out = allocateImage(size, workFormat());
    if (out.isNull())
        return {};
    const bool opaque = image.format() == QImage::Format_RGB32;
    const QImage src = image.convertToFormat(workFormat());
    if (src.isNull())
        return {};
    const int inW = src.width(), inH = src.height();
    const int outW = size.width(), outH = size.height();
    const Filter fx = lanczosFilter(inW, outW);
    const Filter fy = lanczosFilter(inH, outH);

    // Horizontal pass into floats (outW x inH x 4 channels), then vertical.
    const long long midCount = static_cast<long long>(outW) * inH * 4;
    if (midCount > kMaxPrepPixels * 2)
        return {};
    std::vector<float> mid(static_cast<size_t>(midCount));
    for (int y = 0; y < inH; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        float *row = mid.data() + static_cast<size_t>(y) * outW * 4;
        for (int x = 0; x < outW; ++x) {
            const Taps &t = fx.taps[x];
            const float *w = fx.weights.data() + t.offset;
            float a = 0, r = 0, g = 0, b = 0;
            for (int i = 0; i < t.count; ++i) {
                const QRgb p = line[t.first + i];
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
    std::vector<float> acc(static_cast<size_t>(outW) * 4);
    for (int y = 0; y < outH; ++y) {
        const Taps &t = fy.taps[y];
        const float *w = fy.weights.data() + t.offset;
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int i = 0; i < t.count; ++i) {
            const float *row = mid.data() + static_cast<size_t>(t.first + i) * outW * 4;
            const float wi = w[i];
            for (int x = 0; x < outW * 4; ++x)
                acc[x] += wi * row[x];
        }
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < outW; ++x) {
            const float *c = acc.data() + x * 4;
            const int a = opaque ? 255 : toByte(c[0]);
            line[x] = qRgba(std::min(toByte(c[1]), a), std::min(toByte(c[2]), a),
                            std::min(toByte(c[3]), a), a);
        }
    }
    return finish(std::move(out), opaque);
}

QImage resampleBilinear(const QImage &image, QSize size)
{
    if (image.isNull())
        return {};
    QImage out = allocateImage(size, workFormat());
    if (out.isNull())
        return {};
    const bool opaque = image.format() == QImage::Format_RGB32;
    const QImage src = image.convertToFormat(workFormat());
    if (src.isNull())
        return {};
    const int inW = src.width(), inH = src.height();
    const int outW = size.width(), outH = size.height();

    struct Pos {
        int i0, i1;
        int f; // weight of i1 in 1/256
    };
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
        const auto *l0 = reinterpret_cast<const QRgb *>(src.constScanLine(vy.i0));
        const auto *l1 = reinterpret_cast<const QRgb *>(src.constScanLine(vy.i1));
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < outW; ++x) {
            const Pos &vx = px[x];
            const auto top = mix(l0[vx.i0], l0[vx.i1], vx.f);
            const auto bottom = mix(l1[vx.i0], l1[vx.i1], vx.f);
            int c[4];
            for (int k = 0; k < 4; ++k)
                c[k] = (top[k] * (256 - vy.f) + bottom[k] * vy.f + 32768) >> 16;
            const int a = opaque ? 255 : c[0];
            line[x] = qRgba(std::min(c[1], a), std::min(c[2], a), std::min(c[3], a), a);
        }
    }
    return finish(std::move(out), opaque);
}

} // namespace gm
