/*
 * Displays a finished picture, or a preview in its place, with zoom and drag scrolling. A live
 * preview takes precedence over the other pictures, and shownSize() gives the size that scroll
 * bars, fitting and coordinate conversion all work from. Whatever changes that size must therefore
 * be followed by updateScrollBars(). viewMoved() tells listeners that scrolling, zooming or
 * resizing may have changed the visible part.
 */
#include "app/canvas/ScalableViewer.h"

#include "app/canvas/ZoomGeometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace gm::app {

ScalableViewer::ScalableViewer(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setMouseTracking(false);
    updateCursor();
}

void ScalableViewer::setImage(const QImage &image)
{
    // A new result ends any preview.
    m_image = image;
    m_preview = QImage();
    m_live = QImage();
    updateScrollBars();
    viewport()->update();
}

void ScalableViewer::clear()
{
    m_image = QImage();
    m_preview = QImage();
    m_live = QImage();
    updateScrollBars();
    viewport()->update();
}

void ScalableViewer::setPreview(const QImage &preview)
{
    m_preview = preview;
    // The two kinds of preview exclude each other: setting either one drops the other.
    m_live = QImage();
    updateScrollBars();
    viewport()->update();
}

void ScalableViewer::setLivePreview(const QImage &picture, const QRectF &area, QSize resultSize)
{
    // Taken before the members change, so that the scroll bars are touched only when the shown
    // size really differs.
    const QSize before = shownSize();
    m_live = picture;
    m_liveArea = area;
    m_liveSize = resultSize;
    m_preview = QImage();
    if (shownSize() != before)
        updateScrollBars();
    viewport()->update();
}

void ScalableViewer::clearLivePreview()
{
    if (m_live.isNull())
        return;
    m_live = QImage();
    updateScrollBars();
    viewport()->update();
}

QSize ScalableViewer::shownSize() const
{
    // A live picture may cover just part of the result at another resolution, so the full result
    // size is used in its place. A 400 x 300 preview of a 4000 x 3000 result scrolls like the full
    // result.
    return m_live.isNull() ? shownImage().size() : m_liveSize;
}

QRectF ScalableViewer::visibleArea() const
{
    const QSize size = shownSize();
    if (size.isEmpty())
        return {};
    const QPointF topLeft = toImage(QPoint(0, 0));
    const QSizeF seen(viewport()->width() / m_scale, viewport()->height() / m_scale);
    // Clipped to the picture, as a view larger than the picture also takes in the margins.
    return QRectF(topLeft, seen) & QRectF(QPointF(0, 0), QSizeF(size));
}

void ScalableViewer::clearPreview()
{
    // Without a preview nothing changes on screen, so no repaint is asked for.
    if (m_preview.isNull())
        return;
    m_preview = QImage();
    updateScrollBars();
    viewport()->update();
}

void ScalableViewer::setScale(double scale)
{
    // This form also turns away NaN, which would spoil the later divisions by m_scale.
    if (!(scale > 0.0))
        return;
    // Keep the centre of the view on the same picture point.
    const QPoint centre = viewport()->rect().center();
    // Read before m_scale changes, since toImage() divides by the current scale.
    const QPointF anchor = toImage(centre);
    m_scale = scale;
    updateScrollBars();
    if (!shownSize().isEmpty())
        zoom::scrollAnchorTo(*this, anchor, centre, m_scale);
    updateCursor();
    viewport()->update();
    // Scrolling to the anchor can already have sent this signal through scrollContentsBy(), so one
    // zoom may report more than once; listeners must cope with repeats.
    Q_EMIT viewMoved();
}

double ScalableViewer::fitScale(double factor) const
{
    return zoom::fitScale(shownSize(), maximumViewportSize(), factor);
}

void ScalableViewer::setWorkspaceColour(const QColor &c)
{
    m_workspace = c;
    viewport()->update();
}

void ScalableViewer::scrollBy(int dx, int dy)
{
    // The bars clamp to their ranges, so a drag past the edge simply stops there.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
}

QPointF ScalableViewer::imageOrigin() const
{
    return zoom::imageOrigin(*this, shownSize(), m_scale);
}

QPointF ScalableViewer::toImage(const QPoint &viewPos) const
{
    const QPointF o = imageOrigin();
    // Fractions are kept and nothing is clamped; a point in the margin gives negative values or
    // values beyond the size.
    return {(viewPos.x() - o.x()) / m_scale, (viewPos.y() - o.y()) / m_scale};
}

void ScalableViewer::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), m_workspace);
    const QPointF o = imageOrigin();
    if (!m_live.isNull()) {
        const QRectF target(o + m_liveArea.topLeft() * m_scale, m_liveArea.size() * m_scale);
        // Smooths when shrinking, not when enlarging. A picture 800 wide over an area 1000 wide is
        // drawn 500 wide at scale 0.5 and smoothed; at scale 2 it is 2000 wide and keeps hard
        // pixel edges.
        p.setRenderHint(QPainter::SmoothPixmapTransform, target.width() < m_live.width());
        p.drawImage(target, m_live);
        // The picture beneath is not drawn, so the workspace colour shows outside the live area.
        return;
    }
    if (shownImage().isNull())
        return;
    const QRectF target(o, QSizeF(shownImage().width() * m_scale, shownImage().height() * m_scale));
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_scale < 1.0);
    p.drawImage(target, shownImage());
}

void ScalableViewer::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    // The zoom stays as it was, but a different part of the picture may now be visible.
    Q_EMIT viewMoved();
}

void ScalableViewer::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_oldMousePos = event->position().toPoint();
    viewport()->setCursor(Qt::SizeAllCursor);
    // Gives both the view position and the unrounded picture position; the drag has already begun
    // when receivers run.
    Q_EMIT leftPressed(m_oldMousePos, toImage(m_oldMousePos), event->modifiers());
}

void ScalableViewer::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const QPoint pos = event->position().toPoint();
    scrollBy(m_oldMousePos.x() - pos.x(), m_oldMousePos.y() - pos.y());
    // Each move scrolls by the step since the last one, so the start point has to advance.
    m_oldMousePos = pos;
    viewport()->update();
}

void ScalableViewer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    // Brings back the cursor that suits the zoom in place of the drag cursor.
    updateCursor();
}

void ScalableViewer::scrollContentsBy(int, int)
{
    // Reached from the scroll bars, the wheel and dragging alike, which makes it the common place
    // to report scrolling.
    viewport()->update();
    Q_EMIT viewMoved();
}

void ScalableViewer::updateScrollBars()
{
    zoom::updateScrollBars(*this, shownSize(), m_scale);
}

void ScalableViewer::updateCursor()
{
    // The arrow up to 100 %, the pointing hand above.
    viewport()->setCursor(m_scale > 1.0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

} // namespace gm::app
