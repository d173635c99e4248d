/*
 * Draws three mouse cursors with painter calls on a transparent picture. A shared helper sets the
 * outline pen, runs the shape's own drawing and turns the result into a cursor with its hot spot.
 */
#include "app/ui/Cursors.h"

#include "app/ui/DrawnIcons.h"

#include <QCursor>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace gm::app {

namespace {

// A 32 x 32 cursor outlined in thin black; (hotX, hotY) is its hot spot.
QCursor drawnCursor(int hotX, int hotY, const std::function<void(QPainter &)> &paint)
{
    const QPixmap pm = drawnPixmap(32, [&](QPainter &p) {
        p.setPen(QPen(Qt::black, 1.2));
        paint(p);
    });
    return QCursor(pm, hotX, hotY);
}

} // namespace

QCursor pencilCursor()
{
    return drawnCursor(2, 30, [](QPainter &p) {
        // The origin is moved to the hot spot before the rotation, so the tip drawn at (0, 0)
        // stays exactly there whatever the angle.
        p.translate(2, 30);
        p.rotate(-45);
        p.setBrush(QColor(0xF2, 0xC1, 0x4E));
        p.drawRect(QRectF(6, -3, 20, 6));
        p.setBrush(QColor(0xF5, 0xDE, 0xB3));
        QPainterPath tip;
        tip.addPolygon(QPolygonF({{0, 0}, {6, -3}, {6, 3}}));
        tip.closeSubpath();
        p.drawPath(tip);
    });
}

QCursor eraserCursor()
{
    return drawnCursor(4, 28, [](QPainter &p) {
        // Here the hot spot is the middle of the eraser's short edge, at x = 0 in the turned
        // system.
        p.translate(4, 28);
        p.rotate(-35);
        p.setBrush(QColor(0xF4, 0x9A, 0xB0));
        p.drawRoundedRect(QRectF(0, -6, 12, 12), 2, 2);
        p.setBrush(QColor(0x6C, 0x8E, 0xBF));
        p.drawRoundedRect(QRectF(12, -6, 12, 12), 2, 2);
    });
}

QCursor bucketCursor()
{
    return drawnCursor(5, 27, [](QPainter &p) {
        p.setBrush(QColor(0xB0, 0xB8, 0xC4));
        QPainterPath bucket;
        bucket.addPolygon(QPolygonF({{10, 8}, {24, 8}, {22, 26}, {12, 26}}));
        bucket.closeSubpath();
        p.drawPath(bucket);
        p.setBrush(Qt::black);
        // The drop is centred on the hot spot and marks the point that is clicked.
        p.drawEllipse(QPointF(5, 27), 3, 3);
    });
}

} // namespace gm::app
