#pragma once
// The text mosaic's view: its start command, the circle preview of the
// circular text mosaic and the circle centre picked with Ctrl+click.

#include "app/views/ArtView.h"

#include <QPointF>

namespace gm::app {

class MosaicView : public ScalableArtView
{
    Q_OBJECT
public:
    explicit MosaicView(AppHost &window);

    void installStart() override;
    // "Start Text Mosaic".
    void start();

    // The centre of the circular text mosaic as fractions of the picture.
    QPointF circleCentre() const { return m_circleCentre; }
    // A picture position in the viewer becomes the circle centre; with the
    // circular text on, the preview is redrawn.
    void setCircleCentreFromView(const QPointF &imagePos);
    // The circular text was switched on: centre in the middle, preview.
    void circleSwitchedOn();
    void circleSwitchedOff();
    // The spiral of the circle settings over a white picture of the source's size.
    void showCirclePreview();

private:
    QPointF m_circleCentre{0.5, 0.5};
};

} // namespace gm::app
