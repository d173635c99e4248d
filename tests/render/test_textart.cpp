/*
 * Runs renderTextArt on short strings and checks the parts of its ArtResult against one another:
 * the text lines, the HTML lines, the picture and the count of placed characters. textParams() and
 * sans() give a common starting point that a test then changes. Two tests also build a MacroMap
 * directly: one uses it as the reference for the rendered lines, the other examines overlap in the
 * map itself. The HTML is expected to be 12 lines of page head, one line per text row and 5 lines
 * of foot.
 */
#include "render/TextArt.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

using namespace gm;

namespace {

ProjectParameters textParams()
{
    ProjectParameters p;
    p.setValue(P::MacroSizeBar, 16);
    p.setValue(P::MicroSizeBar, 8);
    return p;
}

TextArtOptions sans()
{
    TextArtOptions o;
    o.macroFont = QStringLiteral("Liberation Sans");
    o.microFont = QStringLiteral("DejaVu Sans Mono");
    return o;
}

QString body(const QStringList &text) { return text.join(QString()); }

} // namespace

TEST(TextArt, MicroCharactersAreTheLettersOrTheFixedCharacter)
{
    ProjectParameters p = textParams();
    p.setFlag(P::OwnChrRadio, true);
    ArtResult r;
    ASSERT_EQ(renderTextArt(QStringLiteral("AB"), p, sans(), &r), TextArtOutcome::Rendered);
    ASSERT_FALSE(r.text.isEmpty());
    // Both extremes are taken over all rows, so the later check demands that every A column lies
    // left of every B column. The start value -1 makes the run fail if no A was seen.
    int lastA = -1, firstB = 1 << 20;
    for (const QString &line : r.text) {
        for (int i = 0; i < line.size(); ++i) {
            ASSERT_TRUE(line[i] == u'A' || line[i] == u'B' || line[i] == u' ') << line.toStdString();
            if (line[i] == u'A')
                lastA = std::max(lastA, i);
            if (line[i] == u'B')
                firstB = std::min(firstB, i);
        }
    }
    EXPECT_GE(lastA, 0);
    EXPECT_LT(lastA, firstB);
    // Spaces are uncovered cells and place nothing, so the placed count equals the number of
    // letters in the text.
    EXPECT_EQ(r.placed.count(), body(r.text).count(u'A') + body(r.text).count(u'B'));

    // The covered cells must not depend on which character fills them. sans() leaves
    // fixedCharacter at its default, expected here to be x.
    p.setFlag(P::UseXChrRadio, true);
    ArtResult x;
    ASSERT_EQ(renderTextArt(QStringLiteral("AB"), p, sans(), &x), TextArtOutcome::Rendered);
    EXPECT_EQ(body(x.text).count(u'x'), r.placed.count());
    EXPECT_EQ(body(x.text).count(u'x') + body(x.text).count(u' '), body(x.text).size());
}

TEST(TextArt, ResultLinesAreTheMapAndHtmlEscapesMarkup)
{
    ProjectParameters p = textParams();
    p.setFlag(P::OwnChrRadio, true);
    ArtResult r;
    ASSERT_EQ(renderTextArt(QStringLiteral("<a&"), p, sans(), &r), TextArtOutcome::Rendered);
    // The size 16 must match MacroSizeBar in textParams(), and the font must match macroFont in
    // sans(), or the map is no reference for the render.
    const MacroMap map = buildMacroMap(U"<a&", FontKey{QStringLiteral("Liberation Sans"), 16});
    ASSERT_EQ(r.text.size(), map.height);
    ASSERT_EQ(r.html.size(), 12 + map.height + 5);
    EXPECT_EQ(r.html.mid(12 + map.height), htmlPageFoot());
    for (int row = 0; row < map.height; ++row) {
        ASSERT_EQ(r.text[row].size(), map.width);
        // Escaping lengthens a line, so the HTML is compared with the escaped row and not by its
        // length.
        QString escaped;
        for (QChar c : r.text[row])
            appendHtmlEscaped(escaped, c);
        EXPECT_EQ(r.html[12 + row], escaped);
    }
    EXPECT_TRUE(body(r.text).contains(u'<'));
    // Only the map rows are searched, because the page head and foot hold markup of their own.
    EXPECT_FALSE(body(r.html.mid(12, map.height)).contains(u'<'));
}

