#pragma once
// The size of a result made by a size multiplier, and the messages that
// explain a result too large to hold or too small to have pixels.
#include <QSize>
#include <QString>

namespace gm {

// The multiplier in tenths as it is shown: 16 -> "1.6".
QString sizeMultiplierText(int tenths);

// The result of `tenths` tenths of a picture of `source`, each side rounded
// half to even.
QSize scaledResultSize(QSize source, int tenths);

// True when a result of `size` pixels can be made. Otherwise `*errorMessage`
// names the art (`what`, e.g. "The ASCII art"), the result size and the size
// multiplier that asked for it.
bool resultSizeAllowed(const QString &what, QSize size, int tenths, QString *errorMessage);

// Why a result has no pixels: "size multiplier 0.1 makes the 3 x 3 picture
// 0 x 0 pixels".
// Why a result has no pixels: "the result has no pixels: size multiplier 0.1
// of the 3 x 3 pixels picture is too small".
QString emptyResultReason(QSize source, int tenths);

} // namespace gm
