#include "render/toolkit/Resample.h"

#include "core/Lanczos.h"
#include "core/Numeric.h"
#include "core/PictureMemory.h"
#include "render/toolkit/ImagePool.h"
#include "render/toolkit/RowBands.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <vector>

#include <immintrin.h>

namespace gm {

namespace {

inline uint8_t toByte(float v)
{
    return static_cast<uint8_t>(std::clamp(roundHalfEven(v), 0, 255));
}

} // namespace


// The picture in a format the resamplers read: 32-bit with or without alpha.
QImage filterableSource(const QImage &source)
{
    if (source.format() == QImage::Format_ARGB32 || source.format() == QImage::Format_RGB32)
        return source;
    return convertImage(source, QImage::Format_ARGB32);
}


// ---------------------------------------------------------------------------
// Lanczos-3 resampling of the renderers' samples. The plain passes
// (lanczosRows, below) serve ResampleBitmap too; the vector paths here give
// their bytes faster.

namespace {

// ---------------------------------------------------------------------------
// The vectorised path. It does exactly the arithmetic of the plain passes
// (lanczosRows), in the same order and without fused multiply-adds, so the bytes are
// the same; it only does it on wider registers with precomputed tables:
//  - every destination takes the same number of taps (the widest), the ones
//    past its own taps weighted 0 and reading zeros from a padded row, which
//    leaves each sum unchanged;
//  - with AVX2 two destination pixels are filtered at once, one per half;
//  - the vertical pass keeps each run of values in registers over all taps.

struct FixedTaps {
    int n = 1;
    std::vector<int> start;
    std::vector<float> weight; // n per destination
    std::vector<float> paired; // per pair of destinations, n times (wa x4, wb x4)
    // Per pair: how many pairs from it on take the same weights from source
    // pixels one further each time, the second of each pair one pixel after
    // the first (whole-number widening); their weights stay in registers.
    std::vector<int> run;
};

FixedTaps fixTaps(const LanczosTaps &t, int dstSize, bool paired)
{
    FixedTaps f;
    f.n = t.maxCount;
    f.start = t.start;
    const size_t n = size_t(f.n);
    f.weight.assign(size_t(dstSize) * n, 0.0f);
    for (int i = 0; i < dstSize; ++i)
        std::copy_n(t.weights(i), t.count[size_t(i)], f.weight.data() + size_t(i) * n);
    if (paired) {
        const size_t pairs = size_t(dstSize / 2);
        f.paired.resize(pairs * n * 8);
        for (size_t p = 0; p < pairs; ++p) {
            for (size_t k = 0; k < n; ++k) {
                float *v = f.paired.data() + (p * n + k) * 8;
                std::fill_n(v, 4, f.weight[2 * p * n + k]);
                std::fill_n(v + 4, 4, f.weight[(2 * p + 1) * n + k]);
            }
        }
        f.run.assign(pairs, 1);
        auto adjacent = [&f](size_t p) { return f.start[2 * p + 1] == f.start[2 * p] + 1; };
        for (size_t p = pairs; p-- > 1;) {
            const size_t q = p - 1;
            if (adjacent(q) && adjacent(p) && f.start[2 * p] == f.start[2 * q] + 1
                && std::equal(f.paired.begin() + ptrdiff_t(q * n * 8),
                              f.paired.begin() + ptrdiff_t(p * n * 8),
                              f.paired.begin() + ptrdiff_t(p * n * 8)))
                f.run[q] = f.run[p] + 1;
        }
    }
    return f;
}

// One source pixel as premultiplied floats (b, g, r, a), as the plain path
// makes them.
inline void loadPixel(QRgb p, float *out)
{
    const __m128i bytes = _mm_unpacklo_epi16(
        _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), _mm_setzero_si128()), _mm_setzero_si128());
    __m128 v = _mm_cvtepi32_ps(bytes);
    const unsigned a = p >> 24;
    if (a != 255) {
        const __m128 f = _mm_set_ps(1.0f, a / 255.0f, a / 255.0f, a / 255.0f);
        v = _mm_mul_ps(v, f);
    }
    _mm_storeu_ps(out, v);
}

void loadRowFast(const QRgb *in, int sw, bool opaqueFormat, float *out)
{
    const __m128i alphaMask = _mm_set1_epi32(int(0xFF000000u));
    const __m128i force = opaqueFormat ? alphaMask : _mm_setzero_si128();
    const __m128i zero = _mm_setzero_si128();
    int x = 0;
    for (; x + 4 <= sw; x += 4) {
        const __m128i p = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + x)),
                                       force);
        float *o = out + size_t(x) * 4;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(p, alphaMask), alphaMask)) == 0xFFFF) {
            const __m128i lo = _mm_unpacklo_epi8(p, zero), hi = _mm_unpackhi_epi8(p, zero);
            _mm_storeu_ps(o, _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)));
            _mm_storeu_ps(o + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)));
            _mm_storeu_ps(o + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)));
            _mm_storeu_ps(o + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)));
            continue;
        }
        for (int j = 0; j < 4; ++j)
            loadPixel(opaqueFormat ? (in[x + j] | 0xFF000000u) : in[x + j], o + 4 * j);
    }
    for (; x < sw; ++x)
        loadPixel(opaqueFormat ? (in[x] | 0xFF000000u) : in[x], out + size_t(x) * 4);
}

