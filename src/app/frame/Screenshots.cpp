/*
 * Drives the real window through its states and grabs each one as a PNG. takeScreenshots() walks
 * the panels, starts a render, waits for it, then opens the help and about windows, with save()
 * letting events run before every grab. The order matters, since each picture shows the state the
 * steps before it left behind.
 */
#include "app/frame/Screenshots.h"

#include "app/windows/ControlsWindow.h"
#include "app/windows/InfoWindow.h"
#include "app/frame/MainWindow.h"
#include "app/windows/PopUpWindow.h"
#include "app/ui/UiText.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QPixmap>
#include <QPushButton>
#include <QThread>

namespace gm::app {

namespace {

// Runs the event loop in steps of 10 ms so that pending layout and paint events are handled: 150
// ms makes 15 rounds.
void settle(int ms = 150)
{
    for (int i = 0; i < ms / 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

bool save(QWidget *w, const QString &dir, const QString &name)
{
    settle();
    return w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

bool takeScreenshots(MainWindow &window, const QString &dir)
{
    if (!QDir().mkpath(dir))
        return false;
    settle(300);
    window.firstActivation();
    bool ok = save(&window, dir, QStringLiteral("main-window"));
    const char *names[] = {"panel-mosaic", "panel-ascii", "panel-word", "panel-crazy", "panel-draw",
                           "panel-text", "panel-expand", "panel-tools", "panel-preferences"};
    // The names are indexed by panel, so their order and number must match PanelIndex. save()
    // stands before "&& ok" so that one failed picture does not skip the rest.
    for (int i = 0; i < kPanelCount; ++i) {
        window.changeTab(static_cast<PanelIndex>(i));
        ok = save(window.controlsWindow(), dir, QString::fromLatin1(names[i])) && ok;
    }
    window.changeTab(artPanel(ArtMosaic));
    window.controlsWindow()->hide();

    // With the start button disabled both render pictures are left out, and the result stays true.
    if (window.startButton()->isEnabled()) {
        window.start();
        settle(50);
        ok = save(window.popUp(), dir, QStringLiteral("progress-window")) && ok;
        window.render().waitForIdle(120000);
        ok = save(&window, dir, QStringLiteral("mosaic-result")) && ok;
    }
    if (auto *box = window.panels()->panel(artPanel(ArtMosaic))->findChild<QGroupBox *>(
            QStringLiteral("TextMosaicGroup"))) {
        window.changeTab(artPanel(ArtMosaic));
        window.showGroupHelp(box);
        ok = save(window.infoWindow(), dir, QStringLiteral("help-window")) && ok;
        window.infoWindow()->hide();
    }
    window.showAboutUs();
    ok = save(window.popUp(), dir, QStringLiteral("about")) && ok;
    window.popUp()->hide();
    return ok;
}

} // namespace gm::app
