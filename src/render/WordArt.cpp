/*
 * Scatters words over the dark parts of a picture. renderWordArt walks a grid over a grey map and,
 * at dark points chosen by chance, places a line of text whose size follows the darkness and whose
 * width is matched to the dark run found there. The same map records occupied space: a placed word
 * whitens its rectangle, so later points there count as light. The map comes from wordArtGreyMap
 * by way of wordArtSizedGreyMap, or from the caller. Words are only queued during the walk and are
 * drawn together at the end.
 */
#include "render/WordArt.h"

#include "core/Numeric.h"
#include "core/PictureMemory.h"
#include "lang/LanguageTable.h"
#include "prep/PrepImage.h"
#include "render/AsciiArtHtml.h"
#include "render/toolkit/FontList.h"
#include "render/toolkit/Resample.h"
#include "render/toolkit/ResultSize.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace gm {

QString wordArtTooFewLinesMessage(int lastLineIndex)
{
    return lang().interactive(19) + QStringLiteral(" (%1) %2").arg(lastLineIndex).arg(lang().interactive(20));
}

QImage wordArtGreyMap(const QImage &picture, int contrast, int threshold)
{
    if (picture.isNull())
        return QImage();
    const QImage src = convertImage(picture, QImage::Format_ARGB32);
    QImage grey = allocateImage(src.size(), QImage::Format_ARGB32);
    if (grey.isNull())
        return grey;

    // Contrast stretches the grey values about the middle: the factor runs
    // from 0 (all middle grey) at -100 % through 1 at 0 % to 4 at +100 %.
    const double factor = std::pow((100.0 + std::clamp(contrast, -100, 100)) / 100.0, 2.0);
    // The threshold is tested on the tone after the contrast change. A threshold of 55 gives limit
    // 200, so tones 200 to 255 become white.
    const int limit = 255 - threshold;
    std::array<uint8_t, 256> tone{};
    for (int v = 0; v < 256; ++v) {
        // At contrast 100 the factor is 4: grey 100 becomes (100 - 128) * 4 + 128 = 16, and grey
        // 160 reaches 256 and is clamped to 255.
        const int c = contrast == 0 ? v : std::clamp(roundHalfEven((v - 128) * factor + 128.0), 0, 255);
        tone[size_t(v)] = static_cast<uint8_t>(c >= limit ? 255 : c);
    }
    // Fetched once before the bands run, because QImage's non-const accessors can detach. Each
    // band writes just its own rows through this pointer.
    uchar *const bits = grey.bits();
    const qsizetype stride = grey.bytesPerLine();
    const int width = src.width();
    forRowBandsOnBudget(src.height(), 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const auto *in = reinterpret_cast<const QRgb *>(src.constScanLine(y));
            auto *out = reinterpret_cast<QRgb *>(bits + y * stride);
            for (int x = 0; x < width; ++x) {
                const QRgb p = in[x];
                // The weights add up to 1000 and the 500 rounds to nearest, so white gives exactly
                // 255 and the index stays inside the table. Alpha plays no part.
                const int v = (qRed(p) * 299 + qGreen(p) * 587 + qBlue(p) * 114 + 500) / 1000;
                const int g = tone[size_t(v)];
                out[x] = qRgb(g, g, g);
            }
        }
    });
    return grey;
}

QImage wordArtSizedGreyMap(const QImage &source, const ProjectParameters &params, QSize resultSize,
                           QString *errorMessage)
{
    QImage grey = wordArtGreyMap(source, params.value(P::ContrastBar2), params.value(P::ThresholdBar));
    // The grey map is opaque: at its own size the resampler gives back its
    // very pixels, so it is used as it is.
    if (grey.size() != resultSize)
        grey = ResampleBitmap(grey, resultSize.width(), resultSize.height(), errorMessage);
    // renderWordArt reads and overwrites these pixels directly as QRgb, so the format must be
    // fixed here.
    if (!grey.isNull() && grey.format() != QImage::Format_ARGB32)
        grey = convertImage(grey, QImage::Format_ARGB32);
    return grey;
}

