#pragma once
// A scrollable, zoomable view of one 32-bit picture: the four result viewers
// of the main window. The picture is drawn at a scale factor, centred while it
// is smaller than the view; the left mouse button drags it around.

#include <QAbstractScrollArea>
#include <QImage>

namespace gm::app {

class ScalableViewer : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit ScalableViewer(QWidget *parent = nullptr);

    // The viewer keeps its own copy of the picture: the result that Save,
    // the exports and the texture tool take.
    void setImage(const QImage &image);
    const QImage &image() const { return m_image; }
    void clear();

    // A preview shown in place of the result until the next result or
    // clearPreview(); it never becomes the result.
    void setPreview(const QImage &preview);
    void clearPreview();
    bool showsPreview() const { return !m_preview.isNull(); }
    // What the viewer draws: the preview when there is one, else the result.
    const QImage &shownImage() const { return m_preview.isNull() ? m_image : m_preview; }

    // A live preview: the result Start would make, `resultSize` pixels,
    // of which `picture` shows `area` (in result pixels, at any scale). It is
    // drawn in place of the result and the preview above until the next
    // result, preview or clearLivePreview(); it never becomes the result.
    void setLivePreview(const QImage &picture, const QRectF &area, QSize resultSize);
    void clearLivePreview();
    bool showsLivePreview() const { return !m_live.isNull(); }
    const QImage &livePreview() const { return m_live; }
    // The size of what the viewer shows (the live preview's result size, or
    // the shown image's size).
    QSize shownSize() const;
    // The part of the shown picture inside the view, in its pixels.
    QRectF visibleArea() const;

    double scale() const { return m_scale; }
    void setScale(double scale);

    // The scale at which the picture fits into the view with the given margin
    // factor (0.95 leaves a small border); 0 when there is no picture.
    double fitScale(double factor = 0.95) const;

    void setWorkspaceColour(const QColor &c);
    QColor workspaceColour() const { return m_workspace; }

    // Scrolls by a distance in view pixels (positive moves the picture left/up).
    void scrollBy(int dx, int dy);

    // Where the picture's top-left corner lies in view coordinates.
    QPointF imageOrigin() const;
    // A view position as a picture position in picture pixels.
    QPointF toImage(const QPoint &viewPos) const;

Q_SIGNALS:
    // Left button pressed at a view position; the picture position travels along.
    void leftPressed(const QPoint &viewPos, const QPointF &imagePos, Qt::KeyboardModifiers mods);
    // The part in view changed: scrolled, zoomed or resized.
    void viewMoved();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollBars();
    void updateCursor();

    QImage m_image;
    QImage m_preview;
    QImage m_live;
    QRectF m_liveArea;
    QSize m_liveSize;
    double m_scale = 1.0;
    QColor m_workspace = QColor(0xE6, 0xE6, 0xE6);
    bool m_dragging = false;
    QPoint m_oldMousePos;
};

} // namespace gm::app