TEST(TextArt, SpacesAndEmptyTextCoverNothing)
{
    ProjectParameters p = textParams();
    ArtResult r;
    ASSERT_EQ(renderTextArt(QStringLiteral("   "), p, sans(), &r), TextArtOutcome::Rendered);
    EXPECT_FALSE(r.text.isEmpty());
    EXPECT_EQ(body(r.text).count(u' '), body(r.text).size());
    EXPECT_EQ(r.placed.count(), 0);

    // The result of the previous render is passed in again, so empty text also has to clear the
    // old lines. The HTML keeps its 12 + 5 frame lines.
    ASSERT_EQ(renderTextArt(QString(), p, sans(), &r), TextArtOutcome::Rendered);
    EXPECT_TRUE(r.text.isEmpty());
    EXPECT_EQ(r.html.size(), 12 + 5);
}

TEST(TextArt, LaterCharactersWinWhereGlyphsOverlap)
{
    // The swash of a calligraphic capital reaches into its neighbour.
    const FontKey font{QStringLiteral("Z003"), 48, true, true, false};
    const std::u32string text = U"TT";
    const MacroMap both = buildMacroMap(text, font);
    const MacroMap first = buildMacroMap(U"T", font);
    int overlap = 0;
    for (int row = 0; row < both.height; ++row) {
        for (int col = 0; col < first.width && col < both.width; ++col) {
            // A cell holds the number of the character covering it, counted from 1. Where the
            // first T alone gives 1 but the pair does not, the second T must have taken the cell,
            // giving 2 and not an empty cell.
            if (first.at(col, row) == 1 && both.at(col, row) != 1) {
                EXPECT_EQ(both.at(col, row), 2);
                ++overlap;
            }
        }
    }
    EXPECT_GT(overlap, 0) << "the fixture font no longer overlaps its capitals";
}

TEST(TextArt, LengthAndCharacterLimitsStopTheRunSilently)
{
    ProjectParameters p = textParams();
    p.setValue(P::MacroSizeBar, 12);
    ArtResult r;
    // 255 characters is the longest text that runs; one more gives NotRun.
    EXPECT_EQ(renderTextArt(QString(255, QLatin1Char('i')), p, sans(), &r), TextArtOutcome::Rendered);
    EXPECT_EQ(renderTextArt(QString(256, QLatin1Char('i')), p, sans(), &r), TextArtOutcome::NotRun);
    // An empty fixed character also gives NotRun, even for a single letter.
    TextArtOptions noChar = sans();
    noChar.fixedCharacter.clear();
    EXPECT_EQ(renderTextArt(QStringLiteral("a"), p, noChar, &r), TextArtOutcome::NotRun);
}

TEST(TextArt, OversizeCanvasIsRefusedWithOnlyThePageFrame)
{
    ProjectParameters p = textParams();
    p.setValue(P::MacroSizeBar, 64);
    p.setValue(P::MicroSizeBar, 24);
    ArtResult r;
    ASSERT_EQ(renderTextArt(QString(100, QLatin1Char('W')), p, sans(), &r), TextArtOutcome::TooLarge);
    EXPECT_TRUE(r.text.isEmpty());
    // Unlike the text and the picture, the HTML is not empty after a refusal: its 17 frame lines
    // remain.
    EXPECT_EQ(r.html.size(), 12 + 5);
    EXPECT_TRUE(r.image.isNull());
    EXPECT_EQ(textArtTooLargeMessage(), QStringLiteral("Bitmap is too large.\nPlease try smaller values."));
}

// Rows lie the text height / 1.4 apart (the full height in the ASCII view);
// the last row keeps the whole text height, descenders and all.
TEST(TextArt, RowsAreTheTextHeightOver14UnlessAsciiView)
{
    ProjectParameters p = textParams();
    // The font and size repeat microFont and MicroSizeBar, so these measurements are those of the
    // rendered characters.
    const GlyphFace &micro = *GlyphCache::instance().face(FontKey{QStringLiteral("DejaVu Sans Mono"), 8});
    for (bool asciiView : {false, true}) {
        TextArtOptions o = sans();
        o.asciiView = asciiView;
        ArtResult r;
        ASSERT_EQ(renderTextArt(QStringLiteral("T"), p, o, &r), TextArtOutcome::Rendered);
        // With a line height of 14, rows would lie qRound(14 / 1.4) = 10 pixels apart, and 5 rows
        // would need 4 x 10 + 14 = 54 pixels. In the ASCII view they would need 5 x 14 = 70.
        const int ch = asciiView ? micro.lineHeight() : qRound(micro.lineHeight() / 1.4);
        EXPECT_EQ(r.image.height(), (r.text.size() - 1) * ch + micro.lineHeight());
        EXPECT_EQ(r.image.width(), r.text[0].size() * micro.textWidth(u"M"));
    }
}
