/*
 * Gives views built on a layered canvas their common behaviour, mostly by passing calls on to the
 * canvas and repainting it after its layers change.
 */
#include "app/views/LayeredArtView.h"

namespace gm::app {

LayeredArtView::LayeredArtView(AppHost &window, ViewerTab tab)
    : ArtView(window, tab)
    , m_canvas(new LayeredCanvas)
{
    // A tab without a row in the art table leaves the canvas unnamed.
    if (const ArtRow *row = artOfTab(int(tab)))
        m_canvas->setObjectName(QString::fromLatin1(row->viewerName));
}

QWidget *LayeredArtView::widget() const { return m_canvas; }

QImage LayeredArtView::result() const { return m_canvas->picture(); }

void LayeredArtView::showTextured(const QImage &picture)
{
    LayerStack &layers = m_canvas->layers();
    if (layers.isEmpty())
        return;
    // Opaque, like a 24-bit picture; Ctrl+Z takes it back.
    layers.saveUndoState();
    // The state is saved before this replacement, otherwise undo would bring back the texture
    // itself. Derived views choose the target by setting the current layer first.
    layers.setImage(layers.current(), picture.convertToFormat(QImage::Format_RGB32));
    m_canvas->refresh();
}

bool LayeredArtView::undo()
{
    // Without a saved state nothing has changed, so no repaint is needed.
    if (!m_canvas->layers().undo())
        return false;
    m_canvas->refresh();
    return true;
}

void LayeredArtView::setWorkspaceColour(const QColor &colour) { m_canvas->setWorkspaceColour(colour); }

double LayeredArtView::scale() const { return m_canvas->scale(); }

void LayeredArtView::setScale(double scale) { m_canvas->setScale(scale); }

double LayeredArtView::fitScale(double factor) const { return m_canvas->fitScale(factor); }

} // namespace gm::app
