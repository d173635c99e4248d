/*
 * Ties a viewer tab to its art type through the art table, and gives art made of one picture a
 * ready view that passes showing, zooming and reading back to a ScalableViewer. The view keeps no
 * picture itself: result() reads back what the viewer holds.
 */
#include "app/views/ArtView.h"

#include "app/host/AppHost.h"
#include "app/canvas/ScalableViewer.h"
#include "prep/Texture.h"

namespace gm::app {

int artModeOfTab(ViewerTab tab)
{
    const ArtRow *row = artOfTab(int(tab));
    return row ? row->code : ArtNone;
}

ArtView::ArtView(AppHost &window, ViewerTab tab)
    : QObject(&window)
    , m_window(window)
    , m_tab(tab)
{
}

QString ArtView::workCopyName() const { return textureResultFileName(artMode()); }

ScalableArtView::ScalableArtView(AppHost &window, ViewerTab tab)
    : ArtView(window, tab)
    , m_viewer(new ScalableViewer)
{
    // The viewer is made without a parent, and a tab that has no row in the art table leaves it
    // unnamed.
    if (const ArtRow *row = artOfTab(int(tab)))
        m_viewer->setObjectName(QString::fromLatin1(row->viewerName));
}

QWidget *ScalableArtView::widget() const { return m_viewer; }

QImage ScalableArtView::result() const { return m_viewer->image(); }

void ScalableArtView::showTextured(const QImage &picture) { m_viewer->setImage(picture); }

void ScalableArtView::setWorkspaceColour(const QColor &colour) { m_viewer->setWorkspaceColour(colour); }

double ScalableArtView::scale() const { return m_viewer->scale(); }

void ScalableArtView::setScale(double scale) { m_viewer->setScale(scale); }

double ScalableArtView::fitScale(double factor) const { return m_viewer->fitScale(factor); }

} // namespace gm::app
