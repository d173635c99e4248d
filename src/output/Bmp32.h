#pragma once
// 32-bit bitmap files with their alpha: the work copies of the results
// ("mosa32~.bmp" and its sisters) keep the opacity of every pixel, which the
// common 24-bit bitmap writers drop.

#include <QImage>
#include <QString>

class QIODevice;

namespace gm {

// Writes the picture as a bottom-up 32-bit bitmap (BGRA, the alpha declared
// by its channel masks) with 300 dots per inch. False with a message when the
// picture is null, too large for the format, or the device refuses a write.
bool writeBmp32(const QImage &picture, QIODevice *device, QString *errorMessage);

} // namespace gm
