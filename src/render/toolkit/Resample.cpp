#include "render/toolkit/Resample.h"

#include "core/Lanczos.h"
#include "core/Numeric.h"
#include "render/TextMosaicCommon.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gm {

namespace {

// Runs f(row) for rows 0..rows-1 on `threads` threads, rows interleaved in
// blocks. Each row's result depends on that row alone.
template <typename F>
void parallelRows(int rows, int threads, F &&f)
{
    threads = std::clamp(threads, 1, 16);
    if (threads == 1 || rows < 64) {
        for (int r = 0; r < rows; ++r)
            f(r);
        return;
    }
    auto work = [&](int t) {
        const int from = int(static_cast<long long>(rows) * t / threads);
        const int to = int(static_cast<long long>(rows) * (t + 1) / threads);
        for (int r = from; r < to; ++r)
            f(r);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work, t);
    work(0);
    for (auto &th : pool)
        th.join();
}

// True when every pixel is opaque.
bool opaque(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return true;
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        QRgb all = 0xFFFFFFFFu;
        for (int x = 0; x < width; ++x)
            all &= row[x];
        if ((all >> 24) != 0xFF)
            return false;
    }
    return true;
}

inline uint8_t toByte(float v)
{
    return static_cast<uint8_t>(std::clamp(roundHalfEven(v), 0, 255));
}

} // namespace

QImage ResampleBitmap(const QImage &source, int newWidth, int newHeight, QString *errorMessage,
                      int threads)
{
    auto fail = [&](const QString &msg) {
        if (errorMessage)
            *errorMessage = msg;
        return QImage();
    };
    if (source.isNull() || source.width() < 1 || source.height() < 1)
        return fail(QCoreApplication::translate("gm", "There is no picture to resize."));
    if (newWidth < 1 || newHeight < 1)
        return fail(QCoreApplication::translate("gm", "A picture of %1 x %2 pixels cannot be made.")
                        .arg(newWidth)
                        .arg(newHeight));
    const qint64 pixels = qint64(newWidth) * newHeight;
    const qint64 between = qint64(newWidth) * source.height();
    if (pixels > kMaxResamplePixels || between > kMaxResamplePixels)
        return fail(QCoreApplication::translate("gm",
                                                "A picture of %1 x %2 pixels is too large to make.")
                        .arg(newWidth)
                        .arg(newHeight));

    // An opaque 32-bit picture made narrower: the vector resampler filters
    // along the rows first as well and gives the same bytes, several times
    // faster.
    const QImage::Format sf = source.format();
    if (newWidth < source.width()
        && (sf == QImage::Format_RGB32 || sf == QImage::Format_ARGB32 || sf == QImage::Format_ARGB32_Premultiplied)
        && opaque(source)) {
        QImage fast = mosaic::resampleLanczos3(source, newWidth, newHeight, threads);
        if (!fast.isNull())
            return fast;
    }

    // Filter premultiplied values (identical to straight ones where opaque).
    // A 32-bit picture is premultiplied row by row as the horizontal pass
    // reads it, so a large picture is not copied whole.
    const QImage::Format f = source.format();
    const bool rowByRow = f == QImage::Format_ARGB32 || f == QImage::Format_RGB32;
    const QImage src = rowByRow || f == QImage::Format_ARGB32_Premultiplied
                           ? source
                           : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage dst(newWidth, newHeight, QImage::Format_ARGB32_Premultiplied);
    if (src.isNull() || dst.isNull())
        return fail(QCoreApplication::translate("gm", "Not enough memory to resize the picture."));

    const LanczosTaps tx = lanczosTaps(src.width(), newWidth);
    const LanczosTaps ty = lanczosTaps(src.height(), newHeight);
    // The picture goes through in bands of destination rows: the horizontal
    // pass makes only the float rows one band reads, so a large picture
    // needs a few megabytes of them instead of 16 bytes a pixel. Rows a
    // band shares with the next are made twice, the same way both times.
    const int band = std::max(64, int(std::min<qint64>(newHeight, 2'000'000 / newWidth)));
    std::vector<float> mid;
    int midFirst = 0; // the source row of mid's first row

    // Horizontal pass: source row y into newWidth float pixels.
    std::atomic<bool> rowFailed{false};
    auto horizontal = [&](int y) {
        QImage premultiplied;
        if (rowByRow) {
            premultiplied = QImage(src.constScanLine(y), src.width(), 1, src.bytesPerLine(), src.format())
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            if (premultiplied.isNull()) {
                rowFailed = true;
                return;
            }
        }
        const QRgb *in = reinterpret_cast<const QRgb *>(rowByRow ? premultiplied.constBits() : src.constScanLine(y));
        float *out = mid.data() + size_t(y - midFirst) * size_t(newWidth) * 4;
#if defined(__SSE2__)
        // The four channels of a pixel side by side: each lane adds the same
        // products in the same order as the plain loop below, so the sums
        // are the same to the last bit.
        const __m128i zero = _mm_setzero_si128();
        for (int x = 0; x < newWidth; ++x) {
            const float *w = tx.weights(x);
            const QRgb *p = in + tx.start[size_t(x)];
            __m128 acc = _mm_setzero_ps();
            for (int k = 0; k < tx.count[size_t(x)]; ++k) {
                const __m128i px = _mm_unpacklo_epi16(
                    _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p[k])), zero), zero);
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_cvtepi32_ps(px)));
            }
            _mm_storeu_ps(out + 4 * x, acc);
        }
        return;
