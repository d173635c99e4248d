/*
 * Prepares and finishes a text mosaic run: it turns the input into lines of code points and a
 * sample picture of the result's size, hands out faces, averages the sample under character cells
 * and mixes the drawn result with it. prepareRun() comes first and fills the Run; it either does
 * all the work before returning or leaves a helper thread making the sample. The counter rowsReady
 * then tells how far down the sample may be read, and the helper must be joined before the result
 * is touched. Samples are read as 32-bit pixels, with alpha forced on for RGB32.
 */
#include "render/TextMosaicCommon.h"

#include "core/Lanczos.h"
#include "core/PictureMemory.h"
#include "lang/LanguageTable.h"
#include "prep/ColourCorrection.h"
#include "render/toolkit/Colour.h"
#include "render/toolkit/FontList.h"
#include "render/toolkit/ImagePool.h"
#include "render/TextMosaic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>
#include <thread>

#include <immintrin.h>

namespace gm::mosaic {

QString sizeText(int w, int h) { return QStringLiteral("%1 x %2").arg(w).arg(h); }

} // namespace gm::mosaic

namespace gm {

// Negative sides are tested first, because two of them would multiply to a positive area. The
// width is widened to qint64 before the multiplication: 65535 x 65535 is 4294836225, more than a
// 32-bit int holds. On success *errorMessage is left as it was, and a null pointer simply drops
// the message.
bool mosaicSizeAllowed(QSize size, QString *errorMessage)
{
    QString message;
    if (size.width() < 0 || size.height() < 0) {
        message = langMessage(291)
                      .arg(mosaic::sizeText(size.width(), size.height()));
    } else if (const PictureLimit &limit = pictureLimit(PictureKind::Result);
               qint64(size.width()) * size.height() > limit.pixels || size.width() > limit.side
               || size.height() > limit.side) {
        message = langMessage(292)
                      .arg(mosaic::sizeText(size.width(), size.height()));
    }
    if (message.isEmpty())
        return true;
    if (errorMessage)
        *errorMessage = message;
    return false;
}

} // namespace gm

