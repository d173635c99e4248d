#pragma once
// Pieces the row and the spiral layouts of the text mosaic share: the
// preparation of the working pictures, the table of faces a run draws with,
// and the final blend pass. Internal to the renderers.

#include "core/Numeric.h"
#include "render/toolkit/GlyphCache.h"
#include "render/toolkit/GlyphMetrics.h"
#include "render/toolkit/Resample.h"
#include "render/toolkit/RowBands.h"
#include "render/MosaicTypes.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace gm::mosaic {

// The working pictures and the text of one run.
//
// With an overlapped preparation (see prepareRun) the sample is made on a
// helper thread from the top down while the layout runs: a row of the
// sample may be read only once waitRows() has said it is made, and the
// result only after finishPreparation().
struct Run {
    QImage result;               // ResultBitmap, Format_ARGB32, filled with the background
    QImage sample;               // SampleBitmap, the picture at the result size, colour-corrected
    int width = 0;
    int height = 0;
    Color32 background = 0xFFFFFFFF;
    std::vector<std::u32string> lines; // SourceText without empty lines, one code point per entry

    Run() = default;
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;
    ~Run() { finishPreparation(); }

    // Waits until the sample rows above `end` are made; returns how many
    // rows from the top are made (at least min(end, height)).
    int waitRows(int end)
    {
        int ready = rowsReady.load(std::memory_order_acquire);
        while (ready < end && ready < height) {
            rowsReady.wait(ready, std::memory_order_acquire);
            ready = rowsReady.load(std::memory_order_acquire);
        }
        return ready;
    }
    // Waits for the helper to end: the whole preparation is done after it.
    void finishPreparation()
    {
        if (helper.joinable())
            helper.join();
    }

    std::thread helper;
    std::atomic<int> rowsReady{0};
    QImage source; // the picture the helper reads
};
// "W x H" for messages.
QString sizeText(int w, int h);

// Checks the input, allocates and fills the pictures. On failure returns
// false with a message for the user in *error and allocates nothing big.
// A result of no pixels returns false with *error empty: the caller returns
// the empty result (no image, no rows, no characters).
// `sampledRows`, when given, says which rows of the sample the layout will
// read (one entry per result row, computed from the result's height): only
// those are resampled, and the others are left unset. It is used only when
// the picture is resampled without colour correction.
// With `overlap` (and more than one thread), when the sample is resampled
// without colour correction, the resampling and then the background fill
// run on a helper thread and prepareRun returns at once (see Run).
// `result` says whether run.result is made and filled with the background,
// made only (the caller fills it as it draws), or neither (the caller draws
// somewhere else).
enum class ResultPicture { Filled, Unfilled, None };
using RowFunction = std::function<std::vector<uint8_t>(int height)>;
bool prepareRun(const MosaicInput &input, Run &run, QString *error,
                const RowFunction &sampledRows = {}, bool overlap = false,
                ResultPicture result = ResultPicture::Filled);

// The faces a run draws with: entry 0 is the project font, entries 1..18 the
// FontList faces that "Font change" picks from; each at any point size, for
// measuring (plain) and for drawing (plain or supersampled). Lookups after
// the first of a (face, size) are an array read.
class FaceTable
{
public:
    FaceTable(const ProjectFont &font, bool highQuality);

    // The entry of a face name (one of the FontList names); 0 when unknown.
    int indexOf(const QString &name) const;
    const QString &name(int entry) const { return m_names[size_t(entry)]; }

    // The face that measures text at `size` points (sizes below 1 measure as 1).
    const GlyphFace &measure(int entry, int size) { return *lookup(m_plain, entry, size, false); }
    // The face that draws: supersampled with high quality, plain otherwise.
    const GlyphFace &draw(int entry, int size)
    {
        return *lookup(m_highQuality ? m_fine : m_plain, entry, size, m_highQuality);
    }
    const GlyphFace &plain(int entry, int size) { return measure(entry, size); }
    // measure(entry, size).advance(c), remembered for the first 256 code
    // points: the layout asks for it character by character.
    int advance(int entry, int size, char32_t c)
    {
        if (c < 256) {
            const std::vector<int16_t> &known = m_advances[size_t(entry)];
            const size_t at = size_t(std::clamp(size, 1, kLargestSize)) * 256 + c;
            if (at < known.size() && known[at] != kUnknownAdvance)
                return known[at];
        }
        return learnAdvance(entry, size, c);
    }

