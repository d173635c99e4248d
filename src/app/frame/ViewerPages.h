#pragma once
// The viewer area: the tabs (one view per art type, the density mask, the
// Video page's holder and the diagnostic page), the zoom bar under them and
// the density mask's tool bar.

#include "app/host/Tabs.h"
#include "app/views/ArtView.h"

#include <QObject>

#include <array>

class QPlainTextEdit;
class QTabWidget;
class QWidget;

namespace gm::app {

class AppHost;
class ControlPanels;
class CrazyView;
class DrawLinesView;
class MaskToolBar;
class MaskView;
class MosaicView;
class ScalableViewer;
class ZoomBar;

class ViewerPages : public QObject
{
    Q_OBJECT
public:
    ViewerPages(AppHost &host, ControlPanels &panels, QWidget *parent);

    // The area (tabs, zoom bar, mask tool bar).
    QWidget *widget() const { return m_area; }
    QTabWidget *tabs() const { return m_tabs; }
    // The holder of a tab's page (it carries the tab's control name).
    QWidget *page(ViewerTab tab) const { return m_pages[int(tab)]; }
    // The view of an art type's tab (null for the other tabs).
    ArtView *artView(ViewerTab tab) const;
    const std::array<ArtView *, kArtViewCount> &views() const { return m_views; }
    // The view whose tab is active (its zoom follows the zoom bar).
    ArtView *activeView() const { return m_active; }
    MosaicView *mosaicView() const { return m_mosaic; }
    CrazyView *crazyView() const { return m_crazy; }
    DrawLinesView *drawView() const { return m_draw; }
    MaskView *maskView() const { return m_mask; }
    ZoomBar *zoomBar() const { return m_zoomBar; }
    // The diagnostic page's log.
    QPlainTextEdit *dump() const { return m_dump; }

    // The bars that go with the tab now shown; the zoom follows its view.
    void showBarsOf(ViewerTab tab);
    // Puts a view into its tab in place of the one there (which is deleted).
    void install(ArtView *view);
    void fitActive();
    void zoom(int button);

Q_SIGNALS:
    // The diagnostic page's "reload lang" (with "captions" ticked or not).
    void reloadLanguage(bool captions);

private:
    QWidget *m_area;
    QTabWidget *m_tabs;
    std::array<QWidget *, kViewerTabCount> m_pages{};
    std::array<ArtView *, kArtViewCount> m_views{};
    ArtView *m_active = nullptr;
    MosaicView *m_mosaic = nullptr;
    CrazyView *m_crazy = nullptr;
    DrawLinesView *m_draw = nullptr;
    MaskView *m_mask = nullptr;
    MaskToolBar *m_maskBar = nullptr;
    ZoomBar *m_zoomBar = nullptr;
    QPlainTextEdit *m_dump = nullptr;
};

} // namespace gm::app