#endif
        for (int x = 0; x < newWidth; ++x) {
            const float *w = tx.weights(x);
            const int s0 = tx.start[size_t(x)];
            float b = 0, g = 0, r = 0, a = 0;
            for (int k = 0; k < tx.count[size_t(x)]; ++k) {
                const QRgb p = in[s0 + k];
                b += w[k] * float(p & 0xFF);
                g += w[k] * float((p >> 8) & 0xFF);
                r += w[k] * float((p >> 16) & 0xFF);
                a += w[k] * float(p >> 24);
            }
            out[4 * x] = b;
            out[4 * x + 1] = g;
            out[4 * x + 2] = r;
            out[4 * x + 3] = a;
        }
    };

    // Vertical pass: destination row y from the float rows.
    auto vertical = [&](int y) {
        QRgb *out = reinterpret_cast<QRgb *>(dst.scanLine(y));
        const float *w = ty.weights(y);
        const int s0 = ty.start[size_t(y)];
        const int n = ty.count[size_t(y)];
        std::vector<float> acc(size_t(newWidth) * 4, 0.0f);
        for (int k = 0; k < n; ++k) {
            const float *m = mid.data() + size_t(s0 + k - midFirst) * size_t(newWidth) * 4;
            const float wk = w[k];
            for (size_t i = 0; i < acc.size(); ++i)
                acc[i] += wk * m[i];
        }
        for (int x = 0; x < newWidth; ++x) {
            const float *c = acc.data() + size_t(x) * 4;
            const uint8_t a = toByte(c[3]);
            // Ringing may push a colour above its alpha; keep it premultiplied.
            const uint8_t b = std::min(toByte(c[0]), a);
            const uint8_t g = std::min(toByte(c[1]), a);
            const uint8_t r = std::min(toByte(c[2]), a);
            out[x] = (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
        }
    };

    for (int y0 = 0; y0 < newHeight; y0 += band) {
        const int y1 = std::min(newHeight, y0 + band);
        int first = src.height(), last = 0;
        for (int y = y0; y < y1; ++y) {
            first = std::min(first, ty.start[size_t(y)]);
            last = std::max(last, ty.start[size_t(y)] + ty.count[size_t(y)]);
        }
        if (last <= first)
            continue;
        midFirst = first;
        try {
            mid.resize(size_t(last - first) * size_t(newWidth) * 4);
        } catch (const std::bad_alloc &) {
            return fail(QCoreApplication::translate("gm", "Not enough memory to resize the picture."));
        }
        parallelRows(last - first, threads, [&](int r) { horizontal(first + r); });
        if (rowFailed)
            return fail(QCoreApplication::translate("gm", "Not enough memory to resize the picture."));
        parallelRows(y1 - y0, threads, [&](int r) { vertical(y0 + r); });
    }
    // In place: no second full-size picture.
    dst.convertTo(QImage::Format_ARGB32);
    return dst;
}

} // namespace gm