void alongSse2(const FixedTaps &t, const float *in, float *out, int x0, int x1)
{
    const int n = t.n;
    for (int x = x0; x < x1; ++x) {
        const float *w = t.weight.data() + size_t(x) * size_t(n);
        const float *s = in + size_t(t.start[size_t(x)]) * 4;
        __m128 sum = _mm_setzero_ps();
        for (int k = 0; k < n; ++k)
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_loadu_ps(s + 4 * k)));
        _mm_storeu_ps(out + size_t(x) * 4, sum);
    }
}

void downSse2(const float *const *r, const float *w, int count, float *a, size_t n4)
{
    for (size_t i = 0; i < n4; i += 4) {
        __m128 s = _mm_mul_ps(_mm_set1_ps(w[0]), _mm_loadu_ps(r[0] + i));
        for (int k = 1; k < count; ++k)
            s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_loadu_ps(r[k] + i)));
        _mm_storeu_ps(a + i, s);
    }
}

// Two destination pixels whose taps start `step` source pixels apart: one
// load of two neighbouring pixels, one duplicated pixel, or two loads.
template <int N, int Step>
__attribute__((target("avx2"))) inline __m256 alongPairAvx2(const float *w, const float *sa,
                                                            const float *sb, int n)
{
    __m256 sum = _mm256_setzero_ps();
    const int taps = N > 0 ? N : n;
    for (int k = 0; k < taps; ++k) {
        __m256 v;
        if constexpr (Step == 1)
            v = _mm256_loadu_ps(sa + 4 * k);
        else if constexpr (Step == 0)
            v = _mm256_broadcast_ps(reinterpret_cast<const __m128 *>(sa + 4 * k));
        else
            v = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(sa + 4 * k)),
                                     _mm_loadu_ps(sb + 4 * k), 1);
        sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_loadu_ps(w + 8 * k), v));
    }
    return sum;
}

// Pixel a in the low half, pixel b in the high half.
__attribute__((target("avx2"))) inline __m256 twoPixels(const float *a, const float *b)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(a)), _mm_loadu_ps(b), 1);
}

template <int N>
__attribute__((target("avx2"))) void alongAvx2N(const FixedTaps &t, const float *in, float *out,
                                                int width)
{
    const int n = t.n;
    const int pairs = width / 2;
    const float *w = t.paired.data();
    const int *start = t.start.data();
    int p = 0;
    if constexpr (N == 0) {
        // Wide windows (a picture made several times narrower): one pair's
        // sum is a long chain of dependent additions, so four pairs are
        // summed side by side. Each lane adds the same products in the same
        // order as one pair alone, so the sums are the same to the last bit.
        for (; p + 4 <= pairs; p += 4, w += size_t(n) * 32) {
            const float *s[8];
            for (int j = 0; j < 8; ++j)
                s[j] = in + size_t(start[2 * p + j]) * 4;
            const float *w1 = w + size_t(n) * 8, *w2 = w1 + size_t(n) * 8, *w3 = w2 + size_t(n) * 8;
            __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(),
                   a3 = _mm256_setzero_ps();
            for (int k = 0; k < n; ++k) {
                const size_t o = size_t(k) * 4, ow = size_t(k) * 8;
                a0 = _mm256_add_ps(a0, _mm256_mul_ps(_mm256_loadu_ps(w + ow), twoPixels(s[0] + o, s[1] + o)));
                a1 = _mm256_add_ps(a1, _mm256_mul_ps(_mm256_loadu_ps(w1 + ow), twoPixels(s[2] + o, s[3] + o)));
                a2 = _mm256_add_ps(a2, _mm256_mul_ps(_mm256_loadu_ps(w2 + ow), twoPixels(s[4] + o, s[5] + o)));
                a3 = _mm256_add_ps(a3, _mm256_mul_ps(_mm256_loadu_ps(w3 + ow), twoPixels(s[6] + o, s[7] + o)));
            }
            float *o = out + size_t(p) * 8;
            _mm256_storeu_ps(o, a0);
            _mm256_storeu_ps(o + 8, a1);
            _mm256_storeu_ps(o + 16, a2);
            _mm256_storeu_ps(o + 24, a3);
        }
    }
    for (; p < pairs; ++p, w += size_t(n) * 8) {
        if constexpr (N == 6) {
            const int run = t.run[size_t(p)];
            if (run >= 4) {
                const __m256 w0 = _mm256_loadu_ps(w), w1 = _mm256_loadu_ps(w + 8),
                             w2 = _mm256_loadu_ps(w + 16), w3 = _mm256_loadu_ps(w + 24),
                             w4 = _mm256_loadu_ps(w + 32), w5 = _mm256_loadu_ps(w + 40);
                const float *s = in + size_t(start[2 * p]) * 4;
                float *o = out + size_t(p) * 8;
                for (int i = 0; i < run; ++i, s += 4, o += 8) {
                    __m256 sum = _mm256_setzero_ps();
                    sum = _mm256_add_ps(sum, _mm256_mul_ps(w0, _mm256_loadu_ps(s)));
                    sum = _mm256_add_ps(sum, _mm256_mul_ps(w1, _mm256_loadu_ps(s + 4)));
                    sum = _mm256_add_ps(sum, _mm256_mul_ps(w2, _mm256_loadu_ps(s + 8)));
                    sum = _mm256_add_ps(sum, _mm256_mul_ps(w3, _mm256_loadu_ps(s + 12)));
                    sum = _mm256_add_ps(sum, _mm256_mul_ps(w4, _mm256_loadu_ps(s + 16)));
                    sum = _mm256_add_ps(sum, _mm256_mul_ps(w5, _mm256_loadu_ps(s + 20)));
                    _mm256_storeu_ps(o, sum);
                }
                p += run - 1;
                w += size_t(run - 1) * size_t(n) * 8;
                continue;
            }
        }
        const float *sa = in + size_t(start[2 * p]) * 4;
        const float *sb = in + size_t(start[2 * p + 1]) * 4;
        __m256 sum;
        if (sb == sa + 4)
            sum = alongPairAvx2<N, 1>(w, sa, sb, n);
        else if (sb == sa)
            sum = alongPairAvx2<N, 0>(w, sa, sb, n);
        else
            sum = alongPairAvx2<N, 2>(w, sa, sb, n);
        _mm256_storeu_ps(out + size_t(p) * 8, sum);
    }
    if (width & 1)
        alongSse2(t, in, out, width - 1, width);
}

