/*
 * Runs the word art render and draws the grey preview in the word panel. start checks the text,
 * takes copies of the inputs and hands the render to startArtRender, whose callback sets the zoom
 * and keeps the work copy. showPreview works from the small preview copy of the picture and is
 * called after tuning edits, at previewUpdated, and when the panel's label is shown or resized.
 */
#include "app/views/WordView.h"

#include "app/views/ArtStarts.h"
#include "app/windows/ControlPanels.h"
#include "app/host/AppHost.h"
#include "app/ui/UiText.h"
#include "output/ResultFiles.h"
#include "render/WordArt.h"

#include <QEvent>
#include <QLabel>

namespace gm::app {

namespace {

bool isWordArtTuning(P p)
{
    return p == P::ContrastBar2 || p == P::ThresholdBar || p == P::DensityBar || p == P::LineDistBar2;
}

// Redraws the word-art preview when its view is shown (the word panel is
// docked) or resized.
class WordPreviewFollower : public QObject
{
public:
    WordPreviewFollower(WordView &view, QObject *parent)
        : QObject(parent)
        , m_view(view)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A resize event arrives after the label has taken its new size, so showPreview can
        // already measure it.
        if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
            m_view.showPreview();
        // The base filter returns false, so the label still handles the event itself.
        return QObject::eventFilter(watched, event);
    }

private:
    // Held by reference: the view must live as long as the watched label, which owns this filter.
    WordView &m_view;
};

} // namespace

WordView::WordView(AppHost &window)
    : ScalableArtView(window, artTab(ArtWord))
{
}

void WordView::installStart()
{
    AppHost &w = window();
    w.setStartCommand(artPanel(ArtWord), [this] { start(); });
    ControlPanels *panels = w.panels();
    connect(&window().context(), &AppContext::paramEdited, this, [this](P p) {
        if (isWordArtTuning(p))
            showPreview();
    });
    connect(&w, &AppHost::previewUpdated, this, &WordView::showPreview);
    if (panels->wordArtView)
        panels->wordArtView->installEventFilter(new WordPreviewFollower(*this, panels->wordArtView));
    showPreview();
}

void WordView::start()
{
    AppHost &w = window();
    if (w.render().renderBusy())
        return;
    const QStringList text = w.sourceText().lines;
    // The count less one is the index of the last line, -1 for an empty text; the message gets the
    // same number.
    if (text.size() - 1 < kWordArtMinLastLine) {
        if (w.showInfo)
            w.showInfo(wordArtTooFewLinesMessage(static_cast<int>(text.size()) - 1));
        return;
    }
    // Copies, so that edits in the window during the run do not reach the render.
    const QImage source = w.sourceImage();
    const ProjectParameters params = w.params();
    // The dark runs are probed at the render font's own size.
    WordArtInk ink;
    ink.probeFontSize = w.renderFontSize();
    const auto render = [source, text, params, ink](Random &random, const ProgressFn &p, QString *error) {
        return renderWordArt(source, text, params, random, p, error, ink);
    };
    startArtRender(w, artTab(ArtWord), msgText(7), msgText(16), render, [&w](ArtResult &r) {
        w.setZoom();
        keepWorkCopy(w, r.image, kWordWorkCopy);
    });
}

void WordView::showPreview()
{
    AppHost &w = window();
    QLabel *view = w.panels()->wordArtView;
    if (!view)
        return;
    const QImage &picture = w.previewCopy();
    if (picture.isNull()) {
        // An old preview is removed rather than left standing for a picture that is gone.
        view->clear();
        return;
    }
    const QImage grey = wordArtGreyMap(picture, w.params().value(P::ContrastBar2), w.params().value(P::ThresholdBar));
    if (grey.isNull()) {
        view->clear();
        return;
    }
    QSize box = view->contentsRect().size();
    // A label without a usable size yet would give an empty picture, so the map keeps its own size
    // until a resize event redraws it.
    if (box.width() < 2 || box.height() < 2)
        box = grey.size();
    view->setPixmap(QPixmap::fromImage(grey).scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace gm::app
