/*
 * Shows a layer stack in a scrolling, zoomable view and reports the pointer in picture
 * coordinates. m_shown caches the blended layers: refresh() updates it after the layers change,
 * and paintEvent() scales the exposed part of it into the viewport with any live preview on top.
 * imageOrigin() and m_scale give the mapping between picture and view that painting and pointer
 * positions share. Code that draws into a layer must call refresh() afterwards, or the view and
 * picture() keep the old content.
 */
#include "app/canvas/LayeredCanvas.h"

#include "app/ui/Cursors.h"
#include "app/canvas/ZoomGeometry.h"
#include "core/Numeric.h"
#include "core/PictureMemory.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace gm::app {

LayeredCanvas::LayeredCanvas(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // paintEvent() fills the exposed area itself, so Qt need not clear it first.
    viewport()->setAutoFillBackground(false);
    // Every move reports the pointer, pressed or not.
    viewport()->setMouseTracking(true);
    setMouseTracking(true);
    setPointerShape(PointerShape::Arrow);
}

// The area is in picture coordinates, and the picture is stretched to it. The preview stays out of
// the layers and out of picture(), and the next refresh() drops it.
void LayeredCanvas::setLivePreview(const QImage &picture, const QRectF &area)
{
    m_live = picture;
    m_liveArea = area;
    viewport()->update();
}

void LayeredCanvas::clearLivePreview()
{
    if (m_live.isNull())
        return;
    m_live = QImage();
    viewport()->update();
}

QRectF LayeredCanvas::visibleArea() const
{
    if (m_layers.isEmpty())
        return {};
    const QPointF o = imageOrigin();
    // View to picture: with the origin at -200, scale 2 and a viewport 800 wide, the view starts
    // at picture x 100 and spans 400. The intersection then cuts off margins around a small
    // picture.
    const QRectF seen(-o.x() / m_scale, -o.y() / m_scale, viewport()->width() / m_scale,
                      viewport()->height() / m_scale);
    return seen & QRectF(QPointF(0, 0), QSizeF(m_layers.size()));
}

void LayeredCanvas::refresh(const QRect &pictureArea)
{
    // The layers changed: what they show now replaces a preview.
    const bool hadPreview = !m_live.isNull();
    m_live = QImage();
    if (m_layers.isEmpty()) {
        m_shown = QImage();
    } else if (m_shown.size() != m_layers.size() || pictureArea.isEmpty()) {
        // A changed size or an empty area rebuilds the whole cache. If the allocation gives a null
        // image, just the workspace colour is painted and the next refresh tries again.
        m_shown = allocateImage(m_layers.size(), QImage::Format_ARGB32_Premultiplied, nullptr, PictureKind::Result);
        if (!m_shown.isNull())
            m_layers.compositeInto(m_shown, QRect());
    } else {
        m_layers.compositeInto(m_shown, pictureArea);
    }
    updateScrollBars();
    // A dropped preview may have covered more than the changed area, so the whole view is
    // repainted then.
    if (pictureArea.isEmpty() || hadPreview) {
        viewport()->update();
    } else {
        const QPointF o = imageOrigin();
        // Picture to view: origin (10, 10), scale 2 and a 20 x 10 area at (5, 5) give 40 x 20 at
        // (20, 20). The margin of 2 makes that 44 x 24 at (18, 18), for edges where scaling blends
        // neighbouring pixels.
        const QRectF shown(o.x() + pictureArea.x() * m_scale, o.y() + pictureArea.y() * m_scale,
                           pictureArea.width() * m_scale, pictureArea.height() * m_scale);
        viewport()->update(shown.toAlignedRect().adjusted(-2, -2, 2, 2));
    }
}

QImage LayeredCanvas::picture() const
{
    if (m_shown.isNull())
        return {};
    return m_shown.convertToFormat(QImage::Format_RGB32);
}

void LayeredCanvas::setScale(double scale)
{
    // Written as a negation so that NaN is refused too; the scale is a divisor throughout.
    if (!(scale > 0.0))
        return;
    // Keep the centre of the view on the same picture point.
    const QPointF centre = viewport()->rect().center();
    const QPointF o = imageOrigin();
    // Worked out with the old scale and origin, so it has to come before m_scale changes. The
    // scroll bars get their new range next, before the view is scrolled back to this point.
    const QPointF anchor((centre.x() - o.x()) / m_scale, (centre.y() - o.y()) / m_scale);
    m_scale = scale;
    updateScrollBars();
    if (!m_shown.isNull())
        zoom::scrollAnchorTo(*this, anchor, centre, m_scale);
    viewport()->update();
}

