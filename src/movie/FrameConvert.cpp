#include "movie/FrameConvert.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GM_CONVERT_X86 1
#endif

namespace gm::movie {

namespace {

constexpr int roundToInt(double v)
{
    return int(v < 0 ? v - 0.5 : v + 0.5);
}

// BT.601: Y' = 16 + 219/255 (0.299 R + 0.587 G + 0.114 B); the colour
// differences are scaled to 224/255 of their full swing around 128. Luma
// weights carry 15 fraction bits; the colour weights too, applied to the
// sum of four pixels (17 bits with the mean). The colour weights of each
// row add up to 0, so every grey gets 128 exactly.
constexpr double kLumaScale = 219.0 / 255.0 * (1 << 15);
constexpr double kColourScale = 224.0 / 255.0 * (1 << 15);
constexpr int kRY = roundToInt(0.299 * kLumaScale);
constexpr int kGY = roundToInt(0.587 * kLumaScale);
constexpr int kBY = roundToInt(0.114 * kLumaScale);
constexpr int kBU = roundToInt(0.5 * kColourScale);
constexpr int kRU = roundToInt(-0.168736 * kColourScale);
constexpr int kGU = -kBU - kRU;
constexpr int kRV = kBU;
constexpr int kBV = roundToInt(-0.081312 * kColourScale);
constexpr int kGV = -kRV - kBV;
constexpr int kLumaBias = (16 << 15) + (1 << 14);
constexpr int kColourBias = (128 << 17) + (1 << 16);

inline uint8_t lumaOf(uint32_t p)
{
    const int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
    return uint8_t((kRY * r + kGY * g + kBY * b + kLumaBias) >> 15);
}

// Both rows of a pair from column `from` (even) to the end: the luma of
// each pixel (none for row b when yb is null) and the colour of each block.
void pairPlain(const uint32_t *a, const uint32_t *b, int from, int width, uint8_t *ya, uint8_t *yb, uint8_t *u,
               uint8_t *v)
{
    for (int x = from; x < width; ++x) {
        ya[x] = lumaOf(a[x]);
        if (yb)
            yb[x] = lumaOf(b[x]);
    }
    for (int x = from; x < width; x += 2) {
        const int x1 = std::min(x + 1, width - 1);
        int r = 0, g = 0, bl = 0;
        for (uint32_t p : {a[x], a[x1], b[x], b[x1]}) {
            r += int(p >> 16 & 0xff);
            g += int(p >> 8 & 0xff);
            bl += int(p & 0xff);
        }
        u[x / 2] = uint8_t((kRU * r + kGU * g + kBU * bl + kColourBias) >> 17);
        v[x / 2] = uint8_t((kRV * r + kGV * g + kBV * bl + kColourBias) >> 17);
    }
}

#if GM_CONVERT_X86
// The weights as 16-bit words for the B, G, R, A bytes of a pixel.
__attribute__((target("avx2"))) inline __m256i weights(int b, int g, int r)
{
    return _mm256_setr_epi16(short(b), short(g), short(r), 0, short(b), short(g), short(r), 0, short(b), short(g),
                             short(r), 0, short(b), short(g), short(r), 0);
}

// 16 pixels of each row per step: 32 luma bytes and 8 blocks of colour. The
// bytes of 8 pixels widen to words as pixels 0, 1, 4, 5 (lo) and 2, 3, 6, 7
// (hi); the weighted sums come back in order through the pairwise adds.
__attribute__((target("avx2"))) int pairAvx2(const uint32_t *a, const uint32_t *b, int width, uint8_t *ya,
                                             uint8_t *yb, uint8_t *u, uint8_t *v)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i wy = weights(kBY, kGY, kRY), wu = weights(kBU, kGU, kRU), wv = weights(kBV, kGV, kRV);
    const __m256i lumaBias = _mm256_set1_epi32(kLumaBias), colourBias = _mm256_set1_epi32(kColourBias);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m128i colourBytes = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m256i lo[4], hi[4];
        const uint32_t *src[4] = {a + x, a + x + 8, b + x, b + x + 8};
        for (int i = 0; i < 4; ++i) {
            const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src[i]));
            lo[i] = _mm256_unpacklo_epi8(p, zero);
            hi[i] = _mm256_unpackhi_epi8(p, zero);
        }
        __m256i luma[4];
        for (int i = 0; i < 4; ++i) {
            const __m256i s = _mm256_hadd_epi32(_mm256_madd_epi16(lo[i], wy), _mm256_madd_epi16(hi[i], wy));
            luma[i] = _mm256_srai_epi32(_mm256_add_epi32(s, lumaBias), 15);
        }
        // Words of row a: pixels 0-3, 8-11 | 4-7, 12-15; packed with row b
        // and put in order by 4-byte groups.
        const __m256i ys = _mm256_permutevar8x32_epi32(
            _mm256_packus_epi16(_mm256_packs_epi32(luma[0], luma[1]), _mm256_packs_epi32(luma[2], luma[3])),
            order);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(ya + x), _mm256_castsi256_si128(ys));
        if (yb)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(yb + x), _mm256_extracti128_si256(ys, 1));

        // Sums of the 2 x 2 blocks: blocks 0, 1 | 2, 3 and 4, 5 | 6, 7.
        __m256i blocks[2];
        for (int i = 0; i < 2; ++i) {
            const __m256i l = _mm256_add_epi16(lo[i], lo[i + 2]), h = _mm256_add_epi16(hi[i], hi[i + 2]);
            blocks[i] = _mm256_add_epi16(_mm256_unpacklo_epi64(l, h), _mm256_unpackhi_epi64(l, h));
        }
        // Per lane: U of two blocks, V of the same two (blocks 0, 1, 4, 5 |
        // 2, 3, 6, 7 after the second half).
        __m256i c[2];
        for (int i = 0; i < 2; ++i) {
            const __m256i s =
                _mm256_hadd_epi32(_mm256_madd_epi16(blocks[i], wu), _mm256_madd_epi16(blocks[i], wv));
            c[i] = _mm256_srai_epi32(_mm256_add_epi32(s, colourBias), 17);
        }
        // Words: U0 U1 V0 V1 U4 U5 V4 V5 | U2 U3 V2 V3 U6 U7 V6 V7.
        const __m256i w = _mm256_packs_epi32(c[0], c[1]);
        // Bytes, 4-byte groups: U0U1V0V1 U4U5V4V5 | U2U3V2V3 U6U7V6V7 (twice).
        const __m256i bytes = _mm256_packus_epi16(w, w);
        const __m128i grouped = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, order));
        // U0U1V0V1 U2U3V2V3 U4U5V4V5 U6U7V6V7 -> U0-7 V0-7.
        const __m128i uv = _mm_shuffle_epi8(grouped, colourBytes);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(u + x / 2), uv);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(v + x / 2), _mm_unpackhi_epi64(uv, uv));
    }
    return x;
}
#endif