namespace gm::mosaic {


namespace {

// Whether every pixel of a 32-bit picture is opaque (any other format: no).
bool opaquePixels(const QImage &picture, int threads)
{
    if (picture.format() == QImage::Format_RGB32)
        return true;
    if (picture.format() != QImage::Format_ARGB32)
        return false;
    // The flag carries no other data, so relaxed order is enough inside the bands: a band that
    // sees it late only scans a few rows more.
    std::atomic<bool> opaque{true};
    const int w = picture.width();
    const uchar *bits = picture.constBits();
    const qsizetype bpl = picture.bytesPerLine();
    forRowBands(picture.height(), threads, [&](int y0, int y1) {
        for (int y = y0; y < y1 && opaque.load(std::memory_order_relaxed); ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(bits + y * bpl);
            // ANDing a whole row keeps the top byte at 0xFF only if every pixel has alpha 255; a
            // single 0xFE pixel leaves 0xFE. An empty row counts as opaque.
            QRgb all = 0xFF000000u;
            for (int x = 0; x < w; ++x)
                all &= row[x];
            if ((all >> 24) != 0xFF)
                opaque.store(false, std::memory_order_relaxed);
        }
    });
    return opaque.load();
}

} // namespace

// The sample comes about in one of three ways: the source itself is shared, a helper resamples it,
// or it is made here before returning. True therefore does not mean that the pictures are
// complete; the caller goes through waitRows() and finishPreparation(), which return at once when
// no helper runs. Text and size are checked before any picture is allocated.
bool prepareRun(const MosaicInput &input, Run &run, QString *error,
                const RowFunction &sampledRows, bool overlap, ResultPicture resultPicture)
{
    const ProjectParameters &p = input.params;

    run.lines.clear();
    for (const QString &line : input.text) {
        if (line.isEmpty())
            continue;
        std::u32string codes;
        codes.reserve(size_t(line.size()));
        // toUcs4() joins surrogate pairs, so a character beyond 0xFFFF is one entry and counts as
        // one character in the layout; CharText splits it again.
        for (char32_t c : line.toUcs4())
            codes.push_back(c);
        run.lines.push_back(std::move(codes));
    }
    if (run.lines.empty()) {
        *error = langMessage(293);
        return false;
    }

    const QImage *samplePicture = input.presizedSample ? input.presizedSample : &input.source;
    if (samplePicture->isNull() || samplePicture->width() < 1 || samplePicture->height() < 1) {
        *error = langMessage(294);
        return false;
    }

    // A presized sample dictates the result size and SizeBar is not applied to it. Otherwise the
    // stated picture size is scaled, and the source's own size serves only when none is given.
    const QSize size = input.presizedSample
                           ? input.presizedSample->size()
                           : mosaicResultSize(input.pictureSize.isEmpty() ? input.source.size()
                                                                           : input.pictureSize,
                                              p.value(P::SizeBar));
    if (!mosaicSizeAllowed(size, error))
        return false;
    // A result of no pixels has no rows and no characters: an empty result,
    // not an error.
    if (size.isEmpty()) {
        // The empty message is what tells the caller that this false means an empty result and not
        // a failure.
        error->clear();
        return false;
    }

    run.width = size.width();
    run.height = size.height();
    run.background = p.rgb(P::BackShape);

    // Out of memory: nothing big is kept.
    auto outOfMemory = [&] {
        run.result = QImage();
        run.sample = QImage();
        run.source = QImage();
        *error = langMessage(295)
                     .arg(sizeText(size.width(), size.height()));
        return false;
    };
    if (resultPicture != ResultPicture::None) {
        run.result = pooledImage(size.width(), size.height(), QImage::Format_ARGB32);
        if (run.result.isNull())
            return outOfMemory();
    }

    const QRgb bg = run.background;
    const bool fill = resultPicture == ResultPicture::Filled;
    // Captures `run` by reference but the colour and the flag by value, because the helper may
    // still call a copy of this after prepareRun() has returned. It does nothing when no result
    // picture was asked for or the caller fills it.
    auto fillBackground = [&run, bg, fill](int threads) {
        QImage &result = run.result;
        if (result.isNull() || !fill)
            return;
        forRowBands(run.height, threads, [&result, bg](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                auto *row = reinterpret_cast<QRgb *>(result.scanLine(y));
                std::fill(row, row + result.width(), bg);
            }
        });
    };

    // Only a plain resample may be overlapped or leave out rows: the colour correction below takes
    // the whole sample, so it needs every row made first.
    const bool plainResample = !input.presizedSample && colourCorrectionFrom(p).isIdentity();
    if (plainResample && size == input.source.size() && opaquePixels(input.source, input.threads)) {
        // Lanczos-3 at the picture's own size gives back every opaque pixel
        // as it is: the picture is read where it is, with no sample made.
        run.sample = input.source;
        // All rows count as made, so waitRows() never blocks on this path.
        run.rowsReady.store(run.height, std::memory_order_release);
        fillBackground(input.threads);
        return true;
    }
    if (overlap && plainResample && input.threads > 1) {
        // The helper makes the sample from the top down while the layout
        // reads it, then fills the result's background.
        run.sample = pooledImage(run.width, run.height, QImage::Format_ARGB32);
        // The picture the helper reads is kept in the Run, which joins the helper in its
        // destructor, so it outlives the thread. Both pictures are checked for null before the
        // thread starts, while an error can still be returned.
        run.source = filterableSource(input.source);
        if (run.sample.isNull() || run.source.isNull())
            return outOfMemory();
        std::vector<uint8_t> rows;
        // Called here, on the caller's thread, before the helper exists. An empty answer is passed
        // on as null, which asks for every row.
        if (sampledRows)
            rows = sampledRows(run.height);
        run.rowsReady.store(0, std::memory_order_relaxed);
        auto prepare = [&run, rows = std::move(rows), fillBackground] {
            // The sample goes first because the layout is already waiting for its rows; the
            // background can follow, since the result is touched only after finishPreparation().
            // The fill uses one thread, as the layout is running beside it.
            resampleInOrder(run.source, run.sample, rows.empty() ? nullptr : &rows,
                            run.rowsReady);
            fillBackground(1);
        };
        try {
            // std::thread gets a copy of `prepare`, so the rows inside the original are still
            // there for the catch branch to use if no thread can be started.
            run.helper = std::thread(prepare);
        } catch (const std::system_error &) {
            prepare(); // no thread to be had: the same work, here and now
        }
        return true;
    }

