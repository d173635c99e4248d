#include "render/AsciiArt.h"

#include "core/Numeric.h"
#include "core/PictureMemory.h"
#include "core/SourcePicture.h"
#include "lang/LanguageTable.h"
#include "prep/ColourCorrection.h"
#include "prep/PrepImage.h"
#include "render/AsciiArtHtml.h"
#include "render/BlockTiles.h"
#include "render/toolkit/FontList.h"
#include "render/toolkit/Resample.h"
#include "render/toolkit/ResultSize.h"

#include <algorithm>
#include <array>

namespace gm {

namespace {

// Halfway between the strongest and the weakest channel, rounded down. It is not a weighted
// brightness: pure red, pure green and pure blue all give 127.
inline int pixelLightness(QRgb p)
{
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    return (std::max({r, g, b}) + std::min({r, g, b})) / 2;
}

// The grid of one picture pixel per cell, as opaque 32-bit ARGB. The
// picture's colours were laid on white when it was loaded (its alpha byte
// only tells the opacity they had): a cell that is not fully opaque keeps its
// colour as it is, so black at half opacity reads as the mid grey it shows.
QImage reduceToGrid(const QImage &source, int columns, int rows, QString *errorMessage, int threads)
{
    // The colours are resampled as they are, each pixel weighing the same
    // whatever its opacity: the picture's rows read as opaque, without a copy.
    const bool withAlpha = source.format() == QImage::Format_ARGB32;
    const QImage opaque = withAlpha ? QImage(source.constBits(), source.width(), source.height(),
                                             source.bytesPerLine(), QImage::Format_RGB32)
                                    : source;
    QImage grid = ResampleBitmap(opaque, columns, rows, errorMessage, threads);
    if (grid.isNull())
        return grid;
    if (grid.format() != QImage::Format_ARGB32)
        grid = convertImage(grid, QImage::Format_ARGB32);
    for (int y = 0; y < grid.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(grid.scanLine(y));
        for (int x = 0; x < grid.width(); ++x)
            row[x] |= 0xFF000000u;
    }
    return grid;
}

// Rounds twice, first to whole rows and then to the percentage of them: a canvas 400 high with
// cells of 16 has 25 rows, and 77 percent of that is 19.25, so 19. A canvas at most half a cell
// high gives 0 rows, which the callers treat as nothing to draw.
int cellRows(int canvasHeight, int cellHeight, bool compensate, int percent)
{
    int rows = roundHalfEven(static_cast<double>(canvasHeight) / cellHeight);
    if (compensate)
        rows = roundHalfEven(rows * percent / 100.0);
    return rows;
}

} // namespace

// CBCompensate plays no part here: 400 pixels with cells of 16 count as 25 rows, also when
// cellRows() brings the written lines down to 19.
QSize AsciiCanvas::grid() const
{
    return QSize(roundHalfEven(static_cast<double>(area().width()) / cellWidth),
                 roundHalfEven(static_cast<double>(area().height()) / cellHeight));
}

std::optional<AsciiCanvas> prepareAsciiCanvas(QSize sourceSize, const ProjectParameters &params,
                                              QString *errorMessage, bool allocate, bool fill)
{
    const int tenths = params.value(P::SizeBar2);
    const QSize size = scaledResultSize(sourceSize, tenths);
    AsciiCanvas canvas;
    if (!size.isEmpty()) {
        // A canvas that is not made holds no pixels: only the grid counts.
        if (allocate && !resultSizeAllowed(langMessage(284), size, tenths, errorMessage))
            return std::nullopt;
        canvas.size = size;
    }
    if (!size.isEmpty() && allocate) {
        canvas.image = allocateImage(size, QImage::Format_ARGB32_Premultiplied, errorMessage);
        if (canvas.image.isNull())
            return std::nullopt;
        if (fill)
            canvas.image.fill(params.rgb(P::BackShape));
        canvas.filled = fill;
    }

    canvas.font.face = params.flag(P::CBTypeWriter) ? fontListEntry(kTypewriterFontEntry)
                                                     : params.font.name;
    canvas.font.size = params.value(P::FontSizeBar2);
    canvas.font.bold = params.font.bold;
    canvas.font.italic = params.font.italic;
    canvas.font.underline = params.font.underline;
    canvas.face = GlyphCache::instance().face(canvas.font);
    canvas.cellWidth = std::max(1, canvas.face->textWidth(u"M"));
    canvas.cellHeight = std::max(1, canvas.face->lineHeight());
    return canvas;
}

// Builds the full table of 256 targets for a single pick. For a whole picture, keep one
// RampPicker, as layAsciiText() does.
int pickRampIndex(int darkness, const GlyphDensityTable &table, int variance, int cover,
                  Random &random)
{
    return RampPicker(table).pick(darkness, variance, cover, random);
}

// Does the search for all 256 targets once, so that pick() is a plain lookup. If ranks 1, 2 and 3
// had the values 10, 8 and 30, targets 0 to 10 would get rank 1, rank 2 would get none because 10
// was already reached, and 11 to 30 would get rank 3. Values are capped at 255 to stay inside
// m_rank.
RampPicker::RampPicker(const GlyphDensityTable &table)
{
    // Target t takes the first rank whose value reaches it: the rank at
    // which the largest value so far first reaches t.
    int reached = -1; // every target up to this one has its rank
    for (int rank = 1; rank <= 93 && reached < 255; ++rank) {
        const int value = std::min(table.value(rank, 2), 255);
        for (int t = reached + 1; t <= value; ++t)
            m_rank[size_t(t)] = uint8_t(rank);
        reached = std::max(reached, value);
    }
    for (int t = reached + 1; t <= 255; ++t)
        m_rank[size_t(t)] = 94;
}

int RampPicker::pickWith(int darkness, int variance, int cover, int r) const
{
    // (d + V / 50 * (r - 50)) * C / 50, kept exact so that halves round to even.
    const long long numerator = (50LL * darkness + static_cast<long long>(variance) * (r - 50)) * cover;
    return m_rank[size_t(std::clamp(roundHalfEven(numerator / 2500.0), 0, 255))];
}

// Leaves the body, table, span and pre elements open for the art lines; htmlPageFoot() closes them
// in reverse order, so the two must change together. Inside pre, runs of spaces keep their width,
// which holds the columns in line.
QStringList htmlPageHead(QRgb htmlTextColour, QRgb backgroundColour, int tableWidth)
{
    QString body = QStringLiteral("<body style=\"font-family:Fixedsys;font-size:8pt;color:#");
    appendHex(body, htmlTextColour);
    body += QStringLiteral(";background-color:#");
    appendHex(body, backgroundColour);
    body += QStringLiteral("\">");
    return {
        QStringLiteral("<html>"),
        QStringLiteral("<head>"),
        QStringLiteral("<title>HTML Result</title>"),
        QStringLiteral("<meta name=\"generator\" content=\"Glyphmesh 7: ASCII-art result\" />"),
        QStringLiteral("<style type=\"text/css\">"),
        QStringLiteral("c1{color:#000;}"),
        QStringLiteral("</style>"),
        QStringLiteral("</head>"),
        body,
        QStringLiteral("<table width=\"%1\">").arg(tableWidth),
        QStringLiteral("<span class=\"c1\">"),
        QStringLiteral("<pre>"),
    };
}

QStringList htmlPageFoot()
{
    return {QStringLiteral("</pre>"), QStringLiteral("</span>"), QStringLiteral("</table>"),
            QStringLiteral("</body>"), QStringLiteral("</html>")};
}

void appendHtmlEscaped(QString &html, QChar c)
{
    switch (c.unicode()) {
    case u'&':
        html += QLatin1String("&amp;");
        break;
    case u'<':
        html += QLatin1String("&lt;");
        break;
    case u'>':
        html += QLatin1String("&gt;");
        break;
    // Quotes need no escape, because the character stands between tags and not inside an
    // attribute.
    default:
        html += c;
    }
}

namespace {

// The text variant's grid of cells for a canvas, with the cell colours after
// the colour correction; false when there is nothing to draw (no cells or no
// source) or when the source cannot be reduced (then *failed is set).
bool asciiTextGrid(const AsciiCanvas &canvas, const QImage &source, const ProjectParameters &params,
                   QImage *grid, QString *errorMessage, bool *failed)
{
    const int columns = roundHalfEven(static_cast<double>(canvas.area().width()) / canvas.cellWidth);
    const int rows = cellRows(canvas.area().height(), canvas.cellHeight, params.flag(P::CBCompensate), 77);
    *failed = false;
    if (columns <= 0 || rows <= 0 || source.isNull())
        return false;
    *grid = reduceToGrid(source, columns, rows, errorMessage, std::max(1, canvas.drawThreads));
    if (grid->isNull()) {
        *failed = true;
        return false;
    }
    applyColourCorrection(*grid, params);
    if (grid->format() != QImage::Format_ARGB32)
        *grid = convertImage(*grid, QImage::Format_ARGB32);
    return true;
}

// The rows of a grid art are made in chunks: the rows of a chunk in bands
// on the threads, then handed on in order, row by row, with the progress
// told after each row as one pass would tell it. A stop asked for is seen at
// the end of a chunk; the rows after the one it was asked at are dropped.
int chunkRowsFor(int rows, const ProgressFn &progress)
{
    return progress ? std::max(64, (rows + 7) / 8) : std::max(1, rows);
}

// Rows a band takes at least: enough cells that starting its thread pays.
int minBandRows(int columns)
{
    return std::max(1, 2048 / std::max(1, columns));
}

// One inked cell of the text variant, for its placed record.
struct InkedCell {
    int x;
    int y;
    QRgb colour;
    char16_t code;
};

// What one band of rows of the text variant makes. The ends are, for each
// row of the band, how much of the band's batch and cells it ends at.
struct TextBand {
    GlyphBatch batch;
    std::vector<size_t> batchEnd;
    std::vector<InkedCell> inked;
    std::vector<size_t> inkedEnd;
};

// The characters of the text variant for its grid, into batch; the lines,
// placed records and cells only where asked for. One Random(100) is drawn
// for each inked cell, row by row and left to right; the draws are made in
// that order before the bands that use them, so the characters are the same
// on any number of threads.
ArtStatus layAsciiText(const AsciiCanvas &canvas, const QImage &grid, const GlyphDensityTable &table,
                       const ProjectParameters &params, Random &random, const ProgressFn &progress,
                       QStringList *text, QStringList *html, PlacedCharacterList *placed,
                       std::vector<std::vector<TextCell>> *cells, GlyphBatch &batch)
{
    const int cw = canvas.cellWidth, ch = canvas.cellHeight;
    const int columns = grid.width(), rows = grid.height();
    const int cut = roundHalfEven(params.value(P::CutOffBar) * 255 / 100.0);
    const bool browserSafe = params.flag(P::CBHTML);
    const bool blackWhite = params.flag(P::CBBWHTML);
    const int variance = params.value(P::VarianceBar);
    const int cover = params.value(P::CoverBar);
    const GlyphFace &face = *canvas.face;
    const int ascent = face.ascent();
    std::array<const GlyphMask *, 128> glyphs{};
    for (int code = 33; code < 127; ++code)
        glyphs[size_t(code)] = &face.glyph(char32_t(code));
    const RampPicker ramp(table);
    const int threads = std::max(1, canvas.drawThreads);
    const int minRows = minBandRows(columns);
    const int chunkRows = chunkRowsFor(rows, progress);
    auto row = [&](int y) { return reinterpret_cast<const QRgb *>(grid.constScanLine(y)); };

    batch.reserve(static_cast<size_t>(columns) * rows);
    std::vector<size_t> firstDraw;     // per row of the chunk: its first draw; one more at the end
    std::vector<uint8_t> draws;        // the chunk's Random(100), in order
    std::vector<QString> lines, htmlLines;
    std::vector<TextBand> bands;       // by the first row of the band in the chunk
    const size_t cellBase = cells ? cells->size() : 0;
    for (int c0 = 0; c0 < rows; c0 += chunkRows) {
        const int n = std::min(rows, c0 + chunkRows) - c0;
        // The inked cells of each row, then their draws in order.
        firstDraw.assign(size_t(n) + 1, 0);
        forRowBands(n, minRows, threads, [&](int a, int b) {
            for (int i = a; i < b; ++i) {
                const QRgb *r = row(c0 + i);
                size_t inked = 0;
                for (int x = 0; x < columns; ++x)
                    inked += 255 - pixelLightness(r[x]) >= cut;
                firstDraw[size_t(i) + 1] = inked;
            }
        });
        for (int i = 0; i < n; ++i)
            firstDraw[size_t(i) + 1] += firstDraw[size_t(i)];
        const Random beforeChunk = random;
        draws.resize(firstDraw[size_t(n)]);
        for (uint8_t &d : draws)
            d = uint8_t(random.below(100));

        if (text)
            lines.assign(size_t(n), QString());
        if (html)
            htmlLines.assign(size_t(n), QString());
        if (cells)
            cells->resize(cellBase + size_t(c0 + n), std::vector<TextCell>(size_t(columns)));
        bands.clear();
        bands.resize(size_t(n));
        forRowBands(n, minRows, threads, [&](int a, int b) {
            TextBand &band = bands[size_t(a)];
            band.batch.reserve(static_cast<size_t>(columns) * size_t(b - a));
            for (int i = a; i < b; ++i) {
                const int y = c0 + i;
                QString *line = text ? &lines[size_t(i)] : nullptr;
                QString *htmlLine = html ? &htmlLines[size_t(i)] : nullptr;
                if (line)
                    line->reserve(columns);
                if (htmlLine)
                    htmlLine->reserve(blackWhite ? columns + 16 : columns * 28);
                std::vector<TextCell> *cellRow = cells ? &(*cells)[cellBase + size_t(y)] : nullptr;
                const QRgb *r = row(y);
                const uint8_t *draw = draws.data() + firstDraw[size_t(i)];
                for (int x = 0; x < columns; ++x) {
                    const QRgb p = r[x];
                    const int darkness = 255 - pixelLightness(p);
                    if (darkness < cut) {
                        if (line)
                            *line += QLatin1Char(' ');
                        if (htmlLine)
                            *htmlLine += QLatin1Char(' ');
                        continue;
                    }
                    int g = table.charIndex(ramp.pickWith(darkness, variance, cover, *draw++), 2);
                    if (browserSafe && (g == 28 || g == 30))
                        ++g; // "<" and ">" become "=" and "?"
                    const int code = std::clamp(32 + g, 33, 126);
                    const QChar c(static_cast<char16_t>(code));
                    const QRgb colour = p | 0xFF000000u;
                    band.batch.add(glyphs[size_t(code)], x * cw, y * ch + ascent, colour);
                    band.batch.addUnderline(face, x * cw, y * ch + ascent, glyphs[size_t(code)]->advance, colour);

                    if (line)
                        *line += c;
                    if (cellRow)
                        (*cellRow)[size_t(x)] = {char32_t(code), colour};
                    if (htmlLine && blackWhite) {
                        appendHtmlEscaped(*htmlLine, c);
                    } else if (htmlLine) {
                        *htmlLine += QLatin1String("<font color=");
                        appendHex(*htmlLine, colour);
                        *htmlLine += QLatin1Char('>');
                        appendHtmlEscaped(*htmlLine, c);
                        *htmlLine += QLatin1String("</font>");
                    }
                    if (placed)
                        band.inked.push_back({x * cw, y * ch, colour, char16_t(code)});
                }
                band.batchEnd.push_back(band.batch.size());
                band.inkedEnd.push_back(band.inked.size());
            }
        });

        // Handed on in order, as one pass over the rows gives them.
        const TextBand *band = nullptr;
        int bandStart = 0;
        for (int i = 0; i < n; ++i) {
            if (!bands[size_t(i)].batchEnd.empty()) {
                band = &bands[size_t(i)];
                bandStart = i;
            }
            const size_t k = size_t(i - bandStart);
            const size_t inkedFrom = k ? band->inkedEnd[k - 1] : 0;
            if (text)
                text->append(std::move(lines[size_t(i)]));
            if (html)
                html->append(std::move(htmlLines[size_t(i)]));
            for (size_t j = inkedFrom; j < band->inkedEnd[k]; ++j) {
                const InkedCell &cell = band->inked[j];
                const QChar c(cell.code);
                placed->append(cell.x, cell.y, 0, toWinColor(cell.colour), canvas.font.size, canvas.font.face,
                               QStringView(&c, 1));
            }
            if (k + 1 == band->batchEnd.size())
                batch.append(band->batch, band->batch.size());
            if (!keepGoing(progress, c0 + i + 1, rows)) {
                // Stopped after this row: what one pass would have left.
                if (k + 1 != band->batchEnd.size())
                    batch.append(band->batch, band->batchEnd[k]);
                random = beforeChunk;
                for (size_t d = 0; d < firstDraw[size_t(i) + 1]; ++d)
                    random.below(100);
                if (cells)
                    cells->resize(cellBase + size_t(c0 + i + 1));
                return ArtStatus::Cancelled;
            }
        }
    }
    return ArtStatus::Done;
}

} // namespace

ArtStatus renderAsciiText(AsciiCanvas &canvas, const QImage &source,
                          const GlyphDensityTable &table, const ProjectParameters &params,
                          Random &random, const ProgressFn &progress, QStringList &text,
                          QStringList &html, PlacedCharacterList *placed, QString *errorMessage,
                          std::vector<std::vector<TextCell>> *cells)
{
    QImage grid;
    bool failed = false;
    GlyphBatch batch;
    ArtStatus status = ArtStatus::Done;
    if (asciiTextGrid(canvas, source, params, &grid, errorMessage, &failed))
        status = layAsciiText(canvas, grid, table, params, random, progress, &text, &html, placed, cells, batch);
    else if (failed)
        status = ArtStatus::Failed;
    if (!canvas.image.isNull() && !canvas.filled)
        batch.drawOnBackground(canvas.image, params.rgb(P::BackShape), canvas.drawThreads);
    else if (!canvas.image.isNull())
        batch.draw(canvas.image, canvas.drawThreads);
    canvas.filled = true;
    return status;
}

ArtStatus renderAsciiTextOnto(QImage &picture, AsciiCanvas &canvas, const GlyphDensityTable &table,
                              const ProjectParameters &params, Random &random, const ProgressFn &progress,
                              QString *errorMessage, const std::function<void(int rows)> &rowsDone)
{
    QImage grid;
    bool failed = false;
    GlyphBatch batch;
    if (asciiTextGrid(canvas, picture, params, &grid, errorMessage, &failed)) {
        const ArtStatus status = layAsciiText(canvas, grid, table, params, random, progress, nullptr,
                                              nullptr, nullptr, nullptr, batch);
        // Nothing has touched the picture up to here, which is why a stopped run leaves it as it
        // was. Keep every change to it below this return.
        if (status != ArtStatus::Done)
            return status;
    } else if (failed) {
        return ArtStatus::Failed;
    }
    const QImage::Format f = picture.format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied)
        picture.convertTo(QImage::Format_ARGB32_Premultiplied); // the glyphs are drawn on 32-bit pictures
    // The grid already holds the cell colours, so the source can be painted over. When there were
    // no cells the batch is empty and the picture ends as plain background.
    batch.drawOnBackground(picture, params.rgb(P::BackShape), canvas.drawThreads, rowsDone);
    return ArtStatus::Done;
}