bool useAvx2(ConvertPath path)
{
#if GM_CONVERT_X86
    if (path == ConvertPath::Plain)
        return false;
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
#else
    (void)path;
    return false;
#endif
}

} // namespace

bool convertPathAvailable(ConvertPath path)
{
    return path != ConvertPath::Avx2 || useAvx2(path);
}

void rgbToYuv420(const uchar *rgb, qsizetype rgbStride, int width, int height, const PlanarPicture &out,
                 ConvertPath path)
{
    if (width < 1 || height < 1)
        return;
    [[maybe_unused]] const bool avx2 = useAvx2(path);
    for (int y = 0; y < height; y += 2) {
        const bool pair = y + 1 < height;
        const auto *a = reinterpret_cast<const uint32_t *>(rgb + qsizetype(y) * rgbStride);
        const auto *b = pair ? reinterpret_cast<const uint32_t *>(rgb + qsizetype(y + 1) * rgbStride) : a;
        uint8_t *ya = out.plane[0] + qsizetype(y) * out.stride[0];
        uint8_t *yb = pair ? ya + out.stride[0] : nullptr;
        uint8_t *u = out.plane[1] + qsizetype(y / 2) * out.stride[1];
        uint8_t *v = out.plane[2] + qsizetype(y / 2) * out.stride[2];
        int from = 0;
#if GM_CONVERT_X86
        if (avx2)
            from = pairAvx2(a, b, width, ya, yb, u, v);
#endif
        pairPlain(a, b, from, width, ya, yb, u, v);
    }
}

} // namespace gm::movie