    if (input.presizedSample) {
        // An opaque picture whose colours stay as they are is read where it
        // is (the readers take every pixel of it as opaque).
        const QImage &given = *input.presizedSample;
        run.sample = given.format() == QImage::Format_RGB32 && colourCorrectionFrom(p).isIdentity()
                         ? given
                         : convertImage(given, QImage::Format_ARGB32);
    } else {
        // Rows the layout never reads need not be made (nor their memory
        // touched), unless the colour correction works on the whole picture.
        std::vector<uint8_t> rows;
        if (sampledRows && plainResample)
            rows = sampledRows(run.height);
        run.sample = resampleLanczos3(input.source, run.width, run.height, input.threads,
                                      rows.empty() ? nullptr : &rows);
    }
    if (run.sample.isNull())
        return outOfMemory();
    applyColourCorrection(run.sample, p);
    // The readers cast rows straight to QRgb, so any other format has to be converted before the
    // sample is handed over.
    if (run.sample.format() != QImage::Format_ARGB32
        && run.sample.format() != QImage::Format_RGB32)
        run.sample = convertImage(run.sample, QImage::Format_ARGB32);
    // The release store pairs with the acquire load in waitRows(): whoever sees the full height
    // also sees the finished pixels.
    run.rowsReady.store(run.height, std::memory_order_release);
    fillBackground(input.threads);
    return true;
}

// ---------------------------------------------------------------------------

FaceTable::FaceTable(const ProjectFont &font, bool highQuality)
    : m_bold(font.bold), m_italic(font.italic), m_underline(font.underline), m_highQuality(highQuality)
{
    m_names.push_back(font.name.isEmpty() ? fontListEntry(kFallbackFontEntry) : font.name);
    // Appended in order after entry 0, so that the index in m_names equals the FontList number;
    // indexOf() depends on it.
    for (int n = 1; n <= 18; ++n)
        m_names.push_back(fontListEntry(n));
    m_plain.resize(m_names.size());
    m_fine.resize(m_names.size());
    m_advances.resize(m_names.size());
}

// Slow path of advance(). The table of an entry grows in whole sizes of 256 slots: 'A' (65) at
// size 12 has index 12 x 256 + 65 = 3137, which needs 13 x 256 = 3328 slots, and the new ones are
// marked unknown.
int FaceTable::learnAdvance(int entry, int size, char32_t c)
{
    const int advance = measure(entry, size).advance(c);
    // A value that does not fit in 16 bits, or that equals the unknown marker, is not stored but
    // still returned, so it is merely measured again next time.
    if (c < 256 && advance > INT16_MIN && advance <= INT16_MAX) {
        std::vector<int16_t> &known = m_advances[size_t(entry)];
        const size_t at = size_t(std::clamp(size, 1, kLargestSize)) * 256 + c;
        if (at >= known.size())
            known.resize((at / 256 + 1) * 256, kUnknownAdvance);
        known[at] = int16_t(advance);
    }
    return advance;
}

// The key leaves the underline at its default, unlike the one in lookup(), so the run's underline
// setting does not reach the ink rows.
InkRowTable FaceTable::inkRows(int size) const
{
    FontKey fontKey;
    fontKey.face = m_names[0];
    fontKey.size = size;
    fontKey.bold = m_bold;
    fontKey.italic = m_italic;
    return BuildInkRowTable(fontKey);
}

int FaceTable::indexOf(const QString &name) const
{
    // Starts at 1: a name that matches the project font is still looked for among the list faces,
    // and 0 is left to mean "not found, use the project font".
    for (size_t i = 1; i < m_names.size(); ++i) {
        if (m_names[i] == name)
            return int(i);
    }
    return 0;
}

