#pragma once
// The layered view that the painting art types share (crazy characters, draw
// lines, expander). It shows a LayerStack zoomed and scrolled like the result
// viewers and reports the pointer in picture pixels; it never decides what is
// drawn.
//
// How to use it:
//   auto *canvas = new LayeredCanvas;
//   LayerStack &layers = canvas->layers();
//   layers.clear();
//   layers.addLayer(picture);                       // layer 0
//   const int ink = layers.addLayer(picture.size(), Qt::white);
//   layers.setDarken(ink, true);                    // or setOpacity(ink, 128)
//   layers.setCurrent(ink);
//   canvas->refresh();                              // after every change
//   connect(canvas, &LayeredCanvas::pointerPressed, ...);   // picture pixels
//   // on press: layers.saveUndoState(); draw into layers.image(ink) with a
//   // QPainter; canvas->refresh(changedRect);
//   // Ctrl+Z: if (layers.undo()) canvas->refresh();
//   canvas->setPointerShape(PointerShape::Pencil);
// Zoom goes through setScale()/fitScale() (the main window's zoom bar does it
// for the active view); scrolling is by the scroll bars, the wheel, or
// dragging with the middle or right button.

#include "app/canvas/LayerStack.h"

#include <QAbstractScrollArea>
#include <QCursor>

namespace gm::app {

enum class PointerShape {
    Arrow,
    Pencil,   // the program's own pictures (shared with the mask editor)
    Eraser,
    TextBeam,
    Busy,
};

class LayeredCanvas : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit LayeredCanvas(QWidget *parent = nullptr);

    LayerStack &layers() { return m_layers; }
    const LayerStack &layers() const { return m_layers; }
    // Redraw after the layers changed; `pictureArea` (picture pixels) limits
    // the work, everything when empty.
    void refresh(const QRect &pictureArea = QRect());
    // The layers drawn together, as shown (null when there is no layer).
    QImage picture() const;

    // A live preview: `picture` (at any scale) shown over `area` (picture
    // pixels) in place of the layers until they change (refresh()) or
    // clearLivePreview(). It never becomes a layer.
    void setLivePreview(const QImage &picture, const QRectF &area);
    void clearLivePreview();
    bool showsLivePreview() const { return !m_live.isNull(); }
    const QImage &livePreview() const { return m_live; }
    // The part of the picture inside the view, in picture pixels.
    QRectF visibleArea() const;

    double scale() const { return m_scale; }
    void setScale(double scale);
    double fitScale(double factor = 0.95) const;
    // Smooth scaling of the display (off: nearest pixel).
    void setSmoothing(bool on);
    void setWorkspaceColour(const QColor &colour);
    QColor workspaceColour() const { return m_workspace; }

    void setPointerShape(PointerShape shape);
    PointerShape pointerShape() const { return m_shape; }

    // Where the picture's top-left corner lies in view coordinates.
    QPointF imageOrigin() const;
    // A view position in picture pixels: round((view + scroll - origin) /
    // zoom), halves to even.
    QPoint toPicture(const QPointF &viewPos) const;
    // The last pointer position in picture pixels (every move stores it).
    QPoint pointer() const { return m_pointer; }

Q_SIGNALS:
    void pointerPressed(const QPoint &picturePos, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    void pointerMoved(const QPoint &picturePos, Qt::MouseButtons buttons);
    void pointerReleased(const QPoint &picturePos, Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollBars();

    LayerStack m_layers;
    QImage m_shown; // the composite, kept between paints
    QImage m_live;
    QRectF m_liveArea;
    double m_scale = 1.0;
    bool m_smooth = false;
    QColor m_workspace = QColor(0xE6, 0xE6, 0xE6);
    PointerShape m_shape = PointerShape::Arrow;
    QPoint m_pointer;
    bool m_panning = false;
    QPoint m_panFrom;
};

} // namespace gm::app
