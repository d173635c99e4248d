/*
 * Collects the text, density mask and quality a text mosaic is made from, reading the panels,
 * parameters, mask view and settings as they stand at the moment of the call.
 */
#include "app/views/MosaicInputs.h"

#include "app/host/AppHost.h"
#include "app/views/MaskView.h"
#include "app/windows/ControlPanels.h"
#include "prep/DensityMask.h"
#include "render/MosaicTypes.h"
#include "render/TextMosaic.h"

#include <QPlainTextEdit>

namespace gm::app {

MosaicInputs gatherMosaicInputs(AppHost &host)
{
    const ProjectParameters &params = host.params();
    MosaicInputs in;
    QStringList quickLines;
    // Without panels the list stays empty, like a quick text that holds no line.
    if (host.panels() && host.panels()->quickEdit)
        quickLines = splitTextLines(host.panels()->quickEdit->toPlainText());
    in.text = chooseMosaicText(params.flag(P::CBQuick), quickLines, host.sourceText().lines, &in.quickCleared);
    if (matchEngineFromIndex(params.value(P::MatchBox)) == MatchEngine::DensityMask && host.maskView())
        in.densityMask = captureMask(host.maskView()->editor().layer(), params);
    in.highQuality = host.settings().highQPreview;
    return in;
}

} // namespace gm::app
