#include "render/DrawLines.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace gm;

namespace {

// A picture exactly columns x rows cells of the grid font.
QSize gridPicture(const ProjectParameters &p, int columns, int rows)
{
    const DrawGrid g = BuildDrawGrid(QSize(1000, 1000), drawGridFont(p));
    return QSize(columns * g.cellWidth, rows * g.cellHeight);
}

int count(const QStringList &lines, QChar c)
{
    int n = 0;
    for (const QString &l : lines)
        n += int(l.count(c));
    return n;
}

int inkCharacters(const QStringList &lines)
{
    int n = 0;
    for (const QString &l : lines)
        for (QChar c : l)
            n += c != u' ';
    return n;
}

ArtResult render(const QImage &layer, const ProjectParameters &p)
{
    QString err;
    auto r = renderDrawLines(layer, p, &err);
    EXPECT_TRUE(r) << err.toStdString();
    return r ? std::move(*r) : ArtResult{};
}

} // namespace

TEST(DrawLines, CellOfTheLineFontIsTheSizeTheZonesAssume)
{
    // The zone table and the ink threshold take a 9 x 17 cell: a white cell
    // must sum to exactly 2295, so that no sharpness fills empty cells.
    const GlyphFace &face = *GlyphCache::instance().face(drawLinesFont());
    EXPECT_EQ(face.textWidth(u"M"), 9);
    EXPECT_EQ(face.lineHeight(), 17);
    EXPECT_EQ(drawInkThreshold(0), 2295);
    EXPECT_EQ(drawInkThreshold(25), 1721);
    EXPECT_EQ(drawInkThreshold(10), 2066);
}

TEST(DrawLines, NothingDrawnGivesBlankLinesOfTheGrid)
{
    ProjectParameters p;
    const QSize size = gridPicture(p, 40, 30);
    for (int sharpness : {0, 10, 25}) {
        SCOPED_TRACE(sharpness);
        p.setValue(P::CutOffBar2, sharpness);
        const ArtResult r = render(blankDrawLayer(size), p);
        EXPECT_EQ(r.grid, QSize(40, 30));
        ASSERT_EQ(r.text.size(), 30);
        for (const QString &line : r.text)
            EXPECT_EQ(line, QString(40, u' '));
        EXPECT_EQ(r.placed.count(), 0);
        EXPECT_EQ(r.image.size(), size);
        EXPECT_TRUE(r.image.convertToFormat(QImage::Format_RGB32) == blankDrawLayer(size));
    }
}

