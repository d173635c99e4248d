/*
 * Places turned text by working back from the centre of its box to the corner the painter rotates
 * about. Angles are in tenths of a degree, and the font metrics of the target device give the box
 * size. The canvas path gets its corner from rotatedPlacement; the bitmap path does the same
 * trigonometry itself, in doubles for high quality and in floats with a rounded corner otherwise.
 */
#include "render/toolkit/RotatedText.h"

#include "core/Numeric.h"
#include "render/toolkit/FontList.h"

#include <QFontMetricsF>
#include <QPaintEngine>

#include <cmath>

namespace gm {

namespace {

constexpr double kPi = 3.14159265358979323846;

int toInt(double v, RotateRounding rounding)
{
    return rounding == RotateRounding::Round ? roundHalfEven(v) : static_cast<int>(std::trunc(v));
}

void applyStyle(QFont &f, bool bold, bool italic)
{
    f.setWeight(bold ? QFont::ExtraBold : QFont::Normal); // ExtraBold is weight 800
    f.setItalic(italic);
}

} // namespace

// The test looks at whole degrees, but the tenth is added to the original angle. With Round, 896
// counts as 90 degrees and becomes 897; with Truncate it counts as 89 and stays 896.
int adjustedRotationAngle(int angle, RotateRounding rounding)
{
    const int degrees = rounding == RotateRounding::Round ? roundHalfEven(angle / 10.0)
                                                          : idiv(angle, 10);
    return (degrees % 90 == 0) ? angle + 1 : angle;
}

// Turns the half-box vector (w/2, h/2) by the adjusted angle and subtracts it from the centre. For
// angle 0, centre (100, 50) and a 40 x 20 box, the angle becomes 1 and the corner is about (80.02,
// 39.97): (80, 40) when rounded, (80, 39) when truncated.
RotatedPlacement rotatedPlacement(int angle, int x, int y, double w, double h, RotateRounding rounding)
{
    const int a = adjustedRotationAngle(angle, rounding);
    const double theta = a * kPi / 1800.0;
    const double x0 = x - (w / 2 * std::cos(theta) - h / 2 * std::sin(theta));
    const double y0 = y - (w / 2 * std::sin(theta) + h / 2 * std::cos(theta));
    return {a, toInt(x0, rounding), toInt(y0, rounding)};
}

QFont canvasFont(const FontKey &font)
{
    QFont f(installedFamily(font.face, font.bold, font.italic));
    f.setPixelSize(pointsToPixels(font.size));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setKerning(false); // widths add up per character, as in the glyph cache
    return f;
}

void DrawRotatedText(QPainter &canvas, int angle, int x, int y, bool bold, bool italic,
                     const QString &text, RotateRounding rounding)
{
    QFont f = canvas.font();
    applyStyle(f, bold, italic);
    // Measured for the canvas's own device, so that the box matches the resolution the text is
    // drawn at.
    const QFontMetricsF fm(f, canvas.device());
    const RotatedPlacement at = rotatedPlacement(angle, x, y, fm.horizontalAdvance(text), fm.height(), rounding);

    canvas.save();
    canvas.setFont(f);
    canvas.setBackgroundMode(Qt::TransparentMode);
    // Translate has to come before rotate, so that the turn happens about the corner and not about
    // the canvas origin.
    canvas.translate(at.x, at.y);
    canvas.rotate(at.angle / 10.0); // positive turns clockwise on screen (y grows down)
    // drawText takes the baseline, so the ascent moves the top of the box to the origin.
    canvas.drawText(QPointF(0, fm.ascent()), text);
    canvas.restore();
}

bool DrawRotatedTextOnBitmap(QImage &bitmap, const FontKey &font, Color32 colour, int angle,
                             int x, int y, bool bold, bool italic, const QString &text,
                             bool highQuality, bool centred)
{
    if (bitmap.isNull())
        return false;
    switch (bitmap.format()) {
    case QImage::Format_Invalid:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        return false;
    default:
        break;
    }
    QFont f = canvasFont(font);
    // Replaces the weight and italic flag that canvasFont took from the key; the key's underline
    // stays.
    applyStyle(f, bold, italic);
    f.setStyleStrategy(QFont::PreferAntialias);

    QPainter p(&bitmap);
    if (!p.isActive())
        return false;
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::Antialiasing, highQuality);
    p.setFont(f);
    p.setPen(QColor::fromRgba(colour));
    p.setBackgroundMode(Qt::TransparentMode);

    if (highQuality) {
        // Exact angle and position, always centred.
        const double theta = angle / 1800.0 * kPi;
        const QFontMetricsF fm(f, &bitmap);
        const double w = fm.horizontalAdvance(text);
        const double h = fm.height();
        const double x0 = x - (w / 2 * std::cos(theta) - h / 2 * std::sin(theta));
        const double y0 = y - (w / 2 * std::sin(theta) + h / 2 * std::cos(theta));
        p.translate(x0, y0);
        p.rotate(angle / 10.0);
        p.drawText(QPointF(0, fm.ascent()), text);
        return true;
    }

    const int a = adjustedRotationAngle(angle, RotateRounding::Round);
    const float theta = static_cast<float>(a) / 1800.0f * static_cast<float>(kPi);
    const QFontMetrics fm(f, &bitmap);
    const float w = static_cast<float>(fm.horizontalAdvance(text));
    const float h = static_cast<float>(fm.height());
    const float c = std::cos(theta), s = std::sin(theta);
    float x0, y0;
    if (centred) {
        x0 = x - (w / 2 * c - h / 2 * s);
        y0 = y - (w / 2 * s + h / 2 * c);
    } else {
        // The whole box vector is subtracted instead of half of it, which puts the far corner on
        // (x, y).
        x0 = x - (w * c - h * s);
        y0 = y - (w * s + h * c);
    }
    p.translate(roundHalfEven(x0), roundHalfEven(y0));
    p.rotate(a / 10.0);
    p.drawText(QPoint(0, fm.ascent()), text);
    return true;
}

} // namespace gm
