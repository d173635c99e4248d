/*
 * Turns freehand lines into text whose letters change size along the path. While a line is drawn,
 * ExpanderDrawing measures the path, asks expanderWidth for the width at that length, hands back a
 * segment to paint and stores thinned-out points with path length and size. beginLine, moveTo and
 * endLine must come in that order; endLine lengthens the stored line and adds to the total length.
 * LayoutExpanderText then takes the finished lines, gives each point a direction, walks the text
 * along the path lengths to find a slot for each character, and draws the slots rotated and
 * scaled.
 */
#include "render/Expander.h"

#include "core/DiagnosticLog.h"
#include "core/Numeric.h"
#include "lang/LanguageTable.h"
#include "prep/PrepImage.h"
#include "render/toolkit/GlyphMetrics.h"
#include "render/toolkit/RotatedText.h"

#include <QHash>
#include <QPainter>
#include <QPen>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gm {

namespace {

// Preset table rows: start font size, pulsating frequency, expanding speed.
struct PresetRow {
    int start, pulsation, speed;
};
constexpr PresetRow kPresets[4] = {{40, 50, 60}, {20, 100, 80}, {40, 95, 80}, {40, 30, 70}};

// Angle in degrees and slope of a chord between two points. The y axis points down, so a chord
// going 10 right and 10 down has angle 45 and slope 1.
struct Direction {
    float angle;
    float rico;
};

Direction directionBetween(const TExpand &a, const TExpand &b)
{
    const double dx = double(b.X) - a.X, dy = double(b.Y) - a.Y;
    Direction d;
    d.angle = float(std::atan2(dy, dx) * 180.0 / std::numbers::pi);
    // A vertical chord has no finite slope; 1000 takes its place and avoids the division by zero.
    d.rico = dx == 0 ? 1000.0f : float(dy / dx);
    return d;
}

// A character of the text with its metrics at the measuring size.
struct TextChar {
    QString text; // one grapheme cluster: a letter with its marks
    int width;    // advance
    int height;   // line height
    int netWidth; // ink width
};

} // namespace

ExpanderGrowth ExpanderGrowth::from(const ProjectParameters &params)
{
    // The values are matched by position: start size, speed, pulsation. PresetRow has the last two
    // the other way round.
    return {params.value(P::ExtStartBar), params.value(P::ExpandBar), params.value(P::ExpPulsationBar)};
}

// Width of the line after pathLength pixels. Speed 0 keeps the start size. With pulsation the
// width swings between s and s + e: for start 20, speed 80, pulsation 100 it runs from 20 to 100,
// starts at 60 and repeats about every 157 pixels. Without pulsation it grows linearly.
double expanderWidth(const ExpanderGrowth &g, double pathLength)
{
    const double s = g.startSize, e = g.speed, p = g.pulsation;
    if (g.speed == 0)
        return s;
    if (g.pulsation > 0)
        return s + e * (0.5 * std::sin(pathLength * p / 2500.0) + 0.5);
    // The divisor is the path length over which the width grows by one start size: about 594
    // pixels at speed 60. It shrinks as the speed rises and is positive only up to speed 101, so a
    // wider speed range needs another formula.
    return s + s * pathLength / (-0.0755 * e * e - 2.2704 * e + 1002.3);
}

void applyExpanderPreset(ProjectParameters &params, int position, Random &random)
{
    const P bars[3] = {P::ExtStartBar, P::ExpPulsationBar, P::ExpandBar};
    switch (position) {
    // Only the pulsation is switched off; start size and speed keep what the user has set.
    case 0:
        params.setValue(P::ExpPulsationBar, 0);
        break;
    case 1:
    case 2:
    case 3: {
        const PresetRow &row = kPresets[position];
        params.setValue(P::ExtStartBar, row.start);
        params.setValue(P::ExpPulsationBar, row.pulsation);
        params.setValue(P::ExpandBar, row.speed);
        break;
    }
    // Positions 4 and 5 draw one number per bar in the order of bars, so reordering that array
    // changes what a given random sequence produces. Position 5 passes a bound one higher, the
    // count of whole values in the bar's range.
    case 4:
        for (P bar : bars)
            params.setValue(bar, params.minimum(bar) + random.below(params.maximum(bar) - params.minimum(bar)));
        break;
    case 5:
        for (P bar : bars)
            params.setValue(bar, params.minimum(bar)
                                     + random.below(params.maximum(bar) - params.minimum(bar) + 1));
        break;
    default:
        break;
    }
}

