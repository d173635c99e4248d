#include "app/views/ArtView.h"

#include "app/host/AppHost.h"
#include "app/canvas/ScalableViewer.h"
#include "prep/Texture.h"

namespace gm::app {

namespace {
const char *const kViewerNames[] = {"MosaicViewer32", "ASCIIViewer32", "WordViewer32", "CrazyImage",
                                    "DrawImage", "TextViewer32", "ExpandImage"};
} // namespace

int artModeOfTab(ViewerTab tab)
{
    switch (tab) {
    case ViewerTab::Mosaic: return ArtMosaic;
    case ViewerTab::ASCII: return ArtASCII;
    case ViewerTab::Word: return ArtWord;
    case ViewerTab::Crazy: return ArtCrazy;
    case ViewerTab::Draw: return ArtDraw;
    case ViewerTab::Text: return ArtText;
    case ViewerTab::Expand: return ArtExpand;
    default: return ArtNone;
    }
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
    const int t = int(tab);
    if (t >= 0 && t < kArtViewCount)
        m_viewer->setObjectName(QString::fromLatin1(kViewerNames[t]));
}

QWidget *ScalableArtView::widget() const { return m_viewer; }

QImage ScalableArtView::result() const { return m_viewer->image(); }

void ScalableArtView::showTextured(const QImage &picture) { m_viewer->setImage(picture); }

void ScalableArtView::setWorkspaceColour(const QColor &colour) { m_viewer->setWorkspaceColour(colour); }

double ScalableArtView::scale() const { return m_viewer->scale(); }

void ScalableArtView::setScale(double scale) { m_viewer->setScale(scale); }

double ScalableArtView::fitScale(double factor) const { return m_viewer->fitScale(factor); }

} // namespace gm::app
