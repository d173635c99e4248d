#include "render/TextMosaic.h"

#include "core/Numeric.h"
#include "lang/LanguageTable.h"
#include "prep/DensityMask.h"
#include "render/CircularMosaic.h"
#include "render/toolkit/Colour.h"
#include "render/toolkit/GlyphMetrics.h"
#include "render/toolkit/ImagePool.h"
#include "render/TextMosaicCommon.h"

#include <QDir>
#include <QFontMetrics>

#include <algorithm>
#include <array>

namespace gm {

using mosaic::CharText;
using mosaic::FaceTable;

namespace {

// With "Keep words": when the word that starts at pos (1-based; 0 or less is
// the gap before the line, which starts the line's first word) would reach
// the right edge, the pen moves to the start of the next row band.
void keepWordOnLine(const GlyphFace &face, int width, int height, const std::u32string &line,
                    int pos, int fontSize, int lineDistance, int &x, int &y)
{
    const size_t len = line.size();
    size_t i = pos > 0 ? size_t(pos - 1) : 0;
    if (i >= len || (pos > 0 && line[i] == U' '))
        return;
    int wordWidth = 0;
    for (; i < len; ++i) {
        wordWidth += face.advance(line[i]);
        if (line[i] == U' ')
            break;
    }
    if (x + wordWidth >= width && y < height) {
        y += lineDistance;
        x = fontSize;
    }
}

} // namespace

QSize mosaicResultSize(QSize pictureSize, int sizeBar)
{
    const double f = sizeBar / 10.0;
    return QSize(roundHalfEven(f * pictureSize.width()), roundHalfEven(f * pictureSize.height()));
}

QStringList chooseMosaicText(bool useQuickText, const QStringList &quickLines,
                             const QStringList &fileLines, bool *quickTextCleared)
{
    auto nonEmpty = [](const QStringList &lines) {
        QStringList kept;
        for (const QString &l : lines) {
            if (!l.isEmpty())
                kept.append(l);
        }
        return kept;
    };
    if (quickTextCleared)
        *quickTextCleared = false;
    if (useQuickText) {
        QStringList quick = nonEmpty(quickLines);
        if (!quick.isEmpty())
            return quick;
        if (quickTextCleared)
            *quickTextCleared = true;
    }
    return nonEmpty(fileLines);
}

int mosaicColumns(int characters, int rows)
{
    if (rows <= 0)
        return 0;
    return roundHalfEven(static_cast<double>(characters) / rows);
}

QString mosaicStageText(MosaicStage stage)
{
    switch (stage) {
    case MosaicStage::Rows:
        return lang().interactive(15) + QStringLiteral("...");
    case MosaicStage::Spiral:
        return lang().interactive(13) + QStringLiteral("...");
    case MosaicStage::Blending:
        break;
    }
    return lang().interactive(10) + QStringLiteral("...");
}

QString mosaicPreparingText() { return lang().interactive(28) + QStringLiteral("..."); }

MosaicResult renderMosaic(const MosaicInput &input, Random &random, const ProgressFn &progress)
{
    if (input.params.flag(P::CBCirc))
        return renderCircularMosaic(input, random, progress);
    return renderTextMosaic(input, random, progress);
}

MosaicResult renderTextMosaic(const MosaicInput &input, Random &random,
                              const ProgressFn &progress)
{
    MosaicResult out;
    const ProjectParameters &p = input.params;
    const int FS = p.value(P::FontSizeBar);
    const int LD = std::max(1, p.value(P::LineDistBar));

    // Cells are sampled on the rows y + dy k (k = 1..6) of row bands that
    // start at multiples of LD ("Keep words" moves by whole bands too). The
    // blend pass reads the whole sample.
    mosaic::RowFunction sampledRows;
    if (p.engine() != EngineType::Blend) {
        sampledRows = [LD](int height) {
            std::vector<uint8_t> rows(size_t(height), 0);
            const int dy = std::max(roundHalfEven(LD / 6.0), 1);
            for (int y = 0; y < height; y += LD)
                for (int k = 1; k <= 6; ++k)
                    if (y + dy * k < height)
                        rows[size_t(y + dy * k)] = 1;
            return rows;
        };
    }
    // The "Dynamic" engine reads the characters drawn so far, so it draws at
    // once; the others lay everything out first and draw in bands afterwards,
    // and their sample is made while the layout runs.
    const MatchEngine engine = matchEngineFromIndex(p.value(P::MatchBox));
    const bool drawAtOnce = engine == MatchEngine::Dynamic;
    // A movie frame becomes its own result when nothing reads the result
    // before it is drawn: the frame is read while the text is laid out, then
    // filled and drawn on.
    const bool ontoFrame = input.drawOnto && input.presizedSample == input.drawOnto
                           && (input.drawOnto->format() == QImage::Format_RGB32
                               || input.drawOnto->format() == QImage::Format_ARGB32);
    QImage *const onto = ontoFrame && !drawAtOnce && p.engine() != EngineType::Blend ? input.drawOnto : nullptr;
    mosaic::Run run;
    if (!mosaic::prepareRun(input, run, &out.error, sampledRows, !drawAtOnce, !onto))
        return out;

    const int C = p.value(P::ChaoticBar);
    const int D = p.value(P::DynamicBar);
    const int FC = p.value(P::FontChangeBar);
    const EngineType type = p.engine();
    const bool emboss = type == EngineType::Emboss;
    const bool blend = type == EngineType::Blend;
    const bool dynamicWords = p.flag(P::CBDynWord);
    const bool randomChars = p.flag(P::CBRandChar);
    const bool keepWords = p.flag(P::CBWord);
    const int W = run.width;
    const int H = run.height;

    if (input.stage)
        input.stage(MosaicStage::Rows);
    int K = roundHalfEven(p.value(P::MosKernBar) * FS / 100.0);
    if (engine == MatchEngine::DensityMask)
        K = idiv(K, 5);

    FaceTable faces(p.font, input.highQuality);
    out.faceUsed = faces.measure(0, FS).familyUsed();

    InkRowTable inkRows;
    if (engine == MatchEngine::Dynamic)
        inkRows = faces.inkRows(FS);
    MaskSampler maskSampler;
    if (engine == MatchEngine::DensityMask)
        maskSampler = MaskSampler(input.densityMask ? *input.densityMask : QImage(),
                                  QSize(W, H), p.value(P::MaskRangeBar));

    QImage blendMask;
    if (blend) {
        blendMask = pooledImage(W, H, QImage::Format_RGB32);
        if (blendMask.isNull()) {
            out.error = langMessage(290)
                            .arg(W)
                            .arg(H);
            return out;
        }
        blendMask.fill(0xFF000000u);
    }
    GlyphBatch drawBatch;
    GlyphBatch maskBatch;
    const long long cellsEstimate =
        std::min<long long>(kMaxPlacedCharacters,
                            static_cast<long long>(W / std::max(1, FS / 2 + 1) + 1)
                                * (H / LD + 1));
    out.placed.reserve(int(cellsEstimate));
    if (!drawAtOnce)
        drawBatch.reserve(size_t(cellsEstimate));
    if (blend)
        maskBatch.reserve(size_t(cellsEstimate));

    const mosaic::CellSampler sampleCell(run.sample, FS, LD, run.background);
    int sampleRowsReady = 0;
    const int lineCount = int(run.lines.size());
    int lineIndex = 0;
    const std::u32string *line = &run.lines[0];
    int pos = 0;
    int rows = 0;
    int count = 0;
    int faceEntry = 0; // the result's current face and size
    int faceSize = FS;
    const float dynamicFactor = D / 20.0f + 1.0f;
    const float embossFactor = (5 - D) / 10.0f + 1.0f;
    // The factor and the Luminance engine's size of each lightness, worked
    // out once (the same arithmetic as cell by cell).
    std::array<float, 256> factorOf{};
    std::array<int, 256> luminanceSize{};
    for (int l = 0; l < 256; ++l) {
        factorOf[size_t(l)] = (2.0f - l / 170.0f) * dynamicFactor;
        luminanceSize[size_t(l)] = roundHalfEven(FS * factorOf[size_t(l)]);
    }
    const long long progressTotal = std::max(0, H - LD);
    QString rowText;

    int y = 0;
    while (y < H - LD) {
        int x = FS / 3;
        char32_t prev = 0;
        bool havePrev = false;
        rowText.clear();
        ++rows;
        while (x < W + K - FS) {
            ++pos;
            if (havePrev) {
                // A strongly negative kerning must not stop the pen.
                x += std::max(1, faces.measure(faceEntry, faceSize).advance(prev) + K);
            } else {
                x += K;
            }
            if (pos > int(line->size())) {
                lineIndex = (lineIndex + 1) % lineCount;
                line = &run.lines[size_t(lineIndex)];
                pos = 0;
            }
            char32_t ch = randomChars ? char32_t(33 + random.below(93))
                                      : (pos > 0 ? (*line)[size_t(pos - 1)] : U' ');
            if (pos <= 0)
                ch = U' ';
            prev = ch;
            havePrev = true;

            if (keepWords)
                keepWordOnLine(faces.measure(faceEntry, faceSize), W, H, *line, pos, FS, LD, x,
                               y);

            if (sampleCell.rowsNeeded(y) > sampleRowsReady)
                sampleRowsReady = run.waitRows(sampleCell.rowsNeeded(y));
            const CellSample cell = sampleCell(x, y);
            if (cell.skip) {
                --pos;
                continue;
            }
            const float m = factorOf[size_t(cell.lightness)];

            faceSize = FS;
            if (FC > 0) {
                if (auto face = ChangeFontRandomly(random, FC, dynamicWords, ch))
                    faceEntry = faces.indexOf(*face);
            }

            int size = FS;
            int dx = x;
            int dy = y;
            switch (engine) {
            case MatchEngine::Luminance:
                size = luminanceSize[size_t(cell.lightness)];
                dy = y + LD - size;
                break;
            case MatchEngine::Dynamic: {
                const int base = DynamicCharSize(x, y, ch, run.result,
                                                 faces.measure(faceEntry, FS), inkRows, FS, LD);
                size = roundHalfEven(base * dynamicFactor);
                dy = y + LD - size;
                break;
            }
            case MatchEngine::Fixed:
                size = FS;
                dy = y;
                break;
            case MatchEngine::DensityMask:
                size = maskSampler.fontSize(x, y, FS);
                dy = y + LD - size;
                break;
            }

            if (C > 0) {
                const int r1 = random.below(C / 2);
                dx = x + roundHalfEven(C - r1 * size / 20.0);
                const int r2 = random.below(C / 2);
                dy = dy + roundHalfEven(C - r2 * size / 10.0);
            }
            if (dy < 0)
                continue; // consumed, but neither drawn nor counted

            Color32 colour = cell.colour;
            if (emboss) {
                size = roundHalfEven(size * m * embossFactor);
                dy = y + LD - size;
                colour = 0xFF000000u;
            }
            faceSize = size;
            if (size >= 1) {
                const GlyphFace &face = faces.draw(faceEntry, size);
                const GlyphMask &glyph = face.glyph(ch);
                if (drawAtOnce) {
                    drawGlyph(run.result, glyph, dx, dy + face.ascent(), colour);
                    drawUnderlineOf(run.result, face, dx, dy + face.ascent(), glyph.advance, colour);
                } else {
                    drawBatch.add(&glyph, dx, dy + face.ascent(), colour);
                    drawBatch.addUnderline(face, dx, dy + face.ascent(), glyph.advance, colour);
                }
                if (blend) {
                    const GlyphFace &plainFace = faces.plain(faceEntry, size);
                    const GlyphMask &plainGlyph = plainFace.glyph(ch);
                    maskBatch.add(&plainGlyph, dx, dy + plainFace.ascent(), colour);
                    maskBatch.addUnderline(plainFace, dx, dy + plainFace.ascent(), plainGlyph.advance,
                                           colour);
                }
            }
            const CharText text(ch);
            RecordPlacedChar(out.placed, dx, dy, 0, Color32ToWinColor(colour), size,
                             faces.name(faceEntry), text.view());
            rowText.append(text.view());
            ++count;
        }
        y += LD;
        out.textRows.append(rowText);
        if (!keepGoing(progress, y, progressTotal)) {
            out.cancelled = true;
            break;
        }
    }

    if (input.stage)
        input.stage(MosaicStage::Blending);
    run.finishPreparation();
    if (!out.cancelled) {
        out.stats.characters = count;
        out.stats.rows = rows;
        out.stats.columns = mosaicColumns(count, rows);
    }
    if (onto) {
        if (!out.cancelled) {
            run.sample = QImage(); // may share the frame: let go of it before it is written
            drawBatch.drawOnBackground(*onto, run.background, input.threads, input.rowsDone);
            out.drawnOnto = true;
        }
        return out;
    }
    drawBatch.draw(run.result, input.threads);
    if (blend) {
        maskBatch.draw(blendMask, input.threads);
        // A cancelled run keeps its alpha as drawn: only a finished run turns
        // the mask into the result's alpha.
        mosaic::finishBlend(run.result, out.cancelled ? nullptr : &blendMask, run.sample,
                            input.blendPass, input.threads);
    }
    out.image = std::move(run.result);
    return out;
}

QStringList mosaicTextLines(const MosaicResult &result)
{
    QStringList lines;
    lines.reserve(result.textRows.size() + 3);
    lines << QStringLiteral("Number of characters: %1").arg(result.stats.characters)
          << QStringLiteral("Number of columns: %1").arg(result.stats.columns)
          << QStringLiteral("Number of rows: %1").arg(result.stats.rows);
    lines += result.textRows;
    return lines;
}

QString mosaicEstimate(const ProjectParameters &params, QSize pictureSize)
{
    FontKey fontKey;
    fontKey.face = params.font.name;
    fontKey.size = params.value(P::FontSizeBar);
    fontKey.bold = params.font.bold;
    fontKey.italic = params.font.italic;
    const int mWidth = GlyphCache::instance().face(fontKey)->advance(U'M');
    const double f = params.value(P::SizeBar) / 10.0;
    // The kerning bar counts as pixels here; a cell of no width counts as one.
    const int cell = std::max(1, mWidth + params.value(P::MosKernBar));
    const int ld = std::max(1, params.value(P::LineDistBar));
    const int columns = roundHalfEven(f * pictureSize.width() / cell - 1);
    const int rows = roundHalfEven(f * pictureSize.height() / ld - 1);
    return QStringLiteral("%1 x %2").arg(columns).arg(rows);
}

} // namespace gm
