#pragma once
// The result as an SVG drawing of text: the background as a rectangle and
// every placed character as a <text> element with its position, angle, font
// family, size and colour, so the result opens in any browser or vector
// editor as editable text. The drawing is as large as the result picture.

#include <QString>

namespace gm {

struct ExportSource;

// Writes the drawing to `path` as it stands, atomically.
bool writeSvg(const ExportSource &source, const QString &path, QString *errorMessage);

} // namespace gm
