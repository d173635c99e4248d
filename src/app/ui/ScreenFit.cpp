/*
 * Works out where a window may sit on its screen and puts it there. placeOnScreen adds the frame
 * margins to the client rectangle, takes the available area of the screen under its centre and
 * fits the framed rectangle into it. The same margins then come off again, because setGeometry
 * takes the client rectangle.
 */
#include "app/ui/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace gm::app {

QRect fitIntoArea(QRect frame, QRect area)
{
    if (area.isEmpty())
        return frame;
    const int w = std::min(frame.width(), area.width());
    const int h = std::min(frame.height(), area.height());
    // A frame 400 wide at 1800 in an area from 0 to 1920 moves to min(1800, 1520) = 1520.
    const int x = std::max(area.left(), std::min(frame.left(), area.left() + area.width() - w));
    const int y = std::max(area.top(), std::min(frame.top(), area.top() + area.height() - h));
    return QRect(x, y, w, h);
}

QMargins frameMargins(const QWidget *window)
{
    if (window->isVisible()) {
        const QRect frame = window->frameGeometry();
        const QRect client = window->geometry();
        const QMargins m(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                         frame.bottom() - client.bottom());
        // A visible window without a top margin counts as not framed yet and gets the estimate
        // below.
        if (m.top() > 0)
            return m;
    }
    // Before the window manager has framed it: a title bar and thin borders.
    const int title = std::max(24, window->fontMetrics().height() * 2);
    return QMargins(4, title, 4, 4);
}

QRect availableAreaFor(const QWidget *window, QRect frame)
{
    const QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void placeOnScreen(QWidget *window, QRect client)
{
    const QMargins m = frameMargins(window);
    const QRect wanted = client.marginsAdded(m);
    const QRect area = availableAreaFor(window, wanted);
    const QRect fitted = fitIntoArea(wanted, area).marginsRemoved(m);
    const QSize size = fitted.size().expandedTo(window->minimumSize());
    window->setGeometry(QRect(fitted.topLeft(), size));
}

} // namespace gm::app
