#pragma once
// The draw-lines view: the user draws lines over a faint copy of the picture
// and Create turns them into line characters on the grid. Layers: white,
// the picture (guide), the grid, the text and the drawn lines; the upper
// three darken what lies below. The mouse only paints into the drawn-lines
// layer; the render reads a copy of it.

#include "app/views/LayeredArtView.h"

#include <QPointF>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace gm::app {

class DrawLinesView : public LayeredArtView
{
    Q_OBJECT
public:
    enum Layer { White = 0, Guide = 1, Grid = 2, Text = 3, Drawn = 4 };

    explicit DrawLinesView(AppHost &window);

    QWidget *widget() const override { return m_box; }
    QString workCopyName() const override;
    void installStart() override;

    // Layers to the picture's size, cleared, the grid rebuilt (a new
    // picture, a new grid size, Clear).
    void updateDrawLayers();
    // Create: the drawn lines become characters (off the user-interface
    // thread); false when nothing could start.
    bool create();
    // Clear: unsaved lines are asked about first.
    void clearDrawnLines();
    bool undoLineDraw();
    // A texture applied goes into the text layer (undoable).
    void showTextured(const QImage &picture) override;
    // The pointer: the eraser while Shift is held (a line then paints
    // white), the pencil otherwise.
    void setEraserPointer(bool eraser);
    void showLayers();

    QPushButton *clearButton() const { return m_clear; }
    QCheckBox *gridBox() const { return m_gridBox; }
    QCheckBox *textBox() const { return m_textBox; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ensureLayers();
    void pressed(const QPoint &p, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    void moved(const QPoint &p, Qt::MouseButtons buttons);

    QWidget *m_box;
    QPushButton *m_clear;
    QCheckBox *m_gridBox;
    QCheckBox *m_textBox;
    qint64 m_pictureKey = 0;
    QPoint m_pen;
    bool m_down = false;
    QLineEdit *m_signEdit = nullptr;
    QString m_signBefore; // the drawing string when the last key went down
};

} // namespace gm::app