ArtStatus renderAsciiBlocks(AsciiCanvas &canvas, const QImage &source,
                            const ProjectParameters &params, const ProgressFn &progress,
                            QStringList &html, QString *errorMessage, QStringList *text,
                            std::vector<std::vector<TextCell>> *cells)
{
    const int columns = roundHalfEven(static_cast<double>(canvas.image.width()) / canvas.cellWidth);
    const int rows = cellRows(canvas.image.height(), canvas.cellHeight, params.flag(P::CBCompensate), 75);
    html.append(QStringLiteral("<div class=\"nfo\"><font size=\"4\">"));
    html.append(QStringLiteral("<pre>"));

    if (columns > 0 && rows > 0 && !source.isNull()) {
        const QRgb background = params.rgb(P::BackShape);
        // Each band fills its own rows with the background before its tiles.
        canvas.image = QImage();
        canvas.image = allocateImage(QSize(columns * kBlockTileWidth, rows * kBlockTileHeight),
                                     QImage::Format_ARGB32_Premultiplied, errorMessage);
        canvas.filled = true;
        if (canvas.image.isNull())
            return ArtStatus::Failed;
        const QImage grid = reduceToGrid(source, columns, rows * 2, errorMessage, std::max(1, canvas.drawThreads));
        if (grid.isNull()) {
            canvas.image.fill(background);
            return ArtStatus::Failed;
        }
        const BlockTarget target{reinterpret_cast<QRgb *>(canvas.image.bits()),
                                 canvas.image.bytesPerLine() / qsizetype(sizeof(QRgb)), canvas.image.width(),
                                 canvas.image.height()};
        auto fillRows = [&](int j0, int j1) {
            for (int y = j0 * kBlockTileHeight; y < j1 * kBlockTileHeight; ++y)
                std::fill_n(target.pixels + y * target.stride, target.width, background);
        };

        const bool blackWhite = params.flag(P::CBBWHTML);
        const int threads = std::max(1, canvas.drawThreads);
        const int minRows = minBandRows(columns);
        const int chunkRows = chunkRowsFor(rows, progress);
        std::vector<QString> lines, textLines;
        const size_t cellBase = cells ? cells->size() : 0;
        for (int c0 = 0; c0 < rows; c0 += chunkRows) {
            const int n = std::min(rows, c0 + chunkRows) - c0;
            lines.assign(size_t(n), QString());
            textLines.assign(size_t(n), QString());
            if (cells)
                cells->resize(cellBase + size_t(c0 + n), std::vector<TextCell>(size_t(columns)));
            forRowBands(n, minRows, threads, [&](int a, int b) {
                fillRows(c0 + a, c0 + b);
                for (int i = a; i < b; ++i) {
                    const int j = c0 + i;
                    QString &line = lines[size_t(i)];
                    QString &textLine = textLines[size_t(i)];
                    std::vector<TextCell> *cellRow = cells ? &(*cells)[cellBase + size_t(j)] : nullptr;
                    const auto *upper = reinterpret_cast<const QRgb *>(grid.constScanLine(2 * j));
                    const auto *lower = reinterpret_cast<const QRgb *>(grid.constScanLine(2 * j + 1));
                    for (int x = 0; x < columns; ++x) {
                        const int lu = pixelLightness(upper[x]);
                        const int ll = pixelLightness(lower[x]);
                        const int tile = chooseBlockTile(lu, ll);
                        // The ink takes the colour of the pixel it stands for: the
                        // upper one for the upper half block, the lower one otherwise.
                        const QRgb colour = (tile == 6 ? upper[x] : lower[x]) | 0xFF000000u;
                        const bool tagged = !blackWhite && lu < 240 && ll < 240;
                        if (tagged) {
                            line += QLatin1String("<font color=");
                            appendHex(line, colour);
                            line += QLatin1Char('>');
                        }
                        if (tile > 0) {
                            stampBlockTile(target, x * kBlockTileWidth, j * kBlockTileHeight, tile,
                                           blackWhite ? nullptr : &colour);
                            line += QLatin1String(blockTileEntity(tile));
                            const char32_t block = blockTileCharacter(tile);
                            textLine += QChar(char16_t(block));
                            if (cellRow)
                                (*cellRow)[size_t(x)] = {block, blackWhite ? 0xFF000000u : colour};
                        } else {
                            line += QLatin1Char(' ');
                            textLine += QLatin1Char(' ');
                        }
                        if (tagged)
                            line += QLatin1String("</font>");
                    }
                }
            });
            for (int i = 0; i < n; ++i) {
                const int j = c0 + i;
                html.append(std::move(lines[size_t(i)]));
                if (text)
                    text->append(std::move(textLines[size_t(i)]));
                if (!keepGoing(progress, 2LL * (j + 1), 2LL * rows)) {
                    // Stopped after this row: the rows below hold the background
                    // alone, and the closing lines stay off.
                    fillRows(j + 1, rows);
                    if (cells)
                        cells->resize(cellBase + size_t(j + 1));
                    return ArtStatus::Cancelled;
                }
            }
        }
    }
    if (!canvas.filled && !canvas.image.isNull())
        canvas.image.fill(params.rgb(P::BackShape)); // no tiles: the canvas stays as it was made
    canvas.filled = true;
    html.append(QStringLiteral("</font>"));
    html.append(QStringLiteral("</div>"));
    return ArtStatus::Done;
}

