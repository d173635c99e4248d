/*
 * Paints small square pictures through a callback, with the canvas, antialiasing and optionally a
 * bold font prepared beforehand.
 */
#include "app/ui/DrawnIcons.h"

#include <QPainter>

namespace gm::app {

QPixmap drawnPixmap(int side, const std::function<void(QPainter &)> &paint)
{
    QPixmap pm(side, side);
    // A new pixmap has undefined contents, so it is cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    p.end();
    return pm;
}

QPixmap letterPixmap(int side, int pixelSize, const std::function<void(QPainter &)> &paint)
{
    return drawnPixmap(side, [&](QPainter &p) {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setBold(true);
        f.setPixelSize(pixelSize);
        p.setFont(f);
        paint(p);
    });
}

} // namespace gm::app
