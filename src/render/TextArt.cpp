/*
 * Turns a short text into large letters made of small characters, as a picture, text rows, HTML
 * and a list of placed characters. Positions in the sorted family list are first resolved to
 * faces. The text is then rasterised into a map that holds, per pixel, which character covers it,
 * and each map pixel becomes one cell. Bands of rows are built on several threads and joined in
 * row order, because text, HTML and placements must follow that order; the picture is drawn last
 * from the joined glyphs.
 */
#include "render/TextArt.h"

#include "core/Numeric.h"
#include "lang/LanguageTable.h"
#include "prep/PrepImage.h"
#include "render/AsciiArtHtml.h"
#include "render/toolkit/FontList.h"

#include <QFontDatabase>

#include <algorithm>

namespace gm {

namespace {

// Sums single advances, the same way the pen moves in buildMacroMap, so the map is as wide as the
// pen travels. A count beyond the text stops at its end.
int widthOf(const GlyphFace &face, const std::u32string &text, size_t count)
{
    int w = 0;
    for (size_t i = 0; i < count && i < text.size(); ++i)
        w += face.advance(text[i]);
    return w;
}

void appendCodePoint(QString &s, char32_t c)
{
    // A code point above 0xFFFF takes two UTF-16 units: U+1F600 becomes D83D DE00.
    if (QChar::requiresSurrogates(c)) {
        s += QChar(QChar::highSurrogate(c));
        s += QChar(QChar::lowSurrogate(c));
    } else {
        s += QChar(static_cast<char16_t>(c));
    }
}

} // namespace

QStringList installedScreenFonts()
{
    // Stored font positions index this sorted list, so installing or removing a family can make a
    // position mean another face.
    QStringList families = QFontDatabase::families();
    families.sort(Qt::CaseInsensitive);
    return families;
}

int drawnFontPosition(int position)
{
    const QStringList families = installedScreenFonts();
    if (position >= 0 && position < families.size())
        return position;
    const QString drawn = installedFamily(fontListEntry(kFallbackFontEntry));
    for (int i = 0; i < families.size(); ++i)
        if (families[i].compare(drawn, Qt::CaseInsensitive) == 0)
            return i;
    // The result is not a valid index here, so callers must test for -1 before using it.
    return -1;
}

TextArtOptions textArtOptionsFrom(const ProjectParameters &params, const QString &fixedCharacter,
                                  bool asciiView)
{
    TextArtOptions o;
    const QStringList families = installedScreenFonts();
    auto at = [&](int position) {
        return position >= 0 && position < families.size() ? families[position]
                                                            : fontListEntry(kFallbackFontEntry);
    };
    o.macroFont = at(params.value(P::MacroBox));
    o.microFont = at(params.value(P::MicroBox));
    o.fixedCharacter = fixedCharacter;
    o.asciiView = asciiView;
    return o;
}

MacroMap buildMacroMap(const std::u32string &text, const FontKey &macroFont)
{
    const GlyphFace &face = *GlyphCache::instance().face(macroFont);
    // The extra is added once to the map, not per character, so slanted glyph boxes overlap their
    // neighbours and the last one has room.
    const int extra = macroFont.italic ? 2 * face.advance(U' ') : 0;
    MacroMap map;
    map.width = widthOf(face, text, text.size()) + extra;
    map.height = face.lineHeight();
    // Only the width is zeroed; the height may stay positive while entries is empty, so callers
    // must test the width before calling at().
    if (map.width <= 0 || map.height <= 0) {
        map.width = 0;
        return map;
    }
    map.entries.assign(size_t(map.width) * size_t(map.height), 0);

    // Each character is rasterised alone into a glyph box as wide as "M"
    // (plus the italic extra) and as high as the map; what sticks out of that
    // box is cut off. A pixel at least half covered counts as black.
    const int boxWidth = face.advance(U'M') + extra;
    const int ascent = face.ascent();
    int x0 = 0;
    for (size_t p = 0; p < text.size(); ++p) {
        const GlyphMask &g = face.glyph(text[p]);
        for (int my = 0; my < g.height; ++my) {
            // g.top counts upwards from the baseline, so with ascent 30 and top 22 the glyph's
            // first row lands on map row 8.
            const int row = ascent - g.top + my;
            if (row < 0 || row >= map.height)
                continue;
            const uint8_t *cov = g.coverage + size_t(my) * size_t(g.pitch);
            for (int mx = 0; mx < g.width; ++mx) {
                const int col = g.left + mx;
                if (cov[mx] < 128 || col < 0 || col >= boxWidth || x0 + col >= map.width)
                    continue;
                map.entries[size_t(row) * size_t(map.width) + size_t(x0 + col)] = static_cast<uint16_t>(p + 1);
            }
        }
        x0 += g.advance;
    }
    return map;
}

QString textArtTooLargeMessage()
{
    return lang().interactive(93) + QLatin1Char('\n') + lang().interactive(94);
}

TextArtOutcome renderTextArt(const QString &macroText, const ProjectParameters &params,
                             const TextArtOptions &options, ArtResult *result)
{
    // Code points rather than UTF-16 units, so that one map index stands for one whole character.
    const std::u32string text = macroText.toStdU32String();
    const std::u32string fixed = options.fixedCharacter.toStdU32String();
    // Returns before *result is touched, so the caller keeps the previous run's output. It also
    // guarantees that fixed.front() exists below and that map indices fit 16 bits.
    if (static_cast<long long>(text.size()) >= kTextArtMaxMacroLength || fixed.empty())
        return TextArtOutcome::NotRun;
    const bool ownCharacters = !params.flag(P::UseXChrRadio);

    const bool bold = params.flag(P::CBBold), italic = params.flag(P::CBItalic);
    const FontKey macroFont{options.macroFont, params.value(P::MacroSizeBar), bold, italic, false};
    const FontKey microFont{options.microFont, params.value(P::MicroSizeBar), bold, italic, false};
    const GlyphFace &micro = *GlyphCache::instance().face(microFont);
    const int cw = std::max(1, micro.textWidth(u"M"));
    int ch = std::max(1, micro.lineHeight());
    // A text height of 14 gives rows 10 pixels apart, so glyph boxes of neighbouring rows overlap.
    if (!options.asciiView)
        ch = std::max(1, roundHalfEven(ch * 5 / 7.0)); // ch / 1.4

    *result = ArtResult();
    // The table width follows the released 10 x 10 canvas of the last run.
    result->html = htmlPageHead(params.rgb(P::HTMLShape), params.rgb(P::BackShape),
                                roundHalfEven(10.0 / cw) + 40);
    const MacroMap map = buildMacroMap(text, macroFont);
    // 64-bit arithmetic keeps the size products from overflowing before the limit is checked.
    const long long canvasWidth = static_cast<long long>(map.width) * cw;
    // Rows lie ch apart; the last one keeps room for its descenders.
    const long long canvasHeight =
        map.height > 0 ? static_cast<long long>(map.height - 1) * ch + std::max(ch, micro.lineHeight()) : 0;
    // The limit is 225,280,000 bytes at three per pixel, about 75 million pixels; passing it also
    // means both sides fit the int casts below.
    if (canvasWidth * canvasHeight * 3 > kTextArtMaxMegabytes * 1024000) {
        result->html += htmlPageFoot();
        return TextArtOutcome::TooLarge;
    }
    result->grid = QSize(map.width, map.height);
    if (map.width > 0) {
        // Filled with the background strip by strip as the characters are drawn.
        result->image = allocateImage(QSize(int(canvasWidth), int(canvasHeight)),
                                      QImage::Format_ARGB32_Premultiplied);
        // A failed allocation is reported like an oversized canvas, but the grid is already set.
        if (result->image.isNull()) {
            result->html += htmlPageFoot();
            return TextArtOutcome::TooLarge;
        }
    }

    // The rows of the map are made in bands on the threads and handed on in
    // order: no row depends on another.
    const QRgb ink = params.rgb(P::HTMLShape);
    const WinColor inkWin = toWinColor(ink);
    struct Band {
        GlyphBatch batch;
        std::vector<std::pair<int, QString>> placed; // x of each character drawn, its text
        std::vector<size_t> placedEnd;               // per row of the band
    };
    // An empty map gives no rows even if its height is positive, and the run still ends as
    // Rendered, without an image.
    const int rows = map.width > 0 ? map.height : 0;
    std::vector<QString> lines(static_cast<size_t>(rows)), htmlLines(static_cast<size_t>(rows));
    // One slot per row, but a band uses only the slot of its first row. Threads write to separate
    // slots, so they need no lock.
    std::vector<Band> bands(static_cast<size_t>(rows));
    forRowBandsOnBudget(rows, std::max(1, 2048 / std::max(1, map.width)), [&](int r0, int r1) {
        Band &band = bands[size_t(r0)];
        QString one;
        for (int r = r0; r < r1; ++r) {
            QString &line = lines[size_t(r)];
            QString &htmlLine = htmlLines[size_t(r)];
            for (int x = 0; x < map.width; ++x) {
                const int k = map.at(x, r);
                if (k == 0) {
                    line += QLatin1Char(' ');
                    htmlLine += QLatin1Char(' ');
                    continue;
                }
                // Map entries are 1-based, so entry 1 is text[0].
                const char32_t c = ownCharacters ? text[size_t(k - 1)] : fixed.front();
                const GlyphMask &g = micro.glyph(c);
                band.batch.add(&g, x * cw, r * ch + micro.ascent(), ink);
                one.clear();
                appendCodePoint(one, c);
                line += one;
                // Characters that HTML must escape are single units; a surrogate pair goes in
                // unchanged.
                if (one.size() == 1)
                    appendHtmlEscaped(htmlLine, one.front());
                else
                    htmlLine += one;
                band.placed.emplace_back(x, one);
            }
            // A running total, pushed for blank rows too: rows with 3, 0 and 2 characters give 3,
            // 3, 5. The joining loop needs one entry per row to advance.
            band.placedEnd.push_back(band.placed.size());
        }
    });
    GlyphBatch batch;
    // r moves on in the inner loop, so each pass lands on the next band's first row.
    for (int r = 0; r < rows;) {
        const Band &band = bands[size_t(r)];
        size_t from = 0;
        for (size_t k = 0; k < band.placedEnd.size(); ++k, ++r) {
            result->text.append(std::move(lines[size_t(r)]));
            result->html.append(std::move(htmlLines[size_t(r)]));
            // Records the cell's top-left corner, whereas the glyph was added at the baseline,
            // micro.ascent() lower.
            for (size_t i = from; i < band.placedEnd[k]; ++i)
                result->placed.append(band.placed[i].first * cw, r * ch, 0, inkWin, microFont.size, microFont.face,
                                      band.placed[i].second);
            from = band.placedEnd[k];
        }
        batch.append(band.batch, band.batch.size());
    }
    if (!result->image.isNull())
        batch.drawOnBackground(result->image, params.rgb(P::BackShape));
    result->html += htmlPageFoot();
    return TextArtOutcome::Rendered;
}

} // namespace gm