    bool bold() const { return m_bold; }
    bool italic() const { return m_italic; }
    bool underline() const { return m_underline; }

    // The ink rows of the project font (entry 0) at `size` points, as the
    // "Dynamic" engine reads them.
    InkRowTable inkRows(int size) const;

private:
    using Sizes = std::vector<const GlyphFace *>;
    const GlyphFace *lookup(std::vector<Sizes> &table, int entry, int size, bool fine);
    int learnAdvance(int entry, int size, char32_t c);
    static constexpr int kLargestSize = 2000; // kMaxCharSize
    static constexpr int16_t kUnknownAdvance = INT16_MIN;

    std::vector<QString> m_names;
    std::vector<Sizes> m_plain;
    std::vector<Sizes> m_fine;
    std::vector<std::vector<int16_t>> m_advances; // per entry: [size * 256 + c]
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    bool m_highQuality = false;
};

// Largest point size a character is drawn at; larger sizes are drawn at it.
inline constexpr int kMaxCharSize = 2000;
static_assert(kMaxCharSize == 2000, "FaceTable::kLargestSize follows it");

// The end of a run with the Blend engine type, done in one pass over bands:
//  - when `mask` is given (the row layout's BlendMask, characters drawn
//    plain in their colour onto black), every pixel of `result` first gets
//    as alpha the intensity (61 R + 174 G + 21 B) >> 8 of the inverted mask
//    pixel;
//  - when `mix` is set, every pixel of `result` that is not opaque white
//    becomes BlendEx(result, sample, alpha of sample).
void finishBlend(QImage &result, const QImage *mask, const QImage &sample, bool mix, int threads);

// The colour of the picture under one character cell, as SampleCellColour
// (GlyphMetrics.h) computes it, for a run that samples hundreds of thousands
// of cells of one picture with one cell size: 4 x 6 points dx and dy apart
// (dx = max(round(cellWidth / 6), 1), dy = max(round(cellHeight / 6), 1));
// points beyond the right or bottom edge are left out, points left of or
// above the picture read as transparent black; only opaque points give
// colour; no opaque point, or a mean alpha that rounds to 0, means skip.
class CellSampler
{
public:
    CellSampler(const QImage &sample, int cellWidth, int cellHeight, Color32 background)
        : m_bits(sample.constBits()), m_stride(sample.bytesPerLine()), m_width(sample.width()),
          m_height(sample.height()), m_dx(std::max(roundHalfEven(cellWidth / 6.0), 1)),
          m_dy(std::max(roundHalfEven(cellHeight / 6.0), 1)), m_background(background),
          m_opaque(sample.format() == QImage::Format_RGB32 ? 0xFF000000u : 0u)
    {
    }

    // The sample rows above this one are all that a cell at row y reads.
    int rowsNeeded(int y) const { return y + 6 * m_dy + 1; }

    CellSample operator()(int x, int y) const
    {
        int alphaSum = 0, n = 0;
        int sumR = 0, sumG = 0, sumB = 0;
        if (x + m_dx >= 0 && x + 4 * m_dx < m_width && y + m_dy >= 0 && y + 6 * m_dy < m_height) {
            sumInside(x, y, alphaSum, n, sumR, sumG, sumB);
            return finish(alphaSum, n, sumR, sumG, sumB);
        }
        for (int k = 1; k <= 6; ++k) {
            const int py = y + m_dy * k;
            if (py > m_height - 1)
                break;
            if (py < 0)
                continue; // transparent black: adds nothing
            const auto *row = reinterpret_cast<const QRgb *>(m_bits + qsizetype(py) * m_stride);
            for (int i = 1; i <= 4; ++i) {
                const int px = x + m_dx * i;
                if (px > m_width - 1)
                    break;
                if (px < 0)
                    continue;
                const QRgb c = row[px] | m_opaque;
                const int a = int(c >> 24);
                alphaSum += a;
                if (a == 255) {
                    sumR += int((c >> 16) & 0xFF);
                    sumG += int((c >> 8) & 0xFF);
                    sumB += int(c & 0xFF);
                    ++n;
                }
            }
        }
        return finish(alphaSum, n, sumR, sumG, sumB);
    }