__attribute__((target("avx2"))) void alongAvx2(const FixedTaps &t, const float *in, float *out,
                                               int width)
{
    if (t.n == 6)
        alongAvx2N<6>(t, in, out, width);
    else
        alongAvx2N<0>(t, in, out, width);
}

template <int N>
__attribute__((target("avx2"))) void downAvx2N(const float *const *r, const float *w, int count,
                                               float *a, size_t n4)
{
    const int taps = N > 0 ? N : count;
    size_t i = 0;
    if constexpr (N == 6) {
        // Rows and weights in registers: the stores could otherwise alias them.
        const float *r0 = r[0], *r1 = r[1], *r2 = r[2], *r3 = r[3], *r4 = r[4], *r5 = r[5];
        const __m256 w0 = _mm256_set1_ps(w[0]), w1 = _mm256_set1_ps(w[1]),
                     w2 = _mm256_set1_ps(w[2]), w3 = _mm256_set1_ps(w[3]),
                     w4 = _mm256_set1_ps(w[4]), w5 = _mm256_set1_ps(w[5]);
        for (; i + 8 <= n4; i += 8) {
            __m256 s = _mm256_mul_ps(w0, _mm256_loadu_ps(r0 + i));
            s = _mm256_add_ps(s, _mm256_mul_ps(w1, _mm256_loadu_ps(r1 + i)));
            s = _mm256_add_ps(s, _mm256_mul_ps(w2, _mm256_loadu_ps(r2 + i)));
            s = _mm256_add_ps(s, _mm256_mul_ps(w3, _mm256_loadu_ps(r3 + i)));
            s = _mm256_add_ps(s, _mm256_mul_ps(w4, _mm256_loadu_ps(r4 + i)));
            s = _mm256_add_ps(s, _mm256_mul_ps(w5, _mm256_loadu_ps(r5 + i)));
            _mm256_storeu_ps(a + i, s);
        }
    }
    for (; i + 8 <= n4; i += 8) {
        __m256 s = _mm256_mul_ps(_mm256_set1_ps(w[0]), _mm256_loadu_ps(r[0] + i));
        for (int k = 1; k < taps; ++k)
            s = _mm256_add_ps(s, _mm256_mul_ps(_mm256_set1_ps(w[k]), _mm256_loadu_ps(r[k] + i)));
        _mm256_storeu_ps(a + i, s);
    }
    if (i < n4) {
        __m128 s = _mm_mul_ps(_mm_set1_ps(w[0]), _mm_loadu_ps(r[0] + i));
        for (int k = 1; k < taps; ++k)
            s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_loadu_ps(r[k] + i)));
        _mm_storeu_ps(a + i, s);
    }
}

__attribute__((target("avx2"))) void downAvx2(const float *const *r, const float *w, int count,
                                              float *a, size_t n4)
{
    if (count == 6)
        downAvx2N<6>(r, w, count, a, n4);
    else
        downAvx2N<0>(r, w, count, a, n4);
}

// Premultiplied (b, g, r, a) bytes back to a straight colour.
inline QRgb straightPixel(QRgb p)
{
    const unsigned al = p >> 24;
    if (al == 255)
        return p;
    if (al == 0)
        return 0;
    auto straight = [al](unsigned c) { return std::min(255u, (std::min(c, al) * 255u + al / 2) / al); };
    return qRgba(int(straight(qRed(p))), int(straight(qGreen(p))), int(straight(qBlue(p))),
                 int(al));
}

// The destination is far larger than the caches and read back only later:
// aligned rows are written around the caches.
template <bool Stream>
void storeRowFast(const float *f, QRgb *out, int width)
{
    const __m128i alphaMask = _mm_set1_epi32(int(0xFF000000u));
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const float *s = f + size_t(x) * 4;
        const __m128i c0 = _mm_cvtps_epi32(_mm_loadu_ps(s));
        const __m128i c1 = _mm_cvtps_epi32(_mm_loadu_ps(s + 4));
        const __m128i c2 = _mm_cvtps_epi32(_mm_loadu_ps(s + 8));
        const __m128i c3 = _mm_cvtps_epi32(_mm_loadu_ps(s + 12));
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(c0, c1), _mm_packs_epi32(c2, c3));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(packed, alphaMask), alphaMask))
            == 0xFFFF) {
            if constexpr (Stream)
                _mm_stream_si128(reinterpret_cast<__m128i *>(out + x), packed);
            else
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), packed);
            continue;
        }
        alignas(16) QRgb px[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(px), packed);
        for (int j = 0; j < 4; ++j)
            out[x + j] = straightPixel(px[j]);
    }
    for (; x < width; ++x) {
        const __m128i c = _mm_cvtps_epi32(_mm_loadu_ps(f + size_t(x) * 4));
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(c, c), _mm_setzero_si128());
        out[x] = straightPixel(QRgb(_mm_cvtsi128_si32(packed)));
    }
}