// Repeats the font, cell and row sums of prepareAsciiCanvas() and both variants without making an
// image, so a change to any of them, including the 75 and 77 percent, belongs here too. A 640 x
// 400 picture at 15 tenths is a 960 x 600 canvas; with 8 x 16 cells and no compensation that is
// 120 columns and 37.5 rows, rounded to the even 38, or 76 for blocks.
QSize asciiSourceNeed(QSize pictureSize, const ProjectParameters &params)
{
    const int tenths = params.value(P::SizeBar2);
    const QSize canvas(roundHalfEven(static_cast<double>(tenths) * pictureSize.width() / 10.0),
                       roundHalfEven(static_cast<double>(tenths) * pictureSize.height() / 10.0));
    FontKey font;
    font.face = params.flag(P::CBTypeWriter) ? fontListEntry(kTypewriterFontEntry) : params.font.name;
    font.size = params.value(P::FontSizeBar2);
    font.bold = params.font.bold;
    font.italic = params.font.italic;
    font.underline = params.font.underline;
    const GlyphFace *face = GlyphCache::instance().face(font);
    const int cw = std::max(1, face->textWidth(u"M"));
    const int ch = std::max(1, face->lineHeight());
    const bool blocks = params.flag(P::CBBlok);
    const int columns = roundHalfEven(static_cast<double>(canvas.width()) / cw);
    const int rows = cellRows(canvas.height(), ch, params.flag(P::CBCompensate), blocks ? 75 : 77);
    return QSize(std::max(0, columns), std::max(0, blocks ? rows * 2 : rows));
}

