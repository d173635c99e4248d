/*
 * Resizes pictures in two ways. The Lanczos path checks the sizes and hands the work to
 * ResampleBitmap(); the bilinear path does its own arithmetic on premultiplied pixels, between
 * startWork(), which prepares source and target, and finish(), which returns to the outer format.
 * An opaque RGB32 input comes back as RGB32, and a failure gives a null picture.
 */
#include "prep/PrepImage.h"

#include "core/PictureMemory.h"
#include "render/toolkit/Resample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace gm {

namespace {

// The formats the filters work in: premultiplied, so transparent pixels do not
// bleed their colour. Opaque RGB32 pictures come back as RGB32.
QImage::Format workFormat() { return QImage::Format_ARGB32_Premultiplied; }

// The source converted to the work format and the picture to fill.
struct Work {
    QImage src;
    QImage out;
    bool opaque = false;
};

// On false the contents of `work` must not be used. The opaque flag comes from the original
// format, since the converted source no longer shows it.
bool startWork(const QImage &image, QSize size, Work &work)
{
    if (image.isNull())
        return false;
    work.out = allocateImage(size, workFormat());
    if (work.out.isNull())
        return false;
    work.opaque = image.format() == QImage::Format_RGB32;
    work.src = convertImage(image, workFormat());
    return !work.src.isNull();
}

// For an opaque picture alpha is 255 throughout, so premultiplied and plain values are the same
// and relabelling the pixels is enough. Otherwise the colours have to be divided by alpha again.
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
    // Computed in long long so the products cannot overflow. The last test bounds new width times
    // old height to half of kMaxPrepPixels, so a very tall source can be refused even when the
    // target itself is within the limits.
    const long long outW = size.width(), outH = size.height();
    if (outW <= 0 || outH <= 0 || outW > kMaxPrepSide || outH > kMaxPrepSide || outW * outH > kMaxPrepPixels
        || outW * image.height() * 4 > kMaxPrepPixels * 2)
        return {};
    QImage out = ResampleBitmap(image, size.width(), size.height(), nullptr, 1);
    if (!out.isNull() && image.format() == QImage::Format_RGB32)
        out.reinterpretAsFormat(QImage::Format_RGB32);
    return out;
}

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
    // Maps target pixel centres to source positions, once per column and row. From 4 to 2 pixels
    // the first centre falls at 0.5, giving pixels 0 and 1 at weight 128 each. From 2 to 4 it
    // falls at -0.25 and is clamped to 0, so the edge pixel is repeated.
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
            // The two passes each scale by 256, so the sum is 65536 times too large; 32768 rounds
            // it to nearest. The largest value, 255 * 65536, fits an int.
            for (int k = 0; k < 4; ++k)
                c[k] = (top[k] * (256 - vy.f) + bottom[k] * vy.f + 32768) >> 16;
            const int a = job.opaque ? 255 : c[0];
            // A premultiplied colour may not exceed its alpha, so the channels are capped to it.
            line[x] = qRgba(std::min(c[1], a), std::min(c[2], a), std::min(c[3], a), a);
        }
    }
    return finish(std::move(job.out), job.opaque);
}

} // namespace gm
