#pragma once
// The program's own cursors, drawn once: "Pencil", "Eraser" and "Bucket".

#include <QCursor>

namespace gm::app {

QCursor pencilCursor();
QCursor eraserCursor();
QCursor bucketCursor();

} // namespace gm::app
