/*
 * Keeps labels, previews, viewer tabs and colours in step with the project parameters. A single
 * change comes in through edited(), a whole project through projectRead(), and the bind methods
 * connect the preference controls and panel buttons. The values live in the host's parameters;
 * code that changes one itself then pushes it to the panel so that the control follows. The point
 * size of the chosen font is kept apart from them, in m_fontSize.
 */
#include "app/frame/ParamReactions.h"

#include "app/frame/Sources.h"
#include "app/frame/StatusPanels.h"
#include "app/host/AppHost.h"
#include "app/ui/UiText.h"
#include "app/views/LivePreview.h"
#include "app/views/MaskView.h"
#include "app/views/MosaicView.h"
#include "app/views/TextureTool.h"
#include "prep/Texture.h"
#include "app/windows/ControlPanels.h"
#include "base/ThreadBudget.h"
#include "core/Numeric.h"
#include "render/TextArt.h"
#include "render/TextMosaic.h"
#include "render/toolkit/FontList.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <cmath>

namespace gm::app {

// The host is the QObject parent and deletes this object. The sources, the status panels and the
// label are only referred to, so they must stay alive as long as it is used.
ParamReactions::ParamReactions(AppHost &host, Sources &sources, StatusPanels &status, QLabel *mosaicSize)
    : QObject(&host)
    , m_host(host)
    , m_sources(sources)
    , m_status(status)
    , m_mosaicSize(mosaicSize)
{
}

void ParamReactions::edited(P p)
{
    // Runs for any parameter, since the estimates depend on several of them; the switch adds what
    // particular ones need.
    refreshSizeLabels(p);
    switch (p) {
    case P::MatchBox: matchBoxChanged(); break;
    case P::CBCirc:
        if (auto *mosaic = qobject_cast<MosaicView *>(m_host.artView(artTab(ArtMosaic)))) {
            if (m_host.params().flag(P::CBCirc))
                mosaic->circleSwitchedOn();
            else
                mosaic->circleSwitchedOff();
        }
        break;
    case P::BrightnessBar:
    case P::ContrastBar:
    case P::SaturationBar: m_sources.updatePreview(); break;
    case P::TextureBox:
    case P::CBBlackWhite:
    case P::TextureSizeBar:
    case P::TextureTransBar: updateTexturePreview(); break;
    default: break;
    }
}

void ParamReactions::bindPreferences()
{
    ControlPanels *panels = m_host.panels();
    AppContext &ctx = m_host.context();
    // The controls are filled before the connections below exist, so this doesn't run those
    // handlers. Call the method once: a second call would connect each lambda again.
    panels->withoutSignals([panels, &ctx] {
        panels->dpiSpin->setValue(ctx.settings.printDpi);
        panels->threadsSpin->setValue(ctx.settings.threads);
        panels->swAutoUpdate->setChecked(ctx.settings.autoUpdate);
        panels->swExitSave->setChecked(ctx.settings.autoSave);
        panels->swStartImg->setChecked(ctx.settings.loadAtStart);
        panels->swHighDPI->setChecked(ctx.settings.useHighDpi);
        panels->swHighQ->setChecked(ctx.settings.highQPreview);
        panels->swLivePreview->setChecked(ctx.settings.livePreview);
        panels->rbMetric->setChecked(ctx.settings.metric);
        panels->rbAnsi->setChecked(!ctx.settings.metric);
    });
    // Preferences take effect as they change.
    connect(panels->swAutoUpdate, &QCheckBox::toggled, this, [&ctx](bool on) { ctx.settings.autoUpdate = on; });
    connect(panels->swExitSave, &QCheckBox::toggled, this, [&ctx](bool on) { ctx.settings.autoSave = on; });
    connect(panels->swStartImg, &QCheckBox::toggled, this, [&ctx](bool on) { ctx.settings.loadAtStart = on; });
    connect(panels->swHighDPI, &QCheckBox::toggled, this, [&ctx](bool on) { ctx.settings.useHighDpi = on; });
    connect(panels->swHighQ, &QCheckBox::toggled, this, [&ctx](bool on) { ctx.settings.highQPreview = on; });
    // Unlike its neighbours this handler doesn't write the setting itself. It hands the change to
    // the live preview, and does nothing if the setting already has that value.
    connect(panels->swLivePreview, &QCheckBox::toggled, this, [this, &ctx](bool on) {
        if (on != ctx.settings.livePreview)
            m_host.livePreview()->setEnabled(on);
    });
    // toggled reports switching off as well, so this one button carries the choice in both
    // directions.
    connect(panels->rbMetric, &QRadioButton::toggled, this, [this, &ctx](bool on) {
        ctx.settings.metric = on;
        m_status.showDate();
    });
    connect(panels->dpiSpin, &QSpinBox::valueChanged, this, [&ctx](int v) { ctx.settings.printDpi = v; });
    // The thread budget of every render, save and movie started from now on.
    setThreadBudget(ctx.settings.threads);
    // The stored number was applied directly above because the spin box reports later changes
    // only.
    connect(panels->threadsSpin, &QSpinBox::valueChanged, this, [&ctx](int v) {
        ctx.settings.threads = v;
        setThreadBudget(v);
    });
}

void ParamReactions::bindPanelButtons()
{
    ControlPanels *panels = m_host.panels();
    connect(panels, &ControlPanels::swatchClicked, this, &ParamReactions::chooseColour);
    connect(panels->fontBtn, &QPushButton::clicked, this, &ParamReactions::chooseFont);
    connect(panels->boldBtn, &QToolButton::clicked, this, [this] { toggleFontStyle(true); });
    connect(panels->italicBtn, &QToolButton::clicked, this, [this] { toggleFontStyle(false); });
    // The picture preview is updated once, after all three values are back at 0.
    connect(panels->preResetBtn, &QPushButton::clicked, this, [this, panels] {
        for (P p : {P::BrightnessBar, P::ContrastBar, P::SaturationBar}) {
            m_host.params().setValue(p, 0);
            panels->push(p);
        }
        m_sources.updatePreview();
    });
}

void ParamReactions::fillFontAndTextureLists()
{
    QStringList textures;
    for (const QString &t : textureList(m_host.context().folders.texturesFolder))
        textures << textureDisplayName(t);
    // An empty folder still gives the list its one (empty) entry.
    if (textures.isEmpty())
        textures << QString();
    m_host.panels()->setComboItems(P::TextureBox, textures);
    // The same sorted list goes to both boxes. Their parameters are treated as positions in a font
    // list, so a different order here would make a stored number mean another face.
    QStringList families = QFontDatabase::families();
    families.sort(Qt::CaseInsensitive);
    m_host.panels()->setComboItems(P::MacroBox, families);
    m_host.panels()->setComboItems(P::MicroBox, families);
}

void ParamReactions::useInitialFont()
{
    // Sets values only; the label shows them after updateFontLabel(), which projectRead() calls.
    m_host.params().font.name = fontListEntry(1);
    m_host.params().font.bold = true;
    m_host.params().font.italic = false;
    m_host.params().font.underline = false;
    m_fontSize = 24;
}

// The order matters: font positions are corrected before pushAll(), so the lists receive the
// corrected ones. A negative result from drawnFontPosition leaves the stored position alone.
void ParamReactions::projectRead()
{
    ProjectParameters &params = m_host.params();
    // The font lists show the face text art draws with: a stored position
    // beyond the installed fonts becomes the position of the fallback face.
    for (P p : {P::MacroBox, P::MicroBox})
        if (const int drawn = drawnFontPosition(params.value(p)); drawn >= 0)
            params.setValue(p, drawn);
    // The controls, labels and shared colours follow.
    m_host.panels()->pushAll();
    // Any sender but FontSizeBar would do. That one would replace the project's stored line
    // distance with a computed one.
    refreshSizeLabels(P::SizeBar);
    matchBoxChanged();
    refreshSharedColours();
    updateFontLabel();
    m_sources.updatePreview();
    updateTexturePreview();
}

void ParamReactions::refreshSizeLabels(P sender)
{
    ProjectParameters &params = m_host.params();
    // The line distance follows the font size only when the font size itself is edited, so other
    // edits leave a distance set by hand alone. Size 20 gives 32, or 24 when MatchBox is 2.
    if (sender == P::FontSizeBar) {
        const int fs = params.value(P::FontSizeBar);
        const float factor = params.value(P::MatchBox) == 2 ? 1.2f : 1.6f;
        params.setValue(P::LineDistBar, roundHalfEven(float(fs) * factor));
        m_host.panels()->push(P::LineDistBar);
    }
    updateQualityLights();
    updateMosaicEstimate();
    updateCharsPerLine();
    updateSizeEstimate();
}

void ParamReactions::updateQualityLights()
{
    ControlPanels *panels = m_host.panels();
    // This one check stands for all three lights, which are expected to exist together.
    if (!panels->ledRed)
        return;
    const ProjectParameters &params = m_host.params();
    // SizeBar counts in tenths: a picture 1000 high at 50 gives h = 5000. The limits are then
    // about 22.9 and 27.3, so font size 20 shows red, 25 yellow and 30 green.
    const int h = roundHalfEven(m_host.sourceImage().height() * params.value(P::SizeBar) / 10.0);
    const float f = float(params.value(P::FontSizeBar));
    float low = -72.f, high = -70.f;
    // The logarithm needs a height above 0. Without a picture the preset limits apply, and any
    // font size from 0 up shows green.
    if (h > 0) {
        low = 10.287f * std::log(float(h)) - 64.694f;
        high = 10.687f * std::log(float(h)) - 63.694f;
    }
    panels->ledRed->setVisible(low > f);
    panels->ledGreen->setVisible(f > high);
    panels->ledYellow->setVisible(low < f && f < high);
}

void ParamReactions::updateSizeEstimate()
{
    const int art = m_host.artMode();
    // Each art type has its own size bar; whatever is neither mosaic nor ASCII uses SizeBar3.
    const P bar = art == ArtMosaic ? P::SizeBar : art == ArtASCII ? P::SizeBar2 : P::SizeBar3;
    m_status.showSizeEstimate(
        StatusPanels::sizeEstimateText(m_host.params().value(bar), m_host.sourceImage().size()));
}

void ParamReactions::updateMosaicEstimate()
{
    QString estimate = QStringLiteral("0 x 0");
    if (!m_host.sourceImage().isNull())
        estimate = mosaicEstimate(m_host.params(), m_host.sourceImage().size());
    m_mosaicSize->setText(uiText(68) + QStringLiteral(": ") + estimate);
}

void ParamReactions::updateCharsPerLine()
{
    ControlPanels *panels = m_host.panels();
    if (!panels->charsLineLbl)
        return;
    const ProjectParameters &params = m_host.params();
    // Width of the enlarged picture divided by the font size: SizeBar2 at 20, a width of 800 and
    // size 8 give 200. Without a picture the width is 0 and so is the result. FontSizeBar2 must
    // not be 0.
    const float v = float(params.value(P::SizeBar2)) / 10.f * float(m_host.sourceImage().width())
                    / float(params.value(P::FontSizeBar2));
    panels->charsLineLbl->setText(uiText(32) + QStringLiteral(": %1").arg(roundHalfEven(v)));
}

void ParamReactions::matchBoxChanged()
{
    const bool mask = m_host.params().value(P::MatchBox) == 3;
    m_host.viewerTabs()->setTabVisible(int(ViewerTab::Mask), mask);
    MaskView *maskView = m_host.maskView();
    // The picture is handed over only if the mask view has none, so switching away from 3 and back
    // keeps the source already there.
    if (mask && maskView->source().isNull() && !m_host.sourceImage().isNull())
        maskView->setSource(m_host.sourceImage());
}

void ParamReactions::updateTexturePreview()
{
    ControlPanels *panels = m_host.panels();
    if (!panels->previewCorrected)
        return;
    const QImage shown = texturePreview(m_host.context());
    // Clearing keeps the previous texture from staying on show when there is nothing to preview.
    if (shown.isNull())
        panels->previewCorrected->clear();
    else
        panels->previewCorrected->setPixmap(QPixmap::fromImage(shown));
}

void ParamReactions::refreshSharedColours()
{
    const ProjectParameters &params = m_host.params();
    const QColor back = params.colour(P::BackShape);
    const QColor text = params.colour(P::HTMLShape);
    const QColor work = params.colour(P::WorkShape);
    if (QWidget *backPanel = m_host.panels()->backPanel)
        backPanel->setStyleSheet(
            QStringLiteral("background: %1; color: %2; border-radius: 4px;").arg(back.name(), text.name()));
    // The loop turns 0 to kArtViewCount - 1 into tabs, so the art views must come first in
    // ViewerTab. Tabs without a view are skipped, and the mask view is served separately below.
    for (int t = 0; t < kArtViewCount; ++t)
        if (ArtView *v = m_host.artView(static_cast<ViewerTab>(t)))
            v->setWorkspaceColour(work);
    m_host.maskView()->setWorkspaceColour(work);
}

void ParamReactions::updateFontLabel()
{
    ControlPanels *panels = m_host.panels();
    if (!panels->fontLbl)
        return;
    const ProjectFont &font = m_host.params().font;
    // The label names the face that draws, which is not the chosen name
    // when that one is not installed.
    const QString drawn = installedFamily(font.name, font.bold, font.italic);
    QFont f(drawn);
    // The sample is drawn at 12 points whatever the chosen size, which appears only in the text.
    f.setPointSize(12);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    panels->fontLbl->setFont(f);
    panels->fontLbl->setText(QStringLiteral("%1 %2 pnt").arg(drawn, QString::number(m_fontSize)));
    // An empty tooltip removes the hint left by an earlier font that was not installed.
    panels->fontLbl->setToolTip(drawn.compare(font.name, Qt::CaseInsensitive) == 0
                                    ? QString()
                                    : msgText(311).arg(font.name, drawn));
    // setChecked doesn't emit clicked, so this can't call toggleFontStyle() again.
    panels->boldBtn->setChecked(font.bold);
    panels->italicBtn->setChecked(font.italic);
}

void ParamReactions::chooseFont()
{
    ProjectFont &font = m_host.params().font;
    // The dialog opens on the installed face. Accepting it therefore replaces a project font name
    // that is not installed, while cancelling keeps that name.
    QFont initial(installedFamily(font.name, font.bold, font.italic), m_fontSize);
    initial.setBold(font.bold);
    initial.setItalic(font.italic);
    initial.setUnderline(font.underline);
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, initial, &m_host, uiText(1));
    if (!ok)
        return;
    font.name = f.family();
    font.bold = f.bold();
    font.italic = f.italic();
    font.underline = f.underline();
    // pointSize() is -1 for a font sized in pixels; the last known size then stays.
    m_fontSize = f.pointSize() > 0 ? f.pointSize() : m_fontSize;
    updateFontLabel();
    updateMosaicEstimate();
    m_host.livePreview()->schedule();
}

void ParamReactions::toggleFontStyle(bool bold)
{
    ControlPanels *panels = m_host.panels();
    // The button has already flipped when clicked arrives, so isChecked() is the new state.
    if (bold)
        m_host.params().font.bold = panels->boldBtn->isChecked();
    else
        m_host.params().font.italic = panels->italicBtn->isChecked();
    updateFontLabel();
    updateMosaicEstimate();
    m_host.livePreview()->schedule();
}

void ParamReactions::chooseColour(P p)
{
    const QColor c = QColorDialog::getColor(m_host.params().colour(p), &m_host);
    // Cancelling the dialog returns an invalid colour, and the parameter stays as it was.
    if (!c.isValid())
        return;
    m_host.params().setColour(p, c);
    m_host.panels()->push(p);
    // Runs for every swatch without checking whether p is one of the shared colours.
    refreshSharedColours();
    m_host.livePreview()->schedule();
}

} // namespace gm::app