double LayeredCanvas::fitScale(double factor) const
{
    // The viewport size without scroll bars, so the result doesn't depend on whether they are
    // showing.
    return zoom::fitScale(m_layers.size(), maximumViewportSize(), factor);
}

void LayeredCanvas::setSmoothing(bool on)
{
    if (m_smooth == on)
        return;
    m_smooth = on;
    viewport()->update();
}

void LayeredCanvas::setWorkspaceColour(const QColor &colour)
{
    m_workspace = colour;
    viewport()->update();
}

void LayeredCanvas::setPointerShape(PointerShape shape)
{
    // Remembered because panning puts its own cursor on the viewport and the release has to bring
    // this one back.
    m_shape = shape;
    switch (shape) {
    case PointerShape::Arrow: viewport()->setCursor(Qt::ArrowCursor); break;
    case PointerShape::Pencil: viewport()->setCursor(pencilCursor()); break;
    case PointerShape::Eraser: viewport()->setCursor(eraserCursor()); break;
    case PointerShape::TextBeam: viewport()->setCursor(Qt::IBeamCursor); break;
    case PointerShape::Busy: viewport()->setCursor(Qt::WaitCursor); break;
    }
}

QPointF LayeredCanvas::imageOrigin() const
{
    return zoom::imageOrigin(*this, m_layers.size(), m_scale);
}

QPoint LayeredCanvas::toPicture(const QPointF &viewPos) const
{
    const QPointF o = imageOrigin();
    // The result is not limited to the picture: a point left of it or above it can give negative
    // values, so receivers of the pointer signals must check the range. View x 110 with origin 10
    // and scale 4 gives 25.
    return {roundHalfEven((viewPos.x() - o.x()) / m_scale), roundHalfEven((viewPos.y() - o.y()) / m_scale)};
}

void LayeredCanvas::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    p.fillRect(event->rect(), m_workspace);
    if (m_shown.isNull())
        return;
    const QPointF o = imageOrigin();
    const QRectF target(o, QSizeF(m_shown.width() * m_scale, m_shown.height() * m_scale));
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_smooth);
    // Only the part of the picture under the exposed area is scaled.
    const QRectF exposed = QRectF(event->rect()) & target;
    if (exposed.isEmpty())
        return;
    // Kept in fractions, so a partial repaint lines up with the pixels around it. With origin 10
    // and scale 4, an exposed strip at x 50, 40 wide, reads 10 picture columns from x 10.
    const QRectF source((exposed.x() - o.x()) / m_scale, (exposed.y() - o.y()) / m_scale,
                        exposed.width() / m_scale, exposed.height() / m_scale);
    p.drawImage(exposed, m_shown, source);
    if (!m_live.isNull()) {
        // The preview is smoothed even when smoothing is off for the picture.
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRectF(o + m_liveArea.topLeft() * m_scale, m_liveArea.size() * m_scale), m_live);
    }
}

void LayeredCanvas::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void LayeredCanvas::mousePressEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    m_pointer = toPicture(pos);
    if (event->button() == Qt::MiddleButton || event->button() == Qt::RightButton) {
        m_panning = true;
        m_panFrom = pos.toPoint();
        // Set past setPointerShape(), so m_shape keeps the shape to return to. The press is still
        // reported below, so receivers see panning buttons too.
        viewport()->setCursor(Qt::SizeAllCursor);
    }
    Q_EMIT pointerPressed(m_pointer, event->button(), event->modifiers());
}

void LayeredCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    if (m_panning) {
        const QPoint now = pos.toPoint();
        // Dragging from x 100 to 90 raises the scroll value by 10, so the picture follows the
        // pointer. m_panFrom moves along, making each event add just its own step.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + m_panFrom.x() - now.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() + m_panFrom.y() - now.y());
        m_panFrom = now;
    }
    // Taken after the scrolling, so the position fits the view as it now stands.
    m_pointer = toPicture(pos);
    Q_EMIT pointerMoved(m_pointer, event->buttons());
}

void LayeredCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    m_pointer = toPicture(event->position());
    if (m_panning && (event->button() == Qt::MiddleButton || event->button() == Qt::RightButton)) {
        m_panning = false;
        setPointerShape(m_shape);
    }
    Q_EMIT pointerReleased(m_pointer, event->button());
}

// The scroll position is applied when painting, so the distances are not needed here.
void LayeredCanvas::scrollContentsBy(int, int) { viewport()->update(); }

void LayeredCanvas::updateScrollBars()
{
    zoom::updateScrollBars(*this, m_layers.size(), m_scale);
}

} // namespace gm::app
