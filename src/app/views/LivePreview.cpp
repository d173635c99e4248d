#include "app/views/LivePreview.h"

#include "app/canvas/LayeredCanvas.h"
#include "app/canvas/ScalableViewer.h"
#include "app/canvas/ZoomGeometry.h"
#include "app/host/AppHost.h"
#include "app/windows/ControlPanels.h"
#include "app/views/ArtStarts.h"
#include "app/views/CrazyView.h"
#include "app/views/MaskView.h"
#include "app/views/MosaicInputs.h"
#include "prep/DensityMask.h"
#include "render/TextMosaic.h"

#include <QPlainTextEdit>
#include <QTabWidget>

#include <cmath>
#include <vector>

namespace gm::app {

namespace {

struct ArtOfPanel {
    ArtCode art;
    ViewerTab tab;
};

// The art type of a docked panel that has a live preview.
std::optional<ArtOfPanel> previewOfPanel(PanelIndex panel)
{
    const ArtRow *art = artOfPanel(int(panel));
    if (!art || !art->hasPreview)
        return std::nullopt;
    return ArtOfPanel{art->code, static_cast<ViewerTab>(art->tab)};
}

// The viewers the live preview draws into in place of a result (the crazy
// characters' preview goes onto its canvas instead).
std::vector<ScalableViewer *> previewViewers(const AppHost &window)
{
    std::vector<ScalableViewer *> viewers;
    for (const ArtRow &art : artTable())
        if (art.hasPreview)
            if (ScalableViewer *viewer = window.viewer(static_cast<ViewerTab>(art.tab)))
                viewers.push_back(viewer);
    return viewers;
}

} // namespace

LivePreview::LivePreview(AppHost &window)
    : QObject(&window), m_window(window), m_seed(nextRenderSeed())
{
    m_kick.setSingleShot(true);
    m_kick.setInterval(0);
    connect(&m_kick, &QTimer::timeout, this, &LivePreview::requestNow);
    connect(&m_worker, &PreviewWorker::ready, this, &LivePreview::show);
    for (ScalableViewer *viewer : previewViewers(window))
        connect(viewer, &ScalableViewer::viewMoved, this, [this, viewer] { viewMoved(viewer); });
    // Every change of the settings, the text and the picture.
    connect(&window.context(), &AppContext::paramEdited, this, &LivePreview::schedule);
    if (ControlPanels *panels = window.panels()) {
        connect(panels, &ControlPanels::engineSelected, this, &LivePreview::schedule);
        if (panels->quickEdit)
            connect(panels->quickEdit, &QPlainTextEdit::textChanged, this, &LivePreview::schedule);
    }
    connect(&window, &AppHost::previewUpdated, this, &LivePreview::schedule);
    connect(&window.context(), &AppContext::textChanged, this, &LivePreview::schedule);
}

bool LivePreview::enabled() const { return m_window.settings().livePreview; }

void LivePreview::setEnabled(bool on)
{
    m_window.context().settings.livePreview = on;
    if (on) {
        schedule();
        return;
    }
    // The results come back into view.
    stop();
    for (ScalableViewer *viewer : previewViewers(m_window))
        viewer->clearLivePreview();
}

void LivePreview::schedule()
{
    if (enabled())
        m_kick.start();
}

void LivePreview::stop()
{
    // Both halves are needed: a timer still pending would start a new request right after the
    // worker was cancelled.
    m_kick.stop();
    m_worker.cancel();
}

void LivePreview::requestNow()
{
    AppHost &w = m_window;
    if (!enabled() || !w.uiLive() || w.sourceImage().isNull() || w.render().renderBusy())
        return;
    const std::optional<ArtOfPanel> target = previewOfPanel(w.dockedPanel());
    if (!target)
        return;
    ScalableViewer *viewer = w.viewer(target->tab);
    LayeredCanvas *canvas = target->art == ArtCrazy && w.crazyView() ? w.crazyView()->canvas() : nullptr;
    if (!viewer && !canvas)
        return;
    if (canvas && canvas->layers().count() <= CrazyView::kDrawingLayer)
        return;
    // The preview shows in its art type's viewer: from another art type's
    // tab it goes there; the mask, video and other tabs are left alone.
    const int current = w.viewerTabs()->currentIndex();
    if (current != int(target->tab)) {
        if (current < 0 || current >= kArtViewCount)
            return;
        w.changeViewerTab(target->tab);
    }

    const ProjectParameters &params = w.params();
    PreviewRequest r;
    r.art = target->art;
    r.picture = w.sourceImage();
    r.params = params;
    r.seed = m_seed;
    switch (target->art) {
    case ArtMosaic: {
        // The text Start would write, read without changing anything.
        MosaicInputs inputs = gatherMosaicInputs(w);
        r.text = std::move(inputs.text);
        r.highQuality = inputs.highQuality;
        r.circleCentre = w.circleCentre();
        r.densityMask = std::move(inputs.densityMask);
        break;
    }
    case ArtWord:
        r.text = w.sourceText().lines;
        r.wordInk.probeFontSize = w.renderFontSize();
        break;
    case ArtCrazy:
        // The run paints over the drawing layer as it is.
        if (w.context().picture)
            r.alpha = w.context().picture->alpha;
        r.crazyLayer = canvas->layers().image(CrazyView::kDrawingLayer);
        if (HsvBox *hsv = w.crazyView()->hsvBox())
            r.crazySelectColour = hsv->colour();
        break;
    default: // ASCII art needs nothing more; the others have no preview
        break;
    }

    const QSize resultSize = previewResultSize(r);
    if (resultSize.isEmpty())
        return;
    // A result of another size is shown whole, fitted to the view, as a
    // finished render is; otherwise the preview follows the view's zoom and
    // covers the part in view.
    if (canvas) {
        // The canvas keeps its zoom: the preview follows it.
        m_fit = false;
        r.zoom = canvas->scale();
        r.visible = canvas->visibleArea().toAlignedRect();
    } else {
        m_fit = viewer->shownSize() != resultSize;
        if (m_fit) {
            r.zoom = zoom::fitScale(resultSize, viewer->maximumViewportSize(), 0.95);
        } else {
            r.zoom = viewer->scale();
            r.visible = viewer->visibleArea().toAlignedRect();
        }
    }
    m_tab = target->tab;
    m_requested = m_worker.request(std::move(r));
}

void LivePreview::show(quint64 number, const Preview &preview)
{
    if (!enabled() || number != m_requested || m_window.render().renderBusy())
        return;
    if (m_tab == artTab(ArtCrazy)) {
        if (preview.ok())
            showCrazy(preview);
        m_shown = number;
        return;
    }
    ScalableViewer *viewer = m_window.viewer(m_tab);
    if (!viewer || !preview.ok())
        return;
    m_shownTab = m_tab;
    m_area = preview.area;
    m_scale = preview.scale;
    m_shown = number;
    viewer->setLivePreview(preview.image, preview.area, preview.resultSize);
    if (m_fit && m_window.viewerTabs()->currentIndex() == int(m_tab))
        m_window.setZoom();
}

// Builds a temporary stack in which the preview stands in for the drawing layer, and shows its
// composite; the canvas's own layers are only read.
void LivePreview::showCrazy(const Preview &preview)
{
    CrazyView *view = m_window.crazyView();
    if (!view)
        return;
    LayeredCanvas *canvas = view->canvas();
    const LayerStack &layers = canvas->layers();
    // Checked again here because the layers may have changed between the request and its answer.
    if (layers.count() <= CrazyView::kDrawingLayer)
        return;
    // The other layers cut and scaled as the preview, composed as the canvas
    // composes them.
    const QRect part = preview.area.toAlignedRect() & QRect(QPoint(0, 0), layers.size());
    // The area is rounded outward and then clipped to the layers: x from 10.4 to 109.6 becomes 10
    // to 110. An area wholly outside them leaves nothing to compose.
    if (part.isEmpty())
        return;
    LayerStack shown;
    for (int i = 0; i < layers.count(); ++i) {
        const CanvasLayer &layer = layers.layer(i);
        // All layers of the temporary stack need the preview's pixel size. If a 400 x 300 part was
        // rendered at 200 x 150, that part is cut from each other layer and scaled to 200 x 150.
        const QImage picture = i == CrazyView::kDrawingLayer
                                   ? preview.image
                                   : layer.image.copy(part).scaled(preview.image.size(), Qt::IgnoreAspectRatio,
                                                                   Qt::SmoothTransformation);
        const int index = shown.addLayer(picture);
        shown.setOpacity(index, layer.opacity);
        shown.setVisible(index, layer.visible);
        shown.setDarken(index, layer.darken);
    }
    canvas->setLivePreview(shown.composite(), QRectF(part));
}

void LivePreview::viewMoved(ScalableViewer *viewer)
{
    // Scrolled or zoomed beyond what the shown preview covers, or zoomed in
    // past its scale: a new one for the part now in view.
    if (!viewer->showsLivePreview() || viewer != m_window.viewer(m_shownTab))
        return;
    const QRectF seen = viewer->visibleArea();
    // One pixel of slack on each side keeps rounding at the edges from asking for the same part
    // again.
    const bool covered = m_area.adjusted(-1, -1, 1, 1).contains(seen);
    // Zoom above 1.0 counts as 1.0, so a full-scale preview stays good at 300 %. A preview made at
    // 0.5 passes at zoom 0.505 (0.49995 needed) but not at 0.6 (0.594 needed).
    const bool sharpEnough = m_scale >= std::min(1.0, viewer->scale()) * 0.99;
    if (!covered || !sharpEnough)
        schedule();
}

} // namespace gm::app
