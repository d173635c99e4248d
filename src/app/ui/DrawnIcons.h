#pragma once
// Small pictures the program draws itself: tool-button icons made of a letter
// and the pictures of the program's cursors (Cursors.h).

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

} // namespace gm::app