// Fills the table on demand without a lock, so one FaceTable must not be used by two threads at
// once. The pointers belong to the glyph cache; the table only remembers them.
const GlyphFace *FaceTable::lookup(std::vector<Sizes> &table, int entry, int size, bool fine)
{
    size = std::clamp(size, 1, kMaxCharSize);
    Sizes &sizes = table[size_t(entry)];
    if (sizes.size() <= size_t(size))
        sizes.resize(size_t(size) + 1, nullptr);
    // A reference to the slot, so the assignment below stores the face for the next lookup.
    const GlyphFace *&face = sizes[size_t(size)];
    if (!face) {
        FontKey fontKey;
        fontKey.face = m_names[size_t(entry)];
        fontKey.size = size;
        fontKey.bold = m_bold;
        fontKey.italic = m_italic;
        fontKey.underline = m_underline;
        face = GlyphCache::instance().face(
            fontKey, fine ? GlyphQuality::Supersampled2x : GlyphQuality::Plain);
    }
    return face;
}


// ---------------------------------------------------------------------------

void CellSampler::row(int y, uint16_t *lightness, Color32 *colour, std::vector<uint16_t> &scratch) const
{
    const int w = m_width;
    const int d = m_dx;
    // Per column, five 16-bit sums over the six rows: the blue, green, red
    // and alpha (255 or 0) of the opaque points, and the alpha of every
    // point. Past the right edge come 4 dx + 16 columns of zeros: points
    // beyond it are left out.
    const size_t span = size_t(w) + size_t(4 * d) + 16;
    // The last block may start at column w - 1 and reads up to 4 d + 7 columns further, which the
    // padding covers: with w = 10 and d = 2 it starts at 8 and reads to 23 of 34 columns. The sums
    // fit in 16 signed bits, as a cell's 24 points add up to at most 24 x 255 = 6120.
    scratch.assign(5 * span, 0);
    uint16_t *const B = scratch.data(), *const G = B + span, *const R = G + span, *const Q = R + span,
                    *const A = Q + span;

    const __m128i force = _mm_set1_epi32(int(m_opaque));
    const __m128i low = _mm_set1_epi32(0xFF);
    auto load = [](const uint16_t *at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at)); };
    auto addTo = [&load](uint16_t *at, __m128i v) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(at), _mm_add_epi16(load(at), v));
    };
    for (int k = 1; k <= 6; ++k) {
        const int py = y + m_dy * k;
        if (py > m_height - 1)
            break;
        if (py < 0)
            continue;
        const auto *row = reinterpret_cast<const QRgb *>(m_bits + qsizetype(py) * m_stride);
        int c = 0;
        for (; c + 8 <= w; c += 8) {
            __m128i p[2], alpha[2], q[2];
            for (int h = 0; h < 2; ++h) {
                p[h] = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row + c + 4 * h)), force);
                alpha[h] = _mm_srli_epi32(p[h], 24);
                // The comparison gives all ones or all zeros, so a pixel that is not opaque
                // becomes 0 in every channel, alpha included. That is why Q collects exactly 255
                // per opaque point, while A takes the alpha of all points.
                q[h] = _mm_and_si128(p[h], _mm_cmpeq_epi32(alpha[h], low)); // only opaque points give colour
            }
            addTo(B + c, _mm_packs_epi32(_mm_and_si128(q[0], low), _mm_and_si128(q[1], low)));
            addTo(G + c, _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(q[0], 8), low),
                                         _mm_and_si128(_mm_srli_epi32(q[1], 8), low)));
            addTo(R + c, _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(q[0], 16), low),
                                         _mm_and_si128(_mm_srli_epi32(q[1], 16), low)));
            addTo(Q + c, _mm_packs_epi32(_mm_srli_epi32(q[0], 24), _mm_srli_epi32(q[1], 24)));
            addTo(A + c, _mm_packs_epi32(alpha[0], alpha[1]));
        }
        for (; c < w; ++c) {
            const QRgb p = row[c] | m_opaque;
            const uint16_t a = uint16_t(p >> 24);
            A[c] = uint16_t(A[c] + a);
            if (a == 255) {
                B[c] = uint16_t(B[c] + (p & 0xFF));
                G[c] = uint16_t(G[c] + ((p >> 8) & 0xFF));
                R[c] = uint16_t(R[c] + ((p >> 16) & 0xFF));
                Q[c] = uint16_t(Q[c] + 255);
            }
        }
    }

    // Cell x adds up the columns x + d i, i = 1..4; eight cells at a time.
    // round(sum / n), halves to even, is worked out in floats, exactly: the
    // sums and counts are small integers, so the quotient's rounding never
    // reaches the next integer, and q n and sum - q n are exact.
    const __m128i zero = _mm_setzero_si128();
    auto window = [&](const uint16_t *sums, int x) {
        const uint16_t *s = sums + x + d;
        return _mm_add_epi16(_mm_add_epi16(load(s), load(s + d)), _mm_add_epi16(load(s + 2 * d), load(s + 3 * d)));
    };
    auto toFloat = [&zero](__m128i v16, bool high) {
        return _mm_cvtepi32_ps(high ? _mm_unpackhi_epi16(v16, zero) : _mm_unpacklo_epi16(v16, zero));
    };
    const __m128i one = _mm_set1_epi32(1);
    const __m128 two = _mm_set1_ps(2.0f);
    // Truncates, then compares twice the remainder with n: 5 / 2 gives 2 with a tie and stays at
    // the even 2, while 7 / 2 gives 3 with a tie and goes up to 4. It must agree with the integer
    // mean() that single cells use.
    auto mean = [&](__m128 sum, __m128 n) {
        const __m128i q = _mm_cvttps_epi32(_mm_div_ps(sum, n));
        const __m128 twiceRest = _mm_mul_ps(two, _mm_sub_ps(sum, _mm_mul_ps(_mm_cvtepi32_ps(q), n)));
        const __m128i odd = _mm_and_si128(q, one);
        const __m128i up = _mm_or_si128(_mm_castps_si128(_mm_cmpgt_ps(twiceRest, n)),
                                        _mm_and_si128(_mm_castps_si128(_mm_cmpeq_ps(twiceRest, n)),
                                                      _mm_cmpeq_epi32(odd, one)));
        return _mm_sub_epi32(q, up); // up is -1 where the mean rounds up
    };
    const __m128i skipped = _mm_set1_epi16(short(kSkippedCell));
    const __m128i alphaFloor = _mm_set1_epi16(12);
    const __m128i opaqueTop = _mm_set1_epi16(short(0xFF00));
    alignas(16) uint16_t lightnessTail[8];
    alignas(16) Color32 colourTail[8];
    for (int x = 0; x < w; x += 8) {
        const __m128i b = window(B, x), g = window(G, x), r = window(R, x);
        // Multiplying by 0x8081 and shifting right by 16 + 7 bits divides by 255 without a
        // division: 6120 becomes 24.
        const __m128i n = _mm_srli_epi16(_mm_mulhi_epu16(window(Q, x), _mm_set1_epi16(short(0x8081))), 7); // Q = 255 n
        const __m128i skip = _mm_or_si128(_mm_cmpeq_epi16(n, zero), _mm_cmplt_epi16(window(A, x), _mm_add_epi16(alphaFloor, _mm_set1_epi16(1))));
        // An opaque point alone adds 255 to A, so a skipped cell has n = 0; the OR turns that into
        // 1 and leaves real counts as they are.
        const __m128i nonZero = _mm_or_si128(n, _mm_and_si128(skip, _mm_set1_epi16(1))); // no division by 0
        __m128i means[3];
        const __m128i *sums[3] = {&b, &g, &r};
        for (int ch = 0; ch < 3; ++ch) {
            const __m128i lo = mean(toFloat(*sums[ch], false), toFloat(nonZero, false));
            const __m128i hi = mean(toFloat(*sums[ch], true), toFloat(nonZero, true));
            means[ch] = _mm_packs_epi32(lo, hi);
        }
        const __m128i most = _mm_max_epi16(_mm_max_epi16(means[0], means[1]), means[2]);
        const __m128i least = _mm_min_epi16(_mm_min_epi16(means[0], means[1]), means[2]);
        const __m128i l = _mm_srli_epi16(_mm_add_epi16(most, least), 1);
        const __m128i light = _mm_or_si128(_mm_and_si128(skip, skipped), _mm_andnot_si128(skip, l));
        // Pairs blue with green and red with 0xFF, so that interleaving the 16-bit halves gives
        // 0xFFRRGGBB pixels. A skipped cell comes out opaque black here, not in the background
        // colour as from finish(), so its lightness must be checked before its colour is used.
        const __m128i bg = _mm_or_si128(means[0], _mm_slli_epi16(means[1], 8));
        const __m128i ar = _mm_or_si128(means[2], opaqueTop);
        const __m128i c0 = _mm_unpacklo_epi16(bg, ar), c1 = _mm_unpackhi_epi16(bg, ar);
        if (x + 8 <= w) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(lightness + x), light);
            if (colour) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(colour + x), c0);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(colour + x + 4), c1);
            }
        } else {
            // The last block goes through local buffers, so the caller's arrays need only `width`
            // entries.
            _mm_store_si128(reinterpret_cast<__m128i *>(lightnessTail), light);
            _mm_store_si128(reinterpret_cast<__m128i *>(colourTail), c0);
            _mm_store_si128(reinterpret_cast<__m128i *>(colourTail + 4), c1);
            for (int j = 0; x + j < w; ++j) {
                lightness[x + j] = lightnessTail[j];
                if (colour)
                    colour[x + j] = colourTail[j];
            }
        }
    }
}

