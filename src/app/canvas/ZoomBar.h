#pragma once
// The zoom bar under the viewers: "Fit", "100%" and "200%", the scale slider
// (5 to 200 %) with the scale shown beside it, and the transparency slider
// that the crazy characters' view shows.

#include <QWidget>

class QLabel;
class QSlider;

namespace gm::app {

// What the zoom bar zooms: a view with a scale and a scale that fits it.
class Zoomable
{
public:
    virtual ~Zoomable() = default;
    // Zoom as a factor (1 = 100 %); fitScale is the zoom at which the picture
    // fits the view times `factor`, 0 when there is no picture.
    virtual double scale() const = 0;
    virtual void setScale(double scale) = 0;
    virtual double fitScale(double factor) const = 0;
};

class ZoomBar : public QWidget
{
    Q_OBJECT
public:
    explicit ZoomBar(QWidget *parent = nullptr);

    // The view the buttons and the slider zoom (null: they do nothing).
    void setTarget(Zoomable *target);
    // Fits `view` into its area (95 % of it) and shows the scale.
    void fit(Zoomable *view);
    // A button of the target (0 fit, 1 100 %, 2 200 %) or, with -1, the slider.
    void zoom(int button);
    // The slider and the label follow the target's scale.
    void showTargetScale();

    QLabel *caption() const { return m_caption; }
    QSlider *transparencyBar() const { return m_transBar; }
    QLabel *transparencyLabel() const { return m_transLbl; }
    void setTransparencyShown(bool shown);

private:
    void setBar(int percent);

    Zoomable *m_target = nullptr;
    QLabel *m_caption = nullptr;
    QSlider *m_bar = nullptr;
    QLabel *m_label = nullptr;
    QSlider *m_transBar = nullptr;
    QLabel *m_transLbl = nullptr;
    double m_fitScale = 1.0;
};

} // namespace gm::app