// Source rows as premultiplied floats (b, g, r, a), or with rows first as
// horizontally filtered rows, made once each and kept by source row in a ring
// one taller than the widest vertical window.
class RowRing
{
public:
    RowRing(int rows, size_t width)
        : m_values(size_t(rows) * width), m_row(size_t(rows), -1), m_width(width)
    {
    }

    // Source row sy, made by fill(sy, values) unless the ring still holds it.
    template <typename Fill>
    const float *row(int sy, Fill &&fill)
    {
        const size_t slot = size_t(sy) % m_row.size();
        float *out = m_values.data() + slot * m_width;
        if (m_row[slot] != sy) {
            m_row[slot] = sy;
            fill(sy, out);
        }
        return out;
    }

private:
    std::vector<float> m_values;
    std::vector<int> m_row;
    size_t m_width;
};

// ---------------------------------------------------------------------------
// Opaque pictures made narrower, with AVX2: eight source rows at a time.
// The rows are turned around so that one register holds one channel of one
// pixel in eight rows; a tap is then one multiply and one add for eight rows,
// with one load of the pixels and none of the weight per channel. The alpha
// of an opaque picture is the same in every row, so it is filtered once, not
// once a row. Every lane does the arithmetic of the paths above in the same
// order, so the bytes are the same.

constexpr int kBlockRows = 8;

// 8 x 8 floats turned around: row i of the result is lane i of every input.
__attribute__((target("avx2"))) inline void transpose8(__m256 &r0, __m256 &r1, __m256 &r2, __m256 &r3,
                                                       __m256 &r4, __m256 &r5, __m256 &r6, __m256 &r7)
{
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    const __m256 t4 = _mm256_unpacklo_ps(r4, r5), t5 = _mm256_unpackhi_ps(r4, r5);
    const __m256 t6 = _mm256_unpacklo_ps(r6, r7), t7 = _mm256_unpackhi_ps(r6, r7);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    r0 = _mm256_permute2f128_ps(u0, u4, 0x20);
    r1 = _mm256_permute2f128_ps(u1, u5, 0x20);
    r2 = _mm256_permute2f128_ps(u2, u6, 0x20);
    r3 = _mm256_permute2f128_ps(u3, u7, 0x20);
    r4 = _mm256_permute2f128_ps(u0, u4, 0x31);
    r5 = _mm256_permute2f128_ps(u1, u5, 0x31);
    r6 = _mm256_permute2f128_ps(u2, u6, 0x31);
    r7 = _mm256_permute2f128_ps(u3, u7, 0x31);
}

// Source rows of an opaque picture filtered along the rows, as three floats
// (b, g, r) a destination pixel, made eight rows at a time and kept in a ring
// of blocks that holds the widest vertical window.
class OpaqueRowBlocks
{
public:
    OpaqueRowBlocks(const QImage &src, const FixedTaps &tx, int width, int window)
        : m_src(src), m_tx(tx), m_width(width), m_units((size_t(width) * 3 + 7) & ~size_t(7)),
          m_block(size_t((window + kBlockRows - 1) / kBlockRows + 2)),
          m_values(m_block.size() * kBlockRows * m_units, 0.0f),
          m_turned((size_t(src.width()) + size_t(tx.n)) * 3 * kBlockRows, 0.0f),
          m_filtered(m_units * kBlockRows, 0.0f)
    {
        std::fill(m_block.begin(), m_block.end(), -1);
    }

    size_t units() const { return m_units; }

