#include "app/views/MosaicView.h"

#include "app/views/MosaicInputs.h"

#include "app/windows/ControlPanels.h"
#include "app/host/AppHost.h"
#include "app/views/LivePreview.h"
#include "app/views/MaskView.h"
#include "app/windows/PopUpWindow.h"
#include "app/canvas/ScalableViewer.h"
#include "app/ui/UiText.h"
#include "core/DiagnosticLog.h"
#include "output/ResultFiles.h"
#include "prep/DensityMask.h"
#include "render/CircularMosaic.h"
#include "render/TextMosaic.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>

#include <memory>

namespace gm::app {

MosaicView::MosaicView(AppHost &w)
    : ScalableArtView(w, artTab(ArtMosaic))
{
    connect(viewer(), &ScalableViewer::leftPressed, this,
            [this](const QPoint &, const QPointF &imagePos, Qt::KeyboardModifiers mods) {
                if ((mods & Qt::ControlModifier)
                    && window().viewerTabs()->currentIndex() == int(artTab(ArtMosaic)))
                    setCircleCentreFromView(imagePos);
            });
}

void MosaicView::installStart()
{
    // The text mosaic is the window's own art type: Start runs it without a
    // bound command (the frame's Start).
}

void MosaicView::start()
{
    AppHost &w = window();
    AppContext &ctx = w.context();
    if (w.render().renderBusy())
        return;
    // The text is read again at every start: the quick text when it is on
    // and holds a line, otherwise the text file (unless edited in the window).
    // (A web page's words, fetched when the text was read, stay as they are.)
    if (!ctx.params.flag(P::CBQuick) && !ctx.textEdited && !ctx.params.flag(P::CBURL)
        && !w.sourceText().path.isEmpty())
        w.readTextFile(w.sourceText().path);
    const MosaicInputs inputs = gatherMosaicInputs(w);
    if (inputs.quickCleared) {
        ctx.params.setFlag(P::CBQuick, false);
        w.panels()->push(P::CBQuick);
    }
    const QStringList lines = inputs.text;
    const QImage mask = inputs.densityMask;

    struct Shared {
        MosaicResult result;
    };
    auto shared = std::make_shared<Shared>();
    const QImage source = w.sourceImage();
    const ProjectParameters params = ctx.params;
    const bool highQuality = inputs.highQuality;
    const QPointF centre = m_circleCentre;
    const uint64_t seed = ctx.random.next();

    // The progress label names the stage the render has reached.
    // The status line follows it.
    QPointer<PopUpWindow> popUp = w.popUp();
    QPointer<AppHost> main = &w;
    auto showStage = [popUp, main](MosaicStage stage) {
        QMetaObject::invokeMethod(
            popUp, [popUp, main, stage] {
                if (popUp)
                    popUp->setProgressLabel(mosaicStageText(stage));
                if (main && main->render().renderBusy())
                    main->showStatus(mosaicStageText(stage));
            },
            Qt::QueuedConnection);
    };

    RenderJob job;
    job.work = [shared, source, params, lines, highQuality, centre, mask, seed, showStage](const ProgressFn &progress) {
        MosaicInput input{source, lines, params};
        input.highQuality = highQuality;
        input.circleCentre = centre;
        input.densityMask = mask.isNull() ? nullptr : &mask;
        input.stage = showStage;
        Random random(seed);
        shared->result = renderMosaic(input, random, progress);
    };
    const bool circular = params.flag(P::CBCirc);
    job.finish = [this, shared, circular](bool) {
        AppHost &w = window();
        MosaicResult &r = shared->result;
        if (!r.ok()) {
            if (!r.error.isEmpty())
                w.showError(r.error);
        } else {
            // A result of no pixels shows an empty viewer; there is no picture to keep.
            viewer()->setImage(r.image);
            w.placedCharacters() = std::move(r.placed);
            QString error;
            if (!r.image.isNull() && !writeMosaicWorkCopy(r.image, w.folders().workFolder, &error))
                logLine(error);
            // The spiral counts no rows: it writes no text file and leaves the
            // size label as it is. A finished row layout shows its real size,
            // 0 x 0 when it had no rows.
            if (!r.cancelled && !circular) {
                if (!writeMosaicTextFile(r, w.folders().picturesFolder, &error))
                    logLine(error);
                if (auto *label = w.findChild<QLabel *>(QStringLiteral("Label2")))
                    label->setText(uiText(68)
                                   + QStringLiteral(": %1 x %2").arg(r.stats.columns).arg(r.stats.rows));
            }
            w.setZoom();
        }
    };

    w.startRender(artTab(ArtMosaic), msgText(4), mosaicPreparingText(), std::move(job));
}

void MosaicView::circleSwitchedOn()
{
    m_circleCentre = {0.5, 0.5};
    showCirclePreview();
}

void MosaicView::circleSwitchedOff()
{
    // The result, if any, comes back into view.
    viewer()->clearPreview();
    AppHost &w = window();
    if (w.viewerTabs()->currentIndex() == int(artTab(ArtMosaic)))
        w.setZoom();
}

void MosaicView::showCirclePreview()
{
    // The spiral of the circle settings drawn with dots over a white picture
    // of the source's size; not a result.
    AppHost &w = window();
    if (w.sourceImage().isNull())
        return;
    const QImage preview = circlePreview(w.sourceImage().size(), w.params(), m_circleCentre,
                                         w.settings().highQPreview, w.context().random);
    if (preview.isNull())
        return;
    viewer()->setPreview(preview);
    if (w.viewerTabs()->currentIndex() == int(artTab(ArtMosaic)))
        w.setZoom();
}

void MosaicView::setCircleCentreFromView(const QPointF &imagePos)
{
    const QSize shown = viewer()->shownSize();
    if (shown.isEmpty())
        return;
    // Fractions of the picture shown, so a result larger than the source
    // (size multiplier) gives the same centre as the source would.
    m_circleCentre = {imagePos.x() / shown.width(), imagePos.y() / shown.height()};
    if (window().params().flag(P::CBCirc)) {
        showCirclePreview();
        if (LivePreview *live = window().livePreview())
            live->schedule();
    }
}

} // namespace gm::app
