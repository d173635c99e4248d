#pragma once
// Small pictures the program draws itself: tool-button icons made of a letter
// and the pictures of the program's cursors (Cursors.h).

#include <QIcon>
#include <QPixmap>

#include <functional>

class QPainter;

namespace gm::app {

// A transparent square picture of `side` pixels, drawn by `paint` with
// antialiasing on.
QPixmap drawnPixmap(int side, const std::function<void(QPainter &)> &paint);

// The same with the bold letter font of the icons (DejaVu Sans) set at
// `pixelSize`.
QPixmap letterPixmap(int side, int pixelSize, const std::function<void(QPainter &)> &paint);

// An icon that `make` gives the first time it is drawn or asked for a
// picture, so that building a window draws and loads none of the icons it
// does not show yet. Copies share what was made. `size` is the icon's own
// size, if it has one.
QIcon lazyIcon(QSize size, std::function<QIcon()> make);

// drawnPixmap and letterPixmap as icons, drawn the first time they are shown.
QIcon drawnIcon(int side, std::function<void(QPainter &)> paint);
QIcon letterIcon(int side, int pixelSize, std::function<void(QPainter &)> paint);

} // namespace gm::app
