#pragma once
// The "Density mask" view: the source picture with the painted mask layer
// over it (transparency 220 of 255). The left mouse button paints with the
// current tool of the mask editor; the picture is shown fitted to the view.

#include "prep/DensityMask.h"

#include <QImage>
#include <QWidget>

#include <functional>

namespace gm::app {

class MaskView : public QWidget
{
    Q_OBJECT
public:
    explicit MaskView(QWidget *parent = nullptr);

    // A new source picture: the mask restarts white at its size.
    void setSource(const QImage &source);
    const QImage &source() const { return m_source; }

    MaskEditor &editor() { return m_editor; }
    const MaskEditor &editor() const { return m_editor; }

    // The pen and eraser width in mask pixels, asked at every press (the
    // project's "Pen" value); 4 when unset.
    std::function<int()> penWidth;
    void setTool(MaskTool tool);
    // Zoom in percent; 0 fits the picture to the view.
    double zoom() const;

    // A view position as a mask pixel: round((x - offset) / zoom * 100).
    QPoint toPicture(const QPoint &viewPos) const;

    void setWorkspaceColour(const QColor &c);

Q_SIGNALS:
    void maskChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF pictureRect() const;
    void updateCursor();

    QImage m_source;
    MaskEditor m_editor;
    QColor m_workspace = QColor(0xE6, 0xE6, 0xE6);
};

} // namespace gm::app
