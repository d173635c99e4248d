#pragma once
// The crazy characters' view: the source picture under a drawing layer on
// the layered canvas, painting with the mouse (a character per 20 ms tick
// while the button is held; Shift erases, Ctrl+Shift writes the text of
// WordEdit), the automatic run of the Start button, undo, Clear, the
// transparency bar and the colour box of "Color select".

#include "app/views/LayeredArtView.h"
#include "render/CrazyCharacters.h"

#include <QWidget>

class QKeyEvent;
class QPushButton;
class QTimer;

namespace gm::app {

// HSVBox: saturation across, value upwards, at the hue of the chosen colour.
// A click picks saturation and value there; the small button beside it opens
// the colour dialog. Two shaded panels mark where the automatic run's
// value/saturation limits keep characters out.
class HsvBox : public QWidget
{
    Q_OBJECT
public:
    explicit HsvBox(QWidget *parent = nullptr);

    QColor colour() const { return m_colour; }
    void setColour(const QColor &colour);
    // The limits overlay: value limit, saturation limit (percent), inverted.
    void setLimits(int lumLimit, int satLimit, bool invert);
    // The two overlay panels in the box's coordinates.
    QRect limitPanel(int index) const { return m_panels[index]; }

Q_SIGNALS:
    void colourChanged(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void pick(const QPoint &pos);
    void layoutPanels();

    QColor m_colour;
    int m_lum = 0, m_sat = 0;
    bool m_invert = false;
    QRect m_panels[2];
};

class CrazyView : public LayeredArtView
{
    Q_OBJECT
public:
    explicit CrazyView(AppHost &window);

    void installStart() override;
    // A texture goes on the work copy of the last automatic run (Create):
    // says so when there is none, or when strokes were painted since.
    QString textureNote() const override;
    // "Create Crazy Art": the automatic run.
    void start();

    // Rebuild of the layers after a picture is loaded.
    void updateLayers();
    // Ctrl+Z: the drawing layer as before the last stroke (one step only).
    void undo();
    // Clear: an empty drawing layer and an empty placed list.
    void clear();
    // Keys while crazy characters or draw lines is the art mode (the
    // painting mode, this view's pointer and the text line of WordEdit); the
    // main window passes them before its controls see them, and undoes.
    void keyPressed(QKeyEvent *event);
    void keyReleased(QKeyEvent *event);
    // TransBar: the drawing layer's opacity is 255 - round(2.55 * position).
    void setTransparency(int position);

    const CrazyState &state() const { return m_state; }
    HsvBox *hsvBox() const { return m_hsv; }
    int textLineIndex() const { return m_textLine; }
    static constexpr int kDrawingLayer = 1;

private:
    void pressed(const QPoint &p, Qt::MouseButton button);
    void moved(const QPoint &p);
    void released(Qt::MouseButton button);
    void tick();
    void setWordEditLine(int index);
    void buildPanelControls();
    void updateLimits();
    void reportListFull();
    CrazySettings settings() const;

    CrazyState m_state;
    QTimer *m_timer;
    QImage m_colourPicture;
    Random m_random;
    HsvBox *m_hsv = nullptr;
    QPushButton *m_clearBtn = nullptr;
    bool m_layerSaved = false;
    bool m_paintedSinceRun = false; // strokes painted since the last automatic run
    bool m_runGuard = false;
    bool m_fullReported = false;
    int m_textLine = 0;
};

} // namespace gm::app