    // What a layout needs of the cells of row y at every x, 0 <= x < width,
    // as operator() gives it: lightness[x] is kSkippedCell where the cell is
    // skipped, else its lightness, and colour[x] (when given) its colour
    // where it is not skipped. The six rows are added up column by column
    // first and each cell then adds up four columns: the same integer sums.
    // `scratch` is room kept between calls.
    static constexpr uint16_t kSkippedCell = 0x100;
    void row(int y, uint16_t *lightness, Color32 *colour, std::vector<uint16_t> &scratch) const;

private:
    // The four points of each of the six rows side by side, for a cell whose
    // points all lie on the picture (the same sums as the loops above).
    void sumInside(int x, int y, int &alphaSum, int &n, int &sumR, int &sumG, int &sumB) const
    {
        const __m128i force = _mm_set1_epi32(int(m_opaque));
        const __m128i low = _mm_set1_epi32(0xFF);
        __m128i a = _mm_setzero_si128(), r = a, g = a, b = a, count = a;
        for (int k = 1; k <= 6; ++k) {
            const auto *row = reinterpret_cast<const QRgb *>(m_bits + qsizetype(y + m_dy * k) * m_stride);
            __m128i p = m_dx == 1 ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + x + 1))
                                  : _mm_setr_epi32(int(row[x + m_dx]), int(row[x + 2 * m_dx]),
                                                   int(row[x + 3 * m_dx]), int(row[x + 4 * m_dx]));
            p = _mm_or_si128(p, force);
            const __m128i alpha = _mm_srli_epi32(p, 24);
            const __m128i full = _mm_cmpeq_epi32(alpha, low); // opaque points give colour
            const __m128i q = _mm_and_si128(p, full);
            a = _mm_add_epi32(a, alpha);
            r = _mm_add_epi32(r, _mm_and_si128(_mm_srli_epi32(q, 16), low));
            g = _mm_add_epi32(g, _mm_and_si128(_mm_srli_epi32(q, 8), low));
            b = _mm_add_epi32(b, _mm_and_si128(q, low));
            count = _mm_sub_epi32(count, full);
        }
        auto total = [](__m128i v) {
            v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
            v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
            return _mm_cvtsi128_si32(v);
        };
        alphaSum = total(a);
        sumR = total(r);
        sumG = total(g);
        sumB = total(b);
        n = total(count);
    }

    CellSample finish(int alphaSum, int n, int sumR, int sumG, int sumB) const
    {
        CellSample s;
        if (n > 0) {
            s.colour = qRgb(mean(sumR, n), mean(sumG, n), mean(sumB, n));
        } else {
            s.colour = m_background | 0xFF000000u;
        }
        // round(alphaSum / 24) is 0 exactly up to 12 (12 / 24 = 0.5 goes to even 0).
        s.skip = n == 0 || alphaSum <= 12;
        const int r = qRed(s.colour), g = qGreen(s.colour), b = qBlue(s.colour);
        s.lightness = (std::max({r, g, b}) + std::min({r, g, b})) / 2;
        return s;
    }

    // round(sum / n), halves to even, in integers.
    static int mean(int sum, int n)
    {
        // A whole cell (the usual case) divides by a constant: no division.
        const int q = n == 24 ? sum / 24 : sum / n, rest = sum - q * n;
        if (2 * rest > n || (2 * rest == n && (q & 1)))
            return q + 1;
        return q;
    }

    const uchar *m_bits;
    qsizetype m_stride;
    int m_width, m_height, m_dx, m_dy;
    Color32 m_background;
    QRgb m_opaque; // ORed into every pixel: an RGB32 picture is opaque whatever its top bytes hold
};

// One character as the placed-character list takes it.
struct CharText {
    char16_t units[2];
    int length;
    explicit CharText(char32_t c)
    {
        if (c > 0xFFFF) {
            units[0] = char16_t(0xD800 + ((c - 0x10000) >> 10));
            units[1] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
            length = 2;
        } else {
            units[0] = char16_t(c);
            units[1] = 0;
            length = 1;
        }
    }
    QStringView view() const { return QStringView(units, length); }
};

} // namespace gm::mosaic
