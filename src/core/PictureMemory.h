#pragma once
// Checked allocation of large pictures.

#include <QImage>
#include <QSize>
#include <QString>

namespace gm {

// The largest picture the preparation tools create (width x height).
inline constexpr long long kMaxPrepPixels = 200LL * 1000 * 1000;
inline constexpr int kMaxPrepSide = 65535;

// A new picture, or a null one with a message when the size is empty or over
// the limits or memory runs out.
QImage allocateImage(QSize size, QImage::Format format, QString *errorMessage = nullptr);

} // namespace gm