std::optional<ArtResult> renderAsciiArt(const QImage &source, const ProjectParameters &params,
                                        Random &random, const ProgressFn &progress,
                                        QString *errorMessage, QSize pictureSize, bool drawPicture,
                                        bool terminalText)
{
    if (source.isNull()) {
        if (errorMessage)
            *errorMessage = langMessage(285);
        return std::nullopt;
    }
    if (pictureSize.isEmpty())
        pictureSize = source.size();
    // The run fills the canvas as it draws (the block variant makes its own).
    std::optional<AsciiCanvas> canvas =
        prepareAsciiCanvas(pictureSize, params, errorMessage, drawPicture || params.flag(P::CBBlok), false);
    if (!canvas)
        return std::nullopt;

    ArtResult result;
    result.grid = canvas->grid();
    result.html = htmlPageHead(params.rgb(P::HTMLShape), params.rgb(P::BackShape),
                               result.grid.width() + 40);
    ArtStatus status;
    if (params.flag(P::CBBlok)) {
        status = renderAsciiBlocks(*canvas, source, params, progress, result.html, errorMessage,
                                   terminalText ? &result.text : nullptr, terminalText ? &result.cells : nullptr);
    } else {
        const GlyphDensityTable table = BuildGlyphDensityTable(canvas->font);
        status = renderAsciiText(*canvas, source, table, params, random, progress, result.text,
                                 result.html, &result.placed, errorMessage,
                                 terminalText ? &result.cells : nullptr);
    }
    if (status == ArtStatus::Failed)
        return std::nullopt;
    result.html += htmlPageFoot();
    result.cancelled = status == ArtStatus::Cancelled;
    result.size = canvas->area();
    result.image = std::move(canvas->image);
    return result;
}

} // namespace gm
