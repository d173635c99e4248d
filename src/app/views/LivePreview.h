#pragma once
// The live preview of the window: while the settings, the text, the colour
// correction or the picture change, the viewer of the docked art type (text
// mosaic, ASCII art, word art; for crazy characters the automatic run over
// the drawing layer) shows the art rendered at the viewer's scale, only the
// part in view when zoomed in. The renders run on the preview
// thread (the latest change wins) with no progress window; they write no
// file and leave the result, its placed characters and ResultReady alone.
// Start still makes the full-size result, which takes the preview's place.

#include "app/views/ArtView.h"
#include "preview/PreviewWorker.h"

#include <QObject>
#include <QRectF>
#include <QTimer>

namespace gm::app {

class AppHost;
class ScalableViewer;

class LivePreview : public QObject
{
    Q_OBJECT
public:
    explicit LivePreview(AppHost &window);

    // The "Live preview" preference.
    bool enabled() const;
    void setEnabled(bool on);

    // A change the preview follows: a preview is asked for once the events
    // of this change have run (many changes at once make one request).
    void schedule();
    // Stops the preview in work; nothing arrives until the next change.
    void stop();

    PreviewWorker &worker() { return m_worker; }
    // The number of the last preview shown (0 before the first).
    quint64 shownNumber() const { return m_shown; }

private:
    void requestNow();
    void show(quint64 number, const Preview &preview);
    void viewMoved(ScalableViewer *viewer);
    // Crazy characters: the run's drawing layer shown with the other layers.
    void showCrazy(const Preview &preview);

    AppHost &m_window;
    PreviewWorker m_worker;
    QTimer m_kick;
    uint64_t m_seed = 0;
    // What the request in work is for.
    ViewerTab m_tab = artTab(ArtMosaic);
    bool m_fit = false;
    quint64 m_requested = 0;
    // What the shown preview covers.
    ViewerTab m_shownTab = artTab(ArtMosaic);
    QRectF m_area;
    double m_scale = 1.0;
    quint64 m_shown = 0;
};

} // namespace gm::app
