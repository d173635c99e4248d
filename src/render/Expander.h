#pragma once
// The expander: the source text laid along lines the user draws. While a
// line is drawn its stroke widens with the distance travelled (or pulses
// between two widths); the width at each stored point becomes the height of
// the characters written there. The layout flows the text along every line
// in drawing order, each character centred on the line, turned in the line's
// direction and scaled to the local width.
//
// ExpanderDrawing is the line model the mouse (or a stroke file) feeds; the
// layout is a function of the lines, the text and the parameters.

#include "core/ProjectParameters.h"
#include "core/Random.h"
#include "core/StrokeFile.h"
#include "render/toolkit/GlyphCache.h"
#include "render/toolkit/PlacedCharacterList.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace gm {

// One point of a drawn line, and also one laid-out character slot.
struct TExpand {
    uint8_t Index = 0; // not used
    int32_t X = 0;     // canvas pixels (a slot: the character's centre)
    int32_t Y = 0;
    float Size = 0;    // line width at the point (a slot: the character height)
    float Dist = 0;    // path length from the line's first point
    float Angle = 0;   // direction in degrees, screen coordinates (y down)
    float Rico = 0;    // slope dy / dx; 1000 when dx is 0
    float Width = 0;   // a slot: its advance along the line
    float Height = 0;  // a slot: advance x glyph height / glyph width
};
using ExpanderLine = std::vector<TExpand>;

// Default canvas of the command line (the window's canvas follows its view).
inline constexpr QSize kExpanderDefaultCanvas{1200, 800};
// Font size at which the characters are measured.
inline constexpr int kExpanderMeasureSize = 36;

// The three bars that shape a stroke.
struct ExpanderGrowth {
    int startSize = 20; // ExtStartBar
    int speed = 40;     // ExpandBar
    int pulsation = 0;  // ExpPulsationBar
    static ExpanderGrowth from(const ProjectParameters &params);
};

// Width of the stroke after a path length of L pixels: constant with speed 0;
// S + E * (0.5 sin(L P / 2500) + 0.5) when pulsating; otherwise growing
// linearly, by S every (-0.0755 E^2 - 2.2704 E + 1002.3) pixels.
double expanderWidth(const ExpanderGrowth &g, double pathLength);

// Sets the three bars for a preset position of ExpPresetBox: 0 "None" stops
// the pulsation only; 1..3 take the preset table rows; 4 "Sausages" draws
// each bar from its minimum up to (not including) its maximum; 5 "Random"
// draws each bar anywhere over its whole range, both ends included.
void applyExpanderPreset(ProjectParameters &params, int position, Random &random);

// Adds five points after the last one, continuing the line's last direction
// that has a length (pw / 20 of the pen width each). A line of one point, or
// whose points all coincide, is left as it is.
void ExtendLineEnd(ExpanderLine &line, int penWidth);

// Angle and Rico of every point from the points two before and two after
// (fewer at the ends). Lines of fewer than two points are left as they are.
void ComputeLineDirections(ExpanderLine &line);

// The drawn lines and the state of the line being drawn.
class ExpanderDrawing
{
public:
    // The segment a move paints on the pattern layer.
    struct Segment {
        QPoint from;
        QPoint to;
        int penWidth = 0;
    };

    // Mouse down at p: starts a new line (the first after an erase also
    // restarts the total path length).
    void beginLine(QPoint p, const ExpanderGrowth &growth);
    // Mouse move to q while drawing: the path grows, a point is stored once
    // the path has grown by more than 1 % of the canvas's smaller side.
    // Returns the segment to paint. Does nothing when no line is being drawn.
    Segment moveTo(QPoint q, QSize canvas);
    // Mouse up: the line end is extended and the line closed.
    void endLine();
    bool drawing() const { return m_drawing; }

    // Erase all: no lines.
    void clear();
    // Removes the last line (its stroke stays on the pattern); false when
    // there is none.
    bool removeLastLine();

    const std::vector<ExpanderLine> &lines() const { return m_lines; }
    // Sum of the path lengths of the lines at their release.
    double totalLength() const { return m_total; }
    int penWidth() const { return m_penWidth; }

    // A whole drawing replayed from strokes (points rounded to pixels), as
    // the mouse would have drawn it on a canvas of that size; the pattern
    // strokes are painted onto *pattern when given.
    static ExpanderDrawing fromStrokes(const std::vector<Stroke> &strokes, QSize canvas,
                                       const ExpanderGrowth &growth, QImage *pattern = nullptr);

private:
    std::vector<ExpanderLine> m_lines;
    double m_total = 0;
    double m_length = 0;     // L of the line being drawn
    double m_lastStored = 0; // L at its last stored point
    QPoint m_previous;
    int m_penWidth = 0;
    ExpanderGrowth m_growth;
    bool m_drawing = false;
};

// A fresh pattern layer: opaque white.
QImage blankExpanderPattern(QSize canvas);
// Paints one segment of a stroke on the pattern in black, round ends.
void paintExpanderSegment(QImage &pattern, const ExpanderDrawing::Segment &segment);

enum class ExpanderLayoutStatus {
    Done,
    NoLines, // nothing drawn: the text layer is plain white
    NoText,  // lines but no text to lay along them
};

struct ExpanderLayout {
    QImage text;                // the text layer: white with black characters
    PlacedCharacterList placed; // every character drawn (centre, angle, size)
    ExpanderLayoutStatus status = ExpanderLayoutStatus::Done;
    int characters = 0;         // characters collected from the text
    QStringList log;            // the lines sent to the diagnostic log (characters left out)
};

// Lays the text (source-text lines, each followed by a space) along the
// lines and draws it on a white canvas of that size, in the project font's
// face. Reads ExpKernBar, CBRepeatTxt, CBNoSpaces and the angle correction.
ExpanderLayout LayoutExpanderText(const std::vector<ExpanderLine> &lines, double totalLength,
                                  QSize canvas, const QStringList &sourceText,
                                  const ProjectParameters &params);

// The status-line text for a layout that found nothing to write.
QString expanderNoTextMessage();

} // namespace gm
