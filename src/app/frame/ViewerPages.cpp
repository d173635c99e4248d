/*
 * Builds the viewer area as one column: the tab pages, the zoom bar under them and the mask tool
 * bar. The constructor makes the pages in tab order and puts each into a holder widget, so a tab
 * number indexes both the tab widget and m_pages. Numbers below kArtViewCount index m_views too;
 * the higher ones have a page but no art view. m_active is the view the zoom bar acts on:
 * showBarsOf() moves it with the tab, and install() repoints it when that view is replaced.
 */
#include "app/frame/ViewerPages.h"

#include "app/canvas/ZoomBar.h"
#include "app/host/AppHost.h"
#include "app/views/AsciiView.h"
#include "app/views/CrazyView.h"
#include "app/views/DrawLinesView.h"
#include "app/views/ExpanderView.h"
#include "app/views/MaskToolBar.h"
#include "app/views/MaskView.h"
#include "app/views/MosaicView.h"
#include "app/views/TextArtView.h"
#include "app/views/WordView.h"
#include "app/ui/UiText.h"
#include "app/windows/ControlPanels.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <iterator>

namespace gm::app {

namespace {

// The pages after the art types' tabs: their control names and the design
// captions the language table has no text for.
const char *const kOtherPageNames[] = {"MaskTab", "TabVideo", "TabOthers"};
const char *const kOtherCaptions[] = {"Density mask", "Video", "Others"};
// Both tables are read at t - kArtViewCount: Mask gives 0, Video 1, Others 2. A tab added to
// ViewerTab without a name and a caption here stops the build instead of reading past the end.
static_assert(std::size(kOtherPageNames) == kViewerTabCount - kArtViewCount
              && std::size(kOtherCaptions) == kViewerTabCount - kArtViewCount);

} // namespace

ViewerPages::ViewerPages(AppHost &host, ControlPanels &panels, QWidget *parent)
    : QObject(&host)
    , m_area(new QWidget(parent))
{
    auto *rv = new QVBoxLayout(m_area);
    rv->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabWidget(m_area);
    m_tabs->setObjectName(QStringLiteral("PageCtrl3"));
    m_tabs->setDocumentMode(false);
    for (int t = 0; t < kViewerTabCount; ++t) {
        QWidget *page = nullptr;
        const ArtRow *art = artOfTab(t);
        if (art) {
            ArtView *view = nullptr;
            switch (art->code) {
            case ArtMosaic: view = m_mosaic = new MosaicView(host); break;
            case ArtASCII: view = new AsciiView(host); break;
            case ArtWord: view = new WordView(host); break;
            case ArtText: view = new TextArtView(host); break;
            case ArtDraw: view = m_draw = new DrawLinesView(host); break;
            case ArtExpand: view = new ExpanderView(host); break;
            case ArtCrazy: view = m_crazy = new CrazyView(host); break;
            // Art types without a case above share this class, so it has to be told its tab.
            default: view = new ScalableArtView(host, static_cast<ViewerTab>(t)); break;
            }
            m_views[t] = view;
            page = view->widget();
        } else if (t == int(ViewerTab::Mask)) {
            m_mask = new MaskView;
            page = m_mask;
        } else if (t == int(ViewerTab::Others)) {
            // Diagnostic mode: the log, and a reload of the language files.
            page = new QWidget;
            auto *ol = new QVBoxLayout(page);
            auto *row = new QHBoxLayout;
            auto *reload = new QPushButton(uiText(279), page);
            reload->setObjectName(QStringLiteral("ReloadLangBtn"));
            auto *captions = new QCheckBox(QStringLiteral("captions"), page);
            captions->setObjectName(QStringLiteral("CBCaptions"));
            row->addWidget(reload);
            row->addWidget(captions);
            row->addStretch();
            ol->addLayout(row);
            m_dump = new QPlainTextEdit(page);
            m_dump->setObjectName(QStringLiteral("Dump"));
            m_dump->setReadOnly(true);
            ol->addWidget(m_dump, 1);
            // The box is read at the click, so the signal carries its state at that moment.
            connect(reload, &QPushButton::clicked, this,
                    [this, captions] { Q_EMIT reloadLanguage(captions->isChecked()); });
        } else {
            // The Video page starts as an empty centred label.
            page = new QLabel;
            static_cast<QLabel *>(page)->setAlignment(Qt::AlignCenter);
        }
        // The page carries the tab's control name; the viewer keeps its own.
        auto *holder = new QWidget;
        holder->setObjectName(QString::fromLatin1(art ? art->tabName : kOtherPageNames[t - kArtViewCount]));
        auto *hl = new QVBoxLayout(holder);
        hl->setContentsMargins(0, 0, 0, 0);
        hl->addWidget(page);
        m_pages[t] = holder;
        m_tabs->addTab(holder, QString::fromLatin1(art ? art->tabCaption : kOtherCaptions[t - kArtViewCount]));
    }
    // Hidden rather than left out: the pages keep their places, so tab indexes go on matching
    // ViewerTab.
    m_tabs->setTabVisible(int(ViewerTab::Mask), false);
    m_tabs->setTabVisible(int(ViewerTab::Video), false);
    m_tabs->setTabVisible(int(ViewerTab::Others), false);
    m_active = m_views[0];
    rv->addWidget(m_tabs, 1);

    m_zoomBar = new ZoomBar(m_area);
    m_zoomBar->setTarget(m_active);
    rv->addWidget(m_zoomBar);

    // Density mask tool bar
    AppContext &ctx = host.context();
    // The tool bar takes the mask view by reference, so the loop above must have made it first.
    m_maskBar = new MaskToolBar(*m_mask, panels.buildMaskBars(m_area), m_area);
    // This callback and penWidth below look into the context at each call, so they follow later
    // changes; the context has to outlive them.
    m_maskBar->live = [&ctx] { return ctx.activated; };
    m_maskBar->hide();
    rv->addWidget(m_maskBar);
    m_mask->penWidth = [&ctx] { return ctx.params.value(P::MaskBar); };

    // A slider value of 40 makes the label end in ": 40%" and goes unchanged to the crazy view.
    connect(m_zoomBar->transparencyBar(), &QSlider::valueChanged, this, [this](int v) {
        m_zoomBar->transparencyLabel()->setText(uiText(63) + QStringLiteral(": %1%").arg(v));
        m_crazy->setTransparency(v);
    });
}

ArtView *ViewerPages::artView(ViewerTab tab) const
{
    const int t = int(tab);
    return t >= 0 && t < kArtViewCount ? m_views[t] : nullptr;
}

// On a tab without an art view, m_active and the zoom bar's target stay at the last art view. The
// zoom bar remains visible on the Others page, where it still acts on that view.
void ViewerPages::showBarsOf(ViewerTab tab)
{
    const int t = int(tab);
    if (t < kArtViewCount) {
        m_active = m_views[t];
        m_zoomBar->setTarget(m_active);
    }
    m_zoomBar->setVisible(tab != ViewerTab::Mask && tab != ViewerTab::Video);
    m_maskBar->setVisible(tab == ViewerTab::Mask);
    if (t < kArtViewCount)
        m_zoomBar->showTargetScale();
}

void ViewerPages::install(ArtView *view)
{
    const int t = int(view->tab());
    ArtView *old = m_views[t];
    // Without this check, installing the view already there would delete its own widget.
    if (old == view)
        return;
    QLayout *holder = m_pages[t]->layout();
    if (old) {
        holder->removeWidget(old->widget());
        delete old->widget();
        // The widget goes at once, the view object only when control returns to the event loop.
        old->deleteLater();
    }
    holder->addWidget(view->widget());
    m_views[t] = view;
    // Views on hidden tabs are swapped without touching the zoom bar.
    if (m_active == old) {
        m_active = view;
        m_zoomBar->setTarget(view);
    }
}

void ViewerPages::fitActive()
{
    // Goes by the tab on show, not by m_active, so nothing is fitted on the mask, Video or Others
    // page.
    const int t = m_tabs->currentIndex();
    if (t >= 0 && t < kArtViewCount)
        m_zoomBar->fit(m_views[t]);
}

void ViewerPages::zoom(int button)
{
    if (m_tabs->currentIndex() != int(ViewerTab::Video))
        m_zoomBar->zoom(button);
}

} // namespace gm::app