// Adds five points beyond the end, each a twentieth of the pen width further on, so Dist grows by
// a quarter of the pen width in all. With pen 40 and a last direction of (30, 40), f is 0.04, the
// step rounds to (1, 2) and Dist rises by 2 per point.
void ExtendLineEnd(ExpanderLine &line, int penWidth)
{
    if (line.size() < 2)
        return;
    const TExpand &b = line.back();
    // The last direction with a length: walk back past points that lie on
    // the last one.
    qsizetype i = qsizetype(line.size()) - 2;
    while (i >= 0 && line[size_t(i)].X == b.X && line[size_t(i)].Y == b.Y)
        --i;
    // All points coincide, so there is no direction to extend in and len would be 0 below.
    if (i < 0)
        return;
    const double dx = double(b.X) - line[size_t(i)].X, dy = double(b.Y) - line[size_t(i)].Y;
    const double len = std::hypot(dx, dy);
    const double f = penWidth / len / 20.0;
    const int stepX = roundHalfEven(f * dx), stepY = roundHalfEven(f * dy);
    for (int n = 0; n < 5; ++n) {
        // Has to be a copy: push_back may move the storage, which also makes b unusable once the
        // loop has started. The copy carries the last point's Size into the tail.
        TExpand p = line.back();
        p.X += stepX;
        p.Y += stepY;
        p.Dist = float(double(p.Dist) + penWidth / 20.0);
        line.push_back(p);
    }
}

// Sets Angle and Rico of every point from a chord across its neighbours. Inner points use the
// chord from two before to two after, which evens out hand jitter. With three points, the middle
// one first gets the chord 1 to 2, then the end rule replaces it with 0 to 1.
void ComputeLineDirections(ExpanderLine &line)
{
    const int n = int(line.size());
    if (n < 2)
        return;
    std::vector<Direction> dirs(line.size(), directionBetween(line[0], line[size_t(n - 1)]));
    // In this order, so that on short lines the end rules win. On lines of
    // fewer than six points the indexes are kept inside the line, and a pair
    // that falls onto one point sets nothing.
    const auto set = [&](int i, int from, int to) {
        from = std::clamp(from, 0, n - 1);
        to = std::clamp(to, 0, n - 1);
        if (from != to)
            dirs[size_t(i)] = directionBetween(line[size_t(from)], line[size_t(to)]);
    };
    set(0, 0, 3);
    set(1, 1, 4);
    for (int i = 2; i <= n - 3; ++i)
        set(i, i - 2, i + 2);
    set(n - 2, n - 3, n - 2);
    set(n - 1, n - 2, n - 1);
    for (int i = 0; i < n; ++i) {
        line[size_t(i)].Angle = dirs[size_t(i)].angle;
        line[size_t(i)].Rico = dirs[size_t(i)].rico;
    }
}

void ExpanderDrawing::beginLine(QPoint p, const ExpanderGrowth &growth)
{
    // The total runs over all lines of a drawing and restarts with the first line of a new one;
    // clear() leaves it alone and relies on this.
    if (m_lines.empty())
        m_total = 0;
    // Kept for the whole line, so moveTo computes every width of a line from the same settings.
    m_growth = growth;
    m_drawing = true;
    m_length = 0;
    m_lastStored = 0;
    m_previous = p;
    TExpand first;
    first.X = p.x();
    first.Y = p.y();
    first.Size = float(growth.startSize);
    first.Dist = 0;
    m_lines.push_back({first});
}

// Every move lengthens the path and returns a segment to paint, but only some moves store a point.
// Outside a line the result is a default Segment.
ExpanderDrawing::Segment ExpanderDrawing::moveTo(QPoint q, QSize canvas)
{
    if (!m_drawing || m_lines.empty())
        return {};
    m_length += std::hypot(double(q.x() - m_previous.x()), double(q.y() - m_previous.y()));
    const double w = expanderWidth(m_growth, m_length);
    m_penWidth = roundHalfEven(w);
    const Segment segment{m_previous, q, m_penWidth};
    // Points are stored more than 1% of the shorter canvas side apart. On an 800 x 600 canvas that
    // is 6 pixels: after moves of 4 pixels each, the first is skipped and the second is stored at
    // length 8.
    if (m_length - m_lastStored > std::min(canvas.width(), canvas.height()) / 100.0) {
        TExpand p;
        p.X = q.x();
        p.Y = q.y();
        p.Dist = float(m_length);
        p.Size = float(w);
        m_lines.back().push_back(p);
        m_lastStored = m_length;
    }
    m_previous = q;
    return segment;
}

void ExpanderDrawing::endLine()
{
    // A second call must do nothing, or the tail and the length would be added twice.
    if (!m_drawing)
        return;
    m_drawing = false;
    if (!m_lines.empty())
        ExtendLineEnd(m_lines.back(), m_penWidth);
    m_total += m_length;
}

void ExpanderDrawing::clear()
{
    m_lines.clear();
    m_drawing = false;
    m_length = 0;
    m_lastStored = 0;
}

bool ExpanderDrawing::removeLastLine()
{
    if (m_lines.empty())
        return false;
    m_lines.pop_back();
    // Ends a line still being drawn, so that later moves are not appended to the line before it.
    m_drawing = false;
    return true;
}

