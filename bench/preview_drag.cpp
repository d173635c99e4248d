// Timing tool for the window during a slider drag: the main window with a
// 2560 x 1600 photograph and the text mosaic panel docked, its viewer about
// 1600 x 1000, and the font size slider dragged with the mouse (press on the
// handle, one move every 16 ms back and forth for a few seconds, release)
// while the live preview follows it.
//
//   glyphmesh-bench-preview_drag [--seconds N] [--picture FILE]
//
// Prints, for the user-interface thread: the frame time (the interval
// between two mouse moves as the event loop gets to them; 16.7 ms means the
// window kept up), the time the thread spent on one move (the slider, the
// labels, the preview request), and how many previews were shown during
// the drag. Run it on the offscreen platform.

#include "BenchUtil.h"

#include "app/canvas/ScalableViewer.h"
#include "app/frame/MainWindow.h"
#include "app/views/ArtStarts.h"
#include "app/views/LivePreview.h"
#include "app/windows/ControlPanels.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace gm;
using namespace gm::app;

namespace {

void sendMouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds = std::max(1, gmbench::argValue(args, "--seconds", 4));
    QTemporaryDir home;
    qputenv("GLYPHMESH_HOME", home.path().toLocal8Bit());

    QImage picture;
    if (const int pi = args.indexOf(QStringLiteral("--picture")); pi >= 0 && pi + 1 < args.size())
        picture = QImageReader(args[pi + 1]).read();
    if (picture.isNull())
        picture = gmbench::photograph(2560, 1600);

    MainWindow window;
    window.showError = [](const QString &m) { std::fprintf(stderr, "%s\n", qPrintable(m)); };
    window.resize(1840, 1120);
    window.show();
    window.firstActivation();
    installArtStarts(window);
    window.usePicture(picture);
    window.changeTab(artPanel(ArtMosaic));
    ScalableViewer *viewer = window.viewer(artTab(ArtMosaic));
    LivePreview *live = window.livePreview();
    live->worker().waitForIdle(60000);
    QCoreApplication::processEvents();

    QSlider *slider = window.panels()->slider(P::FontSizeBar);
    slider->setValue(slider->minimum());
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->value();
    option.sliderValue = slider->value();
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    const QPoint start = handle.center();
    const int travel = slider->width() - handle.width();

    std::printf("picture %d x %d; viewer %d x %d; font size slider dragged for %d s\n", picture.width(),
                picture.height(), viewer->viewport()->width(), viewer->viewport()->height(), seconds);
    std::printf("load average before: %s\n", qPrintable(gmbench::loadAverage()));

    std::vector<double> frames;
    std::vector<double> moveWork;
    const quint64 shownBefore = live->shownNumber();
    int previewsShown = 0;
    quint64 lastShown = shownBefore;
    sendMouse(slider, QEvent::MouseButtonPress, start, Qt::LeftButton);
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sinceLast;
    sinceLast.start();
    int step = 0;
    QTimer mover;
    mover.setInterval(16);
    mover.setTimerType(Qt::PreciseTimer);
    QObject::connect(&mover, &QTimer::timeout, [&] {
        frames.push_back(sinceLast.nsecsElapsed() / 1e6);
        sinceLast.restart();
        if (live->shownNumber() != lastShown) {
            lastShown = live->shownNumber();
            ++previewsShown;
        }
        // Back and forth along the slider, a little more than one font size
        // a move, as a hand drags it.
        const double phase = std::fmod(step++ * 0.02, 2.0);
        const int x = start.x() + int(travel * (phase < 1.0 ? phase : 2.0 - phase));
        QElapsedTimer work;
        work.start();
        sendMouse(slider, QEvent::MouseMove, QPoint(x, start.y()), Qt::LeftButton);
        moveWork.push_back(work.nsecsElapsed() / 1e6);
        if (clock.elapsed() > seconds * 1000) {
            mover.stop();
            QCoreApplication::quit();
        }
    });
    mover.start();
    app.exec();
    sendMouse(slider, QEvent::MouseButtonRelease, QPoint(start.x(), start.y()), Qt::NoButton);
    live->worker().waitForIdle(60000);
    QCoreApplication::processEvents();
    if (!frames.empty())
        frames.erase(frames.begin()); // the first interval starts before the drag

    std::printf("ui frame median_ms=%.1f p95_ms=%.1f max_ms=%.1f (%zu moves)\n", gmbench::percentile(frames, 0.5),
                gmbench::percentile(frames, 0.95), frames.empty() ? 0.0 : *std::max_element(frames.begin(), frames.end()),
                frames.size());
    std::printf("ui work per move median_ms=%.2f p95_ms=%.2f\n", gmbench::percentile(moveWork, 0.5), gmbench::percentile(moveWork, 0.95));
    std::printf("previews shown during the drag: %d\n", previewsShown);
    std::printf("load average after: %s\n", qPrintable(gmbench::loadAverage()));
    return 0;
}