    const float *row(int sy)
    {
        const int b = sy / kBlockRows;
        const size_t slot = size_t(b) % m_block.size();
        float *values = m_values.data() + slot * kBlockRows * m_units;
        if (m_block[slot] != b) {
            m_block[slot] = b;
            fill(b, values);
        }
        return values + size_t(sy % kBlockRows) * m_units;
    }

private:
    __attribute__((target("avx2"))) void fill(int block, float *out)
    {
        const int sw = m_src.width(), sh = m_src.height();
        const QRgb *in[kBlockRows];
        for (int i = 0; i < kBlockRows; ++i)
            in[i] = reinterpret_cast<const QRgb *>(
                m_src.constScanLine(std::min(block * kBlockRows + i, sh - 1)));

        // Turned around: (x * 3 + channel) * 8 + row. Past the last pixel
        // the zeros the padded taps read stay as they were made.
        float *t = m_turned.data();
        const __m256i low = _mm256_set1_epi32(0xFF);
        int x = 0;
        for (; x + 8 <= sw; x += 8) {
            __m256 v[8];
            for (int i = 0; i < 8; ++i)
                v[i] = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in[i] + x)));
            transpose8(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
            for (int j = 0; j < 8; ++j) {
                const __m256i p = _mm256_castps_si256(v[j]);
                float *o = t + size_t(x + j) * 24;
                _mm256_storeu_ps(o, _mm256_cvtepi32_ps(_mm256_and_si256(p, low)));
                _mm256_storeu_ps(o + 8, _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 8), low)));
                _mm256_storeu_ps(o + 16, _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 16), low)));
            }
        }
        for (; x < sw; ++x) {
            for (int i = 0; i < kBlockRows; ++i) {
                const QRgb p = in[i][x];
                for (int c = 0; c < 3; ++c)
                    t[(size_t(x) * 3 + size_t(c)) * 8 + size_t(i)] = float((p >> (8 * c)) & 0xFF);
            }
        }

        // Along the rows, four destination pixels (twelve sums) at a time.
        const int n = m_tx.n;
        float *f = m_filtered.data();
        int dx = 0;
        for (; dx + 4 <= m_width; dx += 4) {
            const float *s0 = t + size_t(m_tx.start[size_t(dx)]) * 24;
            const float *s1 = t + size_t(m_tx.start[size_t(dx + 1)]) * 24;
            const float *s2 = t + size_t(m_tx.start[size_t(dx + 2)]) * 24;
            const float *s3 = t + size_t(m_tx.start[size_t(dx + 3)]) * 24;
            const float *w0 = m_tx.weight.data() + size_t(dx) * size_t(n);
            const float *w1 = w0 + n, *w2 = w1 + n, *w3 = w2 + n;
            __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, b0 = a0, b1 = a0, b2 = a0, c0 = a0,
                   c1 = a0, c2 = a0, d0 = a0, d1 = a0, d2 = a0;
            for (int k = 0; k < n; ++k) {
                const size_t o = size_t(k) * 24;
                __m256 w = _mm256_broadcast_ss(w0 + k);
                a0 = _mm256_add_ps(a0, _mm256_mul_ps(w, _mm256_loadu_ps(s0 + o)));
                a1 = _mm256_add_ps(a1, _mm256_mul_ps(w, _mm256_loadu_ps(s0 + o + 8)));
                a2 = _mm256_add_ps(a2, _mm256_mul_ps(w, _mm256_loadu_ps(s0 + o + 16)));
                w = _mm256_broadcast_ss(w1 + k);
                b0 = _mm256_add_ps(b0, _mm256_mul_ps(w, _mm256_loadu_ps(s1 + o)));
                b1 = _mm256_add_ps(b1, _mm256_mul_ps(w, _mm256_loadu_ps(s1 + o + 8)));
                b2 = _mm256_add_ps(b2, _mm256_mul_ps(w, _mm256_loadu_ps(s1 + o + 16)));
                w = _mm256_broadcast_ss(w2 + k);
                c0 = _mm256_add_ps(c0, _mm256_mul_ps(w, _mm256_loadu_ps(s2 + o)));
                c1 = _mm256_add_ps(c1, _mm256_mul_ps(w, _mm256_loadu_ps(s2 + o + 8)));
                c2 = _mm256_add_ps(c2, _mm256_mul_ps(w, _mm256_loadu_ps(s2 + o + 16)));
                w = _mm256_broadcast_ss(w3 + k);
                d0 = _mm256_add_ps(d0, _mm256_mul_ps(w, _mm256_loadu_ps(s3 + o)));
                d1 = _mm256_add_ps(d1, _mm256_mul_ps(w, _mm256_loadu_ps(s3 + o + 8)));
                d2 = _mm256_add_ps(d2, _mm256_mul_ps(w, _mm256_loadu_ps(s3 + o + 16)));
            }
            float *o = f + size_t(dx) * 24;
            _mm256_storeu_ps(o, a0);
            _mm256_storeu_ps(o + 8, a1);
            _mm256_storeu_ps(o + 16, a2);
            _mm256_storeu_ps(o + 24, b0);
            _mm256_storeu_ps(o + 32, b1);
            _mm256_storeu_ps(o + 40, b2);
            _mm256_storeu_ps(o + 48, c0);
            _mm256_storeu_ps(o + 56, c1);
            _mm256_storeu_ps(o + 64, c2);
            _mm256_storeu_ps(o + 72, d0);
            _mm256_storeu_ps(o + 80, d1);
            _mm256_storeu_ps(o + 88, d2);
        }
        for (; dx < m_width; ++dx) {
            const float *s = t + size_t(m_tx.start[size_t(dx)]) * 24;
            const float *w = m_tx.weight.data() + size_t(dx) * size_t(n);
            __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0;
            for (int k = 0; k < n; ++k) {
                const __m256 wk = _mm256_broadcast_ss(w + k);
                a0 = _mm256_add_ps(a0, _mm256_mul_ps(wk, _mm256_loadu_ps(s + size_t(k) * 24)));
                a1 = _mm256_add_ps(a1, _mm256_mul_ps(wk, _mm256_loadu_ps(s + size_t(k) * 24 + 8)));
                a2 = _mm256_add_ps(a2, _mm256_mul_ps(wk, _mm256_loadu_ps(s + size_t(k) * 24 + 16)));
            }
            _mm256_storeu_ps(f + size_t(dx) * 24, a0);
            _mm256_storeu_ps(f + size_t(dx) * 24 + 8, a1);
            _mm256_storeu_ps(f + size_t(dx) * 24 + 16, a2);
        }

        // Back to rows: row i holds lane i of every sum (the padding sums
        // past the last pixel stay zero).
        for (size_t u = 0; u < m_units; u += 8) {
            __m256 v[8];
            for (int q = 0; q < 8; ++q)
                v[q] = _mm256_loadu_ps(f + (u + size_t(q)) * 8);
            transpose8(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
            for (int i = 0; i < 8; ++i)
                _mm256_storeu_ps(out + size_t(i) * m_units + u, v[i]);
        }
    }

    const QImage &m_src;
    const FixedTaps &m_tx;
    int m_width;
    size_t m_units;
    std::vector<int> m_block;
    std::vector<float> m_values;
    std::vector<float> m_turned;
    std::vector<float> m_filtered;
};

