#pragma once
// An art type whose view is a LayeredCanvas (crazy characters, draw lines,
// expander). The result is the layers drawn together as shown; a textured
// result goes into the current layer.

#include "app/views/ArtView.h"
#include "app/canvas/LayeredCanvas.h"

namespace gm::app {

class LayeredArtView : public ArtView
{
    Q_OBJECT
public:
    LayeredArtView(AppHost &window, ViewerTab tab);

    LayeredCanvas *canvas() const { return m_canvas; }

    QWidget *widget() const override;
    QImage result() const override;
    void showTextured(const QImage &picture) override;
    // Ctrl+Z: the last saved state of a layer comes back; false when there is none.
    bool undo();
    void setWorkspaceColour(const QColor &colour) override;
    double scale() const override;
    void setScale(double scale) override;
    double fitScale(double factor) const override;

private:
    LayeredCanvas *m_canvas;
};

} // namespace gm::app