std::optional<ArtResult> renderWordArt(const QImage &source, const QStringList &sourceText,
                                       const ProjectParameters &params, Random &random,
                                       const ProgressFn &progress, QString *errorMessage,
                                       const WordArtInk &ink, QSize pictureSize, const QImage *sizedGrey)
{
    auto fail = [&](const QString &why) -> std::optional<ArtResult> {
        if (errorMessage)
            *errorMessage = why;
        return std::nullopt;
    };
    const int lastLine = static_cast<int>(sourceText.size()) - 1;
    // With a minimum index of 64, a text of 64 lines is refused and 65 lines is the shortest
    // accepted.
    if (lastLine < kWordArtMinLastLine)
        return fail(wordArtTooFewLinesMessage(lastLine));
    if (source.isNull())
        return fail(langMessage(285));

    const int tenths = params.value(P::SizeBar3);
    const QSize size = scaledResultSize(pictureSize.isEmpty() ? source.size() : pictureSize, tenths);
    ArtResult result;
    if (size.isEmpty()) {
        result.grid = QSize(0, 0); // no pixels: no rows, no words
        return result;
    }
    if (!resultSizeAllowed(langMessage(296), size, tenths, errorMessage))
        return std::nullopt;
    // The words are drawn at the end, onto the background strip by strip
    // on the threads.
    result.image = allocateImage(size, QImage::Format_ARGB32_Premultiplied, errorMessage);
    if (result.image.isNull())
        return std::nullopt;
    GlyphBatch words;
    const int width = size.width(), height = size.height();

    const int fontSize = params.value(P::FontSizeBar3);
    FontKey font{params.font.name, fontSize, params.font.bold, params.font.italic, params.font.underline};
    GlyphCache &cache = GlyphCache::instance();
    {
        const GlyphFace *face = cache.face(font);
        result.grid = QSize(roundHalfEven(static_cast<double>(width) / std::max(1, face->textWidth(u"M"))),
                            roundHalfEven(static_cast<double>(height) / std::max(1, face->lineHeight())));
    }

    // Half the setting is the percentage of dark points that get a word: 80 gives 40 in 100.
    const int density = roundHalfEven(params.value(P::DensityBar) / 2.0);
    // The grid distance in pixels for both directions; a setting of 20 gives 5. The minimum of 1
    // keeps both loops advancing.
    const int step = std::max(1, roundHalfEven(params.value(P::LineDistBar2) / 4.0));
    const int limit = 255 - params.value(P::ThresholdBar);
    const int fontChange = params.value(P::FontChangeBar2);

    // The words claim their rectangles in it: a copy of the caller's.
    QImage grey = sizedGrey && sizedGrey->size() == size ? sizedGrey->copy()
                                                         : wordArtSizedGreyMap(source, params, size, errorMessage);
    if (grey.isNull())
        return std::nullopt;
    FontKey probeFont = font;
    probeFont.size = ink.probeFontSize;
    // The cache keeps its faces, so this reference stays valid while the loop asks for others.
    const GlyphFace &probe = *cache.face(probeFont);
    const WordOrder order = SortWordsByLength(sourceText);
    const WinColor inkColour = toWinColor(ink.colour);

    const long long total = height - 2LL * step;
    for (int y = step; y < height - 2 * step; y += step) {
        int x = 0;
        // x advances before it is used, so the first column tested is step and the last lies below
        // width - step.
        while (x < width - 2 * step) {
            x += step;
            const int h = qBlue(reinterpret_cast<const QRgb *>(grey.constScanLine(y))[x]);
            // A random number is drawn only for dark points. Swapping the two tests would change
            // the random sequence and so the whole layout.
            if (h >= limit || random.below(100) >= density)
                continue;
            // A black point gives 2.5 times the base size; each grey step
            // takes 2.3 / 255 off the factor.
            const int wordSize = std::max(1, roundHalfEven((6375.0 - 23.0 * h) * fontSize / 2550.0));
            // A setting of 3 changes the face for about 3 words in 10. The new face stays in use
            // until the next change.
            if (fontChange > 0 && random.below(10) < fontChange)
                font.face = fontListEntry(random.below(18) + 1);
            // With base size 12, a black point gives size 30 and grey 100 gives 19.
            font.size = wordSize;
            const GlyphFace &face = *cache.face(font);
            const int lh = face.lineHeight();
            // Shifts the corner by up to half a line height either way: x = 100 with lh = 20 lands
            // in 91 to 110. The max keeps the corner from going negative near the left edge, the
            // min keeps it inside the picture.
            const int x1 = std::min(std::max(x, lh) + lh / 2 - random.below(lh), width - 1);
            const int y1 = std::min(std::max(y, lh) + lh / 2 - random.below(lh), height - 1);
            // Measured from the shifted corner, not the grid point, with the fixed-size probe
            // face. The run sets both the word's target width and the width claimed below.
            const int run = DarkRunLength(grey, probe, x1, y1, limit);
            const QString word = PickWordNearWidth(sourceText, order, face, run, random);
            words.addText(face, x1, y1, word, ink.colour);

            // The word's rectangle is no longer dark: no later word may use it.
            for (int gy = std::max(0, y1); gy < std::min(height, y1 + lh); ++gy) {
                auto *row = reinterpret_cast<QRgb *>(grey.scanLine(gy));
                // White reads as 255, which the limit test above skips.
                std::fill(row + std::max(0, x1), row + std::min(width, x1 + run), 0xFFFFFFFFu);
            }
            result.placed.append(x1, y1, 0, inkColour, wordSize, font.face, word);
        }
        // Asked once per grid row. Cancelling still draws the words placed so far and returns them
        // with the flag set.
        if (!keepGoing(progress, y + step, total)) {
            result.cancelled = true;
            break;
        }
    }
    // This also paints the background, even when no word was placed.
    words.drawOnBackground(result.image, params.rgb(P::BackShape));
    return result;
}

} // namespace gm
