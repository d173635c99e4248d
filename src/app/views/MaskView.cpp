/*
 * Shows a picture with a paintable mask over it and passes mouse presses, moves and releases on to
 * the mask editor. setSource() has to come first, since it sizes the mask to the picture; before
 * that only the background is drawn and presses are ignored. Zoom and offset are worked out from
 * the widget's size at each call, so drawing and mouse positions share one geometry.
 */
#include "app/views/MaskView.h"

#include "app/ui/Cursors.h"
#include "core/Numeric.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace gm::app {

MaskView::MaskView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DensMask"));
    setMinimumSize(200, 150);
    updateCursor();
}

void MaskView::setSource(const QImage &source)
{
    m_source = source.convertToFormat(QImage::Format_RGB32);
    m_editor.reset(m_source.size());
    setTool(MaskTool::Pen);
    update();
}

// Changing the tool through editor() instead would leave the old cursor showing.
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
    const double z = 0.95 * std::min(double(width()) / m_source.width(), double(height()) / m_source.height());
    return z * 100.0;
}

QPoint MaskView::toPicture(const QPoint &viewPos) const
{
    // An 800 x 400 picture in a 400 x 300 view has zoom 47.5 and offset (10, 55), so view point
    // (200, 150) gives pixel (400, 200). Nothing is clamped: view x 0 gives -21.
    const QRectF r = pictureRect();
    const double z = zoom();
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
    // Set after the source is drawn, so only the mask is translucent and the picture shows through
    // it.
    p.setOpacity(220.0 / 255.0);
    p.drawImage(r, m_editor.layer());
}

void MaskView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_source.isNull())
        return;
    // The width is handed over at the press alone; moves pass just a position.
    m_editor.press(toPicture(event->position().toPoint()), penWidth ? penWidth() : 4);
    update();
    Q_EMIT maskChanged();
}

void MaskView::mouseMoveEvent(QMouseEvent *event)
{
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
