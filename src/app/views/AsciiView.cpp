/*
 * Starts an ASCII-art render from the current picture and settings, then puts its lines, zoom,
 * work copy and opened files in place once the result is back on the user-interface thread.
 * AsciiView supplies the two steps, render and show, and startArtRender() runs them.
 */
#include "app/views/AsciiView.h"

#include "app/views/ArtStarts.h"
#include "app/host/AppHost.h"
#include "app/ui/UiText.h"
#include "output/ResultFiles.h"
#include "render/AsciiArt.h"

namespace gm::app {

AsciiView::AsciiView(AppHost &window)
    : ScalableArtView(window, artTab(ArtASCII))
{
}

void AsciiView::installStart()
{
    window().setStartCommand(artPanel(ArtASCII), [this] { start(); });
}

void AsciiView::start()
{
    AppHost &w = window();
    if (w.render().renderBusy())
        return;
    const QImage source = w.sourceImage();
    const ProjectParameters params = w.params();
    // Source and parameters are captured by value, so edits made during the render don't reach it.
    const auto render = [source, params](Random &random, const ProgressFn &p, QString *error) {
        return renderAsciiArt(source, params, random, p, error);
    };
    const auto show = [&w, params](ArtResult &r) {
        ResultLines *lines = ResultLines::of(w);
        lines->text = r.text;
        lines->html = r.html;
        if (params.flag(P::CBBlok))
            w.viewerZoom(1);
        else
            w.setZoom();
        keepWorkCopy(w, r.image, kAsciiWorkCopy);
        openResultFiles(w, r.text, r.html, params.flag(P::CBNote), params.flag(P::CBHTML));
    };
    startArtRender(w, artTab(ArtASCII), msgText(3),
                   msgText(params.flag(P::CBBlok) ? 12 : 11) + QStringLiteral("..."), render, show);
}

} // namespace gm::app
