#pragma once
// The window's place, size and maximised state, kept for the next start in
// an INI file (the settings folder's "Settings/Window.ini").

#include <QSize>

class QString;
class QWidget;

namespace gm::app {

void saveWindowPlacement(const QWidget &window, const QString &file);
// Puts the window where it was, fitted to the screen it opens on; without a
// kept place, at the design size centred on the screen (fitted likewise).
void restoreWindowPlacement(QWidget &window, const QString &file, QSize design);

} // namespace gm::app
