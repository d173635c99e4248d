#pragma once
// Windows that fit their screen: a window's outer rectangle (its frame and
// title bar included) moved and, where it must be, shrunk into the screen's
// available area, so that all of it, the title bar first, can be reached.

#include <QMargins>
#include <QRect>

class QWidget;

namespace gm::app {

// `frame` moved into `area`, and no larger than `area`: a frame wider or
// taller than the area is cut to it, then moved so that it lies inside, its
// top-left corner winning when it cannot.
QRect fitIntoArea(QRect frame, QRect area);

// The frame margins the window manager gives `window` (title bar on top), or
// an estimate before the window is on the screen.
QMargins frameMargins(const QWidget *window);

// The available area of the screen that holds the centre of `frame`, else of
// the screen `window` is on.
QRect availableAreaFor(const QWidget *window, QRect frame);

// Places `window` at the client rectangle `client` fitted into its screen:
// moved and shrunk (never below its minimum size) so that its frame lies on
// the screen.
void placeOnScreen(QWidget *window, QRect client);

} // namespace gm::app