// Replays strokes through the same calls as live drawing, with points rounded to whole pixels. The
// canvas size decides which points are stored, so the same strokes on another size can give other
// lines. pattern may be null; then only the lines are built.
ExpanderDrawing ExpanderDrawing::fromStrokes(const std::vector<Stroke> &strokes, QSize canvas,
                                             const ExpanderGrowth &growth, QImage *pattern)
{
    ExpanderDrawing d;
    const auto pixel = [](QPointF p) { return QPoint(roundHalfEven(p.x()), roundHalfEven(p.y())); };
    for (const Stroke &s : strokes) {
        if (s.points.empty())
            continue;
        d.beginLine(pixel(s.points.front()), growth);
        for (size_t i = 1; i < s.points.size(); ++i) {
            const Segment seg = d.moveTo(pixel(s.points[i]), canvas);
            if (pattern)
                paintExpanderSegment(*pattern, seg);
        }
        d.endLine();
    }
    return d;
}

QImage blankExpanderPattern(QSize canvas)
{
    QImage layer = allocateImage(canvas, QImage::Format_RGB32);
    if (!layer.isNull())
        layer.fill(0xFFFFFFFFu);
    return layer;
}

void paintExpanderSegment(QImage &pattern, const ExpanderDrawing::Segment &segment)
{
    if (pattern.isNull() || segment.from == segment.to)
        return;
    QPainter p(&pattern);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Qt takes pen width 0 as a cosmetic pen, hence the minimum of 1. Round caps close the joints
    // between segments painted one by one.
    p.setPen(QPen(Qt::black, std::max(1, segment.penWidth), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(segment.from, segment.to);
}

ExpanderLayout LayoutExpanderText(const std::vector<ExpanderLine> &lines, double totalLength,
                                  QSize canvas, const QStringList &sourceText,
                                  const ProjectParameters &params)
{
    ExpanderLayout out;
    out.text = allocateImage(canvas, QImage::Format_RGB32);
    if (!out.text.isNull())
        out.text.fill(0xFFFFFFFFu);
    if (lines.empty()) {
        out.status = ExpanderLayoutStatus::NoLines;
        return out;
    }

    // Turn of the letters against the line, in tenths of a degree.
    const int ac = params.flag(P::RBExp90) ? 900 : (params.flag(P::RBExp180) ? 1800 : 0);
    // Spacing factor: 0 gives 1.0, 50 gives 1.5.
    const double kf = 1.0 + params.value(P::ExpKernBar) / 100.0;
    const bool noSpaces = params.flag(P::CBNoSpaces);
    const bool repeat = params.flag(P::CBRepeatTxt);
    FontKey measureFont;
    measureFont.face = params.font.name;
    measureFont.size = kExpanderMeasureSize;
    measureFont.bold = params.font.bold;
    measureFont.italic = params.font.italic;

    // Collect the text: every line followed by a space, as much as 2.5 times
    // the drawn path can hold.
    std::vector<TextChar> text;
    // Each distinct cluster is measured once; repeats take their metrics from here.
    QHash<QString, TWidth> metrics;
    double accumulated = 0;
    const double enough = 2.5 * totalLength;
    bool full = false;
    for (const QString &sourceLine : sourceText) {
        // The added space keeps the last word of one source line apart from the first word of the
        // next.
        QString withSpace = sourceLine;
        if (!withSpace.endsWith(QLatin1Char(' ')))
            withSpace += QLatin1Char(' ');
        // Characters as the reader sees them: a vowel sign, a virama or a
        // tone mark goes with the letter it belongs to, never on its own.
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, withSpace);
        // toNextBoundary() returns -1 at the end of the text, which fails the comparison and ends
        // the loop.
        for (qsizetype from = 0, to; !full && (to = clusters.toNextBoundary()) > from; from = to) {
            if ((full = accumulated > enough))
                break;
            const QString cluster = withSpace.mid(from, to - from);
            if (noSpaces && cluster == QLatin1String(" "))
                continue;
            auto it = metrics.find(cluster);
            if (it == metrics.end())
                it = metrics.insert(cluster, MeasureInkBox(measureFont, cluster));
            text.push_back({cluster, it->Width, it->Height, it->NetWidth});
            accumulated += kf * it->NetWidth;
        }
        if (full)
            break;
    }
    // Counts the characters collected, not those that find a place on the lines.
    out.characters = int(text.size());
    if (text.empty()) {
        out.status = ExpanderLayoutStatus::NoText;
        return out;
    }
    if (out.text.isNull())
        return out;

    // For the diagnostic log only: the character is left out, and the user
    // has nothing to do about it.
    const auto logError = [&out](const QString &line) {
        out.log << line;
        logLine(line);
    };

    // Position in the text, shared by all lines: each line goes on where the one before stopped,
    // unless the repeat flag restarts it. Once the text is used up, the remaining lines stay
    // empty.
    size_t t = 0;
    for (size_t lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
        // A copy, because the directions are written into it and the caller's lines are const.
        ExpanderLine p = lines[lineIndex];
        const int n = int(p.size());
        if (n < 2)
            continue; // a click without movement has no direction to write along
        ComputeLineDirections(p);
        if (repeat)
            t = 0;
        // k is the point that ends the segment holding the current path length d; k0 is the k at
        // which the current character starts.
        int k = 0, k0 = 0;
        double d = 0;
        std::vector<TExpand> placedSlots;
        std::vector<size_t> slotChars;

        // Moves k to the segment that holds dist, stopping at the first or last point. With points
        // at 0, 10, 20 and 30, dist 14 gives k = 2, and pointAt goes 0.4 of the way from point 1
        // to point 2. Searching from the old k keeps the steps short.
        const auto rebracket = [&](double dist) {
            while (k > 0 && p[size_t(k)].Dist > dist)
                --k;
            while (k < n - 1 && dist > p[size_t(k)].Dist)
                ++k;
        };
        // The point at path length dist on the segment ending at k (beyond
        // the last point the last segment is continued).
        const auto pointAt = [&](double dist) {
            const int kk = std::max(k, 1);
            const TExpand &a = p[size_t(kk - 1)], &b = p[size_t(kk)];
            const double span = double(b.Dist) - a.Dist;
            const double tau = span != 0 ? (dist - a.Dist) / span : 0.0;
            return QPoint(roundHalfEven(a.X + tau * (b.X - a.X)), roundHalfEven(a.Y + tau * (b.Y - a.Y)));
        };

        while (t < text.size()) {
            const TextChar &c = text[t];
            if (c.width <= 0 || c.height <= 0) {
                // Nothing to scale by: the character is left out.
                logError(QStringLiteral("Error 4 i=%1 k=%2 s=%3 np=%4")
                             .arg(lineIndex)
                             .arg(k)
                             .arg(c.text)
                             .arg(placedSlots.size()));
                ++t;
                continue;
            }
            // Path length taken per unit of size. For width 30, height 60 and factor 1 it is 0.5:
            // at size 40 a character starting at 100 has its centre at 110 and ends at 120.
            const double ratio = kf * c.width / c.height;
            const double d0 = d;
            d = d0 + ratio * p[size_t(k)].Size / 2;
            rebracket(d);
            // Reaching the last segment makes this character the line's final one, though it is
            // still placed. On lines finished by endLine that segment normally lies in the added
            // tail.
            bool last = k > n - 2;
            const QPoint centre = pointAt(d);
            TExpand slot;
            slot.X = centre.x();
            slot.Y = centre.y();
            // Mean of the sizes at the character's start and centre; the direction comes from the
            // start alone.
            slot.Size = float(roundHalfEven((double(p[size_t(k0)].Size) + p[size_t(k)].Size) / 2));
            slot.Angle = p[size_t(k0)].Angle;
            slot.Rico = p[size_t(k0)].Rico;
            // The end is computed afresh from d0 with the size at the centre, so it can fall
            // before the k just found; rebracket therefore also walks back.
            d = d0 + ratio * p[size_t(k)].Size;
            rebracket(d);
            last = last || k > n - 2;
            slot.Width = float(d - d0);
            slot.Height = float((d - d0) * c.height / c.width);
            placedSlots.push_back(slot);
            slotChars.push_back(t);
            ++t;
            k0 = k;
            if (last)
                break;
        }

        for (size_t s = 0; s < placedSlots.size(); ++s) {
            const TExpand &slot = placedSlots[s];
            const TextChar &c = text[slotChars[s]];
            // Scales the measuring size so that the line height becomes slot.Size. If the height
            // were 1.5 times the measuring size, a slot of 45 would get font size 30.
            const double fs = double(kExpanderMeasureSize) * slot.Size / c.height;
            const int angle = roundHalfEven(double(slot.Angle) * 10.0 - ac);
            FontKey font;
            font.face = params.font.name;
            font.size = std::max(1, roundHalfEven(fs));
            if (!DrawRotatedTextOnBitmap(out.text, font, 0xFF000000u, angle, slot.X, slot.Y, false,
                                         false, c.text, false, true)) {
                logError(QStringLiteral("Error 5 j=%1").arg(s));
                continue;
            }
            // Recorded only after a successful draw, so the records match what is in the picture.
            RecordPlacedChar(out.placed, slot.X, slot.Y, angle, 0, roundHalfEven(fs), font.face, c.text);
        }
    }
    return out;
}

QString expanderNoTextMessage()
{
    return langMessage(289);
}

} // namespace gm