// ---------------------------------------------------------------------------

void finishBlend(QImage &result, const QImage *mask, const QImage &sample, bool mix, int threads)
{
    if (!mask && !mix)
        return;
    const auto &md = MulDiv255();
    // Only the area common to result and sample is processed; a mask is indexed over the same area
    // and has to cover it.
    const int w = std::min(result.width(), sample.width());
    const int h = std::min(result.height(), sample.height());
    const QRgb opaque = sample.format() == QImage::Format_RGB32 ? 0xFF000000u : 0u;
    forRowBands(h, threads, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            auto *r = reinterpret_cast<QRgb *>(result.scanLine(y));
            const auto *s = reinterpret_cast<const QRgb *>(sample.constScanLine(y));
            const auto *m = mask ? reinterpret_cast<const QRgb *>(mask->constScanLine(y))
                                 : nullptr;
            for (int x = 0; x < w; ++x) {
                QRgb f = r[x];
                if (m) {
                    // The weights add up to 256, so a black mask pixel, where nothing was drawn,
                    // gives alpha 255, and a white one gives 0. Pure red inverts to (0, 255, 255),
                    // which gives (174 + 21) x 255 >> 8 = 194.
                    const QRgb inv = ~m[x];
                    const int a = (61 * int(qRed(inv)) + 174 * int(qGreen(inv))
                                   + 21 * int(qBlue(inv))) >> 8;
                    f = (f & 0x00FFFFFFu) | (QRgb(a) << 24);
                }
                if (mix && f != 0xFFFFFFFFu) {
                    const QRgb b = s[x] | opaque;
                    // The weight of the drawn pixel is its own alpha scaled by the sample's. With
                    // an opaque sample and alpha 194, the result counts 194 parts and the sample
                    // 61. Weight 0 takes over the sample pixel with its own alpha; weight 255
                    // leaves the drawn pixel alone.
                    const int a = md[qAlpha(b)][qAlpha(f)];
                    if (a == 0) {
                        f = b;
                    } else if (a != 255) {
                        const auto &fa = md[size_t(a)];
                        const auto &ba = md[size_t(255 - a)];
                        f = qRgba(std::min(255, fa[qRed(f)] + ba[qRed(b)]),
                                  std::min(255, fa[qGreen(f)] + ba[qGreen(b)]),
                                  std::min(255, fa[qBlue(f)] + ba[qBlue(b)]), 255);
                    }
                }
                r[x] = f;
            }
        }
    });
}
} // namespace gm::mosaic