// The vertical pass over destination rows y0..y1 of a band: rows that
// `rows` leaves out are skipped; for each other row, taps gets the source
// rows its window reads (from source(sy)) and make(y, weights, count) makes
// it. With `progress`, the rows done so far are stored there after each row
// and at the end (waiters woken).
template <typename Source, typename Make>
void downRows(int y0, int y1, int height, const LanczosTaps &ty, const std::vector<uint8_t> *rows,
              std::atomic<int> *progress, std::vector<const float *> &taps, Source &&source, Make &&make)
{
    for (int y = y0; y < y1; ++y) {
        if (rows && (size_t(y) >= rows->size() || !(*rows)[size_t(y)])) {
            if (progress)
                progress->store(y + 1, std::memory_order_release);
            continue;
        }
        const int first = ty.start[size_t(y)];
        const int count = ty.count[size_t(y)];
        for (int k = 0; k < count; ++k)
            taps[size_t(k)] = source(first + k);
        make(y, ty.weights(y), count);
        if (progress) {
            progress->store(y + 1, std::memory_order_release);
            progress->notify_all();
        }
    }
    if (progress) {
        progress->store(height, std::memory_order_release);
        progress->notify_all();
    }
}

// True when every pixel of a 32-bit picture is opaque.
bool everyPixelOpaque(const QImage &src)
{
    if (src.format() == QImage::Format_RGB32)
        return true;
    for (int y = 0; y < src.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        QRgb all = 0xFFFFFFFFu;
        for (int x = 0; x < src.width(); ++x)
            all &= row[x];
        if ((all >> 24) != 0xFF)
            return false;
    }
    return true;
}

// The opaque narrowing path of resampleFast (see there).
void resampleOpaqueNarrower(const QImage &src, QImage &dst, const FixedTaps &tx, const LanczosTaps &ty,
                            int threads, const std::vector<uint8_t> *rows, std::atomic<int> *progress)
{
    const int width = dst.width(), height = dst.height();
    const int sw = src.width();
    // The alpha of every source row after the filter along it: each
    // destination pixel's taps over 255s, and over the zeros past the last
    // pixel, as the other paths add them.
    const size_t width8 = (size_t(width) + 7) & ~size_t(7);
    std::vector<float> alpha(width8, 0.0f);
    for (int x = 0; x < width; ++x) {
        const float *w = tx.weight.data() + size_t(x) * size_t(tx.n);
        const int s = tx.start[size_t(x)];
        __m128 sum = _mm_setzero_ps();
        for (int k = 0; k < tx.n; ++k)
            sum = _mm_add_ss(sum, _mm_mul_ss(_mm_set_ss(w[k]), _mm_set_ss(s + k < sw ? 255.0f : 0.0f)));
        alpha[size_t(x)] = _mm_cvtss_f32(sum);
    }
    uchar *const dstBits = dst.bits();
    const qsizetype dstStride = dst.bytesPerLine();

    forRowBands(height, threads, [&](int y0, int y1) {
        OpaqueRowBlocks blocks(src, tx, width, ty.maxCount);
        std::vector<float> acc(blocks.units(), 0.0f);
        std::vector<float> alphaAcc(width8, 0.0f);
        std::vector<float> pixels(size_t(width) * 4);
        std::vector<const float *> taps(size_t(ty.maxCount));
        const std::vector<const float *> alphaTaps(size_t(ty.maxCount), alpha.data());
        downRows(y0, y1, height, ty, rows, progress, taps, [&](int sy) { return blocks.row(sy); },
                 [&](int y, const float *w, int count) {
                     downAvx2(taps.data(), w, count, acc.data(), blocks.units());
                     downAvx2(alphaTaps.data(), w, count, alphaAcc.data(), width8);
                     for (int x = 0; x < width; ++x) {
                         float *p = pixels.data() + size_t(x) * 4;
                         p[0] = acc[size_t(x) * 3];
                         p[1] = acc[size_t(x) * 3 + 1];
                         p[2] = acc[size_t(x) * 3 + 2];
                         p[3] = alphaAcc[size_t(x)];
                     }
                     auto *out = reinterpret_cast<QRgb *>(dstBits + qsizetype(y) * dstStride);
                     storeRowFast<false>(pixels.data(), out, width);
                 });
    });
}

