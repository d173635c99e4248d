/*
 * Shows a picture scaled to fit the widget with a half-transparent mask layer over it, and turns
 * left-button drags into mask edits. Mouse positions go through toPicture() into picture pixels,
 * the editor changes its layer, and paintEvent() draws that layer over the source. Zoom is worked
 * out afresh from the widget's size on each use, so painting and hit-testing agree after a resize.
 */
#include "app/MaskView.h"

#include "app/DrawnIcons.h"
#include "core/Numeric.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>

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
        // The origin moves to the hot spot before rotating, so the tip drawn at (0, 0) is the
        // pixel that edits.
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
        // The black drop is centred on the hot spot and marks where the fill starts.
        p.drawEllipse(QPointF(5, 27), 3, 3);
    });
}

MaskView::MaskView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DensMask"));
    setMinimumSize(200, 150);
    updateCursor();
}

void MaskView::setSource(const QImage &source)
{
    // RGB32 drops the alpha channel. The editor is then reset to the same size, so mask and
    // picture pixels match one to one.
    m_source = source.convertToFormat(QImage::Format_RGB32);
    m_editor.reset(m_source.size());
    setTool(MaskTool::Pen);
    update();
}

void MaskView::setTool(MaskTool tool)
{
    m_editor.setTool(tool);
    updateCursor();
    update();
}

void MaskView::setWorkspaceColour(const QColor &c)
{
    m_workspace = c;
    update();
}

QRectF MaskView::pictureRect() const
{
    // The null check also keeps zoom() from dividing by a zero width or height.
    if (m_source.isNull())
        return {};
    const double z = zoom() / 100.0;
    const QSizeF size(m_source.width() * z, m_source.height() * z);
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

double MaskView::zoom() const
{
    if (m_source.isNull())
        return 100.0;
    // The tighter side decides and 5 % is left free. An 800 x 400 picture in a 400 x 300 view
    // gives 0.95 * min(0.5, 0.75) = 0.475, returned as 47.5 percent; pictureRect() then yields 380
    // x 190 at (10, 55).
    const double z = 0.95 * std::min(double(width()) / m_source.width(), double(height()) / m_source.height());
    return z * 100.0;
}

QPoint MaskView::toPicture(const QPoint &viewPos) const
{
    const QRectF r = pictureRect();
    const double z = zoom();
    // Zoom is a percentage here, hence the factor 100: with that example, view x 200 becomes (200
    // - 10) / 47.5 * 100 = 400. The result is not clamped, so a point in the margin gives
    // coordinates outside the picture.
    return {roundHalfEven((viewPos.x() - r.x()) / z * 100.0), roundHalfEven((viewPos.y() - r.y()) / z * 100.0)};
}

void MaskView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_workspace);
    if (m_source.isNull())
        return;
    const QRectF r = pictureRect();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(r, m_source);
    // The mask is drawn at about 86 % opacity, so the picture stays visible beneath it.
    p.setOpacity(220.0 / 255.0);
    p.drawImage(r, m_editor.layer());
}

void MaskView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_source.isNull())
        return;
    m_editor.press(toPicture(event->position().toPoint()), m_penWidth);
    update();
    Q_EMIT maskChanged();
}

void MaskView::mouseMoveEvent(QMouseEvent *event)
{
    // Moves count only while the editor is in a stroke, which a left press on a loaded picture
    // starts.
    if (m_editor.painting()) {
        m_editor.move(toPicture(event->position().toPoint()));
        Q_EMIT maskChanged();
    }
    update();
}

void MaskView::mouseReleaseEvent(QMouseEvent *) { m_editor.release(); }

void MaskView::updateCursor()
{
    switch (m_editor.tool()) {
    case MaskTool::Pen: setCursor(pencilCursor()); break;
    case MaskTool::Eraser: setCursor(eraserCursor()); break;
    case MaskTool::Bucket: setCursor(bucketCursor()); break;
    }
}

} // namespace gm::app