TEST(DrawLines, LinesBecomeTheGlyphsOfTheirDirection)
{
    ProjectParameters p;
    p.setValue(P::DrawFontSizeBar, 24);
    const QSize size = gridPicture(p, 30, 20);
    const DrawGrid g = BuildDrawGrid(size, drawGridFont(p));
    struct Case { const char *name; QPointF from, to; QChar expected; };
    const double midY = g.cellHeight * 10.5, midX = g.cellWidth * 15.5;
    const Case cases[] = {
        {"vertical", {midX, 2.0 * g.cellHeight}, {midX, 18.0 * g.cellHeight}, u'|'},
        {"horizontal", {2.0 * g.cellWidth, midY}, {28.0 * g.cellWidth, midY}, u'-'},
        {"rising", {5.0 * g.cellWidth, 15.0 * g.cellHeight}, {15.0 * g.cellWidth, 5.0 * g.cellHeight}, u'/'},
        {"falling", {5.0 * g.cellWidth, 5.0 * g.cellHeight}, {15.0 * g.cellWidth, 15.0 * g.cellHeight}, u'\\'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage layer = blankDrawLayer(size);
        drawLineSegment(layer, c.from, c.to, 6, false);
        const ArtResult r = render(layer, p);
        const int ink = inkCharacters(r.text);
        ASSERT_GT(ink, 5);
        // Most cells of the line get the glyph of its direction.
        EXPECT_GE(count(r.text, c.expected) * 10, ink * 6) << r.text.join(u'\n').toStdString();
        EXPECT_EQ(r.placed.count(), ink);
    }
}

TEST(DrawLines, PlacedCharactersTextAndHtmlAgree)
{
    ProjectParameters p;
    p.setText(P::SignEdit, QStringLiteral("<"));
    const QSize size = gridPicture(p, 12, 6);
    const DrawGrid g = BuildDrawGrid(size, drawGridFont(p));
    QImage layer = blankDrawLayer(size);
    drawLineSegment(layer, QPointF(0, g.cellHeight * 2.5), QPointF(size.width(), g.cellHeight * 2.5), 8, false);
    const ArtResult r = render(layer, p);
    ASSERT_EQ(r.text.size(), 6);
    // A one-character string puts that character in every cell with ink.
    EXPECT_EQ(r.text[2], QString(12, u'<'));
    EXPECT_EQ(r.placed.count(), 12);
    for (int n = 1; n <= r.placed.count(); ++n) {
        const TPlaced rec = r.placed.at(n);
        EXPECT_EQ(rec.Y, 2 * g.cellHeight);
        EXPECT_EQ(rec.X, (n - 1) * g.cellWidth);
        EXPECT_EQ(rec.Text, QStringLiteral("<"));
        EXPECT_EQ(rec.Angle, 0);
        EXPECT_EQ(rec.Size, 24);
    }
    // The page frame around one line per row; markup characters escaped.
    ASSERT_EQ(r.html.size(), 12 + 6 + 5);
    EXPECT_EQ(r.html.first(), QStringLiteral("<html>"));
    EXPECT_EQ(r.html[9], QStringLiteral("<table width=\"52\">"));
    EXPECT_EQ(r.html[12 + 2], QString(12, u'<').replace(QStringLiteral("<"), QStringLiteral("&lt;")));
    EXPECT_EQ(r.html.last(), QStringLiteral("</html>"));
    // The text layer holds ink in row 2 only.
    const QImage img = r.image.convertToFormat(QImage::Format_RGB32);
    const auto rowHasInk = [&](int row) {
        for (int y = row * g.cellHeight; y < (row + 1) * g.cellHeight; ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != 0xFFFFFFFFu)
                    return true;
        return false;
    };
    EXPECT_TRUE(rowHasInk(2));
    EXPECT_FALSE(rowHasInk(0));
    EXPECT_FALSE(rowHasInk(4));
}

TEST(DrawLines, SharpnessAndStringsOfSpaces)
{
    ProjectParameters p;
    const QSize size = gridPicture(p, 20, 8);
    const DrawGrid g = BuildDrawGrid(size, drawGridFont(p));
    QImage layer = blankDrawLayer(size);
    // A thin grey line: little ink per cell.
    QImage faint = layer;
    drawLineSegment(faint, QPointF(0, g.cellHeight * 4.5), QPointF(size.width(), g.cellHeight * 4.5), 1, false);
    p.setValue(P::CutOffBar2, 0);
    const int loose = inkCharacters(render(faint, p).text);
    p.setValue(P::CutOffBar2, 25);
    const int strict = inkCharacters(render(faint, p).text);
    EXPECT_GT(loose, strict);
    EXPECT_GE(loose, 15);

    // Spaces only: inked cells stay blank and nothing is recorded.
    p.setText(P::SignEdit, QStringLiteral("   "));
    p.setValue(P::CutOffBar2, 0);
    drawLineSegment(layer, QPointF(0, g.cellHeight * 4.5), QPointF(size.width(), g.cellHeight * 4.5),
                    3 * g.cellHeight, false);
    const ArtResult r = render(layer, p);
    EXPECT_EQ(inkCharacters(r.text), 0);
    EXPECT_EQ(r.placed.count(), 0);
    // An empty string uses the render default.
    p.setText(P::SignEdit, QString());
    const QString all = render(layer, p).text.join(QString());
    for (QChar c : all)
        EXPECT_TRUE(c == u' ' || QStringView(kDrawRenderDefault).contains(c)) << int(c.unicode());
    EXPECT_GT(inkCharacters(render(layer, p).text), 0);
}

TEST(DrawLines, EditRuleAndTinyPictures)
{
    // An edit may empty the text; the next key press brings the default back.
    EXPECT_EQ(editedDrawingString(QString(), QStringLiteral("a")), QString());
    EXPECT_EQ(editedDrawingString(QStringLiteral("x"), QString()), QStringLiteral("\\|/-_=+o"));
    EXPECT_EQ(editedDrawingString(QString(150, u'x'), QStringLiteral("ab")), QString(100, u'x'));
    EXPECT_EQ(editedDrawingString(QStringLiteral("ab"), QStringLiteral("a")), QStringLiteral("ab"));
    EXPECT_EQ(penWidthForGridSize(16), 4);
    EXPECT_EQ(penWidthForGridSize(10), 2); // 2.5 rounds to even
    EXPECT_EQ(penWidthForGridSize(14), 4); // 3.5 rounds to even

    // A picture narrower than half a cell has no columns: empty lines, no crash.
    ProjectParameters p;
    QImage layer = blankDrawLayer(QSize(3, 200));
    drawLineSegment(layer, QPointF(1, 0), QPointF(1, 200), 3, false);
    const ArtResult r = render(layer, p);
    EXPECT_EQ(r.grid.width(), 0);
    for (const QString &line : r.text)
        EXPECT_TRUE(line.isEmpty());
    QString err;
    EXPECT_FALSE(renderDrawLines(QImage(), p, &err));
    EXPECT_FALSE(err.isEmpty());
}

TEST(DrawLines, StrokesAndLayersCompose)
{
    QImage layer = blankDrawLayer(QSize(100, 50));
    std::vector<Stroke> strokes(3);
    strokes[0].points = {{10, 25}, {90, 25}};
    strokes[1].mode = StrokeMode::Eraser;
    strokes[1].points = {{50, 10}, {50, 40}};
    strokes[2].points = {{70, 5}}; // a press without movement paints nothing
    paintStrokes(layer, strokes, 5);
    EXPECT_EQ(layer.pixel(20, 25), 0xFF000000u);
    EXPECT_EQ(layer.pixel(50, 25), 0xFFFFFFFFu);
    EXPECT_EQ(layer.pixel(70, 5), 0xFFFFFFFFu);

    const DrawGrid g = BuildDrawGrid(QSize(100, 50), drawLinesFont());
    const QImage grid = drawGridLayer(g);
    EXPECT_EQ(grid.pixel(0, 5), kDrawGridColour);
    EXPECT_EQ(grid.pixel(5, g.cellHeight), kDrawGridColour);
    EXPECT_EQ(grid.pixel(4, 5), 0xFFFFFFFFu);

    QImage guide(100, 50, QImage::Format_RGB32);
    guide.fill(qRgb(0, 0, 255));
    DrawLayers all{guide, grid, QImage(), layer, 255, true, true, true};
    const QImage out = composeDrawLayers(QSize(100, 50), all);
    EXPECT_EQ(out.pixel(20, 25), 0xFF000000u);    // the line darkens everything
    EXPECT_EQ(out.pixel(4, 5), qRgb(0, 0, 255));  // the guide at full opacity
    EXPECT_EQ(qBlue(out.pixel(0, 5)), 0xBF);      // grid line at half strength
    DrawLayers lines = all;
    lines.grid = QImage();
    lines.gridLines = g;
    EXPECT_EQ(composeDrawLayers(QSize(100, 50), lines), out) << "grid lines darken as the grid layer does";
    all.showDrawn = false;
    all.guideOpacity = 0;
    EXPECT_EQ(composeDrawLayers(QSize(100, 50), all).pixel(20, 26), 0xFFFFFFFFu);
}

// Far-apart stroke points (the stroke file allows a million pixels either
// way) are cut to the canvas before the painter sees them: what shows is
// the same as painting the whole line, and nothing beyond the pen's reach
// is drawn at all.
TEST(DrawLines, SegmentsAreCutToTheCanvas)
{
    const QSize canvas(120, 80);
    const int pen = 6; // reaches 3 + 1 pixels beyond its line
    const struct {
        QPointF from, to;
        bool paints;
    } cases[] = {
        {{-1e6, -1e6}, {1e6, 1e6}, true},    // crosses the canvas corner to corner
        {{-1e6, 40}, {1e6, 40}, true},       // crosses it level
        {{60, 40}, {1e6, -5e5}, true},       // leaves it
        {{10, 10}, {100, 70}, true},         // inside: kept as it is
        {{-1e6, -3.5}, {1e6, -3.5}, true},   // above, within the pen's reach
        {{-1e6, -6}, {1e6, -6}, false},      // above, beyond it
        {{-1e6, 1e6}, {-5e5, 2e6}, false},   // far off to one side
    };
    for (const auto &c : cases) {
        QPointF a = c.from, b = c.to;
        ASSERT_EQ(clipSegmentToCanvas(&a, &b, canvas, pen), c.paints) << c.from.x() << "," << c.from.y();
        if (!c.paints)
            continue;
        for (const QPointF &p : {a, b}) {
            EXPECT_GE(p.x(), -4.0 - 1e-6);
            EXPECT_LE(p.x(), 124.0 + 1e-6);
            EXPECT_GE(p.y(), -4.0 - 1e-6);
            EXPECT_LE(p.y(), 84.0 + 1e-6);
        }
        if (QRectF(0, 0, 120, 80).contains(c.from)) {
            EXPECT_EQ(a, c.from) << "an end inside is not moved";
        }
        if (QRectF(0, 0, 120, 80).contains(c.to)) {
            EXPECT_EQ(b, c.to) << "an end inside is not moved";
        }
    }

    // The pixels are those of the uncut line (far enough off for the
    // difference to show, near enough for the painter to draw it whole).
    const std::vector<Stroke> strokes = {{StrokeMode::Characters, {{-3000, -2000}, {3000, 2000}, {-3000, 2100}}}};
    QImage cut = blankDrawLayer(canvas);
    paintStrokes(cut, strokes, pen);
    QImage whole = blankDrawLayer(canvas);
    {
        QPainter p(&whole);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(Qt::black, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(strokes[0].points[0], strokes[0].points[1]);
        p.drawLine(strokes[0].points[1], strokes[0].points[2]);
    }
    int worst = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            worst = std::max(worst, std::abs(qGray(cut.pixel(x, y)) - qGray(whole.pixel(x, y))));
    EXPECT_LE(worst, 8) << "no more than the rounding of antialiased edges";
    EXPECT_NE(cut, blankDrawLayer(canvas)) << "the line crosses the canvas";
}

// A long segment is painted in pieces, each over its own band of the canvas:
// the pixels are those of the line painted whole, at any slope and pen, and
// the progress counts the segments up to all of them.
TEST(DrawLines, LongSegmentsInPiecesGiveTheWholeLine)
{
    const QSize canvas(700, 500);
    const struct {
        QPointF from, to;
        int pen;
    } cases[] = {
        {{5, 7}, {690, 493}, 9},      // corner to corner
        {{690, 20}, {10, 470}, 1},    // the other way, the thinnest pen
        {{30, 480}, {60, 10}, 48},    // steep, the widest pen
        {{10, 250.5}, {695, 251}, 4}, // nearly level
        {{350, 3}, {351.5, 498}, 13}, // nearly upright
        {{-900, -600}, {1600, 1100}, 9}, // beyond the canvas both ways
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pen);
        QImage pieces = blankDrawLayer(canvas);
        std::vector<std::pair<long long, long long>> reports;
        const std::vector<Stroke> strokes = {{StrokeMode::Characters, {c.from, c.to}}};
        EXPECT_TRUE(paintStrokes(pieces, strokes, c.pen, [&](long long done, long long total) {
            reports.emplace_back(done, total);
            return true;
        }));
        EXPECT_EQ(reports.back(), (std::pair<long long, long long>(1, 1)));
        QImage whole = blankDrawLayer(canvas);
        {
            QPainter p(&whole);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(Qt::black, c.pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawLine(c.from, c.to);
        }
        int worst = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                worst = std::max(worst, std::abs(qGray(pieces.pixel(x, y)) - qGray(whole.pixel(x, y))));
        EXPECT_LE(worst, 3) << "no more than the rounding of antialiased edges";
    }

    // Many segments: the count rises to all of them; false stops.
    std::vector<Stroke> many(3);
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < 400; ++i)
            many[size_t(s)].points.push_back(QPointF((i * 37 + s * 11) % 700, (i * 53 + s * 7) % 500));
    QImage layer = blankDrawLayer(canvas);
    long long last = 0, calls = 0;
    EXPECT_TRUE(paintStrokes(layer, many, 9, [&](long long done, long long total) {
        EXPECT_EQ(total, 3 * 399);
        EXPECT_GT(done, last);
        last = done;
        ++calls;
        return true;
    }));
    EXPECT_EQ(last, 3 * 399);
    EXPECT_GT(calls, 1);
    EXPECT_FALSE(paintStrokes(layer, many, 9, [](long long, long long) { return false; }));
}