// With `progress`, on the calling thread only, in row order: after each row
// the rows made so far are stored there (and waiters woken), and rows are
// stored through the cache, as their reader follows close behind.
void resampleFast(const QImage &src, QImage &dst, const LanczosTaps &txPlain,
                  const LanczosTaps &ty, int threads, const std::vector<uint8_t> *rows, bool avx2,
                  std::atomic<int> *progress = nullptr)
{
    if (progress)
        threads = 1;
    const int width = dst.width(), height = dst.height();
    const int sw = src.width();
    const bool opaqueFormat = src.format() == QImage::Format_RGB32;
    const bool columnsFirst = width >= sw;
    if (avx2 && !columnsFirst && everyPixelOpaque(src)) {
        resampleOpaqueNarrower(src, dst, fixTaps(txPlain, width, false), ty, threads, rows, progress);
        return;
    }
    const FixedTaps tx = fixTaps(txPlain, width, avx2);
    const size_t pad = size_t(tx.n) * 4; // zeros read by the padded taps
    uchar *const dstBits = dst.bits();
    const qsizetype dstStride = dst.bytesPerLine();

    forRowBands(height, threads, [&](int y0, int y1) {
        const size_t ringWidth = size_t(columnsFirst ? sw : width) * 4;
        RowRing ring(ty.maxCount + 1, ringWidth);
        std::vector<float> line(size_t(sw) * 4 + pad, 0.0f);
        std::vector<float> acc(ringWidth + pad, 0.0f);
        std::vector<float> along(columnsFirst ? size_t(width) * 4 : 0);
        std::vector<const float *> taps(size_t(ty.maxCount));

        auto filterAlong = [&](const float *in, float *out) {
            if (avx2)
                alongAvx2(tx, in, out, width);
            else
                alongSse2(tx, in, out, 0, width);
        };
        auto makeRow = [&](int sy, float *out) {
            const auto *in = reinterpret_cast<const QRgb *>(src.constScanLine(sy));
            if (columnsFirst) {
                loadRowFast(in, sw, opaqueFormat, out);
            } else {
                loadRowFast(in, sw, opaqueFormat, line.data());
                filterAlong(line.data(), out);
            }
        };

        downRows(y0, y1, height, ty, rows, progress, taps, [&](int sy) { return ring.row(sy, makeRow); },
                 [&](int y, const float *w, int count) {
                     if (avx2)
                         downAvx2(taps.data(), w, count, acc.data(), ringWidth);
                     else
                         downSse2(taps.data(), w, count, acc.data(), ringWidth);
                     const float *filtered = acc.data();
                     if (columnsFirst) {
                         filterAlong(acc.data(), along.data());
                         filtered = along.data();
                     }
                     auto *out = reinterpret_cast<QRgb *>(dstBits + qsizetype(y) * dstStride);
                     if (!progress && reinterpret_cast<uintptr_t>(out) % 16 == 0) {
                         storeRowFast<true>(filtered, out, width);
                     } else {
                         storeRowFast<false>(filtered, out, width);
                     }
                 });
        _mm_sfence();
    });
}

} // namespace

namespace {

// The plain Lanczos-3 passes every resizing of this file shares: each
// destination row is filtered vertically from a small ring of source rows
// that are filtered horizontally once each (or, with `columnsFirst`, filtered
// vertically first and along the row after), so that nothing but the
// destination picture is allocated at full size. `loadRow(sy, out)` gives
// source row sy as four premultiplied floats a pixel (false when it cannot);
// `storeRow(y, values)` writes destination row y from its filtered floats.
// Destination rows are split into bands over `threads` threads; with `rows`,
// only rows y with rows[y] != 0 are made. False when memory runs out.
template <typename Load, typename Store>
bool lanczosRows(int sw, int width, int height, const LanczosTaps &tx, const LanczosTaps &ty, bool columnsFirst,
                 int threads, const std::vector<uint8_t> *rows, Load &loadRow, Store &storeRow)
{
    std::atomic<bool> failed{false};
    forRowBands(height, threads, [&](int y0, int y1) {
        try {
            const size_t ringWidth = size_t(columnsFirst ? sw : width) * 4;
            RowRing ring(ty.maxCount + 1, ringWidth);
            std::vector<float> line(size_t(sw) * 4);
            std::vector<float> acc(ringWidth);
            std::vector<float> along(columnsFirst ? size_t(width) * 4 : 0);

            auto filterAlong = [&](const float *in, float *out) {
                for (int x = 0; x < width; ++x) {
                    const float *w = tx.weights(x);
                    const float *s = in + size_t(tx.start[size_t(x)]) * 4;
                    const int n = tx.count[size_t(x)];
                    __m128 sum = _mm_setzero_ps();
                    for (int k = 0; k < n; ++k)
                        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_loadu_ps(s + 4 * k)));
                    _mm_storeu_ps(out + size_t(x) * 4, sum);
                }
            };
            auto makeRow = [&](int sy, float *out) {
                if (columnsFirst) {
                    if (!loadRow(sy, out))
                        failed = true;
                } else {
                    if (!loadRow(sy, line.data()))
                        failed = true;
                    filterAlong(line.data(), out);
                }
            };

            const size_t n4 = ringWidth;
            for (int y = y0; y < y1 && !failed.load(std::memory_order_relaxed); ++y) {
                if (rows && (size_t(y) >= rows->size() || !(*rows)[size_t(y)]))
                    continue;
                const float *w = ty.weights(y);
                const int first = ty.start[size_t(y)];
                const int count = ty.count[size_t(y)];
                float *__restrict a = acc.data();
                {
                    const float *__restrict r = ring.row(first, makeRow);
                    const float w0 = w[0];
                    for (size_t i = 0; i < n4; ++i)
                        a[i] = w0 * r[i];
                }
                for (int k = 1; k < count; ++k) {
                    const float *__restrict r = ring.row(first + k, makeRow);
                    const float wk = w[k];
                    for (size_t i = 0; i < n4; ++i)
                        a[i] += wk * r[i];
                }
                const float *filtered = a;
                if (columnsFirst) {
                    filterAlong(a, along.data());
                    filtered = along.data();
                }
                storeRow(y, filtered);
            }
        } catch (const std::bad_alloc &) {
            failed = true;
        }
    });
    return !failed;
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
        && everyPixelOpaque(source)) {
        QImage fast = resampleLanczos3(source, newWidth, newHeight, threads);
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
                           : convertImage(source, QImage::Format_ARGB32_Premultiplied);
    QImage dst = allocateImage(QSize(newWidth, newHeight), QImage::Format_ARGB32_Premultiplied, nullptr,
                               PictureKind::Resampled);
    if (src.isNull() || dst.isNull())
        return fail(QCoreApplication::translate("gm", "Not enough memory to resize the picture."));

    const int sw = src.width();
    const LanczosTaps tx = lanczosTaps(sw, newWidth);
    const LanczosTaps ty = lanczosTaps(src.height(), newHeight);
    auto loadRow = [&](int y, float *out) {
        QImage premultiplied;
        if (rowByRow) {
            premultiplied = QImage(src.constScanLine(y), sw, 1, src.bytesPerLine(), src.format())
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            if (premultiplied.isNull())
                return false;
        }
        const QRgb *in = reinterpret_cast<const QRgb *>(rowByRow ? premultiplied.constBits() : src.constScanLine(y));
        const __m128i zero = _mm_setzero_si128();
        for (int x = 0; x < sw; ++x) {
            const __m128i px = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(in[x])), zero), zero);
            _mm_storeu_ps(out + size_t(x) * 4, _mm_cvtepi32_ps(px)); // b, g, r, a
        }
        return true;
    };
    auto storeRow = [&](int y, const float *c) {
        QRgb *out = reinterpret_cast<QRgb *>(dst.scanLine(y));
        for (int x = 0; x < newWidth; ++x, c += 4) {
            const uint8_t a = toByte(c[3]);
            // Ringing may push a colour above its alpha; keep it premultiplied.
            const uint8_t b = std::min(toByte(c[0]), a);
            const uint8_t g = std::min(toByte(c[1]), a);
            const uint8_t r = std::min(toByte(c[2]), a);
            out[x] = (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
        }
    };
    if (!lanczosRows(sw, newWidth, newHeight, tx, ty, false, threads, nullptr, loadRow, storeRow))
        return fail(QCoreApplication::translate("gm", "Not enough memory to resize the picture."));
    // In place: no second full-size picture.
    dst.convertTo(QImage::Format_ARGB32);
    return dst;
}

bool resamplePathAvailable(ResamplePath path)
{
    return path != ResamplePath::Avx2 || __builtin_cpu_supports("avx2");
}

void resampleInOrder(const QImage &source, QImage &dst, const std::vector<uint8_t> *rows,
                     std::atomic<int> &progress)
{
    const LanczosTaps tx = lanczosTaps(source.width(), dst.width());
    const LanczosTaps ty = lanczosTaps(source.height(), dst.height());
    resampleFast(source, dst, tx, ty, 1, rows, resamplePathAvailable(ResamplePath::Avx2),
                 &progress);
}

QImage resampleLanczos3(const QImage &source, int width, int height, int threads,
                        const std::vector<uint8_t> *rows)
{
    return resampleLanczos3On(ResamplePath::Best, source, width, height, threads, rows);
}

QImage resampleLanczos3On(ResamplePath path, const QImage &source, int width, int height,
                          int threads, const std::vector<uint8_t> *rows)
{
    if (source.isNull() || width < 1 || height < 1)
        return QImage();
    const QImage src = filterableSource(source);
    QImage dst = pooledImage(width, height, QImage::Format_ARGB32);
    if (src.isNull() || dst.isNull())
        return QImage();
    const bool opaqueFormat = src.format() == QImage::Format_RGB32;
    const int sw = src.width();
    const LanczosTaps tx = lanczosTaps(sw, width);
    const LanczosTaps ty = lanczosTaps(src.height(), height);

    if (path == ResamplePath::Best)
        path = resamplePathAvailable(ResamplePath::Avx2) ? ResamplePath::Avx2 : ResamplePath::Sse2;
    if (path != ResamplePath::Plain) {
        resampleFast(src, dst, tx, ty, threads, rows,
                     path == ResamplePath::Avx2 && resamplePathAvailable(ResamplePath::Avx2));
        return dst;
    }

    // Widening pictures are filtered down the columns first (on the narrower
    // source rows), narrowing ones along the rows first.
    auto loadRow = [&](int sy, float *out) {
        const auto *in = reinterpret_cast<const QRgb *>(src.constScanLine(sy));
        for (int x = 0; x < sw; ++x) {
            const QRgb p = opaqueFormat ? (in[x] | 0xFF000000u) : in[x];
            const __m128i bytes = _mm_unpacklo_epi16(
                _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), _mm_setzero_si128()),
                _mm_setzero_si128());
            __m128 v = _mm_cvtepi32_ps(bytes); // b, g, r, a
            const unsigned a = p >> 24;
            if (a != 255) {
                const __m128 f = _mm_set_ps(1.0f, a / 255.0f, a / 255.0f, a / 255.0f);
                v = _mm_mul_ps(v, f);
            }
            _mm_storeu_ps(out + size_t(x) * 4, v);
        }
        return true;
    };
    auto storeRow = [&](int y, const float *filtered) {
        auto *out = reinterpret_cast<QRgb *>(dst.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Round half to even (the default rounding mode), then clamp.
            const __m128i c = _mm_cvtps_epi32(_mm_loadu_ps(filtered + size_t(x) * 4));
            const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(c, c), _mm_setzero_si128());
            QRgb p = QRgb(_mm_cvtsi128_si32(packed));
            const unsigned al = p >> 24;
            if (al == 255) {
                out[x] = p;
                continue;
            }
            if (al == 0) {
                out[x] = 0;
                continue;
            }
            // Back to straight colours; ringing may push a colour above its alpha.
            auto straight = [al](unsigned c) {
                return std::min(255u, (std::min(c, al) * 255u + al / 2) / al);
            };
            out[x] = qRgba(int(straight(qRed(p))), int(straight(qGreen(p))),
                           int(straight(qBlue(p))), int(al));
        }
    };
    if (!lanczosRows(sw, width, height, tx, ty, width >= sw, threads, rows, loadRow, storeRow))
        return QImage();
    return dst;
}

} // namespace gm
